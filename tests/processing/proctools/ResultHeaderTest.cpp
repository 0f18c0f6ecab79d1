// The header of a processing result tells how it was made whichever road ran the step: each
// step run from its window (recorded) and from that recording run by Macro > Execute Macro
// writes the same header, field by field but the time strings, with what it took over from
// its source. A result just written is not changed: its close asks nothing and leaves its
// bytes as written, by every road of closing.
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "documents/FileHeader.h"
#include "documents/HeaderParams.h"
#include "experiment/DocumentServices.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessDefaults.h"
#include "processing/improc/ppImProcBase.h"
#include "processing/improc/ppImProcIn.h"
#include "processing/improc/ppImProcOut.h"
#include "processing/improc/psImProc.h"
#include "tests/processing/proctools/ProcToolsFixture.h"
#include "ui/CommandIds.h"

#include <QAction>
#include <QDir>

namespace result_headers {

using namespace program_test;
using fw::UINT;

// With MakeSource's formula the pixels run from 1100 (frame 1, index 0) to 2537 (frame 2, index
// 191). The 1500 typed in the threshold step therefore falls inside the data, and the 0 and 3999
// typed in the histogram step enclose it.
constexpr int kW = 16, kH = 12, kFrames = 2;

// Searches the open data windows for the first one that shows the document. Null when no window
// shows it, so the callers test the answer before they use it.
CSplitFrame* WindowOf(CPellamDoc* doc)
{
    for (CSplitFrame* frame : DataWindowList::All())
        if (frame->GetDataDocument() == doc) return frame;
    return nullptr;
}

// The header of a file as it is on disk.
QByteArray HeaderOf(const QString& path)
{
    // A file shorter than a header gives a shorter array, and a file that could not be written
    // must not pass for a header; the test asserts the size before it reads fields.
    return ReadFile(path).left(qsizetype(FileHeader::kSize));
}

// The fields in which two headers differ, but the time strings.
QStringList DifferentFields(const QByteArray& a, const QByteArray& b)
{
    QStringList fields;
    // Unequal sizes end the comparison here, because the loops below index both arrays by the
    // length of the first.
    if (a.size() != b.size()) return {QStringLiteral("size")};
    const int32_t times[] = {DM_FILEDATE, DM_EXPERIMENTTIMELOCAL, DM_EXPERIMENTTIMEUTC};
    // One flag for each header byte that some listed field covers. The last loop uses it to
    // compare the bytes that no field covers.
    std::vector<bool> seen(std::size_t(a.size()), false);
    for (const HeaderParams::Field& f : HeaderParams::Fields()) {
        using FT = HeaderParams::FieldType;
        // The bytes of one element: a text field has its own width, and the types not named here
        // take 4.
        const std::size_t size = f.type == FT::Text                            ? f.width
                                 : f.type == FT::Int8                          ? 1
                                 : f.type == FT::Int16 || f.type == FT::UInt16 ? 2
                                 : f.type == FT::Float64                       ? 8
                                                                               : 4;
        // An array field reaches from its first element to the end of its last, gaps included: 3
        // elements of 2 bytes at a stride of 4 span 2 * 4 + 2 = 10 bytes.
        const std::size_t bytes = f.count > 1 ? std::size_t(f.count - 1) * f.stride + size : size;
        if (f.offset >= std::size_t(a.size())) continue; // a camera field the file's list leaves out
        // A field that begins inside the header but runs past its end is compared only up to the
        // end.
        const std::size_t end = std::min<std::size_t>(f.offset + bytes, std::size_t(a.size()));
        // The bytes are marked before the time fields are skipped. Marked after the skip, a
        // differing time would come back as a differing unnamed byte.
        for (std::size_t i = f.offset; i < end; ++i)
            seen[i] = true;
        if (std::find(std::begin(times), std::end(times), f.id) != std::end(times)) continue;
        if (a.mid(qsizetype(f.offset), qsizetype(end - f.offset)) !=
            b.mid(qsizetype(f.offset), qsizetype(end - f.offset)))
            fields << QStringLiteral("field %1 at %2").arg(f.id).arg(f.offset);
    }
    // Bytes no field names must agree too.
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!seen[std::size_t(i)] && a[i] != b[i]) fields << QStringLiteral("byte %1").arg(i);
    return fields;
}

