// CProgressUpdater lets a worker thread drive the modal "Status" progress dialog
// the user-interface thread shows while the worker runs: percentages, the
// user's cancel and the close. Created on the worker's stack, used on the worker.
#pragma once

#include <atomic>
#include <cstdint>

namespace fw {
class CWnd;
}

// What the updater relies on of the status dialog: its window, which answers
// kStatusSetPercent (WM_APP + 1, the position in wParam) and WM_CLOSE, and the
// busy and cancel flags it shares with the worker. The dialog outlives the updater.
class IStatusDialog
{
public:
    static constexpr uint32_t kStatusSetPercent = 0x8001;
    virtual ~IStatusDialog() = default;
    virtual fw::CWnd* GetStatusWindow() = 0;
    std::atomic<uint8_t> m_busy{0};
    std::atomic<uint8_t> m_cancel{0}; // set by the dialog when the user cancels
};

class CProgressUpdater
{
public:
    explicit CProgressUpdater(IStatusDialog* dialog);
    virtual ~CProgressUpdater();
    CProgressUpdater(const CProgressUpdater&) = delete;
    CProgressUpdater& operator=(const CProgressUpdater&) = delete;

    // Moves the dialog's bar; waits until the dialog has handled it. Nothing once the window is gone.
    void SetPercent(int32_t percent);
    // Clears the busy flag and closes the dialog (when its window still exists).
    void Close();
    bool IsCancelled() const;

private:
    bool WindowExists() const;
    IStatusDialog* m_dialog;
};
