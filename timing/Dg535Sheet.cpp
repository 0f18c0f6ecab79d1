#include "timing/Dg535Sheet.h"

#include "app/RegistryHelpers.h"
#include "hardware/HardwareServices.h"
#include "timing/GenComm.h"
#include "timing/GenPulsing.h"
#include "timing/GenTriggers.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/TgParams.h"
#include "timing/TimingGenerator.h"
#include "platform/framework/WinApp.h"
#include "ui/WindowPlacement.h"

#include <memory>
#include <new>

namespace timing {

IMPLEMENT_DYNAMIC(CDg535Sheet, CTGGenSheet)

namespace {

const char* const kSheetName = "DG535";

const std::vector<const char*> kMethods = {
    "SelectPort",           "SetPortAddress",         "SetPulsingMode",        "SetBracketPulse",
    "SetContPulseDelay",    "SetContPulseWidth",      "SetNumShots",           "SetSeqPulseDelayStart",
    "SetSeqPulseDelayEnd",  "SetSeqPulseWidthStart",  "SetSeqPulseWidthEnd",   "SetIncrementType",
    "SetExpFastTimeConst",  "SetExpFastAmplitude",    "SetExpSlowTimeConst",   "SetExpSlowAmplitude",
    "SetAccumRepWidthDelay", "SetCheckWidthDelay",    "SetSaveSeqToFile",      "SetUseDefaultSeqFileName",
    "SetSequenceFileName",  "SetDisplayOverwriteMsg", "SetDisplayFileSavedMsg", "SetTriggerMode",
    "SetIntTrigFrequency",  "SetExtTrigSlope",        "SetExtTrigTerm",        "SetExtTrigThreshold",
};

const std::vector<ui::MacroMapEntry>& Entries()
{
    static const std::vector<ui::MacroMapEntry> entries = CTGGenSheet::BuildModelMacroEntries(
    kMethods, {}, {{fw::IDOK, "Download", "Download Settings To DG535"},
                   {CDg535Sheet::IDC_DOWNLOAD, "Download", "Download Settings To DG535"}});
    return entries;
}

std::vector<com::MemberInfo> Members()
{
    std::vector<com::MemberInfo> m{{"Download", 1, com::INVOKE_FUNC, com::VT_EMPTY, {}}};
    for (const com::MemberInfo& s : CTGGenSheet::BuildSetterMembers(kMethods, 2))
        m.push_back(s);
    return m;
}
const std::vector<com::MemberInfo>& MemberList()
{
    static const std::vector<com::MemberInfo> members = Members();
    return members;
}
const com::InterfaceInfo& InterfaceOf()
{
    static const com::InterfaceInfo info{"IDG535SetupUI", automation::UiClassGuid(CDg535Sheet::kClassIndex),
                                     "DG535 set-up sheet", MemberList(), &ui::QVPropSheetInterface(), false};
    return info;
}

} // namespace

const ui::MacroMap& CDg535Sheet::MacroMapOf()
{
    static const ui::MacroMap map{Entries().data(), &ui::CQVPropSheet::kMacroMap};
    return map;
}

const com::InterfaceInfo& CDg535Sheet::Interface() { return InterfaceOf(); }

CDg535Sheet::CDg535Sheet(const QString& caption, fw::CWnd* parent, fw::UINT firstPage)
    : CTGGenSheet(caption, parent, firstPage, &InterfaceOf())
{
    m_triggers = std::make_unique<CTGGenTriggers>(0);
    m_gating = std::make_unique<CTGGenPulsing>(0);
    m_comm = std::make_unique<CTGGenComm>(0);
    RemoveApplyButton();
    AddPage(m_triggers.get());
    AddPage(m_gating.get());
    AddPage(m_comm.get());
    if (!TakeGenerator(SRS_DG535)) return;
    SeedSequence(true);
    LoadPulserLimits(m_pulser);
    BringPortInLine(false);
}

CDg535Sheet::CDg535Sheet() : CDg535Sheet(QString::fromLatin1(kSheetName), fw::AfxGetMainWnd(), 0)
{
    CreateForAutomation();
}

CDg535Sheet::~CDg535Sheet()
{
    for (ui::CQVPropPage* p : {static_cast<ui::CQVPropPage*>(m_triggers.get()),
                               static_cast<ui::CQVPropPage*>(m_gating.get()), static_cast<ui::CQVPropPage*>(m_comm.get())})
        if (p && GetPageIndex(p) >= 0) RemovePage(p);
}

fw::BOOL CDg535Sheet::OnInitDialog()
{
    CTGGenSheet::OnInitDialog();
    DeclareWhileRecording(kClassIndex);
    AddButton(IDC_DOWNLOAD, QStringLiteral("Download To DG535"));
    MapCommand(IDC_DOWNLOAD, [this] { Download(); });
    CWindowPlacement().Restore(QString::fromLatin1(kSheetName), this, true, false,
                                   GetSafeHwnd() && GetSafeHwnd()->isVisible());
    const int page = LoadLastActivePage(QString::fromLatin1(kSheetName));
    if (page >= 0 && page < GetPageCount()) SetActivePage(page);
    return TRUE;
}

void CDg535Sheet::Download()
{
    bool ok = false;
    {
        WaitCursor wait(true);
        ok = DownloadDG535(m_pulser);
    }
    if (!ok) {
        const QString text = QStringLiteral("Error Downloading To %1").arg(m_pulser.name);
        hw::ShowHardwareMessage(0, text.toLocal8Bit().constData());
    }
    SetCancelText(QStringLiteral("Close"));
}

void CDg535Sheet::OnSheetOK()
{
    Download();
    SavePulserSettings(SRS_DG535, m_pulser);
    HandOnSequence();
    CWindowPlacement().Save(QString::fromLatin1(kSheetName), this);
    SaveLastActivePage(QString::fromLatin1(kSheetName), std::int16_t(std::max(0, GetActiveIndex())));
    CTGGenSheet::OnSheetOK();
}

void CDg535Sheet::OnSheetCancel()
{
    CWindowPlacement().Save(QString::fromLatin1(kSheetName), this);
    CTGGenSheet::OnSheetCancel();
}

com::HRESULT CDg535Sheet::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    const com::MemberInfo* first = MemberList().data();
    if (&member < first || &member >= first + MemberList().size())
        return CTGGenSheet::InvokeMember(member, kind, args);
    if (&member == first)
        Download();
    else
        InvokeSetter(member.name, args);
    return com::S_OK;
}

