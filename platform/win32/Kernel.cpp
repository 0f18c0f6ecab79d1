// Process-wide kernel objects: the handle table, events, mutexes, semaphores,
// threads and the waits on them. Callable from any thread; one lock guards all
// object state, and each waiting thread sleeps on its own condition variable.
#include "platform/win32/Kernel.h"

#include "platform/win32/DeviceIo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <thread>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace win32 {
namespace {

// Implements events, mutexes, semaphores and threads behind integer handles. A call finds its
// object through the slot table, changes it under the one kernel lock and, when that may signal
// it, passes it to WakeWaitersLocked. The waker takes the object for the sleeping thread and
// stores the result; the sleeper only reads it. IsSignalled, Acquire, TrySatisfy and the functions
// ending in Locked need the lock held. It is not recursive, so a thread's body runs outside it.
// Shared pointers keep an object alive past its last handle while a wait, an owner or its own
// thread uses it.
enum class Kind : std::uint8_t
{
    Event,
    Mutex,
    Semaphore,
    Thread
};

struct Waiter;
struct ThreadState;

// Has no virtual destructor: objects are made with make_shared of their real type, and the
// shared_ptr keeps the deleter for that type even when held as Object.
struct Object
{
    explicit Object(Kind k) : kind(k) {}
    // Set from the derived type's kKind, which is what makes the static_casts after a check of
    // kind valid.
    const Kind kind;
    // Counted apart from the shared_ptr references, because waits and owners hold those too and
    // must not keep the name in use.
    std::uint32_t handles = 0; // open handles; the name lives as long as one does
    std::string name;
    std::vector<Waiter*> waiters; // in arrival order, so the longest waiter is served first
};

// A successful wait clears signalled through Acquire unless manualReset is set; a manual-reset
// event stays signalled until ResetEvent.
struct EventObject : Object
{
    static constexpr Kind kKind = Kind::Event;
    EventObject() : Object(kKind) {}
    bool manualReset = false;
    bool signalled = false;
};

struct MutexObject : Object
{
    static constexpr Kind kKind = Kind::Mutex;
    MutexObject() : Object(kKind) {}
    ThreadState* owner = nullptr;
    // How many times the owner took the mutex without releasing it; 0 when nobody owns it.
    std::uint32_t recursion = 0;
    bool abandoned = false; // the last owner ended holding it; told to the next taker
};

struct SemaphoreObject : Object
{
    static constexpr Kind kKind = Kind::Semaphore;
    SemaphoreObject() : Object(kKind) {}
    // Stays between 0 and maximum: creation checks the range, ReleaseSemaphore refuses to pass the
    // maximum, and Acquire runs only after IsSignalled saw a count above 0.
    long count = 0;
    long maximum = 1;
};

struct ThreadObject : Object
{
    static constexpr Kind kKind = Kind::Thread;
    ThreadObject() : Object(kKind) {}
    std::function<DWORD()> body; // touched only by the thread itself once it runs
    DWORD id = 0;
    DWORD exitCode = STILL_ACTIVE;
    bool finished = false;
    // 1 for a thread created suspended, otherwise 0. ThreadMain holds back the body until
    // ResumeThread brings it to 0.
    DWORD suspendCount = 0;
    std::condition_variable resumed;
    int priority = THREAD_PRIORITY_NORMAL;
    pid_t tid = 0; // the system's id, known once the thread runs
};

// Per-thread record, for any thread that touches the kernel objects; when the
// thread ends, the mutexes it still owns are abandoned (see Self()).
struct ThreadState
{
    DWORD id = 0;
    int priority = THREAD_PRIORITY_NORMAL;           // threads we did not start
    ThreadObject* object = nullptr;                  // set while one of our threads runs
    std::vector<std::shared_ptr<MutexObject>> owned; // guarded by the kernel lock
};

// Marks a wait that nobody has completed yet. It stays internal, as WaitOn turns it into
// WAIT_TIMEOUT before returning.
constexpr DWORD kPending = 0xFFFFFFFEu;

// One wait in progress, living on the waiting thread's stack. The objects' waiter lists hold raw
// pointers to it, so it has to leave them, with the lock held, before WaitOn returns.
struct Waiter
{
    Waiter(std::shared_ptr<Object>* o, DWORD n, bool all, ThreadState* s)
        : objects(o), count(n), waitAll(all), self(s)
    {
    }
    std::shared_ptr<Object>* objects;
    DWORD count;
    bool waitAll;
    // The thread that waits, not the one that wakes it: a mutex taken by TrySatisfy is entered
    // under this record.
    ThreadState* self;
    DWORD result = kPending;
    std::condition_variable wake;
};

// Handle value: generation in bits 22-31, slot index + 1 in bits 2-21. The low
// bits are always clear, so no handle is 0, 0xFFFFFFFF or the thread pseudo handle.
constexpr std::uint32_t kIndexBits = 20;
// One less than 2^20 because the handle stores index + 1: the largest index, 1048574, gives
// 1048575, which just fills the 20 bits.
constexpr std::uint32_t kMaxSlots = (1u << kIndexBits) - 1;
// 32 - 2 - 20 leaves 10 bits, so the mask is 1023 and a slot's generation goes from 1023 back to
// 0.
constexpr std::uint32_t kGenerationMask = (1u << (32 - 2 - kIndexBits)) - 1;
constexpr HANDLE kCurrentThreadPseudo = 0xFFFFFFFEu;

// A slot without an object is free. The generation stays with the slot from one object to the
// next.
struct Slot
{
    std::shared_ptr<Object> object;
    std::uint32_t generation = 0;
};

struct Kernel
{
    std::mutex lock;
    std::vector<Slot> table;
    std::vector<std::uint32_t> freeSlots;
    // Weak, so that a name alone does not keep its object alive.
    std::unordered_map<std::string, std::weak_ptr<Object>> names;
};

// Never destroyed: detached threads and thread-exit hooks may still call in
// while the process shuts down.
Kernel& K()
{
    static Kernel* kernel = new Kernel;
    return *kernel;
}

// Starts at 1 because an id of 0 in ThreadState means that none was given out yet.
std::atomic<DWORD> g_nextThreadId{1};

DWORD NextThreadId()
{
    return g_nextThreadId.fetch_add(1, std::memory_order_relaxed);
}

void AbandonOwned(ThreadState& state);

// Static TLS, as t_lastError: the outside libraries that carry this layer get unloaded.
[[gnu::tls_model("initial-exec")]] thread_local ThreadState* t_self = nullptr;

// The record ends through a thread-specific key rather than a thread_local
// object: key destructors run after every thread_local destructor, so code in
// those destructors may still release or wait, and a record made again during
// thread exit is ended by the next destructor round.
void EndThreadState(void* record)
{
    auto* state = static_cast<ThreadState*>(record);
    // Must come before the delete: the mutexes this thread owns still point to the record as their
    // owner.
    AbandonOwned(*state);
    if (t_self == state)
        t_self = nullptr;
    delete state;
}

// The key is made once, by whichever thread asks first. Without it no record would be ended and no
// mutex abandoned at thread exit, hence the abort.
pthread_key_t ThreadStateKey()
{
    static const pthread_key_t key = [] {
        pthread_key_t k;
        if (pthread_key_create(&k, &EndThreadState) != 0)
            std::abort();
        return k;
    }();
    return key;
}

// Makes the calling thread's record on first use. t_self is the quick way to it; the
// thread-specific value is what makes EndThreadState run when the thread ends.
ThreadState& Self()
{
    if (ThreadState* state = t_self)
        return *state;
    auto* state = new ThreadState;
    pthread_setspecific(ThreadStateKey(), state);
    t_self = state;
    return *state;
}

// --- handle table (kernel lock held) ---------------------------------------

HANDLE InsertLocked(Kernel& k, std::shared_ptr<Object> object)
{
    std::uint32_t index;
    // The slot freed last is used again first, so it is the generation that tells its new handle
    // from the old one.
    if (!k.freeSlots.empty()) {
        index = k.freeSlots.back();
        k.freeSlots.pop_back();
    } else {
        // Checked before the object is touched, so a full table leaves its handle count as it was.
        if (k.table.size() >= kMaxSlots)
            return NULL_HANDLE;
        index = static_cast<std::uint32_t>(k.table.size());
        k.table.emplace_back();
    }
    Slot& slot = k.table[index];
    ++object->handles;
    slot.object = std::move(object);
    // The first slot gives handle 4 (index 0, generation 0). Closed once and used again, it gives
    // 0x400004, and 4 no longer matches.
    return (slot.generation << (kIndexBits + 2)) | ((index + 1) << 2);
}

Slot* FindSlotLocked(Kernel& k, HANDLE handle)
{
    if ((handle & 3u) != 0)
        return nullptr;
    // Undoes the index + 1 of InsertLocked, so a field of 0 names no slot.
    const std::uint32_t field = (handle >> 2) & ((1u << kIndexBits) - 1);
    if (field == 0 || field > k.table.size())
        return nullptr;
    Slot& slot = k.table[field - 1];
    // Turns down a free slot, and a handle from before the slot's last close, whose generation
    // differs.
    if (!slot.object || slot.generation != (handle >> (kIndexBits + 2)))
        return nullptr;
    return &slot;
}

Object* FindLocked(Kernel& k, HANDLE handle)
{
    Slot* slot = FindSlotLocked(k, handle);
    return slot ? slot->object.get() : nullptr;
}

// A handle to another kind of object gives null just like an unknown one, so callers report both
// as ERROR_INVALID_HANDLE.
template <class T> T* FindTypedLocked(Kernel& k, HANDLE handle)
{
    Object* object = FindLocked(k, handle);
    return object && object->kind == T::kKind ? static_cast<T*>(object) : nullptr;
}

// --- signalled state and acquisition (kernel lock held) --------------------

bool IsSignalled(const Object& object, const ThreadState* self)
{
    switch (object.kind) {
    case Kind::Event:
        return static_cast<const EventObject&>(object).signalled;
    case Kind::Mutex: {
        const auto& m = static_cast<const MutexObject&>(object);
        // The owner may take its mutex again, so for that thread it counts as signalled. With a
        // null self only an unowned mutex does, which WakeWaitersLocked relies on.
        return m.owner == nullptr || m.owner == self;
    }
    case Kind::Semaphore:
        return static_cast<const SemaphoreObject&>(object).count > 0;
    case Kind::Thread:
        // Never cleared once set, so an ended thread satisfies any number of waits.
        return static_cast<const ThreadObject&>(object).finished;
    }
    return false;
}

// Takes a signalled object for `self`; answers whether it was an abandoned mutex.
bool Acquire(const std::shared_ptr<Object>& object, ThreadState* self)
{
    switch (object->kind) {
    case Kind::Event: {
        auto& e = static_cast<EventObject&>(*object);
        if (!e.manualReset)
            e.signalled = false;
        return false;
    }
    case Kind::Mutex: {
        auto& m = static_cast<MutexObject&>(*object);
        // A repeated take only counts up; the mutex is already in the owner's list and must be
        // there once.
        if (m.owner == self) {
            ++m.recursion;
            return false;
        }
        m.owner = self;
        m.recursion = 1;
        // This reference keeps the mutex alive while it is owned, even after its last handle is
        // closed, and lets AbandonOwned find it.
        self->owned.push_back(std::static_pointer_cast<MutexObject>(object));
        // Reads and clears the flag together, so only the first taker after the abandonment is
        // told.
        return std::exchange(m.abandoned, false);
    }
    case Kind::Semaphore:
        --static_cast<SemaphoreObject&>(*object).count;
        return false;
    case Kind::Thread:
        return false;
    }
    return false;
}

// Completes the wait when its condition holds: the lowest signalled index for
// "any", every object at once for "all".
bool TrySatisfy(Waiter& w)
{
    // Takes one object and leaves the rest alone: with objects 1 and 2 of three signalled, the
    // result is WAIT_OBJECT_0 + 1 and object 2 stays signalled.
    if (!w.waitAll) {
        for (DWORD i = 0; i < w.count; ++i) {
            if (IsSignalled(*w.objects[i], w.self)) {
                const bool abandoned = Acquire(w.objects[i], w.self);
                w.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
                return true;
            }
        }
        return false;
    }
    // Nothing is taken until every object has passed this check, so a wait for all never holds a
    // part of its objects while it sleeps.
    for (DWORD i = 0; i < w.count; ++i) {
        if (!IsSignalled(*w.objects[i], w.self))
            return false;
    }
    DWORD result = WAIT_OBJECT_0;
    for (DWORD i = 0; i < w.count; ++i) {
        // Acquire stands first in the condition so that the remaining objects are still taken
        // after an abandoned mutex was found. The result names the first such mutex.
        if (Acquire(w.objects[i], w.self) && result == WAIT_OBJECT_0)
            result = WAIT_ABANDONED_0 + i;
    }
    w.result = result;
    return true;
}

// Hands a newly signalled object to its waiters in arrival order, until it is
// consumed. Costs one pass over this object's waiters.
void WakeWaitersLocked(Object& object)
{
    for (Waiter* w : object.waiters) {
        // A completed waiter stays listed until its thread runs again. Serving it twice would use
        // up a signal meant for the next one.
        if (w->result != kPending)
            continue;
        // Notified with the lock held: the woken thread needs that lock to leave WaitOn, so the
        // waiter on its stack still exists here.
        if (TrySatisfy(*w))
            w->wake.notify_one();
        // A semaphore released by 2 with three threads waiting on it alone completes two waits,
        // reaches 0 and stops here; the third sleeps on. A manual-reset event stays signalled and
        // serves the whole list.
        if (!IsSignalled(object, nullptr))
            break;
    }
}

void AbandonOwned(ThreadState& state)
{
    // Declared outside the locked block so that the last references to the mutexes go after the
    // lock is released.
    std::vector<std::shared_ptr<MutexObject>> released;
    {
        std::lock_guard lock(K().lock);
        released.swap(state.owned);
        for (const auto& m : released) {
            if (m->owner != &state)
                continue;
            m->owner = nullptr;
            m->recursion = 0;
            // Set before the waiters are served, because Acquire reads it to report the
            // abandonment to the next owner.
            m->abandoned = true;
            WakeWaitersLocked(*m);
        }
    }
}

// --- creation and opening by name ------------------------------------------

bool HasName(const char* name)
{
    return name && *name;
}

// Creates a new object, or opens the named one of the same kind (then
// ERROR_ALREADY_EXISTS). `init` runs on the new object only, under the lock.
template <class T, class Init> HANDLE CreateObject(const char* name, Init init)
{
    Kernel& k = K();
    std::shared_ptr<T> created;
    HANDLE handle = NULL_HANDLE;
    DWORD error = ERROR_SUCCESS;
    {
        // Held from the lookup to the insertion, so two threads creating the same name at once end
        // up with one object.
        std::lock_guard lock(k.lock);
        if (HasName(name)) {
            auto it = k.names.find(name);
            if (it != k.names.end()) {
                std::shared_ptr<Object> existing = it->second.lock();
                if (existing) {
                    if (existing->kind != T::kKind) {
                        error = ERROR_INVALID_HANDLE;
                    } else {
                        // The existing object keeps its state: the caller's initial state, count
                        // or ownership is not applied, and ERROR_ALREADY_EXISTS tells it so.
                        handle = InsertLocked(k, std::move(existing));
                        error = handle ? ERROR_ALREADY_EXISTS : ERROR_NOT_ENOUGH_MEMORY;
                    }
                    SetLastError(error);
                    return handle;
                }
            }
        }
        created = std::make_shared<T>();
        if (HasName(name))
            created->name = name;
        init(created);
        handle = InsertLocked(k, created);
        if (!handle) {
            error = ERROR_NOT_ENOUGH_MEMORY;
            // No handle: take back an initial ownership before the object goes.
            if constexpr (std::is_same_v<T, MutexObject>) {
                auto& owned = Self().owned;
                if (!owned.empty() && owned.back() == created)
                    owned.pop_back();
            }
        } else if (HasName(name)) {
            // Entered only once there is a handle, so a failed creation leaves no name behind.
            k.names[created->name] = created;
        }
    }
    SetLastError(error);
    return handle;
}

// On success the last error is left as it was, while CreateObject sets it on success too.
template <class T> HANDLE OpenObject(const char* name)
{
    if (!HasName(name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL_HANDLE;
    }
    Kernel& k = K();
    DWORD error = ERROR_SUCCESS;
    HANDLE handle = NULL_HANDLE;
    {
        std::lock_guard lock(k.lock);
        auto it = k.names.find(name);
        std::shared_ptr<Object> existing = it != k.names.end() ? it->second.lock() : nullptr;
        if (!existing)
            error = ERROR_FILE_NOT_FOUND;
        else if (existing->kind != T::kKind)
            error = ERROR_INVALID_HANDLE;
        else if (!(handle = InsertLocked(k, std::move(existing))))
            error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != ERROR_SUCCESS)
        SetLastError(error);
    return handle;
}

// --- waits -----------------------------------------------------------------

// Removes the waiter from every list it joined, whatever way the wait ends.
struct Registration
{
    Waiter& w;
    // Raised after each join, so if adding to a list throws, only the lists already joined are
    // searched.
    DWORD joined = 0;
    ~Registration()
    {
        for (DWORD i = 0; i < joined; ++i) {
            auto& list = w.objects[i]->waiters;
            for (auto it = list.begin(); it != list.end(); ++it) {
                // Removes one entry per join. A wait for any may name the same object twice and is
                // then listed twice.
                if (*it == &w) {
                    list.erase(it);
                    break;
                }
            }
        }
    }
};

// `objects` is filled here from `handles`; the caller owns the storage so that
// the references are dropped after the lock is released.
DWORD WaitOn(DWORD count, const HANDLE* handles, std::shared_ptr<Object>* objects, bool waitAll,
             DWORD milliseconds)
{
    ThreadState& self = Self();
    Kernel& k = K();
    std::unique_lock lock(k.lock);
    for (DWORD i = 0; i < count; ++i) {
        Slot* slot = FindSlotLocked(k, handles[i]);
        if (!slot) {
            lock.unlock();
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        // The copied reference keeps the object alive if another thread closes the handle during
        // the wait.
        objects[i] = slot->object;
    }
    if (waitAll) {
        for (DWORD i = 0; i < count; ++i) {
            for (DWORD j = i + 1; j < count; ++j) {
                // Compares objects, not handles, as DuplicateHandle gives one object several. A
                // semaphore with count 1 listed twice would pass the check for all and then be
                // taken down to -1.
                if (objects[i] == objects[j]) {
                    lock.unlock();
                    SetLastError(ERROR_INVALID_PARAMETER);
                    return WAIT_FAILED;
                }
            }
        }
    }
    Waiter w(objects, count, waitAll, &self);
    // Tried before any sleep, so a timeout of 0 works as a poll that still takes a signalled
    // object.
    if (TrySatisfy(w))
        return w.result;
    if (milliseconds == 0)
        return WAIT_TIMEOUT;
    {
        // The lock has been held since the check above, so no signal can fall between that check
        // and joining the lists. This block also ends under the lock, which the removal needs.
        Registration registration{w};
        for (DWORD i = 0; i < count; ++i) {
            objects[i]->waiters.push_back(&w);
            registration.joined = i + 1;
        }
        if (milliseconds == INFINITE) {
            // Condition variables can wake without cause, so only a stored result ends the wait.
            while (w.result == kPending)
                w.wake.wait(lock);
        } else {
            // A fixed point in time, so that wakeups without a result do not lengthen the wait.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
            while (w.result == kPending) {
                if (w.wake.wait_until(lock, deadline) == std::cv_status::timeout)
                    break;
            }
        }
    }
    // Judged by the result and not by the clock: a waker may have completed the wait just as the
    // time ran out, and what it took must be reported.
    return w.result == kPending ? WAIT_TIMEOUT : w.result;
}

// --- threads ---------------------------------------------------------------

constexpr DWORD kUncaughtExceptionExitCode = 3;

// Requested level to nice value; only lowering works without privileges.
struct PriorityLevel
{
    int priority;
    int nice;
};
constexpr std::array<PriorityLevel, 7> kPriorityLevels{{
    {THREAD_PRIORITY_IDLE, 19},
    {THREAD_PRIORITY_LOWEST, 10},
    {THREAD_PRIORITY_BELOW_NORMAL, 5},
    {THREAD_PRIORITY_NORMAL, 0},
    {THREAD_PRIORITY_ABOVE_NORMAL, -5},
    {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20},
}};

// Matches the listed levels exactly and gives null for other values, which SetThreadPriority uses
// as its check of the argument.
const PriorityLevel* FindPriority(int priority)
{
    for (const auto& level : kPriorityLevels) {
        if (level.priority == priority)
            return &level;
    }
    return nullptr;
}

// Levels are relative to the nice value the program was started with, so a
// user's "nice lumetra" holds for every thread.
int BaseNice()
{
    // Read once and kept. ApplyNice asks for it before its first setpriority, so the value is the
    // one from before any change made there.
    static const int base = [] {
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
        // -1 is a valid nice value, so only errno, cleared beforehand, tells a failure.
        return errno == 0 ? nice : 0;
    }();
    return base;
}

void ApplyNice(pid_t tid, int priority)
{
    const PriorityLevel* level = FindPriority(priority);
    if (!level)
        return;
    // With a base of 5 THREAD_PRIORITY_LOWEST gives 15; with a base of 15 the sum is 25 and is cut
    // to 19.
    const int nice = std::clamp(BaseNice() + level->nice, -20, 19);
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice); // best effort
}

// Runs on the new thread from start to end. Its own reference t keeps the object alive even if all
// handles are closed while the body runs.
void ThreadMain(std::shared_ptr<ThreadObject> t)
{
    ThreadState& self = Self();
    // Makes GetCurrentThreadId inside the thread agree with the id StartThread gave to the
    // creator.
    self.id = t->id;
    self.object = t.get();
    {
        std::unique_lock lock(K().lock);
        // Set under the lock together with the priority: SetThreadPriority either comes earlier
        // and only stores the level applied here, or sees the tid and applies it itself.
        t->tid = gettid();
        ApplyNice(t->tid, t->priority); // not the creator's, which the system passes on
        while (t->suspendCount > 0)
            t->resumed.wait(lock);
    }
    DWORD code;
    // An exception leaving a thread's function would end the whole process. Here it becomes an
    // exit code, and threads waiting on this one are still released.
    try {
        code = t->body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "thread %u ended by an exception: %s\n", t->id, e.what());
        code = kUncaughtExceptionExitCode;
    } catch (...) {
        std::fprintf(stderr, "thread %u ended by an exception\n", t->id);
        code = kUncaughtExceptionExitCode;
    }
    t->body = nullptr; // captured state goes on this thread, before the handle signals
    // Comes before finished is set, so whoever waits for this thread finds its mutexes already
    // given up.
    AbandonOwned(self);
    std::lock_guard lock(K().lock);
    // The record can outlive the object, as it lasts until the thread's exit hooks run, so the
    // pointer is cleared here.
    self.object = nullptr;
    t->exitCode = code;
    t->finished = true;
    // The lock guard is destroyed before the parameter t, so this reference to the object is
    // dropped outside the lock.
    WakeWaitersLocked(*t);
}

HANDLE StartThread(std::function<DWORD()> body, DWORD creationFlags, DWORD* threadId)
{
    if (!body) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL_HANDLE;
    }
    auto t = std::make_shared<ThreadObject>();
    t->body = std::move(body);
    t->id = NextThreadId();
    // Only CREATE_SUSPENDED is looked at. The system thread is started either way and sleeps in
    // ThreadMain until it is resumed.
    t->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
    Kernel& k = K();
    HANDLE handle;
    {
        std::lock_guard lock(k.lock);
        // The handle is made before the thread, so a full table is noticed while there is nothing
        // to stop.
        handle = InsertLocked(k, t);
    }
    if (!handle) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL_HANDLE;
    }
    // Written before the thread starts, so the new thread can already read its id there.
    if (threadId)
        *threadId = t->id;
    try {
        std::thread(ThreadMain, t).detach();
    } catch (const std::system_error&) {
        // Gives the slot back. The error is set afterwards so that it is the one the caller sees.
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return NULL_HANDLE;
    }
    return handle;
}

