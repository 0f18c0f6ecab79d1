// Kernel objects: waits, events, mutexes, semaphores, threads, handles and the
// tick source, as the run thread, the views and the outside libraries use them.
#include "platform/win32/Kernel.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <set>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace win32;

namespace {

using Clock = std::chrono::steady_clock;

// Drops the fraction, so 49.9 ms counts as 49. A check for at least 50 therefore demands the full
// 50.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Closes the handle at scope end, so a failing assertion leaks nothing.
struct Handle
{
    HANDLE h = NULL_HANDLE;
    // Takes over the handle: it will be closed here, so the test must not close it as well.
    explicit Handle(HANDLE value) : h(value) {}
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        // NULL_HANDLE means nothing is owned. A test that closes the handle by hand must set h to
        // it, as TheNameGoesWithTheLastHandle does.
        if (h != NULL_HANDLE)
            CloseHandle(h);
    }
    // Lets a Handle go straight into the kernel calls and into HANDLE arrays; those receive the
    // plain value, and this object stays the owner.
    operator HANDLE() const { return h; }
};

// Waits on its own thread, so a test can watch it block and wake.
struct BackgroundWait
{
    // Starts at a value that differs even from WAIT_FAILED, so an unfinished wait can't be
    // mistaken for a failed one.
    std::atomic<DWORD> result{WAIT_FAILED - 1};
    std::atomic<bool> done{false};
    // Must stay the last member. Members are built in declaration order, and the thread writes
    // result and done as soon as it starts.
    std::thread thread;
    // The thread captures its own copy of the handle list, so the caller may pass a temporary. It
    // also captures this, so the object has to stay where it was built; tests that need several
    // keep them behind unique_ptr.
    BackgroundWait(std::vector<HANDLE> handles, BOOL waitAll, DWORD milliseconds)
        : thread([this, handles, waitAll, milliseconds] {
              // The result is stored before done is set, so whoever sees done true also sees the
              // final result.
              result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), waitAll,
                                              milliseconds);
              done = true;
          })
    {
    }
    ~BackgroundWait()
    {
        // Join may have run already, and a thread can't be joined twice. After an INFINITE wait
        // this blocks until the wait ends, so a test must have signalled the objects by then.
        if (thread.joinable())
            thread.join();
    }
    // Call it once per object; a second join of the same thread throws.
    DWORD Join()
    {
        thread.join();
        return result;
    }
};

// True when `condition` holds within two seconds; polls only the test's side.
template <class F> bool Eventually(F condition)
{
    // The condition is tried before the clock is read, so one that already holds returns without
    // sleeping.
    const auto start = Clock::now();
    while (!condition()) {
        if (MillisecondsSince(start) > 2000)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Lets background waiters reach their wait before the test signals. Tests
// stay correct when a waiter comes late, except where a comment says the
// waiters must be blocked; those give them more time.
void LetWaitersBlock(int milliseconds = 30)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace

// --- waiting for any of several objects ------------------------------------

TEST(WaitAny, TwoSignalledAutoResetEventsGiveTheLowerIndexAndLeaveTheOtherSignalled)
{
    // CreateEvent takes manual-reset first and the initial state second: false, true is an
    // auto-reset event that starts signalled.
    Handle a(CreateEvent(false, true));
    Handle b(CreateEvent(false, true));
    const HANDLE both[] = {a, b};
    // With false for wait-all, one signalled object is enough, and the lowest signalled index
    // decides the answer.
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0 + 0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT) << "the winner is consumed";
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0) << "the other stays signalled";
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

TEST(WaitAny, OnlyTheWinningObjectIsConsumedWhateverItsKind)
{
    // Each row: two objects of one kind, both signalled; a second wait on the
    // array must find the higher index still available.
    struct Row
    {
        const char* kind;
        // A plain function pointer is enough because the lambdas below capture nothing.
        HANDLE (*make)();
    };
    const Row rows[] = {
        {"auto-reset event", [] { return CreateEvent(false, true); }},
        {"semaphore of one", [] { return CreateSemaphore(1, 1); }},
        {"free mutex", [] { return CreateMutex(false); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        Handle first(row.make());
        Handle second(row.make());
        const HANDLE both[] = {first, second};
        // This thread now holds the first object. In the mutex row a second wait from here would
        // simply acquire it again and answer index 0, which is why the next check runs on another
        // thread.
        EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0);
        // Another thread now sees the first taken and the second free.
        std::thread([&] { EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0 + 1); }).join();
        // Matters for the mutex row alone; on an event or semaphore the call just fails. The
        // second mutex was left held by a thread that has ended.
        ReleaseMutex(first);
    }
}

TEST(WaitAny, ManualResetEventsStaySignalledForEveryWait)
{
    Handle a(CreateEvent(true, false));
    Handle b(CreateEvent(true, true));
    const HANDLE both[] = {a, b};
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0 + 1);
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0 + 1);
    // b has been signalled for longer, but the lower index wins once both are set.
    SetEvent(a);
    EXPECT_EQ(WaitForMultipleObjects(2, both, false, 0), WAIT_OBJECT_0);
}

