// ASCII output in the real program with a fresh configuration: a run with
// "ASCII Output File" on leaves its text beside the run document, and File >
// Save As to a ".txt" name writes the same text a script's SaveAs does.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/richedit/RichEditCtrl.h"
#include "platform/framework/richedit/RichEditView.h"
#include "platform/gdi/ScreenMetrics.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/RunScript.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace program_test;
using AsciiRun = ProgramTest;

// Runs a two-frame acquisition with ASCII output switched on, reads the text it leaves beside the
// document and keeps those bytes as the reference for the rest of the test. Save As from the
// document's window and SaveAs from a script must then write the same bytes. Last, the scripted
// file is opened in a text window and exported over, which must change the window and not the
// disk. The steps build on one another: the run's document has to stay open to the end, since the
// later exports take their data from it.
TEST_F(AsciiRun, ARunWithAsciiOutputLeavesCommaSeparatedTextAndSaveAsMatchesTheScript)
{
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    constexpr int kFrames = 2;
    // Two frames are the fewest that show the frame column changing, which the search for frame 2
    // below depends on.
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, kFrames), 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    ASSERT_EQ(settings->SetParam(EXP_ASCIIOUTPUTFILE, 1), 0);

    MainFrame->SendMessage(fw::WM_COMMAND, 32785, 0); // "&Acquire"
    // Waiting for the start comes first; otherwise the wait for the end could be met before the
    // run had begun.
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    // The file is read after the controller has stopped, the run's thread has ended and the
    // document is released.
    ASSERT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 30000));

    int32_t xdim = 0, ydim = 0;
    doc->GetParam(DM_XDIM, xdim);
    doc->GetParam(DM_YDIM, ydim);
    const QString base = QFileInfo(doc->GetTitle()).completeBaseName();
    const QString runText = QDir(doc->GetDirectory()).filePath(base + QStringLiteral(".TXT"));
    const QByteArray text = ReadFile(runText);
    // Removed before the first check on its content, so a failed assertion doesn't leave it in the
    // document's directory.
    QFile::remove(runText);
    ASSERT_FALSE(text.isEmpty()) << runText.toStdString();
    EXPECT_EQ(text.count("\n\r"), kFrames * xdim) << "a fresh configuration ends lines with LF CR";
    // The line ends with LF before CR, so cutting at the LF leaves no stray CR in the first line.
    const QByteArray first = text.left(text.indexOf('\n'));
    EXPECT_TRUE(first.startsWith("1,1,")) << first.toStdString();
    // With ydim 1 a line is "1,1,value", which has two commas.
    EXPECT_EQ(first.count(','), 1 + ydim) << "comma-separated: frame, x and one column per strip";
    // The +2 takes in the line end just before frame 2, so frame 1's last line is counted. If
    // frame 2 is missing, the index is -1, a single byte is searched and the count is 0.
    const int secondFrame = text.indexOf("\n\r2,");
    EXPECT_EQ(text.left(secondFrame + 2).count("\n\r"), xdim) << "frame 2 starts after xdim lines";

    // File > Save As with a typed ".txt" name, all files chosen.
    CSplitFrame* window = nullptr;
    for (CSplitFrame* frame : DataWindowList::All())
        if (frame->GetDataDocument() == doc) window = frame;
    ASSERT_NE(window, nullptr);
    const QString typed = folder.filePath(QStringLiteral("a.txt"));
    // Stands in for the file dialog. The lambda refers to the local path, so it is taken down
    // again once the command has been handled.
    CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList& filters, int, const QString&) {
        names = QStringList{typed};
        return int(filters.size()); // all files: the name's extension decides
    });
    window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
    Pump(20);
    CPellamDocMgr::SetFilePrompt(nullptr);
    const QByteArray saved = ReadFile(typed);
    EXPECT_EQ(saved, text);

    const QString scripted = folder.filePath(QStringLiteral("b.txt"));
    QString shown;
    // GetAt(0) has to be the run's document for the comparison below to hold.
    const com::HRESULT hr = lumetra::test::RunVbScript(QStringLiteral("Dim Docs: Set Docs = CreateObject(\"Pellam32.DocFiles\")\n"
                                                                      "Dim Doc: Set Doc = Docs.GetAt(0)\n"
                                                                      "Doc.SaveAs \"%1\", dt_ASCII\n")
                                                           .arg(scripted),
                                                       &shown);
    EXPECT_TRUE(com::SUCCEEDED(hr)) << shown.toStdString();
    EXPECT_EQ(ReadFile(scripted), text);

    // Exported to the name of a text open in an ASCII window: the window's text is
    // replaced and the file on disk is left alone.
    fw::CDocument* open = app->OpenDocumentFile(scripted);
    ASSERT_NE(open, nullptr);
    auto* view = open->GetViews().empty() ? nullptr : dynamic_cast<fw::CRichEditView*>(open->GetViews().front());
    ASSERT_NE(view, nullptr);
    // The window, the disk and the export get three different texts, so the checks below tell
    // which one was written.
    view->GetRichEditCtrl().SetText(QStringLiteral("old"));
    {
        // The inner block closes the file, so "disk" is written out before the export.
        QFile disk(scripted);
        ASSERT_TRUE(disk.open(QIODevice::WriteOnly | QIODevice::Truncate));
        disk.write("disk");
    }
    EXPECT_TRUE(CPellamDoc::ExportAscii(doc, scripted));
    EXPECT_TRUE(view->GetRichEditCtrl().GetText().startsWith(QStringLiteral("1,1,")));
    EXPECT_EQ(ReadFile(scripted), QByteArray("disk"));
}

} // namespace
