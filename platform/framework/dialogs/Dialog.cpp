// Dialog base: life cycle, the id table of controls and their notifications, data exchange.
#include "platform/framework/dialogs/Dialog.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/dialogs/PropertyPage.h"
#include "platform/framework/dialogs/PropertySheet.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/CLocale.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

namespace fw {

// Runs a dialog from the making of its window to its end, and turns the Qt signals of its controls
// into Win32-style messages sent to the dialog's own window. CreateDialogWindow makes the window,
// lets CreateControls fill it and then calls OnInitDialog, which loads the controls from the
// members. AddControl enters a control in the id table and wires it; the accessors and DDX_
// functions find it there by id. Commands arrive in OnCmdMsg, which settles uncommitted typing
// before any handler runs. A set m_loop means ending the dialog leaves that event loop; without
// one, OnOK and OnCancel destroy the window.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {

// Thrown by CDataExchange::Fail and caught in UpdateData only.
struct ExchangeFailed {};

// One store shared by all dialogs, built on first use. Its load and save functions stay empty
// until SetPlacementStore is called, so callers test them before the call.
PlacementStore& placementStore()
{
    static PlacementStore store;
    return store;
}

// The dialog window: Return, Escape and the close box go through the dialog's commands
// instead of closing the widget behind the object's back.
class DialogWidget : public QDialog {
public:
    using QDialog::QDialog;
    // The base accept() is not called: the window stays up until OnOK decides, so failed
    // validation can keep the dialog open.
    void accept() override { send(IDOK); }
    void reject() override { send(IDCANCEL); }

protected:
    void keyPressEvent(QKeyEvent* e) override
    {
        // Only a bare F1 asks for help; F1 with a modifier goes on to QDialog like any other key.
        if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
            send(ID_HELP);
            return;
        }
        QDialog::keyPressEvent(e);
    }

private:
    void send(UINT id)
    {
        // The object is looked up for each command, so one that arrives after the window has lost
        // its CWnd is dropped.
        if (CWnd* wnd = CWnd::FromHandlePermanent(this))
            wnd->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
    }
};

// Focus changes of a control become EN_/CBN_ focus notifications. The focus-loss
// notification is where a box commits what was typed; the dialog can ask for it before
// the focus moves (Take), once per visit or edit, so it never comes twice for one text.
class FocusWatcher : public QObject {
public:
    // The control is the watcher's QObject parent: it deletes the watcher, and focusedWatcher
    // finds the watcher among its children.
    FocusWatcher(QObject* parent, std::function<void(bool)> onFocus) : QObject(parent), m_onFocus(std::move(onFocus)) {}

    void Edited() { m_pending = true; }
    // Delivers the focus-loss notification if one is still due. Example: the box gains focus
    // (pending), Enter takes the commit, and the real focus loss afterwards finds nothing pending
    // and stays silent, unless Edited() armed it again in between.
    bool Take()
    {
        if (!m_pending)
            return false;
        // Cleared before the callback: a handler that opens a message box moves the focus, and the
        // FocusOut this causes must not deliver the same commit again.
        m_pending = false;
        m_onFocus(false);
        return true;
    }
    void Drop() { m_pending = false; }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Gaining the focus arms the watcher, so leaving the box is reported even when nothing was
        // typed.
        if (event->type() == QEvent::FocusIn) {
            m_pending = true;
            m_onFocus(true);
        } else if (event->type() == QEvent::FocusOut) {
            Take();
        }
        // The event is only observed; returning true would keep it from the control.
        return false;
    }

private:
    std::function<void(bool)> m_onFocus;
    bool m_pending = false;
};

// The watcher of the control holding the focus inside scope (a control's inner editor
// reports through the control).
FocusWatcher* focusedWatcher(QWidget* scope)
{
    // focusWidget() is the focus the window remembers, so this also works while another window is
    // active.
    QWidget* focus = scope ? scope->window()->focusWidget() : nullptr;
    if (!focus || (focus != scope && !scope->isAncestorOf(focus)))
        return nullptr;
    // Climbs from the focus widget to scope and stops there. An editable combo box shows why: the
    // focus may be in its line edit while the watcher hangs on the combo. The watcher class has no
    // Q_OBJECT macro, hence dynamic_cast.
    for (QWidget* w = focus; w; w = w == scope ? nullptr : w->parentWidget())
        for (QObject* child : w->children())
            if (auto* watcher = dynamic_cast<FocusWatcher*>(child))
                return watcher;
    return nullptr;
}

// The dialogs and pages inside scope, the sheet of a page, and the scope's own window:
// where the boxes' commits are posted.
std::vector<QPointer<QObject>> windowsIn(QWidget* scope)
{
    // Kept in the order found and without duplicates, as several pages may lead to the same sheet.
    std::vector<CWnd*> found;
    auto add = [&found](CWnd* wnd) {
        if (wnd && std::find(found.begin(), found.end(), wnd) == found.end())
            found.push_back(wnd);
    };
    std::vector<QWidget*> widgets{scope};
    for (QWidget* w : scope->findChildren<QWidget*>())
        widgets.push_back(w);
    for (QWidget* w : widgets)
        if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(w))) {
            add(dialog);
            if (auto* page = dynamic_cast<CPropertyPage*>(dialog))
                add(page->GetSheet());
        }
    // Added last, and also when it is a plain CWnd and not a dialog.
    add(CWnd::FromHandlePermanent(scope));
    // Guarded pointers are handed out because delivering messages to one window can destroy
    // another that is still on the list.
    std::vector<QPointer<QObject>> windows;
    for (CWnd* wnd : found)
        windows.emplace_back(wnd->GetSafeHwnd());
    return windows;
}

