// The "Virtual Chip" dialog and its automation object.
#include "hardware/diag/VirtualChipDlg.h"

#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/win32/CLocale.h"
#include "ui/InputHelpers.h"
#include "ui/MacroMap.h"
#include "ui/MessageReporter.h"
#include "ui/TypeLibIds.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

using namespace fw;

namespace {

// This code runs a dialog that defines a reduced chip size and one region with grouping for the
// controller's fast readout mode. OnInitDialog checks that the controller offers the mode and
// copies its settings into members; edits, spins and the list then change those members through
// OnCmdMsg and OnWndMsg. The chip size and the mode reach the controller at once, but the region
// only in OnDownload, after its checks. While m_writing is up, edit changes made by the code
// itself are ignored. Automation calls and macro playback drive the same controls, so they pass
// through the same handlers as a user's input.
const QString kPlacement = QStringLiteral("Virtual Chip");

// Some texts are fragments joined by the callers: 7391, 7398 and 7396 together read "X: Start of
// 700 is Out of Range (1 - 512)". The trailing blanks and the number and order of the %d fields
// are therefore part of the contract. An unknown id gives an empty string.
QString Text(unsigned id)
{
    switch (id) {
    case 3029:
        return QStringLiteral("Special Fast Readout Mode Is Not Available On This Controller Or Chip");
    case 3030:
        return QStringLiteral("Special Fast Readout Mode Is Only Available When In Frame Transfer Mode");
    case 3031:
        return QStringLiteral("X Dimension Must Be Between 1 And %d");
    case 3032:
        return QStringLiteral("ROI Pattern 1 Is Being Adjusted To Fit The Virtual Chip Definition. Continue?");
    case 7390:
        return QStringLiteral("Pattern %d Exists!  Overwrite It?");
    case 7391:
        return QStringLiteral("X: ");
    case 7392:
        return QStringLiteral("Y: ");
    case 7393:
        return QStringLiteral("Grouping %d to %d by %d Leaves %d Left Over.  These Will Not Be Used!  Continue?");
    case 7394:
        return QStringLiteral("Grouping of %d is Greater Than Selected Range of %d");
    case 7396:
        return QStringLiteral("of %d is Out of Range (1 - %d)");
    case 7397:
        return QStringLiteral("Group ");
    case 7398:
        return QStringLiteral("Start ");
    case 7399:
        return QStringLiteral("End ");
    default:
        return {};
    }
}

// Asked anew by each handler rather than kept, and it may be null, so callers test the result.
ControllerFunctionTable* Controller() { return GetCurrentController(); }

// The structure starts zeroed, so without a controller every field reads 0. Callers that must tell
// this from a real zero pass `available`.
ParamInfo Info(ControllerFunctionTable* c, int32_t id, bool* available = nullptr)
{
    ParamInfo info{};
    const bool ok = c && c->GetParamInfo(c, id, &info);
    if (available) *available = ok;
    return info;
}

// Gives 0 when there is no controller.
int32_t Long(ControllerFunctionTable* c, int32_t id)
{
    int32_t v = 0;
    if (c) c->GetParam(c, id, &v);
    return v;
}

// Both bounds are inclusive. The message gets only the value and the upper bound, as text 7396 has
// its lower bound of 1 written in; a call with another lower bound would need another text.
bool CheckRangeValue(int32_t value, int32_t low, int32_t high, unsigned formatId, unsigned label1, unsigned label2)
{
    if (value >= low && value <= high) return true;
    ReportMessage(SEV_INFORMATION, MSG_LITERAL, Text(label1) + Text(label2) + FormatMessageText(Text(formatId), value, high));
    return false;
}

// Skip test for the size and range entries of the macro table, whose settings have no use in
// normal mode. The casts are unchecked, so the table may serve only a CVirtualChipDlg.
bool SkipInNormalMode(ui::MacroRecorder& owner, const ui::MacroMapEntry&, std::uint32_t, int)
{
    return static_cast<CVirtualChipDlg&>(static_cast<ui::CQVDialog&>(owner)).IsNormalModeChecked();
}

// The order must be that of the parameters of SetXRange, and likewise below for SetYRange: start,
// end, group.
constexpr std::uint32_t kXRangeControls[] = {CVirtualChipDlg::IDC_XSTART, CVirtualChipDlg::IDC_XEND,
                                              CVirtualChipDlg::IDC_XGROUP};
constexpr std::uint32_t kYRangeControls[] = {CVirtualChipDlg::IDC_YSTART, CVirtualChipDlg::IDC_YEND,
                                              CVirtualChipDlg::IDC_YGROUP};

// The order is the one a playback needs. The mode comes first because switching it reloads the
// chip size, and the sizes come before the ranges because a new height clamps the Y start and end.
// Download is last, as it sends what the others have set. The method names must match those in
// kMembers.
constexpr ui::MacroMapEntry kEntries[] = {
    ui::MacroMapEntry{.firstId = IDCANCEL, .valueType = ui::MMT_CHECK, .argCount = 1,
                      .source = CVirtualChipDlg::IDC_HIGH_SPEED, .methodName = "SetHighSpeedMode",
                      .helpText = "true = high speed/false = normal"},
    ui::MacroMapEntry{.firstId = IDCANCEL, .valueType = ui::MMT_COMBO_DATA, .argCount = 1,
                      .source = CVirtualChipDlg::IDC_YDIM, .methodName = "SetYDim", .skipTest = &SkipInNormalMode},
    ui::MacroMapEntry{.firstId = IDCANCEL, .valueType = ui::MMT_EDIT_UINT, .argCount = 1,
                      .source = CVirtualChipDlg::IDC_XDIM, .methodName = "SetXDim", .skipTest = &SkipInNormalMode},
    ui::MacroMapEntry{.firstId = IDCANCEL, .valueType = ui::MMT_EDIT_UINT, .argCount = 3,
                      .sourcePointer = kXRangeControls, .methodName = "SetXRange",
                      .helpText = "x start, x end, x group", .skipTest = &SkipInNormalMode},
    ui::MacroMapEntry{.firstId = IDCANCEL, .valueType = ui::MMT_EDIT_UINT, .argCount = 3,
                      .sourcePointer = kYRangeControls, .methodName = "SetYRange",
                      .helpText = "y start, y end, y group", .skipTest = &SkipInNormalMode},
    ui::MacroMapEntry{.firstId = IDCANCEL, .methodName = "Download"},
    ui::MacroMapEnd()};

constexpr com::ParamInfo kBoolParam[] = {{"bHighSpeed", com::VT_BOOL}};
constexpr com::ParamInfo kLongParam[] = {{"value", com::VT_I4}};
constexpr com::ParamInfo kRangeParams[] = {{"start", com::VT_I4}, {"end", com::VT_I4}, {"group", com::VT_I4}};
// The numbers 101 to 106 are the cases of InvokeMember, which reads the arguments by position, so
// ids and parameter lists must change in both places together.
constexpr com::MemberInfo kMembers[] = {
    {"SetHighSpeedMode", 101, com::INVOKE_FUNC, com::VT_EMPTY, kBoolParam, "true = high speed/false = normal"},
    {"SetYDim", 102, com::INVOKE_FUNC, com::VT_EMPTY, kLongParam, "Virtual chip height"},
    {"SetXDim", 103, com::INVOKE_FUNC, com::VT_EMPTY, kLongParam, "Virtual chip width"},
    {"SetXRange", 104, com::INVOKE_FUNC, com::VT_EMPTY, kRangeParams, "x start, x end, x group"},
    {"SetYRange", 105, com::INVOKE_FUNC, com::VT_EMPTY, kRangeParams, "y start, y end, y group"},
    {"Download", 106, com::INVOKE_FUNC, com::VT_EMPTY, {}, "Download the virtual chip definition"},
};
const com::InterfaceInfo kInterface{"IVirtualChipUI", automation::LumetraGuid(0x0040, 8), "Virtual chip", kMembers,
                                    &ui::QVDialogInterface(), false};

struct SpinRow {
    UINT spin, edit;
};
// Ties each spin to the edit it steps. OnWndMsg looks up the sender here, and OnInitDialog walks
// the table to set the spins up.
constexpr SpinRow kSpins[] = {
    {CVirtualChipDlg::IDC_XDIM_SPIN, CVirtualChipDlg::IDC_XDIM},     {CVirtualChipDlg::IDC_XSTART_SPIN, CVirtualChipDlg::IDC_XSTART},
    {CVirtualChipDlg::IDC_XEND_SPIN, CVirtualChipDlg::IDC_XEND},     {CVirtualChipDlg::IDC_XGROUP_SPIN, CVirtualChipDlg::IDC_XGROUP},
    {CVirtualChipDlg::IDC_YSTART_SPIN, CVirtualChipDlg::IDC_YSTART}, {CVirtualChipDlg::IDC_YEND_SPIN, CVirtualChipDlg::IDC_YEND},
    {CVirtualChipDlg::IDC_YGROUP_SPIN, CVirtualChipDlg::IDC_YGROUP},
};

} // namespace

