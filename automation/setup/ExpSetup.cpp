// The experiment-setup object: parameters through the experiment settings,
// ranges from the current controller, runs through the run front ends, and
// the controller's own acquisition for the "no GUI" members.
#include "automation/setup/ExpSetup.h"

#include "acquisition/RunEngine.h"
#include "automation/CallRefusal.h"
#include "automation/ParamCalls.h"
#include "automation/documents/CalibObj.h"
#include "automation/documents/ColorTable.h"
#include "automation/documents/CursorObj.h"
#include "automation/documents/DocFile.h"
#include "automation/documents/RoiRect.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/setup/ValidRange.h"
#include "experiment/ExpReport.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/SafeArray.h"
#include "platform/framework/base/Wnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/CommandIds.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace automation {

using namespace com;

namespace {

constexpr MemberBinding<CExpSetup> kBindings[] = {
    {"GetParam", INVOKE_FUNC, &CExpSetup::GetParam},
    {"SetParam", INVOKE_FUNC, &CExpSetup::SetParam},
    {"GetDocument", INVOKE_FUNC, &CExpSetup::GetDocument},
    {"Start", INVOKE_FUNC, &CExpSetup::Start},
    {"StartFocus", INVOKE_FUNC, &CExpSetup::StartFocus},
    {"Stop", INVOKE_FUNC, &CExpSetup::Stop},
    {"IsAvail", INVOKE_FUNC, &CExpSetup::IsAvail},
    {"SetROI", INVOKE_FUNC, &CExpSetup::SetROI},
    {"GetROI", INVOKE_FUNC, &CExpSetup::GetROI},
    {"ClearROIs", INVOKE_FUNC, &CExpSetup::ClearROIs},
    {"Load", INVOKE_FUNC, &CExpSetup::Load},
    {"Save", INVOKE_FUNC, &CExpSetup::Save},
    {"WaitForExperiment", INVOKE_FUNC, &CExpSetup::WaitForExperiment},
    {"Start2", INVOKE_FUNC, &CExpSetup::Start2},
    {"StartFocus2", INVOKE_FUNC, &CExpSetup::StartFocus2},
    {"AcquireBackground", INVOKE_FUNC, &CExpSetup::AcquireBackground},
    {"AcquireFlatfield", INVOKE_FUNC, &CExpSetup::AcquireFlatfield},
    {"SGetParam", INVOKE_FUNC, &CExpSetup::SGetParam},
    {"IsAvail2", INVOKE_FUNC, &CExpSetup::IsAvail2},
    {"StartNoGUI", INVOKE_FUNC, &CExpSetup::StartNoGUI},
    {"StopNoGUI", INVOKE_FUNC, &CExpSetup::StopNoGUI},
    {"GetFrameNoGUI", INVOKE_FUNC, &CExpSetup::GetFrameNoGUI},
};

// Main-window commands.
constexpr unsigned ID_ACQUIRE = cmd::Acquire;
constexpr unsigned ID_FOCUS = cmd::Focus;
// Commands the program sends itself carry this notification code.
constexpr unsigned kOwnCommandCode = 0xFFFF;

// Run-state item of the run's document.
constexpr std::int32_t kRunInfoDocument = 2;

// "No GUI" status bits.
constexpr std::int32_t DCNG_CONERROR = 4;
constexpr std::int32_t DCNG_NEWDATARDY = 16;

constexpr const char* kRoiBinningMismatch = "One or More ROIs are Invalid Due to a Binning Mismatch.";

// Why a region cannot be acquired as it is given; empty when it can. width and height are
// the detector's sides (0 when there is no controller to ask). The controller would drop
// such a region and read the whole chip instead, so it never reaches the list.
QString RegionFault(double top, double left, double bottom, double right, std::int32_t xGroup,
                    std::int32_t yGroup, std::int32_t width, std::int32_t height)
{
    const struct
    {
        const char* name;
        double value;
    } sides[] = {{"top", top}, {"left", left}, {"bottom", bottom}, {"right", right}};
    for (const auto& side : sides) {
        if (!std::isfinite(side.value))
            return QStringLiteral("its %1 is not a number").arg(QLatin1String(side.name));
        if (std::fabs(side.value) >= 2147483648.0)
            return QStringLiteral("its %1 (%2) lies outside any detector")
                .arg(QLatin1String(side.name))
                .arg(side.value);
    }
    const auto t = static_cast<std::int32_t>(top), l = static_cast<std::int32_t>(left),
               b = static_cast<std::int32_t>(bottom), r = static_cast<std::int32_t>(right);
    if (l < 1 || t < 1)
        return QStringLiteral("it starts at column %1, row %2, and columns and rows count from 1")
            .arg(l)
            .arg(t);
    if (r < l) return QStringLiteral("its right column %1 lies before its left column %2").arg(r).arg(l);
    if (b < t) return QStringLiteral("its bottom row %1 lies above its top row %2").arg(b).arg(t);
    if ((width > 0 && r > width) || (height > 0 && b > height))
        return QStringLiteral("it reaches column %1, row %2 of a detector of %3 x %4")
            .arg(r)
            .arg(b)
            .arg(width)
            .arg(height);
    if (xGroup < 1 || yGroup < 1)
        return QStringLiteral("its bin groups (%1 x %2) must be 1 or more").arg(xGroup).arg(yGroup);
    if (std::int64_t(xGroup) > std::int64_t(r) - l + 1 || std::int64_t(yGroup) > std::int64_t(b) - t + 1 ||
        xGroup > INT16_MAX || yGroup > INT16_MAX)
        return QStringLiteral("its bin groups (%1 x %2) are larger than the region (%3 x %4)")
            .arg(xGroup)
            .arg(yGroup)
            .arg(std::int64_t(r) - l + 1)
            .arg(std::int64_t(b) - t + 1);
    return {};
}

CPellamDoc* RunDocument()
{
    std::intptr_t doc = 0;
    return GetRunInfo(kRunInfoDocument, &doc) ? reinterpret_cast<CPellamDoc*>(doc) : nullptr;
}

bool IsRunning(ControllerFunctionTable* c) { return c && (c->*ostrel::alias::IsExperimentRunning)(c) != 0; }

// A client's wait for the run's end: whichever event loop runs meanwhile (the main one, a
// dialog's, a box's) looks at the run, and the client has its answer once the run has done
// its end-of-run work (its data stored or refused), whatever the program shows then.
// The run counts such a wait as one of its waiters until it is answered or has gone.
class RunEndWaiter
{
public:
    explicit RunEndWaiter(com::DeferredReply reply) : m_reply(std::move(reply)) { CountRunEndWaiter(+1); }
    ~RunEndWaiter() { Uncount(); }
    RunEndWaiter(const RunEndWaiter&) = delete;
    RunEndWaiter& operator=(const RunEndWaiter&) = delete;
    void Send(HRESULT hr, const Variant& result, const QString& description = {})
    {
        Uncount();
        m_reply.Send(hr, result, description);
    }

private:
    void Uncount()
    {
        if (m_counted) CountRunEndWaiter(-1);
        m_counted = false;
    }
    com::DeferredReply m_reply;
    bool m_counted = true;
};

void AnswerAtRunEnd(com::DeferredReply reply)
{
    auto pending = std::make_shared<RunEndWaiter>(std::move(reply));
    auto* tick = new QTimer(QCoreApplication::instance());
    QObject::connect(tick, &QTimer::timeout, tick, [tick, pending] {
        fw::CWinApp* app = fw::CWinApp::Get();
        const bool quitting = app && app->IsQuitPending();
        if (!quitting && IsRunUnfinished()) return;
        tick->stop();
        tick->deleteLater();
        const QString failure = quitting ? QString() : GetRunEndFailure();
        if (!failure.isEmpty()) {
            qWarning("%s", qPrintable(failure));
            pending->Send(com::DISP_E_EXCEPTION, Variant::Bool(false), failure);
        } else {
            pending->Send(com::S_OK, Variant::Bool(!quitting));
        }
    });
    tick->start(CExpSetup::kWaitPollMs);
}

CExpSettings* ApplicationSettings() { return dynamic_cast<CExpSettings*>(hw::Services().settings); }

class DefaultRunFrontEnd : public IRunFrontEnd
{
public:
    std::int32_t RunAcquire(CPellamDoc* target) override { return Start(false, target); }
    std::int32_t RunFocus(CPellamDoc* target) override { return Start(true, target); }
    std::int32_t RunAcquireBackground() override
    {
        ControllerFunctionTable* c = GetCurrentController();
        return c ? ::AcquireBackground(c, "Back") : 0;
    }
    std::int32_t RunAcquireFlatField() override
    {
        ControllerFunctionTable* c = GetCurrentController();
        return c ? ::AcquireFlatField(c, "FlatField") : 0;
    }
    std::int32_t StopAcquisition() override
    {
        ::StopRun();
        return 1;
    }

private:
    static std::int32_t Start(bool focus, CPellamDoc* target)
    {
        ControllerFunctionTable* c = GetCurrentController();
        if (!c)
            return 0;
        // Into the run document: exactly what the user's command does.
        if (fw::CWnd* main = fw::AfxGetMainWnd(); !target && main && main->IsWindow()) {
            main->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(focus ? ID_FOCUS : ID_ACQUIRE, kOwnCommandCode), 0);
            return IsAnyControllerRunning() ? 1 : 0;
        }
        if (CExpSettings* settings = ApplicationSettings())
            settings->SetParam(EXP_AUTOSTORE, focus ? 0 : 1);
        return ::StartRun(c, target);
    }
};

