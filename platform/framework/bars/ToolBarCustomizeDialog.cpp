// Lists and buttons of the toolbar customisation dialog.
#include "platform/framework/bars/ToolBarCustomizeDialog.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/bars/ToolBar.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>

namespace fw {

// Edits a live toolbar through two lists, the buttons on offer and those on the bar. Each edit is
// applied to the bar at once, and adding or removing first asks the owner's permission by
// notification. After a change the owner is told and both lists are refilled from the bar, so rows
// and button indices agree again. The whole session is bracketed by a begin and an end
// notification, whichever way the dialog closes.
IMPLEMENT_DYNAMIC(CToolBarCustomizeDialog, CDialog)

namespace {

// A button's name may carry its menu item's access mark ("&Info Box On/Off"); a list shows
// no access keys, so a mark at the start of a word is not shown. An ampersand inside a
// word ("B&W") is part of the name.
QString withoutAccessMark(QString text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        // A doubled ampersand stands for a literal one: "Save && Exit" becomes "Save & Exit", and
        // the loop then moves past the one that is kept.
        if (text[i + 1] == QLatin1Char('&')) {
            text.remove(i, 1);
        } else if ((i == 0 || text[i - 1].isSpace()) && text[i + 1].isLetterOrNumber()) {
            text.remove(i, 1);
            // Stepping back makes the loop look next at the character that slid into this
            // position.
            --i;
        }
    }
    return text;
}

// The owner's text has priority. Without one, the part of the command's string after the newline
// is used, or the whole string if it has none.
QString labelFor(const NMTOOLBAR& nm)
{
    if (!nm.pszText.isEmpty())
        return withoutAccessMark(nm.pszText);
    const QString strings = CFrameWnd::CommandString(static_cast<UINT>(nm.tbButton.idCommand));
    const qsizetype nl = strings.indexOf(QLatin1Char('\n'));
    return nl < 0 ? strings : strings.mid(nl + 1);
}

} // namespace

// The handlers are bound by control id, before the controls exist; CreateControls makes them
// later. Double-clicking a row does the same as Add or Remove.
CToolBarCustomizeDialog::CToolBarCustomizeDialog(CToolBar* bar, CWnd* parent) : CDialog(0, parent), m_bar(bar)
{
    MapNotify(IDC_ADD, BN_CLICKED, [this] { AddSelected(); });
    MapNotify(IDC_REMOVE, BN_CLICKED, [this] { RemoveSelected(); });
    MapNotify(IDC_MOVEUP, BN_CLICKED, [this] { MoveSelected(-1); });
    MapNotify(IDC_MOVEDOWN, BN_CLICKED, [this] { MoveSelected(+1); });
    MapNotify(IDC_RESET, BN_CLICKED, [this] { Reset(); });
    MapNotify(IDC_HELPBUTTON, BN_CLICKED, [this] {
        if (m_bar)
            m_bar->Notify(TBN_CUSTHELP);
    });
    MapNotify(IDC_AVAILABLE, LBN_DBLCLK, [this] { AddSelected(); });
    MapNotify(IDC_CURRENT, LBN_DBLCLK, [this] { RemoveSelected(); });
}