// Empty text passes, so callers deal with that case first. The test against 127 comes before the
// narrowing to char; without it U+0130 would be cut to 0x30 and pass as the digit 0.
bool allCharactersIn(const QString& text, const char* allowed)
{
    for (QChar c : text)
        if (c.unicode() > 127 || !std::strchr(allowed, static_cast<char>(c.unicode())))
            return false;
    return true;
}

} // namespace

// Commits the text of the focused box under scope before a command acts on it. The result tells
// whether a focus-loss notification was sent here; posted messages that were merely delivered do
// not count.
bool TakePendingEdit(QWidget* scope)
{
    if (!scope)
        return false;
    // Take() runs the focus-loss handler at once. Whatever that handler posts is then picked up by
    // the loop below, so the order of the two steps matters.
    FocusWatcher* watcher = focusedWatcher(scope);
    const bool taken = watcher && watcher->Take();
    // Commits that a focus loss posted (this one, or a click's on its way to this button)
    // run now, before the dialog goes on, not after it has closed.
    for (const QPointer<QObject>& w : windowsIn(scope))
        if (CWnd* wnd = w ? CWnd::FromHandlePermanent(static_cast<QWidget*>(w.data())) : nullptr)
            wnd->DeliverPostedMessages();
    return taken;
}

// The counterpart of TakePendingEdit for cancelling: the focus loss that follows when the window
// hides no longer commits, and commits already posted are thrown away.
void DiscardPendingEdit(QWidget* scope)
{
    if (!scope)
        return;
    // Disarming comes first, so that no further focus-loss commit is sent for this visit to the
    // box.
    if (FocusWatcher* watcher = focusedWatcher(scope))
        watcher->Drop();
    for (const QPointer<QObject>& w : windowsIn(scope))
        if (CWnd* wnd = w ? CWnd::FromHandlePermanent(static_cast<QWidget*>(w.data())) : nullptr)
            wnd->DiscardPostedMessages();
}

// Leaves DoDataExchange by exception, so the exchanges after the failing one do not run. Members
// filled by earlier exchanges keep their new values. Call it only under UpdateData, which does the
// catching.
[[noreturn]] void CDataExchange::Fail()
{
    // The focus goes to the offending control before the unwinding; an id of 0 means there is none
    // to go to.
    if (m_pDlgWnd && m_idLastControl)
        m_pDlgWnd->GotoDlgCtrl(m_idLastControl);
    throw ExchangeFailed{};
}

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), m_templateId(templateId) {}

// Overrides in derived classes are no longer reached from here, so a class that needs its own
// OnDestroy to run must destroy the window earlier.
CDialog::~CDialog()
{
    // The object is going now: never delete it a second time, and tell the owner.
    m_deleteOnDestroy = false;
    // m_ownerPointer is the address of the owner's pointer to this dialog; clearing it keeps the
    // owner from using a deleted object.
    if (m_ownerPointer)
        *m_ownerPointer = nullptr;
    m_ownerPointer = nullptr;
    if (m_loop)
        m_loop->exit(IDCANCEL);
    // DestroyWindow can lead to PostNcDestroy, which would delete this object if the flag had not
    // been cleared above.
    if (IsWindow())
        DestroyWindow();
}

QWidget* CDialog::CreateWidget(QWidget* parent, const CREATESTRUCT&)
{
    auto* dialog = new DialogWidget(parent);
    // The widget starts modeless; DoModal sets the modality itself before showing it.
    dialog->setModal(false);
    return dialog;
}

// New controls are parented to this area and GetControlRect measures against it, so an override
// moves both together.
QWidget* CDialog::GetClientArea() const { return GetSafeHwnd(); }

// Hook for derived classes to call AddControl: the window exists by then, and OnInitDialog has not
// yet run.
void CDialog::CreateControls() {}

BOOL CDialog::CreateDialogWindow(CWnd* parent)
{
    // An existing window is kept as it is: controls are not made again and OnInitDialog does not
    // run a second time.
    if (IsWindow())
        return TRUE;
    if (parent)
        m_pParentWnd = parent;
    if (!CWnd::Create(QString(), WS_POPUP | WS_CAPTION | WS_SYSMENU, QRect(), m_pParentWnd, 0))
        return FALSE;
    CreateControls();
    // Must follow CreateControls, since it joins labels and steppers to controls that already
    // exist.
    JoinDialogControls(GetSafeHwnd());
    // Enter runs what the dialog is for: left alone, Qt would make the first button the
    // default, often a "..." browse button.
    if (auto* ok = qobject_cast<QPushButton*>(GetControl(IDOK))) {
        // A default button chosen in CreateControls wins; OK is promoted only when no button has
        // been marked.
        const auto buttons = GetSafeHwnd()->findChildren<QPushButton*>();
        if (std::none_of(buttons.begin(), buttons.end(), [](QPushButton* b) { return b->isDefault(); }))
            ok->setDefault(true);
    }
    OnInitDialog();
    // OnInitDialog may itself have destroyed the window, so success is read from the window and
    // not from OnInitDialog's return value.
    return IsWindow();
}

