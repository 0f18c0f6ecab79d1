// The experiment setup sheet: opening and its controller transaction, the button row,
// Download, the close results, point counts and the sheet's file dialog.
#include "experiment/setup/psExpSet.h"

#include "experiment/DocumentServices.h"
#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/SetupFile.h"
#include "experiment/setup/ExpSetFileDialog.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/ppExpSetADC.h"
#include "experiment/setup/ppExpSetCorrect.h"
#include "experiment/setup/ppExpSetDataFile.h"
#include "experiment/setup/ppExpSetLdSv.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/ppExpSetProcess.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/ppExpSetTiming.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/win32/RegKey.h"
#include "ui/TypeLibIds.h"
#include "ui/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <algorithm>
#include <vector>

using namespace fw;

using ui::CQVPropSheet;
IMPLEMENT_DYNAMIC(CpsExpSet, CQVPropSheet)

CpsExpSet* CpsExpSet::s_open = nullptr;

namespace {

// Holds the one file chooser that SetBrowseHandler installs. Until then the function is empty, and
// BrowseFile tests that to decide whether to show a dialog.
CpsExpSet::BrowseHandler& Browser()
{
    static CpsExpSet::BrowseHandler handler;
    return handler;
}

constexpr UINT ID_APP_EXIT_COMMAND = fw::ID_APP_EXIT;
// Settings groups the controller keeps copies of, in the order they are kept.
constexpr int32_t kFirstGroups[] = {0, 3, 4, 5};
// These groups come after the regions in all three places: copies are kept after BackupRois,
// reverted after RestoreRois and dropped after ClearRoiBackup.
constexpr int32_t kLastGroups[] = {11, 10};

// Null when no settings service is set or when it is of another class, so callers test the result
// before use.
CExpSettings* Settings()
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

// The number 101 is what InvokeMember compares against; the two must change together.
constexpr com::MemberInfo kMembers[] = {
    {"Download", 101, com::INVOKE_FUNC, com::VT_EMPTY, {}},
};
const com::InterfaceInfo kInterface{"IpsExpSet", automation::LumetraGuid(0x0041, 1), "Experiment setup sheet",
                                    kMembers,    &ui::QVPropSheetInterface(),        false};

// OK, Acquire and Focus each make the edits final: "Sheet1.Download". Recorded before the
// button acts, since the sheet is gone after it.
constexpr ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = IDOK, .methodName = "Download", .flags = ui::MMF_BEFORE},
    ui::MacroMapEntry{.firstId = CpsExpSet::IDC_ACQUIRE, .methodName = "Download", .flags = ui::MMF_BEFORE},
    ui::MacroMapEntry{.firstId = CpsExpSet::IDC_FOCUS, .methodName = "Download", .flags = ui::MMF_BEFORE},
    ui::MacroMapEnd()};

// One point count along one axis of the stored ROIs (first and last pixel, group, binned flag).
struct AxisRange
{
    int32_t first, last, group;
};

// Sorts the ranges by first pixel and sweeps along the axis, so pixels shared by overlapping
// ranges count once. Ranges 0-99 and 50-149, both with group 2 and nothing binned, give 100/2 = 50
// and then, from pixel 100 on, 50/2 = 25: 75 points.
int32_t CountAxis(std::vector<AxisRange> ranges, bool swBinning, int32_t binnedRead)
{
    std::sort(ranges.begin(), ranges.end(),
              [](const AxisRange& a, const AxisRange& b) { return a.first < b.first; });
    // The last pixel already counted; -1 lets a range begin at pixel 0. Kept in 64 bits so that
    // mark + 1 cannot overflow when a range ends at INT32_MAX.
    int64_t mark = -1;
    int64_t total = 0;
    for (AxisRange r : ranges) {
        if (r.last < r.first) std::swap(r.first, r.last);
        // Software binning divides by the group in either case. Without it, a nonzero binned size
        // makes each pixel one point, so the ranges 0-99 and 50-149 above give 150 instead of 75.
        int32_t divisor = swBinning ? r.group : (binnedRead != 0 ? 1 : r.group);
        if (divisor < 1) divisor = 1; // a group below 1 counts as 1
        // A range that ends at or before the mark lies within what is counted and adds nothing.
        if (r.last > mark) {
            const int64_t start = std::max<int64_t>(r.first, mark + 1);
            // Whole groups count, and a remainder is dropped: 10 pixels in groups of 4 make 2
            // points.
            total += (r.last - start + 1) / divisor;
            mark = r.last;
        }
    }
    // The sum is limited before it is narrowed, so a very large total becomes INT32_MAX rather
    // than wrapping negative.
    return int32_t(std::clamp<int64_t>(total, 0, INT32_MAX));
}

} // namespace

