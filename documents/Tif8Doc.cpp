// The 8-bit TIFF document: the TIFF document saved through the 8-bit writer.
#include "documents/Tif8Doc.h"

IMPLEMENT_DYNCREATE(CTif8Doc, CTiffDoc)

CTif8Doc::CTif8Doc()
{
    m_docType = dt_TIF8;
    // "TIFF File" chosen in Save As (or a ".tif" name under all files) is the
    // full-precision TIFF document's own save, with its error boxes.
    SetConverter(dt_TIFF, &CTiffDoc::SaveFull);
}

CTif8Doc::~CTif8Doc() = default;

CPellamDoc::BOOL CTif8Doc::OnSaveDocument(const QString& path)
{
    return SaveWith(path, &CTiffDoc::WriteTif8);
}

QString CTif8Doc::GetDefaultExtension()
{
    return QStringLiteral(".TIF");
}
