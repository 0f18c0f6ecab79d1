// The progress box of a long processing run: it comes up when a run has taken half a
// second, is modal while it shows, and its Cancel asks the run to stop. Never in a hidden
// start or under the tests' answer policy. User-interface thread only.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <memory>

class QProgressDialog;

class CRunProgress
{
public:
    explicit CRunProgress(QString title);
    ~CRunProgress();
    CRunProgress(const CRunProgress&) = delete;
    CRunProgress& operator=(const CRunProgress&) = delete;

    // Done of total; false once the user asked to stop.
    bool Step(int64_t done, int64_t total);

private:
    QString m_title;
    QElapsedTimer m_clock;
    std::unique_ptr<QProgressDialog> m_box;
};
