/*
 * Edits one pulser record, m_pulser, on three pages and sends it to the generator as parameter
 * writes followed by process steps. InitializeSheet adds the pages, takes a Strobix generator and
 * prepares the record. OK and a script's Download both send and then store through ApplySettings,
 * while the Download button only sends. DownloadSettings is static and works on whichever record
 * it is given. ReadStrobixNvramCalibration stands apart from the sheet: it checks a block read
 * from the generator and passes its values to the library.
 */
#include "timing/StrobixSheet.h"

#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "libs/nvram/Nvram.h"
#include "libs/ostrel/OstrelApi.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/ActivePulser.h"
#include "timing/GenPulsing.h"
#include "timing/GenTriggers.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"
#include "ui/RegistryHelpers.h"
#include "ui/WindowPlacement.h"

#include <QBoxLayout>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>

namespace timing {

IMPLEMENT_DYNAMIC(CStrobixSheet, CTGGenSheet)

namespace {

const char* const kSheetName = "Strobix";

// The order counts: TypeCodes finds SetPulsesPerExposure by its index, 9, so a name inserted
// before it would shift the type to the wrong method. The macro entries and the automation members
// are both built from this list.
const std::vector<const char*> kMethods = {
    "SelectPort",          "SetPortAddress",        "SetAuxDelayTime",       "SetAnticipator",
    "SetAnticipatorTime",  "SetBracketPulse",       "SetBracketStartType",   "SetGatingMode",
    "SetPulsingMode",      "SetPulsesPerExposure",  "SetBurstPeriod",        "SetBurstMode",
    "SetBurstNumPulses",   "SetContPulseDelay",     "SetContPulseWidth",     "SetNumShots",
    "SetSeqPulseDelayStart", "SetSeqPulseDelayEnd", "SetSeqPulseWidthStart", "SetSeqPulseWidthEnd",
    "SetIncrementType",    "SetExpFastTimeConst",   "SetExpFastAmplitude",   "SetExpSlowTimeConst",
    "SetExpSlowAmplitude", "SetAccumRepWidthDelay", "SetCheckWidthDelay",    "SetSaveSeqToFile",
    "SetUseDefaultSeqFileName", "SetSequenceFileName", "SetDisplayOverwriteMsg", "SetDisplayFileSavedMsg",
    "SetTriggerMode",      "SetExtTrigSlope",       "SetExtTrigTerm",        "SetExtTrigCoupling",
    "SetPulseDelayFrom",   "SetExtTrigThreshold",   "SetIntTrigFrequency",
};

std::vector<std::uint32_t> TypeCodes()
{
    std::vector<std::uint32_t> codes(kMethods.size(), 0);
    codes[9] = ui::MMT_U16; // pulses per exposure
    return codes;
}

const std::vector<ui::MacroMapEntry>& Entries()
{
    static const std::vector<ui::MacroMapEntry> entries = CTGGenSheet::BuildModelMacroEntries(
    kMethods, TypeCodes(),
    {{fw::IDOK, "Download", "Send All Settings To Strobix"},
     {CStrobixSheet::IDC_DOWNLOAD, "Download", "Send All Settings To Strobix"}});
    return entries;
}

constexpr com::ParamInfo kNoArgs[] = {{"", com::VT_EMPTY}};

const std::vector<com::MemberInfo>& MemberList()
{
    static const std::vector<com::MemberInfo> members = CTGGenSheet::BuildMembers({"Download"}, kMethods);
    return members;
}
const com::InterfaceInfo& InterfaceOf()
{
    static const com::InterfaceInfo info{"IStrobixSetupUI", automation::UiClassGuid(CStrobixSheet::kClassIndex),
                                     "Strobix set-up sheet", MemberList(), &ui::QVPropSheetInterface(), false};
    return info;
}

void SetU(uint32_t g, int32_t id, int64_t value)
{
    // Cuts the value to 32 bits, so -1 is sent as 0xFFFFFFFF. The library's result is dropped,
    // here and in SetD: a refused value does not by itself make DownloadSettings fail.
    TG().QVTG_SetULongParam(g, id, uintptr_t(uint32_t(value)), 0);
}
void SetD(uint32_t g, int32_t id, double value)
{
    TG().QVTG_SetDoubleParam(g, id, value, 0);
}
bool Run(uint32_t g, int32_t step)
{
    return TG().QVTG_Process(g, step) != 0;
}

void ShowDownloadError(const PulserInstance* record)
{
    const QString text = QStringLiteral("Error Downloading To %1").arg(record ? record->name : QString());
    hw::ShowHardwareMessage(0, text.toLocal8Bit().constData());
}

} // namespace

const ui::MacroMap& CStrobixSheet::MacroMapOf()
{
    static const ui::MacroMap map{Entries().data(), &ui::CQVPropSheet::kMacroMap};
    return map;
}

const com::InterfaceInfo& CStrobixSheet::Interface() { return InterfaceOf(); }

CStrobixSheet::CStrobixSheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage)
    : CTGGenSheet(caption, parent, firstPage, &InterfaceOf())
{
    InitializeSheet();
}