bool DownloadDG535(PulserInstance& r)
{
    const uint32_t g = uint32_t(r.generator);
    if (!g || !IsTimingGeneratorBound() || TG().QVTG_GetType(g) != SRS_DG535) return false;
    bool ok = true;
    auto setU = [&](int32_t id, int64_t v) { ok = TG().QVTG_SetULongParam(g, id, uintptr_t(uint32_t(v)), 0) && ok; };
    auto setD = [&](int32_t id, double v) { ok = TG().QVTG_SetDoubleParam(g, id, v, 0) && ok; };
    auto run = [&](int32_t step) { ok = TG().QVTG_Process(g, step) && ok; };
    setU(TGC_TRIGGER_MODE, r.triggerMode);
    run(TGP_SET_TRIGGER_MODE);
    if (r.triggerMode == 1) {
        setD(TGC_EXT_TRIG_THRESHOLD, r.threshold);
        run(TGP_SET_TRIG_THRESHOLD);
        setU(TGC_SLOPE, r.slope);
        run(TGP_SET_TRIG_SLOPE);
        setU(TGC_TERMINATION, r.termination);
        run(TGP_SET_TRIG_TERM);
    } else {
        setD(TGC_TRIG_FREQUENCY, r.triggerFrequency);
        run(TGP_SET_TRIGGER_FREQ);
    }
    setU(TGC_PULSING_MODE, r.pulsingMode);
    if (r.pulsingMode == 0) {
        setD(TGC_PULSE_DELAY, r.gateDelay);
        setU(TGC_PULSE_DELAY_UNITS, r.gateDelayUnits);
        setD(TGC_PULSE_WIDTH, r.gateWidth);
        setU(TGC_PULSE_WIDTH_UNITS, r.gateWidthUnits);
        setU(TGC_BRACKET_TYPE, r.bracketType);
        setU(TGC_BRACKET_PULSE, r.bracketPulse);
        run(TGP_SET_GATE_PULSE);
    } else {
        setU(TGC_SEQ_NUM_SHOTS, r.numberOfShots);
        setD(TGC_SEQ_WIDTH_START, r.seqWidthStart);
        setU(TGC_SEQ_WIDTH_START_UNITS, r.seqWidthStartUnits);
        setD(TGC_SEQ_WIDTH_END, r.seqWidthEnd);
        setU(TGC_SEQ_WIDTH_END_UNITS, r.seqWidthEndUnits);
        setD(TGC_SEQ_DELAY_START, r.seqDelayStart);
        setU(TGC_SEQ_DELAY_START_UNITS, r.seqDelayStartUnits);
        setD(TGC_SEQ_DELAY_END, r.seqDelayEnd);
        setU(TGC_SEQ_DELAY_END_UNITS, r.seqDelayEndUnits);
        setU(TGC_SEQ_INC_TYPE, r.incrementType);
        setD(TGC_SEQ_FX_WIDTH_INC, r.fixedWidthIncrement);
        setU(TGC_SEQ_FX_WIDTH_INC_UNITS, r.fixedWidthIncrementUnits);
        setD(TGC_SEQ_FX_DELAY_INC, r.fixedDelayIncrement);
        setU(TGC_SEQ_FX_DELAY_INC_UNITS, r.fixedDelayIncrementUnits);
        setD(TGC_SEQ_FAST_TIMECONSTANT, r.fastTimeConstant);
        setU(TGC_SEQ_FAST_TIMECONSTANTUNITS, r.fastTimeConstantUnits);
        setD(TGC_SEQ_FAST_AMPLITUDE, r.fastAmplitude);
        setD(TGC_SEQ_SLOW_TIMECONSTANT, r.slowTimeConstant);
        setU(TGC_SEQ_SLOW_TIMECONSTANTUNITS, r.slowTimeConstantUnits);
        setD(TGC_SEQ_SLOW_AMPLITUDE, r.slowAmplitude);
        setU(TGC_SEQ_ACCUM_REPEAT_WIDTH_DELAY, r.repeatPerWidthDelay);
        setU(TGC_SEQ_ACCUM_REPEAT_SEQUENCE, r.repeatSequence);
        if (r.numberOfShots >= 1) {
            std::unique_ptr<double[]> delays(new (std::nothrow) double[r.numberOfShots]);
            std::unique_ptr<double[]> widths(new (std::nothrow) double[r.numberOfShots]);
            if (delays && widths) {
                QvtgArray d{delays.get(), r.numberOfShots, sizeof(double)};
                QvtgArray w{widths.get(), r.numberOfShots, sizeof(double)};
                TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, uintptr_t(&d), 0);
                TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, uintptr_t(&w), 0);
                const bool generated = TG().QVTG_Process(g, TGP_GEN_SEQUENCE_ARRAY) != 0;
                ok = generated && ok;
                // Arrays the library never filled are not sent live.
                if (generated) ok = TG().QVTG_SetGateLive(g, widths[0], delays[0]) && ok;
                TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0);
                TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, 0, 0);
            } else {
                ok = false;
            }
        }
    }
    setU(TGC_CHECK_ERROR, r.errorChecking);
    setU(TGC_NUM_COMMAND_REPEATS, r.commandRepeats);
    return ok;
}

} // namespace timing
