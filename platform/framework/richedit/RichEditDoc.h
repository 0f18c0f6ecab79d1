// Base of the text documents whose text lives in the rich-edit control of their view:
// loading and saving stream the control's contents as plain or rich text.
// User-interface thread only.
#pragma once

#include "platform/framework/docview/Document.h"

namespace fw {

class CRichEditView;

class CRichEditDoc : public CDocument {
    DECLARE_DYNAMIC(CRichEditDoc)
public:
    CRichEditDoc();

    // The first rich-edit view of the document, or null.
    CRichEditView* GetView() const;

    // TRUE: files are rich text (RTF); FALSE: plain text with "\r\n" line ends.
    BOOL m_bRTF = TRUE;

    void DeleteContents() override;
    // Streams through the first view; FALSE when the document has none.
    BOOL Serialize(QIODevice& device, BOOL storing) override;
};

} // namespace fw