// Starts the program with a saved source file and two folders, "window" and "macro", so that both
// roads can write a result of the same file name.
class ResultHeaders : public ScriptedProgramTest
{
protected:
    void SetUp() override
    {
        ScriptedProgramTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the program is used.
        if (HasFatalFailure()) return;
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("window"))));
        ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("macro"))));
        source = MakeSource();
        ASSERT_FALSE(source.isEmpty());
        fw::MessageBoxService::ClearLog();
    }
    void TearDown() override
    {
        // A step that stopped half way can leave its sheet or the Image Math frame up. Both are
        // closed before the base class takes the program down.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = dynamic_cast<CpsImProc*>(fw::CWnd::FromHandlePermanent(w)); s && w->isVisible())
                s->PressButton(fw::IDCANCEL);
        if (CpProcMathFrame* f = CpProcMathFrame::Current()) f->SendMessage(fw::WM_CLOSE);
        Pump(10);
        ScriptedProgramTest::TearDown();
    }

    // A source that says how it was taken: exposure, accumulations, temperature and the
    // background it was corrected with, saved by the program.
    QString MakeSource()
    {
        const QString path = WriteFile(folder, QStringLiteral("a.kxd"), kW, kH, kFrames, X_UINT16,
                                       [](int f, int i) { return 1000 + 100 * f + 7 * i; });
        IDocumentServices* services = GetDocumentServices();
        // The file from WriteFile has only its size, type and version set. The camera fields are
        // added to the open document and reach the disk through DoSave.
        CPellamDoc* doc = services ? services->OpenDataFile(path) : nullptr;
        if (!doc) return {};
        doc->SetParamDouble(DM_EXPOSEC, 0.1);
        doc->SetParam(DM_ACCUMS, 3);
        doc->SetParamDouble(DM_DETTEMPERATURE, -20.0);
        // The length 6 counts the characters of "bg.kxd" without the ending zero; the test later
        // reads the same 6 bytes back from the result's header.
        doc->SetParamString(DM_BACKSUBNAME, "bg.kxd", 6);
        // The outcome is kept so that the document is closed whether or not the save worked. An
        // empty path then tells SetUp of the failure.
        const bool saved = doc->DoSave(path, TRUE) != FALSE;
        doc->OnCloseDocument();
        return saved ? path : QString();
    }

    // Setting the text moves no focus, so the notice an edit sends when it loses the focus is sent
    // by hand, with the id and code in wParam and the control in lParam.
    static void Type(fw::CPropertyPage* page, UINT id, const QString& text)
    {
        page->GetSheet()->SetActivePage(page);
        page->SetDlgItemText(id, text);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                          reinterpret_cast<fw::LPARAM>(page->GetControl(id)));
    }
    static void Click(fw::CPropertyPage* page, UINT id)
    {
        page->GetSheet()->SetActivePage(page);
        page->ClickControl(id);
    }

    QString source;
};

// One step run from its window into `out`; false when its window did not come.
using Step = std::function<bool(const QString& source, const QString& out)>;

// Runs one image processing step as a user would: menu item, input name, output name, the settings
// made by `drive`, Apply, Cancel. False when the menu item is missing or disabled, when no sheet
// came up, or when the Apply press was not taken.
bool RunImProcSheet(UINT command, const std::function<void(CppImProcBase*)>& drive, const QString& source,
                    const QString& out)
{
    QAction* item = MenuItem(command);
    if (!item || !item->isEnabled()) return false;
    item->trigger();
    Pump(10);
    CpsImProc* sheet = nullptr;
    // The menu item hands back no sheet, so it is looked for among the visible top-level windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = dynamic_cast<CpsImProc*>(fw::CWnd::FromHandlePermanent(w)); s && w->isVisible())
            sheet = s;
    if (!sheet) return false;
    auto type = [](fw::CPropertyPage* page, UINT id, const QString& text) {
        page->GetSheet()->SetActivePage(page);
        page->SetDlgItemText(id, text);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), fw::EN_KILLFOCUS),
                          reinterpret_cast<fw::LPARAM>(page->GetControl(id)));
    };
    type(sheet->InputPage(), CppImProcIn::IDC_NAME, source);
    type(sheet->OutputPage(), CppImProcOut::IDC_NAME, out);
    // The functions given as `drive` work on the controls directly and do not bring up the
    // operation page themselves.
    sheet->SetActivePage(sheet->OperationPage());
    drive(sheet->OperationPage());
    // The answer is held until after Cancel, so that the sheet is gone before the next step looks
    // for its own.
    const bool applied = sheet->PressButton(fw::ID_APPLY_NOW);
    Pump(10);
    sheet->PressButton(fw::IDCANCEL);
    Pump(10);
    return applied;
}