const ui::MacroMap CVirtualChipDlg::kMacroMap{kEntries, &ui::CQVDialog::kMacroMap};

CVirtualChipDlg::CVirtualChipDlg() : CQVDialog(&kInterface) {}

// The declaration is recorded at construction, so it stands in the macro before any call on the
// object.
CVirtualChipDlg::CVirtualChipDlg(CWnd* parent) : CQVDialog(IDD, parent, &kInterface)
{
    if (ui::IsMacroRecording()) {
        const com::Guid clsid = automation::UiClassGuid(8);
        RecordDeclaration(&clsid);
    }
}

void CVirtualChipDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Virtual Chip"));
    auto* layout = new QVBoxLayout(w);
    auto* modes = new QHBoxLayout;
    modes->addWidget(AddControl(IDC_HIGH_SPEED, new QRadioButton(QStringLiteral("High Speed Mode Enabled"), w)));
    modes->addWidget(AddControl(IDC_NORMAL, new QRadioButton(QStringLiteral("Normal Mode Enabled"), w)));
    layout->addLayout(modes);

    // The spin gets the edit as its buddy; the row is returned for the caller to place in its
    // grid.
    const auto editWithSpin = [this](QWidget* parent, UINT edit, UINT spin) {
        auto* row = new QHBoxLayout;
        auto* line = new QLineEdit(parent);
        row->addWidget(AddControl(edit, line));
        auto* stepper = new CSpinStepper(parent);
        stepper->SetBuddy(line);
        row->addWidget(AddControl(spin, stepper));
        return row;
    };
    auto* chip = new QGroupBox(QStringLiteral("Virtual Chip Definition"), w);
    auto* chipGrid = new QGridLayout(chip);
    chipGrid->addWidget(new QLabel(QStringLiteral("Chip X Dimension :"), chip), 0, 0);
    chipGrid->addLayout(editWithSpin(chip, IDC_XDIM, IDC_XDIM_SPIN), 0, 1);
    chipGrid->addWidget(AddControl(IDC_YDIM_LABEL, new QLabel(QStringLiteral("Chip Y Dimension :"), chip)), 1, 0);
    chipGrid->addWidget(AddControl(IDC_YDIM, new QComboBox(chip)), 1, 1);
    layout->addWidget(chip);

    auto* roi = new QGroupBox(QStringLiteral("Region Of Interest"), w);
    auto* grid = new QGridLayout(roi);
    // The label stands in the given column and the edit with its spin in the next one, so X fills
    // columns 0 and 1 and Y columns 2 and 3. Y End, at row 1 and column 2, has its edit in column
    // 3.
    const struct {
        const char* label;
        UINT edit, spin;
        int row, column;
    } cells[] = {
        {"X Start :", IDC_XSTART, IDC_XSTART_SPIN, 0, 0}, {"Y Start :", IDC_YSTART, IDC_YSTART_SPIN, 0, 2},
        {"X End :", IDC_XEND, IDC_XEND_SPIN, 1, 0},       {"Y End :", IDC_YEND, IDC_YEND_SPIN, 1, 2},
        {"X Group :", IDC_XGROUP, IDC_XGROUP_SPIN, 2, 0}, {"Y Group :", IDC_YGROUP, IDC_YGROUP_SPIN, 2, 2},
    };
    for (const auto& c : cells) {
        grid->addWidget(new QLabel(QString::fromLatin1(c.label), roi), c.row, c.column);
        grid->addLayout(editWithSpin(roi, c.edit, c.spin), c.row, c.column + 1);
    }
    grid->addWidget(AddControl(IDC_DEFAULTS, new QPushButton(QStringLiteral("Load Default Values"), roi)), 3, 0, 1, 4);
    layout->addWidget(roi);

    layout->addWidget(AddControl(
        IDC_DOWNLOAD,
        new QPushButton(QStringLiteral("Download Virtual Chip Definition\n( Calculates New Readout Time )"), w)));
    auto* readouts = new QGridLayout;
    const struct {
        const char* label;
        UINT id;
    } statics[] = {{"Readout Time", IDC_READOUT}, {"Exposure", IDC_EXPOSURE}, {"Shutter Compensation", IDC_SHUTTER}};
    for (int i = 0; i < 3; ++i) {
        readouts->addWidget(new QLabel(QString::fromLatin1(statics[i].label), w), 0, i);
        // The X text is a placeholder until Readouts writes the times.
        readouts->addWidget(AddControl(statics[i].id, new QLabel(QStringLiteral("XXXXXXXXXXXXX"), w)), 1, i);
    }
    layout->addLayout(readouts);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(AddControl(IDCANCEL, new QPushButton(QStringLiteral("Close"), w)));
    layout->addLayout(bottom);
    // Enter in a region box keeps what was typed: no button here is what Enter means (Qt
    // would make the first, Load Default Values, the default and reset every box).
    for (QPushButton* b : w->findChildren<QPushButton*>())
        b->setAutoDefault(false);
}