const ui::MacroMap CpsExpSet::kMacroMap{kEntries, &ui::CQVPropSheet::kMacroMap};

// Greys the main window each time the sheet becomes the active window.
class CpsExpSet::ActivationWatch : public QObject
{
public:
    explicit ActivationWatch(CpsExpSet* sheet) : m_sheet(sheet) {}
    // Both activation and focus events are watched, so a call may come twice for one activation;
    // EnableMainWindow ignores the repeat.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::FocusIn)
            m_sheet->EnableMainWindow(false);
        // False passes the event on, so the sheet's window still handles its own activation.
        return false;
    }

private:
    CpsExpSet* m_sheet;
};

// The controller transaction starts here, before there is a window. Open therefore asks IsPrepared
// before it goes on to create one.
CpsExpSet::CpsExpSet(const QString& caption, CWnd* parent, UINT firstPage)
    : ui::CQVPropSheet(caption, parent, firstPage, &kInterface)
{
    CreatePages();
}

CpsExpSet::~CpsExpSet()
{
    if (s_open == this) s_open = nullptr;
}

// Keeps to one sheet at a time: while one is registered, it is brought forward and returned. A
// null result means that the controller could not be prepared or the window could not be created.
CpsExpSet* CpsExpSet::Open(CWnd* parent)
{
    if (s_open) {
        if (s_open->IsWindow()) {
            s_open->ShowWindow(SW_SHOWNORMAL);
            s_open->GetSafeHwnd()->activateWindow();
        }
        return s_open;
    }
    IExpSetupHost* host = GetExpSetupHost();
    if (!parent && host) parent = host->MainWindow();
    auto* sheet = new CpsExpSet(QStringLiteral("Experiment Setup"), parent, 0);
    if (!sheet->IsPrepared()) {
        delete sheet;
        return nullptr;
    }
    const com::Guid clsid = automation::UiClassGuid(1);
    sheet->RecordDeclaration(&clsid);
    const bool visible = !(host && host->IsHidden());
    if (!sheet->Create(parent, visible)) {
        delete sheet;
        return nullptr;
    }
    // Registered after Create has succeeded, so BeginOutsideChange and OutsideChangeMade find no
    // sheet while the window is still being built.
    s_open = sheet;
    return sheet;
}

