// A native file stays as the user last saved it: every way the program leaves a file as
// saved, each header write it makes after that, and each close that asks. After the write the
// document counts as changed; the close asks "Save changes to ...?", No gives the file back as
// last saved, Yes keeps the change, Cancel keeps the window open with it. All through the
// program's own paths: its menus, keys, dialogs and runs, macros run by Execute Macro, and the
// data-file objects that a client's bus call reaches (created by ProgID and called by name, as
// the bus bridge does). User-interface thread.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/SplashWindow.h"
#include "calibration/CalibDialogs.h"
#include "calibration/CalibrationCommands.h"
#include "display/dialogs/LabelDlg.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "fileinfo/FInfoPages.h"
#include "fileinfo/FileInfo.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/com/ClassRegistry.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "ui/CommandIds.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Named: the unity build joins this file with others whose unnamed namespaces hold the same names.
namespace as_last_saved {

using namespace program_test;

// A row of the table runs in four steps: a save path leaves a document as saved, a header write
// changes it, a close asks, and the answer decides which bytes must remain on disk. The file is
// read before the write, after it and after the close, and those byte arrays are compared. Save
// paths, header writes and close ways are lists of functions, and the parameterised test at the
// end combines them. The macro and client helpers take the document at index 0, so a row must
// begin with no other document open and must close its own.
constexpr int32_t kAskToSave = 1, kAutoSave = 2;
// These are values for EXP_FILEACCESS, DataFilePage's third argument; the pair above is for
// EXP_AUTOSAVE, its second.
constexpr int32_t kOverwrite = 1, kAppend = 2;
// Splits a file's bytes in two: those before this offset are the header, which a header write may
// change, and those from it on are the frames, which must stay as they are.
constexpr qsizetype kHeader = qsizetype(FileHeader::kSize);

class AsLastSaved : public ScriptedProgramTest
{
protected:
    // The current folder is switched before the program starts, and Baseline comes last because
    // the settings it fetches belong to the started program.
    void SetUp() override
    {
        ASSERT_TRUE(work.isValid());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path())); // where untitled runs are named
        ScriptedProgramTest::SetUp();
        Baseline();
    }
    // The file prompt is static and would outlive the test with a path into a deleted folder, so
    // it is reset. The old current folder comes back before the work member is destroyed, because
    // that deletes the temporary folder and it should not be the current one by then.
    void TearDown() override
    {
        CPellamDocMgr::SetFilePrompt(nullptr);
        ScriptedProgramTest::TearDown();
        ClearConfiguration();
        QDir::setCurrent(previousFolder);
    }

