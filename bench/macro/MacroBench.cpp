// Opening a macro file of N lines as the user does (File Open into a visible macro window):
// the text is loaded and coloured. Beside it, the same file opened hidden only to be run
// (`BM_MacroOpenHidden/<lines>`), which is not coloured at all.
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Measures how long a generated macro file takes to open through a document template, once into a
// visible window and once hidden. main sets up a temporary home, the application, its main frame
// and the template, and leaves the home and the template in two globals. The benchmark bodies use
// both globals without a check, so main must set them before it runs the benchmarks. Each body
// asks MacroFile for its input, then times the open and pauses the clock for the close.
QTemporaryDir* g_home = nullptr;
fw::CMultiDocTemplate* g_macros = nullptr;

// Lines of the kinds the recorder writes: declarations, calls with numbers, strings and
// comments, keywords and constants.
QString MacroFile(int lines)
{
    // The line count is part of the name, so each size has its own file, such as macro2000.vbs,
    // and a body that is entered again finds it already written.
    const QString path = g_home->filePath(QStringLiteral("macro%1.vbs").arg(lines));
    if (QFile::exists(path)) return path;
    static const char* const kLines[] = {
        "Dim Doc%1: Set Doc%1 = Docs.Open(\"C:\\data\\run%1.kxd\")",
        "Dim Wnd%1: Set Wnd%1 = Doc%1.GetWindow",
        "Wnd%1.SetParam DI_PARAM, DI_BAUTOSCALE, 1 ' Set autoscale on/off",
        "Page1.SetET %1.5 ' exposure time",
        "If Wnd%1 Is Nothing Then MsgBox \"no window\", vbOKOnly",
        "rem a remark on line %1",
        "Sheet%1.Download",
        "' %1",
    };
    QString text = QStringLiteral("Sub Main()\r\n");
    for (int i = 0; i < lines - 2; ++i)
        text += QString::fromLatin1(kLines[i % std::size(kLines)]).arg(i) + QStringLiteral("\r\n");
    text += QStringLiteral("End Sub : Main\r\n");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text.toUtf8());
    return path;
}

void BM_MacroOpen(benchmark::State& state)
{
    const QString path = MacroFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fw::CDocument* doc = g_macros->OpenDocumentFile(path);
        if (!doc) {
            state.SkipWithError("the macro did not open");
            return;
        }
        // Events queued by the open are handled while the clock runs, so their cost belongs to the
        // figure.
        QApplication::processEvents();
        state.PauseTiming();
        doc->OnCloseDocument();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_MacroOpenHidden(benchmark::State& state)
{
    const QString path = MacroFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // Unlike BM_MacroOpen, no events are processed before the clock pauses; the figure is the
        // call alone.
        automation::CMacroDoc* doc = automation::CMacroDoc::OpenHidden(g_macros, path);
        if (!doc) {
            state.SkipWithError("the macro did not open");
            return;
        }
        state.PauseTiming();
        doc->OnCloseDocument();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

} // namespace

// Wall-clock time is reported instead of CPU time. The hidden open runs only at the largest size,
// to be set against the last of these three.
BENCHMARK(BM_MacroOpen)->Arg(2000)->Arg(8000)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MacroOpenHidden)->Arg(40000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    // Offscreen, with configuration and data in folders of the run's own.
    QTemporaryDir home;
    // home is declared before the other objects, so it is destroyed after them and its folder
    // outlasts the application.
    g_home = &home;
    // The environment has to be ready before QApplication is constructed, because Qt chooses its
    // platform there. A platform already set by the caller is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = home.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        // Access for the owner alone is what the XDG rules ask of the runtime folder.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, path.toLocal8Bit());
    }
    QApplication qt(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    com::TypeLib::Register(&automation::PellamTypeLib());
    auto app = std::make_unique<fw::CWinApp>(QStringLiteral("Lumetra/32"));
    auto* main = new fw::CMDIFrameWnd;
    if (!main->LoadFrame(0)) return 1;
    app->m_pMainWnd = main;
    main->ShowWindow(fw::SW_SHOW);
    using namespace automation;
    g_macros = new fw::CMultiDocTemplate(
        2132, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
        RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView));
    app->AddDocTemplate(g_macros);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    app->CloseAllDocuments(TRUE);
    // The application lets go of the frame before it is destroyed, so it holds no pointer to a
    // dead window.
    app->m_pMainWnd = nullptr;
    main->DestroyWindow();
    QApplication::processEvents();
    return 0;
}
