// Status bar of the main frame: own panes, run display, tips and the active query.
#include "app/mainframe/QVStatusBar.h"

#include "acquisition/RunEngine.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "hardware/ControllerTable.h"
#include "hardware/ExpCmd.h"
#include "hardware/HardwareServices.h"
#include "platform/framework/docview/WinApp.h"
#include "platform/gdi/DC.h"
#include "platform/win32/CLocale.h"
#include "platform/win32/Kernel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <ctime>

using namespace fw;

// Turns the state of the current run into pane texts, a coloured overrun warning and a progress
// bar laid over one pane. Refresh drives this: it takes one RunView snapshot, from an installed
// source or from the controller, run document and settings, then updates the time, status and
// progress panes. Comparing m_runActive (a run is on now) with m_runSeen (one was already shown)
// triggers the start and completion steps. Run texts go through SetPaneTextFit, which widens a
// pane when needed and drops the progress bar so that it is rebuilt in place. Create must come
// first, since the panes are looked up by id.
IMPLEMENT_DYNAMIC(CQVStatusBar, CStatusBar)

namespace {

struct BarString
{
    UINT id;
    const char* text;
};

// The bar's string table: pane widths come from these texts.
constexpr BarString kStrings[] = {
    {CQVStatusBar::ID_INDICATOR_SPECIAL, "-------------------------"},
    {CQVStatusBar::ID_INDICATOR_PROGRESS, "Frames: %d  Accums: %d"},
    {CQVStatusBar::ID_INDICATOR_STATUS, "RUNNING"},
    {CQVStatusBar::ID_INDICATOR_TIMER, "00d 00:00:00"},
    {CQVStatusBar::ID_INDICATOR_BKGD, "--------"},
    {CQVStatusBar::ID_INDICATOR_FLAT, "--------"},
    {CQVStatusBar::ID_INDICATOR_BLEM, "--------"},
    {CQVStatusBar::ID_INDICATOR_CSMC, "--------"},
    {CQVStatusBar::IDS_BKGD, "Bkgd"},
    {CQVStatusBar::IDS_FLAT, "Flat"},
    {CQVStatusBar::IDS_BLEM, "Blem"},
    {CQVStatusBar::IDS_CSMC, "Csmc"},
    {CQVStatusBar::IDS_COMPLETED, "COMPLETED"},
    {CQVStatusBar::IDS_FRAMES_ACCUMS, "Frames: %d  Accums: %d"},
    {CQVStatusBar::IDS_STORE, "STORE"},
    {CQVStatusBar::IDS_RUNNING, "RUNNING"},
};

// The own panes in the order they are fitted.
constexpr UINT kFitOrder[] = {CQVStatusBar::ID_INDICATOR_BKGD,     CQVStatusBar::ID_INDICATOR_FLAT,
                              CQVStatusBar::ID_INDICATOR_BLEM,     CQVStatusBar::ID_INDICATOR_CSMC,
                              CQVStatusBar::ID_INDICATOR_PROGRESS, CQVStatusBar::ID_INDICATOR_SPECIAL,
                              CQVStatusBar::ID_INDICATOR_TIMER,    CQVStatusBar::ID_INDICATOR_STATUS};

// Tool tips by pane position.
constexpr const char* kPaneTips[] = {
    "Look for general information messages here",
    "Look for special messages here",
    "Data collection progress",
    "Data collection status; or click for FPS counter",
    "Look for background subtraction applied status here",
    "Look for flatfield correction applied status here",
    "Look for blemish correction applied status here",
    "Look for cosmic ray removal applied status here",
    "Data collection timer; click to toggle count up/down",
};

// Correction flags and the panes that show them.
struct CorrectionPane
{
    // A pointer to a RunView member, so that one loop in UpdateCorrectionPanes can read a
    // different flag for each row.
    std::int32_t CQVStatusBar::RunView::*flag;
    UINT pane;
    UINT text;
};
constexpr CorrectionPane kCorrections[] = {
    {&CQVStatusBar::RunView::backgroundOn, CQVStatusBar::ID_INDICATOR_BKGD, CQVStatusBar::IDS_BKGD},
    {&CQVStatusBar::RunView::flatFieldOn, CQVStatusBar::ID_INDICATOR_FLAT, CQVStatusBar::IDS_FLAT},
    {&CQVStatusBar::RunView::blemishOn, CQVStatusBar::ID_INDICATOR_BLEM, CQVStatusBar::IDS_BLEM},
    {&CQVStatusBar::RunView::cosmicOn, CQVStatusBar::ID_INDICATOR_CSMC, CQVStatusBar::IDS_CSMC},
};

constexpr int kScreenSaverOption = 2;
constexpr UINT kProgressCtrlId = 1;
constexpr UINT kToolInfoAlwaysTip = 0x40000000;
constexpr std::intptr_t kToolIdPane = -2;

// The source sits in a function-local static, built on first use, so it can be installed even
// during static initialisation. It is shared by all status bars.
CQVStatusBar::RunViewSource& RunSource()
{
    static CQVStatusBar::RunViewSource source;
    return source;
}

std::function<std::int64_t()>& ClockSource()
{
    static std::function<std::int64_t()> clock;
    return clock;
}

// Wall-clock seconds, replaceable through SetClock. The once-a-second pacing in UpdateTimePane
// uses the tick count instead and does not follow a replaced clock.
std::int64_t Now()
{
    if (const auto& clock = ClockSource()) return clock();
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::int32_t SettingsValue(std::int32_t id)
{
    std::int32_t value = 0;
    if (hw::IExperimentSettings* settings = hw::Services().settings)
        if (settings->GetParam(id, &value) != EXP_ERR_NONE) value = 0;
    return value;
}

// The desktop's screen saver over the session bus; nothing without one.
void SetScreenSaverActive(bool active)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
        QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("SetActive"));
    call << active;
    // NoBlock sends the call without waiting for a reply, so a slow or absent screen-saver service
    // cannot stall the refresh; a failure goes unnoticed.
    bus.call(call, QDBus::NoBlock);
}

} // namespace