public:
    // Short runs stored as they come, no overwrite question, and the Data File page's
    // defaults: no name, ask to save, overwrite. Each case starts from these (a case that
    // ends with Exit starts the program anew, on the profile the exit stored).
    void Baseline()
    {
        // Fetched on each call and not only once, because Restart ends the program that the
        // previous pointer came from.
        settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        // Two sequents make a run two frames long; the append case counts on that when it expects
        // two more frames. The short exposure keeps the many runs of the table quick.
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 2), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSTORE, 1), 0);
        ASSERT_EQ(settings->SetParam(EXP_OVERWRITECONFIRM, 0), 0);
        DataFilePage(QString(), kAskToSave, kOverwrite);
    }

    // The Data File page: the data file's name, the save option and the file access.
    void DataFilePage(const QString& name, int32_t save, int32_t access)
    {
        // The name goes in without an extension; a run saved under it is looked up with .KXD
        // added.
        settings->SetStringParam(EXP_DATFILENAME, name);
        ASSERT_EQ(settings->SetParam(EXP_AUTOSAVE, save), 0);
        ASSERT_EQ(settings->SetParam(EXP_FILEACCESS, access), 0);
    }

    // Acquisition > Acquire, until the run has ended; its document.
    CPellamDoc* Acquire()
    {
        // Gives null when the command is missing or disabled, so a caller must check before it
        // uses the document.
        QAction* item = MenuItem(cmd::Acquire);
        EXPECT_TRUE(item && item->isEnabled());
        if (!item || !item->isEnabled()) return nullptr;
        item->trigger();
        // Both conditions are needed: the controller may have stopped while the run's thread still
        // has work to finish. When 30 seconds pass the failure is recorded and the function still
        // returns whatever document the run state holds.
        EXPECT_TRUE(PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
        Pump(20);
        return GetRunState().document;
    }

    // The file prompt answers with this name.
    static void AnswerPrompt(const QString& path)
    {
        // The answer stays installed for later prompts until another call replaces it or TearDown
        // removes it. The path is captured by value because the prompt is called after this
        // function has returned.
        CPellamDocMgr::SetFilePrompt(
            [path](QStringList& names, fw::BOOL, const QStringList&, int initial, const QString&) {
                names = QStringList{path};
                // Keeps the file type the dialog proposed; without a positive one it answers type
                // 1.
                return initial > 0 ? initial : 1;
            });
    }

    // File > Open of the file, answered in the file prompt.
    CPellamDoc* OpenByMenu(const QString& path)
    {
        // The answer must be in place before the command is triggered, since the prompt is called
        // while the command runs. The result is null when no document is open under that path
        // afterwards.
        AnswerPrompt(path);
        MenuItem(fw::ID_FILE_OPEN)->trigger();
        Pump(30);
        return CPellamDoc::FindOpenDocumentByPath(path);
    }

    // A 64-point spectrum written to the work folder, as another program left it.
    QString Spectrum(const QString& name)
    {
        std::vector<float> values(64);
        // Small whole numbers that a float holds exactly: 0, 4, 8, 1 and so on, within 0 to 10 and
        // repeating after 11 points.
        for (std::size_t i = 0; i < values.size(); ++i)
            values[i] = float((i * 37) % 11);
        return WriteSpectrum(work, name, values);
    }

    // Returns the first window that shows the document, or null when there is none; the test uses
    // null to detect a document without a window.
    static CSplitFrame* WindowOf(CPellamDoc* doc)
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() == doc) return frame;
        return nullptr;
    }

    // The window of the document, the active one as the user clicked it.
    static CSplitFrame* Activate(CPellamDoc* doc)
    {
        // The menu commands act on the active window, so the callers activate the document's
        // window before they trigger File > Save or File > Close. Null comes back when the
        // document has no window.
        CSplitFrame* window = WindowOf(doc);
        if (window) MainFrame->MDIActivate(window);
        Pump(10);
        return window;
    }

    std::size_t BoxCount() const { return boxes.Log().size(); }
    // Take the size of the log before a step and pass it here after the step; the result is then
    // only what that step showed, in order.
    QStringList BoxesSince(std::size_t from) const
    {
        QStringList texts;
        const auto log = boxes.Log();
        for (std::size_t i = from; i < log.size(); ++i)
            texts << log[i].text;
        return texts;
    }

    // A client's data-file object on the one open data document, as a bus client gets it.
    static com::ComPtr<com::Dispatch> ClientDocFile()
    {
        // The object is created by ProgID and its members are called by name. GetAt(0) takes the
        // first open document, so the right file is reached only while the tested document is the
        // only one open. On a failure the result is empty, and the callers test for that.
        com::ComPtr<com::Dispatch> files;
        EXPECT_EQ(com::ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocFiles"), files), com::S_OK);
        if (!files) return {};
        com::Variant item;
        EXPECT_EQ(files->Call(QStringLiteral("GetAt"), {com::Variant(std::int16_t{0})}, &item), com::S_OK);
        return com::ComPtr<com::Dispatch>(item.IsObject() ? item.DispatchVal() : nullptr);
    }

    // The macro run by Macro > Execute Macro; the texts of the boxes it showed.
    QStringList RunMacro(const QString& text) { return RunMacroText(text); }

    // The macro's lines after the one open data document is Doc.
    QStringList RunOnDoc(const QString& lines)
    {
        // The prefix defines Doc, so callers pass only the lines that matter. An empty result
        // means that the macro showed no box, which is why callers check isEmpty() to rule out a
        // script error.
        return RunMacroText(QStringLiteral("Dim Docs: Set Docs = CreateObject(\"Pellam32.DocFiles\")\r\n"
                                           "Dim Doc: Set Doc = Docs.GetAt(0)\r\n") +
                            lines);
    }

    // A run saved under the name given on the Data File page as it ended; the page's
    // defaults again after it.
    CPellamDoc* SavedRun(const QString& stem)
    {
        // The automatic save applies to this one run. The page's defaults come back straight after
        // it, or a later run in the same row would also be stored under this name. Acquire's
        // result is not used: looking the document up by its path shows that the save took place,
        // and gives null if it did not.
        DataFilePage(work.filePath(stem), kAutoSave, kOverwrite);
        Acquire();
        DataFilePage(QString(), kAskToSave, kOverwrite);
        return CPellamDoc::FindOpenDocumentByPath(work.filePath(stem + QStringLiteral(".KXD")));
    }

    // The program ended by File > Exit starts again, as the user starts it.
    void Restart()
    {
        // The order is fixed: the ended program is cleared away, a new one starts, and only then
        // can Baseline fetch settings that belong to it.
        ExitProgram(app);
        StartProgram(app);
        // The splash goes before the user's first key: until then it holds the keyboard.
        EXPECT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        Baseline();
    }

    QTemporaryDir work;
    QString previousFolder;
    // Holds only while the present program runs; Baseline renews it after a restart.
    CExpSettings* settings = nullptr;
};

// One way a file is left as saved: the document, named and shown in a window.
struct SavePath
{
    const char* name;
    // The stem is unique to a row and has no extension. A null result means that the path failed,
    // and the test then stops at the row.
    std::function<CPellamDoc*(AsLastSaved&, const QString& stem)> leave;
};

// One header write the program makes.
struct HeaderWrite
{
    const char* name;
    // Writers that go through a macro or a client ignore the document argument and reach the file
    // as the first open document.
    std::function<void(AsLastSaved&, CPellamDoc*)> write;
};

