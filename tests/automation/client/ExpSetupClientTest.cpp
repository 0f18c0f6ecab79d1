// The experiment-setup client made and used on a worker thread over stand-in set-up,
// diagnostics and region objects, while this (the user-interface) thread answers:
// every call, reference and release of the objects happens here; the typed getters,
// the dark set-up's first failure, the range and frame refusals.
#include "tests/common/EventWait.h"
#include "acquisition/ExpSetupClient.h"
#include "automation/server/PellamTypeLib.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/Apartment.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/SafeArray.h"
#include "platform/framework/base/Wnd.h"
#include "platform/win32/Kernel.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace com;
using automation::CExpSetupClient;

// Calls the stand-ins saw, with the thread they came on.
struct CallLog
{
    // Guards both vectors, since entries are added on whichever thread a call or a deletion
    // happens.
    std::mutex mu;
    std::vector<QString> names;
    // Runs parallel to names: entry i is the thread on which names[i] was logged, so both are
    // appended under one lock.
    std::vector<std::thread::id> threads;
    void Add(const QString& name)
    {
        std::lock_guard lock(mu);
        names.push_back(name);
        threads.push_back(std::this_thread::get_id());
    }
};

// Shared by all stubs, which also log their own deletion here; SetUp empties it so that counts
// belong to the current test.
CallLog g_log;

// An object answering its members by name from handlers; counts and deletes itself
// where the log can see it.
class Stub final : public Dispatch
{
public:
    using Handler = std::function<HRESULT(std::span<Variant> args, Variant* result)>;
    explicit Stub(std::map<QString, Handler> handlers, std::vector<Guid> interfaces = {})
        : Dispatch(nullptr, false), m_handlers(std::move(handlers)), m_interfaces(std::move(interfaces))
    {
    }
    HRESULT GetIDsOfNames(std::span<const QString> names, std::span<DISPID> ids) override
    {
        g_log.Add(QStringLiteral("GetIDsOfNames"));
        // An id is the 1-based place of the name in the sorted map. With ClearROIs, SetParam and
        // SetROI, SetParam gets 2. The map does not change after construction, so ids stay valid
        // for the stub's life. Only the first name is looked up.
        int id = 1;
        for (const auto& [name, handler] : m_handlers) {
            if (name.compare(names[0], Qt::CaseInsensitive) == 0) {
                ids[0] = id;
                return S_OK;
            }
            ++id;
        }
        ids[0] = DISPID_UNKNOWN;
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT Invoke(DISPID memid, std::uint16_t, std::span<Variant> args, Variant* result, ExcepInfo*,
                   std::uint32_t*) override
    {
        auto it = m_handlers.begin();
        // Reverses the numbering of GetIDsOfNames: id 1 is the first entry. Only ids handed out
        // there may be passed, as nothing checks the range here.
        std::advance(it, memid - 1);
        // Logs the map's spelling of the name, not the caller's, so the tests can count calls by
        // exact text.
        g_log.Add(it->first);
        return it->second(args, result);
    }
    bool SupportsInterface(const Guid& iid) const override
    {
        return std::find(m_interfaces.begin(), m_interfaces.end(), iid) != m_interfaces.end();
    }

protected:
    // Runs on the thread that drops the last reference, which is what the tests on releases look
    // at.
    ~Stub() override { g_log.Add(QStringLiteral("deleted")); }

private:
    std::map<QString, Handler> m_handlers;
    std::vector<Guid> m_interfaces;
};

// Gives the variant an argument refers to, or null when the caller passed fewer arguments; the
// handlers here write through it without asking.
Variant* Ref(std::span<Variant> args, std::size_t i) { return i < args.size() ? args[i].RefVariant() : nullptr; }

class ExpSetupClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Gives the object layer its two hooks: how to tell the interface thread, and how to carry
        // a call over to it. The test body itself has to run on that thread.
        SetApartmentHost({[] { return fw::CWnd::IsUserInterfaceThread(); },
                          [](const std::function<void()>& call) { return fw::CWnd::CallOnUserInterfaceThread(call); }});
        fw::CWnd::CloseSentQueue(false);
        // The lambda runs when an object is created, not now, and copies the map as it is then.
        // Tests can therefore fill setup and diag after SetUp, but must do so before the client is
        // made.
        Register(QStringLiteral("Pellam32.ExpSetup"), [this] { return new Stub(setup); });
        Register(QStringLiteral("Pellam32.ContDiag"), [this] { return new Stub(diag); });
        Register(QStringLiteral("Pellam32.ROIRect"), [] {
            return new Stub({{QStringLiteral("Set"), [](std::span<Variant>, Variant*) { return S_OK; }}});
        });
        {
            std::lock_guard lock(g_log.mu);
            g_log.names.clear();
            g_log.threads.clear();
        }
    }
    void TearDown() override
    {
        // The factories hold a pointer to this fixture, so they must be gone before it is
        // destroyed.
        ClassRegistry::Clear();
        // A test's tick source may refer to a local variable of that test, which no longer exists
        // by now.
        win32::SetTickSource({});
    }
    void Register(const QString& progId, std::function<Dispatch*()> make)
    {
        // The running number makes each class id differ; with equal ids the program names could
        // not be told apart.
        const Guid clsid{0x1234, 0x5678, static_cast<std::uint16_t>(++registered), {1, 2, 3, 4, 5, 6, 7, 8}};
        std::uint32_t cookie = 0;
        ClassRegistry::RegisterClassObject(clsid, FunctionClassFactory::Create([make](ComPtr<Dispatch>& out) {
                                               out = ComPtr<Dispatch>(make());
                                               return S_OK;
                                           }),
                                           &cookie);
        ClassRegistry::RegisterProgId(progId, clsid);
    }
    // Runs work with a client on a worker thread while this thread answers.
    void OnWorker(const std::function<void(CExpSetupClient&)>& work)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            {
                // The inner scope destroys the client before done is set. Its releases are carried
                // to the interface thread, which must still be answering at that moment.
                CExpSetupClient client;
                EXPECT_TRUE(client.IsValid());
                work(client);
            }
            done = true;
        });
        // Events are processed while the worker lives; joining at once would block the very thread
        // its calls wait for.
        while (!done) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
        QCoreApplication::processEvents();
    }
    std::vector<QString> Names()
    {
        std::lock_guard lock(g_log.mu);
        return g_log.names;
    }
    // A GetParam handler answering from a table of values (result word 0), else word 1.
    void Params(std::map<int32_t, Variant> values)
    {
        // The table is captured by value because the handler is copied into stubs and outlives
        // this call. An id outside the table answers S_OK with result word 1, the way a parameter
        // that cannot be read is reported.
        setup[QStringLiteral("GetParam")] = [values](std::span<Variant> args, Variant* result) {
            const auto it = values.find(args[0].I4Val());
            *static_cast<std::int16_t*>(args[1].RefVal()) = it == values.end() ? 1 : 0;
            if (result && it != values.end()) *result = it->second;
            return S_OK;
        };
    }

    int registered = 0;
    std::map<QString, Stub::Handler> setup, diag;
};