CStrobixSheet::CStrobixSheet() : CStrobixSheet(QString::fromLatin1(kSheetName), fw::AfxGetMainWnd(), 0)
{
    CreateForAutomation();
}

CStrobixSheet::~CStrobixSheet()
{
    // The pages are members and are destroyed before the base class destructor runs, so they are
    // taken out of the sheet first; otherwise the base could be left with dangling pointers.
    RemoveOwnedPages({m_triggers.get(), m_gating.get(), m_aux.get()});
}

void CStrobixSheet::InitializeSheet()
{
    m_triggers = std::make_unique<CTGGenTriggers>(0);
    m_gating = std::make_unique<CTGGenPulsing>(0);
    m_aux = std::make_unique<CTGAuxTrigOut>(this);
    RemoveApplyButton();
    AddPage(m_triggers.get());
    AddPage(m_gating.get());
    AddPage(m_aux.get());
    // Without a generator the sheet keeps its pages and skips the steps that prepare m_pulser.
    if (!TakeGenerator(QV_STROBIX)) return;
    SeedSequence(true);
    LoadPulserLimits(m_pulser);
    BringPortInLine(false);
}

fw::BOOL CStrobixSheet::OnInitDialog()
{
    CTGGenSheet::OnInitDialog();
    DeclareWhileRecording(kClassIndex);
    LayOutButtonRow();
    RestorePlacement(kSheetName);
    // Sends and records without ApplySettings, so the settings reach the generator but are not
    // stored by this button.
    MapCommand(IDC_DOWNLOAD, [this] {
        Download();
        KeepRecordedSession();
    });
    return TRUE;
}

void CStrobixSheet::LayOutButtonRow()
{
    QWidget* window = GetSafeHwnd();
    auto* column = window ? qobject_cast<QBoxLayout*>(window->layout()) : nullptr;
    QPushButton* ok = GetButton(fw::IDOK);
    if (!column || !ok) return;
    QBoxLayout* row = nullptr;
    for (int i = 0; i < column->count() && !row; ++i)
        if (auto* l = qobject_cast<QBoxLayout*>(column->itemAt(i)->layout()); l && l->indexOf(ok) >= 0)
            row = l;
    if (!row) return;
    // OK, Cancel and Help share the row in three equal widths, one gap apart and one gap
    // from the sheet's edges.
    const int gap = column->contentsMargins().left();
    // Runs backwards because takeAt shifts the later items down; takeAt also gives up ownership,
    // so each spacer must be deleted here.
    for (int i = row->count() - 1; i >= 0; --i)
        if (row->itemAt(i)->spacerItem()) delete row->takeAt(i);
    row->setSpacing(gap);
    int widest = 0;
    for (fw::UINT id : {fw::UINT(fw::IDOK), fw::UINT(fw::IDCANCEL), fw::ID_HELP})
        if (QPushButton* b = GetButton(id)) widest = std::max(widest, b->sizeHint().width());
    // Needs the widest hint from the first pass. Ignored makes the layout disregard each hint, and
    // equal stretch then gives equal widths; with hints of 60, 75 and 70 none goes below 75, so no
    // caption is cut.
    for (fw::UINT id : {fw::UINT(fw::IDOK), fw::UINT(fw::IDCANCEL), fw::ID_HELP})
        if (QPushButton* b = GetButton(id)) {
            b->setMinimumWidth(widest);
            b->setSizePolicy(QSizePolicy::Ignored, b->sizePolicy().verticalPolicy());
            row->setStretchFactor(b, 1);
        }
}

bool CStrobixSheet::Download()
{
    WaitCursor wait(true);
    const bool ok = DownloadSettings(m_pulser, true, true);
    SetCancelText(QStringLiteral("Close"));
    return ok;
}

void CStrobixSheet::OnSheetOK()
{
    Download();
    ApplySettings();
    SavePlacement(kSheetName, true);
    CTGGenSheet::OnSheetOK();
}

void CStrobixSheet::OnSheetCancel()
{
    SavePlacement(kSheetName, false);
    CTGGenSheet::OnSheetCancel();
}

void CStrobixSheet::ApplySettings()
{
    SavePulserSettings(QV_STROBIX, m_pulser);
    HandOnSequence();
}

