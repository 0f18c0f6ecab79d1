// The "Status" progress dialog. Positions arrive as sent messages from the worker,
// so each step is shown before the worker goes on.
#include "ui/StatusDlg.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

using namespace fw;

namespace ui {

namespace {

// Template 203's layout, in pixels.
constexpr int kWidth = 280;
constexpr int kHeight = 104;
constexpr int kButtonHeight = 26;

// One observer serves all status dialogs; as a function-local static it is constructed on first
// use.
std::function<void(CStatusDlg&, int)>& Observer()
{
    static std::function<void(CStatusDlg&, int)> observer;
    return observer;
}

} // namespace

CStatusDlg::CStatusDlg(bool noCancel, CWnd* parent) : CDialog(IDD, parent), m_noCancel(noCancel) {}

CStatusDlg::~CStatusDlg()
{
    if (m_hiddenLoop)
        m_hiddenLoop->exit(IDCANCEL);
}

// Only stores the bounds. The bar receives them in OnInitDialog, so set them before the dialog is
// created.
void CStatusDlg::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CStatusDlg::SetProgressObserver(std::function<void(CStatusDlg&, int)> observer)
{
    Observer() = std::move(observer);
}

int CStatusDlg::PercentOf(int position, int lower, int upper)
{
    if (upper <= lower)
        return 100;
    // 64-bit arithmetic keeps wide int ranges and the multiplication by 100 from overflowing. For
    // 10..40, position 25 gives 15 * 100 / 30 = 50 and position 39 gives 96; truncation means 100
    // appears only at the upper bound.
    const int64_t span = int64_t{upper} - lower;
    const int64_t done = std::clamp<int64_t>(int64_t{position} - lower, 0, span);
    return static_cast<int>(done * 100 / span);
}

void CStatusDlg::CreateControls()
{
    QWidget* w = GetClientArea();
    w->setWindowTitle(QStringLiteral("Status"));
    w->setFixedSize(kWidth, kHeight);
    auto* bar = new QProgressBar(w);
    bar->setTextVisible(false);
    bar->setGeometry(12, 14, kWidth - 24, 20);
    AddControl(IDC_PROGRESS, bar);
    auto* complete = new QLabel(QStringLiteral("Complete:"), w);
    complete->setGeometry(12, 42, 70, 18);
    AddControl(IDC_COMPLETE, complete);
    auto* percent = new QLabel(QStringLiteral("0%"), w);
    percent->setGeometry(84, 42, 60, 18);
    AddControl(IDC_PERCENT, percent);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
    // Centred near the bottom: x = (280 - 80) / 2 = 100 and y = 104 - 26 - 10 = 68.
    cancel->setGeometry((kWidth - 80) / 2, kHeight - kButtonHeight - 10, 80, kButtonHeight);
    AddControl(IDCANCEL, cancel);
}

BOOL CStatusDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    QWidget* w = GetSafeHwnd();
    // The stored placement moves the dialog; its size stays the template's.
    const QSize size = w->size();
    PlaceByName(QString::fromLatin1(kPlacementName));
    w->setFixedSize(size);
    if (m_noCancel) {
        if (QWidget* cancel = GetControl(IDCANCEL)) {
            cancel->hide();
            // Takes away the hidden button's height, 104 - 26 = 78; GetControl still finds the
            // button afterwards, hence the m_noCancel test in ApplyStatusText.
            w->setFixedSize(size.width(), size.height() - cancel->height());
        }
        w->setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    Progress(IDC_PROGRESS).SetRange32(m_lower, m_upper);
    m_percent = 0;
    ApplyStatusText();
    return TRUE;
}

// Widens the dialog when the caption needs more than half its width. A 200-pixel text in a
// 280-pixel window has an excess of 60: the window grows to 340, the bar from 256 to 316, and
// Cancel moves from x 100 to 130, staying centred. An empty status keeps the "Status" caption.
void CStatusDlg::ApplyStatusText()
{
    if (m_status.isEmpty())
        return;
    QWidget* w = GetSafeHwnd();
    w->setWindowTitle(m_status);
    const int textWidth = QFontMetrics(w->font()).horizontalAdvance(m_status);
    const int excess = textWidth - w->width() / 2;
    if (excess <= 0)
        return;
    w->setFixedSize(w->width() + excess, w->height());
    if (QWidget* bar = GetControl(IDC_PROGRESS))
        bar->resize(bar->width() + excess, bar->height());
    if (QWidget* cancel = GetControl(IDCANCEL); cancel && !m_noCancel)
        cancel->move(cancel->x() + static_cast<int>(excess * 0.5), cancel->y());
}

BOOL CStatusDlg::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == kStatusSetPercent) {
        OnProgress(static_cast<int>(wParam));
        if (pResult)
            *pResult = 0;
        return TRUE;
    }
    return CDialog::OnWndMsg(message, wParam, lParam, pResult);
}

void CStatusDlg::OnProgress(int position)
{
    Progress(IDC_PROGRESS).SetPos(position);
    const int percent = PercentOf(position, m_lower, m_upper);
    // The label is rewritten only when the whole percentage changes, and m_percent must be updated
    // before IsDone() reads it below.
    if (percent != m_percent) {
        m_percent = percent;
        SetDlgItemText(IDC_PERCENT, QStringLiteral("%1%").arg(percent));
    }
    // Posted rather than sent, so this handler and the observer finish with the dialog before the
    // close is processed.
    if (IsDone())
        PostMessage(WM_CLOSE);
    if (Observer())
        Observer()(*this, position);
}

void CStatusDlg::OnCancel()
{
    // While the worker runs, only the flag is raised and the dialog stays open. At 100 % this
    // branch is skipped even if m_busy is still set, so the dialog can close.
    if (m_busy && !IsDone()) {
        // The worker stops at its next value and closes the dialog itself.
        if (!m_cancel && qobject_cast<QApplication*>(QCoreApplication::instance()))
            GetSafeHwnd()->setCursor(Qt::WaitCursor);
        m_cancel = 1;
        return;
    }
    // A hidden run waits in DoModal's own event loop, so that loop is ended here instead of going
    // through CDialog::OnCancel.
    if (m_hiddenLoop) {
        m_hiddenResult = IDCANCEL;
        m_hiddenLoop->exit(IDCANCEL);
        return;
    }
    CDialog::OnCancel();
}

int CStatusDlg::DoModal()
{
    if (!MessageBoxService::IsSuppressed())
        return CDialog::DoModal();
    // Hidden start: the same loop, with nothing shown.
    SetDeleteOnDestroy(false);
    // A failed creation answers -1, before any loop is started.
    if (!Create(m_pParentWnd, false))
        return -1;
    QEventLoop loop;
    m_hiddenLoop = &loop;
    m_hiddenResult = IDCANCEL;
    // User input is held back while this loop runs; sent and posted messages still drive the
    // progress.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop is a local of this call, so the pointer must not outlast it.
    m_hiddenLoop = nullptr;
    if (IsWindow())
        DestroyWindow();
    // IDCANCEL comes back for a finished job as well as a cancelled one; IsDone() and
    // CancelRequested() tell them apart.
    return m_hiddenResult;
}

} // namespace ui
