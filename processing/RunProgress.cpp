// The progress box; see RunProgress.h.
#include "processing/RunProgress.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QApplication>
#include <QProgressDialog>

namespace {
// Times a run from construction and creates a modal progress box at the first Step call past this
// delay; later calls update it and report cancellation.
constexpr int kShowAfterMs = 500;
}

CRunProgress::CRunProgress(QString title) : m_title(std::move(title))
{
    m_clock.start();
}

CRunProgress::~CRunProgress() = default;

bool CRunProgress::Step(int64_t done, int64_t total)
{
    if (!m_box) {
        if (m_clock.elapsed() < kShowAfterMs || fw::MessageBoxService::IsSuppressed() ||
            fw::MessageBoxService::IsPolicyActive() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return true;
        m_box = std::make_unique<QProgressDialog>(m_title, QStringLiteral("Cancel"), 0, 1000);
        m_box->setWindowModality(Qt::ApplicationModal);
        // The clock has already done the waiting, so Qt's own delay is turned off.
        m_box->setMinimumDuration(0);
    }
    // Scaled to the box's 0 to 1000 range: 3 of 8 gives 375.
    m_box->setValue(total > 0 ? int(done * 1000 / total) : 0);
    QApplication::processEvents();
    return !m_box->wasCanceled();
}