com::HRESULT CStrobixSheet::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // The recorder writes OK as Download: a script's Download leaves what OK leaves (the
    // settings stored, the sequence handed to the camera).
    return InvokeModelMember(
        member, kind, args, MemberList(), 1,
        [this](int) {
            // Held until after ApplySettings, which runs on failure too; the script still gets the
            // failure through this result.
            const bool ok = Download();
            ApplySettings();
            return ok;
        },
        QStringLiteral("The settings did not reach the Strobix"));
}

// Writes parameters first and then runs the step that uses them, group by group. ok chains the
// steps: after the first failure the later chained steps are skipped, but the plain parameter
// writes still go on.
bool CStrobixSheet::DownloadSettings(PulserInstance& r, bool showErrors, bool useWaitCursor)
{
    bool ok = false;
    const uint32_t g = uint32_t(r.generator);
    // Another model's generator is never programmed as a Strobix.
    if (g && IsTimingGeneratorBound() && TG().QVTG_GetType(g) == QV_STROBIX) {
        ControllerFunctionTable* c = GetCurrentController();
        WaitCursor wait(useWaitCursor);
        SetU(g, TGC_MAIN_TRIGGER, 0);
        ok = Run(g, TGP_SET_MAIN_TRIGGER);
        // The counter RAM cleared: 21 zero bytes and a closing 1.
        std::uint8_t ram[22] = {};
        ram[21] = 1;
        // The library is given the address of this local block, so block and ram must outlive the
        // four steps below.
        QvtgArray block{ram, 22, 1};
        TG().QVTG_SetULongParam(g, TGC_RAMCNTR_ARRAY, uintptr_t(&block), 0);
        for (int32_t step : {TGP_RESET_COUNTER_RAM, TGP_WRITE_COUNTER_RAM_ARRAY, TGP_RESET_COUNTER_RAM,
                             TGP_LOAD_COUNTER_FROM_RAM})
            Run(g, step);
        // Takes the address back before ram goes out of scope, or the library could keep a pointer
        // into a dead stack frame.
        TG().QVTG_SetULongParam(g, TGC_RAMCNTR_ARRAY, 0, 0);
        // The one parameter write whose result counts towards ok; it is not attempted when the
        // main trigger step failed.
        if (ok) ok = TG().QVTG_SetULongParam(g, TGC_TRIGGER_MODE, uintptr_t(uint32_t(int32_t(r.triggerMode))), 0);
        SetD(g, TGC_EXT_TRIG_THRESHOLD, r.threshold);
        SetU(g, TGC_SLOPE, r.slope);
        SetU(g, TGC_TERMINATION, r.termination);
        SetD(g, TGC_TRIG_FREQUENCY, r.triggerFrequency);
        SetU(g, TGC_COUPLING, r.coupling);
        SetU(g, TGC_PULSE_DELAY_FROM, r.delayFrom);
        SetU(g, TGC_PULSING_MODE, r.pulsingMode);
        SetD(g, TGC_PULSE_DELAY, r.gateDelay);
        SetU(g, TGC_PULSE_DELAY_UNITS, r.gateDelayUnits);
        SetD(g, TGC_PULSE_WIDTH, r.gateWidth);
        SetU(g, TGC_PULSE_WIDTH_UNITS, r.gateWidthUnits);
        SetU(g, TGC_BRACKET_TYPE, r.bracketType);
        SetU(g, TGC_BRACKET_PULSE, r.bracketPulse);
        SetD(g, TGC_AUX_DELAY, r.auxDelay);
        SetU(g, TGC_AUX_DELAY_UNITS, r.auxDelayUnits);
        SetSequenceParams(g, r);
        SetU(g, TGC_BRACKET_START_TYPE, r.bracketStartType);
        if (ok) ok = Run(g, TGP_BRACKET_TYPE);
        SetU(g, TGC_ANTICIPATE_ACTIVE, r.anticipatorActive);
        SetD(g, TGC_ANTICIPATE_TIME, r.anticipatorTime);
        if (ok) ok = Run(g, TGP_ANTICIPATE_TIME);
        SetU(g, TGC_BURST_ACTIVE, r.burstActive);
        SetD(g, TGC_BURST_PERIOD, r.burstPeriod);
        // One less than the count is sent: 5 goes as 4 and 1 as 0. burstCount must be at least 1,
        // as 0 would go as 0xFFFFFFFF.
        SetU(g, TGC_BURST_COUNTS, int32_t(r.burstCount) - 1);
        if (ok) ok = Run(g, TGP_SET_BURST);
        SetU(g, TGC_ON_CHIP_ACCUM, r.onChipAccumulations);
        // Acts only above one accumulation; at 1 the controller's setting is left as it is, not
        // restored.
        if (c && c->SetParam && r.onChipAccumulations > 1) c->SetParam(c, ostrel::EXP_CONT_CLNS, 0);
        SetU(g, TGC_CHECK_ERROR, r.errorChecking);
        SetU(g, TGC_NUM_COMMAND_REPEATS, r.commandRepeats);
        if (r.pulsingMode == 0)
            for (int32_t step : {TGP_RESET_COUNTER_RAM, TGP_SET_GATE_PULSE, TGP_RESET_COUNTER_RAM,
                                 TGP_LOAD_COUNTER_FROM_RAM})
                if (ok) ok = Run(g, step);
        if (r.bracketPulse && ok) ok = Run(g, TGP_BRACKET_STOP);
        int32_t fast = 0;
        if (c && c->GetParam) c->GetParam(c, ostrel::EXP_FAST_PULSE_ENABLE, &fast);
        SetU(g, TGC_USE_FIXED_GATE, fast != 0 ? 1 : 0);
    }
    if (g && IsTimingGeneratorBound() && TG().QVTG_GetType(g) == QV_STROBIX)
        NoteDownload(r.generator, ok, QStringLiteral("Error Downloading To %1").arg(r.name));
    // ok is still false when the type check skipped the block, so a missing or foreign generator
    // is reported as well, though NoteDownload is not called for it.
    if (!ok && showErrors) ShowDownloadError(&r);
    return ok;
}