// --- what the bar reads ------------------------------------------------------------------

void CQVStatusBar::SetRunViewSource(RunViewSource source)
{
    RunSource() = std::move(source);
}

void CQVStatusBar::SetClock(std::function<std::int64_t()> clock)
{
    ClockSource() = std::move(clock);
}

CQVStatusBar::RunView CQVStatusBar::ReadRunView()
{
    // An installed source replaces the whole view: nothing below is consulted or merged in.
    if (const RunViewSource& source = RunSource()) return source();
    RunView v;
    v.app = AfxGetApp() != nullptr;
    if (!v.app) return v;
    ControllerFunctionTable* controller = GetCurrentController();
    v.controller = controller != nullptr;
    if (controller) {
        // Entries of the controller's function table may be null, so each is tested before it is
        // called and the view keeps its default where one is absent.
        v.experimentReady = controller->IsExperimentReady && controller->IsExperimentReady(controller) != 0;
        if (controller->GetAccumulations)
            v.controllerAccumulations = controller->GetAccumulations(controller);
        if (controller->GetHwAccumulation) v.hwAccumulation = controller->GetHwAccumulation(controller) != 0;
        ParamInfo info{};
        if (controller->GetParamInfo &&
            controller->GetParamInfo(controller, ostrel::EXP_READOUT_TIME, &info) != 0) {
            double readout = 0.0;
            // Known means that the controller describes the parameter. If reading its value then
            // fails, readoutMs keeps its default and the countdown still runs.
            v.readoutKnown = true;
            if (controller->GetDoubleParam &&
                controller->GetDoubleParam(controller, ostrel::EXP_READOUT_TIME, &readout))
                v.readoutMs = readout;
            if (controller->GetExposureTime) v.exposure = controller->GetExposureTime(controller);
        }
    }
    intptr_t value = 0;
    // The run document arrives as an integer that holds its pointer. Zero means there is none, and
    // the view then keeps document false and its default frame counts.
    if (GetRunInfo(2, &value) && value) {
        auto* doc = reinterpret_cast<CPellamDoc*>(value);
        v.document = true;
        int32_t n = 0;
        // GetParam returns 1 on success. The values share n, so each is copied only after its own
        // read succeeded; otherwise a failed read would pass on the previous value.
        if (doc->GetParam(DM_STOREFLAG, n) == 1) v.storeFlag = n;
        if (doc->GetParam(DM_LASTFRAMERDY, n) == 1) v.lastFrame = n;
        if (doc->GetParam(DM_NUMFRAMES, n) == 1) v.numFrames = n;
    }
    if (GetRunInfo(0, &value)) v.accumsDone = value;
    if (GetRunInfo(1, &value)) v.accumsPerFrame = value;
    if (GetRunInfo(3, &value)) v.runStart = value;
    if (GetRunInfo(8, &value)) v.overrun = value != 0;
    v.saverOption = SettingsValue(EXP_SAVEROPT);
    v.photonEstimation = SettingsValue(EXP_PHOTON_ESTIMATION_ENABLE);
    v.backgroundOn = SettingsValue(EXP_BBACKSUBTRACT);
    v.flatFieldOn = SettingsValue(EXP_BDOFLATFIELD);
    v.blemishOn = SettingsValue(EXP_DOBLEMISH);
    v.cosmicOn = SettingsValue(EXP_DOCOSMIC);
    return v;
}

