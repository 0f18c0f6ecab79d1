// Buttons, states, saved state and docking of the toolbar.
#include "platform/framework/bars/ToolBar.h"

#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/bars/ToolBarCustomizeDialog.h"
#include "platform/win32/RegKey.h"

#include <QAction>
#include <QMainWindow>
#include <QToolBar>

namespace fw {

// Keeps the toolbar as a vector of button records, each paired with the QAction that shows it in a
// QToolBar. Changes go to the records first, then rebuildActions or applyState carries them over
// to the actions. A click travels from the action through buttonClicked to the owner as
// WM_COMMAND, while the update pass writes enable and check straight to the actions, so GetState
// merges both sources. Saving writes just the command ids; restoring needs descriptions from the
// buttons present or from the owner's answers to WM_NOTIFY. The widget has to exist before actions
// can be built.
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)

namespace {

// The first matching bit wins, in the order bottom, left, right; a style with none of them gives
// the top.
Qt::ToolBarArea areaFor(DWORD style)
{
    if (style & CBRS_ALIGN_BOTTOM)
        return Qt::BottomToolBarArea;
    if (style & CBRS_ALIGN_LEFT)
        return Qt::LeftToolBarArea;
    if (style & CBRS_ALIGN_RIGHT)
        return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

// Takes the part after the first newline: "Open a file\nOpen" gives "Open". A string without a
// newline serves as a whole, both here and as the prompt.
QString tipFor(UINT id)
{
    const QString strings = CFrameWnd::CommandString(id);
    const qsizetype nl = strings.indexOf(QLatin1Char('\n'));
    return nl < 0 ? strings : strings.mid(nl + 1);
}

// The prompt part: Qt shows it in the status bar while the pointer is on the button.
QString promptFor(UINT id)
{
    const QString strings = CFrameWnd::CommandString(id);
    const qsizetype nl = strings.indexOf(QLatin1Char('\n'));
    return nl < 0 ? strings : strings.left(nl);
}

} // namespace

CToolBar::CToolBar() = default;

CToolBar::~CToolBar() = default;

// The widget goes to the frame's bar host if there is one, otherwise under the parent's client
// widget. A second call on a live bar answers FALSE and changes nothing.
BOOL CToolBar::Create(CWnd* parent, DWORD style, UINT id)
{
    if (IsWindow())
        return FALSE;
    auto* bar = new QToolBar;
    bar->setObjectName(QStringLiteral("Bar%1").arg(id)); // the key of the saved dock positions
    // The bar stays fixed until EnableDocking names at least one side.
    bar->setMovable(false);
    bar->setIconSize(m_imageSize);
    auto* frame = dynamic_cast<CFrameWnd*>(parent);
    if (frame && frame->GetBarHost())
        frame->GetBarHost()->addToolBar(areaFor(style), bar);
    else if (parent && parent->GetClientWidget())
        bar->setParent(parent->GetClientWidget());
    return CreateFromWidget(bar, parent, id, style);
}

// Null before Create and after the widget is destroyed, so callers test the result.
QToolBar* CToolBar::GetToolBarCtrl() const { return qobject_cast<QToolBar*>(m_hWnd.data()); }

// Replaces the whole image list and rebuilds the actions so that they pick up the new icons. A
// strip lower than one image is refused before anything is changed.
BOOL CToolBar::SetImages(const QImage& strip, QSize imageSize)
{
    if (strip.isNull() || imageSize.isEmpty() || strip.height() < imageSize.height())
        return FALSE;
    m_imageSize = imageSize;
    m_images.clear();
    // A remainder narrower than one image is dropped: a strip 50 wide with images 16 wide gives
    // three, at 0, 16 and 32, since 48 + 16 exceeds 50.
    for (int x = 0; x + imageSize.width() <= strip.width(); x += imageSize.width())
        m_images.emplace_back(QPixmap::fromImage(strip.copy(x, 0, imageSize.width(), imageSize.height())));
    if (QToolBar* bar = GetToolBarCtrl())
        bar->setIconSize(imageSize);
    rebuildActions();
    return TRUE;
}

BOOL CToolBar::SetIcons(const std::vector<QIcon>& icons, QSize size)
{
    if (size.isEmpty())
        return FALSE;
    m_imageSize = size;
    m_images = icons;
    if (QToolBar* bar = GetToolBarCtrl())
        bar->setIconSize(size);
    rebuildActions();
    return TRUE;
}

BOOL CToolBar::ReplaceImage(int index, const QImage& image)
{
    if (index < 0 || index >= GetImageCount() || image.isNull())
        return FALSE;
    // The picture is stretched to the current image size without keeping its proportions. Just the
    // buttons using this index are refreshed, so no action is recreated.
    m_images[static_cast<std::size_t>(index)] = QIcon(QPixmap::fromImage(image.scaled(m_imageSize)));
    for (Button& b : m_buttons)
        if (b.info.iBitmap == index)
            applyState(b);
    return TRUE;
}

// An index out of range, such as -1 for a button without a picture, gives a null icon, which
// applyState passes on as no icon.
QIcon CToolBar::GetIcon(int index) const
{
    return index >= 0 && index < GetImageCount() ? m_images[static_cast<std::size_t>(index)] : QIcon();
}

QImage CToolBar::GetImage(int index) const
{
    const QIcon icon = GetIcon(index);
    return icon.isNull() ? QImage() : icon.pixmap(m_imageSize).toImage();
}

// The action is a child of the toolbar widget, but rebuildActions and DeleteButton delete it
// themselves. A separator returns early, with no command id, texts or connections.
QAction* CToolBar::makeAction(const TBBUTTON& info)
{
    auto* action = new QAction(GetToolBarCtrl());
    if (info.fsStyle & TBSTYLE_SEP) {
        action->setSeparator(true);
        return action;
    }
    const UINT id = static_cast<UINT>(info.idCommand);
    SetActionCommandId(action, id);
    action->setToolTip(ButtonToolTip(id));
    QString prompt = promptFor(id);
    if (CFrameWnd* frame = MessageFrame())
        frame->GetMessageString(id, prompt);
    action->setStatusTip(prompt);
    // The action is also the context of the connection, so deleting it drops the lambda. The
    // lambda holds the id and not the index, because indices shift when buttons are inserted,
    // moved or deleted.
    QObject::connect(action, &QAction::triggered, action, [this, id] { buttonClicked(id); });
    QObject::connect(action, &QAction::hovered, action, [this, id, action] {
        action->setToolTip(ButtonToolTip(id));
        if (CFrameWnd* frame = MessageFrame()) {
            // The frame may word it otherwise (user macro buttons); Qt shows the status tip.
            QString message;
            frame->GetMessageString(id, message);
            action->setStatusTip(message);
            frame->SetMessageText(id);
        }
    });
    return action;
}

QString CToolBar::ButtonToolTip(UINT id) const { return tipFor(id); }

CFrameWnd* CToolBar::MessageFrame() const
{
    if (auto* frame = dynamic_cast<CFrameWnd*>(GetOwner()))
        return frame;
    return GetParentFrame();
}

// Copies the record's state and picture to its action. Separators and records without an action
// are passed over, so callers need not check.
void CToolBar::applyState(Button& b)
{
    QAction* a = b.action;
    if (!a || a->isSeparator())
        return;
    const BYTE s = b.info.fsState;
    a->setVisible(!(s & TBSTATE_HIDDEN));
    a->setEnabled(s & TBSTATE_ENABLED);
    // Checkable comes before checked, because only a checkable action can be checked. Setting the
    // check from code emits toggled, not triggered, so no command is sent to the owner.
    a->setCheckable(b.info.fsStyle & TBSTYLE_CHECK);
    a->setChecked(s & TBSTATE_CHECKED);
    QIcon icon = GetIcon(b.info.iBitmap);
    // Indeterminate buttons look greyed and take no clicks.
    if ((s & TBSTATE_INDETERMINATE) && !icon.isNull()) {
        QIcon grey;
        // Renders the disabled look at one and two times the size, so a scalable icon of 16 by 15
        // also supplies 32 by 30 pixels for a high-density screen. The action itself stays
        // enabled; buttonClicked is what drops the click.
        for (qreal scale : {1.0, 2.0}) {
            QPixmap p = icon.pixmap(m_imageSize, scale, QIcon::Disabled);
            grey.addPixmap(p);
        }
        icon = grey;
    }
    a->setIcon(icon);
}

// Recreates every action in record order, because addAction appends and a partial update would
// leave a new or moved button at the end. Action pointers obtained earlier are invalid afterwards.
// Without a widget the records are left untouched.
void CToolBar::rebuildActions()
{
    QToolBar* bar = GetToolBarCtrl();
    if (!bar)
        return;
    for (Button& b : m_buttons) {
        if (b.action) {
            bar->removeAction(b.action);
            delete b.action;
        }
        b.action = makeAction(b.info);
        bar->addAction(b.action);
        applyState(b);
    }
}

// Looks the button up again at click time, so the current record decides. A vanished or
// indeterminate button sends nothing.
void CToolBar::buttonClicked(UINT id)
{
    const int index = CommandToIndex(id);
    if (index < 0 || (m_buttons[static_cast<std::size_t>(index)].info.fsState & TBSTATE_INDETERMINATE))
        return;
    if (CWnd* owner = GetOwner())
        owner->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), 0);
}

