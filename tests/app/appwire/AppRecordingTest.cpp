// The application's own commands in a recorded macro: a recent file becomes an
// assignment of its quoted path, Save All a call on "Pellam"; Print Setup shows
// nothing while boxes are answered by policy; a file dialog's choice becomes
// the file type and the file (from a dialog, or the path itself).
#include "app/application/DocFileDialog.h"
#include "app/application/PellamApp.h"
#include "automation/macros/MacroDoc.h"
#include "automation/macros/MacroView.h"
#include "automation/macros/MacroWnd.h"
#include "automation/server/PellamTypeLib.h"
#include "platform/framework/docview/MDIFrameWnd.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/MultiDocTemplate.h"
#include "platform/framework/docview/RecentFileList.h"
#include "ui/MacroRecorder.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using automation::CMacroDoc;
using automation::CMacroView;
using automation::CMacroWnd;

// Each test gets its own application, MDI frame and macro document, with recording already running
// into that document. The tests then drive commands or a dialog and compare only the text the
// recorder added after SetUp.
class AppRecording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs once for each test, but the registration is made once per process, so a
        // static flag guards it.
        static bool registered = false;
        if (!registered) {
            com::TypeLib::Register(&automation::PellamTypeLib());
            registered = true;
        }
        // The recorder's state lives outside the fixture, so it is reset here and again in
        // TearDown; otherwise one test could inherit the recording of another.
        ui::ResetRecorderStateForTests();
        // The QGuiApplication outlives each test, and closing the last window in TearDown must not
        // make it quit.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        app = std::make_unique<CPellamApp>();
        main = new fw::CMDIFrameWnd;
        ASSERT_TRUE(main->LoadFrame(0));
        app->m_pMainWnd = main;
        app->LoadStdProfileSettings(6);
        macros = new fw::CMultiDocTemplate(
            1979, "\nMacro\nMacro\nPellam Macro File (*.vbs)\n.VBS\nPellam.MacroFile\nPellam Macro File",
            RUNTIME_CLASS(CMacroDoc), RUNTIME_CLASS(CMacroWnd), RUNTIME_CLASS(CMacroView));
        app->AddDocTemplate(macros);
        doc = dynamic_cast<automation::CMacroDoc*>(macros->OpenDocumentFile(QString()));
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(ui::StartRecordingInto(doc));
        // Taken after recording has started, so whatever the start itself writes into the document
        // is not counted by Recorded().
        before = doc->GetText();
    }
    void TearDown() override
    {
        // Recording ends while the document it writes to is still open; the next call closes that
        // document.
        ui::OnStopRecording();
        app->CloseAllDocuments(TRUE);
        // The pointer is read again from the application after the documents have closed, and
        // cleared before the window is destroyed, so the application never points to a destroyed
        // frame.
        if (fw::CWnd* window = app->m_pMainWnd) {
            app->m_pMainWnd = nullptr;
            window->DestroyWindow();
        }
        // Events posted while the windows closed are handled here, with the application object
        // still alive.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        app.reset();
        ui::ResetRecorderStateForTests();
    }

public:
    // The free function RecordOpenChoice cannot reach the protected Recorded(), so this forwards
    // to it.
    QStringList RecordedLines() const { return Recorded(); }

protected:
    QStringList Recorded() const
    {
        QStringList out;
        // This relies on the recorder appending: with 40 characters in before, reading starts at
        // index 40. Blank lines and indentation are dropped, so the list size is the number of
        // recorded statements.
        for (const QString& line : doc->GetText().mid(before.size()).split(QStringLiteral("\r\n")))
            if (!line.trimmed().isEmpty()) out << line.trimmed();
        return out;
    }

    fw::ScopedMessageBoxPolicy boxes;
    std::unique_ptr<CPellamApp> app;
    fw::CMDIFrameWnd* main = nullptr;
    fw::CMultiDocTemplate* macros = nullptr;
    automation::CMacroDoc* doc = nullptr;
    QString before;
};