std::mutex g_tickLock;
std::shared_ptr<const std::function<DWORD()>> g_tickSource; // guarded by g_tickLock
// Lets GetTickCount skip g_tickLock while no source is set.
std::atomic<bool> g_hasTickSource{false};

DWORD RealTickCount()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Keeps the low 32 bits, so the count returns to 0 after 2^32 ms, about 49.7 days. Unsigned
    // differences stay right across that point.
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace

// --- events ----------------------------------------------------------------

HANDLE CreateEvent(BOOL manualReset, BOOL initialState, const char* name)
{
    // The arguments apply to a new event only; opening an existing name leaves its mode and state
    // alone.
    return CreateObject<EventObject>(name, [&](const std::shared_ptr<EventObject>& e) {
        e->manualReset = manualReset != 0;
        e->signalled = initialState != 0;
    });
}

HANDLE OpenEvent(const char* name)
{
    return OpenObject<EventObject>(name);
}

BOOL SetEvent(HANDLE event)
{
    Kernel& k = K();
    {
        std::lock_guard lock(k.lock);
        if (auto* e = FindTypedLocked<EventObject>(k, event)) {
            // Setting a signalled event changes nothing, so an auto-reset event set twice before
            // anyone waits lets one wait through, not two.
            if (!e->signalled) {
                e->signalled = true;
                WakeWaitersLocked(*e);
            }
            return 1;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// Waits that SetEvent completed keep their stored result, so a set followed at once by a reset
// still releases the threads that were waiting.
BOOL ResetEvent(HANDLE event)
{
    Kernel& k = K();
    {
        std::lock_guard lock(k.lock);
        if (auto* e = FindTypedLocked<EventObject>(k, event)) {
            e->signalled = false;
            return 1;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// --- mutexes ---------------------------------------------------------------

HANDLE CreateMutex(BOOL initialOwner, const char* name)
{
    ThreadState& self = Self();
    // Skipped for an existing mutex, so a caller that gets ERROR_ALREADY_EXISTS does not own it,
    // whatever initialOwner says, and has to wait for it.
    return CreateObject<MutexObject>(name, [&](const std::shared_ptr<MutexObject>& m) {
        if (!initialOwner)
            return;
        m->owner = &self;
        m->recursion = 1;
        self.owned.push_back(m);
    });
}

HANDLE OpenMutex(const char* name)
{
    return OpenObject<MutexObject>(name);
}

// Only the owner may release, once for each take. A mutex taken three times becomes free on the
// third call.
BOOL ReleaseMutex(HANDLE mutex)
{
    ThreadState& self = Self();
    Kernel& k = K();
    std::shared_ptr<MutexObject> released; // dropped after the lock
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard lock(k.lock);
        auto* m = FindTypedLocked<MutexObject>(k, mutex);
        if (!m) {
            error = ERROR_INVALID_HANDLE;
        } else if (m->owner != &self) {
            error = ERROR_NOT_OWNER;
        } else if (--m->recursion == 0) {
            // Cleared before the waiters are served, since IsSignalled counts an owned mutex as
            // taken for other threads.
            m->owner = nullptr;
            for (auto it = self.owned.begin(); it != self.owned.end(); ++it) {
                if (it->get() == m) {
                    released = std::move(*it);
                    self.owned.erase(it);
                    break;
                }
            }
            WakeWaitersLocked(*m);
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

// --- semaphores ------------------------------------------------------------

HANDLE CreateSemaphore(long initialCount, long maximumCount, const char* name)
{
    // Checked before the name is looked up, so bad counts fail even when the semaphore already
    // exists.
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL_HANDLE;
    }
    return CreateObject<SemaphoreObject>(name, [&](const std::shared_ptr<SemaphoreObject>& s) {
        s->count = initialCount;
        s->maximum = maximumCount;
    });
}

HANDLE OpenSemaphore(const char* name)
{
    return OpenObject<SemaphoreObject>(name);
}

BOOL ReleaseSemaphore(HANDLE semaphore, long releaseCount, long* previousCount)
{
    Kernel& k = K();
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard lock(k.lock);
        auto* s = FindTypedLocked<SemaphoreObject>(k, semaphore);
        if (!s) {
            error = ERROR_INVALID_HANDLE;
        } else if (releaseCount <= 0) {
            error = ERROR_INVALID_PARAMETER;
        } else if (releaseCount > s->maximum - s->count) {
            // The test compares with the room left, which cannot overflow as a sum could. With
            // maximum 5 and count 3, releasing 3 exceeds the 2 left and adds nothing.
            error = ERROR_TOO_MANY_POSTS;
        } else {
            // Stored before the waiters take their share, so it is the count from before this
            // release.
            if (previousCount)
                *previousCount = s->count;
            s->count += releaseCount;
            WakeWaitersLocked(*s);
        }
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

// --- threads ---------------------------------------------------------------

HANDLE CreateThread(ThreadProc proc, void* parameter, DWORD creationFlags, DWORD* threadId)
{
    if (!proc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return NULL_HANDLE;
    }
    return StartThread([proc, parameter] { return proc(parameter); }, creationFlags, threadId);
}

HANDLE CreateThread(std::function<DWORD()> body, DWORD creationFlags, DWORD* threadId)
{
    return StartThread(std::move(body), creationFlags, threadId);
}

// Returns the suspend count from before the call: 1 when this call let the thread go, 0 when it
// was not suspended.
DWORD ResumeThread(HANDLE thread)
{
    Kernel& k = K();
    {
        std::lock_guard lock(k.lock);
        if (auto* t = FindTypedLocked<ThreadObject>(k, thread)) {
            const DWORD previous = t->suspendCount;
            if (previous > 0 && --t->suspendCount == 0)
                t->resumed.notify_all();
            return previous;
        }
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode)
{
    Kernel& k = K();
    {
        std::lock_guard lock(k.lock);
        if (auto* t = FindTypedLocked<ThreadObject>(k, thread)) {
            if (!exitCode) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            *exitCode = t->finished ? t->exitCode : STILL_ACTIVE;
            return 1;
        }
    }
    // The pseudo handle stands for the calling thread, which is evidently still running.
    if (thread == kCurrentThreadPseudo && exitCode) {
        *exitCode = STILL_ACTIVE;
        return 1;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

// Threads not started here get their id on the first call; ThreadMain sets it for the others.
DWORD GetCurrentThreadId()
{
    ThreadState& self = Self();
    if (self.id == 0)
        self.id = NextThreadId();
    return self.id;
}

HANDLE GetCurrentThread()
{
    return kCurrentThreadPseudo;
}

BOOL SetThreadPriority(HANDLE thread, int priority)
{
    if (!FindPriority(priority)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Kernel& k = K();
    if (thread == kCurrentThreadPseudo) {
        ThreadState& self = Self();
        {
            std::lock_guard lock(k.lock);
            // The level is kept on the object for threads started here, so others can read it
            // through a handle, and in the thread's own record otherwise.
            if (self.object)
                self.object->priority = priority;
            else
                self.priority = priority;
        }
        ApplyNice(gettid(), priority);
        return 1;
    }
    std::lock_guard lock(k.lock);
    auto* t = FindTypedLocked<ThreadObject>(k, thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // Also kept for a thread that has not begun to run; ThreadMain applies it at the start.
    t->priority = priority;
    // Under the lock a started, unfinished thread cannot end, so its id is its own.
    if (t->tid != 0 && !t->finished)
        ApplyNice(t->tid, priority);
    return 1;
}

// Returns the level last asked for, not the nice value in effect, which the system may have
// refused to change.
int GetThreadPriority(HANDLE thread)
{
    Kernel& k = K();
    if (thread == kCurrentThreadPseudo) {
        ThreadState& self = Self();
        std::lock_guard lock(k.lock);
        return self.object ? self.object->priority : self.priority;
    }
    {
        std::lock_guard lock(k.lock);
        if (auto* t = FindTypedLocked<ThreadObject>(k, thread))
            return t->priority;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
}

// --- waits -----------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    // Lives outside WaitOn, so if this is the object's last reference it goes after the kernel
    // lock is released.
    std::shared_ptr<Object> held;
    return WaitOn(1, &object, &held, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !objects) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // A fixed array is enough because count was checked against its size above.
    std::array<std::shared_ptr<Object>, MAXIMUM_WAIT_OBJECTS> held;
    return WaitOn(count, objects, held.data(), waitAll != 0, milliseconds);
}

// --- handles ---------------------------------------------------------------

BOOL CloseHandle(HANDLE object)
{
    if (object == kCurrentThreadPseudo)
        return 1;
    if (IsDeviceHandle(object)) return CloseDeviceHandle(object);
    Kernel& k = K();
    std::shared_ptr<Object> closed; // the object may end here: after the lock
    {
        std::lock_guard lock(k.lock);
        if (Slot* slot = FindSlotLocked(k, object)) {
            closed = std::move(slot->object);
            // Makes further copies of this handle value stale before the slot is offered for use
            // again.
            slot->generation = (slot->generation + 1) & kGenerationMask;
            k.freeSlots.push_back(static_cast<std::uint32_t>(slot - k.table.data()));
            // The name goes with the last handle even if a wait or an owner still holds the
            // object, so creating that name afterwards makes a new one.
            if (--closed->handles == 0 && !closed->name.empty())
                k.names.erase(closed->name);
        }
    }
    if (!closed) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

// Both handles refer to one object and are closed separately. The source has to be in the slot
// table, so the pseudo handle is refused.
BOOL DuplicateHandle(HANDLE source, HANDLE* target)
{
    if (!target) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Kernel& k = K();
    DWORD error = ERROR_SUCCESS;
    {
        std::lock_guard lock(k.lock);
        // Not to be used after InsertLocked, which may grow the table and so move its slots.
        Slot* slot = FindSlotLocked(k, source);
        if (!slot)
            error = ERROR_INVALID_HANDLE;
        else if (!(*target = InsertLocked(k, slot->object)))
            error = ERROR_NOT_ENOUGH_MEMORY;
    }
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return 0;
    }
    return 1;
}

// --- time ------------------------------------------------------------------

DWORD GetTickCount()
{
    if (g_hasTickSource.load(std::memory_order_acquire)) {
        std::shared_ptr<const std::function<DWORD()>> source;
        {
            std::lock_guard lock(g_tickLock);
            // The copy keeps the function alive while it runs outside the lock, even if
            // SetTickSource replaces it meanwhile.
            source = g_tickSource;
        }
        // The source can be removed between the flag check and the copy; the real clock then
        // answers.
        if (source)
            return (*source)();
    }
    return RealTickCount();
}

// An empty function removes the source and brings back the real clock.
void SetTickSource(std::function<DWORD()> source)
{
    std::shared_ptr<const std::function<DWORD()>> next;
    if (source)
        next = std::make_shared<const std::function<DWORD()>>(std::move(source));
    std::lock_guard lock(g_tickLock);
    g_tickSource = std::move(next);
    // Stored with the lock held, so two concurrent calls cannot leave the flag at odds with the
    // pointer.
    g_hasTickSource.store(g_tickSource != nullptr, std::memory_order_release);
}

void Sleep(DWORD milliseconds)
{
    if (milliseconds == 0) {
        std::this_thread::yield();
        return;
    }
    if (milliseconds == INFINITE) {
        // Never returns; INFINITE is repeated long sleeps rather than one of that many
        // milliseconds.
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace win32
