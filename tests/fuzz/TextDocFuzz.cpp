// Feeds arbitrary bytes as statistics (.STX), print (.PRN) and ASCII (.TXT)
// files to the document manager, which opens each in its document, frame and
// rich-edit view as File Open does, then closes it.
#include "documents/AsciiDoc.h"
#include "documents/AsciiView.h"
#include "documents/PrintDoc.h"
#include "documents/PrintView.h"
#include "documents/PrintWnd.h"
#include "documents/StatTextDoc.h"
#include "documents/StatTextView.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/WinApp.h"
#include "tests/fuzz/FuzzEnv.h"

#include <QCoreApplication>
#include <QEvent>
#include <cstdint>

using namespace documents;

namespace {

fw::CWinApp* Setup()
{
    lumetra::fuzz::Init(lumetra::fuzz::App::Widgets);
    auto* app = new fw::CWinApp(QStringLiteral("Lumetra/32"));
    auto* main = new fw::CMDIFrameWnd;
    if (!main->LoadFrame(0)) __builtin_trap();
    app->m_pMainWnd = main;
    app->AddDocTemplate(new fw::CMultiDocTemplate(1977,
                                                  "\nStatistics\nStatistics\nPellam Statistics File "
                                                  "(*.stx)\n.STX\nPellam.StatFile\nPellam Statistics File",
                                                  RUNTIME_CLASS(CStatTextDoc), RUNTIME_CLASS(CPrintWnd),
                                                  RUNTIME_CLASS(CStatTextView)));
    app->AddDocTemplate(new fw::CMultiDocTemplate(
        1978, "\nPellam\nPellam\nPellam Print File (*.prn)\n.PRN\nPellam.PrintFile\nPellam Print File",
        RUNTIME_CLASS(CPrintDoc), RUNTIME_CLASS(CPrintWnd), RUNTIME_CLASS(CPrintView)));
    app->AddDocTemplate(new fw::CMultiDocTemplate(
        2596,
        "\nASCII\nASCII\nPellam ASCII Text File (*.txt)\n.TXT\nPellam.ASCIIFile\nPellam ASCII Text File",
        RUNTIME_CLASS(CAsciiDoc), RUNTIME_CLASS(CPrintWnd), RUNTIME_CLASS(CAsciiView)));
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static fw::CWinApp* app = Setup();
    for (const char* name : {"fuzz.STX", "fuzz.PRN", "fuzz.TXT"}) {
        const QString path = lumetra::fuzz::WriteInput(QString::fromLatin1(name), data, size);
        app->OpenDocumentFile(path);
        app->CloseAllDocuments(TRUE);
        // Closed frames go with deleteLater, which no event loop runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    return 0;
}