TEST(WaitAny, ABlockedWaiterWakesForTheObjectThatIsSignalled)
{
    Handle cancel(CreateEvent(false, false));
    Handle frame(CreateEvent(false, false));
    Handle trigger(CreateEvent(false, false));
    // The order of this list gives the index expected later: cancel 0, frame 1, trigger 2.
    BackgroundWait wait({cancel, frame, trigger}, false, INFINITE);
    LetWaitersBlock();
    EXPECT_FALSE(wait.done);
    SetEvent(trigger);
    EXPECT_EQ(wait.Join(), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForSingleObject(trigger, 0), WAIT_TIMEOUT) << "consumed by the waiter";
    // Neither of the other two events was set, and the wake-up must not have changed that.
    EXPECT_EQ(WaitForSingleObject(cancel, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(frame, 0), WAIT_TIMEOUT);
}

// --- waiting for all --------------------------------------------------------

TEST(WaitAll, TakesNothingUntilEveryObjectIsSignalled)
{
    Handle a(CreateEvent(false, true));
    Handle b(CreateEvent(false, false));
    const HANDLE both[] = {a, b};
    // The wait has to time out because b is unset. If it had taken a on the way, the next check
    // would find a gone.
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 20), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "the signalled one was left alone";

    // The check above consumed the signal of a, so it is set again; b stays the missing one.
    SetEvent(a);
    BackgroundWait wait({a, b}, true, INFINITE);
    LetWaitersBlock();
    EXPECT_FALSE(wait.done);
    SetEvent(b);
    // A completed wait-all answers WAIT_OBJECT_0, whichever object came last.
    EXPECT_EQ(wait.Join(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

// Only a is set at first, and this thread takes it while the background wait is pending. Setting b
// then leaves the set incomplete again, and the wait may end just when both are signalled at the
// same moment.
TEST(WaitAll, HoldsNoPartialSetWhileItWaits)
{
    Handle a(CreateEvent(false, false));
    Handle b(CreateEvent(false, false));
    BackgroundWait all({a, b}, true, INFINITE);
    LetWaitersBlock();
    SetEvent(a);
    // Succeeds only if the pending wait-all hasn't claimed a for itself.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "the first event is still free for others";
    SetEvent(b);
    LetWaitersBlock();
    EXPECT_FALSE(all.done) << "the first event was taken meanwhile";
    SetEvent(a);
    EXPECT_EQ(all.Join(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
}

// --- events -----------------------------------------------------------------

TEST(Event, ManualResetWakesAllWaitersAndStaysSetUntilReset)
{
    Handle e(CreateEvent(true, false));
    // BackgroundWait holds atomics and a thread that points back to it, so it can't be moved
    // inside a vector; the pointers can.
    std::vector<std::unique_ptr<BackgroundWait>> waits;
    for (int i = 0; i < 4; ++i)
        waits.push_back(std::make_unique<BackgroundWait>(std::vector<HANDLE>{e}, false, INFINITE));
    LetWaitersBlock();
    SetEvent(e);
    // A single SetEvent has to release all four; one waiter left behind would block its Join.
    for (auto& w : waits)
        EXPECT_EQ(w->Join(), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Event, AutoResetReleasesOneWaiterPerSet)
{
    Handle e(CreateEvent(false, false));
    std::vector<std::unique_ptr<BackgroundWait>> waits;
    for (int i = 0; i < 3; ++i)
        waits.push_back(std::make_unique<BackgroundWait>(std::vector<HANDLE>{e}, false, INFINITE));
    LetWaitersBlock(150); // must be blocked: each set then goes to one of them
    auto doneCount = [&] {
        // Counts finished waits without joining them, so the test can look while others are still
        // blocked.
        int n = 0;
        for (auto& w : waits)
            n += w->done ? 1 : 0;
        return n;
    };
    SetEvent(e);
    SetEvent(e); // a second set before anyone ran must not be lost
    ASSERT_TRUE(Eventually([&] { return doneCount() == 2; }));
    // Reaching two isn't enough: the pause gives a wrongly released third waiter time to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(doneCount(), 2);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT) << "each set was consumed by a waiter";
    // The third set releases the remaining waiter, without which the joins below would never
    // return.
    SetEvent(e);
    for (auto& w : waits)
        EXPECT_EQ(w->Join(), WAIT_OBJECT_0);
}

TEST(Event, SettingAnEventTwiceWithoutWaitersKeepsOneSignal)
{
    Handle e(CreateEvent(false, false));
    SetEvent(e);
    // With nobody waiting, an auto-reset event is a flag and not a counter: two sets satisfy one
    // wait.
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Event, NoSignalIsLostBetweenAProducerAndAConsumer)
{
    // The frame path: one side sets "frame ready", the other waits and answers.
    Handle ready(CreateEvent(false, false));
    Handle taken(CreateEvent(false, false));
    constexpr int kFrames = 5000;
    // The two sides run in lock step. Each frame is answered through taken before the next is
    // announced, so at most one signal of each kind is outstanding and an auto-reset event is
    // enough.
    std::thread consumer([&] {
        for (int i = 0; i < kFrames; ++i) {
            // The five-second limit turns a lost signal into a failure with its frame number
            // instead of a hang.
            ASSERT_EQ(WaitForSingleObject(ready, 5000), WAIT_OBJECT_0) << "frame " << i;
            SetEvent(taken);
        }
    });
    for (int i = 0; i < kFrames; ++i) {
        SetEvent(ready);
        ASSERT_EQ(WaitForSingleObject(taken, 5000), WAIT_OBJECT_0) << "frame " << i;
    }
    consumer.join();
}

// --- mutexes ----------------------------------------------------------------

TEST(Mutex, OwnerReacquiresAndMustReleaseAsOftenAsItAcquired)
{
    // Created with true, the mutex already belongs to this thread once; the two waits raise that
    // to three.
    Handle m(CreateMutex(true));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); // held three times now

    // Probes from another thread, because the owner's own wait would succeed. It gives the mutex
    // back when it gets it, so probing doesn't change the state.
    auto otherThreadTakes = [&] {
        DWORD result = WAIT_FAILED;
        std::thread([&] {
            result = WaitForSingleObject(m, 0);
            if (result == WAIT_OBJECT_0)
                ReleaseMutex(m);
        }).join();
        return result;
    };
    for (int release = 1; release <= 3; ++release) {
        // Before releases 1, 2 and 3 the count is still 3, 2 and 1, so the other thread is refused
        // each time.
        EXPECT_EQ(otherThreadTakes(), WAIT_TIMEOUT) << "before release " << release;
        EXPECT_TRUE(ReleaseMutex(m));
    }
    EXPECT_EQ(otherThreadTakes(), WAIT_OBJECT_0);
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ReleaseMutex(m)) << "one release too many";
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
}

TEST(Mutex, ReleaseByAThreadThatDoesNotOwnItFails)
{
    Handle m(CreateMutex(true));
    std::thread([&] {
        SetLastError(ERROR_SUCCESS);
        // The mutex is held, but by the creating thread, and ownership isn't passed on by sharing
        // the handle. The release after the join shows that the refused call left the owner in
        // place.
        EXPECT_FALSE(ReleaseMutex(m));
        EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);
    }).join();
    EXPECT_TRUE(ReleaseMutex(m));
}

TEST(Mutex, AbandonedByAnEndingThreadIsTakenWithWaitAbandonedOnce)
{
    // Both kinds of thread the program runs: ours and plain standard threads.
    struct Row
    {
        const char* starter;
        void (*runHolding)(HANDLE mutex);
    };
    const Row rows[] = {
        {"CreateThread",
         [](HANDLE m) {
             // The thread takes the mutex and returns without releasing it. The wait on its handle
             // makes sure it has ended before the caller looks at the mutex.
             Handle t(CreateThread([m]() -> DWORD { return WaitForSingleObject(m, 0); }));
             ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
         }},
        {"std::thread", [](HANDLE m) { std::thread([m] { WaitForSingleObject(m, 0); }).join(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.starter);
        Handle m(CreateMutex(false));
        row.runHolding(m);
        // WAIT_ABANDONED still grants ownership, so the release that follows is required just as
        // after WAIT_OBJECT_0.
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
        EXPECT_TRUE(ReleaseMutex(m)) << "the new owner holds it";
        EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0) << "abandonment is told once";
        EXPECT_TRUE(ReleaseMutex(m));
    }
}

TEST(Mutex, AWaiterBlockedWhenTheOwnerEndsGetsWaitAbandonedAtItsIndex)
{
    // Stays unset throughout, so the answer has to come from the mutex at index 1.
    Handle other(CreateEvent(false, false));
    Handle m(CreateMutex(false));
    Handle ownerHasIt(CreateEvent(true, false));
    Handle ownerMayEnd(CreateEvent(true, false));
    Handle owner(CreateThread([&]() -> DWORD {
        WaitForSingleObject(m, 0);
        WaitForSingleObject(m, 0); // recursion does not survive the owner either
        SetEvent(ownerHasIt);
        // Keeps the owner alive until the background wait is in place; ending earlier would test
        // an already abandoned mutex instead of a blocked waiter.
        WaitForSingleObject(ownerMayEnd, INFINITE);
        return 0;
    }));
    ASSERT_EQ(WaitForSingleObject(ownerHasIt, 5000), WAIT_OBJECT_0);
    BackgroundWait wait({other, m}, false, INFINITE);
    LetWaitersBlock();
    EXPECT_FALSE(wait.done);
    SetEvent(ownerMayEnd);
    // A wait-any adds the index to WAIT_ABANDONED_0, just as it does to WAIT_OBJECT_0.
    EXPECT_EQ(wait.Join(), WAIT_ABANDONED_0 + 1);
    EXPECT_EQ(WaitForSingleObject(owner, 5000), WAIT_OBJECT_0);
}

TEST(Mutex, WaitAllReportsTheIndexOfTheAbandonedMutex)
{
    Handle e(CreateEvent(true, true));
    Handle m(CreateMutex(false));
    // The thread ends while holding m, so the mutex is abandoned before the wait starts.
    std::thread([&] { WaitForSingleObject(m, 0); }).join();
    const HANDLE both[] = {e, m};
    // Both objects are available, but the answer names the abandoned one at index 1 and not the
    // plain success of a wait-all.
    EXPECT_EQ(WaitForMultipleObjects(2, both, true, 0), WAIT_ABANDONED_0 + 1);
    EXPECT_TRUE(ReleaseMutex(m));
}

// A per-thread guard that gives the mutex back in its destructor, as a
// library's thread-local cleanup may.
struct ThreadExitRelease
{
    HANDLE mutex = NULL_HANDLE;
    // Runs while the thread is ending, after its function has returned. The thread must still
    // count as the owner then, or the release is refused.
    ~ThreadExitRelease()
    {
        if (mutex != NULL_HANDLE)
            ReleaseMutex(mutex);
    }
};

TEST(Mutex, AReleaseInAThreadLocalDestructorIsARealReleaseNotAnAbandonment)
{
    Handle m(CreateMutex(false));
    std::thread([&] {
        // Thread-local objects are destroyed in reverse order of construction. Being made first,
        // the guard goes after any that a later kernel call creates, so ownership must not be
        // written off while those are torn down.
        thread_local ThreadExitRelease guard; // made before the thread's first kernel call
        guard.mutex = m;
        WaitForSingleObject(m, 0);
    }).join();
    // WAIT_ABANDONED here would mean the thread's end was handled before the guard had released
    // the mutex.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
}

TEST(Mutex, TimedWaitOnAHeldMutexTimesOut)
{
    Handle m(CreateMutex(true));
    // The timed wait needs a second thread, since the owner would acquire the mutex again at once.
    std::thread([&] {
        const auto start = Clock::now();
        EXPECT_EQ(WaitForSingleObject(m, 50), WAIT_TIMEOUT);
        EXPECT_GE(MillisecondsSince(start), 50);
    }).join();
    ReleaseMutex(m);
}

TEST(Mutex, GuardsACounterAcrossThreads)
{
    Handle m(CreateMutex(false));
    long counter = 0; // plain on purpose: the mutex is the only guard
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                ASSERT_EQ(WaitForSingleObject(m, INFINITE), WAIT_OBJECT_0);
                ++counter;
                ReleaseMutex(m);
            }
        });
    }
    for (auto& t : threads)
        t.join();
    // Four threads add 2000 each. A lost update, from two threads inside the lock at once, would
    // leave the sum below 8000.
    EXPECT_EQ(counter, 8000);
}