// Each check runs only if those before it passed, and the eight values are all read before the
// first is written, so a bad block changes none of the library's calibration.
bool ReadStrobixNvramCalibration(intptr_t generator)
{
    if (!generator || !IsTimingGeneratorBound()) return false;
    const uint32_t g = uint32_t(generator);
    constexpr int32_t kBlock = 2048;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[kBlock]());
    bool ok = block != nullptr;
    if (ok) {
        ReadTGErrorCode(g);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Raw bytes: the image holds zeros anywhere.
        QByteArray image;
        GetTGStrParam(g, TGC_NVRAM, image);
        // GetTGStrParam leaves image empty on failure, so the size test also catches that case and
        // keeps the copy within bounds.
        ok = ReadTGErrorCode(g) == 0 && image.size() >= kBlock;
        if (ok) std::memcpy(block.get(), image.constData(), kBlock);
    }
    int32_t marker = 0, layout = 0, item = 0, used = 0, valid = 0;
    const uint8_t* b = block.get();
    ok = ok && _Get_IDLongParam(0x5000, &marker, 0, b, kBlock, nullptr) && marker == 0x5A5A;
    ok = ok && _Get_IDLongParam(0x5001, &layout, 0, b, kBlock, nullptr) && layout == 3001;
    // The value in item is not used: these two lookups only require the entries to exist.
    ok = ok && _Get_IDLongParam(0x5002, &item, 0, b, kBlock, nullptr) &&
         _Get_IDLongParam(0x5003, &used, 0, b, kBlock, nullptr) &&
         _Get_IDLongParam(0x5004, &item, 0, b, kBlock, nullptr);
    // used is the length the checksum covers. It must lie in 1 to 2048 before it is passed on, and
    // the lookups below are limited to it, so they see only checked bytes.
    ok = ok && used > 0 && used <= kBlock && _Verify_CheckSum(b, used);
    ok = ok && _Get_IDLongParam(0x4053, &valid, 0, b, used, nullptr) && valid != 0;
    double v[8] = {};
    const uint16_t ids[8] = {0x2054, 0x2055, 0x2056, 0x2086, 0x2087, 0x2088, 0x2089, 0x208F};
    for (int i = 0; i < 8 && ok; ++i)
        ok = _Get_IDDbleParam(ids[i], &v[i], 0, b, used, nullptr) != 0;
    if (!ok) return false;
    const int32_t targets[7] = {TGC_FINE_DEL_RES_GATE_START, TGC_FINE_DEL_RES_GATE_END, TGC_FINE_DEL_RES_AUX,
                                TGC_CLB_START_INSERTION_DELAY, TGC_CLB_STOP_INSERTION_DELAY,
                                TGC_CLB_AUX_INSERTION_DELAY, TGC_CLB_T_ZERO_INSERTION_DELAY};
    // v[0], from 0x2054, must be present but is not sent. The offset pairs targets[0] with v[1],
    // from 0x2055, and targets[6] with v[7], from 0x208F.
    for (int i = 0; i < 7; ++i)
        TG().QVTG_SetDoubleParam(g, targets[i], v[i + 1], 0);
    const ActivePulserRecord* active = GetActivePulserRecord();
    TG().QVTG_SetULongParam(g, TGC_CLB_ACTIVE, uintptr_t(active ? uint32_t(active->useNvramCalibration) : 0u), 0);
    return true;
}

} // namespace timing