// Returns the value given to EndDialog, or -1 when no window could be made. The caller owns the
// object, so it is not deleted with its window.
int CDialog::DoModal()
{
    m_modal = true;
    m_deleteOnDestroy = false;
    if (!CreateDialogWindow(m_pParentWnd))
        return -1;
    // The answer if the loop ends without EndDialog, for example from the destructor.
    m_result = IDCANCEL;
    QWidget* w = GetSafeHwnd();
    w->setWindowModality(Qt::ApplicationModal);
    w->show();
    QEventLoop loop;
    // From here on OnOK, OnCancel and EndDialog see a running loop and leave it instead of
    // destroying the window.
    m_loop = &loop;
    {
        const ScopedUserAtScreen user;
        loop.exec(QEventLoop::DialogExec);
    }
    m_loop = nullptr;
    // Read before DestroyWindow, whose handlers may still run code of the dialog.
    const int result = m_result;
    if (IsWindow())
        DestroyWindow();
    // Cleared after the destruction because PostNcDestroy reads it to leave the object to its
    // caller.
    m_modal = false;
    return result;
}

// Modeless: returns at once. Whether the object goes with its window depends on m_deleteOnDestroy.
BOOL CDialog::Create(CWnd* parent, bool visible)
{
    m_modal = false;
    if (!CreateDialogWindow(parent))
        return FALSE;
    if (visible)
        GetSafeHwnd()->show();
    return TRUE;
}

// Waits on a window that already exists, for a dialog made with Create. Unlike DoModal it leaves
// the window alive, only hidden by EndDialog, and sets no window modality. Returns -1 without a
// window or when a loop is already running.
int CDialog::GoModal()
{
    if (!IsWindow() || m_loop)
        return -1;
    const bool wasModal = m_modal;
    // While the loop runs the dialog counts as modal, so losing its window does not delete the
    // object under this function; the former state returns afterwards.
    m_modal = true;
    m_result = IDCANCEL;
    GetSafeHwnd()->show();
    QEventLoop loop;
    m_loop = &loop;
    {
        const ScopedUserAtScreen user;
        loop.exec(QEventLoop::DialogExec);
    }
    m_loop = nullptr;
    m_modal = wasModal;
    return m_result;
}

// Hides the window and asks the loop to stop, but destroys nothing. The handler that called it
// therefore finishes with its window intact, and DoModal destroys it once exec() has returned.
void CDialog::EndDialog(int result)
{
    m_result = result;
    if (m_loop) {
        if (QWidget* w = GetSafeHwnd())
            w->hide();
        m_loop->exit(result);
    } else if (QWidget* w = GetSafeHwnd()) {
        w->hide();
    }
}

// The first transfer from members to controls. An override should set its members before calling
// this, or call UpdateData(FALSE) again.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK()
{
    // A failed validation has already told the user and moved the focus; the dialog just stays
    // open.
    if (!UpdateData(TRUE))
        return;
    // Without a loop, DestroyWindow may delete this object through PostNcDestroy, so nothing may
    // follow it here.
    if (m_loop)
        EndDialog(IDOK);
    else
        DestroyWindow();
}

// Ends the dialog without UpdateData, so the members keep the values they had.
void CDialog::OnCancel()
{
    if (m_loop)
        EndDialog(IDCANCEL);
    else
        DestroyWindow();
}

void CDialog::OnClose() { OnCancel(); }

void CDialog::DoDataExchange(CDataExchange*) {}

// TRUE copies controls to members and checks them, FALSE copies members to controls. Returns FALSE
// when an exchange called Fail; exceptions of other types pass through.
BOOL CDialog::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate != FALSE);
    try {
        DoDataExchange(&dx);
    } catch (const ExchangeFailed&) {
        return FALSE;
    }
    return TRUE;
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // A push button acts on what the boxes hold, also when Enter pressed it and the focus
    // never left the box; Cancel and the close box drop it.
    if (nCode == CN_COMMAND && !pHandlerInfo && IsWindow()) {
        // This runs before any handler is looked up. For Enter in an edit box the order is
        // EN_KILLFOCUS, the messages its handler posted, then the IDOK handler or OnOK, which so
        // reads committed values.
        if (nID == IDCANCEL)
            DiscardPendingEdit(GetSafeHwnd());
        else if (nID == IDOK || qobject_cast<QPushButton*>(GetControl(nID)))
            TakePendingEdit(GetSafeHwnd());
    }
    // The message map goes first, so a class that maps IDOK, IDCANCEL or ID_HELP replaces the
    // standard handling below.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (nCode == CN_COMMAND && !pHandlerInfo && nID == ID_HELP) {
        OnHelp();
        return TRUE;
    }
    // The standard buttons of every dialog.
    if (nCode == CN_COMMAND && !pHandlerInfo && (nID == IDOK || nID == IDCANCEL)) {
        if (nID == IDOK)
            OnOK();
        else
            OnCancel();
        return TRUE;
    }
    return FALSE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The close box cancels: what was typed goes with the window.
    if (message == WM_CLOSE && IsWindow())
        DiscardPendingEdit(GetSafeHwnd());
    // Called after the discard because handling the close can destroy the window, and with it the
    // way to its pending edits.
    return CWnd::OnWndMsg(message, wParam, lParam, pResult);
}

