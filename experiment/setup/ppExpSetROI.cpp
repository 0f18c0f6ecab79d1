// The ROI page of the experiment setup sheet.
#include "experiment/setup/ppExpSetROI.h"

#include "experiment/ExpReport.h"
#include "experiment/setup/ExpSetupHost.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "hardware/ParamControls.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "ui/MacroMap.h"
#include "ui/MacroRecorder.h"
#include "ui/TypeLibIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace fw;
using namespace ui;

// Edits the list of readout patterns kept by the settings object, one numbered pattern at a time.
// The boxes hold a draft: choosing a number loads or empties them, and STORE checks the draft,
// writes it to the list, sends the list to the controller and redraws the patterns in the active
// data window. When RoiMode() is 1 the patterns are strips that share their X values, and the Y
// end box holds a height instead of an end row. m_pattern counts from 1, and one more than the
// stored count means a new pattern. m_changed marks a draft not yet stored, so methods that fill
// the boxes settle it last.
IMPLEMENT_DYNAMIC(CppExpSetROI, CQVPropPage)

namespace {

// Picture types of the display (the data window's kind).
constexpr int32_t kGraph = 1, kMultiGraph = 2, kGraph3D = 3, kImage = 5, kMovie = 6;
// Colours are written as red, green, blue from the high byte down. Green marks the pattern being
// edited, red the other stored ones and magenta the regions reported by the controller.
constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000, kMagenta = 0xFF00FF;

// Each stepper with its box. The table is read both ways, by OnSpin from stepper to box and by
// SetEdit from box to stepper, so a pair left out would break both.
constexpr std::pair<UINT, UINT> kSpins[] = {
    {CppExpSetROI::IDC_X_START_SPIN, CppExpSetROI::IDC_X_START},
    {CppExpSetROI::IDC_X_END_SPIN, CppExpSetROI::IDC_X_END},
    {CppExpSetROI::IDC_X_GROUP_SPIN, CppExpSetROI::IDC_X_GROUP},
    {CppExpSetROI::IDC_Y_START_SPIN, CppExpSetROI::IDC_Y_START},
    {CppExpSetROI::IDC_Y_END_SPIN, CppExpSetROI::IDC_Y_END},
    {CppExpSetROI::IDC_Y_GROUP_SPIN, CppExpSetROI::IDC_Y_GROUP},
    {CppExpSetROI::IDC_PATTERN_SPIN, CppExpSetROI::IDC_PATTERN},
};
// The pattern number is left out on purpose: emptying the coordinates must not touch it, and it
// has a change handler of its own.
constexpr UINT kCoordinateEdits[] = {CppExpSetROI::IDC_X_START, CppExpSetROI::IDC_X_END,
                                     CppExpSetROI::IDC_X_GROUP, CppExpSetROI::IDC_Y_START,
                                     CppExpSetROI::IDC_Y_END,   CppExpSetROI::IDC_Y_GROUP};

// Completes a message begun by the caller: after "X: Start ", the values 600 and 512 give "X:
// Start of 600 is Out of Range (1 - 512)".
QString RangeTail(int32_t value, int32_t maximum)
{
    return QString::asprintf("of %d is Out of Range (1 - %d)", value, maximum);
}

// --- automation ---
enum Member : com::DISPID
{
    // Numbers run from 101 to 105 in this order. Add new members at the end, so that clients bound
    // to a number keep calling the same method.
    kClearAllROIs = 101,
    kSelectImagingMode,
    kSelectSpectroscopyMode,
    kUseSoftwareBinning,
    kStoreROI,
};
constexpr com::ParamInfo kBool[] = {{"Value", com::VT_BOOL}};
// The order is a contract: the positions 0 to 6 are used as bare numbers by RecordedArgument, by
// the expression table in StoreArgument and by InvokeMember.
constexpr com::ParamInfo kStoreArgs[] = {{"Pattern", com::VT_I2}, {"x1", com::VT_I4}, {"x2", com::VT_I4},
                                         {"dx", com::VT_I2},      {"y1", com::VT_I4}, {"y2", com::VT_I4},
                                         {"dy", com::VT_I2}};
constexpr com::MemberInfo kMembers[] = {
    {"ClearAllROIs", kClearAllROIs, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectImagingMode", kSelectImagingMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"SelectSpectroscopyMode", kSelectSpectroscopyMode, com::INVOKE_FUNC, com::VT_BOOL, {}},
    {"UseSoftwareBinning", kUseSoftwareBinning, com::INVOKE_FUNC, com::VT_BOOL, kBool},
    {"StoreROI", kStoreROI, com::INVOKE_FUNC, com::VT_BOOL, kStoreArgs},
};
const com::InterfaceInfo kInterface{"IppExpSetROI",
                                    automation::LumetraGuid(0x0041, 5),
                                    "Experiment setup ROI page",
                                    kMembers,
                                    &QVPropPageInterface(),
                                    false};

// --- recording ---
bool SkipRefusedStore(MacroRecorder& owner, const MacroMapEntry&, std::uint32_t, int)
{
    // Relies on the flag set by the STORE click, so a store that was refused or declined leaves no
    // call in the recording.
    auto* page = dynamic_cast<CppExpSetROI*>(&owner);
    return page && page->StoreRefused();
}

bool SkipUnlessActiveWindow(MacroRecorder& owner, const MacroMapEntry& e, std::uint32_t id, int n)
{
    return !IsUseActiveWindow() || SkipRefusedStore(owner, e, id, n);
}

bool ActiveWindowComment(MacroRecorder&, MacroFetch& fetch, MacroValue& out)
{
    // The leading apostrophe makes the text a comment line in a Basic script. As in StoreArgument,
    // false goes with a value placed in out, and true means there is none.
    fetch.outType = MMT_PTEXT | MMT_BARE;
    out = MacroValue::Text(QStringLiteral("' use Active Window for ROI"));
    return false;
}

bool StoreArgument(MacroRecorder& owner, MacroFetch& fetch, MacroValue& out)
{
    auto* page = dynamic_cast<CppExpSetROI*>(&owner);
    if (!page) return true;
    // With the active-window option on, the script gets expressions that are worked out when it
    // runs, not today's coordinates. Argument 0, the pattern number, is still recorded as a plain
    // number.
    if (IsUseActiveWindow() && fetch.argNumber > 0) {
        // Indexed by argument number, hence the unused first slot. Both group sizes are recorded
        // as 1. The table must have as many entries as the argument count of the StoreROI entry,
        // or the lookup would run past its end.
        static const char* const kExpressions[] = {"",
                                                   "Winds.GetActive.GetROI.Left",
                                                   "Winds.GetActive.GetROI.Right",
                                                   "1",
                                                   "Winds.GetActive.GetROI.Top",
                                                   "Winds.GetActive.GetROI.Bottom",
                                                   "1"};
        fetch.outType = MMT_PTEXT | MMT_BARE;
        out = MacroValue::Text(QString::fromLatin1(kExpressions[fetch.argNumber]));
        return false;
    }
    int32_t value = 0;
    if (!page->RecordedArgument(fetch.argNumber, value)) return true;
    out = MacroValue::Int(value);
    return false;
}

// Two entries share the STORE button: one for the remark about the active window, written only
// when that option is on, and one for the StoreROI call itself.
constexpr MacroMapEntry kEntries[] = {
    MacroMapEntry{.firstId = CppExpSetROI::IDC_STORE,
                  .valueType = MMT_PTEXT | MMT_BARE,
                  .argCount = 1,
                  .argumentProvider = ActiveWindowComment,
                  .flags = MMF_RAW,
                  .skipTest = SkipUnlessActiveWindow},
    MacroMapEntry{.firstId = CppExpSetROI::IDC_STORE,
                  .valueType = MMT_I32,
                  .argCount = 7,
                  .argumentProvider = StoreArgument,
                  .methodName = "StoreROI",
                  .helpText = "pattern number, x1, x2, dx, y1, y2, dy",
                  .skipTest = SkipRefusedStore},
    MacroMapEntry{.firstId = CppExpSetROI::IDC_CLEAR_ALL, .methodName = "ClearAllROIs"},
    MacroMapEntry{.firstId = CppExpSetROI::IDC_SW_BINNING,
                  .valueType = MMT_CHECK,
                  .argCount = 1,
                  .methodName = "UseSoftwareBinning",
                  .helpText = "Use software binning = %s"},
    MacroMapEnd()};

} // namespace

const MacroMap CppExpSetROI::kMacroMap{kEntries, &CQVPropPage::kMacroMap};

CppExpSetROI::CppExpSetROI() : CExpSetPage(865, QStringLiteral("ROI Setup"), &kInterface)
{
    MapNotify(IDC_PATTERN, EN_CHANGE, [this] { OnPatternChange(); });
    // Writes from code raise this notice just as typing does, so methods that load a stored
    // pattern into the boxes must clear the flag after their last write.
    for (UINT id : kCoordinateEdits)
        MapNotify(id, EN_CHANGE, [this] { m_changed = true; });
    // Keeps the outcome for the recorder's skip tests. Other callers of Store() leave this flag
    // alone.
    MapNotify(IDC_STORE, BN_CLICKED, [this] { m_storeRefused = !Store(); });
    MapNotify(IDC_FULL, BN_CLICKED, [this] { OnFull(); });
    MapNotify(IDC_CLEAR, BN_CLICKED, [this] { OnClear(); });
    MapNotify(IDC_CLEAR_ALL, BN_CLICKED, [this] { OnClearAll(); });
    MapNotify(IDC_SW_BINNING, BN_CLICKED, [this] { OnSoftwareBinning(); });
    MapNotify(IDC_CANCEL_CHANGES, BN_CLICKED, [this] { OnCancelChanges(); });
    MapNotify(IDC_MOUSE, BN_CLICKED, [this] { OnMouse(); });
    MapNotify(IDC_GROUPING, CBN_SELCHANGE, [this] { OnGroupingChange(); });
    // Reached by a posted message, so the boxes are enabled or disabled after the handler that
    // posted it has returned.
    MapMessage(kEnableMessage, [this](WPARAM, LPARAM) -> LRESULT {
        ApplyEnableRule();
        return 0;
    });
    MapMessage(kDataWindowsChanged, [](WPARAM, LPARAM) -> LRESULT { return TRUE; });
    MapMessage(WM_VSCROLL, [this](WPARAM wParam, LPARAM lParam) -> LRESULT {
        // The high word carries the stepper's position as a signed 16-bit number, and the long
        // parameter tells which stepper moved.
        OnSpin(lParam, static_cast<int16_t>(HIWORD(wParam)));
        return 0;
    });
}

CppExpSetROI::~CppExpSetROI() = default;

CExpSettings* CppExpSetROI::Settings() const
{
    return dynamic_cast<CExpSettings*>(hw::Services().settings);
}

ControllerFunctionTable* CppExpSetROI::Controller() const
{
    CpsExpSet* sheet = Sheet();
    return sheet ? sheet->Controller() : nullptr;
}

// Returns the fallback on any failure, even if the failed call has already written something to
// the local value.
int32_t CppExpSetROI::ExpParam(int32_t id, int32_t fallback) const
{
    int32_t value = fallback;
    CExpSettings* s = Settings();
    if (!s || s->GetParam(id, &value) != EXP_ERR_NONE) return fallback;
    return value;
}

// Without a controller the answer is false, and the page keeps its ordinary layout with separate
// group boxes.
bool CppExpSetROI::IsTolvan() const
{
    ControllerFunctionTable* c = Controller();
    return c && c->GetControllerType(c) == 1;
}

void CppExpSetROI::CreateControls()
{
    auto* page = new QVBoxLayout(GetClientArea());

    auto* top = new QHBoxLayout;
    top->addWidget(AddControl(IDC_EDIT_LABEL, new QLabel(QStringLiteral("New Pattern:"))));
    top->addWidget(AddControl(IDC_PATTERN, new QLineEdit));
    top->addWidget(AddControl(IDC_PATTERN_SPIN, new CSpinStepper));
    top->addWidget(AddControl(IDC_COUNT_LABEL, new QLabel(QStringLiteral("Number Stored:"))));
    top->addWidget(AddControl(IDC_COUNT, new QLabel(QStringLiteral("0"))));
    top->addStretch(1);
    page->addLayout(top);

    auto* grid = new QGridLayout;
    struct Row
    {
        UINT startLabel, start, startSpin, endLabel, end, endSpin, groupLabel, group, groupSpin;
        const char* startText;
        const char* endText;
    } rows[] = {{IDC_X_START_LABEL, IDC_X_START, IDC_X_START_SPIN, IDC_X_END_LABEL, IDC_X_END, IDC_X_END_SPIN,
                 IDC_X_GROUP_LABEL, IDC_X_GROUP, IDC_X_GROUP_SPIN, "X   Start", "End"},
                {IDC_Y_START_LABEL, IDC_Y_START, IDC_Y_START_SPIN, IDC_Y_END_LABEL, IDC_Y_END, IDC_Y_END_SPIN,
                 IDC_Y_GROUP_LABEL, IDC_Y_GROUP, IDC_Y_GROUP_SPIN, "Y  Start", "End"}};
    int r = 0;
    for (const Row& row : rows) {
        grid->addWidget(AddControl(row.startLabel, new QLabel(QString::fromLatin1(row.startText))), r, 0);
        grid->addWidget(AddControl(row.start, new QLineEdit), r, 1);
        grid->addWidget(AddControl(row.startSpin, new CSpinStepper), r, 2);
        grid->addWidget(AddControl(row.endLabel, new QLabel(QString::fromLatin1(row.endText))), r, 3);
        grid->addWidget(AddControl(row.end, new QLineEdit), r, 4);
        grid->addWidget(AddControl(row.endSpin, new CSpinStepper), r, 5);
        grid->addWidget(AddControl(row.groupLabel, new QLabel(QStringLiteral("Group"))), r, 6);
        grid->addWidget(AddControl(row.group, new QLineEdit), r, 7);
        grid->addWidget(AddControl(row.groupSpin, new CSpinStepper), r, 8);
        ++r;
    }
    // After the loop r is 2, which puts the grouping list in the row below X and Y.
    grid->addWidget(AddControl(IDC_GROUPING_LABEL, new QLabel(QStringLiteral("Group"))), r, 0);
    grid->addWidget(AddControl(IDC_GROUPING, new QComboBox), r, 1, 1, 2);
    page->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(AddControl(IDC_MOUSE, new QPushButton(QStringLiteral("Mouse"))));
    buttons->addWidget(AddControl(IDC_FULL, new QPushButton(QStringLiteral("Full"))));
    buttons->addWidget(AddControl(IDC_CLEAR, new QPushButton(QStringLiteral("Clear"))));
    buttons->addWidget(AddControl(IDC_CLEAR_ALL, new QPushButton(QStringLiteral("Clear All"))));
    buttons->addWidget(AddControl(IDC_STORE, new QPushButton(QStringLiteral("STORE"))));
    buttons->addWidget(AddControl(IDC_CANCEL_CHANGES, new QPushButton(QStringLiteral("Cancel Changes"))));
    page->addLayout(buttons);
    page->addWidget(AddControl(IDC_SW_BINNING, new QCheckBox(QStringLiteral("Use Software Binning"))));
    page->addWidget(AddControl(IDC_VIRTUAL_CHIP,
                               new QLabel(QStringLiteral("The current ROI is set from the Virtual Chip Dialog"))));
    ShowControl(IDC_VIRTUAL_CHIP, false);
    ShowControl(IDC_GROUPING, false);
    ShowControl(IDC_GROUPING_LABEL, false);
    page->addStretch(1);
}

BOOL CppExpSetROI::OnInitDialog()
{
    if (IsMacroRecording()) RecordDeclaration(nullptr);
    CQVPropPage::OnInitDialog();
    // Steppers report absolute positions, which OnSpin copies into the box. The acceleration pairs
    // follow the Windows form of seconds held and step: by 1 at first, by 10 after 5 seconds, by
    // 100 after 10.
    for (auto [spinId, editId] : kSpins) {
        if (CSpinStepper* spin = Stepper(spinId)) {
            spin->SetRelative(false);
            spin->SetBuddy(GetControl(editId));
            spin->SetAccel({{0, 1}, {5, 10}, {10, 100}});
        }
    }
    ControllerFunctionTable* c = Controller();
    if (c && SetupParamControl(GetControl(IDC_GROUPING), c, ostrel::EXP_XY_GROUPING)) {
        int32_t value = 0;
        c->GetParam(c, ostrel::EXP_XY_GROUPING, &value);
        CComboBox list = ComboBox(IDC_GROUPING);
        // Looks an entry up by its attached value, since a position in the list need not equal the
        // controller's value. Gives -1 if there is no match.
        auto indexOf = [&list](int32_t data) {
            for (int i = 0; i < list.GetCount(); ++i)
                if (list.GetItemData(i) == data) return i;
            return -1;
        };
        int index = indexOf(value);
        // The controller holds a grouping that the list does not offer. The default is then
        // written to the controller too, so that both agree. If the default is missing as well,
        // nothing is selected and the controller keeps its value.
        if (index < 0) {
            ParamInfo info{};
            c->GetParamInfo(c, ostrel::EXP_XY_GROUPING, &info);
            index = indexOf(int32_t(info.defaultValue));
            if (index >= 0) c->SetParam(c, ostrel::EXP_XY_GROUPING, int32_t(info.defaultValue));
        }
        FillControls();
        if (index >= 0) list.SetCurSel(index);
    } else {
        ShowControl(IDC_GROUPING_LABEL, false);
    }
    FillControls();
    m_confirmClear = true;
    return TRUE;
}

BOOL CppExpSetROI::OnSetActive()
{
    m_changed = false;
    CQVPropPage::OnSetActive();
    CpsExpSet* sheet = Sheet();
    // The boxes are refilled only if the sheet has marked this page as out of date. Otherwise they
    // keep what they showed before.
    if (sheet && sheet->TakeRefresh(CpsExpSet::kRefreshRoi)) FillControls();
    m_confirmClear = true;
    DrawPatterns();
    return TRUE;
}

BOOL CppExpSetROI::OnKillActive()
{
    // Yes stores the draft, and only a refusal tied to one box keeps the user here; a declined
    // overwrite names no box, so the page is left. No goes back to the stored pattern, or to empty
    // boxes if the number is new.
    if (m_changed) {
        if (ReportExpMessage(fw::SEV_WARNING, QStringLiteral("Save changes to ROI Pattern?"))) {
            // A refused value keeps the sheet open on its box, so what was typed can be corrected.
            if (!Store() && m_refusedEdit) {
                GotoDlgCtrl(m_refusedEdit);
                return FALSE;
            }
        } else {
            OnPatternChange();
        }
    }
    if (!CQVPropPage::OnKillActive()) return FALSE;
    // Done only after the base class has agreed to the change, because a page that stays open
    // still needs its rectangles.
    RemoveDrawings();
    return TRUE;
}

void CppExpSetROI::OnDestroy()
{
    RemoveDrawings();
    CExpSetPage::OnDestroy();
}

// --- edits ---

// A typed number is read as an unsigned whole number and held as a 16-bit value, so
// a number above 32767 turns negative and fails its range check.
int16_t CppExpSetROI::ReadEdit(UINT id) const
{
    // For example, 40000 becomes -25536. Empty text or text that does not begin with a number
    // reads as 0, which Store refuses because its lowest valid value is 1.
    const std::string text = GetDlgItemText(id).trimmed().toStdString();
    return int16_t(uint16_t(std::strtoul(text.c_str(), nullptr, 10)));
}

void CppExpSetROI::SetEdit(UINT id, int32_t value)
{
    SetDlgItemInt(id, value);
    // Finds the stepper paired with this box, if it has one, and moves it to the same value.
    // Otherwise the next arrow click would start from the old position.
    if (CSpinStepper* spin = [this, id]() -> CSpinStepper* {
            for (auto [spinId, editId] : kSpins)
                if (editId == id) return Stepper(spinId);
            return nullptr;
        }())
        spin->SetPos32(value);
}

void CppExpSetROI::EmptyEdits()
{
    for (UINT id : kCoordinateEdits)
        SetDlgItemText(id, QString());
}

void CppExpSetROI::ShowRecord(const ExpRoi& roi)
{
    SetEdit(IDC_X_START, roi.xStart);
    SetEdit(IDC_X_END, roi.xEnd);
    SetEdit(IDC_X_GROUP, roi.xGroup);
    SetEdit(IDC_Y_START, roi.yStart);
    // In strip mode the group is the strip's height: a record with rows 11 to 30 and a Y group of
    // 20 shows 11 and 20. Store does the reverse.
    SetEdit(IDC_Y_END, RoiMode() == 1 ? roi.yGroup : roi.yEnd);
    SetEdit(IDC_Y_GROUP, roi.yGroup);
    // Must come last, since the writes above have raised the flag through the change notices.
    m_changed = false;
}

void CppExpSetROI::ShowCount()
{
    CExpSettings* s = Settings();
    const int count = s ? s->GetRoiCount() : 0;
    // The upper end is one past the stored count so that the arrows can reach a new pattern: with
    // 3 stored, the range is 1 to 4.
    if (CSpinStepper* spin = Stepper(IDC_PATTERN_SPIN)) spin->SetRange32(1, count + 1);
    SetDlgItemText(IDC_COUNT, QString::number(count));
}

// --- filling ---

void CppExpSetROI::Refresh()
{
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    ControllerFunctionTable* c = Controller();
    if (!s || !sheet) return;
    int32_t fast = 0;
    // A read that does not answer 1 counts as off, whatever it may have left in the variable.
    if (!c || c->GetParam(c, ostrel::EXP_SPECIAL_FAST_RDOUT, &fast) != 1) fast = 0;
    if (fast) {
        ShowControl(IDC_VIRTUAL_CHIP, true);
        int32_t rect[4] = {}, xBin = 0, yBin = 0;
        if (c && (c->*ostrel::alias::GetRoiEntry)(c, rect, &xBin, &yBin, 1)) {
            // y start, x start, y end, x end
            ShowRecord(ExpRoi{rect[1], rect[3], xBin, rect[0], rect[2], yBin});
            // The region shown is the controller's own and belongs to another dialog, so every
            // control that could change it is locked.
            for (UINT id : {UINT(IDC_PATTERN), UINT(IDC_PATTERN_SPIN), UINT(IDC_X_START), UINT(IDC_X_START_SPIN),
                            UINT(IDC_X_END), UINT(IDC_X_END_SPIN), UINT(IDC_X_GROUP), UINT(IDC_X_GROUP_SPIN),
                            UINT(IDC_Y_START), UINT(IDC_Y_START_SPIN), UINT(IDC_Y_END), UINT(IDC_Y_END_SPIN),
                            UINT(IDC_Y_GROUP), UINT(IDC_Y_GROUP_SPIN), UINT(IDC_SW_BINNING), UINT(IDC_GROUPING),
                            UINT(IDC_MOUSE), UINT(IDC_FULL), UINT(IDC_CLEAR), UINT(IDC_CLEAR_ALL), UINT(IDC_STORE),
                            UINT(IDC_CANCEL_CHANGES)})
                EnableControl(id, false);
        }
        return;
    }
    // With regions in hardware but no binning there, software binning is the remaining choice: the
    // box is ticked and locked, and the setting is forced to 1 to match.
    if (sheet->m_hwRoiAvailable && !sheet->m_hwBinningAvailable) {
        CheckDlgButton(IDC_SW_BINNING, 1);
        EnableControl(IDC_SW_BINNING, false);
        s->SetParam(EXP_SWBINNING, 1);
    } else {
        CheckDlgButton(IDC_SW_BINNING, ExpParam(EXP_SWBINNING) ? 1 : 0);
    }
    ModeLayout();
    SetSpinRanges();
    const int16_t count = s->GetRoiCount();
    ExpRoi first;
    if (count > 0 && s->GetRoi(first, nullptr, nullptr, 1)) ShowRecord(first);
    ModeLayout();
    // Opens on the last stored pattern: number 3 of 3. With none stored it is 1, which lies past
    // the count of 0, so the OnPatternChange call below empties the boxes for a new pattern.
    m_pattern = std::max<int16_t>(count, 1);
    SetDlgItemText(IDC_EDIT_LABEL, QStringLiteral("New Pattern:"));
    ShowCount();
    SetEdit(IDC_PATTERN, m_pattern);
    OnPatternChange(); // the filling records and notifies nothing
    ShowControl(IDC_VIRTUAL_CHIP, false);
}

void CppExpSetROI::ModeLayout()
{
    const bool spectroscopy = RoiMode() == 1;
    // This controller type has one grouping for both axes, so the list replaces the separate group
    // boxes, and the controls for choosing among patterns are hidden.
    if (IsTolvan()) {
        ShowControl(IDC_GROUPING, true);
        ShowControl(IDC_GROUPING_LABEL, true);
        for (UINT id : {UINT(IDC_EDIT_LABEL), UINT(IDC_PATTERN), UINT(IDC_PATTERN_SPIN), UINT(IDC_COUNT),
                        UINT(IDC_COUNT_LABEL), UINT(IDC_X_GROUP_LABEL), UINT(IDC_X_GROUP), UINT(IDC_X_GROUP_SPIN),
                        UINT(IDC_Y_GROUP_LABEL), UINT(IDC_Y_GROUP), UINT(IDC_Y_GROUP_SPIN), UINT(IDC_CLEAR_ALL)})
            ShowControl(id, false);
        ShowControl(IDC_Y_END_LABEL, true);
        SetDlgItemText(IDC_X_START_LABEL, QStringLiteral("X Start"));
        SetDlgItemText(IDC_X_END_LABEL, QStringLiteral("X End"));
        SetDlgItemText(IDC_Y_START_LABEL, QStringLiteral("Y Start"));
        SetDlgItemText(IDC_Y_END_LABEL, QStringLiteral("Y End"));
        return;
    }
    ShowControl(IDC_GROUPING, false);
    ShowControl(IDC_GROUPING_LABEL, false);
    // The Y end box itself stays visible in strip mode because it then holds the height. Its label
    // and the Y group have no meaning there.
    for (UINT id : {UINT(IDC_Y_END_LABEL), UINT(IDC_Y_GROUP_LABEL), UINT(IDC_Y_GROUP), UINT(IDC_Y_GROUP_SPIN)})
        ShowControl(id, !spectroscopy);
}

void CppExpSetROI::SetSpinRanges()
{
    // The fallback of 1 keeps the ranges valid, as 1 to 1, when the detector size cannot be read.
    const int32_t xdim = ExpParam(EXP_XDIMDET, 1), ydim = ExpParam(EXP_YDIMDET, 1);
    for (UINT id : {UINT(IDC_X_START_SPIN), UINT(IDC_X_END_SPIN), UINT(IDC_X_GROUP_SPIN)})
        if (CSpinStepper* spin = Stepper(id)) spin->SetRange32(1, xdim);
    for (UINT id : {UINT(IDC_Y_START_SPIN), UINT(IDC_Y_END_SPIN), UINT(IDC_Y_GROUP_SPIN)})
        if (CSpinStepper* spin = Stepper(id)) spin->SetRange32(1, ydim);
}

void CppExpSetROI::OnSpin(LPARAM control, int position)
{
    auto* widget = reinterpret_cast<QWidget*>(control);
    // The pattern stepper is in the table too, so its arrows change the number box and thereby
    // load one pattern after another.
    for (auto [spinId, editId] : kSpins)
        if (widget == GetControl(spinId)) {
            SetDlgItemInt(editId, position); // its change notice does the rest
            return;
        }
}

void CppExpSetROI::OnPatternChange()
{
    CExpSettings* s = Settings();
    if (!s) return;
    const bool spectroscopy = RoiMode() == 1;
    // An empty box, 0 or a negative number counts as pattern 1, so the number is never below the
    // first valid one.
    m_pattern = std::max<int16_t>(int16_t(GetDlgItemInt(IDC_PATTERN)), 1);
    // Strips share their X values, so in that mode X can be edited in pattern 1 only.
    m_xEditable = m_pattern < 2 || !spectroscopy;
    const int16_t count = s->GetRoiCount();
    if (m_pattern > count) {
        SetDlgItemText(IDC_EDIT_LABEL, QStringLiteral("New Pattern:"));
        if (m_xEditable) {
            EmptyEdits();
        } else {
            // X stays as it is for a further strip because it must equal that of the first. Only
            // the strip's own position and height are asked for.
            SetDlgItemText(IDC_Y_START, QString());
            SetDlgItemText(IDC_Y_END, QString());
        }
    } else {
        ExpRoi roi;
        if (s->GetRoi(roi, nullptr, nullptr, m_pattern)) ShowRecord(roi);
        SetDlgItemText(IDC_EDIT_LABEL, QStringLiteral("Edit Pattern:"));
        // Redrawn so that green moves to the pattern now chosen.
        DrawPatterns();
    }
    PostMessage(kEnableMessage);
    m_changed = false;
}

void CppExpSetROI::ApplyEnableRule()
{
    // The Y start and Y end boxes are not governed by this rule: every strip has its own position
    // and height.
    const bool on = RoiMode() != 1 || m_xEditable;
    for (UINT id : {UINT(IDC_X_START), UINT(IDC_X_END), UINT(IDC_X_GROUP), UINT(IDC_Y_GROUP)})
        EnableControl(id, on);
}

void CppExpSetROI::OnGroupingChange()
{
    ControllerFunctionTable* c = Controller();
    CComboBox list = ComboBox(IDC_GROUPING);
    const int index = list.GetCurSel();
    if (c && index >= 0) c->SetParam(c, ostrel::EXP_XY_GROUPING, int32_t(list.GetItemData(index)));
}

void CppExpSetROI::TolvanGroups(int16_t& x, int16_t& y) const
{
    ControllerFunctionTable* c = Controller();
    int32_t value = -1;
    if (c) c->GetParam(c, ostrel::EXP_XY_GROUPING, &value);
    // The controller's value is an index into this table: 0 to 3 stand for groups of 1, 2, 4 and
    // 8. Any other value, or no controller, gives 1.
    static constexpr int16_t kFactors[] = {1, 2, 4, 8};
    x = y = (value >= 0 && value <= 3) ? kFactors[value] : 1;
}

// --- STORE ---

bool CppExpSetROI::AskRemainder(const char* axis, int32_t start, int32_t& end, int32_t group, UINT endId)
{
    // Rows or columns that do not fill a last group: 1 to 100 by 30 leaves 10. The group must be
    // at least 1 here or the division fails, so Store checks its range first.
    const int32_t rest = (end - start + 1) % group;
    if (rest == 0) return true;
    if (!ReportExpMessage(
            fw::SEV_WARNING,
            QString::fromLatin1(axis) +
                QString::asprintf("Grouping %d to %d by %d Leaves %d Left Over.  These Will Not "
                                  "Be Used!  Continue?",
                                  start, end, group, rest)))
        return false;
    // On consent the end is cut back, here from 100 to 90, both for the caller and in the box, so
    // that the page shows what is stored.
    end -= rest;
    SetDlgItemInt(endId, end);
    return true;
}

bool CppExpSetROI::Store()
{
    // Cleared first, so that OnKillActive cannot act on a refusal left by an earlier attempt. It
    // stays 0 when Store fails without a particular box to blame.
    m_refusedEdit = 0;
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    if (!s || !sheet) return false;
    const int16_t count = s->GetRoiCount();
    const bool spectroscopy = RoiMode() == 1;
    bool append = true;
    // An existing number means overwriting. Declining puts the stored values back in the boxes and
    // so drops the draft.
    if (m_pattern <= count) {
        if (!ReportExpMessage(fw::SEV_WARNING,
                              QString::asprintf("Pattern %d Exists!  Overwrite It?", m_pattern))) {
            ExpRoi roi;
            if (s->GetRoi(roi, nullptr, nullptr, m_pattern)) ShowRecord(roi);
            return false;
        }
        append = false;
    }
    bool copyX = false;
    // All strips must keep the same X values, so changing them in pattern 1 has to change the
    // others. The question is needed only if there are others.
    if (spectroscopy && m_pattern == 1 && count > 1) {
        if (!ReportExpMessage(
                fw::SEV_WARNING,
                QStringLiteral("Overwriting This Pattern Will Copy Its X Values To ALL Existing "
                               "Patterns!  Continue?")))
            return false;
        copyX = true;
    }
    const int32_t xdim = ExpParam(EXP_XDIMDET), ydim = ExpParam(EXP_YDIMDET);
    int32_t x1 = ReadEdit(IDC_X_START), x2 = ReadEdit(IDC_X_END), y1 = ReadEdit(IDC_Y_START);
    int32_t y2 = ReadEdit(IDC_Y_END);
    // The Y end box is read once and then has two meanings: the end row in imaging, the strip's
    // height in strip mode.
    const int32_t height = y2;
    int16_t xg16 = 1, yg16 = 1;
    // The group boxes are hidden for this controller type, so their text is ignored and the
    // grouping comes from the controller.
    if (IsTolvan()) {
        TolvanGroups(xg16, yg16);
    } else {
        xg16 = ReadEdit(IDC_X_GROUP);
        yg16 = ReadEdit(IDC_Y_GROUP);
    }
    int32_t xGroup = xg16, yGroup = yg16;
    if (spectroscopy) {
        // A strip is binned over its whole height: start 11 and height 20 give rows 11 to 30 as
        // one group of 20.
        yGroup = height;
        y2 = y1 + height - 1;
    } else {
        // In imaging, corners typed in reverse are accepted and put in order. In strip mode a
        // reversed X is refused below, since 50 to 10 gives a range of -39, less than any valid
        // group.
        if (x2 < x1) std::swap(x1, x2);
        if (y2 < y1) std::swap(y1, y2);
    }
    // Each failed check ends here, which leaves the offending box in m_refusedEdit so that
    // OnKillActive can move the focus to it.
    auto refuse = [this](fw::UINT edit, const QString& text) {
        if (!text.isEmpty()) ReportExpMessage(fw::SEV_INFORMATION, text); // empty: the user declined
        m_refusedEdit = edit;
        return false;
    };
    // The group goes first because the later comparison and the remainder division both need it to
    // be at least 1.
    if (xGroup < 1 || xGroup > xdim)
        return refuse(IDC_X_GROUP, QStringLiteral("X: Group ") + RangeTail(xGroup, xdim));
    if (x1 < 1 || x1 > xdim)
        return refuse(IDC_X_START,
                      (spectroscopy ? QStringLiteral("Start Pixel ") : QStringLiteral("X: Start ")) +
                          RangeTail(x1, xdim));
    if (x2 < 1 || x2 > xdim)
        return refuse(IDC_X_END, (spectroscopy ? QStringLiteral("End Pixel ") : QStringLiteral("X: End ")) +
                                     RangeTail(x2, xdim));
    // Too short a range would hold no complete group: columns 1 to 5 with a group of 8 are
    // refused.
    if (x2 - x1 + 1 < xGroup)
        return refuse(IDC_X_GROUP,
                      QStringLiteral("X: ") +
                          QString::asprintf("Grouping of %d is Greater Than Selected Range of %d", xGroup,
                                            x2 - x1 + 1));
    // May lower x2, and the lowered value is the one stored further down.
    if (!AskRemainder("X: ", x1, x2, xGroup, IDC_X_END)) return refuse(IDC_X_END, {});
    if (yGroup < 1 || yGroup > ydim)
        return refuse(IDC_Y_GROUP, QStringLiteral("Y: Group ") + RangeTail(yGroup, ydim));
    if (y1 < 1 || y1 > ydim)
        return refuse(IDC_Y_START,
                      (spectroscopy ? QStringLiteral("Start Strip ") : QStringLiteral("Y: Start ")) +
                          RangeTail(y1, ydim));
    if (y2 < 1 || y2 > ydim) {
        if (spectroscopy)
            return refuse(IDC_Y_END,
                          QString::asprintf("Strip Height of %d Out of Range (%d - %d)", height, y1, ydim));
        return refuse(IDC_Y_END, QStringLiteral("Y: End ") + RangeTail(y2, ydim));
    }
    if (y2 - y1 + 1 < yGroup)
        return refuse(IDC_Y_GROUP,
                      QStringLiteral("Y: ") +
                          QString::asprintf("Grouping of %d is Greater Than Selected Range of %d", yGroup,
                                            y2 - y1 + 1));
    // Never asks in strip mode, where range and group are the same number. That matters because
    // consent would write an end row into the box that holds the height.
    if (!AskRemainder("Y: ", y1, y2, yGroup, IDC_Y_END)) return refuse(IDC_Y_END, {});

    // A pattern typed past the end is the next one after the last.
    if (append) m_pattern = int16_t(count + 1);
    // Only now is the list touched: each earlier refusal leaves it unchanged. The list itself can
    // still turn the record down if its binning does not suit the others.
    if (!s->StoreRoi(ExpRoi{x1, x2, xGroup, y1, y2, yGroup}, m_pattern, append, copyX)) {
        ReportExpMessage(
            fw::SEV_ERROR,
            QStringLiteral("Adding This ROI Will Create an ROI Binning Mismatch Which Will Cause "
                           "One or More of the Other ROIs to be Invalid.\n"
                           "Revise the Binning and Store ROI Again."));
        // With the flag down, OnClear skips its question for this one removal.
        m_confirmClear = false;
        OnClear();
        return false;
    }
    if (append) {
        ShowCount();
        // Shows the number really used: with 2 patterns stored, a draft typed as 7 is saved as 3.
        SetEdit(IDC_PATTERN, m_pattern);
    }
    // The counts and the download both depend on the finished list, so they follow the store.
    // Without the download the controller would go on with the previous patterns.
    sheet->GetPointCounts(&sheet->m_xPoints, &sheet->m_yPoints);
    s->DownloadRois(sheet->Controller());
    m_changed = false;
    DrawPatterns();
    return true;
}

bool CppExpSetROI::RecordedArgument(int n, int32_t& value)
{
    switch (n) {
    case 0: value = GetDlgItemInt(IDC_PATTERN); return true;
    case 1: value = GetDlgItemInt(IDC_X_START); return true;
    case 2: value = GetDlgItemInt(IDC_X_END); return true;
    case 3: value = GetDlgItemInt(IDC_X_GROUP); return true;
    case 4: value = GetDlgItemInt(IDC_Y_START); return true;
    case 5:
        // In strip mode the script still gets an end row and a group: start 11 and height 20 are
        // recorded as y2 = 30 and dy = 20, which InvokeMember turns back into a height.
        value = RoiMode() == 1 ? GetDlgItemInt(IDC_Y_START) + GetDlgItemInt(IDC_Y_END) - 1
                               : GetDlgItemInt(IDC_Y_END);
        return true;
    case 6:
        value = RoiMode() == 1 ? GetDlgItemInt(IDC_Y_END) : GetDlgItemInt(IDC_Y_GROUP);
        return true;
    default: return false;
    }
}

// --- buttons ---

void CppExpSetROI::OnFull()
{
    const int32_t xdim = ExpParam(EXP_XDIMDET), ydim = ExpParam(EXP_YDIMDET);
    // Takes the whole detector ungrouped, or in strip mode as one strip of full height: on a 1024
    // by 256 chip, start 1 and height 256.
    ShowRecord(ExpRoi{1, xdim, 1, 1, ydim, RoiMode() == 1 ? ydim : 1});
    // Set again because ShowRecord has just cleared it. The values are still a draft until STORE
    // is pressed.
    m_changed = true;
}

// Shared end of the two clearing commands. Call it after the list has been changed, since it
// recounts the points, sends the list to the controller and redraws from what it finds there.
void CppExpSetROI::AfterListChange()
{
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    if (!s || !sheet) return;
    sheet->GetPointCounts(&sheet->m_xPoints, &sheet->m_yPoints);
    s->DownloadRois(sheet->Controller());
    DrawPatterns();
    m_changed = false;
}

void CppExpSetROI::OnClear()
{
    CExpSettings* s = Settings();
    if (!s || m_pattern < 1 || m_pattern > s->GetRoiCount()) return;
    // A lowered flag allows one removal without a question and is raised again at once, so the
    // next one asks.
    if (!m_confirmClear)
        m_confirmClear = true;
    else if (!ReportExpMessage(fw::SEV_WARNING,
                               QString::asprintf("Clear Pattern %d...Are You SURE?", m_pattern)))
        return;
    s->RemoveRoi(m_pattern);
    const int16_t count = s->GetRoiCount();
    ShowCount();
    if (count == 0) {
        EmptyEdits();
        m_xEditable = true;
    } else {
        ExpRoi next;
        // The same number is looked up again. Clearing 2 of 3 leaves two patterns, so number 2
        // exists and is shown. Clearing 3 of 3 leaves nothing at 3, and the boxes are emptied.
        if (m_pattern <= count && s->GetRoi(next, nullptr, nullptr, m_pattern)) {
            ShowRecord(next);
        } else {
            EmptyEdits();
            ExpRoi first;
            // A new strip must have the X values of pattern 1, so they are put back after the
            // emptying.
            if (RoiMode() == 1 && s->GetRoi(first, nullptr, nullptr, 1)) {
                SetEdit(IDC_X_START, first.xStart);
                SetEdit(IDC_X_END, first.xEnd);
                SetEdit(IDC_X_GROUP, s->LastXBinValue());
            }
        }
        SetDlgItemText(IDC_EDIT_LABEL, QStringLiteral("New Pattern:"));
        m_xEditable = m_pattern < 2;
    }
    // m_xEditable may have changed above, so the X boxes have to be enabled or locked anew.
    PostMessage(kEnableMessage);
    AfterListChange();
}

void CppExpSetROI::OnClearAll()
{
    CExpSettings* s = Settings();
    if (!s || s->GetRoiCount() == 0) return;
    if (!ReportExpMessage(fw::SEV_WARNING, QStringLiteral("Clear ALL Patterns...Are You SURE?"))) return;
    s->ClearRois();
    EmptyEdits();
    // Reset before the redraw and before the count is shown, since the old number no longer refers
    // to a pattern.
    m_pattern = 1;
    AfterListChange();
    SetDlgItemText(IDC_EDIT_LABEL, QStringLiteral("New Pattern:"));
    ShowCount();
    SetEdit(IDC_PATTERN, 1);
}

void CppExpSetROI::OnCancelChanges()
{
    CExpSettings* s = Settings();
    CpsExpSet* sheet = Sheet();
    if (!s || !sheet) return;
    if (!ReportExpMessage(fw::SEV_WARNING,
                          QStringLiteral("Cancel ALL Changes and Restore Original Patterns...Are You SURE?")))
        return;
    if (s->RestoreRois()) s->ClearRoiBackup();
    // The sheet's Cancel returns to the list kept at its opening: keep it again.
    s->BackupRois();
    // Every store has already been sent to the controller, so undoing the list here is not enough:
    // the restored one has to be sent as well.
    s->DownloadRois(sheet->Controller());
    sheet->ReadBinnedSize();
    DrawPatterns();
    ExpRoi first;
    if (s->GetRoiCount() > 0 && s->GetRoi(first, nullptr, nullptr, 1)) {
        SetEdit(IDC_X_START, first.xStart);
        SetEdit(IDC_X_END, first.xEnd);
        SetEdit(IDC_X_GROUP, s->LastXBinValue());
        SetEdit(IDC_Y_GROUP, s->LastYBinValue());
    }
    SetDlgItemText(IDC_EDIT_LABEL, QStringLiteral("New Pattern:"));
    ShowCount();
    SetEdit(IDC_PATTERN, m_pattern);
    sheet->GetPointCounts(&sheet->m_xPoints, &sheet->m_yPoints);
}

void CppExpSetROI::OnSoftwareBinning()
{
    if (CExpSettings* s = Settings()) s->SetParam(EXP_SWBINNING, IsDlgButtonChecked(IDC_SW_BINNING) ? 1 : 0);
}

void CppExpSetROI::OnMouse()
{
    IExpSetupHost* host = GetExpSetupHost();
    CExpSettings* s = Settings();
    if (!s) return;
    const QString noBox = QStringLiteral("There Must be a Valid ROI Selected in an Active Display Window");
    QWidget* window = host ? host->ActiveDataWindow() : nullptr;
    IExpSetupHost::DataWindowInfo info;
    if (!window || !host->DescribeDataWindow(window, &info)) {
        ReportExpMessage(fw::SEV_INFORMATION, noBox);
        return;
    }
    // The picture must have the full size of the detector, because the box's coordinates are taken
    // over as detector pixels without any scaling.
    if (info.width != ExpParam(EXP_XDIMDET) || info.height != ExpParam(EXP_YDIMDET)) {
        fw::MessageBox(QStringLiteral("Size of Image in Active Window is Incompatible with Current Chip Size"),
                       QStringLiteral("Experiment Setup: ROI"), MB_OK | MB_ICONINFORMATION);
        ReportExpMessage(fw::SEV_INFORMATION, noBox);
        return;
    }
    if (!info.roiBoxOn) {
        ReportExpMessage(fw::SEV_INFORMATION, noBox);
        return;
    }
    // Left and top are raised to 1 if they lie lower. Right and bottom are taken as they come, and
    // Store checks them against the detector size.
    const int32_t x1 = std::max(1, int32_t(info.left)), x2 = int32_t(info.right);
    const int32_t y1 = std::max(1, int32_t(info.top)), y2 = int32_t(info.bottom);
    // Both edges count: rows 11 to 30 make a height of 20.
    const int32_t height = y2 - y1 + 1;
    const bool spectroscopy = RoiMode() == 1;
    auto setX = [&] {
        SetEdit(IDC_X_START, x1);
        SetEdit(IDC_X_END, x2);
        SetEdit(IDC_X_GROUP, 1);
    };
    switch (info.pictureType) {
    case kGraph:
    case kMultiGraph:
    case kGraph3D:
        // From a graph only the X extent is used, and the Y boxes keep their values. In strip mode
        // that is allowed in pattern 1 only, whose X values hold for all.
        if (!spectroscopy) {
            setX();
        } else if (m_pattern == 1) {
            setX();
        } else {
            ReportExpMessage(fw::SEV_INFORMATION,
                             QStringLiteral("ROI 1 Must Be Selected To Use New X Values"));
        }
        break;
    case kImage:
    case kMovie:
        if (!spectroscopy) {
            ShowRecord(ExpRoi{x1, x2, 1, y1, y2, 1});
        } else {
            // A later strip takes just its rows from the box and keeps the shared X values. The Y
            // end box gets the height, not the bottom row.
            if (m_pattern == 1) setX();
            SetEdit(IDC_Y_START, y1);
            SetEdit(IDC_Y_END, height);
            SetEdit(IDC_Y_GROUP, 1);
        }
        break;
    default:
        ReportExpMessage(fw::SEV_INFORMATION, noBox);
        return;
    }
    // Set after the switch because ShowRecord clears it in the imaging case.
    m_changed = true;
}

// --- drawing ---

void CppExpSetROI::DrawPatterns()
{
    IExpSetupHost* host = GetExpSetupHost();
    CExpSettings* s = Settings();
    QWidget* window = host ? host->ActiveDataWindow() : nullptr;
    if (!window || !s) return;
    // The window drawn on last is cleaned first, so the patterns do not remain there when another
    // data window becomes active.
    if (QWidget* before = DrawnWindow()) host->RemoveDrawings(before);
    m_drawnWindow = window;
    IExpSetupHost::DataWindowInfo info;
    // Rectangles make sense only on pictures with rows and columns, so graphs are left alone.
    if (!host->DescribeDataWindow(window, &info) ||
        (info.pictureType != kImage && info.pictureType != kMovie))
        return;
    host->SetRoiBoxOff(window);
    host->RemoveDrawings(window);
    bool drawn = false;
    const int16_t count = s->GetRoiCount();
    for (int16_t i = 1; i <= count; ++i) {
        ExpRoi roi;
        if (!s->GetRoi(roi, nullptr, nullptr, i)) continue;
        // The |= evaluates its right side each time, so every rectangle is drawn even after the
        // first success. The flag only decides on the single redraw at the end.
        drawn |= host->DrawRectangle(window,
                                     QRect(roi.xStart, roi.yStart, roi.xEnd - roi.xStart, roi.yEnd - roi.yStart),
                                     i == m_pattern ? kGreen : kRed);
    }
    if (ControllerFunctionTable* c = Controller()) {
        int32_t width = ExpParam(EXP_XDIMDET), height = ExpParam(EXP_YDIMDET);
        const bool rotate = ExpParam(EXP_ROTATE) != 0;
        // The turned picture has its sides exchanged, and the three mappings below need the size
        // as displayed.
        if (rotate) std::swap(width, height);
        int32_t rect[4] = {};
        // The number of regions is not known beforehand: the controller is asked from index 0
        // upwards until it reports no more.
        for (int32_t index = 0; (c->*ostrel::alias::GetReadoutRegion)(c, rect, index); ++index) {
            int32_t left = rect[1], top = rect[0], right = rect[3], bottom = rect[2];
            // A quarter turn, with the right edge going to the top. On a detector 100 wide and 50
            // high, columns 1 to 10 and rows 5 to 20 become columns 5 to 20 and rows 91 to 100. It
            // must precede the flips, which work in the turned picture.
            if (rotate) {
                const int32_t l = top, t = height - right + 1, r = bottom, b = height - left + 1;
                left = l, top = t, right = r, bottom = b;
            }
            // Mirrors the rows: with a height of 100, rows 91 to 100 become 1 to 10. Both edges
            // are worked out before either is assigned, as each needs the other's old value.
            if (ExpParam(EXP_FLIP)) {
                const int32_t t = height - bottom + 1, b = height - top + 1;
                top = t, bottom = b;
            }
            // Mirrors the columns in the same way: with a width of 50, columns 5 to 20 become 31
            // to 46.
            if (ExpParam(EXP_REVERSE)) {
                const int32_t l = width - right + 1, r = width - left + 1;
                left = l, right = r;
            }
            drawn |= host->DrawRectangle(window, QRect(left, top, right - left, bottom - top), kMagenta);
        }
    }
    if (drawn) host->RedrawDrawings(window);
}

// Use this instead of reading m_drawnWindow directly: it drops the pointer once the host no longer
// knows the window.
QWidget* CppExpSetROI::DrawnWindow()
{
    // A window goes in its destroy handler, before its widget is deleted: from then on it
    // is no data window, and the page forgets it.
    IExpSetupHost* host = GetExpSetupHost();
    IExpSetupHost::DataWindowInfo info;
    if (m_drawnWindow && !(host && host->DescribeDataWindow(m_drawnWindow, &info))) m_drawnWindow = nullptr;
    return m_drawnWindow;
}

void CppExpSetROI::RemoveDrawings()
{
    IExpSetupHost* host = GetExpSetupHost();
    QWidget* window = DrawnWindow();
    if (!host || !window) return;
    // Acts only if the window drawn on is still the active one, and below only if its picture
    // still has the detector's size.
    if (host->ActiveDataWindow() != window) return;
    IExpSetupHost::DataWindowInfo info;
    if (!host->DescribeDataWindow(window, &info) || info.width != ExpParam(EXP_XDIMDET) ||
        info.height != ExpParam(EXP_YDIMDET))
        return;
    host->RemoveDrawings(window);
}

// --- automation ---

com::HRESULT CppExpSetROI::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case kClearAllROIs:
        // Runs the button's own handler, so a call on a non-empty list goes through the same
        // confirmation.
        OnClearAll();
        return AnswerTrue(args);
    case kSelectImagingMode:
    case kSelectSpectroscopyMode:
        // The sheet never offers the mode choice.
        return AnswerTrue(args);
    case kUseSoftwareBinning:
        ClickCheckTo(IDC_SW_BINNING, args.Bool(0));
        return AnswerTrue(args);
    case kStoreROI: {
        // The number has to go first: OnPatternChange loads or empties the coordinate boxes and
        // would wipe arguments written before it. It also sets m_pattern, which Store uses to
        // choose between overwriting and adding.
        SetDlgItemInt(IDC_PATTERN, args.I2(0));
        OnPatternChange();
        SetEdit(IDC_X_START, args.I4(1));
        SetEdit(IDC_X_END, args.I4(2));
        SetEdit(IDC_X_GROUP, args.I2(3));
        SetEdit(IDC_Y_START, args.I4(4));
        // In strip mode the height comes from dy and y2 is not used: with y1 = 11 and dy = 20,
        // Store works out row 30 itself.
        SetEdit(IDC_Y_END, RoiMode() == 1 ? args.I2(6) : args.I4(5));
        SetEdit(IDC_Y_GROUP, args.I2(6));
        Store();
        return AnswerTrue(args);
    }
    default: return CExpSetPage::InvokeMember(member, kind, args);
    }
}