TEST_F(ExpSetupClientTest, EveryCallReachesTheObjectsOnTheUserInterfaceThread)
{
    Params({{EXP_XDIMDET, Variant(512)}});
    const std::thread::id ui = std::this_thread::get_id();
    int32_t width = 0;
    OnWorker([&](CExpSetupClient& client) { width = client.GetDetectorWidth(); });
    EXPECT_EQ(width, 512);
    const auto names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), QStringLiteral("GetParam")), names.end());
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("deleted")), 2) << "both objects released";
    // Taken only after Names() has returned, since that locks the same mutex, which cannot be
    // locked twice by one thread.
    std::lock_guard lock(g_log.mu);
    for (std::size_t i = 0; i < g_log.threads.size(); ++i) EXPECT_EQ(g_log.threads[i], ui) << g_log.names[i].toStdString();
}

TEST_F(ExpSetupClientTest, TypedGettersTakeOnlyTheirOwnType)
{
    // Three entries deliberately hold another type than their getter wants, and the cool type is
    // left out so that its read fails.
    Params({{EXP_XDIMDET, Variant(5.0)},
            {EXP_YDIMDET, Variant(256)},
            {ostrel::EXP_EXPOSURE, Variant(0.25)},
            {ostrel::EXP_ACTUAL_TEMP, Variant(3)},
            {ostrel::EXP_TEMP_STATUS, Variant(0)},
            {ostrel::EXP_ADC_RATE, Variant(QStringLiteral("2"))}});
    OnWorker([](CExpSetupClient& client) {
        EXPECT_EQ(client.GetDetectorWidth(), 0) << "a double where a long is asked";
        EXPECT_EQ(client.GetDetectorHeight(), 256);
        EXPECT_DOUBLE_EQ(client.GetExposure(), 0.25);
        EXPECT_DOUBLE_EQ(client.GetActualTemperature(), -12345.0) << "a long where a double is asked";
        EXPECT_TRUE(client.IsTemperatureUnlocked());
        EXPECT_EQ(client.GetAdcRate(), -1) << "a text";
        EXPECT_EQ(client.GetCoolType(), -2) << "not readable";
        // A value no handler supplies, to show that a failed GetLong leaves the caller's variable
        // alone.
        int32_t kept = 77;
        EXPECT_FALSE(client.GetLong(ostrel::EXP_EXPOSURE, &kept));
        EXPECT_EQ(kept, 77);
    });
}