// Prefers the dialog's own topic. If the help has none and the opening command is known, that
// command's topic is used. For template 130 that is HID_BASE_RESOURCE + 130 first, then
// HID_BASE_COMMAND + m_openedBy.
DWORD CDialog::HelpTopic() const
{
    const DWORD own = HID_BASE_RESOURCE + m_templateId;
    return HelpService::HasTopic(own) || !m_openedBy ? own : HID_BASE_COMMAND + m_openedBy;
}

void CDialog::OnHelp()
{
    // A page's help is its sheet's, which may name another topic than the page's own.
    if (auto* page = dynamic_cast<CPropertyPage*>(this); page && page->GetSheet()) {
        // Sent as a command, so a handler for ID_HELP in the sheet's message map gets its turn
        // too.
        page->GetSheet()->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP), BN_CLICKED), 0);
        return;
    }
    HelpService::Show(HelpTopic(), HELP_CONTEXT);
}

void CDialog::OnDestroy()
{
    // The placement has to be read here, while the widget still exists. Only dialogs that called
    // PlaceByName have a name to save under.
    if (!m_placementName.isEmpty() && placementStore().save)
        placementStore().save(m_placementName, GetWindowPlacement());
    CWnd::OnDestroy();
}

// Last step of a window's life. A modeless dialog with m_deleteOnDestroy set deletes itself here,
// so callers must not touch the object afterwards.
void CDialog::PostNcDestroy()
{
    if (m_modal || !m_deleteOnDestroy)
        return;
    // The owner's pointer is cleared before the deletion; the destructor then finds m_ownerPointer
    // null and skips it.
    if (m_ownerPointer)
        *m_ownerPointer = nullptr;
    m_ownerPointer = nullptr;
    m_deleteOnDestroy = false;
    delete this;
}

// --- controls ------------------------------------------------------------------

QWidget* CDialog::AddControl(UINT id, QWidget* control)
{
    if (!control)
        return nullptr;
    // A control that already has a parent, such as a group box, keeps it.
    if (!control->parentWidget() && GetClientArea())
        control->setParent(GetClientArea());
    // IDC_STATIC is shared by many labels, so it is neither checked for duplicates nor entered in
    // the table.
    QWidget* first = id != IDC_STATIC ? GetControl(id) : nullptr;
    // A control of a window this dialog had before (its deletion still pending) gives the id up.
    if (first && GetSafeHwnd() && GetSafeHwnd()->isAncestorOf(first)) {
        // One id names one control: a second would take the first one's messages and
        // lookups without a word. It stays hidden with the dialog, unwired.
        qCritical("%s: control id %u is taken; the second control is refused",
                  GetRuntimeClass() ? GetRuntimeClass()->m_lpszClassName : "dialog", id);
        control->hide();
        return nullptr;
    }
    // The id is set on the widget as well as in the table, so lookups outside the table can find
    // it.
    CWnd::SetWidgetCtrlID(control, id);
    if (id != IDC_STATIC)
        m_controls[id] = control;
    WireControl(id, control);
    return control;
}

// Null for an unknown id. The accessors lean on this: qobject_cast of null is null, so they do
// nothing or return an empty value.
QWidget* CDialog::GetControl(UINT id) const
{
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.data();
}

CWnd* CDialog::GetDlgItem(UINT nID) const
{
    if (QWidget* w = GetControl(nID))
        return CWnd::FromHandle(w);
    return CWnd::GetDlgItem(nID);
}