// --- semaphores -------------------------------------------------------------

TEST(Semaphore, CountsDownByWaitsAndUpByReleasesWithinItsMaximum)
{
    // Starts with 2 units and may hold 3, so two waits pass and the third finds nothing.
    Handle s(CreateSemaphore(2, 3));
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);

    long previous = -1;
    // Adds three units to an empty semaphore, which fills it exactly; previous receives the count
    // before the release.
    EXPECT_TRUE(ReleaseSemaphore(s, 3, &previous));
    EXPECT_EQ(previous, 0);
    SetLastError(ERROR_SUCCESS);
    // 3 + 1 would exceed the maximum, so the whole release is refused and no unit is added.
    EXPECT_FALSE(ReleaseSemaphore(s, 1, &previous));
    EXPECT_EQ(GetLastError(), ERROR_TOO_MANY_POSTS);
    EXPECT_FALSE(ReleaseSemaphore(s, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Exactly three waits must pass, which shows that neither refused call altered the count.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_OBJECT_0) << "a refused release left the count alone";
    EXPECT_EQ(WaitForSingleObject(s, 0), WAIT_TIMEOUT);
}

TEST(Semaphore, AReleaseOfTwoWakesExactlyTwoOfThreeWaiters)
{
    Handle s(CreateSemaphore(0, 10));
    std::vector<std::unique_ptr<BackgroundWait>> waits;
    for (int i = 0; i < 3; ++i)
        waits.push_back(std::make_unique<BackgroundWait>(std::vector<HANDLE>{s}, false, INFINITE));
    LetWaitersBlock();
    auto doneCount = [&] {
        int n = 0;
        for (auto& w : waits)
            n += w->done ? 1 : 0;
        return n;
    };
    ReleaseSemaphore(s, 2);
    ASSERT_TRUE(Eventually([&] { return doneCount() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(doneCount(), 2);
    long previous = -1;
    // The last waiter is still blocked, so this unit lets it finish. The previous count of 0 shows
    // that no unit from the first release was left over.
    ReleaseSemaphore(s, 1, &previous);
    EXPECT_EQ(previous, 0) << "both units went to waiters";
    for (auto& w : waits)
        EXPECT_EQ(w->Join(), WAIT_OBJECT_0);
}

TEST(Semaphore, RefusesImpossibleCounts)
{
    // In order: a negative start, a start above the maximum, a maximum of zero and a negative
    // maximum.
    const long cases[][2] = {{-1, 1}, {2, 1}, {0, 0}, {0, -3}};
    for (const auto& c : cases) {
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateSemaphore(c[0], c[1]), NULL_HANDLE) << c[0] << "/" << c[1];
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Semaphore, EveryReleasedUnitIsTakenExactlyOnce)
{
    // The maximum is far above the 6000 units released in total, so no release can be refused even
    // if the consumers lag.
    Handle s(CreateSemaphore(0, 1000000));
    constexpr int kProducers = 3, kPerProducer = 2000, kConsumers = 3;
    std::atomic<int> taken{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kConsumers; ++c) {
        threads.emplace_back([&] {
            // A consumer stops after 200 ms without a unit; there is no other end signal. The
            // producers must therefore not pause that long.
            while (WaitForSingleObject(s, 200) == WAIT_OBJECT_0)
                ++taken;
        });
    }
    for (int p = 0; p < kProducers; ++p) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerProducer; ++i)
                ReleaseSemaphore(s, 1);
        });
    }
    for (auto& t : threads)
        t.join();
    // 3 * 2000 = 6000. A lower count means a lost unit, a higher one a unit handed out twice.
    EXPECT_EQ(taken, kProducers * kPerProducer);
}