// The lists span six rows in columns 0 and 2, with Add and Remove between them and the other
// buttons in column 3. Close carries IDOK, so it ends in OnOK.
void CToolBarCustomizeDialog::CreateControls()
{
    QWidget* area = GetClientArea();
    auto* grid = new QGridLayout(area);
    grid->addWidget(new QLabel(QStringLiteral("Available buttons:")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Toolbar buttons:")), 0, 2);
    grid->addWidget(AddControl(IDC_AVAILABLE, new QListWidget(area)), 1, 0, 6, 1);
    grid->addWidget(AddControl(IDC_ADD, new QPushButton(QStringLiteral("&Add ->"), area)), 2, 1);
    grid->addWidget(AddControl(IDC_REMOVE, new QPushButton(QStringLiteral("<- &Remove"), area)), 3, 1);
    grid->addWidget(AddControl(IDC_CURRENT, new QListWidget(area)), 1, 2, 6, 1);
    grid->addWidget(AddControl(IDOK, new QPushButton(QStringLiteral("&Close"), area)), 1, 3);
    grid->addWidget(AddControl(IDC_RESET, new QPushButton(QStringLiteral("R&eset"), area)), 2, 3);
    grid->addWidget(AddControl(IDC_HELPBUTTON, new QPushButton(QStringLiteral("&Help"), area)), 3, 3);
    grid->addWidget(AddControl(IDC_MOVEUP, new QPushButton(QStringLiteral("Move &Up"), area)), 4, 3);
    grid->addWidget(AddControl(IDC_MOVEDOWN, new QPushButton(QStringLiteral("Move &Down"), area)), 5, 3);
}

BOOL CToolBarCustomizeDialog::OnInitDialog()
{
    if (QWidget* w = GetSafeHwnd())
        w->setWindowTitle(QStringLiteral("Customize Toolbar"));
    if (m_bar) {
        // Sent before fill, so the owner knows an adjustment has begun before it is asked for its
        // buttons. The flag records that an end notification is owed.
        m_bar->Notify(TBN_BEGINADJUST);
        m_adjusting = true;
    }
    fill();
    return CDialog::OnInitDialog();
}

// Rebuilds both lists from the bar and the owner's current offer. A row in the current list equals
// the button index, while rows in the available list need m_availableRows to find their entry.
void CToolBarCustomizeDialog::fill()
{
    CListBox available = ListBox(IDC_AVAILABLE);
    CListBox current = ListBox(IDC_CURRENT);
    // Selections are read before the reset clears them. With nothing selected, the available list
    // falls back to row 0, the separator.
    const int availableSel = std::max(0, available.GetCurSel());
    const int currentSel = current.GetCurSel();
    available.ResetContent();
    current.ResetContent();
    m_availableRows.clear();
    if (!m_bar)
        return;
    m_offered = m_bar->AvailableButtons();
    available.AddString(QStringLiteral("Separator"));
    // -1 marks the separator, which stays on offer however often it is used. With three buttons
    // offered and the second already on the bar, the rows map to -1, 0, 2.
    m_availableRows.push_back(-1);
    for (std::size_t i = 0; i < m_offered.size(); ++i) {
        if (m_bar->CommandToIndex(static_cast<UINT>(m_offered[i].tbButton.idCommand)) >= 0)
            continue; // already on the bar
        available.AddString(labelFor(m_offered[i]));
        m_availableRows.push_back(static_cast<int>(i));
    }
    for (int i = 0; i < m_bar->GetButtonCount(); ++i) {
        TBBUTTON b;
        m_bar->GetButton(i, &b);
        if (b.fsStyle & TBSTYLE_SEP) {
            current.AddString(QStringLiteral("Separator"));
            continue;
        }
        NMTOOLBAR nm;
        nm.tbButton = b;
        for (const NMTOOLBAR& o : m_offered)
            if (o.tbButton.idCommand == b.idCommand)
                nm.pszText = o.pszText;
        current.AddString(labelFor(nm));
    }
    // Clamped because the lists may have become shorter.
    available.SetCurSel(std::min(availableSel, available.GetCount() - 1));
    if (currentSel >= 0)
        current.SetCurSel(std::min(currentSel, current.GetCount() - 1));
}

int CToolBarCustomizeDialog::GetAvailableCount() const { return ListBox(IDC_AVAILABLE).GetCount(); }

int CToolBarCustomizeDialog::GetCurrentCount() const { return ListBox(IDC_CURRENT).GetCount(); }

// The refill renews m_offered and m_availableRows, so indices into them taken earlier no longer
// hold. Callers that want a particular row selected set it afterwards.
void CToolBarCustomizeDialog::barChanged()
{
    if (m_bar)
        m_bar->Notify(TBN_TOOLBARCHANGE);
    fill();
}

// Inserts before the selected toolbar button, or at the end when none is selected. An owner that
// does not answer the query, which yields 0, refuses the insertion.
BOOL CToolBarCustomizeDialog::AddSelected()
{
    const int row = ListBox(IDC_AVAILABLE).GetCurSel();
    if (!m_bar || row < 0 || row >= static_cast<int>(m_availableRows.size()))
        return FALSE;
    int at = ListBox(IDC_CURRENT).GetCurSel();
    if (at < 0)
        at = m_bar->GetButtonCount();
    NMTOOLBAR query;
    query.iItem = at;
    if (!m_bar->Notify(TBN_QUERYINSERT, &query))
        return FALSE;
    TBBUTTON button;
    if (m_availableRows[static_cast<std::size_t>(row)] < 0)
        button.fsStyle = TBSTYLE_SEP;
    else
        button = m_offered[static_cast<std::size_t>(m_availableRows[static_cast<std::size_t>(row)])].tbButton;
    m_bar->InsertButton(at, button);
    barChanged();
    // The new button takes the selected row and pushes the old one down, so a further Add goes in
    // front of it.
    ListBox(IDC_CURRENT).SetCurSel(at);
    return TRUE;
}

BOOL CToolBarCustomizeDialog::RemoveSelected()
{
    const int at = ListBox(IDC_CURRENT).GetCurSel();
    if (!m_bar || at < 0)
        return FALSE;
    NMTOOLBAR query;
    query.iItem = at;
    if (!m_bar->Notify(TBN_QUERYDELETE, &query))
        return FALSE;
    m_bar->DeleteButton(at);
    // The refill keeps the selection on the same row, or on the new last one: removing row 4 of
    // five selects row 3.
    barChanged();
    return TRUE;
}

BOOL CToolBarCustomizeDialog::MoveSelected(int delta)
{
    const int at = ListBox(IDC_CURRENT).GetCurSel();
    // MoveButton checks the range, so moving the top row up asks for -1 and fails without a
    // notification.
    if (!m_bar || at < 0 || !m_bar->MoveButton(at, at + delta))
        return FALSE;
    barChanged();
    ListBox(IDC_CURRENT).SetCurSel(at + delta);
    return TRUE;
}

// The owner does the actual restoring while it handles the notification; the refill then shows
// whatever it left on the bar.
void CToolBarCustomizeDialog::Reset()
{
    if (!m_bar)
        return;
    m_bar->Notify(TBN_RESET);
    fill();
}

void CToolBarCustomizeDialog::OnOK()
{
    if (m_bar && m_adjusting) {
        // Cleared before the notification is sent, so a nested close during its handling does not
        // send a second one.
        m_adjusting = false;
        m_bar->Notify(TBN_ENDADJUST);
    }
    CDialog::OnOK();
}

void CToolBarCustomizeDialog::OnCancel()
{
    // Closing the window ends the adjustment as Close does: the changes are made already.
    if (m_bar && m_adjusting) {
        m_adjusting = false;
        m_bar->Notify(TBN_ENDADJUST);
    }
    CDialog::OnCancel();
}

} // namespace fw
