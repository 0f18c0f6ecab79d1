// Server lock counting and the quit rule.
#include "platform/com/ModuleLock.h"

#include <atomic>
#include <mutex>

namespace com {

namespace {
// Keeps locks and live objects in two separate atomics. Unlock and ObjectDestroyed apply the quit
// rule after lowering their count, while Drop and SetLockCount change the locks without it.
std::atomic<std::int32_t> g_locks{0};
std::atomic<std::int32_t> g_objects{0};
std::mutex g_handlerMutex;
std::function<void()> g_quit;

void QuitIfUnused(std::int32_t locks)
{
    if (g_objects.load() > 0 || locks > 0)
        return;
    // The handler is copied under the mutex and run after its release, so it may call
    // SetQuitHandler without deadlocking.
    std::function<void()> quit;
    {
        std::lock_guard lock(g_handlerMutex);
        quit = g_quit;
    }
    if (quit)
        quit();
}
} // namespace

std::int32_t ModuleLock::Lock() { return g_locks.fetch_add(1) + 1 + g_objects.load(); }

std::int32_t ModuleLock::Unlock()
{
    std::int32_t n = g_locks.fetch_sub(1) - 1;
    if (n < 0)
        n = 0;
    QuitIfUnused(n);
    return g_objects.load() + n;
}

void ModuleLock::SetLockCount(std::int32_t count) { g_locks.store(count); }

void ModuleLock::Drop()
{
    std::int32_t n = g_locks.load();
    // A failed exchange reloads n, so the test against 0 is repeated with the current count and a
    // concurrent change is not lost.
    while (n > 0 && !g_locks.compare_exchange_weak(n, n - 1)) {
    }
}
std::int32_t ModuleLock::LockCount() { return g_locks.load(); }
std::int32_t ModuleLock::ObjectCount() { return g_objects.load(); }

void ModuleLock::ObjectCreated() { g_objects.fetch_add(1); }

void ModuleLock::ObjectDestroyed()
{
    if (g_objects.fetch_sub(1) - 1 <= 0)
        QuitIfUnused(g_locks.load());
}

void ModuleLock::SetQuitHandler(std::function<void()> handler)
{
    std::lock_guard lock(g_handlerMutex);
    g_quit = std::move(handler);
}

} // namespace com