// These spins report steps, not positions: each rests at 0 and OnWndMsg adds its offset to the
// member. The range stays inside 16 signed bits, which is what OnWndMsg takes from the message.
// The acceleration pairs follow the Win32 spin control: steps of 1 at first, 10 after three
// seconds and 100 after six.
void CVirtualChipDlg::SetupSpin(UINT id)
{
    if (CSpinStepper* s = Stepper(id)) {
        s->SetRelative(true);
        s->SetRange32(-32000, 32000);
        s->SetAccel({{0, 1}, {3, 10}, {6, 100}});
        s->SetPos32(0);
    }
}

// The close is posted rather than carried out here, because the callers are still inside
// OnInitDialog; it takes effect once the message is fetched.
void CVirtualChipDlg::CloseAtOnce()
{
    m_closing = true;
    PostMessage(WM_CLOSE);
}

BOOL CVirtualChipDlg::OnInitDialog()
{
    CQVDialog::OnInitDialog();
    ControllerFunctionTable* c = Controller();
    if (!c) {
        CloseAtOnce();
        return TRUE;
    }
    // The X dimension is queried with the fast mode switched on for a moment, and the mode found
    // at opening is put back before either error exit below. Without the restore, a refused dialog
    // would leave the controller in another mode.
    const int32_t fastAtOpen = Long(c, ostrel::EXP_SPECIAL_FAST_RDOUT);
    c->SetParam(c, ostrel::EXP_SPECIAL_FAST_RDOUT, 1);
    bool available = false;
    ParamInfo xInfo = Info(c, ostrel::EXP_SPCL_FAST_X_DIM, &available);
    c->SetParam(c, ostrel::EXP_SPECIAL_FAST_RDOUT, fastAtOpen);
    if (!available) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, Text(3029));
        CloseAtOnce();
        return TRUE;
    }
    if (c->GetReadoutMode(c) != 2) {
        ReportMessage(SEV_ERROR, MSG_LITERAL, Text(3030));
        CloseAtOnce();
        return TRUE;
    }
    m_xDimMax = static_cast<int32_t>(xInfo.maximum);
    // Fits the current width into 1 to the maximum: 600 with a maximum of 512 becomes 512, and a
    // reported 0 becomes 1.
    m_xDim = std::max(std::min(static_cast<int32_t>(xInfo.current), m_xDimMax), 1);
    m_xLimit = m_xDim;
    m_xDimMin = std::max(std::min(static_cast<int32_t>(xInfo.minimum), m_xDimMax), 1);
    SetupSpin(IDC_XDIM_SPIN);
    // Without the flag this write would reach OnXDimensionChange and send the width back to the
    // controller.
    m_writing = true;
    SetDlgItemInt(IDC_XDIM, m_xDim, false);
    m_writing = false;

    // Setting the radio buttons does not run their click handlers, so the matching one is called
    // by hand. It tests the button's state, so the buttons must be set first. The mode found here
    // is remembered for OnCancel.
    if (Info(c, ostrel::EXP_SPECIAL_FAST_RDOUT).current != 0) {
        CheckDlgButton(IDC_HIGH_SPEED, 1);
        CheckDlgButton(IDC_NORMAL, 0);
        OnHighSpeedMode();
        m_highSpeedAtOpen = true;
    } else {
        CheckDlgButton(IDC_HIGH_SPEED, 0);
        CheckDlgButton(IDC_NORMAL, 1);
        OnNormalMode();
        m_highSpeedAtOpen = false;
    }
    // Has to come before the region is read, since the fallback and the clamping below use the
    // height it stores in m_yDim.
    FillYDimensionList();

    int32_t rect[4] = {};
    int32_t xGroup = 1, yGroup = 1;
    // When pattern 1 cannot be read, the region becomes the whole chip without grouping.
    if (!c->GetRoiWithBinning(c, rect, &xGroup, &yGroup, 1)) {
        m_xStart = 1, m_xEnd = m_xDim, m_xGroup = 1, m_yStart = 1, m_yEnd = m_yDim, m_yGroup = 1;
    } else {
        // rect: y start, x start, y end, x end.
        m_yStart = rect[0], m_xStart = rect[1], m_yEnd = rect[2], m_xEnd = rect[3];
        // A group below 1 is taken as 1: the trim divides by it.
        m_xGroup = std::max(xGroup, 1);
        m_yGroup = std::max(yGroup, 1);
        // Only ends beyond the chip raise the warning. With a width of 512, a region of 1 to 600
        // grouped by 10 is first cut to 512 and then trimmed to 510; the trim itself is silent
        // because it gets no text ids.
        bool lowered = false;
        for (int32_t* v : {&m_xStart, &m_xEnd})
            if (*v > m_xDim) *v = m_xDim, lowered = true;
        for (int32_t* v : {&m_yStart, &m_yEnd})
            if (*v > m_yDim) *v = m_yDim, lowered = true;
        TrimRangeToGroup(m_xStart, m_xEnd, m_xGroup, 0, 0);
        TrimRangeToGroup(m_yStart, m_yEnd, m_yGroup, 0, 0);
        if (lowered) ReportMessage(SEV_WARNING, MSG_LITERAL, Text(3032));
    }
    for (const SpinRow& s : kSpins)
        if (s.spin != IDC_XDIM_SPIN) SetupSpin(s.spin);
    WriteRegion();
    Readouts();
    PlaceByName(kPlacement);
    m_downloaded = false;
    return TRUE;
}