// One close that asks about a changed document; true when it ended the program.
struct CloseWay
{
    const char* name;
    std::function<void(CPellamDoc*)> close;
    // Applies to the answers No and Yes; after Cancel the program goes on running even for a way
    // that would end it.
    bool endsProgram;
};

// Holds the three tables apart from the parameterised class below, which only picks rows from
// them.
class AsLastSavedTable : public AsLastSaved
{
protected:
    // Options > Calibrate Spectrograph: point 1 at 400 nm, the last point at 700 nm, both
    // used, linear, OK.
    static void CalibrateInDialog(CPellamDoc* doc)
    {
        CSplitFrame* window = Activate(doc);
        ASSERT_NE(window, nullptr);
        int32_t xdim = 0;
        // The last point's number is taken from the document, so the dialog gets valid points for
        // a spectrum and for a run alike. For 64 points the pairs are 1 at 400 and 64 at 700.
        doc->GetParam(DM_XDIM, xdim);
        MainFrame->SendMessage(fw::WM_COMMAND, cmd::CalibrateSpectrograph, 0);
        CDlgCalSetup* dlg = OpenCalibrationSetup();
        ASSERT_NE(dlg, nullptr);
        const std::pair<QString, QString> pairs[] = {{QStringLiteral("1"), QStringLiteral("400")},
                                                     {QString::number(xdim), QStringLiteral("700")}};
        for (int i = 0; i < 2; ++i) {
            dlg->SetDlgItemText(CDlgCalSetup::IDC_PIXEL0 + fw::UINT(i), pairs[i].first);
            dlg->SetDlgItemText(CDlgCalSetup::IDC_VALUE0 + fw::UINT(i), pairs[i].second);
            // The box is cleared first and then clicked, so it ends up checked whatever it showed
            // before, and the dialog sees a real click.
            dlg->CheckDlgButton(CDlgCalSetup::IDC_USE0 + fw::UINT(i), 0);
            dlg->ClickControl(CDlgCalSetup::IDC_USE0 + fw::UINT(i));
        }
        dlg->ClickControl(CDlgCalSetup::IDC_LINEAR);
        dlg->ClickControl(fw::IDOK);
        Pump(10);
        // A dialog still open would mean that OK turned the entries down and no calibration was
        // written.
        ASSERT_EQ(OpenCalibrationSetup(), nullptr);
    }