DefaultRunFrontEnd g_defaultFrontEnd;
IRunFrontEnd* g_frontEnd = nullptr;
ISetupFiles* g_setupFiles = nullptr;

// An out-VARIANT never keeps what it held (an array, an object) once written.
void WriteOut(Variant* out, Variant value)
{
    if (!out)
        return;
    out->Clear();
    *out = std::move(value);
}

// Delivery into pRetVal as the data-file object's GetParam does it.
HRESULT Deliver(Variant* target, const Variant& value)
{
    if (!target)
        return S_OK;
    if (!target->IsByRef()) {
        WriteOut(target, value);
        return S_OK;
    }
    const VARTYPE vt = target->Type() & ~VT_BYREF;
    if (vt != VT_I2 && vt != VT_I4 && vt != VT_R4 && vt != VT_R8 && vt != VT_BSTR)
        return DISP_E_BADVARTYPE;
    return target->AssignThroughRef(value);
}

CDocFile* DocFileIn(const Variant* slot)
{
    if (!slot)
        return nullptr;
    const Variant v = slot->Deref();
    return v.IsObject() ? dynamic_cast<CDocFile*>(v.DispatchVal()) : nullptr;
}

} // namespace

IRunFrontEnd& RunFrontEnd::Get() { return g_frontEnd ? *g_frontEnd : g_defaultFrontEnd; }

