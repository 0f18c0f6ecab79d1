// The program in this process on a fresh configuration folder, its main window
// offscreen, for the tests of whole commands. User-interface thread.
#pragma once

#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "acquisition/dialogs/CameraStateDlg.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/mainframe/MainFrame.h"
#include "app/mainframe/PellamToolBar.h"
#include "automation/server/PellamTypeLib.h"
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "hardware/ControllerTable.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/TypeLib.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "tests/common/EventWait.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace program_test {

inline void Pump(int ms = 0)
{
    lumetra::test::PumpFor(ms);
}

inline bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    return lumetra::test::PumpUntil(done, timeoutMs);
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QAction* FindInMenu(QMenu* menu, fw::UINT id)
{
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            emit sub->aboutToShow();
            if (QAction* found = FindInMenu(sub, id)) return found;
        } else if (fw::ActionCommandId(a) == id) {
            return a;
        }
    }
    return nullptr;
}

// The main frame's menu item of the command, its state brought up to date as on opening.
inline QAction* MenuItem(fw::UINT id)
{
    for (QAction* top : MainFrame->GetMenuBar()->actions())
        if (QMenu* menu = top->menu()) {
            emit menu->aboutToShow();
            if (QAction* found = FindInMenu(menu, id)) return found;
        }
    return nullptr;
}

// Macro > Execute Macro as the user runs a saved macro: the menu item, the path typed into
// the file dialog and Open pressed. False when the item was off or no dialog came up.
inline bool ExecuteMacro(const QString& path)
{
    QAction* item = MenuItem(32804);
    if (!item || !item->isEnabled()) return false;
    bool answered = false;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* qt = qobject_cast<QFileDialog*>(w);
            auto* dialog = qt && qt->isVisible()
                               ? dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandlePermanent(qt))
                               : nullptr;
            if (!dialog) continue;
            poll.stop();
            answered = true;
            dialog->SetFileNameText(path);
            dialog->PressOK();
            return;
        }
    });
    poll.start();
    item->trigger();
    poll.stop();
    return answered;
}

// A one-frame native file of xdim x ydim pixels of the given type in folder; null on failure.
inline QString WriteFrame(const QTemporaryDir& folder, const QString& name, uint32_t xdim, uint32_t ydim,
                          int32_t type, const void* pixels, qint64 bytes)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = xdim;
    v.ydim = ydim;
    v.frames = 1;
    v.dataType = type;
    v.swVersion = "test";
    header.InitNew(v);
    const QString path = folder.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    f.write(static_cast<const char*>(pixels), bytes);
    return path;
}

// A one-strip, one-frame native file of float values in folder.
inline QString WriteSpectrum(const QTemporaryDir& folder, const QString& name,
                             const std::vector<float>& values)
{
    return WriteFrame(folder, name, uint32_t(values.size()), 1, X_FLOAT, values.data(),
                      qint64(values.size() * sizeof(float)));
}

