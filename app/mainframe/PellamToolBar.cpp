// Customisable toolbar: button table, saved state, customisation, groups, macro buttons,
// frame and strip navigation.
#include "app/mainframe/PellamToolBar.h"

#include "app/CommandTexts.h"

#include "display/DispInfo.h"
#include "platform/framework/dialogs/HelpWindow.h"
#include "platform/framework/docview/AppProfile.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/win32/RegKey.h"
#include "ui/CommandIds.h"

#include <algorithm>
#include <cstring>

using namespace fw;

namespace app {

// Runs a toolbar whose buttons come from one table, where a row's index is also its image number
// and its item number in the customising dialog. Creation adds the initial buttons, brings the
// saved layout in the registry up to date and then restores it, in that order. The bar owns itself
// and so answers its own customising notifications, while button commands go on to the frame. The
// macro buttons read texts and picture names through a kept pointer to the caller's records. The
// navigation functions at the end work apart from the bar, on a window's display state.
IMPLEMENT_DYNAMIC(CPellamToolBar, CToolBar)

// to_array counts the rows: a row more or less than the stored state holds does not build.
const std::array<ToolBarButtonRow, 56> ToolBarButtonTable = std::to_array<ToolBarButtonRow>({
    {cmd::Acquire, "Start"},
    {cmd::Focus, "Run Focus"},
    {cmd::StopAcquisition, "Stop"},
    {cmd::StartStorage, "Start Store"},
    {cmd::StatusBar, "StatusBar On/Off"},
    {cmd::OnlineExposure, "Exposure"},
    {cmd::BwPseudoColor, "B&W / PseudoColor"},
    {cmd::CrossSections, "Cross Sections On/Off"},
    {cmd::Axes, "Axes On/Off"},
    {cmd::InfoBox, "&Info Box On/Off"},
    {cmd::CursorSize, "Cursor Size"},
    {cmd::FirstFrame, "First Frame / Strip"},
    {cmd::Back10Frames, "Reverse 10 Frames"},
    {cmd::PreviousFrame, "Previous"},
    {cmd::NextFrame, "Next"},
    {cmd::Forward10Frames, "Forward 10 Frames"},
    {cmd::LastFrame, "Last Frame / Strip"},
    {cmd::LinLogScaling, "Linear / Log Scaling"},
    {cmd::ColorBar, "Color Bar"},
    {cmd::WindowStatistics, "Statistics"},
    {cmd::MacroCancel, "Macro Cancel"},
    {cmd::AcquireBackground, "Acquire Background"},
    {cmd::AcquireFlatField, "Acquire Flatfield"},
    {cmd::RoiLine, "ROI/Line"},
    {cmd::DoSmoothing, "Do Smoothing"},
    {cmd::NextPalette, "Palette"},
    {cmd::DoCrossSection, "Do Cross Section"},
    {cmd::CalibrationMode, "Calibration Mode"},
    {cmd::MoveSpectrograph, "Move Spectrograph"},
    {cmd::PostProcessData, "PP Data"},
    {cmd::PostProcessReference, "PP Ref"},
    {cmd::PostProcessSetup, "PP Set"},
    {cmd::StepAndGlue, "Step and Glue"},
    {cmd::VideoFocus, "Start Video Focus"},
    {cmd::PeakFind, "Peak Find"},
    {cmd::ToolbarSobel, "Sobel"},
    {cmd::TgTrigger, "TG Trigger"},
    {cmd::TgPulse, "TG Pulse"},
    {cmd::SetupPulser, "Setup Pulser"},
    {cmd::LumagateToGate, "Lumagate To Gate"},
    {cmd::LumagateToShutter, "Lumagate To Shutter"},
    {cmd::LumagateToSafe, "Lumagate To Safe"},
    {cmd::LumagateGainOptions, "Lumagate Gain/Options"},
    {cmd::JogSpectrograph, "Jog Spectrograph"},
    {cmd::PulseCounts, "Pulse Counts"},
    {cmd::ToolbarHistogram, "Histogram"},
    {cmd::BofEof, "BOF/EOF"},
    {cmd::ToolbarVersions, "Versions"},
    {cmd::ToolbarDetectorTemperature, "Detector Temperature"},
    {cmd::ZSlice, "Z Slice"},
    {cmd::Macro1, "Macro 1"},
    {cmd::Macro2, "Macro 2"},
    {cmd::Macro3, "Macro 3"},
    {cmd::Macro4, "Macro 4"},
    {cmd::Macro5, "Macro 5"},
    {cmd::AvalancheGain, "Avalanche Gain"},
});

namespace {

// The word UpgradeToolBarState looks for in a saved layout; it puts kRunFocus after each one it
// finds.
constexpr UINT kRunStart = cmd::Acquire;
constexpr UINT kRunFocus = cmd::Focus;
constexpr std::size_t kMaxStateBytes = 224;
constexpr int kMaxToolTipChars = 80;
// The help topic of the customising dialog (a window's topic: 0x20000 + 1135).
constexpr DWORD kCustomizeHelpTopic = 0x2046F;
constexpr UINT kInfoBoxCommand = cmd::InfoBox;
const QSize kIconSize(20, 20);

// Makes an enabled push button for a table row. The row must be inside the table, as it is not
// checked here.
TBBUTTON RowButton(int row)
{
    TBBUTTON b;
    // The image number is the row number, which holds because ButtonIcons lists the icons in table
    // order.
    b.iBitmap = row;
    b.idCommand = static_cast<int>(ToolBarButtonTable[static_cast<std::size_t>(row)].command);
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = TBSTYLE_BUTTON;
    b.iString = b.idCommand;
    return b;
}

// Tells the Add...Buttons methods whether a command still needs a button. Separators are passed
// over and a hidden button counts as absent.
bool HasVisibleButton(const CToolBar& bar, UINT id)
{
    for (int i = 0; i < bar.GetButtonCount(); ++i) {
        TBBUTTON b;
        if (bar.GetButton(i, &b) && !(b.fsStyle & TBSTYLE_SEP) && static_cast<UINT>(b.idCommand) == id &&
            !(b.fsState & TBSTATE_HIDDEN))
            return true;
    }
    return false;
}

} // namespace

CPellamToolBar::CPellamToolBar()
{
    // The bar answers its own customisation notifications.
    SetOwner(this);
    // The handler works on the sender's own structure, so the button and text it fills in go back
    // to the sender.
    MapMessage(WM_NOTIFY, [this](WPARAM, LPARAM lp) -> LRESULT {
        return OnToolBarNotify(reinterpret_cast<NMTOOLBAR*>(lp));
    });
}

// Gives one entry for each row, in table order. Leaving a row out would shift the image of every
// button after it.
std::vector<QIcon> CPellamToolBar::ButtonIcons()
{
    std::vector<QIcon> icons;
    icons.reserve(ToolBarButtonTable.size());
    for (const ToolBarButtonRow& row : ToolBarButtonTable)
        icons.push_back(CommandIcon(row.command));
    return icons;
}

// Appends the buttons at the end of the bar, in the order given.
void CPellamToolBar::AddRows(std::initializer_list<int> rows)
{
    for (int row : rows) {
        const TBBUTTON b = RowButton(row);
        AddButtons(1, &b);
    }
}

// Keeps both the records and the frame pointer, so they must outlive their use by the bar. Without
// records the macro texts stay empty; without a profile the upgrade is skipped. FALSE means that
// the window could not be created; a failed upgrade or restore is not reported.
BOOL CPellamToolBar::CreateCustomToolBar(CFrameWnd* frame, const MacroButtonRecords* records, ProfileStore* profile)
{
    m_records = records;
    m_commandFrame = frame;
    if (!Create(frame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                IDR_CUSTOM_TOOLBAR))
        return FALSE;
    // Set again after Create, so that the notifications come here whatever owner Create has left.
    SetOwner(this);
    SetIcons(ButtonIcons(), kIconSize);
    // The first kInitialButtons rows are the starting layout, so the order of the table decides
    // what a new user sees.
    for (int row = 0; row < kInitialButtons; ++row)
        AddRows({row});
    // Must come before the restore, which reads the same registry value; the other way round, this
    // session would still show the old layout.
    if (profile)
        UpgradeToolBarState(*profile);
    RestoreToolBarState();
    EnableDocking(CBRS_ALIGN_ANY);
    if (frame)
        DockInFrame(frame, CBRS_ALIGN_TOP);
    // An info box open when the program last ended opens again.
    if (frame && AfxGetApp() && AfxGetApp()->GetProfileInt(QStringLiteral("InfoBox"), QStringLiteral("State"), 0) != 0)
        frame->SendMessage(WM_COMMAND, MAKEWPARAM(kInfoBoxCommand, CN_PROGRAM));
    return TRUE;
}

// As the bar is its own owner, commands arrive here and have to be passed on. The frame's answer
// decides whether the command counts as handled.
BOOL CPellamToolBar::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (m_commandFrame) return m_commandFrame->SendMessage(WM_COMMAND, wParam, lParam) ? TRUE : FALSE;
    return CToolBar::OnCommand(wParam, lParam);
}