// The flag keeps these six writes from coming back through OnRegionEdit. It is a plain bool that
// is lowered at the end, so this must not be called from inside another stretch that still relies
// on it.
void CVirtualChipDlg::WriteRegion()
{
    m_writing = true;
    SetDlgItemInt(IDC_XSTART, m_xStart, false);
    SetDlgItemInt(IDC_XEND, m_xEnd, false);
    SetDlgItemInt(IDC_XGROUP, m_xGroup, false);
    SetDlgItemInt(IDC_YSTART, m_yStart, false);
    SetDlgItemInt(IDC_YEND, m_yEnd, false);
    SetDlgItemInt(IDC_YGROUP, m_yGroup, false);
    m_writing = false;
}

bool CVirtualChipDlg::IsNormalModeChecked() const { return IsDlgButtonChecked(IDC_NORMAL) != 0; }

// The two mode buttons and Close are left out of the list, so the user can still switch back or
// leave when all else is disabled.
void CVirtualChipDlg::EnableChipControls(bool enable)
{
    for (UINT id : {IDC_YDIM, IDC_YDIM_LABEL, IDC_XDIM, IDC_XDIM_SPIN, IDC_XSTART, IDC_XSTART_SPIN, IDC_XEND,
                    IDC_XEND_SPIN, IDC_XGROUP, IDC_XGROUP_SPIN, IDC_YSTART, IDC_YSTART_SPIN, IDC_YEND, IDC_YEND_SPIN,
                    IDC_YGROUP, IDC_YGROUP_SPIN, IDC_DEFAULTS, IDC_DOWNLOAD, IDC_READOUT, IDC_EXPOSURE, IDC_SHUTTER})
        EnableControl(id, enable);
}