// --- threads ----------------------------------------------------------------

DWORD ReturnParameter(void* parameter)
{
    // Goes through uintptr_t because a pointer can't be cast directly to the narrower DWORD; small
    // numbers such as 42 survive unchanged.
    return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter));
}

TEST(Thread, HandleSignalsAtTheEndAndKeepsTheExitCode)
{
    DWORD id = 0;
    // The arguments are the function, its parameter, the creation flags and where to store the
    // thread id.
    Handle t(CreateThread(&ReturnParameter, reinterpret_cast<void*>(std::uintptr_t{42}), 0, &id));
    ASSERT_NE(t, NULL_HANDLE);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    // The earlier wait didn't use up the signal, unlike with an auto-reset event, so any number of
    // waits can see the end.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0) << "an ended thread stays signalled";
}

TEST(Thread, CreatedSuspendedRunsOnlyAfterResume)
{
    std::atomic<bool> ran{false};
    Handle t(CreateThread(
        [&]() -> DWORD {
            ran = true;
            return 7;
        },
        CREATE_SUSPENDED));
    // A suspended thread isn't signalled, and the 30 ms would be enough for one started by mistake
    // to set ran.
    EXPECT_EQ(WaitForSingleObject(t, 30), WAIT_TIMEOUT);
    EXPECT_FALSE(ran);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // ResumeThread returns the suspend count from before the call: 1 for the suspended thread, and
    // 0 once there is nothing left to resume.
    EXPECT_EQ(ResumeThread(t), 1u);
    EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(ResumeThread(t), 0u);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 7u);
}

