// The server module's lock count and live-object count, with the rule that
// ends a server nobody uses: when both reach zero the registered quit handler
// runs (posted to the UI thread by the program). Interlocked; any thread.
#pragma once

#include <cstdint>
#include <functional>

namespace com {

class ModuleLock
{
public:
    // Raises the lock count; returns the new lock count plus the live objects.
    static std::int32_t Lock();
    // Lowers the lock count; when the objects are at most 0 and the new count
    // (negative taken as 0) is at most 0, the quit handler runs. Returns the
    // live objects plus the count.
    static std::int32_t Unlock();
    // Sets the lock count outright.
    static void SetLockCount(std::int32_t count);
    // Lowers the lock count (not below 0) without the quit rule: a program started
    // for automation lets go of its start-up lock before its first client's object
    // exists.
    static void Drop();
    static std::int32_t LockCount();
    static std::int32_t ObjectCount();

    // Automation objects (every Dispatch created with lockModule) hold a lock
    // for their lifetime. The framework's own OLE objects (the creatable
    // dialogs, sheets and pages) count themselves here instead; the last one
    // going also runs the quit rule.
    static void ObjectCreated();
    static void ObjectDestroyed();

    // The handler that ends the program (the program posts its quit); empty: none.
    static void SetQuitHandler(std::function<void()> handler);
};

} // namespace com