IRunFrontEnd* RunFrontEnd::Install(IRunFrontEnd* frontEnd)
{
    IRunFrontEnd* previous = g_frontEnd;
    g_frontEnd = frontEnd;
    return previous;
}

void InstallSetupFiles(ISetupFiles* files) { g_setupFiles = files; }

CExpSetup::CExpSetup() : CExpSetup(ApplicationSettings()) {}

CExpSetup::CExpSetup(CExpSettings* settings)
    : DispatchImpl(LibraryInterface("IExpSetup2"), kBindings), m_settings(settings)
{
}

std::span<const Guid> CExpSetup::ErrorInfoInterfaces() const
{
    static const Guid ids[] = {LibraryInterface("IExpSetup")->iid};
    return ids;
}

// ---- parameters ----

HRESULT CExpSetup::ReadParam(std::int32_t id, std::int16_t& res, Variant* target, Variant& value)
{
    res = EXP_ERR_NOCONTROLLER;
    if (!m_settings)
        return S_OK;
    std::int32_t i = 0;
    double d = 0.0;
    QString text;
    if ((res = static_cast<std::int16_t>(m_settings->GetParam(id, &i))) == EXP_ERR_NONE)
        value = Variant(i);
    else if ((res = static_cast<std::int16_t>(m_settings->GetDoubleParam(id, &d))) == EXP_ERR_NONE)
        value = Variant(d);
    else if ((res = static_cast<std::int16_t>(m_settings->GetStringParam(id, text))) == EXP_ERR_NONE)
        value = Variant(text);
    else
        return S_OK; // pRetVal untouched; res holds the text attempt's code
    return Deliver(target, value);
}

