// Text view base: line/column and insert-mode panes.
#include "documents/TextView.h"

#include "documents/TextWnd.h"

#include <QKeyEvent>

using namespace fw;

namespace documents {

// Keeps a text frame's status bar in step with the caret and the insert mode of its view. Key,
// mouse, scroll, text and selection notifications meet in one method that writes the line and
// column. The Insert key flips one flag that drives both the editor's overwrite mode and the
// dimming of the OVR pane.
IMPLEMENT_DYNCREATE(CTextView, CRichEditView)

CTextView::CTextView()
{
    SetWordWrap(WrapNone);
    MapPrintCommands();
    MapMessage(WM_KEYUP, [this](WPARAM key, LPARAM) {
        // Default handling runs first, so the position read afterwards is the one the key left
        // behind.
        Default();
        if (key == Qt::Key_Insert)
            ToggleInsertMode();
        UpdateLineColumnPane();
        return LRESULT(0);
    });
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM) {
        Default();
        UpdateLineColumnPane();
        return LRESULT(0);
    });
    MapMessage(WM_LBUTTONUP, [this](WPARAM, LPARAM) {
        Default();
        UpdateLineColumnPane();
        return LRESULT(0);
    });
    MapMessage(WM_VSCROLL, [this](WPARAM, LPARAM) {
        UpdateLineColumnPane();
        return LRESULT(0);
    });
}

CTextView::~CTextView() = default;

int CTextView::OnCreate(CREATESTRUCT* cs)
{
    if (CRichEditView::OnCreate(cs) == -1)
        return -1;
    SetWordWrap(WrapNone);
    return 0;
}

CTextWnd* CTextView::GetTextFrame() const { return dynamic_cast<CTextWnd*>(GetParentFrame()); }

void CTextView::OnInitialUpdate()
{
    CRichEditView::OnInitialUpdate();
    // A repeated initial update stops here, so an overwrite mode chosen since then survives it.
    if (m_initialised)
        return;
    m_initialised = true;
    m_insertMode = true;
    if (RichEditWidget* edit = GetEditWidget())
        edit->setOverwriteMode(false);
    if (CTextWnd* frame = GetTextFrame())
        frame->SetPaneDimmed(ID_INDICATOR_OVR, true);
    UpdateLineColumnPane();
    m_rectMargin = QMargins(720, 720, 720, 720);
}

void CTextView::OnBeginPrinting(gdi::CDC* dc, gdi::CPrintInfo* info)
{
    if (GetWordWrap() == WrapToTargetDevice)
        WrapChanged();
    CRichEditView::OnBeginPrinting(dc, info);
}

void CTextView::ToggleInsertMode()
{
    // Overwrite is the inverse of this flag: from insert mode, one call turns overwrite on and
    // undims OVR, the next undoes both.
    m_insertMode = !m_insertMode;
    if (RichEditWidget* edit = GetEditWidget())
        edit->setOverwriteMode(!m_insertMode);
    if (CTextWnd* frame = GetTextFrame())
        frame->SetPaneDimmed(ID_INDICATOR_OVR, m_insertMode);
}

void CTextView::UpdateLineColumnPane()
{
    CTextWnd* frame = GetTextFrame();
    CRichEditCtrl ctrl = GetRichEditCtrl();
    if (!frame || !ctrl.IsValid())
        return;
    // The control counts from 0, so a caret at the very start shows as Ln 1,Col 1.
    frame->SetPaneText(ID_INDICATOR_LINECOL,
                       QStringLiteral("Ln %1,Col %2").arg(ctrl.GetCaretLine() + 1).arg(ctrl.GetCaretColumn() + 1));
}

void CTextView::OnTextChange(const EditChange&) { UpdateLineColumnPane(); }

void CTextView::OnSelChange() { UpdateLineColumnPane(); }

} // namespace documents