TEST_F(ExpSetupClientTest, TheDarkSetUpStopsAtItsFirstFailure)
{
    // Accepts every parameter except the exposure, which it refuses with result word 1.
    setup[QStringLiteral("SetParam")] = [](std::span<Variant> args, Variant* result) {
        *result = Variant(std::int16_t(args[0].I4Val() == ostrel::EXP_EXPOSURE ? 1 : 0));
        return S_OK;
    };
    // These must exist for the zero counts below to mean anything: a call to a member without a
    // handler would be logged only as GetIDsOfNames.
    for (const char* name : {"ClearROIs", "SetROI"})
        setup[QString::fromLatin1(name)] = [](std::span<Variant>, Variant*) { return S_OK; };
    bool ok = true;
    OnWorker([&](CExpSetupClient& client) { ok = client.SetupDarkExperiment(1, 1, 100, 50, 10, 10, 0.3, 1, 2, 1); });
    EXPECT_FALSE(ok);
    const auto names = Names();
    // One accepted parameter and then the refused exposure; a third call would mean the set-up
    // went on after the failure.
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("SetParam")), 2);
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("ClearROIs")), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("Set")), 0);
}

TEST_F(ExpSetupClientTest, RangesWithoutAvailabilityAndFailedReadsGiveNothing)
{
    const Guid range2 = automation::LibraryInterface("IValidRange2")->iid;
    // Hands out a range object that supports the interface and would answer 1.0, but with result
    // word 0. The refusal can therefore come only from the availability answer.
    setup[QStringLiteral("IsAvail")] = [range2](std::span<Variant> args, Variant* result) {
        *Ref(args, 1) = Variant(static_cast<Dispatch*>(new Stub(
            {{QStringLiteral("MinValue"), [](std::span<Variant>, Variant* r) { return *r = Variant(1.0), S_OK; }}},
            {range2})));
        *result = Variant(std::int16_t(0));
        return S_OK;
    };
    // Supplies a plausible 99 together with a false success flag, so a client that ignored the
    // flag would return 99 instead of -1.
    diag[QStringLiteral("ReadController")] = [](std::span<Variant> args, Variant*) {
        *Ref(args, 1) = Variant(99);
        *Ref(args, 2) = Variant::Bool(false);
        return S_OK;
    };
    OnWorker([](CExpSetupClient& client) {
        double minimum = -7;
        int16_t count = -7;
        EXPECT_FALSE(client.GetRange(ostrel::EXP_ADC_RATE, &count, nullptr, &minimum, nullptr, nullptr, nullptr, nullptr,
                                     nullptr));
        EXPECT_EQ(minimum, -7);
        EXPECT_EQ(count, -7);
        EXPECT_EQ(client.ReadController(0x10), -1);
    });
    const auto names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), QStringLiteral("MinValue")), 0);
}