// Packs the message as Win32 does: id in the low word, code in the high word. Id 1001 (0x3E9) with
// EN_CHANGE (0x0300) gives 0x030003E9. lParam carries the QWidget pointer and not a window handle.
// The send is synchronous, so the handler has run when this returns.
void CDialog::Notify(UINT id, WORD code, QWidget* control)
{
    if (IsWindow())
        SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

// Connects a control's signals to messages according to its widget type. A type that matches no
// branch is still found by id but sends nothing. Call it once per control: a second call would
// double each notification.
void CDialog::WireControl(UINT id, QWidget* control)
{
    if (id == IDC_STATIC)
        return;
    // Controls may outlive the object by a moment (their widget goes later): every
    // notification looks the dialog up through its window first.
    auto owner = [w = QPointer<QWidget>(GetSafeHwnd())]() -> CDialog* {
        return w ? dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(w)) : nullptr;
    };
    auto notify = [owner](UINT id, WORD code, QWidget* c) {
        if (CDialog* d = owner())
            d->Notify(id, code, c);
    };
    // Makes the watcher that reports gain and loss of the focus with the given pair of codes; the
    // caller keeps the pointer to tell it about edits.
    auto focusNotify = [notify, id, control](WORD in, WORD out) {
        auto* watcher = new FocusWatcher(control, [notify, id, control, in, out](bool gained) {
            notify(id, gained ? in : out, control);
        });
        control->installEventFilter(watcher);
        return watcher;
    };
    // Covers push buttons, check boxes and radio buttons alike. clicked is not emitted by
    // setChecked, so the program's own changes send nothing.
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        QObject::connect(button, &QAbstractButton::clicked, button, [notify, id, button] { notify(id, BN_CLICKED, button); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        // textChanged fires for the program's own setText too, as the handlers expect.
        FocusWatcher* watcher = focusNotify(EN_SETFOCUS, EN_KILLFOCUS);
        // textEdited fires for the user's typing but not for setText, which makes it the right
        // source for the modified flag.
        QObject::connect(edit, &QLineEdit::textEdited, edit, [owner, id, watcher] {
            watcher->Edited();
            if (CDialog* d = owner())
                d->m_modified[id] = true;
        });
        QObject::connect(edit, &QLineEdit::textChanged, edit, [notify, id, edit] { notify(id, EN_CHANGE, edit); });
    } else if (auto* text = qobject_cast<QTextEdit*>(control)) {
        FocusWatcher* watcher = focusNotify(EN_SETFOCUS, EN_KILLFOCUS);
        // QTextEdit has no signal for user edits alone, so a change counts as typed when the box
        // has the focus. EN_CHANGE is sent either way.
        QObject::connect(text, &QTextEdit::textChanged, text, [notify, id, text, watcher] {
            if (text->hasFocus())
                watcher->Edited();
            notify(id, EN_CHANGE, text);
        });
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        FocusWatcher* watcher = focusNotify(EN_SETFOCUS, EN_KILLFOCUS);
        QObject::connect(plain, &QPlainTextEdit::textChanged, plain, [notify, id, plain, watcher] {
            if (plain->hasFocus())
                watcher->Edited();
            notify(id, EN_CHANGE, plain);
        });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // activated fires for the user's choice, not for setCurrentIndex, so filling or presetting
        // the box sends no CBN_SELCHANGE.
        QObject::connect(combo, &QComboBox::activated, combo, [notify, id, combo] { notify(id, CBN_SELCHANGE, combo); });
        FocusWatcher* watcher = focusNotify(CBN_SETFOCUS, CBN_KILLFOCUS);
        QObject::connect(combo, &QComboBox::editTextChanged, combo, [notify, id, combo, watcher] {
            if (combo->isEditable()) {
                if (combo->hasFocus())
                    watcher->Edited();
                notify(id, CBN_EDITCHANGE, combo);
            }
        });
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        // Unlike a combo's activated, this signal also fires when the program changes the
        // selection, so handlers must expect it during setup.
        QObject::connect(list, &QListWidget::itemSelectionChanged, list, [notify, id, list] { notify(id, LBN_SELCHANGE, list); });
        QObject::connect(list, &QListWidget::itemDoubleClicked, list, [notify, id, list] { notify(id, LBN_DBLCLK, list); });
    } else if (auto* tree = qobject_cast<QTreeWidget*>(control)) {
        // Report lists and grids use the list box codes too; a handler tells them apart by id or
        // lParam.
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [notify, id, tree] { notify(id, LBN_SELCHANGE, tree); });
        QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree, [notify, id, tree] { notify(id, LBN_DBLCLK, tree); });
    } else if (auto* table = qobject_cast<QTableWidget*>(control)) {
        QObject::connect(table, &QTableWidget::currentCellChanged, table, [notify, id, table] { notify(id, LBN_SELCHANGE, table); });
        QObject::connect(table, &QTableWidget::cellDoubleClicked, table, [notify, id, table] { notify(id, LBN_DBLCLK, table); });
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        // Also fires for the program's own setValue. Only the low 16 bits of the value travel in
        // wParam: -5 arrives as 65531, so a handler with a wider range should read the slider
        // itself.
        QObject::connect(slider, &QSlider::valueChanged, slider, [owner, slider](int value) {
            const UINT message = slider->orientation() == Qt::Horizontal ? WM_HSCROLL : WM_VSCROLL;
            if (CDialog* d = owner())
                d->SendMessage(message, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(value)), reinterpret_cast<LPARAM>(slider));
        });
    } else if (auto* stepper = dynamic_cast<CSpinStepper*>(control)) {
        // The position is sent as a signed 16-bit value: -10 becomes 0xFFF6, and a handler that
        // casts the high word back to short gets -10. The stepper's default range of -32000 to
        // 32000 fits. The cast to QWidget* gives lParam the same pointer type as in Notify.
        stepper->onStep = [owner, stepper](WORD code, int position) {
            if (CDialog* d = owner())
                d->SendMessage(WM_VSCROLL, MAKEWPARAM(code, static_cast<WORD>(static_cast<std::int16_t>(position))),
                            reinterpret_cast<LPARAM>(static_cast<QWidget*>(stepper)));
        };
    }
}

// Picks the setter that fits the widget. A combo box that is not editable goes to the last branch
// with the plain widgets.
void CDialog::SetDlgItemText(UINT id, const QString& text)
{
    QWidget* w = GetControl(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
        // Reset after setText, since text set by the program is not a user's change. EN_CHANGE has
        // been sent by then, so its handler still sees the former flag.
        m_modified[id] = false;
    } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
        te->setPlainText(text);
    } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
        pe->setPlainText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->isEditable()) {
        combo->setEditText(text);
    } else if (CWnd* wnd = w ? CWnd::FromHandle(w) : nullptr) {
        wnd->SetWindowText(text);
    }
}