BOOL CToolBar::AddButtons(int count, const TBBUTTON* buttons)
{
    if (!buttons || count < 0)
        return FALSE;
    for (int i = 0; i < count; ++i)
        m_buttons.push_back(Button{buttons[i], nullptr});
    rebuildActions();
    return TRUE;
}

// With three buttons, an index of -1 or 7 becomes 3, which appends.
BOOL CToolBar::InsertButton(int index, const TBBUTTON& button)
{
    if (index < 0 || index > GetButtonCount())
        index = GetButtonCount();
    m_buttons.insert(m_buttons.begin() + index, Button{button, nullptr});
    rebuildActions();
    return TRUE;
}

// The remaining actions keep their order, so no rebuild is needed. The action must be deleted
// before the erase, which destroys the record holding its pointer.
BOOL CToolBar::DeleteButton(int index)
{
    if (index < 0 || index >= GetButtonCount())
        return FALSE;
    Button& b = m_buttons[static_cast<std::size_t>(index)];
    if (b.action && GetToolBarCtrl())
        GetToolBarCtrl()->removeAction(b.action);
    delete b.action;
    m_buttons.erase(m_buttons.begin() + index);
    return TRUE;
}

void CToolBar::DeleteAllButtons()
{
    while (GetButtonCount() > 0)
        DeleteButton(GetButtonCount() - 1);
}