QString CQVStatusBar::LoadString(UINT id)
{
    for (const BarString& s : kStrings)
        if (s.id == id) return QString::fromLatin1(s.text);
    return QString();
}

// --- creation and panes ------------------------------------------------------------------

CQVStatusBar::CQVStatusBar()
{
    MapMessage(WM_LBUTTONDOWN, [this](WPARAM, LPARAM lParam) -> LRESULT {
        // The macros extract signed coordinates, so a point left of or above the bar stays
        // negative instead of becoming a large positive number.
        OnLButtonDown(QPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
        return 0;
    });
}

CQVStatusBar::~CQVStatusBar() = default;

BOOL CQVStatusBar::Create(CWnd* parent, const UINT* ids, int count)
{
    // The modes are set before the window exists, so messages that arrive during creation already
    // find defined values. The timer starts out counting up.
    m_bShowFps = FALSE;
    m_bCountUp = TRUE;
    m_bHoldMessage = FALSE;
    if (!CStatusBar::Create(parent, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR)) return FALSE;
    return SetupPanes(ids, count);
}

BOOL CQVStatusBar::SetupPanes(const UINT* ids, int count)
{
    // A count of zero keeps the existing panes and only refits them, which is how Refresh resets
    // the bar after a run. Refitting stops with FALSE at the first pane that is missing.
    if (count != 0 && !SetIndicators(ids, count)) return FALSE;
    for (UINT id : kFitOrder)
        if (!FitPaneToResourceText(id)) return FALSE;
    return TRUE;
}

BOOL CQVStatusBar::FitPaneToResourceText(UINT id)
{
    const int index = CommandToIndex(id);
    if (index < 0) return FALSE;
    // The text serves as a measure only. For the frames pane it is the raw format string of 22
    // characters, so the pane starts with 22 blanks and SetPaneTextFit widens it once the real
    // numbers need more room.
    const QString text = LoadString(id);
    UINT paneId = 0, style = 0;
    int width = 0;
    // The current id and style are read first because SetPaneInfo writes all three values; only
    // the width is meant to change.
    GetPaneInfo(index, paneId, style, width);
    SetPaneInfo(index, paneId, style, TextWidth(text));
    SetPaneTextPlain(index, QString(text.size(), QLatin1Char(' ')));
    return TRUE;
}

int CQVStatusBar::FindPane(UINT id)
{
    int index = CommandToIndex(id);
    if (index < 0 && SetupPanes(nullptr, 0)) index = CommandToIndex(id);
    return index;
}

// Plain text: a pane that was drawn in a colour goes back to the bar's text colour.
BOOL CQVStatusBar::SetPaneTextPlain(int index, const QString& text)
{
    if (index < 0 || index >= GetCount()) return FALSE;
    // The message carries the address of the QString, so it has to be handled before this call
    // returns. Posting it instead would leave a dangling pointer.
    return SendMessage(SB_SETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&text)) != 0;
}

BOOL CQVStatusBar::SetPaneTextFit(const QString& text, UINT id)
{
    const int index = FindPane(id);
    if (index < 0) return FALSE;
    const int needed = TextWidth(text);
    // Panes only grow here, which keeps them from jittering as digits come and go;
    // FitPaneToResourceText brings them back to their initial width.
    if (GetItemRect(index).width() < needed) {
        UINT paneId = 0, style = 0;
        int width = 0;
        GetPaneInfo(index, paneId, style, width);
        SetPaneInfo(index, paneId, style, needed);
        DestroyProgressBar(); // made again in its new place at the next progress update
    }
    return SetPaneTextPlain(index, text);
}

BOOL CQVStatusBar::AppendPaneText(const QString& text, UINT id)
{
    const int index = FindPane(id);
    if (index < 0) return FALSE;
    return SetPaneTextFit(GetPaneText(index) + QLatin1Char(' ') + text, id);
}