// Multi-line boxes give plain text, combo boxes the current text whether editable or not. An
// unknown id gives an empty string.
QString CDialog::GetDlgItemText(UINT id) const
{
    QWidget* w = GetControl(id);
    if (auto* te = qobject_cast<QTextEdit*>(w))
        return te->toPlainText();
    if (auto* pe = qobject_cast<QPlainTextEdit*>(w))
        return pe->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    CWnd* wnd = w ? CWnd::FromHandle(w) : nullptr;
    return wnd ? wnd->GetWindowText() : QString();
}

void CDialog::SetDlgItemInt(UINT id, int value, bool isSigned)
{
    // Unsigned display reinterprets the bits: -1 is shown as 4294967295.
    SetDlgItemText(id, isSigned ? QString::number(value) : QString::number(static_cast<unsigned>(value)));
}

// Returns 0 both for a real 0 and for text that does not parse; pass ok to tell them apart. With
// isSigned false, "-5" counts as a failure.
int CDialog::GetDlgItemInt(UINT id, bool* ok, bool isSigned) const
{
    const auto parsed = win32::ParseIntC(GetDlgItemText(id).toStdString());
    const bool good = parsed && (isSigned || *parsed >= 0);
    if (ok)
        *ok = good;
    return good ? static_cast<int>(*parsed) : 0;
}

// For a check box 0 clears, 2 sets the partial state and any other value checks it. Other buttons
// know just on and off.
void CDialog::CheckDlgButton(UINT id, int check)
{
    if (auto* box = qobject_cast<QCheckBox*>(GetControl(id))) {
        box->setCheckState(check == 2 ? Qt::PartiallyChecked : check ? Qt::Checked : Qt::Unchecked);
    } else if (auto* button = qobject_cast<QAbstractButton*>(GetControl(id))) {
        // Qt ignores setChecked on a button that is not checkable, so this has to come first.
        button->setCheckable(true);
        button->setChecked(check != 0);
    }
}

int CDialog::IsDlgButtonChecked(UINT id) const
{
    if (auto* box = qobject_cast<QCheckBox*>(GetControl(id)))
        return box->checkState() == Qt::PartiallyChecked ? 2 : box->isChecked() ? 1 : 0;
    auto* button = qobject_cast<QAbstractButton*>(GetControl(id));
    return button && button->isChecked() ? 1 : 0;
}

// Checks one button in the id range and clears the rest; ids in the range without a button are
// skipped. A checked id outside the range, such as 0, clears the whole group.
void CDialog::CheckRadioButton(UINT first, UINT last, UINT checked)
{
    for (UINT id = first; id <= last; ++id) {
        if (auto* button = qobject_cast<QAbstractButton*>(GetControl(id))) {
            // Radio buttons of one group may be exclusive siblings: unchecking needs that off.
            const bool exclusive = button->autoExclusive();
            // Qt refuses to uncheck the checked button of an exclusive group, so the rule is
            // lifted for the change and then put back as it was.
            button->setAutoExclusive(false);
            button->setChecked(id == checked);
            button->setAutoExclusive(exclusive);
        }
    }
}

// Returns the lowest checked id in the range, or 0 when none is checked.
UINT CDialog::GetCheckedRadioButton(UINT first, UINT last) const
{
    for (UINT id = first; id <= last; ++id)
        if (auto* button = qobject_cast<QAbstractButton*>(GetControl(id)); button && button->isChecked())
            return id;
    return 0;
}

BOOL CDialog::ShowControl(UINT id, bool show)
{
    QWidget* w = GetControl(id);
    if (!w)
        return FALSE;
    w->setVisible(show);
    return TRUE;
}

BOOL CDialog::EnableControl(UINT id, bool enable)
{
    QWidget* w = GetControl(id);
    if (!w)
        return FALSE;
    w->setEnabled(enable);
    return TRUE;
}

void CDialog::GotoDlgCtrl(UINT id)
{
    if (QWidget* w = GetControl(id)) {
        // The window is activated first, because setFocus in an inactive window takes effect only
        // once that window becomes active.
        if (QWidget* window = w->window())
            window->activateWindow();
        w->setFocus(Qt::OtherFocusReason);
        // With the old text selected, the user's next key replaces the rejected entry.
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            edit->selectAll();
    }
}

QRect CDialog::GetControlRect(UINT id) const
{
    QWidget* w = GetControl(id);
    QWidget* area = GetClientArea();
    if (!w || !area)
        return {};
    // In client area coordinates, also for a control nested in a group box. mapTo needs the area
    // to be an ancestor of the control.
    return QRect(w->mapTo(area, QPoint(0, 0)), w->size());
}

bool CDialog::GetModify(UINT id) const
{
    // find() leaves the table alone; an id that was never edited or set counts as unmodified.
    auto it = m_modified.find(id);
    return it != m_modified.end() && it->second;
}

void CDialog::SetModify(UINT id, bool modified) { m_modified[id] = modified; }

// Presses the button as the user would: click() emits clicked, so the BN_CLICKED handler has run
// before this returns. A disabled button is refused.
BOOL CDialog::ClickControl(UINT id)
{
    auto* button = qobject_cast<QAbstractButton*>(GetControl(id));
    if (!button || !button->isEnabled())
        return FALSE;
    button->click();
    return TRUE;
}