// The target is the index the button has afterwards, because it is inserted once the gap has
// closed: moving 0 to 2 in A, B, C gives B, C, A.
BOOL CToolBar::MoveButton(int from, int to)
{
    if (from < 0 || from >= GetButtonCount() || to < 0 || to >= GetButtonCount())
        return FALSE;
    Button b = m_buttons[static_cast<std::size_t>(from)];
    m_buttons.erase(m_buttons.begin() + from);
    m_buttons.insert(m_buttons.begin() + to, b);
    rebuildActions();
    return TRUE;
}

BOOL CToolBar::GetButton(int index, TBBUTTON* button) const
{
    if (!button || index < 0 || index >= GetButtonCount())
        return FALSE;
    *button = m_buttons[static_cast<std::size_t>(index)].info;
    // The stored state may lag behind the update pass, so the copy gets the merged one.
    button->fsState = GetState(static_cast<UINT>(button->idCommand));
    return TRUE;
}

// Separators are skipped because their command id defaults to 0 and would otherwise match a search
// for 0.
int CToolBar::CommandToIndex(UINT id) const
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i)
        if (!(m_buttons[i].info.fsStyle & TBSTYLE_SEP) && static_cast<UINT>(m_buttons[i].info.idCommand) == id)
            return static_cast<int>(i);
    return -1;
}

BYTE CToolBar::GetState(UINT id) const
{
    const int index = CommandToIndex(id);
    if (index < 0)
        return 0;
    const Button& b = m_buttons[static_cast<std::size_t>(index)];
    // Enable and check are cleared from the stored byte and taken from the action; hidden and
    // indeterminate come from the record. A stored 0x05 whose action is disabled but still checked
    // gives 0x01.
    BYTE s = b.info.fsState & ~(TBSTATE_ENABLED | TBSTATE_CHECKED);
    // The update pass sets enable and check on the action itself.
    if (!b.action || b.action->isEnabled())
        s |= TBSTATE_ENABLED;
    if (b.action ? b.action->isChecked() : (b.info.fsState & TBSTATE_CHECKED))
        s |= TBSTATE_CHECKED;
    return s;
}

// Replaces the whole state byte, so a caller changing one bit starts from GetState, as
// Indeterminate does.
BOOL CToolBar::SetState(UINT id, BYTE state)
{
    const int index = CommandToIndex(id);
    if (index < 0)
        return FALSE;
    Button& b = m_buttons[static_cast<std::size_t>(index)];
    b.info.fsState = state;
    applyState(b);
    return TRUE;
}

BOOL CToolBar::Indeterminate(UINT id, bool on)
{
    const BYTE s = GetState(id);
    return SetState(id, on ? (s | TBSTATE_INDETERMINATE) : (s & ~TBSTATE_INDETERMINATE));
}

BOOL CToolBar::SaveState(win32::HKEY root, const std::string& subKey, const std::string& valueName) const
{
    std::vector<BYTE> data;
    for (const Button& b : m_buttons) {
        const auto id = (b.info.fsStyle & TBSTYLE_SEP) ? 0u : static_cast<std::uint32_t>(b.info.idCommand);
        // Low byte first, whatever the machine's byte order: id 32771 (0x8003) is stored as 03 80
        // 00 00.
        for (int i = 0; i < 4; ++i)
            data.push_back(static_cast<BYTE>((id >> (8 * i)) & 0xFF));
    }
    win32::RegKey key;
    if (key.Create(root, subKey) != 0)
        return FALSE;
    return key.SetBinary(valueName, data.data(), static_cast<win32::DWORD>(data.size())) == 0 ? TRUE : FALSE;
}

