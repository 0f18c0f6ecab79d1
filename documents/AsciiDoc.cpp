// ASCII output document.
#include "documents/AsciiDoc.h"

#include "documents/AsciiView.h"

using namespace fw;

namespace documents {

IMPLEMENT_DYNCREATE(CAsciiDoc, CTextDoc)

CAsciiDoc::CAsciiDoc() { m_bRTF = FALSE; }

// Looks at the first view only and gives null when there is none or it is of another type, so
// callers must test the result.
CAsciiView* CAsciiDoc::GetView() const
{
    return GetViews().empty() ? nullptr : dynamic_cast<CAsciiView*>(GetViews().front());
}

BOOL CAsciiDoc::OnNewDocument()
{
    if (!CTextDoc::OnNewDocument())
        return FALSE;
    SetModifiedFlag(FALSE);
    return TRUE;
}

void CAsciiDoc::Clear()
{
    CAsciiView* view = GetView();
    if (!view)
        return;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    ctrl.HideSelection(true);
    ctrl.SetSel(0, -1);
    ctrl.ReplaceSel(QString());
    ctrl.HideSelection(false);
}

BOOL CAsciiDoc::ReplaceLine(int line, const QString& text)
{
    CAsciiView* view = GetView();
    if (!view)
        return TRUE;
    CRichEditCtrl ctrl = view->GetRichEditCtrl();
    if (line == -1)
        line = ctrl.GetLineCount() - 1;
    const long start = ctrl.LineIndex(line);
    if (start < 0)
        return TRUE;
    const long next = ctrl.LineIndex(line + 1);
    // The selection runs to the start of the next line and so takes in the old line break; text
    // must bring its own. The last line has no next index, so -1 selects to the end.
    ctrl.SetSel(start, next < 0 ? -1 : next);
    ctrl.ReplaceSel(text);
    return TRUE;
}

} // namespace documents