BOOL CQVStatusBar::AppendPaneText(UINT stringId, UINT id)
{
    return AppendPaneText(LoadString(stringId), id);
}

BOOL CQVStatusBar::SetSpecialMessage(const QString& text)
{
    return SetPaneTextFit(text, ID_INDICATOR_SPECIAL);
}

BOOL CQVStatusBar::SetSpecialMessage(UINT stringId)
{
    return SetSpecialMessage(LoadString(stringId));
}

BOOL CQVStatusBar::VSetFormatted(UINT paneId, const QString& format, va_list args)
{
    // The format is converted to Latin-1 for the C formatter, so characters outside that set are
    // lost. The arguments must match the format's specifiers, because nothing checks them.
    const QByteArray fmt = format.toLatin1();
    return SetPaneTextFit(QString::fromStdString(win32::VFormatC(fmt.constData(), args)), paneId);
}

BOOL CQVStatusBar::SetFramesText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const BOOL ok = VSetFormatted(ID_INDICATOR_PROGRESS, QString::fromLatin1(format), args);
    va_end(args);
    return ok;
}

BOOL CQVStatusBar::SetFramesText(UINT formatId, ...)
{
    va_list args;
    va_start(args, formatId);
    const BOOL ok = VSetFormatted(ID_INDICATOR_PROGRESS, LoadString(formatId), args);
    va_end(args);
    return ok;
}

BOOL CQVStatusBar::SetStatusText(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const BOOL ok = VSetFormatted(ID_INDICATOR_STATUS, QString::fromLatin1(format), args);
    va_end(args);
    return ok;
}

BOOL CQVStatusBar::SetStatusText(UINT formatId, ...)
{
    va_list args;
    va_start(args, formatId);
    const BOOL ok = VSetFormatted(ID_INDICATOR_STATUS, LoadString(formatId), args);
    va_end(args);
    return ok;
}

// --- texts ---------------------------------------------------------------------------------

QString CQVStatusBar::FpsText(double averageMs)
{
    if (averageMs <= 0.0) return QStringLiteral("FPS: 0");
    // The average is in milliseconds: 40 ms gives 1 / 40 * 1000, shown as "FPS: 25.00". The test
    // above keeps a zero average from dividing by zero.
    return QString::fromStdString(win32::FormatC("FPS: %2.2f", (1.0 / averageMs) * 1000.0));
}

QString CQVStatusBar::FormatSpan(std::int64_t seconds)
{
    // Negative spans show as zero. For example, 93784 seconds is 1 day, 2 hours, 3 minutes and 4
    // seconds and gives "1d 02:03:04"; below one day the day part is left out.
    seconds = std::max<std::int64_t>(0, seconds);
    const long long days = seconds / 86400;
    const int h = static_cast<int>(seconds / 3600 % 24);
    const int m = static_cast<int>(seconds / 60 % 60);
    const int s = static_cast<int>(seconds % 60);
    if (days >= 1) return QString::fromStdString(win32::FormatC("%lldd %02d:%02d:%02d", days, h, m, s));
    return QString::fromStdString(win32::FormatC("%02d:%02d:%02d", h, m, s));
}

int CQVStatusBar::ProgressPercent(const RunView& run, std::int32_t lastFrame, bool finalUpdate,
                                  std::int64_t* accumsDone)
{
    std::int64_t done = 0;
    double progress = 0.0;
    // A run document without frames, or a controller without accumulations per frame,
    // counts as no progress instead of dividing by zero.
    if (run.controllerAccumulations <= 1) {
        // With at most one accumulation only frames count: 30 of 120 gives 25 percent, and the
        // reported accumulations stay 0.
        if (run.numFrames > 0) progress = lastFrame / static_cast<double>(run.numFrames);
    } else {
        done = run.accumsDone;
        const std::int64_t perFrame = run.accumsPerFrame;
        const float fraction = perFrame > 0 ? static_cast<float>(done) / static_cast<float>(perFrame) : 0.0f;
        // Hardware accumulation outside a final update shows progress within the current frame
        // only: 5 of 10 accumulations gives 50 percent, whatever the frame number.
        if (run.hwAccumulation && !finalUpdate) {
            progress = fraction;
        } else {
            // Otherwise the fraction extends the frame count: frame 2 with 5 of 10 accumulations
            // in a run of 4 frames is 2.5 / 4, cut to 62 percent.
            progress = lastFrame + static_cast<double>(fraction);
            // A full count belongs to the frame already included in lastFrame, so it must not
            // count twice: frame 3 with 10 of 10 gives 3 + 1 - 1, or 75 percent of 4 frames. The
            // fraction test excludes 0 of 0, where the counts are equal too but nothing was added.
            if (done == perFrame && !run.hwAccumulation && fraction > 0.001f) progress -= 1.0;
            progress = run.numFrames > 0 ? progress / run.numFrames : 0.0;
        }
    }
    if (accumsDone) *accumsDone = done;
    const double percent = std::trunc(progress * 100.0);
    return static_cast<int>(std::clamp(percent, 0.0, 100.0));
}