BOOL CToolBar::RestoreState(win32::HKEY root, const std::string& subKey, const std::string& valueName)
{
    win32::RegKey key;
    std::vector<BYTE> data;
    if (key.Open(root, subKey, win32::KEY_READ) != 0 || key.QueryBinary(valueName, data) != 0 || data.size() % 4 != 0)
        return FALSE;
    // Descriptions are gathered before the bar is emptied, since its own buttons are one source.
    // They come first, so they win over the owner's description of the same id.
    std::vector<TBBUTTON> known;
    for (const Button& b : m_buttons)
        known.push_back(b.info);
    for (const NMTOOLBAR& nm : AvailableButtons())
        known.push_back(nm.tbButton);
    std::vector<TBBUTTON> restored;
    for (std::size_t at = 0; at < data.size(); at += 4) {
        std::uint32_t id = 0;
        for (int i = 0; i < 4; ++i)
            id |= static_cast<std::uint32_t>(data[at + static_cast<std::size_t>(i)]) << (8 * i);
        if (id == 0) {
            TBBUTTON sep;
            sep.fsStyle = TBSTYLE_SEP;
            restored.push_back(sep);
            continue;
        }
        // Ids nobody describes any more are left out.
        for (const TBBUTTON& k : known)
            if (!(k.fsStyle & TBSTYLE_SEP) && static_cast<std::uint32_t>(k.idCommand) == id) {
                restored.push_back(k);
                break;
            }
    }
    // The bar is touched only here, after the value has been read and decoded, so the earlier
    // failure exits leave it intact.
    DeleteAllButtons();
    AddButtons(static_cast<int>(restored.size()), restored.data());
    return TRUE;
}

// Fills the header in the caller's own structure, and the owner writes its answer there too, so
// the caller reads the results from it after the call. The local one serves notifications that
// carry no data.
LRESULT CToolBar::Notify(int code, NMTOOLBAR* data)
{
    NMTOOLBAR local;
    NMTOOLBAR* nm = data ? data : &local;
    nm->hdr.hwndFrom = this;
    nm->hdr.idFrom = GetDlgCtrlID();
    nm->hdr.code = code;
    CWnd* owner = GetOwner();
    return owner ? owner->SendMessage(WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<LPARAM>(nm)) : 0;
}

std::vector<NMTOOLBAR> CToolBar::AvailableButtons()
{
    std::vector<NMTOOLBAR> out;
    // Bounded, so an owner that answers TRUE for every index cannot hang the caller.
    for (int i = 0; i < 4096; ++i) {
        // A fresh structure for each index keeps one answer from leaking into the next.
        NMTOOLBAR nm;
        nm.iItem = i;
        nm.cchText = 128;
        if (!Notify(TBN_GETBUTTONINFO, &nm))
            break;
        out.push_back(nm);
    }
    return out;
}

BOOL CToolBar::Customize()
{
    if (!IsWindow())
        return FALSE;
    CToolBarCustomizeDialog dialog(this);
    // Any result but -1 counts as success, including a cancelled dialog, whose changes are already
    // on the bar.
    return dialog.DoModal() != -1;
}

// The given sides replace those allowed before. An align value with none of the four bits pins the
// bar: neither movable nor floatable.
void CToolBar::EnableDocking(DWORD align)
{
    QToolBar* bar = GetToolBarCtrl();
    if (!bar)
        return;
    Qt::ToolBarAreas areas;
    if (align & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (align & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (align & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (align & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    bar->setAllowedAreas(areas);
    bar->setMovable(areas != Qt::ToolBarAreas());
    bar->setFloatable(areas != Qt::ToolBarAreas());
}

void CToolBar::DockInFrame(CFrameWnd* frame, DWORD side)
{
    QToolBar* bar = GetToolBarCtrl();
    if (!bar || !frame || !frame->GetBarHost())
        return;
    // Qt moves a toolbar that is already in the main window, so this serves for first placement
    // and for changing sides.
    frame->GetBarHost()->addToolBar(areaFor(side), bar);
    bar->show();
}

// Gives each button's command to the target, with the action as the thing to update. The results
// stay on the action and are not written back to the record.
void CToolBar::OnUpdateCmdUI(CFrameWnd* target, BOOL disableIfNoHandler)
{
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        QAction* action = m_buttons[i].action;
        if (!action || action->isSeparator())
            continue;
        CActionCmdUI ui(action);
        ui.m_nID = static_cast<UINT>(m_buttons[i].info.idCommand);
        ui.m_nIndex = static_cast<UINT>(i);
        ui.m_nIndexMax = static_cast<UINT>(m_buttons.size());
        ui.DoUpdate(target, disableIfNoHandler);
    }
}

} // namespace fw
