// Streaming of the rich-edit document through its view.
#include "platform/framework/richedit/RichEditDoc.h"

#include "platform/framework/richedit/RichEditView.h"

namespace fw {

IMPLEMENT_DYNAMIC(CRichEditDoc, CDocument)

CRichEditDoc::CRichEditDoc() = default;

// Views of other kinds attached to the same document are passed over.
CRichEditView* CRichEditDoc::GetView() const
{
    for (CView* view : GetViews())
        if (auto* rich = dynamic_cast<CRichEditView*>(view))
            return rich;
    return nullptr;
}

// The text lives in the control, so it is emptied there. Dropping the undo history keeps Undo from
// bringing back the former text.
void CRichEditDoc::DeleteContents()
{
    if (CRichEditView* view = GetView()) {
        CRichEditCtrl ctrl = view->GetRichEditCtrl();
        ctrl.SetText(QString());
        ctrl.EmptyUndoBuffer();
    }
    CDocument::DeleteContents();
}

// Without a view there is no text to stream, so saving fails instead of writing an empty file.
BOOL CRichEditDoc::Serialize(QIODevice& device, BOOL storing)
{
    CRichEditView* view = GetView();
    if (!view)
        return FALSE;
    return view->Stream(device, storing != FALSE, m_bRTF != FALSE) ? TRUE : FALSE;
}

} // namespace fw
