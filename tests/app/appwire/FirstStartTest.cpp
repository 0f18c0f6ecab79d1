// The real program started with an empty configuration: the factory defaults
// create the simulated controller at once, and a native file named on the
// command line opens in a data window. Driven over a private session bus.
#include "documents/FileHeader.h"
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <gtest/gtest.h>

using lumetra::test::PrivateBus;

namespace {

const QString kService = QLatin1String(com::DBusBridge::kServiceName);
constexpr int32_t kExpXDimDet = 805;

// Runs the built program as a child process on a private bus and talks to it only through remote
// objects. Each test gets a fresh directory as its configuration, and calls Start itself so that
// it can choose the arguments.
class FirstStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here also skips the test body, but TearDown still runs; it then finds a program
        // that was never started and leaves it alone.
        if (!m_bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        // This new directory is what makes the configuration empty. The environment built from it
        // is kept in m_env, so a second Start within the same test finds what the first run
        // stored.
        m_root = QString::fromStdString(lumetra::test::MakeTempDir("firststart"));
        m_env = m_bus.ProgramEnvironment(m_root);
        m_bridge = std::make_unique<com::DBusBridge>(m_bus.Connection());
    }
    void TearDown() override
    {
        // Tests that do not quit the program leave it running, so it is ended here; after a normal
        // exit there is nothing to do.
        if (m_program.state() != QProcess::NotRunning) {
            m_program.kill();
            m_program.waitForFinished(3000);
        }
    }
    void Start(const QStringList& args)
    {
        m_program.setProcessEnvironment(m_env);
        m_program.setProgram(QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"));
        m_program.setArguments(args);
        // The program's error output goes straight to the test's own, where it helps to explain a
        // failed start.
        m_program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_program.start();
        ASSERT_TRUE(m_program.waitForStarted(5000));
        // A started process is not yet ready to answer: objects can be created only once it owns
        // its service name on the bus.
        ASSERT_TRUE(m_bus.WaitForOwner(kService, true, 15000));
    }
    com::ComPtr<com::Dispatch> Create(const char* progId)
    {
        com::ComPtr<com::Dispatch> object;
        if (com::FAILED(m_bridge->CreateRemoteObject(kService, QString::fromLatin1(progId), object)))
            return {};
        return object;
    }
    // A property of a new object; -1 when it cannot be read.
    int32_t ReadLong(const char* progId, const char* member, std::vector<com::Variant> args = {})
    {
        // Each read creates a new object, so a value set through one object and read back here has
        // to be held by the program itself.
        com::ComPtr<com::Dispatch> object = Create(progId);
        if (!object) return -1;
        com::Variant result;
        const QString name = QString::fromLatin1(member);
        // Without arguments the member is read as a property, as with Count; with arguments it is
        // called as a method, as with GetParam and a parameter id.
        const com::HRESULT hr =
            args.empty() ? object->Get(name, result) : object->Call(name, std::move(args), &result);
        if (com::FAILED(hr)) return -1;
        int32_t value = -1;
        if (com::FAILED(result.ToI4(value))) return -1;
        return value;
    }
    // Waits until the program answers the value (start-up may still be opening the file).
    int32_t WaitForLong(const char* progId, const char* member, int32_t expected,
                        std::vector<com::Variant> args = {})
    {
        QElapsedTimer t;
        t.start();
        int32_t value = -1;
        while (t.elapsed() < 10000) {
            // The arguments are copied for each round, because ReadLong moves its own copy into
            // the call. The last value read is returned even after the 10 seconds, so a failed
            // comparison shows what the program answered.
            value = ReadLong(progId, member, args);
            if (value == expected) break;
            QThread::msleep(50);
        }
        return value;
    }

    // Declared first and so destroyed last: the bridge below uses this bus's connection.
    PrivateBus m_bus;
    QString m_root;
    QProcessEnvironment m_env;
    std::unique_ptr<com::DBusBridge> m_bridge;
    QProcess m_program;
};

TEST_F(FirstStart, EmptyConfigurationHasTheSimulatedControllerAtOnce)
{
    Start({});
    // Without a controller the settings answer no detector size at all.
    const int32_t columns = ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(kExpXDimDet)});
    // A failed read gives -1, so this also catches a call that did not get through.
    EXPECT_GT(columns, 0);
}

TEST_F(FirstStart, HiddenAutomationStartOnAnEmptyConfigurationAnswersTheFirstCall)
{
    Start({QStringLiteral("/Automation")});
    // The factory defaults are loaded without a box in front of the call.
    com::ComPtr<com::Dispatch> application = Create("Pellam32.Application");
    ASSERT_TRUE(application);
    com::Variant visible;
    ASSERT_TRUE(com::SUCCEEDED(application->Get(QStringLiteral("Visible"), visible)));
    int32_t shown = -1;
    ASSERT_TRUE(com::SUCCEEDED(visible.ToI4(shown)));
    EXPECT_EQ(shown, 0);
    EXPECT_GT(ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(kExpXDimDet)}), 0);
}

TEST_F(FirstStart, FileOnTheCommandLineOpens)
{
    FileHeader h;
    FileHeader::NewValues v;
    v.xdim = 16;
    v.ydim = 4;
    v.frames = 2;
    v.dataType = 1;
    v.swVersion = "test";
    h.InitNew(v);
    const QString path = m_root + QStringLiteral("/spectrum.kxd");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(h.Bytes()), FileHeader::kSize);
    // The data must match the header: 16 by 4 by 2 frames is 128 values, and at two bytes each
    // that is 256 bytes.
    file.write(QByteArray(16 * 4 * 2 * 2, '\x01'));
    // Closed before the start, so that the buffered bytes are in the file when the program reads
    // it.
    file.close();

    Start({path});
    EXPECT_EQ(WaitForLong("Pellam32.DocFiles", "Count", 1), 1);
    EXPECT_EQ(WaitForLong("Pellam32.DocWindows", "Count", 1), 1);
    EXPECT_EQ(m_program.state(), QProcess::Running);
}