void CVirtualChipDlg::OnHighSpeedMode()
{
    if (!IsDlgButtonChecked(IDC_HIGH_SPEED)) return;
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // The mode is switched on before the X dimension is queried, for the same reason as in the
    // probe of OnInitDialog. The Y list is filled after the controls are enabled, because it may
    // have to disable itself again.
    c->SetParam(c, ostrel::EXP_SPECIAL_FAST_RDOUT, 1);
    EnableChipControls(true);
    const ParamInfo x = Info(c, ostrel::EXP_SPCL_FAST_X_DIM);
    m_xDim = static_cast<int32_t>(x.current);
    m_xLimit = m_xDim;
    m_xDimMin = static_cast<int32_t>(x.minimum);
    m_xDimMax = static_cast<int32_t>(x.maximum);
    FillYDimensionList();
    m_writing = true;
    SetDlgItemInt(IDC_XDIM, m_xDim, false);
    m_writing = false;
}

// The region and width members keep their values, so they are not lost by switching the mode.
void CVirtualChipDlg::OnNormalMode()
{
    if (!IsDlgButtonChecked(IDC_NORMAL)) return;
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    c->SetParam(c, ostrel::EXP_SPECIAL_FAST_RDOUT, 0);
    EnableChipControls(false);
    FillYDimensionList();
}

void CVirtualChipDlg::FillYDimensionList()
{
    ControllerFunctionTable* c = Controller();
    bool available = false;
    const ParamInfo info = Info(c, ostrel::EXP_SPCL_FAST_Y_DIM, &available);
    if (!available) {
        EnableControl(IDC_YDIM_LABEL, false);
        EnableControl(IDC_YDIM, false);
        return;
    }
    CComboBox list = ComboBox(IDC_YDIM);
    list.ResetContent();
    for (int32_t i = 0; i < info.count; ++i) {
        int32_t value = 0;
        // A value the controller does not give is left out of the list. The height is kept as item
        // data, so OnYDimensionChange need not parse the text.
        if (!c->GetEnumValue(c, ostrel::EXP_SPCL_FAST_Y_DIM, i, &value)) continue;
        const int item = list.AddString(QString::fromStdString(win32::FormatC("%d", int(value))));
        list.SetItemData(item, value);
    }
    // The list position serves as the controller's index, here and in OnYDimensionChange, so the
    // items must stay in the controller's order and may not be sorted.
    list.SetCurSel(Long(c, ostrel::EXP_SPCL_FAST_Y_INDEX));
    // Selecting by code sends no change notice, so the handler is called to bring m_yDim and the
    // limits into step.
    OnYDimensionChange();
    // With fewer than two heights there is nothing to choose.
    EnableControl(IDC_YDIM, info.count >= 2);
}

// Takes the selected height, sends its index to the controller and fits the Y start and end to it.
// Going from 512 to 128 turns a region of 200 to 512 into 128 to 128. The group is left alone;
// OnDownload checks it.
void CVirtualChipDlg::OnYDimensionChange()
{
    CComboBox list = ComboBox(IDC_YDIM);
    const int item = list.GetCurSel();
    // No selection, or item data of -1, the list's error value, leaves everything unchanged.
    if (item < 0 || list.GetItemData(item) == -1) return;
    m_yDim = static_cast<int32_t>(list.GetItemData(item));
    if (ControllerFunctionTable* c = Controller()) c->SetParam(c, ostrel::EXP_SPCL_FAST_Y_INDEX, item);
    m_yLimit = m_yDim;
    m_yMin = 1;
    m_writing = true;
    for (auto [value, edit] : {std::pair{&m_yStart, IDC_YSTART}, std::pair{&m_yEnd, IDC_YEND}}) {
        // The inner max keeps the upper bound from falling below the lower one, for which
        // std::clamp is undefined.
        const int32_t fitted = std::clamp(*value, m_yMin, std::max(m_yLimit, m_yMin));
        if (fitted != *value) {
            *value = fitted;
            SetDlgItemInt(edit, fitted, false);
        }
    }
    m_writing = false;
}