TEST(Thread, JoinWithATimeOutWhileItRunsAnswersTimeOutAndStillActive)
{
    Handle mayEnd(CreateEvent(true, false));
    // The thread's exit code is the result of its own wait, so the code read at the end shows that
    // it was released by the event.
    Handle t(CreateThread([&]() -> DWORD { return WaitForSingleObject(mayEnd, INFINITE); }));
    const auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(t, 40), WAIT_TIMEOUT);
    EXPECT_GE(MillisecondsSince(start), 40);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    // The exit code can be asked for at any time; STILL_ACTIVE tells the caller that the thread
    // hasn't ended.
    EXPECT_EQ(code, STILL_ACTIVE);
    SetEvent(mayEnd);
    EXPECT_EQ(WaitForSingleObject(t, lumetra::test::PacedMs(5000)), WAIT_OBJECT_0);
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, WAIT_OBJECT_0);
}

TEST(Thread, KeepsRunningWhenItsHandleIsClosedFirst)
{
    Handle done(CreateEvent(true, false));
    // The thread gets a plain copy of the handle value. The event itself stays owned by this
    // scope, which waits for the signal before it ends.
    const HANDLE doneHandle = done;
    HANDLE t = CreateThread([doneHandle]() -> DWORD {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(doneHandle);
        return 0;
    });
    // Closing gives up the means to wait for the thread, not the thread itself; the event below
    // proves that it ran on.
    EXPECT_TRUE(CloseHandle(t));
    EXPECT_EQ(WaitForSingleObject(done, 5000), WAIT_OBJECT_0);
}