TEST_F(FirstStart, AnAcquisitionLeavesTheControllerInItsDocumentsHeader)
{
    Start({});
    com::ComPtr<com::Dispatch> setup = Create("Pellam32.ExpSetup");
    ASSERT_TRUE(setup);
    com::Variant started;
    ASSERT_TRUE(com::SUCCEEDED(setup->Call(QStringLiteral("Start"), {}, &started)));
    bool on = false;
    // The call can succeed while the run does not begin, so the returned value is checked as well.
    ASSERT_TRUE(com::SUCCEEDED(started.ToBool(on)));
    ASSERT_TRUE(on);
    com::Variant ended;
    // The header is read only after this has answered, since its values are filled in when the run
    // ends.
    ASSERT_TRUE(com::SUCCEEDED(setup->Call(QStringLiteral("WaitForExperiment"), {}, &ended)));
    ASSERT_EQ(WaitForLong("Pellam32.DocFiles", "Count", 1), 1);
    com::ComPtr<com::Dispatch> files = Create("Pellam32.DocFiles");
    ASSERT_TRUE(files);
    com::Variant item;
    // The single document is accepted at index 0 or, if that fails, at index 1, so the test does
    // not depend on where the collection starts counting.
    ASSERT_TRUE(com::SUCCEEDED(files->Call(QStringLiteral("GetAt"), {com::Variant(int32_t{0})}, &item)) ||
                com::SUCCEEDED(files->Call(QStringLiteral("GetAt"), {com::Variant(int32_t{1})}, &item)));
    // A plain pointer taken from item, which therefore has to stay in scope while file is used.
    com::Dispatch* file = item.DispatchVal();
    ASSERT_NE(file, nullptr);
    // The header's controller number and detector size come from the run's end.
    com::Variant number;
    ASSERT_TRUE(com::SUCCEEDED(file->Call(QStringLiteral("GetParam"), {com::Variant(int32_t{88})}, &number)));
    int32_t n = 0;
    ASSERT_TRUE(com::SUCCEEDED(number.ToI4(n)));
    EXPECT_EQ(n, 1);
    com::Variant columns;
    ASSERT_TRUE(com::SUCCEEDED(file->Call(QStringLiteral("GetParam"), {com::Variant(int32_t{1})}, &columns)));
    int32_t x = 0;
    ASSERT_TRUE(com::SUCCEEDED(columns.ToI4(x)));
    // The exact width is left open, so another size of simulated detector does not break the test.
    EXPECT_GT(x, 1);
}

// The hardware set-up is stored at exit and loaded at the next start.
TEST_F(FirstStart, StartedTwiceKeepsTheReadoutSettingsOfTheFirstRun)
{
    constexpr int32_t kExpAdcRate = 95, kExpShutterControl = 107, kExpControllerType = 128;
    // A value counts as set only if the call succeeds and a fresh object reads the same number
    // back; one that was accepted but adjusted is treated as refused.
    auto set = [&](int32_t id, int32_t value) {
        com::ComPtr<com::Dispatch> setup = Create("Pellam32.ExpSetup");
        com::Variant result;
        return setup && com::SUCCEEDED(setup->Call(QStringLiteral("SetParam"),
                                                   {com::Variant(id), com::Variant(value)}, &result)) &&
               ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(id)}) == value;
    };
    Start({});
    std::vector<std::pair<int32_t, int32_t>> chosen; // id, value set in the first run
    for (int32_t id : {kExpAdcRate, kExpShutterControl}) {
        const int32_t current = ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(id)});
        ASSERT_GE(current, 0) << id;
        // Values near the current one are tried first. With 0 as the current value, 1 is tried, -1
        // is skipped and 2 follows; the first one that holds is kept for the comparison after the
        // restart.
        for (int32_t candidate : {current + 1, current - 1, current + 2, 0, 1, 2}) {
            if (candidate != current && candidate >= 0 && set(id, candidate)) {
                chosen.emplace_back(id, candidate);
                break;
            }
        }
    }
    // One changed setting is enough, since the controller may refuse other values for either
    // parameter.
    ASSERT_FALSE(chosen.empty()) << "the simulated controller took no other readout value";
    const int32_t type = ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(kExpControllerType)});

    com::ComPtr<com::Dispatch> app = Create("Pellam32.Pellam32App");
    ASSERT_TRUE(app);
    com::Variant ignored;
    // The program is asked to quit instead of being killed, because the settings are stored on a
    // normal exit. The reply is ignored; the process ending is the proof.
    app->Call(QStringLiteral("Quit"), {}, &ignored);
    ASSERT_TRUE(m_program.waitForFinished(15000));
    // The old name must be gone first, or the wait in Start could take the previous owner for the
    // new program.
    ASSERT_TRUE(m_bus.WaitForOwner(kService, false, 5000));

    Start({});
    for (const auto& [id, value] : chosen)
        EXPECT_EQ(ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(id)}), value) << "parameter " << id;
    EXPECT_EQ(ReadLong("Pellam32.ExpSetup", "GetParam", {com::Variant(kExpControllerType)}), type);
}

} // namespace