    static std::vector<SavePath> SavePaths()
    {
        // Wraps a way of saving into a full save path: it makes a new run, hands over the document
        // with the path to save it under, and looks the result up by that path. A save that fails
        // or goes to another name therefore gives null. The save function is copied into the
        // returned one because that is called long after this call has ended.
        auto newRunSavedBy = [](std::function<void(AsLastSaved&, CPellamDoc*, const QString&)> save) {
            return [save](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                CPellamDoc* doc = t.Acquire();
                if (!doc) return nullptr;
                const QString path = t.work.filePath(stem + QStringLiteral(".KXD"));
                save(t, doc, path);
                Pump(20);
                return CPellamDoc::FindOpenDocumentByPath(path);
            };
        };
        return {
            {"a file as opened by File > Open",
             [](AsLastSaved& t, const QString& stem) {
                 // Nothing is saved here: opening alone must count as the last saved state.
                 return t.OpenByMenu(t.Spectrum(stem + QStringLiteral(".KXD")));
             }},
            {"File > Save As of an opened file under another name",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 // The source has a name of its own, so a file under the plain stem can only come
                 // from Save As.
                 CPellamDoc* doc = t.OpenByMenu(t.Spectrum(stem + QStringLiteral("-source.KXD")));
                 if (!doc) return nullptr;
                 const QString path = t.work.filePath(stem + QStringLiteral(".KXD"));
                 t.AnswerPrompt(path);
                 Activate(doc);
                 MenuItem(fw::ID_FILE_SAVE_AS)->trigger();
                 Pump(20);
                 return CPellamDoc::FindOpenDocumentByPath(path);
             }},
            {"File > Save of a changed named file",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 CPellamDoc* doc = t.OpenByMenu(t.Spectrum(stem + QStringLiteral(".KXD")));
                 if (!doc) return nullptr;
                 // The file is changed first so that File > Save has something to store; the
                 // IsModified check below confirms it. From then on, No at the close must go back
                 // to this newer state and not to the file as it was opened.
                 EXPECT_TRUE(
                     t.RunOnDoc(QStringLiteral("Doc.SetParam DM_USERCOMMENT5, \"before the save\"\r\n"))
                         .isEmpty());
                 EXPECT_TRUE(doc->IsModified());
                 Activate(doc);
                 MenuItem(fw::ID_FILE_SAVE)->trigger();
                 Pump(20);
                 return doc;
             }},
            {"File > Save of a new run (the Save As dialog)",
             newRunSavedBy([](AsLastSaved& t, CPellamDoc* doc, const QString& path) {
                 // An unnamed run sends File > Save to the file prompt, so the answer has to be
                 // set beforehand.
                 t.AnswerPrompt(path);
                 Activate(doc);
                 MenuItem(fw::ID_FILE_SAVE)->trigger();
             })},
            {"Ctrl+S of a new run", newRunSavedBy([](AsLastSaved& t, CPellamDoc* doc, const QString& path) {
                 t.AnswerPrompt(path);
                 // The keys reach the main window once the splash has gone by itself.
                 EXPECT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000)) << "the splash stayed";
                 Activate(doc);
                 QWidget* main = MainFrame->GetSafeHwnd();
                 main->activateWindow();
                 // Keys reach only an active window, so the test waits for that before it sends
                 // Ctrl+S.
                 EXPECT_TRUE(QTest::qWaitForWindowActive(main));
                 // The key goes to the widget that has the focus, as a user's would, and to the
                 // main window when none has it.
                 QWidget* keys = QApplication::focusWidget() ? QApplication::focusWidget() : main;
                 QTest::keyClick(keys, Qt::Key_S, Qt::ControlModifier);
             })},
            {"File > Save All of a new run, Yes",
             newRunSavedBy([](AsLastSaved& t, CPellamDoc*, const QString& path) {
                 t.AnswerPrompt(path);
                 // The answer is queued before the command, because the question comes up while
                 // the command is still running.
                 fw::MessageBoxService::QueueAnswer(fw::IDYES);
                 MenuItem(CPellamApp::ID_FILE_SAVE_ALL)->trigger();
             })},
            {"a macro's Doc.SaveAs of a new run",
             newRunSavedBy([](AsLastSaved& t, CPellamDoc*, const QString& path) {
                 EXPECT_TRUE(t.RunOnDoc(QStringLiteral("Doc.SaveAs \"%1\", dt_KXD\r\n").arg(path)).isEmpty());
             })},
            {"a macro's Doc.Save of a named file",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 CPellamDoc* doc = t.OpenByMenu(t.Spectrum(stem + QStringLiteral(".KXD")));
                 if (!doc) return nullptr;
                 EXPECT_TRUE(t.RunOnDoc(QStringLiteral("Doc.SetParam DM_USERCOMMENT5, \"before the save\"\r\n"
                                                       "Doc.Save\r\n"))
                                 .isEmpty());
                 return doc;
             }},
            {"a client's SaveAs of a new run",
             newRunSavedBy([](AsLastSaved&, CPellamDoc*, const QString& path) {
                 com::ComPtr<com::Dispatch> file = ClientDocFile();
                 // A failed ASSERT leaves only this function. The wrapper then finds no document
                 // under the path and returns null, which ends the row.
                 ASSERT_TRUE(file);
                 com::Variant saved;
                 EXPECT_EQ(file->Call(QStringLiteral("SaveAs"),
                                      {com::Variant(path), com::Variant(int32_t{1})}, &saved),
                           com::S_OK);
             })},
            {"a client's Save of a named file",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 CPellamDoc* doc = t.OpenByMenu(t.Spectrum(stem + QStringLiteral(".KXD")));
                 if (!doc) return nullptr;
                 com::ComPtr<com::Dispatch> file = ClientDocFile();
                 if (!file) return nullptr;
                 com::Variant done;
                 // The change comes before the Save, so the later No has to return to a state that
                 // the client stored and not to the opened file.
                 EXPECT_EQ(file->Call(QStringLiteral("SetParam"),
                                      {com::Variant(int32_t{DM_USERCOMMENT5}),
                                       com::Variant(QStringLiteral("before"))},
                                      &done),
                           com::S_OK);
                 EXPECT_EQ(file->Call(QStringLiteral("Save"), {}, &done), com::S_OK);
                 return doc;
             }},
            {"a run saved after it ended (Data File: a name, save automatically)",
             [](AsLastSaved& t, const QString& stem) { return t.SavedRun(stem); }},
            {"a macro's run into an open named file (ExpSetup.Start Doc)",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 // The run needs an open file that already has a name, so a first run is saved
                 // before the macro starts a second one into it.
                 CPellamDoc* doc = t.SavedRun(stem);
                 if (!doc) return nullptr;
                 const QByteArray before = ReadFile(doc->GetPathName());
                 const QStringList said =
                     t.RunOnDoc(QStringLiteral("Dim Exp: Set Exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                               "Exp.Start Doc\r\n"
                                               "Exp.WaitForExperiment\r\n"));
                 EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
                 // The macro has already waited for the experiment, but the run's thread may still
                 // be finishing, so the program's own run state is waited for too.
                 EXPECT_TRUE(
                     PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
                 Pump(20);
                 EXPECT_EQ(GetRunState().document, doc) << "the run went elsewhere";
                 // Compared with == inside the macro so that a failure does not print two whole
                 // files. Equal bytes would mean that the run never reached the file and that the
                 // row tests nothing new.
                 EXPECT_FALSE(ReadFile(doc->GetPathName()) == before)
                     << "the run stored nothing into the file";
                 return doc;
             }},
            {"a macro's data file opened to append to a named file (DocInfo.bAppend, OpenNew)",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 const QString path = t.Spectrum(stem + QStringLiteral(".KXD"));
                 // The description matches the file's 64 points in one strip of floats and asks
                 // for two frames, so one frame becomes three. bShowWindow matters because the
                 // test requires a window for the document. Err.Raise turns a False from OpenNew
                 // into a visible error, which the check on said then catches.
                 const QStringList said = t.RunMacro(
                     QStringLiteral(
                         "Dim Info: Set Info = CreateObject(\"Pellam32.DocInfo\")\r\n"
                         "Info.X = 64: Info.Y = 1: Info.Z = 2: Info.dataType = X_FLOAT\r\n"
                         "Info.Name = \"%1\": Info.bAppend = True: Info.bShowWindow = True\r\n"
                         "Dim File: Set File = CreateObject(\"Pellam32.DocFile\")\r\n"
                         "If Not File.OpenNew(\"\", Info) Then Err.Raise 1001, , \"not opened\"\r\n")
                         .arg(path));
                 EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
                 Pump(20);
                 CPellamDoc* doc = CPellamDoc::FindOpenDocumentByPath(path);
                 int32_t frames = 0;
                 if (doc) doc->GetParam(DM_NUMFRAMES, frames);
                 EXPECT_EQ(frames, 3) << "nothing was appended";
                 return doc;
             }},
            {"a background run averaged into its named file (Acquire Background, 2 accumulations)",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 // With two accumulations the run has an average to take, and DM_ACCUMS is read
                 // back as 2 to prove that it did.
                 EXPECT_EQ(t.settings->SetParam(EXP_ACCUMS, 2), 0);
                 t.settings->SetStringParam(EXP_DARKNAME, t.work.filePath(stem));
                 QAction* item = MenuItem(cmd::AcquireBackground);
                 EXPECT_TRUE(item && item->isEnabled());
                 if (!item || !item->isEnabled()) return nullptr;
                 item->trigger();
                 EXPECT_TRUE(
                     PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 30000));
                 Pump(20);
                 // Baseline sets neither of these two settings, so they are put back here;
                 // otherwise later runs of the test would inherit them.
                 EXPECT_EQ(t.settings->SetParam(EXP_ACCUMS, 1), 0);
                 t.settings->SetParam(EXP_BBACKSUBTRACT, 0);
                 CPellamDoc* doc =
                     CPellamDoc::FindOpenDocumentByPath(t.work.filePath(stem + QStringLiteral(".KXD")));
                 int32_t accumulations = 0;
                 if (doc) doc->GetParam(DM_ACCUMS, accumulations);
                 EXPECT_EQ(accumulations, 2) << "no average was taken";
                 return doc;
             }},
            {"a macro's image-math result appended to a named file",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 // The input is a file of its own, so the result is appended to the target and not
                 // to the data it is calculated from. Multiplying the input's single frame by 2
                 // yields one frame, hence the expected count of before + 1.
                 const QString input = t.Spectrum(stem + QStringLiteral("-input.KXD"));
                 CPellamDoc* doc = t.OpenByMenu(t.Spectrum(stem + QStringLiteral(".KXD")));
                 if (!doc) return nullptr;
                 int32_t before = 0, after = 0;
                 doc->GetParam(DM_NUMFRAMES, before);
                 const QStringList said = t.RunMacro(
                     QStringLiteral(
                         "Dim ProcMath1: Set ProcMath1 = CreateObject(\"Pellam32.ProcMath\")\r\n"
                         "Dim ProcInput1: Set ProcInput1 = CreateObject(\"Pellam32.ProcInput\")\r\n"
                         "ProcInput1.Value = \"%1\"\r\n"
                         "ProcInput1.XStart = 1: ProcInput1.XEnd = 64\r\n"
                         "ProcInput1.YStart = 1: ProcInput1.YEnd = 1\r\n"
                         "ProcInput1.ZStart = 1: ProcInput1.ZEnd = 1\r\n"
                         "ProcInput1.Datatype = X_FLOAT\r\n"
                         "Dim ProcInput2: Set ProcInput2 = CreateObject(\"Pellam32.ProcInput\")\r\n"
                         "ProcInput2.Value = 2\r\n"
                         "ProcMath1.SetProcParam PRC_FILEACCESS, PRCFA_APPEND\r\n"
                         "Dim res\r\n"
                         "ProcMath1.Run ProcInput1, ProcInput2, IMAGEMATH_MULTIPLICATION, \"%2\", X_FLOAT, "
                         "res\r\n"
                         "If res <> PROCERR_NOERROR Then Err.Raise 1001, , \"run \" & res\r\n")
                         .arg(input, doc->GetPathName()));
                 EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
                 Pump(20);
                 // The document is looked up again by its path after the calculation, not taken
                 // from the earlier pointer.
                 doc = CPellamDoc::FindOpenDocumentByPath(t.work.filePath(stem + QStringLiteral(".KXD")));
                 if (doc) doc->GetParam(DM_NUMFRAMES, after);
                 EXPECT_EQ(after, before + 1) << "nothing was appended";
                 return doc;
             }},
            {"a run appended to an open named file (Data File: the name, Append to)",
             [](AsLastSaved& t, const QString& stem) -> CPellamDoc* {
                 CPellamDoc* doc = t.SavedRun(stem);
                 if (!doc) return nullptr;
                 int32_t before = 0, after = 0;
                 doc->GetParam(DM_NUMFRAMES, before);
                 const QByteArray old = ReadFile(doc->GetPathName());
                 // The same name with Append sends the second run to the end of the file that the
                 // first run made.
                 t.DataFilePage(t.work.filePath(stem), kAutoSave, kAppend);
                 t.Acquire();
                 t.DataFilePage(QString(), kAskToSave, kOverwrite);
                 // A run that did not end is stopped and the row given up. The page's defaults are
                 // already back at this point, so the early return leaves no append setting
                 // behind.
                 if (IsAnyControllerRunning() || GetRunState().thread != 0) {
                     StopRun(); // a hung run must not hold the cases after this one
                     PumpUntil([] { return !IsAnyControllerRunning() && GetRunState().thread == 0; }, 5000);
                     return nullptr;
                 }
                 EXPECT_EQ(GetRunState().document, doc) << "the run went elsewhere";
                 doc->GetParam(DM_NUMFRAMES, after);
                 // The first run left two frames and the second adds two, so the count goes from 2
                 // to 4.
                 EXPECT_EQ(after, before + 2) << "the run's frames were not appended";
                 const QByteArray now = ReadFile(doc->GetPathName());
                 // Both runs store the same amount of frame data and the file keeps one header.
                 // With header H and data F the old size is H + F and the new one H + 2F, which is
                 // the old size plus old size minus H.
                 EXPECT_EQ(now.size(), old.size() + (old.size() - kHeader)) << "the file did not grow by the run";
                 // The size alone would not show frames that were overwritten, so the old data is
                 // compared at its old place. The header is left out because the frame count in it
                 // changes.
                 EXPECT_TRUE(now.mid(kHeader, old.size() - kHeader) == old.mid(kHeader))
                     << "the run wrote over the file's old frames";
                 return doc;
             }},
        };
    }

    static std::vector<HeaderWrite> HeaderWrites()
    {
        // The entries reach the header by different routes (dialogs, macros, client calls), and
        // none may touch the frames. The order of the list matters: together with the save path it
        // decides which close and which answer a row gets.
        return {
            {"Options > Calibrate Spectrograph, OK",
             [](AsLastSaved&, CPellamDoc* doc) { CalibrateInDialog(doc); }},
            {"a macro's Doc.SetCalibration",
             [](AsLastSaved& t, CPellamDoc*) {
                 EXPECT_TRUE(t.RunOnDoc(QStringLiteral("Dim Cal: Set Cal = Doc.GetCalibration\r\n"
                                                       "Cal.PolyCoeffs(0) = 400\r\n"
                                                       "Cal.PolyCoeffs(1) = 0.3\r\n"
                                                       "Cal.Label = \"by a macro\"\r\n"
                                                       "Doc.SetCalibration Cal\r\n"))
                                 .isEmpty());
             }},
            {"a client's SetCalibration",
             [](AsLastSaved&, CPellamDoc*) {
                 com::ComPtr<com::Dispatch> file = ClientDocFile();
                 ASSERT_TRUE(file);
                 com::Variant calib, done;
                 ASSERT_EQ(file->Call(QStringLiteral("GetCalibration"), {}, &calib), com::S_OK);
                 ASSERT_TRUE(calib.IsObject());
                 com::Dispatch* c = calib.DispatchVal();
                 // The list after the value holds the index, so this is what PolyCoeffs(0) = 500
                 // is in a macro.
                 EXPECT_EQ(c->Put(QStringLiteral("PolyCoeffs"), com::Variant(500.0), {com::Variant(0)}),
                           com::S_OK);
                 EXPECT_EQ(c->Put(QStringLiteral("PolyCoeffs"), com::Variant(0.2), {com::Variant(1)}),
                           com::S_OK);
                 EXPECT_EQ(c->Put(QStringLiteral("Label"), com::Variant(QStringLiteral("by a client"))),
                           com::S_OK);
                 // The result is not checked here; the test notices a call without effect when the
                 // header bytes turn out equal.
                 file->Call(QStringLiteral("SetCalibration"), {calib}, &done);
             }},
            {"a macro's Doc.SetParam of a number",
             [](AsLastSaved& t, CPellamDoc*) {
                 // 2.5 differs from the 0.01 that Baseline gives its runs, so the stored header
                 // really changes.
                 EXPECT_TRUE(t.RunOnDoc(QStringLiteral("Doc.SetParam DM_EXPOSEC, 2.5\r\n")).isEmpty());
             }},
            {"a client's SetParam of a text",
             [](AsLastSaved&, CPellamDoc*) {
                 com::ComPtr<com::Dispatch> file = ClientDocFile();
                 ASSERT_TRUE(file);
                 com::Variant done;
                 EXPECT_EQ(file->Call(QStringLiteral("SetParam"),
                                      {com::Variant(int32_t{DM_USERCOMMENT2}),
                                       com::Variant(QStringLiteral("by a client"))},
                                      &done),
                           com::S_OK);
             }},
            {"File Information, General: comments edited and saved",
             [](AsLastSaved&, CPellamDoc* doc) {
                 Activate(doc);
                 QAction* item = MenuItem(app::CFileInfo::kCommand);
                 ASSERT_TRUE(item && item->isEnabled());
                 item->trigger();
                 Pump(30);
                 auto* sheet = dynamic_cast<app::CFileInfo*>(MainFrame->m_fileInfoSheet);
                 ASSERT_NE(sheet, nullptr);
                 // The sheet shows one document at a time, and edits made while it showed another
                 // would land in the wrong file.
                 ASSERT_EQ(static_cast<CPellamDoc*>(sheet->CurrentDocument()), doc);
                 auto* page = dynamic_cast<app::CFInfoGen*>(sheet->Page(app::CFileInfo::General));
                 ASSERT_NE(page, nullptr);
                 // Edit has to be clicked before the text is set, and Save afterwards; a page that
                 // is no longer editing shows that Save was accepted.
                 page->ClickControl(app::CFInfoGen::IDC_EDIT);
                 page->SetDlgItemText(app::CFInfoGen::IDC_LINE1 + 2, QStringLiteral("a comment typed in"));
                 Pump(2);
                 page->ClickControl(app::CFInfoGen::IDC_SAVE);
                 Pump(10);
                 EXPECT_FALSE(page->IsEditing());
                 sheet->PressButton(fw::IDCANCEL); // "Close"
                 Pump(10);
             }},
            {"Label Display, its text saved as file comment 4",
             [](AsLastSaved&, CPellamDoc* doc) {
                 CSplitFrame* window = Activate(doc);
                 ASSERT_NE(window, nullptr);
                 window->SendMessage(fw::WM_COMMAND, CSplitFrame::ID_LABEL_DISPLAY, 0);
                 auto* dialog = dynamic_cast<CLabelDlg*>(window->GetLabelDialog());
                 ASSERT_NE(dialog, nullptr);
                 dialog->GetEdit()->setPlainText(QStringLiteral("a label"));
                 // The label belongs to the display; only with this box checked does OK also store
                 // its text in the file, under the comment number set next.
                 dialog->CheckDlgButton(CLabelDlg::IDC_SAVE_COMMENT, 1);
                 dialog->SetDlgItemInt(CLabelDlg::IDC_SAVE_NUMBER, 4);
                 dialog->SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                 Pump(10);
                 EXPECT_EQ(window->GetLabelDialog(), nullptr);
             }},
        };
    }

    static std::vector<CloseWay> CloseWays()
    {
        // The position in this list is used in the row arithmetic, so a new entry shifts which
        // close each row gets.
        return {
            {"File > Close",
             [](CPellamDoc* doc) {
                 Activate(doc);
                 MenuItem(fw::ID_FILE_CLOSE)->trigger();
             },
             false},
            {"the window's close box", [](CPellamDoc* doc) { WindowOf(doc)->SendMessage(fw::WM_CLOSE); },
             false},
            {"Window > Close All", [](CPellamDoc*) { MenuItem(cmd::CloseAll)->trigger(); }, false},
            {"File > Exit", [](CPellamDoc*) { MenuItem(fw::ID_APP_EXIT)->trigger(); }, true},
        };
    }
};

