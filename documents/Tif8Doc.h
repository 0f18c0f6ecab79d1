// CTif8Doc, the 8-bit TIFF document: read like any TIFF, saved as the grey levels
// its data window shows (the display bitmap's values 10-245). User-interface thread.
#pragma once

#include "documents/TiffDoc.h"

class CTif8Doc : public CTiffDoc
{
    DECLARE_DYNCREATE(CTif8Doc)
public:
    CTif8Doc();
    ~CTif8Doc() override;

    // The 8-bit writer; the old file is replaced only by a complete new one.
    BOOL OnSaveDocument(const QString& path) override;

    // ".TIF": the filter extension of the 8-bit TIFF template.
    static QString GetDefaultExtension();
};