HRESULT CExpSetup::GetParam(CallArgs& a)
{
    auto* pRes = a.OutPtr<std::int16_t>(1);
    std::int16_t res = 0;
    Variant value;
    const HRESULT hr = ReadParam(a.I4(0), res, a.IsMissing(2) ? nullptr : InOut(a, 2), value);
    if (pRes)
        *pRes = res;
    if (res == EXP_ERR_NONE && SUCCEEDED(hr))
        a.Result() = value;
    return hr;
}

HRESULT CExpSetup::SGetParam(CallArgs& a)
{
    std::int16_t res = 0;
    Variant value;
    const HRESULT hr = ReadParam(a.I4(0), res, a.IsMissing(2) ? nullptr : InOut(a, 2), value);
    if (!a.IsMissing(1))
        WriteOut(InOut(a, 1), Variant(res));
    if (res == EXP_ERR_NONE && SUCCEEDED(hr))
        a.Result() = value;
    return hr;
}

namespace {

// The value as a whole number, else a real, else a text: only "no such parameter" lets it
// fall through to the next type. hr fails when the value converts to none.
std::int16_t SetParamValue(CExpSettings& settings, std::int32_t id, const Variant& value, HRESULT& hr)
{
    std::int16_t res = EXP_ERR_BADPARAM;
    std::int32_t i = 0;
    hr = value.ToI4(i);
    if (SUCCEEDED(hr)) {
        res = static_cast<std::int16_t>(settings.SetParam(id, i));
        if (res == EXP_ERR_BADPARAM) {
            double d = 0.0;
            if (FAILED(hr = value.ToR8(d))) return res;
            res = static_cast<std::int16_t>(settings.SetDoubleParam(id, d));
        }
        if (res != EXP_ERR_BADPARAM) return res;
    } else if (hr != DISP_E_TYPEMISMATCH) {
        return res;
    }
    QString text;
    if (FAILED(hr = value.ToString(text))) return res;
    return static_cast<std::int16_t>(settings.SetStringParam(id, text));
}

} // namespace

HRESULT CExpSetup::SetParam(CallArgs& a)
{
    a.Result() = Variant(std::int16_t(EXP_ERR_BADPARAM));
    if (!m_settings) return S_OK;
    const std::int32_t id = a.I4(0);
    const Variant value = a[1].Deref();
    CpsExpSet::BeginOutsideChange();
    HRESULT hr = S_OK;
    const std::int16_t res = SetParamValue(*m_settings, id, value, hr);
    if (FAILED(hr)) return hr;
    a.Result() = Variant(res);
    if (res == EXP_ERR_NONE)
        CpsExpSet::OutsideChangeMade([settings = m_settings, id, value] {
            HRESULT ignored = S_OK;
            SetParamValue(*settings, id, value, ignored);
        });
    return S_OK;
}

HRESULT CExpSetup::Availability(std::int32_t id, bool& available, ComPtr<Dispatch>* range)
{
    available = false;
    ControllerFunctionTable* c = GetCurrentController();
    if (!c)
        return S_FALSE;
    if (id >= kFirstExperimentId)
        return S_OK; // the settings' own ids have no range record
    ::ParamInfo info{};
    available = GetControllerParamInfo(c, id, &info) != 0;
    if (available && range) {
        ComPtr<CValidRange> object(new CValidRange);
        object->Fill(info);
        *range = ComPtr<Dispatch>(object.Get());
    }
    return S_OK;
}

HRESULT CExpSetup::IsAvail(CallArgs& a)
{
    const bool wantRange = !a.IsMissing(1);
    if (wantRange)
        WriteOut(InOut(a, 1), Variant(static_cast<Dispatch*>(nullptr)));
    bool available = false;
    ComPtr<Dispatch> range;
    const HRESULT hr = Availability(a.I4(0), available, wantRange ? &range : nullptr);
    if (hr != S_OK)
        return hr;
    a.Result() = Variant(static_cast<std::int16_t>(available ? -1 : 0));
    if (range)
        WriteOut(InOut(a, 1), Variant(range.Get()));
    return S_OK;
}

HRESULT CExpSetup::IsAvail2(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    bool available = false;
    ComPtr<Dispatch> range;
    const HRESULT hr = Availability(a.I4(0), available, &range);
    if (hr != S_OK)
        return hr;
    if (!a.IsMissing(1))
        WriteOut(InOut(a, 1), Variant(static_cast<std::int16_t>(available ? -1 : 0)));
    if (range)
        a.Result() = Variant(range.Get());
    return S_OK;
}

// ---- regions of interest ----

