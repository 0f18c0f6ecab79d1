// The bus test servers end with their bus: their event loop quits when the bus
// connection is gone or when they are asked to end (SIGTERM, SIGINT, SIGHUP, even
// when the parent left those ignored), so the server's own clean-up runs and no
// stray server outlives its test and holds a test run open. UI thread.
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace lumetra::test {

// Written by the signal handler, read by the event loop.
inline int g_endRequestFd = -1;

// Call once the server has its bus connection, before QCoreApplication::exec().
inline void EndWithTheBus(const QDBusConnection& bus)
{
    static int fds[2] = {-1, -1};
    if (fds[0] < 0 && ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_endRequestFd = fds[1];
        struct sigaction sa = {};
        sa.sa_handler = [](int) {
            const char byte = 1;
            [[maybe_unused]] const auto written = ::write(g_endRequestFd, &byte, 1);
        };
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::sigaction(sig, &sa, nullptr);
        auto* notifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
    }
    // The connection offers no signal when its bus goes, so it is asked.
    auto* watch = new QTimer(QCoreApplication::instance());
    QObject::connect(watch, &QTimer::timeout, [bus] {
        if (!bus.isConnected())
            QCoreApplication::quit();
    });
    watch->start(200);
}

} // namespace lumetra::test
