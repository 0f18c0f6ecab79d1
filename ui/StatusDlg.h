// CStatusDlg, the modal "Status" progress dialog shown while a worker thread does a
// long job (ASCII export, avalanche-gain calibration): the status text as caption, a
// bar and a percentage, closing itself at 100 %; Cancel while the worker is busy only
// raises the flag the worker reads. User-interface thread; the worker talks to it
// through CProgressUpdater.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ProgressUpdater.h"

#include <QString>
#include <functional>

class QEventLoop;

namespace ui {

class CStatusDlg : public fw::CDialog, public IStatusDialog {
public:
    static constexpr fw::UINT IDD = 203;
    static constexpr fw::UINT IDC_PROGRESS = 2091;
    static constexpr fw::UINT IDC_PERCENT = 5817;
    static constexpr fw::UINT IDC_COMPLETE = 5818;
    static constexpr const char* kPlacementName = "Status Dlg";

    explicit CStatusDlg(bool noCancel = false, fw::CWnd* parent = nullptr);
    ~CStatusDlg() override;

    void SetRange(int lower, int upper);
    void SetStatusText(const QString& text) { m_status = text; }
    bool IsDone() const { return m_percent >= 100; }
    int Percent() const { return m_percent; }
    bool CancelRequested() const { return m_cancel != 0; }

    // Modal; with no one to see it (hidden or automation start) the loop runs unshown.
    int DoModal() override;
    fw::BOOL OnInitDialog() override;
    void OnCancel() override;

    fw::CWnd* GetStatusWindow() override { return this; }

    // Called after each progress message with the new position (tests drive the
    // dialog from here as a user would).
    static void SetProgressObserver(std::function<void(CStatusDlg&, int position)> observer);

    // Percentage of position in lower..upper: truncated, clamped to 0..100; an
    // empty range counts as complete.
    static int PercentOf(int position, int lower, int upper);

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    void OnProgress(int position);
    void ApplyStatusText();

    bool m_noCancel;
    int m_lower = 0;
    int m_upper = 100;
    QString m_status;
    int m_percent = 0;
    QEventLoop* m_hiddenLoop = nullptr;
    int m_hiddenResult = fw::IDCANCEL;
};

} // namespace ui