TEST_F(ExpSetupClientTest, FrameReadsRefuseErrorsTimeOutsCancelsAndOversizedFrames)
{
    // Atomic because the worker changes it between reads while the handler loads it on the
    // interface thread.
    std::atomic<int32_t> status{CExpSetupClient::DCNG_NEWDATARDY};
    setup[QStringLiteral("GetFrameNoGUI")] = [&status](std::span<Variant> args, Variant* result) {
        // Eight 16-bit cells make 16 bytes; the 42 in the last one shows that the copy reaches the
        // end of the frame.
        auto frame = SafeArray::CreateVector(VT_I2, 0, 8);
        static_cast<std::int16_t*>(frame->Data())[7] = 42;
        *Ref(args, 0) = Variant(std::move(frame));
        *result = Variant(status.load());
        return S_OK;
    };
    win32::DWORD ticks = 0;
    // Each reading of the clock moves it on by a second, so the 5000 ms limit below is passed
    // after a few readings without real waiting.
    win32::SetTickSource([&ticks] { return ticks += 1000; });
    OnWorker([&](CExpSetupClient& client) {
        std::int16_t cells[8] = {};
        VARTYPE type = VT_EMPTY;
        EXPECT_TRUE(client.GetFrame(cells, sizeof cells, {}, &type));
        EXPECT_EQ(cells[7], 42);
        EXPECT_EQ(type, VT_I2);
        EXPECT_FALSE(client.GetFrame(cells, sizeof cells - 1, {})) << "larger than the buffer";
        EXPECT_FALSE(client.GetFrame(nullptr, sizeof cells, {}));
        status = CExpSetupClient::DCNG_CONERROR;
        EXPECT_FALSE(client.GetFrame(cells, sizeof cells, {})) << "controller error";
        // The new-data bit is set as well, so the error has to win over a frame that seems ready.
        status = CExpSetupClient::DCNG_COMERROR | CExpSetupClient::DCNG_NEWDATARDY;
        EXPECT_FALSE(client.GetFrame(cells, sizeof cells, {})) << "communication error";
        status = 0;
        EXPECT_FALSE(client.GetFrame(cells, sizeof cells, {5000, nullptr})) << "the limit";
        std::atomic<bool> cancel{true};
        EXPECT_FALSE(client.GetFrame(cells, sizeof cells, {0, &cancel})) << "cancelled";
    });
}

TEST_F(ExpSetupClientTest, CallsNobodyAnswersAnyMoreFailInsteadOfHanging)
{
    Params({{EXP_XDIMDET, Variant(512)}});
    // Steps the two threads through the test: 1 the client exists, 2 the queue is closed, 3 the
    // worker's calls have come back.
    std::atomic<int> phase{0};
    HRESULT created = S_OK;
    int32_t width = -1;
    std::thread worker([&] {
        CExpSetupClient client;
        phase = 1;
        while (phase != 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        width = client.GetDetectorWidth();
        ComPtr<Dispatch> later;
        com::CoInitialize();
        created = ClassRegistry::CreateObject(QStringLiteral("Pellam32.ContDiag"), later);
        com::CoUninitialize();
        phase = 3;
    });
    // Making the client needs answers from this thread, so events are processed here; after phase
    // 2 the loop only sleeps, because nobody is meant to answer.
    while (phase != 1)
        lumetra::test::WaitForEvents(1);
    fw::CWnd::CloseSentQueue(true);
    phase = 2;
    while (phase != 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Phase 3 is set before the client's destructor runs, so the join also covers its releases.
    // The queue must stay closed until then, or a release could wait for this thread while it sits
    // in the join.
    worker.join();
    fw::CWnd::CloseSentQueue(false);
    EXPECT_EQ(width, 0);
    EXPECT_EQ(created, RPC_E_DISCONNECTED);
    const auto before = Names();
    EXPECT_EQ(std::count(before.begin(), before.end(), QStringLiteral("deleted")), 0)
        << "not released on the worker";

    // At exit the objects the worker dropped are released on this thread.
    const std::thread::id ui = std::this_thread::get_id();
    // Called before the lock is taken, because each deletion locks the same mutex to log itself.
    ReleaseLeftReferences();
    std::lock_guard lock(g_log.mu);
    // The set-up and diagnostics objects of the client; the creation tried after closing failed
    // and added none.
    EXPECT_EQ(std::count(g_log.names.begin(), g_log.names.end(), QStringLiteral("deleted")), 2);
    for (std::size_t i = 0; i < g_log.names.size(); ++i)
        if (g_log.names[i] == QStringLiteral("deleted")) EXPECT_EQ(g_log.threads[i], ui);
}

} // namespace