// Rewrites a saved layout once so that Run Focus follows Start. FALSE means nothing was upgraded:
// it was done before, there is no saved layout, or the write failed.
BOOL CPellamToolBar::UpgradeToolBarState(ProfileStore& profile)
{
    // A missing version counts as 0 and lets the upgrade go on.
    if (profile.GetInt(QStringLiteral("ToolBars"), QStringLiteral("Version")).value_or(0) != 0)
        return FALSE;
    win32::RegKey key;
    if (key.Open(win32::HKEY_CURRENT_USER, kToolBarsKey) != 0)
        return FALSE;
    std::vector<win32::BYTE> data;
    if (key.QueryBinary(kToolBarStateValue, data) != 0)
        return FALSE;
    // The saved list holds at most 224 bytes (56 buttons): a longer value is cut there, in whole words.
    data.resize(std::min(data.size(), kMaxStateBytes) / 4 * 4);
    std::vector<win32::BYTE> out;
    // Room for the worst case, in which every word is Start and gets a second word.
    out.reserve(data.size() * 2);
    // Writes the low byte first, matching how the loop below puts words together: 0x0102 becomes
    // 02 01 00 00.
    const auto put = [&out](std::uint32_t word) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<win32::BYTE>(word >> (8 * i)));
    };
    for (std::size_t at = 0; at < data.size(); at += 4) {
        const std::uint32_t word = std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 |
                                   std::uint32_t(data[at + 2]) << 16 | std::uint32_t(data[at + 3]) << 24;
        put(word);
        // A layout of Start, Stop becomes Start, Run Focus, Stop; all other words are copied
        // unchanged.
        if (word == kRunStart)
            put(kRunFocus);
    }
    if (key.SetBinary(kToolBarStateValue, out.data(), static_cast<win32::DWORD>(out.size())) != 0)
        return FALSE;
    // Written only after the layout is stored, so a failed write leaves version 0 and the next
    // start tries again.
    profile.WriteInt(QStringLiteral("ToolBars"), QStringLiteral("Version"), 1);
    return TRUE;
}