// Constructs all the pages but adds to the sheet those the controller offers. If PrepareController
// fails, no page is added and m_controller stays null, which the later methods test for.
void CpsExpSet::CreatePages()
{
    m_mainPage = std::make_unique<CppExpSetMain>();
    m_dataFilePage = std::make_unique<CppExpSetDataFile>();
    m_loadSavePage = std::make_unique<CppExpSetLdSv>();
    m_roiPage = std::make_unique<CppExpSetROI>();
    m_correctPage = std::make_unique<CppExpSetCorrect>();
    m_timingPage = std::make_unique<CppExpSetTiming>();
    m_adcPage = std::make_unique<CppExpSetADC>();
    m_levelPage = std::make_unique<CADLevel>();
    m_processPage = std::make_unique<CppExpSetProcess>();
    RemoveApplyButton();
    m_controller = nullptr;
    m_refresh.fill(false);
    m_gatingAvailable = false;

    // Set before PrepareController takes its copy of the stored values, so the mode is already 0
    // when that copy is made.
    if (CExpSettings* s = Settings()) s->SetParam(EXP_ROIMODE, 0);
    if (!PrepareController()) return;

    IExpSetupHost* host = GetExpSetupHost();
    // With no host, or no record to read, the pulser record is reset to its defaults rather than
    // left with old contents.
    if (!host || !host->ReadActivePulserRecord(&m_pulserRecord)) m_pulserRecord = NonGatedExposure{};
    RestoreNonGatedExposure(&m_nonGated, true);
    m_gatingAvailable = IsGatingAvailable(m_controller);

    AddPage(m_mainPage.get());
    AddPage(m_dataFilePage.get());
    ParamInfo info{};
    // Hardware ROI support is required in either case; beyond that, the controller must be of type
    // 1 or offer hardware binning.
    if (m_hwRoiAvailable &&
        (m_controller->GetControllerType(m_controller) == 1 || m_hwBinningAvailable))
        AddPage(m_roiPage.get());
    AddPage(m_correctPage.get());
    if (CppExpSetADC::IsOffered(m_controller)) AddPage(m_adcPage.get());
    if (CADLevel::IsOffered(m_controller)) AddPage(m_levelPage.get());
    AddPage(m_timingPage.get());
    AddPage(m_processPage.get());
    AddPage(m_loadSavePage.get());
    SetActivePage(0);

    int32_t head = 0;
    // The full layout needs a head type that reads successfully as 1, or a controller that knows
    // the EXP_AVGAIN parameter. PlacementName picks the stored window placement from the result.
    const bool fullLayout =
        (m_controller->GetParam(m_controller, ostrel::EXP_HD_TYPE, &head) == 1 && head == 1) ||
        m_controller->GetParamInfo(m_controller, ostrel::EXP_AVGAIN, &info) != 0;
    m_shortLayout = !fullLayout;
}

// Opens the setup session and keeps what Cancel needs: the settings groups, the regions and the
// stored values. A missing or silent controller is reported and leaves before the session begins.
bool CpsExpSet::PrepareController()
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("No controller defined"));
        return false;
    }
    ParamInfo alive{};
    // A controller that does not know this parameter passes; the sheet is refused when the
    // parameter exists and reads 0.
    if (c->GetParamInfo(c, ostrel::EXP_CONTROLLER_ALIVE, &alive) != 0 && alive.current == 0.0) {
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Controller Is Not Responding!"));
        return false;
    }
    (c->*ostrel::alias::BeginSetupSession)(c);
    for (int32_t g : kFirstGroups)
        (c->*ostrel::alias::KeepSettingsCopy)(c, g);
    if (CExpSettings* s = Settings()) s->BackupRois();
    for (int32_t g : kLastGroups)
        (c->*ostrel::alias::KeepSettingsCopy)(c, g);

    // Assigned once the session has begun, so a non-null m_controller also tells OnDestroy that
    // there is a session to end.
    m_controller = c;
    ParamInfo info{};
    m_hwRoiAvailable = c->GetParamInfo(c, ostrel::EXP_HW_ROI, &info);
    m_hwBinningAvailable = c->GetParamInfo(c, ostrel::EXP_HW_BINNING, &info);
    ReadBinnedSize();
    // Taken before the pages are added, so RestoreOnCancel can put back the values that the pages
    // will change.
    if (CExpSettings* s = Settings()) m_savedValues = s->StoredValues();
    return true;
}

QString CpsExpSet::PlacementName() const
{
    // Two names keep the placements of the short and the full sheet apart, so neither overwrites
    // the other.
    return m_shortLayout ? QStringLiteral("ExpSetupShort") : QStringLiteral("ExpSetup");
}

