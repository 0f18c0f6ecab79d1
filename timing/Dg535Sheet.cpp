/*
 * Holds three property pages over one pulser record and writes that record into a DG535 through
 * the timing library. The pages edit the sheet's record, and Download passes it to DownloadDG535,
 * which needs no sheet. The button sends without storing, while OK and a script's Download also
 * store the settings and hand the sequence on. The static tables build the macro commands and the
 * scripting interface from one list of method names.
 */
#include "timing/Dg535Sheet.h"

#include "hardware/HardwareServices.h"
#include "libs/qvtg/TgParams.h"
#include "platform/framework/docview/WinApp.h"
#include "timing/ActivePulser.h"
#include "timing/GenComm.h"
#include "timing/GenPulsing.h"
#include "timing/GenTriggers.h"
#include "timing/PulserHelpers.h"
#include "timing/PulserSettings.h"
#include "timing/TimingGenerator.h"
#include "ui/RegistryHelpers.h"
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

const std::vector<com::MemberInfo>& MemberList()
{
    static const std::vector<com::MemberInfo> members = CTGGenSheet::BuildMembers({"Download"}, kMethods);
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
    // The map keeps a raw pointer to the entries, which holds because they are a function static
    // that does not change once it is built.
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
    // The pages are added before this test, so a sheet that gets no generator still has them, but
    // the sequence, the pulser limits and the port are left alone.
    if (!TakeGenerator(SRS_DG535)) return;
    SeedSequence(true);
    LoadPulserLimits(m_pulser);
    BringPortInLine(false);
}

CDg535Sheet::CDg535Sheet() : CDg535Sheet(QString::fromLatin1(kSheetName), fw::AfxGetMainWnd(), 0)
{
    // The delegated constructor has finished by now, so the pages exist when the window is
    // created.
    CreateForAutomation();
}

CDg535Sheet::~CDg535Sheet()
{
    // The page members are destroyed before the base class destructor runs, so the sheet must let
    // go of them here or it would hold dangling pointers.
    RemoveOwnedPages({m_triggers.get(), m_gating.get(), m_comm.get()});
}

fw::BOOL CDg535Sheet::OnInitDialog()
{
    CTGGenSheet::OnInitDialog();
    DeclareWhileRecording(kClassIndex);
    AddButton(IDC_DOWNLOAD, QStringLiteral("Download To DG535"));
    MapCommand(IDC_DOWNLOAD, [this] {
        Download();
        KeepRecordedSession();
    });
    RestorePlacement(kSheetName);
    return TRUE;
}

bool CDg535Sheet::Download()
{
    bool ok = false;
    {
        // The inner block ends the wait cursor before an error message can come up.
        WaitCursor wait(true);
        ok = DownloadDG535(m_pulser);
    }
    if (!ok) {
        const QString text = QStringLiteral("Error Downloading To %1").arg(m_pulser.name);
        hw::ShowHardwareMessage(0, text.toLocal8Bit().constData());
    }
    // Also done after a failure: nothing here takes back the values set before the failing step,
    // and neither does closing the sheet.
    SetCancelText(QStringLiteral("Close"));
    return ok;
}

void CDg535Sheet::OnSheetOK()
{
    // The result is not used: Download has already told the user, and the settings are stored and
    // the sheet closed either way.
    Download();
    SavePulserSettings(SRS_DG535, m_pulser);
    HandOnSequence();
    SavePlacement(kSheetName, true);
    CTGGenSheet::OnSheetOK();
}

void CDg535Sheet::OnSheetCancel()
{
    SavePlacement(kSheetName, false);
    CTGGenSheet::OnSheetCancel();
}

com::HRESULT CDg535Sheet::InvokeMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args)
{
    // The recorder writes OK as Download: a script's Download leaves what OK leaves (the
    // settings stored, the sequence handed to the camera).
    return InvokeModelMember(
        member, kind, args, MemberList(), 1,
        [this](int) {
            // Kept rather than returned at once, so that the settings are stored and the sequence
            // handed on even when the download failed.
            const bool ok = Download();
            SavePulserSettings(SRS_DG535, m_pulser);
            HandOnSequence();
            return ok;
        },
        QStringLiteral("The settings did not reach the DG535"));
}

// Sends the trigger settings, then the gate or sequence, then the command checking, and gathers
// the failures in one flag. The first test returns before NoteDownload, so a missing or foreign
// generator is not noted there.
bool DownloadDG535(PulserInstance& r)
{
    const uint32_t g = uint32_t(r.generator);
    if (!g || !IsTimingGeneratorBound() || TG().QVTG_GetType(g) != SRS_DG535) return false;
    bool ok = true;
    // The library call stands left of && so that it is made even after an earlier failure. If the
    // slope step fails, the termination is still sent and the result is still false.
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
        ok = SetSequenceParams(g, r) && ok;
        // A count below 1 skips the arrays without counting as a failure; a count the generator
        // refuses fails before memory is allocated for it.
        if (r.numberOfShots >= 1 && !GeneratorTakesShots(g, r.numberOfShots)) {
            ok = false;
        } else if (r.numberOfShots >= 1) {
            // With nothrow a failed allocation gives a null pointer and so a false result. The
            // arrays start uninitialised and mean nothing until the library has filled them.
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
                // The library was given the addresses of locals, so they are withdrawn before d, w
                // and the arrays go out of scope.
                TG().QVTG_SetULongParam(g, TGC_SEQ_DELAY_ARRAY_HANDLE, 0, 0);
                TG().QVTG_SetULongParam(g, TGC_SEQ_WIDTH_ARRAY_HANDLE, 0, 0);
            } else {
                ok = false;
            }
        }
    }
    setU(TGC_CHECK_ERROR, r.errorChecking);
    setU(TGC_NUM_COMMAND_REPEATS, r.commandRepeats);
    NoteDownload(r.generator, ok, QStringLiteral("Error Downloading To %1").arg(r.name));
    return ok;
}

} // namespace timing