// Selects as the user would, with the notification. An index outside the list, -1 included,
// returns FALSE and changes nothing.
BOOL CDialog::SelectControlItem(UINT id, int index)
{
    QWidget* w = GetControl(id);
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (index < 0 || index >= combo->count())
            return FALSE;
        combo->setCurrentIndex(index);
        // setCurrentIndex does not emit activated, the signal behind CBN_SELCHANGE, so it is
        // raised here. It is sent even when the index was already current.
        emit combo->activated(index);
        return TRUE;
    }
    if (auto* list = qobject_cast<QListWidget*>(w)) {
        if (index < 0 || index >= list->count())
            return FALSE;
        // No extra signal is needed: a change of row alters the selection, which already sends
        // LBN_SELCHANGE.
        list->setCurrentRow(index);
        return TRUE;
    }
    return FALSE;
}

// These views hold a guarded pointer and own nothing: one kept after its widget is deleted reports
// IsValid() false.
CComboBox CDialog::ComboBox(UINT id) const { return CComboBox(Control<QComboBox>(id)); }
CListBox CDialog::ListBox(UINT id) const { return CListBox(Control<QListWidget>(id)); }
CListCtrl CDialog::ListCtrl(UINT id) const { return CListCtrl(Control<QTreeWidget>(id)); }
CSliderCtrl CDialog::Slider(UINT id) const { return CSliderCtrl(Control<QSlider>(id)); }
CProgressCtrl CDialog::Progress(UINT id) const { return CProgressCtrl(Control<QProgressBar>(id)); }
CGridCtrl CDialog::Grid(UINT id) const { return CGridCtrl(Control<QTableWidget>(id)); }
// CSpinStepper has no Q_OBJECT macro, so it is looked up with dynamic_cast; null means no such
// stepper.
CSpinStepper* CDialog::Stepper(UINT id) const { return dynamic_cast<CSpinStepper*>(GetControl(id)); }

// Returns TRUE only with a number in value. A missing control leaves value alone, empty text sets
// it to 0.0 without a message, and a bad entry leaves it alone, shows the message and returns the
// focus to the box.
BOOL CDialog::GetDlgItemDouble(UINT id, double& value, bool allowNegative)
{
    if (!HasControl(id))
        return FALSE;
    const QString text = GetDlgItemText(id);
    if (text.isEmpty()) {
        value = 0.0;
        return FALSE;
    }
    // Limits the characters, not their order: "1e3" passes and is read as 1000, while "1,5" or "12
    // mm" is refused.
    if (allCharactersIn(text, ".0123456789-+eE")) {
        const double parsed = win32::AtofC(text.toStdString());
        if (parsed >= 0.0 || allowNegative) {
            value = parsed;
            return TRUE;
        }
    }
    MessageBox(QStringLiteral("INVALID INPUT !"), QString(), MB_OK | MB_ICONSTOP);
    GotoDlgCtrl(id);
    return FALSE;
}

// Follows GetDlgItemDouble, but negative input is barred through the character set: without
// allowNegative the minus sign is not allowed, so "-5" brings up the message.
BOOL CDialog::GetDlgItemLong(UINT id, long& value, bool allowNegative)
{
    if (!HasControl(id))
        return FALSE;
    const QString text = GetDlgItemText(id);
    if (text.isEmpty()) {
        value = 0;
        return FALSE;
    }
    if (allCharactersIn(text, allowNegative ? "0123456789-+" : "0123456789+")) {
        value = win32::AtolC(text.toStdString());
        return TRUE;
    }
    MessageBox(QStringLiteral("INVALID INPUT !"), QString(), MB_OK | MB_ICONSTOP);
    GotoDlgCtrl(id);
    return FALSE;
}

// --- placement -------------------------------------------------------------------

WINDOWPLACEMENT CDialog::GetWindowPlacement() const
{
    WINDOWPLACEMENT p;
    if (QWidget* w = GetSafeHwnd()) {
        // For a maximized or minimized window the normal rectangle is taken, so that a later
        // restore returns to the size the user had chosen.
        p.rcNormalPosition = w->isMaximized() || w->isMinimized() ? w->normalGeometry() : w->geometry();
        // Minimized is tested first, as Qt can report a window as both minimized and maximized.
        p.showCmd = w->isMinimized() ? SW_SHOWMINIMIZED : w->isMaximized() ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    }
    return p;
}

void CDialog::SetWindowPlacement(const WINDOWPLACEMENT& placement)
{
    QWidget* w = GetSafeHwnd();
    // An invalid rectangle, such as an empty one, leaves the window where it is and its show state
    // unchanged.
    if (!w || !placement.rcNormalPosition.isValid())
        return;
    // A stored rectangle from another screen, or one taken before the layout, must not put
    // the dialog's buttons out of reach: it comes up whole and at least at its layout's size.
    if (QLayout* layout = w->layout()) layout->activate();
    // The larger value counts for each dimension: a hint of 300x200 and a set minimum of 250x240
    // give 300x240.
    const QSize minimum = w->minimumSizeHint().expandedTo(w->minimumSize());
    // Set before maximizing or minimizing, so the window has this rectangle to return to.
    w->setGeometry(gdi::FitInWorkArea(placement.rcNormalPosition, minimum, w->size()));
    if (placement.showCmd == SW_SHOWMAXIMIZED)
        w->showMaximized();
    else if (placement.showCmd == SW_SHOWMINIMIZED)
        w->showMinimized();
}

// Replaces the store for all dialogs. Call it before the first PlaceByName, or that call finds
// nothing to load.
void CDialog::SetPlacementStore(PlacementStore store) { placementStore() = std::move(store); }