// The layout goes to the registry key that the upgrade and the restore read. If that fails, the
// version is left alone.
BOOL CPellamToolBar::SaveToolBarState() const
{
    if (!SaveState(win32::HKEY_CURRENT_USER, kToolBarsKey, kToolBarStateValue)) return FALSE;
    // What this program stores already has Run Focus beside Start: a later start must not
    // upgrade it again.
    if (CWinApp* app = AfxGetApp())
        app->WriteProfileInt(QStringLiteral("ToolBars"), QStringLiteral("Version"), 1);
    return TRUE;
}

BOOL CPellamToolBar::RestoreToolBarState()
{
    return RestoreState(win32::HKEY_CURRENT_USER, kToolBarsKey, kToolBarStateValue);
}

// Macro rows show the user's tool tip text instead of the table's "Macro 1" to "Macro 5", which
// are at indices 50 to 54; kFirstMacroRow has to follow if rows are inserted before them. A row
// outside the table gives an empty text.
QString CPellamToolBar::RowLabel(int row) const
{
    if (row < 0 || row >= static_cast<int>(ToolBarButtonTable.size()))
        return {};
    if (row >= kFirstMacroRow && row < kFirstMacroRow + 5)
        return m_records ? (*m_records)[static_cast<std::size_t>(row - kFirstMacroRow)].toolTipText : QString();
    return QString::fromLatin1(ToolBarButtonTable[static_cast<std::size_t>(row)].label);
}

