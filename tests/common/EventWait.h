// Waiting in a test for the program under test. The suite runs several test
// processes to a core, so a wait that only polls the event queue would take the
// core from the test beside it: between two looks it sleeps a millisecond. It
// never blocks in the event loop itself, so the program's idle processing (run
// when the loop is about to block) stays out of the tests, as it always was.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace lumetra::test {

// Handles what is pending (for up to 10 ms), then sleeps a millisecond if `ms`
// leaves room for it.
inline void WaitForEvents(qint64 ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    QElapsedTimer t;
    t.start();
    QCoreApplication::processEvents(flags, 10);
    if (t.elapsed() < ms)
        QThread::msleep(1);
}

// Handles events as they come for `ms` (at least once).
inline void PumpFor(qint64 ms, QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents)
{
    QElapsedTimer t;
    t.start();
    do
        WaitForEvents(ms - t.elapsed(), flags);
    while (t.elapsed() < ms);
}

// Handles events until `done` holds or `timeoutMs` has passed; answers `done`.
template <class Done>
bool PumpUntil(Done&& done, qint64 timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        WaitForEvents(timeoutMs - t.elapsed());
    return done();
}

} // namespace lumetra::test