TEST_F(AppRecording, RecentFileAndSaveAllAreRecorded)
{
    // The quotes in the name test the escaping: inside a script string each one must be doubled,
    // so "hi" is expected as ""hi"".
    app->AddToRecentFileList(QStringLiteral("/data/say \"hi\".kxd"));
    app->OnCmdMsg(fw::ID_FILE_MRU_FIRST, 0, nullptr, nullptr);
    app->OnCmdMsg(CPellamApp::ID_FILE_SAVE_ALL, 0, nullptr, nullptr);
    const QStringList lines = Recorded();
    // An ASSERT, because both lines are indexed below.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("= \"/data/say \"\"hi\"\".kxd\"")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("from MRU list"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Pellam.SaveAll"))) << lines[1].toStdString();
}

TEST_F(AppRecording, CommandsTheProgramSendsItselfAreNotRecorded)
{
    // Only the second argument differs from the recorded Save All in the test above, which passes
    // 0; 0xFFFF marks the command as the program's own.
    app->OnCmdMsg(CPellamApp::ID_FILE_SAVE_ALL, 0xFFFF, nullptr, nullptr);
    EXPECT_TRUE(Recorded().isEmpty());
}

TEST_F(AppRecording, PrintSetupShowsNoDialogUnderAnAnswerPolicy)
{
    app->OnCmdMsg(fw::ID_FILE_PRINT_SETUP, 0, nullptr, nullptr); // would block if it showed one
    SUCCEED();
}

// Picks a.kxd in an open dialog; the Yes/No answer chooses how the file is recorded.
QStringList RecordOpenChoice(AppRecording& t, int answer, QString& path)
{
    // The directory is removed when this function returns, so callers may compare the path as text
    // but not open it.
    QTemporaryDir dir;
    path = dir.filePath(QStringLiteral("a.kxd"));
    // The dialog is opened with OFN_FILEMUSTEXIST, so an empty file is put in place first.
    QFile(path).open(QIODevice::WriteOnly);
    CDocFileDialog dlg(true, QString(), fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST, nullptr, nullptr);
    dlg.SetFilters({{QStringLiteral("KXD (*.KXD)"), QStringLiteral("*.KXD")},
                    {QStringLiteral("TIFF (*.TIF)"), QStringLiteral("*.TIF")}});
    dlg.m_ofn.lpstrInitialDir = dir.path();
    // Queued before DoModal and run by its event loop; DoModal returns before dlg goes out of
    // scope, so the reference stays valid.
    QTimer::singleShot(0, [&] {
        dlg.SetFileNameText(QStringLiteral("a.kxd"));
        dlg.PressOK();
    });
    EXPECT_EQ(dlg.DoModal(), fw::IDOK);
    // Set only after the dialog has closed, so the given answer goes to the question RecordChoice
    // asks.
    fw::ScopedMessageBoxPolicy answers({answer});
    dlg.RecordChoice();
    return t.RecordedLines();
}

TEST_F(AppRecording, FileDialogChoiceIsRecordedAsTypeAndFile)
{
    QString path;
    const QStringList lines = RecordOpenChoice(*this, fw::IDYES, path);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("Get file type"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("= Pellam.ShowFileOpen(\"a.kxd\")")))
        << lines[1].toStdString();
}

TEST_F(AppRecording, FileDialogChoiceCanNameThePathItself)
{
    QString path;
    const QStringList lines = RecordOpenChoice(*this, fw::IDNO, path);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    // With No, the second line assigns the full path as a string, where Yes gives a ShowFileOpen
    // call with the bare file name.
    EXPECT_TRUE(lines[1].contains(QStringLiteral("= \"") + path + QStringLiteral("\"")))
        << lines[1].toStdString();
}

TEST_F(AppRecording, FileDialogChoiceIsNotRecordedWhileTheApplicationTurnsItOff)
{
    // The answer is Yes here as well, so the empty result comes from this switch and not from the
    // reply.
    app->m_fileDialogRecording = 0;
    QString path;
    EXPECT_TRUE(RecordOpenChoice(*this, fw::IDYES, path).isEmpty());
}

} // namespace