BOOL CpsExpSet::OnInitDialog()
{
    const BOOL result = ui::CQVPropSheet::OnInitDialog();
    // No close box: Cancel, Escape and the application's Exit close the sheet.
    if (QWidget* w = GetSafeHwnd()) w->setWindowFlag(Qt::WindowCloseButtonHint, false);
    AddButton(IDC_ACQUIRE, QStringLiteral("Acquire"));
    AddButton(IDC_FOCUS, QStringLiteral("Focus"));

    MapCommand(ID_APP_EXIT_COMMAND, [this] { CloseWith(IDCANCEL, 0); });
    MapCommand(IDC_ACQUIRE, [this] { CloseWith(IDC_ACQUIRE, kAcquireCommand); });
    MapCommand(IDC_FOCUS, [this] {
        // Asked again at the click, because the mode may have changed since the button was last
        // updated. If Focus is not allowed now, the button is greyed and the sheet stays open.
        if (UpdateFocusButton()) return;
        CloseWith(IDC_FOCUS, kFocusCommand);
    });

    CWindowPlacement().Restore(PlacementName(), this, true, false, false);
    UpdateFocusButton();
    if (QWidget* w = GetSafeHwnd()) {
        m_watch = new ActivationWatch(this);
        // The window owns the filter object, so Qt deletes it together with the window.
        m_watch->setParent(w);
        w->installEventFilter(m_watch);
        // Opened from the menu, the sheet has the focus at once.
        if (!GetExpSetupHost() || !GetExpSetupHost()->IsHidden()) EnableMainWindow(false);
    }
    return result;
}

void CpsExpSet::OnDestroy()
{
    // Activation events still arrive while the window goes; they must not grey again.
    m_destroying = true;
    if (m_watch && GetSafeHwnd()) GetSafeHwnd()->removeEventFilter(m_watch);
    // Pairs with BeginSetupSession in PrepareController and runs on each way of closing that
    // destroys the window.
    if (m_controller) (m_controller->*ostrel::alias::EndSetupSession)(m_controller);
    // Still works with m_destroying set, since that flag blocks greying but not enabling.
    EnableMainWindow(true);
    if (s_open == this) s_open = nullptr;
    ui::CQVPropSheet::OnDestroy();
}

void CpsExpSet::EnableMainWindow(bool enable)
{
    // Passes on changes of state alone, so the host sees one call for greying and one for enabling
    // however many activation events arrive.
    if (m_mainWindowGreyed == !enable || (!enable && m_destroying)) return;
    m_mainWindowGreyed = !enable;
    if (IExpSetupHost* host = GetExpSetupHost()) host->EnableMainWindow(enable);
}

// Returns true when Focus must not run: the host is in Zenlux mode and the controller's
// EXP_SYNC_ASYNC parameter reads 2. If there is no host or controller, or the parameter cannot be
// read, Focus stays enabled.
bool CpsExpSet::UpdateFocusButton()
{
    bool disable = false;
    IExpSetupHost* host = GetExpSetupHost();
    if (host && host->IsZenluxMode() && m_controller) {
        ParamInfo info{};
        int32_t mode = 0;
        disable = m_controller->GetParamInfo(m_controller, ostrel::EXP_SYNC_ASYNC, &info) != 0 &&
                  m_controller->GetParam(m_controller, ostrel::EXP_SYNC_ASYNC, &mode) == 1 && mode == 2;
    }
    if (QPushButton* focus = GetButton(IDC_FOCUS)) focus->setEnabled(!disable);
    return disable;
}

void CpsExpSet::ReadBinnedSize()
{
    CExpSettings* s = Settings();
    if (!s) return;
    s->GetParam(EXP_XBINNED, &m_xPoints);
    s->GetParam(EXP_YBINNED, &m_yPoints);
}