TEST(Thread, AnExceptionEndsOnlyItsThreadWithAnExitCodeAndFreesItsMutexes)
{
    Handle m(CreateMutex(false));
    Handle t(CreateThread([&]() -> DWORD {
        WaitForSingleObject(m, 0);
        // The exception leaves the thread function with the mutex still held. It must end this
        // thread alone, where an exception escaping a plain std::thread would terminate the
        // process.
        throw std::runtime_error("controller vanished");
    }));
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    // Starts as STILL_ACTIVE, so the checks below fail if GetExitCodeThread stores nothing.
    DWORD code = STILL_ACTIVE;
    GetExitCodeThread(t, &code);
    EXPECT_NE(code, STILL_ACTIVE);
    EXPECT_NE(code, 0u);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    ReleaseMutex(m);
}

TEST(Thread, IdsAreDistinctAndStablePerThread)
{
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    DWORD reported = 0;
    std::atomic<DWORD> seen{0};
    Handle t(CreateThread(
        [&]() -> DWORD {
            seen = GetCurrentThreadId();
            return 0;
        },
        0, &reported));
    // The id is compared after the thread has ended, when seen is certain to be filled.
    WaitForSingleObject(t, 5000);
    EXPECT_EQ(seen, reported);
    EXPECT_NE(reported, mine);
}

TEST(Thread, PriorityIsKeptPerThreadAndUnknownLevelsAreRefused)
{
    const int old = GetThreadPriority(GetCurrentThread());
    EXPECT_EQ(old, THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST));
    EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_HIGHEST);
    // Puts the old level back, because the test runner's thread goes on to other tests.
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), old));

    // The thread returns its own priority as its exit code. It starts suspended so that the level
    // is set before it reads it.
    Handle t(CreateThread([]() -> DWORD { return GetThreadPriority(GetCurrentThread()); }, CREATE_SUSPENDED));
    EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_BELOW_NORMAL));
    SetLastError(ERROR_SUCCESS);
    // 3 lies between THREAD_PRIORITY_HIGHEST, 2, and THREAD_PRIORITY_TIME_CRITICAL, 15, and is no
    // level of its own.
    EXPECT_FALSE(SetThreadPriority(t, 3));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    ResumeThread(t);
    WaitForSingleObject(t, 5000);
    DWORD code = 0;
    GetExitCodeThread(t, &code);
    // The level is -1 and travelled as an unsigned DWORD, so it is cast back to int before the
    // comparison.
    EXPECT_EQ(static_cast<int>(code), THREAD_PRIORITY_BELOW_NORMAL);
}

TEST(Thread, ALowerPriorityReachesTheSystemScheduler)
{
    // Lowering needs no privileges, so this holds for any user.
    errno = 0;
    // -1 is also a valid nice value, so errno, cleared just before, is what tells an error apart.
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    // Linux keeps a nice value per thread, so asking with gettid shows this thread's own value.
    Handle t(CreateThread([]() -> DWORD { return static_cast<DWORD>(getpriority(PRIO_PROCESS, gettid())); },
                          CREATE_SUSPENDED));
    SetThreadPriority(t, THREAD_PRIORITY_LOWEST);
    ResumeThread(t);
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD nice = 0;
    GetExitCodeThread(t, &nice);
    // The lowest level adds 10 to the process's nice value, and the scale ends at 19: a base of 0
    // gives 10, a base of 12 gives 19.
    EXPECT_EQ(static_cast<int>(nice), std::min(base + 10, 19));
}