// Runs on each change of the text, so each valid keystroke goes to the controller at once.
// Anything else, an emptied box included, is reported and the last good width is written back.
void CVirtualChipDlg::OnXDimensionChange()
{
    // This is the echo of the write at the end of this method; the flag is used up by that one
    // change.
    if (m_rewritingX) {
        m_rewritingX = false;
        return;
    }
    long value = 0;
    bool ok = false;
    value = GetDlgItemInt(IDC_XDIM, &ok, true);
    if (ok && value >= 1 && value <= m_xDimMax) {
        m_xDim = static_cast<int32_t>(value);
        m_xLimit = m_xDim;
        if (ControllerFunctionTable* c = Controller()) c->SetParam(c, ostrel::EXP_SPCL_FAST_X_DIM, m_xDim);
        return;
    }
    ReportMessage(SEV_WARNING, MSG_LITERAL, FormatMessageText(Text(3031), m_xDimMax));
    // Raised before the write, as the change notice arrives during it.
    m_rewritingX = true;
    SetDlgItemInt(IDC_XDIM, m_xDim, true);
}

// Stores the number without a range check, since it may be half typed: 128 passes through 1 and
// 12. Text that is no number leaves the member at its last value. OnDownload does the checking.
void CVirtualChipDlg::OnRegionEdit(UINT id)
{
    int32_t value = 0;
    if (!::GetDlgItemLong(this, id, value, true)) return;
    switch (id) {
    case IDC_XSTART:
        m_xStart = value;
        break;
    case IDC_XEND:
        m_xEnd = value;
        break;
    case IDC_XGROUP:
        m_xGroup = value;
        break;
    case IDC_YSTART:
        m_yStart = value;
        break;
    case IDC_YEND:
        m_yEnd = value;
        break;
    case IDC_YGROUP:
        m_yGroup = value;
        break;
    default:
        break;
    }
}

// Uses the limits of the chip size now set; the controller gets nothing until a download.
void CVirtualChipDlg::OnLoadDefaults()
{
    m_xStart = 1, m_xEnd = m_xLimit, m_xGroup = 1, m_yStart = 1, m_yEnd = m_yLimit, m_yGroup = 1;
    WriteRegion();
}

// Shortens the range to a whole number of groups by lowering its end: 1 to 512 by 10 leaves 2
// over, so the end becomes 510. With both ids given the user is asked first, and a refusal leaves
// the end alone and answers false. With ids of 0 it trims without asking. OnDownload puts start
// and end in order before calling.
bool CVirtualChipDlg::TrimRangeToGroup(int32_t start, int32_t& end, int32_t group, unsigned formatId, unsigned labelId)
{
    // A group of 0 would divide by zero in the next line.
    if (group < 1) group = 1;
    const int32_t left = (end - start + 1) % group;
    if (left == 0) return true;
    bool yes = true;
    if (formatId && labelId)
        yes = ReportMessage(SEV_WARNING, MSG_LITERAL,
                            Text(labelId) + FormatMessageText(Text(formatId), start, end, group, left)) != 0;
    if (yes) end -= left;
    return yes;
}

