// Clients of a hidden program, one after another as scripts run them: each starts the
// program through bus activation or finds it, uses it and lets go, and the program quits
// when the last reference goes. The next client must never meet the quitting one.
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using lumetra::test::PrivateBus;
using namespace com;

namespace {

// The programs are started by the bus, not by the test: the service is registered with its command
// line, and the first request for an object launches it. The loop does not wait between clients,
// so a new request can arrive while the previous program is still quitting.
TEST(HiddenProgramBus, TenBackToBackClientsAllGetTheirObjects)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString service = QLatin1String(DBusBridge::kServiceName);
    bus.AddService(service, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra /Automation"));
    for (int client = 0; client < 10; ++client) {
        // Qt keeps bus connections by name, and a repeated name would hand back the existing
        // connection, so each client gets its own.
        const QString name = QStringLiteral("client%1").arg(client);
        {
            QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), name);
            ASSERT_TRUE(connection.isConnected());
            DBusBridge bridge(connection);
            ComPtr<Dispatch> app;
            // Stops at the first client that gets no object, since the lines below use the
            // pointer.
            ASSERT_EQ(bridge.CreateRemoteObject(service, QStringLiteral("Pellam32.Application"), app), S_OK)
                << "client " << client;
            Variant version;
            EXPECT_EQ(app->Get(QStringLiteral("Version"), version), S_OK) << "client " << client;
            EXPECT_FALSE(version.StrVal().isEmpty()) << "client " << client;
        }
        // The object and the bridge went out of scope with the block above, so the reference is
        // released before the connection closes. The QDBusConnection variable is a mere handle;
        // this call drops the connection itself.
        QDBusConnection::disconnectFromBus(name);
    }
    // The last program goes once its client has let go.
    EXPECT_TRUE(bus.WaitForOwner(service, false, 15000));
}

} // namespace

namespace {

// The program is started directly here, so that the QProcess can tell when it exits. Each case
// names a member, builds its arguments and gives the end of the message expected in the exception.
TEST(HiddenProgramBus, ARefusedOpenOrSaveAsGivesTheProgramsMessageAsTheErrorDescription)
{
    PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    const QString service = QLatin1String(DBusBridge::kServiceName);
    const QString root = QString::fromStdString(lumetra::test::MakeTempDir("refusedopen"));
    QProcess program;
    ASSERT_TRUE(bus.StartHiddenProgram(
        program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"), root, service));
    {
        DBusBridge bridge(bus.Connection());
        // Both live in the inner block, so their references are gone before the wait for the
        // program's exit at the end.
        ComPtr<Dispatch> file, info;
        ASSERT_EQ(bridge.CreateRemoteObject(service, QStringLiteral("Pellam32.DocFile"), file), S_OK);
        const struct
        {
            const char* what;
            const char* member;
            // A function and not a list, because the preparation has to run right before its own
            // case: the last one opens a new document for SaveAs to work on.
            std::function<std::vector<Variant>()> args;
            const char* description; // the program's own message, or ours where it has none
        } cases[] = {
            {"a file that is not there", "Open",
             [&] { return std::vector<Variant>{Variant(root + QStringLiteral("/missing.kxd"))}; },
             "The system cannot find the file specified."},
            {"a file that is no data file", "Open",
             [&] {
                 // Closed, and so written to disk, by its destructor when the lambda returns,
                 // before the program is asked to open it.
                 QFile junk(root + QStringLiteral("/junk.kxd"));
                 junk.open(QIODevice::WriteOnly);
                 junk.write("not a data file");
                 return std::vector<Variant>{Variant(root + QStringLiteral("/junk.kxd"))};
             },
             "junk.kxd could not be opened."},
            {"a save into a folder that is not there", "SaveAs",
             [&] {
                 Variant opened;
                 info = nullptr;
                 bridge.CreateRemoteObject(service, QStringLiteral("Pellam32.DocInfo"), info);
                 for (const char* side : {"X", "Y", "Z"})
                     info->Put(QLatin1String(side), Variant(4));
                 file->Call(QStringLiteral("OpenNew"),
                            {Variant(root + QStringLiteral("/new.kxd")), Variant(info.Get())}, &opened);
                 return std::vector<Variant>{Variant(root + QStringLiteral("/no/such/folder/saved.kxd"))};
             },
             "The system cannot find the path specified."},
        };
        for (const auto& c : cases) {
            std::vector<Variant> args = c.args();
            Variant result;
            ExcepInfo excep;
            DISPID id = DISPID_UNKNOWN;
            const QString name = QLatin1String(c.member);
            ASSERT_EQ(file->GetIDsOfNames(std::span<const QString>(&name, 1), std::span<DISPID>(&id, 1)),
                      S_OK);
            // Invoke is used because it takes an ExcepInfo, where the message arrives.
            EXPECT_EQ(file->Invoke(id, DISPATCH_METHOD, args, &result, &excep, nullptr), DISP_E_EXCEPTION)
                << c.what;
            EXPECT_FALSE(excep.description.isEmpty()) << c.what;
            // Comparing the end leaves room for text in front that varies, such as the path of the
            // temporary folder.
            EXPECT_TRUE(excep.description.endsWith(QLatin1String(c.description))) << c.what;
            EXPECT_EQ(result, Variant::Bool(false)) << c.what;
        }
    }
    EXPECT_TRUE(program.waitForFinished(15000));
    // A program that is still running has already failed the check above; it is ended so that it
    // does not outlive the test.
    if (program.state() != QProcess::NotRunning) program.kill();
}

} // namespace