HRESULT CExpSetup::SetROI(CallArgs& a)
{
    Dispatch* roi = a.Object(0);
    if (!roi || !m_settings) return a.Decline(QStringLiteral("No ROI object was given"));
    double top = 0, left = 0, bottom = 0, right = 0;
    std::int32_t xGroup = 1, yGroup = 1;
    QString why;
    if (!ReadRoiObject(roi, top, left, bottom, right, xGroup, yGroup, &why)) return a.Fail(E_FAIL, why);
    // Sides as the regions see them: a rotated frame's rows run along the detector's columns.
    std::int32_t width = 0, height = 0;
    if (ControllerFunctionTable* c = GetCurrentController()) {
        std::int32_t rotate = 0;
        m_settings->GetParam(EXP_ROTATE, &rotate);
        width = rotate ? c->GetDetectorYDim(c) : c->GetDetectorXDim(c);
        height = rotate ? c->GetDetectorXDim(c) : c->GetDetectorYDim(c);
    }
    const QString fault = RegionFault(top, left, bottom, right, xGroup, yGroup, width, height);
    if (!fault.isEmpty()) {
        const QString text = QStringLiteral("The ROI was refused: %1.").arg(fault);
        ReportExpMessage(fw::SEV_ERROR, text);
        return a.Decline(text);
    }
    ExpRoi record;
    record.xStart = static_cast<std::int32_t>(left);
    record.xEnd = static_cast<std::int32_t>(right);
    record.xGroup = xGroup;
    record.yStart = static_cast<std::int32_t>(top);
    record.yEnd = static_cast<std::int32_t>(bottom);
    record.yGroup = yGroup;
    CpsExpSet::BeginOutsideChange();
    std::vector<ExpRoi> before;
    for (std::int16_t n = 1; n <= m_settings->GetRoiCount(); ++n) {
        ExpRoi kept;
        if (m_settings->GetRoi(kept, nullptr, nullptr, n)) before.push_back(kept);
    }
    const auto number = static_cast<std::int16_t>(m_settings->GetRoiCount() + 1);
    if (!m_settings->StoreRoi(record, number, true, false)) {
        // The list and the controller go back to the regions asked for before.
        m_settings->ClearRois();
        for (std::size_t k = 0; k < before.size(); ++k)
            m_settings->StoreRoi(before[k], static_cast<std::int16_t>(k + 1), true, false);
        if (before.empty())
            if (ControllerFunctionTable* c = GetCurrentController()) m_settings->DownloadRois(c);
        ReportExpMessage(fw::SEV_ERROR, QLatin1String(kRoiBinningMismatch));
        return a.Decline(QLatin1String(kRoiBinningMismatch));
    }
    CpsExpSet::OutsideChangeMade([settings = m_settings, record] {
        settings->StoreRoi(record, static_cast<std::int16_t>(settings->GetRoiCount() + 1), true, false);
    });
    return S_OK;
}

HRESULT CExpSetup::GetROI(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    const std::int32_t index = a.I4(0);
    if (!GetCurrentController() || !m_settings || index < 1 || index > INT16_MAX)
        return S_OK;
    ExpRoi roi;
    std::int16_t xGroup = 1, yGroup = 1;
    if (!m_settings->GetRoi(roi, &xGroup, &yGroup, static_cast<std::int16_t>(index)))
        return S_OK;
    ComPtr<CROIRect> object(new CROIRect);
    object->Set(roi.yStart, roi.xStart, roi.yEnd, roi.xEnd, xGroup, yGroup);
    a.Result() = Variant(static_cast<Dispatch*>(object.Get()));
    return S_OK;
}

HRESULT CExpSetup::ClearROIs(CallArgs&)
{
    if (!m_settings)
        return S_OK;
    const auto clear = [settings = m_settings] {
        settings->ClearRois();
        if (ControllerFunctionTable* c = GetCurrentController()) settings->DownloadRois(c);
    };
    CpsExpSet::BeginOutsideChange();
    clear();
    CpsExpSet::OutsideChangeMade(clear);
    return S_OK;
}

// ---- setup files ----