void CVirtualChipDlg::OnDownload()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    // A refusal to overwrite drops the edits and shows the region the controller holds in pattern
    // 1, if it can be read.
    if (!ReportMessage(SEV_WARNING, MSG_LITERAL, FormatMessageText(Text(7390), 1))) {
        int32_t rect[4] = {};
        int32_t xGroup = 1, yGroup = 1;
        if (c->GetRoiWithBinning(c, rect, &xGroup, &yGroup, 1)) {
            m_yStart = rect[0], m_xStart = rect[1], m_yEnd = rect[2], m_xEnd = rect[3];
            m_xGroup = xGroup, m_yGroup = yGroup;
            WriteRegion();
        }
        return;
    }
    // Ends typed in reverse are exchanged rather than refused; the boxes show it once they are
    // rewritten below.
    if (m_xStart > m_xEnd) std::swap(m_xStart, m_xEnd);
    if (m_yStart > m_yEnd) std::swap(m_yStart, m_yEnd);
    if (m_xGroup < 1 || m_xGroup > m_xLimit) {
        ReportMessage(SEV_INFORMATION, MSG_LITERAL,
                      Text(7391) + Text(7397) + FormatMessageText(Text(7396), m_xGroup, m_xLimit));
        return;
    }
    if (!CheckRangeValue(m_xStart, 1, m_xLimit, 7396, 7391, 7398)) return;
    if (!CheckRangeValue(m_xEnd, 1, m_xLimit, 7396, 7391, 7399)) return;
    // A group no longer than the range guarantees that at least one whole group is left after the
    // trim. For 1 to 10 a group of 16 is refused here.
    if (!CheckRangeValue(m_xGroup, 1, m_xEnd - m_xStart + 1, 7394, 7391, 7397)) return;
    const bool xKept = TrimRangeToGroup(m_xStart, m_xEnd, m_xGroup, 7393, 7391);
    // Written back even when the trim was refused, because the exchange above may have altered the
    // members.
    m_writing = true;
    SetDlgItemInt(IDC_XSTART, m_xStart, false);
    SetDlgItemInt(IDC_XEND, m_xEnd, false);
    m_writing = false;
    if (!xKept) return;
    // X is settled before Y is looked at, so an error in Y leaves an X range that is already
    // ordered and trimmed. The Y group needs no check of its own against the chip, since the range
    // it is compared with lies within the limit.
    if (!CheckRangeValue(m_yStart, 1, m_yLimit, 7396, 7392, 7398)) return;
    if (!CheckRangeValue(m_yEnd, 1, m_yLimit, 7396, 7392, 7399)) return;
    if (!CheckRangeValue(m_yGroup, 1, m_yEnd - m_yStart + 1, 7394, 7392, 7397)) return;
    const bool yKept = TrimRangeToGroup(m_yStart, m_yEnd, m_yGroup, 7393, 7392);
    m_writing = true;
    SetDlgItemInt(IDC_YSTART, m_yStart, false);
    SetDlgItemInt(IDC_YEND, m_yEnd, false);
    m_writing = false;
    if (!yKept) return;

    // All checks are behind us here, so a refused region leaves the controller's pattern
    // untouched. The region calls stand between begin and end.
    c->BeginRoiDownload(c);
    c->PrepareRoiDownload(c);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    c->SetXBinning(c, m_xGroup);
    c->SetYBinning(c, m_yGroup);
    // The order is Y start, X start, Y end, X end, the same as in the array that GetRoiWithBinning
    // fills.
    c->AddRoi(c, m_yStart, m_xStart, m_yEnd, m_xEnd);
    c->EndRoiDownload(c);
    // The old times are cleared so that they do not stand beside the new region while the setup
    // runs. Readouts must follow SetupExperiment to show the times that belong to the new
    // definition.
    for (UINT id : {IDC_READOUT, IDC_EXPOSURE, IDC_SHUTTER}) SetDlgItemText(id, QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    c->SetupExperiment(c);
    // Qt stacks override cursors, so each one set needs its own restore.
    QApplication::restoreOverrideCursor();
    Readouts();
    // Tells OnCancel that pattern 1 no longer holds what it held at opening.
    m_downloaded = true;
}

void CVirtualChipDlg::Readouts()
{
    ControllerFunctionTable* c = Controller();
    if (!c) return;
    double readout = 0, exposure = 0, shutter = 0;
    c->GetDoubleParam(c, ostrel::EXP_READOUT_TIME, &readout);
    c->GetDoubleParam(c, OSTREL_PARAM_ET_ACTUAL, &exposure);
    c->GetDoubleParam(c, ostrel::EXP_SHUTTER_COMP_TIME_MS, &shutter);
    SetDlgItemText(IDC_READOUT, QString::fromStdString(win32::FormatC("%g ms", readout)));
    // The exposure is multiplied by 1000 for display, so 0.05 shows as 50 ms; the other two values
    // are shown as they come.
    SetDlgItemText(IDC_EXPOSURE, QString::fromStdString(win32::FormatC("%g ms", exposure * 1000.0)));
    SetDlgItemText(IDC_SHUTTER, QString::fromStdString(win32::FormatC("%g ms", shutter)));
}

// Edit changes are taken only while m_writing is down. Every message goes on to the base class as
// well, handled here or not, so the base also sees the clicks this class acts on.
BOOL CVirtualChipDlg::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (!pHandlerInfo && IsWindow()) {
        if (nCode == BN_CLICKED) {
            switch (nID) {
            case IDC_HIGH_SPEED:
                OnHighSpeedMode();
                break;
            case IDC_NORMAL:
                OnNormalMode();
                break;
            case IDC_DEFAULTS:
                OnLoadDefaults();
                break;
            case IDC_DOWNLOAD:
                OnDownload();
                break;
            default:
                break;
            }
        } else if (nCode == CBN_SELCHANGE && nID == IDC_YDIM) {
            OnYDimensionChange();
        } else if (nCode == EN_CHANGE && !m_writing) {
            if (nID == IDC_XDIM)
                OnXDimensionChange();
            else if (nID == IDC_XSTART || nID == IDC_XEND || nID == IDC_XGROUP || nID == IDC_YSTART ||
                     nID == IDC_YEND || nID == IDC_YGROUP)
                OnRegionEdit(nID);
        }
    }
    return CQVDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Turns a spin's step into a new value for its edit. The member is only read here; the edit's
