// Print-window view: line writing and the list of open print views.
#include "documents/PrintView.h"

#include "documents/TextViewList.h"

#include <algorithm>

using namespace fw;

namespace documents {

// Writes coloured lines into a rich edit control and keeps open views in a shared list. The
// private message handler unpacks its record and calls WriteLine, so both routes behave alike. A
// view joins the list once its window exists and leaves it on destruction.
IMPLEMENT_DYNCREATE(CPrintView, CTextView)

using Views = TextViewList<CPrintView>;

CPrintView::CPrintView()
{
    MapMessage(WM_PRINTVIEW_WRITELINE, [this](WPARAM, LPARAM lParam) {
        const auto* record = reinterpret_cast<const PrintLineRecord*>(lParam);
        if (!record)
            return LRESULT(FALSE);
        return LRESULT(WriteLine(record->column, record->line, record->colour, record->text));
    });
}

// Covers a view deleted without OnDestroy; after a normal close this is a second Remove.
CPrintView::~CPrintView() { Views::Remove(this); }

int CPrintView::OnCreate(CREATESTRUCT* cs)
{
    if (CTextView::OnCreate(cs) == -1)
        return -1;
    Views::Add(this);
    return 0;
}

void CPrintView::OnDestroy()
{
    Views::Remove(this);
    CTextView::OnDestroy();
}

int CPrintView::GetViewCount() { return Views::Count(); }

CPrintView* CPrintView::GetViewAt(int index) { return Views::At(index); }

BOOL CPrintView::WriteLine(int column, int line, gdi::COLORREF colour, const QString& text)
{
    CRichEditCtrl ctrl = GetRichEditCtrl();
    if (!ctrl.IsValid())
        return TRUE;
    line = std::max(line - 1, 0);
    ctrl.HideSelection(true);
    if (ctrl.GetLineCount() < line + 1) {
        const long end = ctrl.GetTextLength();
        ctrl.SetSel(end, end);
        ctrl.ReplaceSel(QString(line + 1 - ctrl.GetLineCount(), QLatin1Char('\n')));
    }
    const long start = ctrl.LineIndex(line);
    // LineLength takes a character index, not a line number, hence start.
    const long stop = start + ctrl.LineLength(start);
    ctrl.SetSel(start, stop);
    const QString written = column > 0 ? QString(column, QLatin1Char(' ')) + text : text;
    ctrl.ReplaceSel(written);
    ctrl.SetSel(start, start + written.size());
    CHARFORMAT cf;
    const DWORD uniform = ctrl.GetSelectionCharFormat(cf);
    // A missing CFM_COLOR bit means mixed colours, and with CFE_AUTOCOLOR crTextColor is not what
    // is shown.
    if (!(uniform & CFM_COLOR) || cf.crTextColor != colour || (cf.dwEffects & CFE_AUTOCOLOR)) {
        CHARFORMAT set;
        set.dwMask = CFM_COLOR;
        set.crTextColor = colour;
        ctrl.SetSelectionCharFormat(set);
    }
    ctrl.SetSel(start + written.size(), start + written.size());
    ctrl.HideSelection(false);
    return TRUE;
}

void CPrintView::SetDefaultFont(const QString& faceName, int points)
{
    CHARFORMAT cf;
    cf.dwMask = CFM_FACE | CFM_SIZE;
    cf.szFaceName = faceName;
    // Heights are in twips, 20 to the point: 10 points give 200.
    cf.yHeight = points * 20;
    GetRichEditCtrl().SetDefaultCharFormat(cf);
}

} // namespace documents
