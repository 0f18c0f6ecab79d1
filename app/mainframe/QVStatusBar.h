// The main frame's status bar: beside the message pane, a special-message pane that hosts
// the run's progress bar, the frame and accumulation counters, the run status (running,
// storing, overrun, frame rate, completed), four correction flags and the clock or run
// timer. Refreshed from the main frame's 250 ms timer. User-interface thread only.
#pragma once

#include "app/mainframe/TextProgressCtrl.h"
#include "platform/framework/bars/StatusBar.h"
#include "platform/gdi/Color.h"

#include <QString>
#include <cstdarg>
#include <cstdint>
#include <functional>

class CQVStatusBar : public fw::CStatusBar
{
    DECLARE_DYNAMIC(CQVStatusBar)
public:
    enum : fw::UINT
    {
        ID_INDICATOR_SPECIAL = 59142,
        ID_INDICATOR_PROGRESS = 59143,
        ID_INDICATOR_STATUS = 59144,
        ID_INDICATOR_TIMER = 59145,
        ID_INDICATOR_BKGD = 59148,
        ID_INDICATOR_FLAT = 59149,
        ID_INDICATOR_BLEM = 59150,
        ID_INDICATOR_CSMC = 59151,
        IDS_BKGD = 59152,
        IDS_FLAT = 59153,
        IDS_BLEM = 59154,
        IDS_CSMC = 59155,
        IDS_COMPLETED = 6328,
        IDS_FRAMES_ACCUMS = 6329,
        IDS_STORE = 6330,
        IDS_RUNNING = 6331,
    };
    // The main frame's indicator array.
    static constexpr fw::UINT kIndicators[] = {
        fw::ID_SEPARATOR,    ID_INDICATOR_SPECIAL, ID_INDICATOR_PROGRESS,
        ID_INDICATOR_STATUS, ID_INDICATOR_BKGD,    ID_INDICATOR_FLAT,
        ID_INDICATOR_BLEM,   ID_INDICATOR_CSMC,    ID_INDICATOR_TIMER};
    static constexpr int kIndicatorCount = static_cast<int>(sizeof(kIndicators) / sizeof(kIndicators[0]));
    // Colours of SetPaneTextColored by index (0x00BBGGRR).
    static constexpr gdi::COLORREF StatusPaneColors[] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                                         0xFFFF00, 0xFF00FF, 0x00FFFF, 0x404040,
                                                         0x808080, 0xC0C0C0, 0xFFFFFF};
    static constexpr int kColorCount =
        static_cast<int>(sizeof(StatusPaneColors) / sizeof(StatusPaneColors[0]));
    static constexpr gdi::COLORREF kOverrunColor = 0x0000FF;

    // The bar's own strings (pane widths, status texts); empty for unknown ids.
    static QString LoadString(fw::UINT id);

    // What one refresh reads of the program: the application, the current controller,
    // the run (its document's counters, its run information) and the experiment settings.
    struct RunView
    {
        bool app = false;
        bool controller = false;
        bool experimentReady = false; // the controller has an acquisition armed or running
        bool document = false;        // the run writes into a document
        std::int32_t storeFlag = 0;   // DM_STOREFLAG
        std::int32_t lastFrame = 0;   // DM_LASTFRAMERDY
        std::int32_t numFrames = 0;   // DM_NUMFRAMES
        std::int32_t controllerAccumulations = 1;
        bool hwAccumulation = false;
        std::int64_t accumsDone = 0;     // run information 0
        std::int64_t accumsPerFrame = 0; // run information 1
        std::int64_t runStart = 0;       // run information 3, seconds since 1970
        bool overrun = false;            // run information 8
        bool readoutKnown = false;       // the controller reports EXP_READOUT_TIME
        double exposure = 0.0;
        double readoutMs = 0.0;
        std::int32_t saverOption = 0; // EXP_SAVEROPT
        std::int32_t photonEstimation = 0;
        std::int32_t backgroundOn = 0, flatFieldOn = 0, blemishOn = 0, cosmicOn = 0;
    };
    using RunViewSource = std::function<RunView()>;
    // Tests replace what the bar reads; empty restores the program's own state.
    static void SetRunViewSource(RunViewSource source);
    static RunView ReadRunView();
    // Seconds since 1970 (tests fix the clock); empty restores the system clock.
    static void SetClock(std::function<std::int64_t()> clock);

    CQVStatusBar();
    ~CQVStatusBar() override;

    fw::BOOL Create(fw::CWnd* parent, const fw::UINT* ids, int count);
    fw::BOOL SetupPanes(const fw::UINT* ids, int count);
    fw::BOOL FitPaneToResourceText(fw::UINT id);
    int FindPane(fw::UINT id);
    fw::BOOL SetPaneTextFit(const QString& text, fw::UINT id);
    fw::BOOL AppendPaneText(const QString& text, fw::UINT id);
    fw::BOOL AppendPaneText(fw::UINT stringId, fw::UINT id);
    fw::BOOL SetSpecialMessage(const QString& text);
    fw::BOOL SetSpecialMessage(fw::UINT stringId);
    fw::BOOL SetFramesText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    fw::BOOL SetFramesText(fw::UINT formatId, ...);
    fw::BOOL SetStatusText(const char* format, ...) __attribute__((format(printf, 2, 3)));
    fw::BOOL SetStatusText(fw::UINT formatId, ...);

    void Refresh();
    void UpdateCorrectionPanes();
    fw::BOOL HoldMessage(fw::BOOL hold);
    fw::BOOL SetPaneTextColored(int pane, int colorIndex, const QString& text);
    void ShowProgress(int percent);
    // Reply to "PELLAM32ACTIVE": lParam 0 asks whether a run is on (-1) or not (-2);
    // otherwise the time value (clock, elapsed or remaining seconds).
    long AnswerActiveQuery(fw::LPARAM lParam) const;
    QString GetPaneTip(int position) const;

    // The main frame notes each frame-ready message; the frame rate reads the last two.
    void RecordFrameTick(fw::DWORD tick);

    // Texts of the panes, shared with the tests.
    static QString FpsText(double averageMs);
    static QString FormatSpan(std::int64_t seconds);
    // Percent of the run done (0 to 100); never divides by a zero count.
    static int ProgressPercent(const RunView& run, std::int32_t lastFrame, bool finalUpdate,
                               std::int64_t* accumsDone);

    fw::BOOL m_bCountUp = TRUE;
    fw::BOOL m_bHoldMessage = FALSE;
    fw::BOOL m_bShowFps = FALSE;
    CTextProgressCtrl& GetProgressCtrl() { return m_progress; }
    bool IsRunActive() const { return m_runActive; }
    double AverageFrameInterval() const { return m_averageInterval; }

    void DrawItem(fw::DRAWITEMSTRUCT* item) override;
    std::intptr_t OnToolHitTest(QPoint point, fw::TOOLINFO* info) const override;

protected:
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    void OnSize(fw::UINT type, int cx, int cy) override;

private:
    void UpdateTimePane(const RunView& run, bool runActive);
    std::int32_t UpdateStatusPane(const RunView& run);
    void UpdateProgress(std::int32_t finalFlag, const RunView& run);
    void OnLButtonDown(QPoint point);
    fw::BOOL SetPaneTextPlain(int index, const QString& text);
    fw::BOOL VSetFormatted(fw::UINT paneId, const QString& format, va_list args);
    void CreateProgressBar();
    void DestroyProgressBar();

    CTextProgressCtrl m_progress;
    // Refresh state (one status bar per program).
    fw::DWORD m_lastTimerTick = 0;
    bool m_timerTickSet = false;
    long m_timeValue = 0;
    bool m_runActive = false;
    bool m_runSeen = false;
    double m_averageInterval = 0.0;
    fw::DWORD m_frameTick = 0;
    fw::DWORD m_prevFrameTick = 0;
    struct
    {
        int percent = 0;
        std::int64_t accums = 0;
        std::int32_t frame = 0;
    } m_lastProgress;
};