// Either pointer may be null to skip that axis. Without settings the outputs are left untouched,
// so callers should initialise them.
void CpsExpSet::GetPointCounts(int32_t* x, int32_t* y)
{
    CExpSettings* s = Settings();
    if (!s) return;
    // With no regions stored, the detector dimensions are the counts.
    if (s->GetRoiCount() <= 0) {
        if (x) s->GetParam(EXP_XDIMDET, x);
        if (y) s->GetParam(EXP_YDIMDET, y);
        return;
    }
    std::vector<AxisRange> xs, ys;
    const int16_t count = s->GetRoiCount();
    // Regions are numbered from 1, and one that cannot be read is left out of both axes.
    for (int16_t n = 1; n <= count; ++n) {
        ExpRoi r;
        if (!s->GetRoi(r, nullptr, nullptr, n)) continue;
        xs.push_back({r.xStart, r.xEnd, r.xGroup});
        ys.push_back({r.yStart, r.yEnd, r.yGroup});
    }
    int32_t sw = 0, xBinned = 0, yBinned = 0;
    s->GetParam(EXP_SWBINNING, &sw);
    s->GetParam(EXP_XBINNED, &xBinned);
    s->GetParam(EXP_YBINNED, &yBinned);
    if (x) *x = CountAxis(xs, sw != 0, xBinned);
    if (y) *y = CountAxis(ys, sw != 0, yBinned);
}

// Reading the flag clears it, so a page gets one refresh for each time the flag is set.
bool CpsExpSet::TakeRefresh(RefreshPage page)
{
    const bool set = m_refresh[page];
    m_refresh[page] = false;
    return set;
}

void CpsExpSet::SetAllRefresh()
{
    m_refresh.fill(true);
}

// Copies the controller's present exposure and timing into the non-gated record. With gating
// available the record is left alone, because the controller's values then need not be the
// non-gated ones. Download later saves this record.
void CpsExpSet::TakeGatingFromController()
{
    ControllerFunctionTable* c = m_controller;
    m_gatingAvailable = IsGatingAvailable(c);
    if (m_gatingAvailable || !c) return;
    auto read = [c](int32_t id) {
        // Starts at 0, so a parameter that the controller does not fill in is recorded as 0.
        int32_t v = 0;
        c->GetParam(c, id, &v);
        return int16_t(v);
    };
    NonGatedExposure& r = m_nonGated;
    r.exposureTime = c->GetExposureTime(c);
    r.exposureUnits = int16_t(c->GetExposureUnits(c));
    r.timingMode = read(ostrel::EXP_TIMING_MODE);
    r.triggeredMode = read(ostrel::EXP_STORE_STROBE);
    r.continuousCleans = read(ostrel::EXP_CONT_CLNS);
    r.externalTrigger = read(ostrel::EXP_EXT_TRIGGER);
    r.shutterControl = read(ostrel::EXP_SHUTTER_CONTROL);
    r.shutterPreOpen = read(ostrel::EXP_SHT_PREOPEN);
}

void CpsExpSet::BeginOutsideChange()
{
    if (s_open && s_open->IsWindow()) TakePendingEdit(s_open->GetSafeHwnd());
}

// Keeps the change as a function that can be run again, because Cancel reverts the controller to
// the copies kept at opening and would otherwise undo it too. Whatever the function captures must
// stay valid until the sheet closes.
void CpsExpSet::OutsideChangeMade(std::function<void()> again)
{
    CpsExpSet* sheet = s_open;
    if (!sheet || !sheet->m_controller) return;
    sheet->m_outsideChanges.push_back(std::move(again));
    // Every page shows the values in force when it is next shown; the one in front at once.
    sheet->SetAllRefresh();
    // The record and the binned size are read again before the front page is told to show its
    // values, so the page does not draw from old ones.
    sheet->TakeGatingFromController();
    sheet->ReadBinnedSize();
    if (auto* page = dynamic_cast<CExpSetPage*>(sheet->GetActivePage()); page && page->IsWindow())
        page->ShowValuesInForce();
}