BOOL CDialog::PlaceByName(const QString& name)
{
    // Remembered even when nothing can be loaded, so that a dialog opened for the first time still
    // saves its placement in OnDestroy.
    m_placementName = name;
    WINDOWPLACEMENT p;
    if (!placementStore().load || !placementStore().load(name, p))
        return FALSE;
    SetWindowPlacement(p);
    return TRUE;
}

// --- data exchange ---------------------------------------------------------------

void DDX_Text(CDataExchange* pDX, UINT id, QString& value)
{
    // Text is copied as it stands in both directions, so this overload has no failing case of its
    // own.
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Text(CDataExchange* pDX, UINT id, int& value)
{
    pDX->PrepareCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, QString::number(value));
        return;
    }
    // The range test comes before the narrowing to int: "3000000000" is refused instead of
    // wrapping to a negative number.
    const auto parsed = win32::ParseIntC(pDX->m_pDlgWnd->GetDlgItemText(id).toStdString());
    if (!parsed || *parsed < INT32_MIN || *parsed > INT32_MAX) {
        MessageBox(QStringLiteral("Please enter an integer."), QString(), MB_OK | MB_ICONEXCLAMATION);
        // Fail() does not return, so the line below is reached only with a parsed number; on
        // failure value keeps its old content.
        pDX->Fail();
    }
    value = static_cast<int>(*parsed);
}

void DDX_Text(CDataExchange* pDX, UINT id, double& value)
{
    pDX->PrepareCtrl(id);
    if (!pDX->m_bSaveAndValidate) {
        // Fifteen digits show 0.1 as "0.1", where seventeen would show 0.10000000000000001. The
        // price is precision: 1/3 comes back from the box as 0.333333333333333.
        pDX->m_pDlgWnd->SetDlgItemText(id, QString::fromStdString(win32::FormatC("%.15g", value)));
        return;
    }
    const auto parsed = win32::ParseDoubleC(pDX->m_pDlgWnd->GetDlgItemText(id).toStdString());
    if (!parsed) {
        MessageBox(QStringLiteral("Please enter a number."), QString(), MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
    value = *parsed;
}

void DDX_Check(CDataExchange* pDX, UINT id, int& value)
{
    // value uses the codes of CheckDlgButton: 0 clear, 1 checked, 2 partial.
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->IsDlgButtonChecked(id);
    else
        pDX->m_pDlgWnd->CheckDlgButton(id, value);
}

void DDX_Radio(CDataExchange* pDX, UINT id, int& value)
{
    // Maps a group of radio buttons to a zero-based index, with id naming the first button of the
    // group.
    pDX->PrepareCtrl(id);
    // The group: consecutive ids from id that are radio buttons.
    std::vector<UINT> group;
    // The group ends at the first id that is not a radio button: buttons 1001 to 1003 followed by
    // an edit 1004 give three entries. Two groups with adjoining ids would be read as one.
    for (UINT i = id; qobject_cast<QRadioButton*>(pDX->m_pDlgWnd->GetControl(i)); ++i)
        group.push_back(i);
    if (pDX->m_bSaveAndValidate) {
        // Stays -1 when no button of the group is checked.
        value = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (pDX->m_pDlgWnd->IsDlgButtonChecked(group[i]))
                value = static_cast<int>(i);
    } else if (!group.empty()) {
        // With the group 1001 to 1003 a value of 1 checks 1002. A value outside the group, such as
        // -1, gives 0, which matches none of the buttons and so clears them all.
        const UINT checked = value >= 0 && value < static_cast<int>(group.size()) ? group[static_cast<std::size_t>(value)] : 0;
        pDX->m_pDlgWnd->CheckRadioButton(group.front(), group.back(), checked);
    }
}

void DDX_CBIndex(CDataExchange* pDX, UINT id, int& value)
{
    // The value is the item's index in the box, so it depends on the order of the items; loading
    // it sends no CBN_SELCHANGE.
    pDX->PrepareCtrl(id);
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->ComboBox(id).GetCurSel();
    else
        pDX->m_pDlgWnd->ComboBox(id).SetCurSel(value);
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minimum, int maximum)
{
    // Both bounds are allowed values. Loading is not checked, so a member out of range is still
    // shown. Call this right after the DDX_ function of the same control, so that Fail() moves the
    // focus to the right box; value has been stored by then.
    if (pDX->m_bSaveAndValidate && (value < minimum || value > maximum)) {
        MessageBox(QStringLiteral("Please enter an integer between %1 and %2.").arg(minimum).arg(maximum), QString(),
                   MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

void DDV_MinMaxDouble(CDataExchange* pDX, double value, double minimum, double maximum)
{
    // The same inclusive test for doubles, also skipped while loading.
    if (pDX->m_bSaveAndValidate && (value < minimum || value > maximum)) {
        // The bounds appear with up to six significant digits, so a bound such as 1234567 is shown
        // as 1.23457e+06 while the test uses the exact value.
        MessageBox(QStringLiteral("Please enter a number between %1 and %2.")
                       .arg(QString::fromStdString(win32::FormatC("%g", minimum)),
                            QString::fromStdString(win32::FormatC("%g", maximum))),
                   QString(), MB_OK | MB_ICONEXCLAMATION);
        pDX->Fail();
    }
}

} // namespace fw