HRESULT CExpSetup::LoadOrSave(CallArgs& a, bool load)
{
    a.Result() = Variant::Bool(false);
    const QString verb = load ? QStringLiteral("loaded") : QStringLiteral("saved");
    QString path;
    if (!m_settings || m_settings->GetStringParam(EXP_SETUPNAME, path) != EXP_ERR_NONE || path.isEmpty())
        return a.Decline(
            QStringLiteral("No setup file was %1: set its name first (EXP_SETUPNAME).").arg(verb));
    if (!g_setupFiles)
        return a.Decline(QStringLiteral("No setup file was %1: setup files are not served.").arg(verb));
    const CallRefusal refusal;
    const auto loadFile = [settings = m_settings, path] {
        const bool loaded = g_setupFiles && g_setupFiles->Load(*settings, path);
        if (loaded && settings->GetRoiCount() > 0)
            if (ControllerFunctionTable* c = GetCurrentController()) settings->DownloadRois(c);
        return loaded;
    };
    if (load) CpsExpSet::BeginOutsideChange();
    const bool ok = load ? loadFile() : g_setupFiles->Save(*m_settings, path);
    if (ok && load) CpsExpSet::OutsideChangeMade(loadFile);
    a.Result() = Variant::Bool(ok);
    if (ok) return S_OK;
    return refusal.Refuse(a, QStringLiteral("The setup file %1 could not be %2.").arg(path, verb));
}

HRESULT CExpSetup::Load(CallArgs& a) { return LoadOrSave(a, true); }
HRESULT CExpSetup::Save(CallArgs& a) { return LoadOrSave(a, false); }

// ---- runs ----

HRESULT CExpSetup::StartAcquisition(bool focus, Variant* fileSlot, bool& started)
{
    CDocFile* given = DocFileIn(fileSlot);
    CPellamDoc* target = given ? given->Document() : nullptr;
    IRunFrontEnd& runs = RunFrontEnd::Get();
    // A run in progress is the earlier start's: the command does nothing then, and the
    // controllers still running must not read as a new run.
    if (IsAnyControllerRunning()) {
        started = false;
        return S_OK;
    }
    started = (focus ? runs.RunFocus(target) : runs.RunAcquire(target)) != 0;
    // The run has started once its controller acquires; one that cannot start ends at once.
    if (started)
        started = WaitForControllerStart();
    if (!started || !fileSlot)
        return S_OK;
    const bool holdsObject = fileSlot->Deref().IsObject() && fileSlot->Deref().DispatchVal();
    if (!holdsObject) {
        ComPtr<CDocFile> file(new CDocFile);
        WriteOut(fileSlot, Variant(static_cast<Dispatch*>(file.Get())));
        given = file.Get(); // the slot keeps it alive
    }
    if (given && !target)
        given->SetDoc(RunDocument());
    return S_OK;
}

namespace {

// A start that was refused tells a client why: the run's messages, or this.
QString RunNotStarted()
{
    return IsAnyControllerRunning() ? QStringLiteral("The run did not start: an acquisition is running.")
                                    : QStringLiteral("The run did not start.");
}

} // namespace

HRESULT CExpSetup::Start(CallArgs& a)
{
    const CallRefusal refusal;
    bool started = false;
    const HRESULT hr = StartAcquisition(false, a.IsMissing(0) ? nullptr : InOut(a, 0), started);
    a.Result() = Variant::Bool(started);
    return FAILED(hr) || started ? hr : refusal.Refuse(a, RunNotStarted());
}

HRESULT CExpSetup::StartFocus(CallArgs& a)
{
    const CallRefusal refusal;
    bool started = false;
    const HRESULT hr = StartAcquisition(true, a.IsMissing(0) ? nullptr : InOut(a, 0), started);
    a.Result() = Variant::Bool(started);
    return FAILED(hr) || started ? hr : refusal.Refuse(a, RunNotStarted());
}

HRESULT CExpSetup::Start2(CallArgs& a) { return StartWithFile(false, a); }

HRESULT CExpSetup::StartFocus2(CallArgs& a) { return StartWithFile(true, a); }

HRESULT CExpSetup::StartWithFile(bool focus, CallArgs& a)
{
    // The data file is the member's result; a DocFile passed in picks the target.
    const CallRefusal refusal;
    Variant file = a.IsMissing(1) ? Variant() : a[1].Deref();
    bool started = false;
    const HRESULT hr = StartAcquisition(focus, &file, started);
    if (!a.IsMissing(0))
        WriteOut(InOut(a, 0), Variant(static_cast<std::int16_t>(started ? -1 : 0)));
    if (!a.IsMissing(1) && a[1].IsByRef())
        WriteOut(InOut(a, 1), file);
    a.Result() = started && file.IsObject() ? file : Variant(static_cast<Dispatch*>(nullptr));
    return FAILED(hr) || started ? hr : refusal.Refuse(a, RunNotStarted());
}