LRESULT CPellamToolBar::OnToolBarNotify(NMTOOLBAR* nm)
{
    if (!nm)
        return FALSE;
    switch (nm->hdr.code) {
    case TBN_GETBUTTONINFO:
        // The customising dialog asks for items 0, 1, 2 and so on until it gets FALSE, so the
        // refusal past the last row ends its list of available buttons.
        if (nm->iItem < 0 || nm->iItem >= static_cast<int>(ToolBarButtonTable.size()))
            return FALSE;
        nm->tbButton = RowButton(nm->iItem);
        // The text is cut to the length the sender allows.
        if (nm->cchText > 0)
            nm->pszText = RowLabel(nm->iItem).left(nm->cchText);
        return TRUE;
    case TBN_ENDADJUST:
        // Saved as soon as the user finishes, so the new layout does not depend on an orderly
        // exit.
        SaveToolBarState();
        return TRUE;
    case TBN_RESET:
        // Goes back to the last saved layout, not to the initial buttons.
        RestoreToolBarState();
        return TRUE;
    // Adding or removing a button changes the bar's size, so the frame has to place its bars
    // again.
    case TBN_TOOLBARCHANGE:
        if (CFrameWnd* frame = GetParentFrame())
            frame->RecalcLayout();
        return TRUE;
    case TBN_CUSTHELP:
        // The customising dialog's own topic, as the frame's help shows any window's.
        fw::HelpService::Show(kCustomizeHelpTopic, fw::HELP_CONTEXT);
        return TRUE;
    default: // begin/end adjust and drag, query insert and delete: every change is allowed
        return TRUE;
    }
}

// Greys or restores a whole bar. Besides the window, each button's indeterminate state is set, or
// cleared when enabling; separators have no command to address and are skipped.
void CPellamToolBar::EnableToolBar(CToolBar* bar, bool enable)
{
    if (!bar || !bar->GetSafeHwnd())
        return;
    bar->EnableWindow(enable ? TRUE : FALSE);
    for (int i = 0; i < bar->GetButtonCount(); ++i) {
        TBBUTTON b;
        if (bar->GetButton(i, &b) && !(b.fsStyle & TBSTYLE_SEP))
            bar->Indeterminate(static_cast<UINT>(b.idCommand), !enable);
    }
}

void CPellamToolBar::AddPulserButtons()
{
    // Rows TG Trigger, TG Pulse, Setup Pulser and Pulse Counts. These are positions in the table,
    // so inserting a row before them means changing the numbers here. Buttons already visible are
    // left alone, so a second call adds none.
    for (int row : {36, 37, 38, 44})
        if (!HasVisibleButton(*this, ToolBarButtonTable[static_cast<std::size_t>(row)].command))
            AddRows({row});
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
    // Saved at once, so the added buttons are there at the next start.
    SaveToolBarState();
}

void CPellamToolBar::AddGateModeButtons()
{
    // The four Lumagate rows, again by position in the table.
    for (int row : {39, 40, 41, 42})
        if (!HasVisibleButton(*this, ToolBarButtonTable[static_cast<std::size_t>(row)].command))
            AddRows({row});
    if (CFrameWnd* frame = GetParentFrame())
        frame->RecalcLayout();
    SaveToolBarState();
}

// Calls load with the macro's index, 0 to 4, and its picture file name. Does nothing without
// records or a loader.
void CPellamToolBar::RefreshMacroButtonImages(const std::function<QImage(int, const QString&)>& load)
{
    if (!m_records || !load)
        return;
    for (int k = 0; k < 5; ++k) {
        QImage image = load(k, (*m_records)[static_cast<std::size_t>(k)].bitmapFile);
        // A null image keeps the picture the button already has.
        if (!image.isNull())
            ReplaceImage(kFirstMacroRow + k, image);
    }
    // One repaint after the loop covers all the replaced images.
    if (QWidget* w = GetSafeHwnd())
        w->update();
}