// --- names ------------------------------------------------------------------

TEST(ObjectNames, CreatingAnExistingNameOpensTheSameObject)
{
    // Plants the very code that an existing name would give, so the check below proves that
    // creating a new name resets it.
    SetLastError(ERROR_ALREADY_EXISTS);
    Handle first(CreateEvent(true, false, "RUNAPPGETDATA"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "a fresh name clears the error";
    // Asks for an auto-reset event that starts signalled, the opposite of the first on both
    // counts, so any influence would show.
    Handle second(CreateEvent(false, true, "RUNAPPGETDATA"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_NE(first.h, second.h);
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT) << "the second create's arguments are ignored";

    Handle opened(OpenEvent("RUNAPPGETDATA"));
    ASSERT_NE(opened, NULL_HANDLE);
    SetEvent(opened);
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
    // The wait on first would have cleared an auto-reset event; that this one still succeeds shows
    // the shared object is manual-reset.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "manual reset, from the first create";
}

TEST(ObjectNames, AreSharedAcrossKindsAndRefuseTheWrongKind)
{
    Handle m(CreateMutex(false, "DocumentGuard"));
    SetLastError(ERROR_SUCCESS);
    // The name already belongs to a mutex. Events, mutexes and semaphores share one set of names,
    // so this fails instead of creating a second object.
    EXPECT_EQ(CreateEvent(false, false, "DocumentGuard"), NULL_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(OpenSemaphore("DocumentGuard"), NULL_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // An unknown name gives a different code from a name of the wrong kind, so callers can tell
    // the two apart.
    EXPECT_EQ(OpenEvent("NoSuchEvent"), NULL_HANDLE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    Handle sameMutex(OpenMutex("DocumentGuard"));
    EXPECT_NE(sameMutex, NULL_HANDLE);
}

TEST(ObjectNames, TheNameGoesWithTheLastHandle)
{
    HANDLE a = CreateSemaphore(0, 1, "PulseCounter");
    HANDLE b = OpenSemaphore("PulseCounter");
    ASSERT_NE(b, NULL_HANDLE);
    CloseHandle(a);
    EXPECT_TRUE(ReleaseSemaphore(b, 1)) << "one handle keeps the object";
    Handle c(OpenSemaphore("PulseCounter"));
    // Takes through c the unit released through b, which shows that both handles reach the same
    // object.
    EXPECT_EQ(WaitForSingleObject(c, 0), WAIT_OBJECT_0);
    CloseHandle(b);
    CloseHandle(c.h);
    // Already closed by hand on the line above; clearing it keeps the destructor from closing it
    // again.
    c.h = NULL_HANDLE;
    EXPECT_EQ(OpenSemaphore("PulseCounter"), NULL_HANDLE);
    // With the last handle gone the name is free, so this makes a new semaphore and doesn't report
    // an existing one.
    Handle fresh(CreateSemaphore(0, 1, "PulseCounter"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

// --- handles ----------------------------------------------------------------

TEST(KernelHandles, AreNeverTheReservedValuesAndAreDistinct)
{
    std::vector<HANDLE> handles;
    std::set<HANDLE> seen;
    // All 200 handles stay open until the end, so each value must be new and can't come from
    // reuse.
    for (int i = 0; i < 200; ++i) {
        HANDLE h = CreateEvent(false, false);
        EXPECT_NE(h, NULL_HANDLE);
        EXPECT_NE(h, INVALID_HANDLE_VALUE);
        // The value that stands for the calling thread must not collide with a real handle either.
        EXPECT_NE(h, GetCurrentThread());
        EXPECT_TRUE(seen.insert(h).second);
        handles.push_back(h);
    }
    for (HANDLE h : handles)
        EXPECT_TRUE(CloseHandle(h));
}

TEST(KernelHandles, AClosedHandleFailsEvenAfterItsSlotIsReused)
{
    HANDLE old = CreateEvent(true, true);
    CloseHandle(old);
    // Made straight after the close to give the freed slot a chance of being reused. The old value
    // must not reach this new event, which is signalled and would otherwise satisfy the wait
    // below.
    Handle reuse(CreateEvent(true, true));
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(old, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(SetEvent(old));
    EXPECT_FALSE(CloseHandle(old));
}

TEST(KernelHandles, BadArgumentsFailTheWait)
{
    Handle e(CreateEvent(false, true));
    // The valid, signalled event comes first, so a wait that took objects before checking the
    // whole list would consume it.
    const HANDLE withBad[] = {e, 0x12345670u};
    const HANDLE twice[] = {e, e};
    // One handle more than the limit, all of them valid, so the count alone is at fault.
    std::vector<HANDLE> tooMany(MAXIMUM_WAIT_OBJECTS + 1, e);
    struct Row
    {
        const char* what;
        DWORD count;
        const HANDLE* handles;
        BOOL waitAll;
        DWORD error;
    };
    const Row rows[] = {
        {"unknown handle", 2, withBad, false, ERROR_INVALID_HANDLE},
        {"null handle", 1, &NULL_HANDLE, false, ERROR_INVALID_HANDLE},
        {"no handles", 0, withBad, false, ERROR_INVALID_PARAMETER},
        {"too many", MAXIMUM_WAIT_OBJECTS + 1, tooMany.data(), false, ERROR_INVALID_PARAMETER},
        {"same object twice in wait-all", 2, twice, true, ERROR_INVALID_PARAMETER},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(WaitForMultipleObjects(row.count, row.handles, row.waitAll, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), row.error);
    }
    // e took part in several of the refused waits and is auto-reset, so finding it still signalled
    // shows that they were rejected before taking anything.
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0) << "a failed wait consumed nothing";
}

TEST(KernelHandles, OperationsOnTheWrongKindFail)
{
    Handle m(CreateMutex(false));
    Handle e(CreateEvent(false, false));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(SetEvent(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(e));
    EXPECT_FALSE(ReleaseSemaphore(e, 1));
    // ResumeThread reports failure as -1, because 0 is a valid answer for a thread that isn't
    // suspended.
    EXPECT_EQ(ResumeThread(e), static_cast<DWORD>(-1));
    DWORD code = 0;
    EXPECT_FALSE(GetExitCodeThread(m, &code));
}

TEST(KernelHandles, ADuplicateKeepsTheObjectAfterTheOriginalIsClosed)
{
    HANDLE original = CreateEvent(true, false);
    HANDLE copy = NULL_HANDLE;
    ASSERT_TRUE(DuplicateHandle(original, &copy));
    // The duplicate is a handle of its own and has to be closed separately from the original.
    EXPECT_NE(copy, original);
    CloseHandle(original);
    EXPECT_TRUE(SetEvent(copy));
    EXPECT_EQ(WaitForSingleObject(copy, 0), WAIT_OBJECT_0);
    CloseHandle(copy);
}

TEST(KernelHandles, ClosingWhileAnotherThreadWaitsLeavesTheWaitIntact)
{
    HANDLE e = CreateEvent(false, false);
    // The limit of 400 ms outlasts the 150 ms pause below, so the handle is closed with time left
    // on the wait.
    BackgroundWait wait({e}, false, 400);
    LetWaitersBlock(150); // must be inside its wait when the handle goes
    CloseHandle(e);
    // The wait runs to its normal time-out. WAIT_FAILED would mean that the close had broken into
    // it.
    EXPECT_EQ(wait.Join(), WAIT_TIMEOUT);
}

// --- time -------------------------------------------------------------------

TEST(KernelTime, WaitTimeOutsFollowTheRealClock)
{
    Handle e(CreateEvent(false, false));
    // 0 asks for the state without blocking and must also answer WAIT_TIMEOUT.
    for (DWORD ms : {0u, 25u, 80u}) {
        SCOPED_TRACE(ms);
        const auto start = Clock::now();
        EXPECT_EQ(WaitForSingleObject(e, ms), WAIT_TIMEOUT);
        const long long took = MillisecondsSince(start);
        // A wait may run late on a busy machine but must not end early, so the lower limit is
        // exact and the upper one generous.
        EXPECT_GE(took, static_cast<long long>(ms));
        EXPECT_LT(took, static_cast<long long>(ms) + lumetra::test::PacedMs(1000));
    }
}

TEST(KernelTime, AnInjectedTickSourceIsAnsweredUntilRemoved)
{
    DWORD fake = 0xFFFFFFF0u; // near the wrap, as after 49 days
    // The source refers to the local variable fake, so it has to be removed before this test ends.
    SetTickSource([&] { return fake; });
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    fake += 0x20;
    // 0xFFFFFFF0 + 0x20 passes 2^32 and wraps to 0x10. Unsigned subtraction wraps the same way, so
    // the difference below is still 0x20.
    EXPECT_EQ(GetTickCount(), 0x10u);
    EXPECT_EQ(GetTickCount() - 0xFFFFFFF0u, 0x20u) << "differences survive the wrap";
    // An empty function brings the real clock back, which the Sleep below then confirms.
    SetTickSource({});
    const DWORD before = GetTickCount();
    Sleep(20);
    const DWORD elapsed = GetTickCount() - before;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, static_cast<DWORD>(lumetra::test::PacedMs(2000)));
}