// Keeps the ROI mode in the user's registry as the raw bytes of a 32-bit value. If the mode or the
// key is unavailable, nothing is written and nothing is reported.
void CpsExpSet::SaveImageSpectroMode()
{
    CExpSettings* s = Settings();
    int32_t mode = 0;
    if (!s || s->GetParam(EXP_ROIMODE, &mode) != EXP_ERR_NONE) return;
    win32::RegKey key;
    if (key.Create(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\Experiment Setup") != 0) return;
    key.SetBinary("Image/Spectro", &mode, sizeof mode);
}

// Sends the edits in a fixed order: corrections, clamping levels, data type, then SetupExperiment,
// which must come after the values it depends on. The kept copies are dropped whether or not the
// set-up succeeds; a refusal shows in the message and in the result. Without a controller there is
// nothing to send, and that counts as success.
bool CpsExpSet::ApplyToController()
{
    CExpSettings* s = Settings();
    ControllerFunctionTable* c = m_controller;
    if (!c) return true;
    if (s) {
        // A correction without its file cannot run: it is switched off.
        const std::pair<int32_t, int32_t> corrections[] = {{EXP_BBACKSUBTRACT, EXP_DARKNAME},
                                                           {EXP_BDOFLATFIELD, EXP_FLATFLDNAME},
                                                           {EXP_DOBLEMISH, EXP_BLEMISHFILENAME}};
        for (auto [flag, name] : corrections) {
            int32_t on = 0;
            QString file;
            // The flag is cleared when the name was read and is empty; a name that cannot be read
            // leaves the correction as it was.
            if (s->GetParam(flag, &on) == EXP_ERR_NONE && on &&
                s->GetStringParam(name, file) == EXP_ERR_NONE && file.isEmpty())
                s->SetParam(flag, 0);
        }
    }
    // The clamping levels are read from their page and sent before the set-up.
    if (m_levelPage && m_levelPage->IsInitialised()) m_levelPage->SendLevels();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int32_t autoD = 0;
    // With automatic data type on, the type is worked out for this controller and stored before
    // the set-up.
    if (s && s->GetParam(EXP_AUTOD, &autoD) == EXP_ERR_NONE && autoD)
        if (IDocumentServices* docs = GetDocumentServices()) s->SetParam(EXP_DATATYPE, docs->RunDataType(c));
    // Only the low byte of the answer carries the result: 0x0100 counts as refused, 0x0101 as
    // accepted.
    const bool setUp = (c->SetupExperiment(c) & 0xFF) != 0;
    QApplication::restoreOverrideCursor();
    if (!setUp) ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Controller initialize failed!"));
    for (int32_t g : kFirstGroups)
        (c->*ostrel::alias::DropSettingsCopy)(c, g);
    if (s) s->ClearRoiBackup();
    for (int32_t g : kLastGroups)
        (c->*ostrel::alias::DropSettingsCopy)(c, g);
    return setUp;
}

// Settles unsaved region edits before the settings go out, and acts only when the ROI page is in
// front. False means that the user chose to save but a field was refused; that field gets the
// focus and the sheet must stay open.
bool CpsExpSet::CheckRoiPage()
{
    if (!m_roiPage || GetActivePage() != m_roiPage.get()) return true;
    if (m_roiPage->HasChanges()) {
        if (ReportExpMessage(fw::SEV_WARNING, QStringLiteral("Save changes to ROI Pattern?"))) {
            if (!m_roiPage->Store() && m_roiPage->RefusedEdit()) {
                m_roiPage->GotoDlgCtrl(m_roiPage->RefusedEdit());
                return false;
            }
        } else {
            m_roiPage->DropChanges();
        }
    }
    CExpSettings* s = Settings();
    ControllerFunctionTable* c = m_controller;
    // Regions exist but neither axis uses them, so the run would read the full chip; the user may
    // switch to the regions here.
    if (s && c && s->GetRoiCount() > 0 && !c->GetUseRoiY(c) && !c->GetUseRoiX(c) &&
        ReportExpMessage(fw::SEV_WARNING,
                         QStringLiteral("Readout Mode of 'Use Full Chip' Selected, Change To 'Use Region Of "
                                        "Interest'?")))
        s->SetParam(EXP_USEROI, 1);
    return true;
}

// The result tells whether the ROI page let the download go ahead, not whether the controller
// accepted the set-up; ApplyToController reports that itself. CloseWith keeps the sheet open on
// false.
bool CpsExpSet::Download()
{
    if (!CheckRoiPage()) return false;
    SaveImageSpectroMode();
    SaveNonGatedExposure(m_nonGated);
    CWindowPlacement().Save(PlacementName(), this);
    ApplyToController();
    return true;
}

// Puts back the state from opening in the order in which it was kept: first groups, stored values,
// regions, last groups. Outside changes are then replayed on top, and one commit at the end covers
// everything.
void CpsExpSet::RestoreOnCancel()
{
    CWindowPlacement().Save(PlacementName(), this);
    ControllerFunctionTable* c = m_controller;
    if (!c) return;
    std::byte scratch[4096]{};
    // A copy is dropped once its revert has succeeded; one that could not be reverted is kept.
    for (int32_t g : kFirstGroups)
        if ((c->*ostrel::alias::RevertToSettingsCopy)(c, g, scratch))
            (c->*ostrel::alias::DropSettingsCopy)(c, g);
    CExpSettings* s = Settings();
    // Before the regions: their download reads the binning and ROI mode.
    if (s && m_savedValues) s->RestoreStoredValues(*m_savedValues);
    // The backup is cleared only after the regions have been restored from it.
    if (s && s->RestoreRois()) s->ClearRoiBackup();
    for (int32_t g : kLastGroups)
        if ((c->*ostrel::alias::RevertToSettingsCopy)(c, g, scratch))
            (c->*ostrel::alias::DropSettingsCopy)(c, g);
    // What clients and macros set meanwhile is in force still.
    for (const auto& again : m_outsideChanges)
        again();
    (c->*ostrel::alias::CommitSettings)(c);
}

// The single way out for OK, Cancel, Acquire, Focus and the application's Exit. The settings are
// applied or restored first, then the recording ends and the result is announced, and the window
// goes last. An early return leaves the sheet open with nothing closed.
void CpsExpSet::CloseWith(int result, UINT postCommand)
{
    bool setUp = true;
    if (result == IDCANCEL) {
        RestoreOnCancel();
    } else if (result == IDOK) {
        if (!Download()) return;
    } else {
        // Acquire and Focus keep the placement as it was.
        if (!CheckRoiPage()) return;
        // The same steps as Download without saving the placement, and with the controller's
        // answer kept to decide about the run.
        SaveImageSpectroMode();
        SaveNonGatedExposure(m_nonGated);
        setUp = ApplyToController();
    }
    EndRecordedSession(result != IDCANCEL);
    // A controller that refused its set-up starts no run.
    IExpSetupHost* host = GetExpSetupHost();
    // Fetched before the window is destroyed; after that point the code uses local variables, not
    // the sheet's members.
    CWnd* main = host ? host->MainWindow() : nullptr;
    NotifyDone(result);
    // A modal sheet ends its loop and is hidden, leaving destruction to the modal call; a modeless
    // one destroys itself here.
    if (IsInGoModal()) {
        EndDialog(result);
        ShowWindow(SW_HIDE);
    } else {
        DestroyWindow();
    }
    // Posted rather than sent, so the run starts from the message loop after this call has
    // returned. Cancel and OK pass no command to post.
    if (postCommand && setUp && main && main->IsWindow())
        main->PostMessage(WM_COMMAND, MAKEWPARAM(postCommand, 0), 0);
}

bool CpsExpSet::BrowseOpenFile(int kind, QString& name, QString& folder, const QString& title)
{
    return BrowseFile(kind, true, name, folder, title, false);
}

bool CpsExpSet::BrowseSaveFile(int kind, QString& name, QString& folder, const QString& title,
                               bool overwritePrompt)
{
    return BrowseFile(kind, false, name, folder, title, overwritePrompt);
}

bool CpsExpSet::BrowseFile(int kind, bool open, QString& name, QString& folder, const QString& title,
                           bool overwritePrompt)
{
    std::vector<CFileDialog::Filter> filters;
    QString extension;
    int index = 1;
    switch (kind) {
    case kDataFile:
        if (IExpSetupHost* host = GetExpSetupHost()) filters = host->DataFileFilters(&extension, &index);
        break;
    case kSetupFile:
        filters = {{QStringLiteral("Experiment Setup (*.exs)"), QStringLiteral("*.EXS")}};
        extension = QString::fromLatin1(setupfile::kExtension);
        break;
    case kBlemishFile:
        filters = {{QStringLiteral("Pellam Blemish File (*.ble)"), QStringLiteral("*.BLE")}};
        extension = QStringLiteral(".BLE");
        break;
    default:
        return false;
    }
    const QString initial = folder + name;
    QString path;
    // An installed handler replaces the dialog, even when message boxes are suppressed. An empty
    // path from it means cancelled; it is not told about the overwrite prompt.
    if (Browser()) {
        path = Browser()(kind, open, initial, title);
        if (path.isEmpty()) return false;
    } else {
        // Hidden under automation: no dialog can be answered.
        if (MessageBoxService::IsSuppressed()) return false;
        if (!BrowseWithDialog(kind, open, initial, title, overwritePrompt, filters, extension, index, path))
            return false;
    }
    m_lastBrowsedPath = path;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        name = info.completeBaseName();
        folder = info.path() + QLatin1Char('/');
    }
    return true;
}

// Builds the dialog, with a class of its own for setup files, and writes the path only when the
// user confirms.
bool CpsExpSet::BrowseWithDialog(int kind, bool open, const QString& initial, const QString& title,
                                 bool overwritePrompt, const std::vector<fw::CFileDialog::Filter>& filters,
                                 const QString& extension, int index, QString& path)
{
    DWORD flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    // A file to open must already exist; a file to save need not.
    if (open) flags |= OFN_FILEMUSTEXIST | OFN_SHAREAWARE;
    if (overwritePrompt) flags |= OFN_OVERWRITEPROMPT;
    std::unique_ptr<CFileDialog> dialog;
    if (kind == kSetupFile)
        dialog = std::make_unique<CExpSetFileDialog>(open, extension.mid(1), initial, flags);
    else
        dialog = std::make_unique<CFileDialog>(open, extension.mid(1), initial, flags, QString(), this);
    dialog->SetFilters(filters);
    // Filter numbers start at 1, so a smaller index from the host is raised to 1.
    dialog->m_ofn.nFilterIndex = DWORD(std::max(index, 1));
    dialog->m_ofn.lpstrTitle = title;
    const QString folder = QFileInfo(initial).path();
    // Without a slash in the initial name there is no folder to start from, and QFileInfo would
    // give "." instead; the dialog then picks its own starting folder.
    if (initial.contains(QLatin1Char('/'))) dialog->m_ofn.lpstrInitialDir = folder;
    if (dialog->DoModal() != IDOK) return false;
    path = dialog->GetPathName();
    return true;
}

// Replaces the handler for all sheets; passing an empty one brings the dialog back.
void CpsExpSet::SetBrowseHandler(BrowseHandler handler)
{
    Browser() = std::move(handler);
}

com::HRESULT CpsExpSet::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // Download leaves the sheet open and answers S_OK even if the ROI page held it back. Other
    // members go to the base sheet.
    if (member.memid == 101) {
        Download();
        return com::S_OK;
    }
    return ui::CQVPropSheet::InvokeMember(member, kind, args);
}