// change handler stores the result.
BOOL CVirtualChipDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_VSCROLL) {
        for (const SpinRow& s : kSpins) {
            CSpinStepper* spin = Stepper(s.spin);
            if (!spin || static_cast<QWidget*>(spin) != reinterpret_cast<QWidget*>(lParam)) continue;
            // The high word is a signed step: 0xFFFF means one down.
            const int step = static_cast<int16_t>(HIWORD(wParam));
            int32_t* member = nullptr;
            int32_t low = 1, high = 1;
            switch (s.spin) {
            case IDC_XDIM_SPIN:
                member = &m_xDim, low = m_xDimMin, high = m_xDimMax;
                break;
            case IDC_XSTART_SPIN:
                member = &m_xStart, low = m_xDimMin, high = m_xLimit;
                break;
            case IDC_XEND_SPIN:
                member = &m_xEnd, low = m_xDimMin, high = m_xLimit;
                break;
            case IDC_XGROUP_SPIN:
                member = &m_xGroup, low = 1, high = m_xLimit;
                break;
            case IDC_YSTART_SPIN:
                member = &m_yStart, low = m_yMin, high = m_yLimit;
                break;
            case IDC_YEND_SPIN:
                member = &m_yEnd, low = m_yMin, high = m_yLimit;
                break;
            default:
                member = &m_yGroup, low = 1, high = m_yLimit;
                break;
            }
            // A start of 5 with a step of 10 gives 15, or 12 if that is the limit. The inner max
            // keeps the bounds in order for std::clamp.
            const int32_t value = std::clamp(*member + step, low, std::max(low, high));
            // The edit's change handler takes the value, as a typed one.
            SetDlgItemInt(s.edit, value, false);
            // Back to 0, so that the next message again carries only the new step.
            spin->SetPos32(0);
            if (pResult) *pResult = 0;
            return TRUE;
        }
    }
    return CQVDialog::OnWndMsg(message, wParam, lParam, pResult);
}

// Puts the run's own regions back, but only when the controller is left in normal mode and this
// dialog downloaded a region or found the fast mode on. Left in the fast mode, the controller
// keeps the definition. The settings service may be absent.
void CVirtualChipDlg::OnCancel()
{
    ControllerFunctionTable* c = Controller();
    if (c && Long(c, ostrel::EXP_SPECIAL_FAST_RDOUT) == 0 && (m_downloaded || m_highSpeedAtOpen))
        if (hw::IExperimentSettings* settings = hw::Services().settings) settings->DownloadRunRois(c);
    CQVDialog::OnCancel();
}

// The buttons are set before the click because the handlers return at once when their own button
// is not checked.
void CVirtualChipDlg::SetHighSpeedMode(bool on)
{
    CheckDlgButton(IDC_HIGH_SPEED, on ? 1 : 0);
    CheckDlgButton(IDC_NORMAL, on ? 0 : 1);
    ClickControl(on ? IDC_HIGH_SPEED : IDC_NORMAL);
}

// A height that is not in the list changes nothing. The handler is called here because selecting
// by code does not notify.
void CVirtualChipDlg::SetYDim(int32_t height)
{
    if (::SelectComboItemByData(ComboBox(IDC_YDIM), height)) OnYDimensionChange();
}

// Written without m_writing, so OnXDimensionChange checks the width and sends it as if it were
// typed.
void CVirtualChipDlg::SetXDim(int32_t width) { SetDlgItemInt(IDC_XDIM, width, true); }

// Each write goes through OnRegionEdit into its member. An impossible range is not refused here
// but in Download.
void CVirtualChipDlg::SetXRange(int32_t start, int32_t end, int32_t group)
{
    SetDlgItemInt(IDC_XSTART, start, true);
    SetDlgItemInt(IDC_XEND, end, true);
    SetDlgItemInt(IDC_XGROUP, group, true);
}

void CVirtualChipDlg::SetYRange(int32_t start, int32_t end, int32_t group)
{
    SetDlgItemInt(IDC_YSTART, start, true);
    SetDlgItemInt(IDC_YEND, end, true);
    SetDlgItemInt(IDC_YGROUP, group, true);
}

// Takes the same path as the button, with its overwrite question and range messages.
void CVirtualChipDlg::Download() { ClickControl(IDC_DOWNLOAD); }

// Ids outside this class's own go to the base class, whose interface kInterface extends.
com::HRESULT CVirtualChipDlg::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    switch (member.memid) {
    case 101:
        SetHighSpeedMode(args.Bool(0));
        return com::S_OK;
    case 102:
        SetYDim(args.I4(0));
        return com::S_OK;
    case 103:
        SetXDim(args.I4(0));
        return com::S_OK;
    case 104:
        SetXRange(args.I4(0), args.I4(1), args.I4(2));
        return com::S_OK;
    case 105:
        SetYRange(args.I4(0), args.I4(1), args.I4(2));
        return com::S_OK;
    case 106:
        Download();
        return com::S_OK;
    default:
        return CQVDialog::InvokeMember(member, kind, args);
    }
}
