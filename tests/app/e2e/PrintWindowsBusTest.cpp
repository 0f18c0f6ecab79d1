// The print windows a macro left open, read by another program over the bus once the macro
// has ended: Count and GetAt of every index from 0 agree, the index after the last is
// DISP_E_BADINDEX, a print window the client still holds survives its window's close as a
// closed object, and whether the client lets go or its connection drops with the objects
// still held, the user's program keeps running with its locks as before.
#include "automation/server/PellamServerModule.h"
#include "platform/com/DBusBridge.h"
#include "platform/com/ModuleLock.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/PrivateBus.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using program_test::ScriptedProgramTest;

class PrintWindowsBus : public ScriptedProgramTest
{
};

struct Read
{
    com::HRESULT hr = com::E_FAIL;
    QString text;
};

TEST_F(PrintWindowsBus, AClientReadsEveryPrintWindowAMacroLeftAndHoldsOneAcrossItsClose)
{
    lumetra::test::PrivateBus bus;
    if (!bus.Ok()) GTEST_SKIP() << "no D-Bus daemon to start a private bus";
    ASSERT_TRUE(automation::PellamServerModule::Instance().StartBusServer(bus.Connection()));

    for (const bool dropsConnection : {false, true}) {
        const std::string how =
            dropsConnection ? "a client whose connection drops" : "a client that releases";
        // Four windows, the second closed by the macro itself: three stay when it ends.
        const QStringList shown = RunMacroText(
            QStringLiteral("Dim w(3), i\r\n"
                           "For i = 0 To 3\r\n"
                           "  Set w(i) = CreateObject(\"Pellam32.PrintWindow\")\r\n"
                           "  w(i).Print 0, 1, 0, Array(\"line \", i)\r\n"
                           "  w(i).Title = \"Window \" & i\r\n"
                           "Next\r\n"
                           "w(1).Close\r\n"
                           "MsgBox \"open \" & CreateObject(\"Pellam32.PrintWindows\").Count\r\n"));
        ASSERT_EQ(shown, QStringList{QStringLiteral("open 3")}) << how;
        const std::int32_t locks = com::ModuleLock::LockCount();

        std::atomic<int> phase{0}; // 1: the client holds its windows; 2: they were closed; 3: done
        com::HRESULT countHr = com::E_FAIL;
        int count = -1;
        std::vector<Read> titles; // GetAt(0 .. Count) and the title of each
        com::HRESULT negative = com::E_FAIL;
        Read heldTitle, heldHandle;
        int countAfter = -1;
        const QString name = QStringLiteral("prints-client-%1").arg(int(dropsConnection));
        std::thread client([&] {
            {
                // Held past the bridge when the connection drops: nothing tells the program.
                com::ComPtr<com::Dispatch> prints;
                com::ComPtr<com::Dispatch> held;
                com::DBusBridge bridge(QDBusConnection::connectToBus(bus.Address(), name));
                bridge.SetCallTimeout(30000);
                if (bridge.CreateRemoteObject(QLatin1String(com::DBusBridge::kServiceName),
                                              QStringLiteral("Pellam32.PrintWindows"), prints) == com::S_OK) {
                    com::Variant value;
                    countHr = prints->Get(QStringLiteral("Count"), value);
                    std::int32_t n = -1;
                    if (com::SUCCEEDED(countHr) && com::SUCCEEDED(value.ToI4(n))) count = n;
                    for (int i = 0; i <= count; ++i) {
                        com::Variant window;
                        Read read;
                        read.hr =
                            prints->Call(QStringLiteral("GetAt"), {com::Variant(std::int16_t(i))}, &window);
                        if (read.hr == com::S_OK && window.DispatchVal()) {
                            com::Variant title;
                            if (window.DispatchVal()->Get(QStringLiteral("Title"), title) == com::S_OK)
                                read.text = title.StrVal();
                            if (i == 0) held = window.DispatchVal();
                        }
                        titles.push_back(read);
                    }
                    com::Variant none;
                    negative = prints->Call(QStringLiteral("GetAt"), {com::Variant(std::int16_t(-1))}, &none);
                }
                phase = 1;
                while (phase.load() == 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                if (held) {
                    com::Variant title;
                    heldTitle.hr = held->Get(QStringLiteral("Title"), title);
                    com::Variant handle;
                    heldHandle.hr = held->Call(QStringLiteral("GetHWnd"), {}, &handle);
                    heldHandle.text = QString::number(handle.Type() == com::VT_I4 ? handle.I4Val() : -1);
                }
                if (prints) {
                    com::Variant value;
                    std::int32_t n = -1;
                    if (prints->Get(QStringLiteral("Count"), value) == com::S_OK &&
                        com::SUCCEEDED(value.ToI4(n)))
                        countAfter = n;
                }
                if (!dropsConnection) {
                    held = nullptr;
                    prints = nullptr;
                }
            }
            QDBusConnection::disconnectFromBus(name);
            phase = 3;
        });
        ASSERT_TRUE(program_test::PumpUntil([&] { return phase.load() == 1; }, 60000))
            << how << ": the client never read the print windows";
        // The user's next macro closes every print window, the one the client holds among them.
        const QStringList closed =
            RunMacroText(QStringLiteral("Dim p\r\nSet p = CreateObject(\"Pellam32.PrintWindows\")\r\n"
                                        "p.CloseAll\r\nMsgBox \"open \" & p.Count\r\n"));
        phase = 2;
        const bool finished = program_test::PumpUntil([&] { return phase.load() == 3; }, 60000);
        if (!finished) phase = 2;
        client.join();
        ASSERT_TRUE(finished) << how << ": the client's calls were not answered";

        EXPECT_EQ(closed, QStringList{QStringLiteral("open 0")}) << how;
        EXPECT_EQ(countHr, com::S_OK) << how;
        ASSERT_EQ(count, 3) << how;
        ASSERT_EQ(titles.size(), 4u) << how;
        const char* expected[] = {"Window 0", "Window 2", "Window 3"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(titles[i].hr, com::S_OK) << how << ": GetAt(" << i << ")";
            EXPECT_EQ(titles[i].text.toStdString(), expected[i]) << how << ": GetAt(" << i << ")";
        }
        EXPECT_EQ(titles[3].hr, com::DISP_E_BADINDEX) << how << ": GetAt(Count)";
        EXPECT_EQ(negative, com::DISP_E_BADINDEX) << how << ": GetAt(-1)";
        // The window the client held is gone: its object says so and answers no stale handle.
        EXPECT_EQ(heldTitle.hr, com::OLE_E_BLANK) << how;
        EXPECT_EQ(heldHandle.hr, com::S_OK) << how;
        EXPECT_EQ(heldHandle.text.toStdString(), "0") << how;
        EXPECT_EQ(countAfter, 0) << how;
        // The client's objects went with it; the user's program holds what it held before.
        EXPECT_TRUE(program_test::PumpUntil([&] { return com::ModuleLock::LockCount() == locks; }, 20000))
            << how << ": locks " << com::ModuleLock::LockCount() << ", before the client " << locks;
        program_test::Pump(20);
        EXPECT_NE(app->m_pMainWnd, nullptr) << how << ": the program ended with its client";
        EXPECT_GE(com::ModuleLock::LockCount(), 1) << how << ": the start-up lock was lost";
        EXPECT_EQ(RunMacroText(QStringLiteral("MsgBox \"still here\"\r\n")),
                  QStringList{QStringLiteral("still here")})
            << how;
    }
}

} // namespace