TEST_F(ResultHeaders, EachStepsResultHasOneWholeHeaderOnBothRoadsAndItsCloseLeavesItsBytes)
{
    auto click = [](std::initializer_list<UINT> ids) {
        // The ids are copied because the array behind an initializer_list ends with the call,
        // while the returned function runs later, when its row is reached.
        std::vector<UINT> all(ids);
        return [all](CppImProcBase* p) {
            for (UINT id : all)
                p->ClickControl(id);
        };
    };
    auto sheet = [](UINT command, std::function<void(CppImProcBase*)> drive) -> Step {
        return [command, drive](const QString& in, const QString& out) {
            return RunImProcSheet(command, drive, in, out);
        };
    };
    // Image Math has its own frame with a page for each operand, the operation and the result, so
    // it does not go through RunImProcSheet. True says only that the window came; whether the run
    // worked shows in the script and the files checked afterwards.
    const Step imageMath = [](const QString& in, const QString& out) {
        MainFrame->SendMessage(fw::WM_COMMAND, CpProcMathFrame::kCommand, 0);
        Pump(10);
        CpProcMathFrame* frame = CpProcMathFrame::Current();
        CpProcMathSheet* s = frame ? frame->Sheet() : nullptr;
        if (!s) return false;
        Type(&s->pageA, 1851, in);
        Click(&s->pageOp, 1963); // subtraction
        Click(&s->pageB, 1841);  // a constant
        Type(&s->pageB, 1905, QStringLiteral("100"));
        Type(&s->pageC, 1913, out);
        s->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(12321, fw::BN_CLICKED), 0);
        Pump(10);
        frame->SendMessage(fw::WM_CLOSE);
        Pump(10);
        return true;
    };
    const struct Row
    {
        const char* name;
        // Takes the source path and the result path, so the same row could write to any folder.
        Step step;
        bool takesOver; // the result takes the source's camera fields over
    } rows[] = {
        {"Image Math", imageMath, true},
        {"Smoothing (low pass)", sheet(32834, click({118})), true},
        {"Sobel", sheet(32827, click({110})), true},
        {"Binning and Skipping",
         sheet(32823,
               [](CppImProcBase* p) {
                   p->SetDlgItemText(458, QStringLiteral("2"));
                   p->SetDlgItemText(473, QStringLiteral("2"));
               }),
         true},
        {"Threshold and Clipping",
         sheet(32825,
               [](CppImProcBase* p) {
                   p->ClickControl(119);
                   p->SetDlgItemText(456, QStringLiteral("1500"));
               }),
         true},
        {"Histogram",
         sheet(32828,
               [](CppImProcBase* p) {
                   p->ClickControl(124);
                   p->SetDlgItemText(457, QStringLiteral("0"));
                   p->SetDlgItemText(483, QStringLiteral("3999"));
                   p->SetDlgItemText(472, QStringLiteral("400"));
               }),
         false},
        {"Cross Section", sheet(32826, click({1877, 1881})), true},
    };
    const struct Close
    {
        const char* name;
        std::function<void(CPellamDoc*)> close;
        // Set for a road that ends the whole program, after which the test has to start it again
        // for the rows that follow.
        bool endsProgram = false;
    } closes[] = {
        {"File > Close",
         [](CPellamDoc* doc) {
             // File > Close acts on the active window, so the result's window is brought to the
             // front first.
             if (CSplitFrame* w = WindowOf(doc)) MainFrame->MDIActivate(w);
             Pump(10);
             MenuItem(fw::ID_FILE_CLOSE)->trigger();
         }},
        {"the close box",
         [](CPellamDoc* doc) {
             if (CSplitFrame* w = WindowOf(doc)) w->SendMessage(fw::WM_CLOSE);
         }},
        {"Window > Close All", [](CPellamDoc*) { MenuItem(cmd::CloseAll)->trigger(); }},
        {"File > Exit", [](CPellamDoc*) { MenuItem(fw::ID_APP_EXIT)->trigger(); }, true},
    };

    int n = 0;
    for (const Row& row : rows) {
        // The roads take turns over the rows: rows 0 to 3 use roads 0 to 3, row 4 starts again at
        // road 0. File > Exit thus falls to row 3, Binning and Skipping, and the later rows run in
        // a program started anew.
        const Close& close = closes[std::size_t(n) % std::size(closes)];
        SCOPED_TRACE(std::string(row.name) + ", closed by " + close.name);
        // Both results have the same file name and differ only in folder. The Image Math formula
        // in the header ends with that name, so different names would make the two headers differ.
        const QString name = QStringLiteral("out%1.kxd").arg(++n);
        const QString byWindow = folder.filePath(QStringLiteral("window/") + name);
        const QString byMacro = folder.filePath(QStringLiteral("macro/") + name);

        ui::ResetRecorderStateForTests();
        ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
        ASSERT_TRUE(row.step(source, byWindow));
        QString script = StopRecordingLines();
        // Without the path in the script the replacement below would change nothing, and the macro
        // would write the window's result a second time.
        ASSERT_TRUE(script.contains(byWindow)) << script.toStdString();
        script.replace(byWindow, byMacro).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        const QString macroFile = folder.filePath(QStringLiteral("step%1.vbs").arg(n));
        {
            // The inner block closes the file, and so flushes it, before the macro is read from
            // disk.
            QFile f(macroFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(script.toUtf8());
        }
        ASSERT_TRUE(ExecuteMacro(macroFile));
        Pump(10);

        const QByteArray window = HeaderOf(byWindow), macro = HeaderOf(byMacro);
        // Both sizes are asserted before the span below is made over kSize bytes of the array.
        ASSERT_EQ(window.size(), qsizetype(FileHeader::kSize));
        ASSERT_EQ(macro.size(), qsizetype(FileHeader::kSize));
        EXPECT_EQ(DifferentFields(window, macro).join(QStringLiteral(", ")).toStdString(), "");
        const auto header = FileHeader::FromBytes(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(window.constData()), FileHeader::kSize));
        ASSERT_TRUE(header);
        // The text is read up to its first zero byte; for the first row it is "a.kxd - 100 =
        // out1.kxd".
        if (std::string(row.name) == "Image Math")
            EXPECT_EQ(window.mid(200, 80).constData(), "a.kxd - 100 = " + name.toStdString())
                << "the formula";
        if (row.takesOver) {
            EXPECT_FLOAT_EQ(header->Get<float>(10), 0.1f) << "the source's exposure";
            EXPECT_EQ(window.mid(1752, 6), QByteArray("bg.kxd")) << "the source's background";
        }

        // Just written: not changed, and closed by any road it keeps its bytes.
        const QString paths[] = {byWindow, byMacro};
        QByteArray before[2];
        for (int k = 0; k < 2; ++k) {
            // Both roads leave their result open, which is what lets its close be tested.
            CPellamDoc* doc = CPellamDoc::FindOpenDocumentByPath(paths[k]);
            ASSERT_NE(doc, nullptr) << paths[k].toStdString();
            EXPECT_FALSE(doc->IsModified()) << paths[k].toStdString();
            before[k] = ReadFile(paths[k]);
        }
        // Messages logged before this point belong to the step and the macro; only later ones
        // count as questions of the close.
        const std::size_t asked = boxes.Log().size();
        // Each document is looked up again, since Close All or Exit for the first path can already
        // have closed the second.
        for (const QString& path : paths)
            if (CPellamDoc* doc = CPellamDoc::FindOpenDocumentByPath(path)) {
                // Queued answers keep an unexpected question from holding up the test. The
                // question still lands in the log, where it is found by the result's file name.
                for (int k = 0; k < 3; ++k)
                    fw::MessageBoxService::QueueAnswer(fw::IDNO);
                close.close(doc);
                Pump(10);
            }
        QStringList shown;
        // The recording's own macro window may ask at the exit; the results must not.
        for (std::size_t i = asked; i < boxes.Log().size(); ++i)
            if (boxes.Log()[i].text.contains(name)) shown << boxes.Log()[i].text;
        EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(paths[k]), nullptr) << paths[k].toStdString();
            // Compared inside EXPECT_TRUE so that a failure prints the path and not the bytes of
            // both files.
            EXPECT_TRUE(ReadFile(paths[k]) == before[k])
                << paths[k].toStdString() << " was written at its close";
        }
        // The exit has taken the main window away. The program is started again for the next row,
        // and the overwrite setting made in SetUp is made again.
        if (close.endsProgram) {
            EXPECT_EQ(app->m_pMainWnd, nullptr) << "the program did not end";
            ExitProgram(app);
            StartProgram(app);
            GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        }
        // The No answers not used by this row's close must not answer a question of the next row.
        // The test policy is switched on again after the reset.
        fw::MessageBoxService::Reset();
        fw::MessageBoxService::SetPolicyActive(true);
        app->CloseAllDocuments(TRUE);
        Pump(10);
    }
}

} // namespace result_headers