HRESULT CExpSetup::Stop(CallArgs& a)
{
    const bool stopped = RunFrontEnd::Get().StopAcquisition() != 0;
    // A script's next line may close or reuse the run's document: the call returns once
    // the run has done its end-of-run work, serving the event loop meanwhile as the wait
    // for a run's end does.
    fw::CWinApp* app = fw::CWinApp::Get();
    QTimer tick;
    tick.start(kWaitPollMs);
    while (stopped && IsRunUnfinished()) {
        if (app && app->IsQuitPending()) break;
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fw::CWnd::ProcessSentMessages();
    }
    a.Result() = Variant(static_cast<std::int16_t>(stopped ? -1 : 0));
    return S_OK;
}

HRESULT CExpSetup::GetDocument(CallArgs& a)
{
    a.Result() = Variant(static_cast<Dispatch*>(nullptr));
    CPellamDoc* doc = RunDocument();
    if (!doc)
        return S_FALSE;
    ComPtr<CDocFile> file(new CDocFile);
    file->SetDoc(doc);
    a.Result() = Variant(static_cast<Dispatch*>(file.Get()));
    return S_OK;
}

HRESULT CExpSetup::Wait(bool& ended)
{
    ended = false;
    ControllerFunctionTable* c = GetCurrentController();
    if (!c)
        return S_FALSE;
    fw::CWinApp* app = fw::CWinApp::Get();
    // Sleep in the event loop between looks at the controller: paints, the
    // run's messages and other clients' calls are served, and the process
    // stays idle while the camera works. The timer bounds each sleep.
    QTimer tick;
    tick.start(kWaitPollMs);
    while (IsRunning(c)) {
        if (app && app->IsQuitPending())
            return S_OK; // the quit request stays for the main loop
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fw::CWnd::ProcessSentMessages();
        c = GetCurrentController();
        if (!c)
            break;
    }
    ended = true;
    return S_OK;
}

bool CExpSetup::WaitForControllerStart()
{
    // The run thread starts the controller; until it knows, the event loop serves its
    // messages (a box it shows, its end) as the wait for the run's end does.
    fw::CWinApp* app = fw::CWinApp::Get();
    QTimer tick;
    tick.start(kWaitPollMs);
    while (RunControllerStart() == 0 && IsAnyControllerRunning()) {
        if (app && app->IsQuitPending())
            break;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        fw::CWnd::ProcessSentMessages();
    }
    return RunControllerStart() > 0;
}

HRESULT CExpSetup::WaitForExperiment(CallArgs& a)
{
    a.Result() = Variant::Bool(false);
    if (IsRunning(GetCurrentController()) && QCoreApplication::instance())
        if (com::DeferredReply reply = com::DeferredReply::Take(this)) {
            AnswerAtRunEnd(std::move(reply));
            return S_OK;
        }
    bool ended = false;
    const HRESULT hr = Wait(ended);
    if (hr != S_OK) return hr;
    // A run that ended on a fault, or whose data the system refused, did not end as done.
    if (const QString failure = ended ? GetRunEndFailure() : QString(); !failure.isEmpty()) {
        qWarning("%s", qPrintable(failure));
        return a.Fail(E_FAIL, failure);
    }
    a.Result() = Variant::Bool(ended);
    return hr;
}

