// The document of the ASCII output of data (".TXT"): plain text that the export writes,
// clears and rewrites line by line. User-interface thread only.
#pragma once

#include "documents/TextDoc.h"

namespace documents {

class CAsciiView;

class CAsciiDoc : public CTextDoc {
    DECLARE_DYNCREATE(CAsciiDoc)
public:
    CAsciiDoc();

    CAsciiView* GetView() const;
    // Empties the text.
    void Clear();
    // Replaces line (from 0; -1 the last) with text, which carries its own line break. TRUE.
    fw::BOOL ReplaceLine(int line, const QString& text);

    fw::BOOL OnNewDocument() override;
};

} // namespace documents