// Returns the zero-based place among the macro commands, 2 for the third, or -1 for any other
// command. The same index selects the macro's record.
int CPellamToolBar::MacroButtonIndex(UINT id)
{
    const auto it = std::find(kMacroButtonCommands.begin(), kMacroButtonCommands.end(), id);
    return it == kMacroButtonCommands.end() ? -1 : static_cast<int>(it - kMacroButtonCommands.begin());
}

// Cut to 80 characters here, whereas RowLabel hands the customising dialog the full text.
QString CPellamToolBar::MacroButtonToolTip(UINT id) const
{
    const int k = MacroButtonIndex(id);
    if (k < 0 || !m_records)
        return {};
    return (*m_records)[static_cast<std::size_t>(k)].toolTipText.left(kMaxToolTipChars);
}

// Without records a macro button falls back to the base class's tip instead of showing none.
QString CPellamToolBar::ButtonToolTip(UINT id) const
{
    if (MacroButtonIndex(id) >= 0 && m_records)
        return MacroButtonToolTip(id);
    return CToolBar::ButtonToolTip(id);
}

QString CPellamToolBar::MacroButtonStatusText(UINT id) const
{
    const int k = MacroButtonIndex(id);
    if (k < 0 || !m_records)
        return {};
    return (*m_records)[static_cast<std::size_t>(k)].statusText;
}

// ---- navigation ----

NavigationRange GetNavigationRange(CDispInfo& info)
{
    NavigationRange r;
    // Images are paged along z, counted from 1; everything else is stepped along y by strip.
    if (info.IsImage()) {
        r.position = info.m_cursor.indexZ;
        r.first = 1;
        r.last = static_cast<int>(info.m_dataSize.z);
        r.step = static_cast<int>(info.m_dataStep.z);
    } else {
        r.position = info.GetCursorStrip();
        // This picture type can reach every strip of the data, the others only the strips now
        // visible.
        if (info.m_pictureType == PELLAM_GRAPH) {
            r.first = 1;
            r.last = static_cast<int>(info.m_dataSize.y);
        } else {
            r.first = static_cast<int>(info.m_visibleLow.y);
            r.last = static_cast<int>(info.m_visibleHigh.y);
        }
        r.step = static_cast<int>(info.m_dataStep.y);
    }
    return r;
}

// Works out the new position without touching any window. With a range of 1 to 50 and step 1,
// going forward 10 from 45 gives 55, which is held at 50.
int NavigatePosition(const NavigationRange& range, UINT command)
{
    int first = range.first;
    int last = range.last;
    int step = range.step;
    // std::clamp needs its lower bound first. The step changes sign with the swap: 50 to 1 with
    // step -1 becomes 1 to 50 with step 1.
    if (last < first) {
        std::swap(first, last);
        step = -step;
    }
    int position = range.position;
    switch (command) {
    case ID_FRAME_FIRST: position = first; break;
    case ID_FRAME_BACK10: position -= 10 * step; break;
    case ID_FRAME_PREV: position -= step; break;
    case ID_FRAME_NEXT: position += step; break;
    case ID_FRAME_FORWARD10: position += 10 * step; break;
    case ID_FRAME_LAST: position = last; break;
    default: break;
    }
    // Also applies to an unknown command, so a position that was outside the range is pulled in.
    return std::clamp(position, first, last);
}

// Returns true only when the position changed, so a caller can tell a real move from a key press
// at either end.
bool NavigateFrames(CDispInfo& info, UINT command)
{
    const NavigationRange range = GetNavigationRange(info);
    const int position = NavigatePosition(range, command);
    if (position == range.position)
        return false;
    // Writes to the same cursor that GetNavigationRange read, the frame index for images and the
    // strip for the rest.
    if (info.IsImage())
        info.m_cursor.indexZ = position;
    else
        info.SetCursorY(position);
    return true;
}

} // namespace app