QString CQVStatusBar::GetPaneTip(int position) const
{
    // Tips go by position, not by id, so kPaneTips must keep the order of the ids given to Create.
    // A pane beyond the table gets an empty text, which OnToolHitTest treats as no tip.
    if (position < 0 || position >= static_cast<int>(std::size(kPaneTips))) return QString();
    return QString::fromLatin1(kPaneTips[position]);
}

// --- refresh -------------------------------------------------------------------------------

void CQVStatusBar::Refresh()
{
    const RunView run = ReadRunView();
    if (!run.app) return;
    // Provisional: the time pane goes by the controller alone, and a missing run document clears
    // the flag further down.
    m_runActive = run.controller && run.experimentReady;
    m_bHoldMessage = FALSE; // a held message lasts until the next refresh
    UpdateTimePane(run, m_runActive);

    // The start of a run: it is active but has not been shown yet.
    if (m_runActive && !m_runSeen) {
        if (run.saverOption == kScreenSaverOption) SetScreenSaverActive(true);
        SetFramesText(IDS_FRAMES_ACCUMS, 0, 0);
    }
    if (!run.document) m_runActive = false;
    // m_runSeen keeps this branch going for one more refresh after the run stops, so the last
    // state is drawn before the completion step.
    if (m_runActive || m_runSeen) {
        m_runSeen = true;
        if (run.document) {
            const std::int32_t storeFlag = UpdateStatusPane(run);
            UpdateProgress(storeFlag, run);
        }
    }
    if (!m_runActive && m_runSeen) {
        m_runSeen = false;
        // Refitting blanks the fitted panes and restores their widths, so it must come before the
        // correction texts and COMPLETED are written.
        SetupPanes(nullptr, 0);
        UpdateCorrectionPanes();
        SetStatusText(IDS_COMPLETED);
        // The flag 1 marks a final update, so hardware accumulation too is measured against the
        // whole run.
        if (run.document) UpdateProgress(1, run);
        DestroyProgressBar();
        if (run.saverOption == kScreenSaverOption) SetScreenSaverActive(false);
    }
}

void CQVStatusBar::UpdateTimePane(const RunView& run, bool runActive)
{
    const DWORD now = win32::GetTickCount();
    // The first call only records the tick, so the pane gets its first text at least a second
    // later.
    if (!m_timerTickSet) {
        m_timerTickSet = true;
        m_lastTimerTick = now;
        return;
    }
    if (now - m_lastTimerTick < 1000) return; // once a second, tick wrap included
    m_lastTimerTick = now;
    const std::int64_t seconds = Now();
    // m_timeValue follows what the pane shows: clock seconds, elapsed, remaining, or 0 for
    // unknown. AnswerActiveQuery hands it out.
    m_timeValue = static_cast<long>(seconds);
    QString text;
    if (!run.controller || !runActive) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm local{};
        localtime_r(&t, &local);
        text = QString::fromStdString(win32::FormatDateC("%H:%M:%S", local));
    } else if (m_bCountUp) {
        // With photon estimation on the run offers no duration to count down from, so the
        // pane keeps showing the elapsed time.
        const std::int64_t elapsed = std::max<std::int64_t>(0, seconds - run.runStart);
        m_timeValue = static_cast<long>(elapsed);
        text = FormatSpan(elapsed);
    } else if (run.readoutKnown) {
        const double remainingFrames = static_cast<double>(run.numFrames) - run.lastFrame;
        // Exposure is in seconds and readout in milliseconds. With 60 frames left, 0.5 s exposure
        // and 20 ms readout, 60 * 520 ms is 31200 ms, shown as 00:00:31.
        const double perFrameMs = run.exposure * 1000.0 + run.readoutMs;
        const auto remaining = static_cast<std::int64_t>(std::trunc(remainingFrames * perFrameMs)) / 1000;
        m_timeValue = static_cast<long>(remaining);
        text = FormatSpan(remaining);
    } else {
        m_timeValue = 0;
        text = QStringLiteral("Unknown");
    }
    SetPaneTextFit(text, ID_INDICATOR_TIMER);
}