HRESULT CExpSetup::SpecialRun(CallArgs& a, bool flatField)
{
    a.Result() = Variant::Bool(false);
    // A hidden program asks nobody for a name, and the one the run would make up lands in its
    // working folder (the root under bus activation): without a file named the run writes
    // nothing and says why.
    QString named;
    if (m_settings) m_settings->GetStringParam(flatField ? EXP_FLATFLDNAME : EXP_DARKNAME, named);
    if (fw::MessageBoxService::IsHiddenMode() && named.trimmed().isEmpty()) {
        const QString text =
            QStringLiteral("%1 needs a file name: a hidden program asks nobody for one and writes nothing. "
                           "Set the %2 file's full path first (%3).")
                .arg(flatField ? QStringLiteral("AcquireFlatfield") : QStringLiteral("AcquireBackground"),
                     flatField ? QStringLiteral("flat-field") : QStringLiteral("background"),
                     flatField ? QStringLiteral("EXP_FLATFLDNAME") : QStringLiteral("EXP_DARKNAME"));
        qWarning("%s", qPrintable(text));
        return a.Fail(E_INVALIDARG, text);
    }
    const CallRefusal refusal;
    IRunFrontEnd& runs = RunFrontEnd::Get();
    if ((flatField ? runs.RunAcquireFlatField() : runs.RunAcquireBackground()) == 0)
        return refusal.Refuse(a, RunNotStarted());
    return WaitForExperiment(a);
}

HRESULT CExpSetup::AcquireBackground(CallArgs& a) { return SpecialRun(a, false); }
HRESULT CExpSetup::AcquireFlatfield(CallArgs& a) { return SpecialRun(a, true); }

// ---- the controller without the run machinery ----

HRESULT CExpSetup::StartNoGUI(CallArgs& a)
{
    ControllerFunctionTable* c = GetCurrentController();
    a.Result() = Variant::Bool(c && (c->*ostrel::alias::StartNoGui)(c) != 0);
    return S_OK;
}

HRESULT CExpSetup::StopNoGUI(CallArgs& a)
{
    ControllerFunctionTable* c = GetCurrentController();
    a.Result() = Variant::Bool(c && (c->*ostrel::alias::StopNoGui)(c) != 0);
    return S_OK;
}

HRESULT CExpSetup::GetFrameNoGUI(CallArgs& a)
{
    ControllerFunctionTable* c = GetCurrentController();
    if (!c) {
        a.Result() = Variant(DCNG_CONERROR);
        return S_OK;
    }
    std::int32_t status = c->GetStatus(c);
    a.Result() = Variant(status);
    if (!(status & DCNG_NEWDATARDY))
        return S_OK;

    void* data = nullptr;
    std::int32_t bytes = 0;
    // The lock's last value is the frame's number, no status: the status stays the
    // controller's word read above (reading it as bits made frames 4 .. 15 errors).
    std::int32_t frameNumber = 0;
    c->LockCurrentFrame(c, &data, &bytes, &frameNumber);
    // Unlocks on every way out.
    struct Unlock
    {
        ControllerFunctionTable* c;
        ~Unlock() { c->UnlockCurrentFrame(c); }
    } unlock{c};

    const std::int32_t x = c->GetDataXDim(c);
    const std::int32_t y = c->GetDataYDim(c);
    std::int32_t resolution = 0;
    c->GetParam(c, ostrel::EXP_RESOLUTION, &resolution);
    VARTYPE vt = VT_EMPTY;
    std::size_t elementSize = 0;
    switch (resolution) {
    case 1:
    case 2:
    case 4:
        vt = VT_I2;
        elementSize = 2;
        break;
    case 5:
        vt = VT_I4;
        elementSize = 4;
        break;
    default:
        return E_FAIL;
    }
    if (x <= 0 || y <= 0)
        return E_FAIL;
    const SafeArrayBound bounds[] = {{static_cast<std::uint32_t>(x), 0}, {static_cast<std::uint32_t>(y), 0}};
    std::unique_ptr<SafeArray> array = SafeArray::Create(vt, bounds);
    if (!array)
        return E_OUTOFMEMORY;
    const std::size_t capacity = static_cast<std::size_t>(x) * static_cast<std::size_t>(y) * elementSize;
    if (data && bytes > 0)
        std::memcpy(array->Data(), data, std::min(capacity, static_cast<std::size_t>(bytes)));
    WriteOut(InOut(a, 0), Variant(std::move(array)));
    return S_OK;
}

void RegisterSetupObjectClasses()
{
    auto& module = PellamServerModule::Instance();
    module.SetClassCreator(QStringLiteral("ExpSetup"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CExpSetup);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("ValidRange"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CValidRange);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("PellamColorTable"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CPellamColorTable);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("CursorObj"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CCursorObj);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("ROIRect"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CROIRect);
        return S_OK;
    });
    module.SetClassCreator(QStringLiteral("CalibObj"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new CCalibObj);
        return S_OK;
    });
}

} // namespace automation
