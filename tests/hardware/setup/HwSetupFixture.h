// The program fixture of the hardware set-up tests: a fresh program on the simulated
// camera per test, with helpers to read what the sheet records.
#pragma once

#include "tests/common/EventWait.h"
#include "acquisition/RunEngine.h"
#include "app/application/AppServices.h"
#include "app/mainframe/HardwareStartup.h"
#include "app/application/PellamApp.h"
#include "app/mainframe/SplashWindow.h"
#include "app/mainframe/MainFrame.h"
#include "automation/macros/MacroDoc.h"
#include "automation/server/PellamTypeLib.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareSetup.h"
#include "hardware/setup/PpHWSetControllerGeneric.h"
#include "hardware/setup/PsHwSetup.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "platform/win32/Registry.h"
#include "tests/automation/RunScript.h"
#include "tests/common/TestEnv.h"
#include "ui/MacroRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

using namespace ostrel;

namespace {

[[maybe_unused]] void Pump(int ms = 0) { lumetra::test::PumpFor(ms); }

using SetFaultFn = int32_t (*)(ControllerFunctionTable*, int32_t, int32_t);

[[maybe_unused]] SetFaultFn SetFault() { return reinterpret_cast<SetFaultFn>(hw::ManagerProc("OstrelSim_SetFault")); }

[[maybe_unused]] void Flatten(win32::HKEY key, const std::string& path, std::map<std::string, std::vector<uint8_t>>& out)
{
    win32::RegKey view(key);
    for (const std::string& name : view.ValueNames()) {
        std::vector<uint8_t> data;
        win32::DWORD type = 0, size = 0;
        win32::RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
        data.resize(size);
        win32::RegQueryValueEx(key, name.c_str(), nullptr, &type, data.data(), &size);
        out[path + "\\" + name] = data;
    }
    const auto subKeys = view.SubKeyNames();
    view.Release();
    for (const std::string& sub : subKeys) {
        win32::RegKey k;
        if (k.Open(key, sub) == win32::ERROR_SUCCESS)
            Flatten(k.Get(), path + "\\" + sub, out);
    }
}

[[maybe_unused]] std::map<std::string, std::vector<uint8_t>> StoredSetup()
{
    std::map<std::string, std::vector<uint8_t>> out;
    win32::RegKey key;
    if (key.Open(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath) == win32::ERROR_SUCCESS)
        Flatten(key.Get(), "", out);
    return out;
}

[[maybe_unused]] QStringList Fixture(const char* name)
{
    QFile f(QString::fromStdString(lumetra::test::SourceDir() + "/tests/hardware/setup/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("missing fixture")};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The lines as one text, with the sheet's variable named as in the fixtures.
[[maybe_unused]] std::string Text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).replace(QRegularExpression(QStringLiteral("\\bSheet\\d+\\b")), QStringLiteral("Sheet1")).toStdString();
}

// A controller that answers GetParamInfo for a chosen set of ids only.
[[maybe_unused]] std::vector<int32_t> g_offered;
[[maybe_unused]] int32_t FakeInfo(ControllerFunctionTable*, int32_t id, ParamInfo* info)
{
    if (std::find(g_offered.begin(), g_offered.end(), id) == g_offered.end())
        return 0;
    if (info)
        *info = ParamInfo{};
    return 1;
}

class HwSetupSheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        QGuiApplication::setQuitOnLastWindowClosed(false);
        gdi::ScreenMetrics screen;
        screen.width = 1600;
        screen.height = 1200;
        gdi::SetScreenMetrics(screen);
        ClearStoredSetup();
        Start();
    }
    // Each test starts from the factory set-up: the stored one of an earlier test goes.
    static void ClearStoredSetup()
    {
        win32::RegKey key;
        if (key.Open(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath) == win32::ERROR_SUCCESS) {
            for (const std::string& sub : key.SubKeyNames())
                win32::RegDeleteKey(key.Get(), sub.c_str());
            key.Release();
            win32::RegDeleteKey(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath);
            win32::RegFlushAll();
        }
    }
    void TearDown() override
    {
        Stop();
        std::remove(MachineFile().c_str());
        gdi::SetScreenMetrics(std::nullopt);
    }
    static std::string MachineFile() { return win32::ConfigFolder() + "SimulatedHardware.ini"; }
    // Restarts the program on a simulated machine with two first-line PCI cards and one
    // controller: the program and the controller library both see both cards.
    void TwoCardMachine()
    {
        Stop();
        {
            QFile f(QString::fromStdString(MachineFile()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Card1]\n[Card2]\n[Controller1]\nType=10\n");
        }
        ClearStoredSetup();
        Start();
        ASSERT_EQ(GetInterfaceCardCount(), 2);
    }
    void Start()
    {
        ui::ResetRecorderStateForTests();
        SetInterfaceCardCount(0); // the table outlives the program in this process
        InstallMainFrameHooks();
        app = std::make_unique<CPellamApp>();
        ASSERT_TRUE(app->InitInstance());
        ASSERT_NE(MainFrame, nullptr);
        Pump(50);
    }
    void Stop()
    {
        if (!app)
            return;
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        Pump(20);
        if (fw::CWnd* window = app->m_pMainWnd) {
            app->m_pMainWnd = nullptr;
            window->DestroyWindow();
        }
        Pump(20);
        app->ExitInstance();
        app.reset();
    }
    // Every recorded value of the sheet's 48 settings, -99999 where none is recorded.
    static std::vector<int32_t> Values(CpsHwSetup& sheet)
    {
        std::vector<int32_t> out;
        for (int a = 0; a < CpsHwSetup::kActionCount - 1; ++a) {
            int32_t v = -99999;
            if (!sheet.ActionValue(a, v))
                v = -99999;
            out.push_back(v);
        }
        return out;
    }
    // The controller table outlives the program in this process: back to controller 1 alone.
    static void OnlyControllerOne()
    {
        for (int n = 2; n <= 10; ++n)
            if (ControllerFunctionTable* c = hw::ControllerAt(n))
                DestroyController(c);
        SetCurrentController(1);
        if (!hw::ControllerAt(1))
            CreateController(10);
    }
    // An empty table, as a new process has before the stored set-up is read.
    static void EmptyTable()
    {
        for (int n = 1; n <= 10; ++n)
            if (ControllerFunctionTable* c = hw::ControllerAt(n))
                DestroyController(c);
        SetCurrentController(1);
    }
    // Waits for the splash to go and makes the main window the active one (menu keys).
    QWidget* ActiveMainWindow()
    {
        QElapsedTimer t;
        t.start();
        while (CurrentSplash() && t.elapsed() < 5000)
            Pump(5);
        QWidget* main = MainFrame->widget();
        main->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(main));
        return main;
    }
    // Adds a second card with a controller of type 10 at number 2.
    static ControllerFunctionTable* SecondController()
    {
        SetInterfaceCardCount(2);
        SetCurrentController(2);
        ControllerFunctionTable* c = CreateController(10);
        SetCurrentController(1);
        return c;
    }
    QStringList RecordOk(std::function<void(CpsHwSetup&)> edit = {})
    {
        EXPECT_TRUE(ui::OnRecordMacro(MainFrame));
        automation::CMacroDoc* doc = dynamic_cast<automation::CMacroDoc*>(ui::GetRecordingMacroDoc());
        EXPECT_NE(doc, nullptr);
        if (!doc)
            return {};
        const int before = doc->GetLineCount();
        {
            CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
            QTimer::singleShot(0, [&] {
                if (edit)
                    edit(sheet);
                sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
            });
            EXPECT_EQ(sheet.DoModal(), fw::IDOK);
        }
        QStringList out;
        const QStringList lines = doc->GetText().split(QStringLiteral("\r\n"));
        for (int i = before - 1; i < lines.size(); ++i)
            if (!lines[i].trimmed().isEmpty())
                out << lines[i].trimmed();
        ui::OnStopRecording();
        return out;
    }

    fw::ScopedMessageBoxPolicy boxes;
    std::unique_ptr<CPellamApp> app;
};

} // namespace