std::int32_t CQVStatusBar::UpdateStatusPane(const RunView& run)
{
    const std::int32_t storeFlag = run.storeFlag;
    if (run.overrun) {
        SetStatusText("OVERRUN");
        // The colour is set after the text because writing plain text returns the pane to the
        // bar's own colour. The next plain status text clears the warning the same way.
        SetPaneOwnerDraw(CommandToIndex(ID_INDICATOR_STATUS), kOverrunColor);
    } else if (m_bShowFps) {
        // Unsigned subtraction keeps the interval right when the tick count wraps between two
        // frames.
        const DWORD interval = m_frameTick - m_prevFrameTick;
        // A running average that gives the newest interval half the weight: an average of 40 ms
        // and an interval of 60 ms make 50 ms, or 20 FPS. It moves only while the FPS display is
        // on and there is no overrun.
        m_averageInterval = (m_averageInterval + interval) / 2.0;
        SetPaneTextFit(FpsText(m_averageInterval), ID_INDICATOR_STATUS);
    } else {
        SetStatusText(storeFlag == 1 ? IDS_STORE : IDS_RUNNING);
    }
    return storeFlag;
}

void CQVStatusBar::UpdateProgress(std::int32_t finalFlag, const RunView& run)
{
    // A store flag of 0 counts as frame 0, so a run with single accumulations stays at 0 percent
    // until storing begins.
    const std::int32_t lastFrame = run.storeFlag == 0 ? 0 : run.lastFrame;
    std::int64_t accums = 0;
    const int percent = ProgressPercent(run, lastFrame, finalFlag != 0, &accums);
    if (percent == m_lastProgress.percent && accums == m_lastProgress.accums &&
        lastFrame == m_lastProgress.frame)
        return;
    m_lastProgress = {percent, accums, lastFrame};
    SetFramesText(IDS_FRAMES_ACCUMS, static_cast<int>(lastFrame), static_cast<int>(accums));
    CreateProgressBar();
    m_progress.SetPos(percent);
}

void CQVStatusBar::UpdateCorrectionPanes()
{
    // Takes its own snapshot instead of the caller's, so the panes show the settings as they are
    // at this moment.
    const RunView run = ReadRunView();
    if (!run.app) return;
    for (const CorrectionPane& c : kCorrections)
        SetPaneTextFit(run.*(c.flag) != 0 ? LoadString(c.text) : QStringLiteral(" "), c.pane);
}

void CQVStatusBar::RecordFrameTick(DWORD tick)
{
    // The old tick must be moved before the new one overwrites it; UpdateStatusPane takes the
    // difference of the two as the frame interval.
    m_prevFrameTick = m_frameTick;
    m_frameTick = tick;
}

// --- progress bar --------------------------------------------------------------------------

void CQVStatusBar::CreateProgressBar()
{
    // Does nothing if the progress bar exists, so callers can ask for it before every update. It
    // covers the special-message pane and takes that pane's rectangle as it is now.
    if (m_progress.IsWindow() || !IsWindow()) return;
    const QRect rect = GetItemRect(CommandToIndex(ID_INDICATOR_SPECIAL));
    if (!m_progress.Create(WS_CHILD | WS_VISIBLE, rect, this, kProgressCtrlId)) return;
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
}

void CQVStatusBar::DestroyProgressBar()
{
    if (m_progress.IsWindow()) m_progress.DestroyWindow();
}

void CQVStatusBar::ShowProgress(int percent)
{
    // Zero closes an existing progress bar. Without one, zero falls through and creates it at 0,
    // so the same value can both start and end a display.
    if (percent == 0 && m_progress.IsWindow()) {
        DestroyProgressBar();
        return;
    }
    CreateProgressBar();
    m_progress.SetPos(percent);
}

// --- requests from outside -----------------------------------------------------------------

BOOL CQVStatusBar::HoldMessage(BOOL hold)
{
    // The former state is returned so that a caller can put it back. The hold affects the window
    // text only; texts sent to single panes still appear.
    const BOOL previous = m_bHoldMessage;
    m_bHoldMessage = hold;
    return previous;
}