// One case for each save path, so the table's rows spread over the test processes.
class AsLastSavedRows : public AsLastSavedTable, public ::testing::WithParamInterface<int>
{
public:
    // Public so that the instantiation below can call it from outside the class. It builds the
    // table only to count it and runs none of its functions.
    static int SavePathCount() { return int(SavePaths().size()); }
};

// Takes one save path through each of the header writes. ASSERT guards what the rest of a row
// depends on, so a broken row also ends the rows after it, while EXPECT lets a row report several
// differences.
TEST_P(AsLastSavedRows, EveryHeaderWriteAfterEverySaveIsAskedAtCloseAndNoGivesTheFileBackAsSaved)
{
    const std::vector<SavePath> saves = SavePaths();
    const std::vector<HeaderWrite> writes = HeaderWrites();
    const std::vector<CloseWay> closes = CloseWays();
    const int answers[] = {fw::IDNO, fw::IDYES, fw::IDCANCEL};
    const char* answerNames[] = {"No", "Yes", "Cancel"};
    ASSERT_LT(std::size_t(GetParam()), saves.size());
    const SavePath& save = saves[std::size_t(GetParam())];

    // One row for each save path and header write; the closes and the answers take turns
    // over the whole table, so each close meets each answer.
    int row = GetParam() * int(writes.size());
    {
        for (const HeaderWrite& write : writes) {
            // Four closes with three answers make 12 turns; the quotient picks the close and the
            // remainder the answer. The third save path (parameter 2) with its first write has row
            // 2 * 7 = 14, turn 2, which is File > Close with Cancel. The next row has turn 3, the
            // window's close box with No. The seven writes share no factor with 12, so the pairs
            // do not settle into a fixed match with the writes.
            const std::size_t turn = std::size_t(row) % (closes.size() * 3);
            const CloseWay& close = closes[turn / 3];
            const int answer = answers[turn % 3];
            // The row number is raised here, after its turn was worked out, so names count from r1
            // and differ between rows.
            const QString stem = QStringLiteral("r%1").arg(++row);
            const std::string what = std::string(save.name) + " | " + write.name + " | " + close.name + ", " +
                                     answerNames[turn % 3];
            SCOPED_TRACE(what);

            CPellamDoc* doc = save.leave(*this, stem);
            ASSERT_NE(doc, nullptr);
            ASSERT_NE(WindowOf(doc), nullptr);
            const QString path = doc->GetPathName();
            ASSERT_FALSE(path.isEmpty());
            EXPECT_FALSE(doc->IsModified()) << "saved, yet changed";
            // The reference for the whole row: No must bring back exactly these bytes.
            const QByteArray saved = ReadFile(path);
            ASSERT_GT(saved.size(), kHeader);
            QThread::msleep(5);

            write.write(*this, doc);
            Pump(10);
            const QByteArray changed = ReadFile(path);
            // The change must already be on disk before any close. Without this check a write that
            // did nothing would let the No case pass without having restored anything.
            ASSERT_NE(changed.left(kHeader), saved.left(kHeader)) << "the write changed nothing";
            EXPECT_TRUE(doc->IsModified()) << "the change is not counted";

            const QString name = QFileInfo(path).fileName();
            // Queued before the close because the question is answered while the close is running;
            // the log size is taken first so that only this close's boxes are counted.
            fw::MessageBoxService::QueueAnswer(answer);
            const std::size_t shown = boxes.Log().size();
            close.close(doc);
            Pump(30);
            // Compares the complete list, so a second question or a missing one fails as much as a
            // wrong text.
            EXPECT_EQ(BoxesSince(shown), QStringList{QStringLiteral("Save changes to %1?").arg(name)});
            const QByteArray after = ReadFile(path);
            // After No the whole file is compared, header and frames. After Yes and Cancel the
            // header must still hold the change, and the frames must equal the saved ones.
            if (answer == fw::IDNO) {
                EXPECT_TRUE(after == saved) << "No did not give the file back as saved";
            } else {
                EXPECT_EQ(after.left(kHeader), changed.left(kHeader)) << "the change is not in the file";
                EXPECT_TRUE(after.mid(kHeader) == saved.mid(kHeader)) << "the frames changed";
            }
            // Cancel leaves the document open and changed, which the next row could not start
            // from. The second close also shows that a cancelled question does not lose the saved
            // state: it asks again, and No still restores the file.
            if (answer == fw::IDCANCEL) {
                ASSERT_EQ(CPellamDoc::FindOpenDocumentByPath(path), doc) << "Cancel closed the document";
                ASSERT_NE(WindowOf(doc), nullptr);
                EXPECT_TRUE(doc->IsModified());
                // Closed with No as the user then does: back as saved.
                fw::MessageBoxService::QueueAnswer(fw::IDNO);
                const std::size_t asked = boxes.Log().size();
                Activate(doc);
                MenuItem(fw::ID_FILE_CLOSE)->trigger();
                Pump(20);
                EXPECT_EQ(BoxesSince(asked), QStringList{QStringLiteral("Save changes to %1?").arg(name)});
                EXPECT_TRUE(ReadFile(path) == saved) << "No after Cancel did not give the file back";
            }
            // After No or Yes the program is gone, and the rest of this row and the next rows need
            // a running one.
            if (close.endsProgram && answer != fw::IDCANCEL) {
                EXPECT_EQ(app->m_pMainWnd, nullptr) << "the program did not end";
                Restart();
            } else if (close.endsProgram) {
                MenuItem(cmd::CloseAll)->trigger(); // the macros' windows
                Pump(10);
            }
            // The next row's macros and clients take the first open document, so one left over
            // from this row would receive their changes.
            ASSERT_EQ(CPellamDoc::FindOpenDocumentByPath(path), nullptr) << "the document stayed open";
            ASSERT_TRUE(DataWindowList::All().empty()) << "a window stayed open";
        }
    }
}

// One test for each save path, by its index. The name counts from 1, so savepath1 is parameter 0.
INSTANTIATE_TEST_SUITE_P(AsLastSavedTable, AsLastSavedRows, ::testing::Range(0, AsLastSavedRows::SavePathCount()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "savepath" + std::to_string(info.param + 1);
                         });

} // namespace as_last_saved