// The factory defaults of another camera (an intensified one, type 15, unless another
// controller type is given) in place of the shipped ones; the path written, empty when it could not be.
inline QString WriteGatedCameraDefaults(int controllerType = 15)
{
    QFile shipped(QString::fromStdString(win32::FindDataFile("vizozer.ini")));
    if (!shipped.open(QIODevice::ReadOnly)) return {};
    QByteArray text = shipped.readAll();
    const qsizetype at = text.indexOf("ControllerType=");
    if (at < 0) return {};
    text.replace(text.indexOf("10", at), 2, QByteArray::number(controllerType));
    if (!QDir().mkpath(QString::fromStdString(win32::DataFolder()))) return {};
    QFile ini(QString::fromStdString(win32::DataFolder()) + QStringLiteral("vizozer.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write(text) != text.size()) return {};
    return ini.fileName();
}

// An empty configuration folder, as on a new machine: for a test whose profile must not
// reach the next program started in this process.
inline void ClearConfiguration()
{
    win32::RegUnloadHives();
    QDir config(QString::fromStdString(win32::ConfigFolder()));
    for (const QFileInfo& entry :
         config.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
}

// Sets a fault knob (OstrelFault) of the current simulated camera; false when it cannot.
inline bool SetCameraFault(int fault, int value)
{
    auto set = reinterpret_cast<OstrelSim_SetFault_fn>(hw::ManagerProc("OstrelSim_SetFault"));
    ControllerFunctionTable* c = GetCurrentController();
    return set && c && set(c, fault, value);
}

// Holds readout `frame` of the current camera's runs until released (or the run is stopped):
// a test that needs a run still going when its macro or its user acts holds it, whatever
// the machine's speed. Released when it goes.
class HeldRun
{
public:
    explicit HeldRun(int frame) { Hold(frame); }
    ~HeldRun() { Hold(0); }
    HeldRun(const HeldRun&) = delete;
    HeldRun& operator=(const HeldRun&) = delete;
    void Release() { Hold(0); }

private:
    static void Hold(int frame)
    {
        EXPECT_TRUE(SetCameraFault(OSTREL_FAULT_HOLD_AT_FRAME, frame)) << "the camera cannot hold its run";
    }
};

// The program's start as from the desktop, on a 1600 x 1200 screen.
inline void StartProgram(std::unique_ptr<CPellamApp>& app)
{
    QGuiApplication::setQuitOnLastWindowClosed(false);
    gdi::ScreenMetrics screen;
    screen.width = 1600;
    screen.height = 1200;
    gdi::SetScreenMetrics(screen);
    InstallMainFrameHooks();
    app = std::make_unique<CPellamApp>();
    ASSERT_TRUE(app->InitInstance());
    ASSERT_NE(MainFrame, nullptr);
    Pump(50);
}

// The program's start on a gated camera: its question how the camera comes up is answered
// (it stays safe).
inline void StartGatedProgram(std::unique_ptr<CPellamApp>& app)
{
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [] {
        QWidget* w = QApplication::activeModalWidget();
        if (auto* ask = w ? dynamic_cast<CCameraStateDlg*>(fw::CWnd::FromHandlePermanent(w)) : nullptr)
            ask->ClickControl(fw::IDOK);
    });
    answer.start();
    StartProgram(app);
    answer.stop();
}

// Puts the table's button of the command on the custom toolbar, as the user's customising
// does.
inline void AddCustomToolButton(fw::UINT id)
{
    for (std::size_t row = 0; row < app::ToolBarButtonTable.size(); ++row)
        if (app::ToolBarButtonTable[row].command == id) {
            fw::TBBUTTON b{};
            b.iBitmap = int(row);
            b.idCommand = int(id);
            b.fsState = fw::TBSTATE_ENABLED;
            b.fsStyle = fw::TBSTYLE_BUTTON;
            MainFrame->GetCustomToolBar().InsertButton(-1, b);
        }
}

// File > Exit's end of the program: a running acquisition is stopped first;
// the configuration stays for the next start.
inline void ExitProgram(std::unique_ptr<CPellamApp>& app)
{
    CPellamDocMgr::SetFilePrompt(nullptr);
    if (IsAnyControllerRunning()) StopRun();
    PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 20000);
    if (app) {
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
    // What the program left for deletion goes now, not in the next test: no event loop
    // of the test's own returns to the level a modal dialog's deletion waits for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    gdi::SetScreenMetrics(std::nullopt);
}

class ProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        StartProgram(app);
    }
    void TearDown() override { ExitProgram(app); }

    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    std::unique_ptr<CPellamApp> app;
};

// The program with its type library registered, for tests that script it.
class ScriptedProgramTest : public ProgramTest
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        ProgramTest::SetUp();
    }

    // Runs the macro text as a saved file through Execute Macro; the texts of the boxes it
    // showed. A macro that failed stays open at its line: each run gets a file of its own.
    QStringList RunMacroText(const QString& text)
    {
        const QString path = folder.filePath(QStringLiteral("macro%1.vbs").arg(++m_macroRuns));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        file.close();
        const std::size_t before = boxes.Log().size();
        EXPECT_TRUE(ExecuteMacro(path));
        Pump(5);
        QStringList shown;
        const auto log = boxes.Log();
        for (std::size_t i = before; i < log.size(); ++i)
            shown << log[i].text;
        return shown;
    }

private:
    int m_macroRuns = 0;
};

} // namespace program_test