BOOL CQVStatusBar::SetPaneTextColored(int pane, int colorIndex, const QString& text)
{
    // Both indexes are checked before anything is written, so a bad colour leaves the pane's text
    // untouched.
    if (pane < 0 || pane >= GetCount() || colorIndex < 0 || colorIndex >= kColorCount) return FALSE;
    SetPaneTextPlain(pane, text);
    SetPaneOwnerDraw(pane, StatusPaneColors[colorIndex]);
    return TRUE;
}

long CQVStatusBar::AnswerActiveQuery(LPARAM lParam) const
{
    // A nonzero lParam asks for the time value; zero asks for the run state, -1 while a run is
    // active and -2 otherwise.
    if (lParam != 0) return m_timeValue;
    return m_runActive ? -1 : -2;
}

// --- window messages -----------------------------------------------------------------------

BOOL CQVStatusBar::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // A held message is not replaced by menu prompts or the idle text.
    if (message == WM_SETTEXT && m_bHoldMessage) {
        // The message is reported as handled with result -1, so the base bar never sees the new
        // text.
        if (pResult) *pResult = -1;
        return TRUE;
    }
    return CStatusBar::OnWndMsg(message, wParam, lParam, pResult);
}

void CQVStatusBar::OnLButtonDown(QPoint point)
{
    const RunView run = ReadRunView();
    // Modes change only while an acquisition runs.
    if (!run.controller || !run.experimentReady) return;
    // A click only flips the mode; the pane changes when a later refresh writes its text.
    if (GetItemRect(CommandToIndex(ID_INDICATOR_TIMER)).contains(point))
        m_bCountUp = !m_bCountUp;
    else if (GetItemRect(CommandToIndex(ID_INDICATOR_STATUS)).contains(point))
        m_bShowFps = !m_bShowFps;
}

void CQVStatusBar::OnSize(UINT type, int cx, int cy)
{
    CStatusBar::OnSize(type, cx, cy);
    // The message pane keeps room for its current text; setting it lays the panes out
    // for the new size, so the progress bar can follow its pane.
    const int index = CommandToIndex(ID_SEPARATOR);
    if (index >= 0) {
        UINT id = 0, style = 0;
        int width = 0;
        GetPaneInfo(index, id, style, width);
        SetPaneInfo(index, id, style, QFontMetrics(GetFont()).horizontalAdvance(GetPaneText(index)));
    }
    // The pane's rectangle is read after the new layout, and FALSE moves the progress bar without
    // asking for a repaint.
    if (m_progress.IsWindow())
        m_progress.MoveWindow(GetItemRect(CommandToIndex(ID_INDICATOR_SPECIAL)), FALSE);
}

void CQVStatusBar::DrawItem(DRAWITEMSTRUCT* item)
{
    if (!item || !item->pDC) return;
    gdi::CDC& dc = *item->pDC;
    // The item data is the pane's colour itself, not a pointer, and the text is fetched by pane
    // index when drawing, so it is the current one.
    const auto color = static_cast<gdi::COLORREF>(item->itemData);
    dc.SetTextColor(color);
    dc.SetBkMode(gdi::TRANSPARENT);
    if (QPainter* painter = dc.Painter()) {
        painter->setPen(gdi::ToQColor(color));
        painter->setFont(GetFont());
        painter->drawText(item->rcItem, Qt::AlignTop | Qt::AlignLeft | Qt::TextSingleLine,
                          GetPaneText(static_cast<int>(item->itemID)));
    }
}

std::intptr_t CQVStatusBar::OnToolHitTest(QPoint point, TOOLINFO* info) const
{
    if (!info) return -1;
    for (int i = 0; i < GetCount(); ++i) {
        const QRect rect = GetItemRect(i);
        if (!rect.contains(point)) continue;
        const QString tip = GetPaneTip(i);
        // Panes do not overlap in use of the result: the first pane that holds the point decides,
        // and if it has no tip the search ends with -1.
        if (tip.isEmpty()) return -1;
        info->rect = rect;
        info->text = tip;
        info->flags = kToolInfoAlwaysTip;
        info->id = kToolIdPane;
        // The pane's index is the hit code, so moving to another pane gives a different result; a
        // point outside all panes gives -1.
        return i;
    }
    return -1;
}
