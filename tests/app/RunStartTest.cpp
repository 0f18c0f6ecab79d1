// A run that cannot start, driven by another program over a private session bus: the
// controller sits on the simulated ISA card whose driver was given too small a DMA
// buffer ("Npages" 20). Test thread.
#include "platform/com/DBusBridge.h"
#include "tests/automation/PrivateBus.h"
#include "tests/common/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

using lumetra::test::PrivateBus;

namespace {

const QString kService = QLatin1String(com::DBusBridge::kServiceName);
constexpr std::int32_t kIdle = -2;

class RunStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
        root = QString::fromStdString(lumetra::test::MakeTempDir("runstart"));
        env = bus.ProgramEnvironment(root);
        const QString config = env.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/Quillan/");
        const QString data = env.value(QStringLiteral("XDG_DATA_HOME")) + QStringLiteral("/Quillan/");
        ASSERT_TRUE(QDir().mkpath(config) && QDir().mkpath(data));
        WriteText(config + QStringLiteral("SimulatedHardware.ini"),
                  "[Card1]\n[ISACard]\nPort=0xA00\nIRQ=10\n[Controller1]\nType=10\nInterface=2\n");
        WriteText(config + QStringLiteral("HKEY_LOCAL_MACHINE.hive"),
                  "LUMETRA-HIVE 1\n[System]\n[System\\CurrentControlSet]\n[System\\CurrentControlSet\\Services]\n"
                  "[System\\CurrentControlSet\\Services\\VxD]\n"
                  "[System\\CurrentControlSet\\Services\\VxD\\QVVXDISA]\n\"Npages\"=dword:00000014\nEND\n");
        // The factory set-up as shipped, on interface 2 at the card's port and line.
        std::ifstream shipped(lumetra::test::SourceDir() + "/share/VIZOZER.INI");
        std::string text;
        for (std::string line; std::getline(shipped, line);) {
            if (line.rfind("InterfaceType=", 0) == 0) line = "InterfaceType=2\r\nIOaddress=2560\r\nInterruptLevel=10\r";
            text += line + "\n";
        }
        WriteText(data + QStringLiteral("vizozer.ini"), text);
        bridge = std::make_unique<com::DBusBridge>(bus.Connection());
        // A client held for ever is the fault this test looks for: it fails instead.
        bridge->SetCallTimeout(20000);
    }
    void TearDown() override
    {
        exp = {};
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    static void WriteText(const QString& path, const std::string& text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), qint64(text.size()));
    }

    // Start2 as a client calls it: its HRESULT and the program's description.
    com::HRESULT Start2(QString& description)
    {
        com::Variant started, file;
        std::vector<com::Variant> args{com::Variant::Ref(&started)};
        com::ExcepInfo excep;
        const com::HRESULT hr =
            exp->InvokeByName(QStringLiteral("Start2"), com::DISPATCH_METHOD, args, &file, &excep);
        description = excep.description;
        return hr;
    }

    // WaitForExperiment answers, and the program is idle after it.
    void ExpectTheRunEnded()
    {
        com::Variant ended;
        QElapsedTimer waited;
        waited.start();
        ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), com::S_OK)
            << "WaitForExperiment did not return";
        EXPECT_EQ(ended, com::Variant::Bool(true));
        EXPECT_LT(waited.elapsed(), lumetra::test::PacedMs(5000));
        std::int32_t status = 0;
        ASSERT_TRUE(bridge->QueryStatus(kService, 0, status));
        EXPECT_EQ(status, kIdle) << "the run still counts as running";
    }

    PrivateBus bus;
    QString root;
    QProcessEnvironment env;
    std::unique_ptr<com::DBusBridge> bridge;
    QProcess program;
    com::ComPtr<com::Dispatch> exp;
};

// A hidden program shows no box: the client learns from the start itself why no run
// came, and nothing of the refused run stays behind.
TEST_F(RunStart, AHiddenProgramsFailedStartTellsTheClientWhy)
{
    ASSERT_TRUE(bus.StartHiddenProgram(program, QString::fromStdString(lumetra::test::BinaryDir() + "/bin/lumetra"),
                                       root, kService));
    ASSERT_EQ(bridge->CreateRemoteObject(kService, QStringLiteral("Pellam32.ExpSetup"), exp), com::S_OK);
    QString description;
    EXPECT_EQ(Start2(description), com::DISP_E_EXCEPTION);
    EXPECT_TRUE(description.contains(QStringLiteral("DMA buffer"))) << description.toStdString();
    ExpectTheRunEnded();
    EXPECT_EQ(Start2(description), com::DISP_E_EXCEPTION);
    EXPECT_TRUE(description.contains(QStringLiteral("DMA buffer"))) << description.toStdString();
    ExpectTheRunEnded();
}

} // namespace
