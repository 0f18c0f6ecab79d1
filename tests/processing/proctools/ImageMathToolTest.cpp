// The Image Math tool in the program: Process > Image Math... opens it once, the pages take
// files, the operator and the output, Apply writes hand-computable results, bad input is
// refused with its message, a result a full disk refuses is told with the system's reason,
// and a recorded Apply replays through "Pellam32.ProcMath".
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "automation/macros/MacroDoc.h"
#include "documents/DmCmd.h"
#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"
#include "hardware/CommandEnable.h"
#include "platform/framework/dialogs/FileDialog.h"
#include "platform/win32/ErrorText.h"
#include "processing/ProcMathFrame.h"
#include "processing/ProcMathSheet.h"
#include "processing/ProcessDefaults.h"
#include "tests/automation/RunScript.h"
#include "tests/common/SmallDisk.h"
#include "tests/processing/proctools/ProcToolsFixture.h"
#include "ui/MacroRecorder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <cstring>

namespace {

using namespace program_test;
using fw::BN_CLICKED;
using fw::EN_KILLFOCUS;

// A 16-bit grey TIFF of w x h pixels, one strip, written byte by byte (little-endian).
QString WriteTiff(const QTemporaryDir& folder, const QString& name, int w, int h,
                  const std::function<double(int)>& pixel)
{
    // The length is given because the text ends in a zero byte, which belongs to the four-byte
    // TIFF signature and would be lost if the array were built from a plain C string.
    QByteArray bytes("II*\0", 4);
    auto u16 = [&bytes](uint32_t v) { bytes.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // Low half first, to keep the little-endian order: 0x00010002 becomes the bytes 02 00 01 00.
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // The pixels follow the 8-byte header directly and the directory comes after them. For 5 x 3
    // pixels that is 30 bytes of data and a directory at offset 38, which is even, as TIFF
    // requires.
    const uint32_t dataSize = uint32_t(w * h * 2), ifd = 8 + dataSize;
    u32(ifd);
    // Only the low 16 bits are kept, so the pixel function has to return values from 0 to 65535.
    for (int i = 0; i < w * h; ++i)
        u16(uint32_t(pixel(i)));
    // TIFF wants directory entries in ascending tag order, so a new tag has to go in at its place.
    // The strip offset is 8, matching the pixel data written right after the header.
    const std::pair<uint16_t, uint32_t> tags[] = {
        {256, uint32_t(w)}, {257, uint32_t(h)}, {258, 16},          {259, 1},        {262, 1},
        {273, 8},           {277, 1},           {278, uint32_t(h)}, {279, dataSize}, {339, 1}};
    u16(uint32_t(std::size(tags)));
    for (const auto& [tag, value] : tags) {
        // The sizes, the strip offset and the byte count are written as 32-bit values (type 4),
        // the rest as 16-bit ones (type 3).
        const bool shortValue = tag != 256 && tag != 257 && tag != 273 && tag != 278 && tag != 279;
        u16(tag);
        u16(shortValue ? 3 : 4);
        u32(1);
        // The value field is four bytes wide in both cases. A short one fills the first two and is
        // padded, so every entry stays 12 bytes long.
        if (shortValue)
            u16(value), u16(0);
        else
            u32(value);
    }
    // A next-directory offset of zero marks this as the only image.
    u32(0);
    const QString path = folder.filePath(name);
    QFile f(path);
    // An open failure or a short write gives an empty path, which the caller has to check before
    // using the file.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) return {};
    return path;
}

// f is the frame, counted from 1, and i the pixel index within it, counted from 0: A(1, 1) is 103
// and B(1, 1) is 0.5, so the first row of A - B continues with 102.5.
double A(int f, int i) { return 100 * f + 3 * i; }
// Gives fractions and negative values, such as -1 at B(1, 0), so a difference kept in an unsigned
// or integer type would come out wrong.
double B(int f, int i) { return (i % 4) * 1.5 - f; }

// Runs the tool inside the program. A test opens it by its command, fills the pages through their
// controls, applies, and then reads the written file, the open documents and the message box log.
// Most tests use the Type, Click and Apply helpers, which send the control messages directly; the
// two that follow a user's way use real key and mouse input instead.
class ImageMathTool : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        pathA = WriteFile(folder, QStringLiteral("a.kxd"), 4, 3, 2, X_UINT16, A);
        pathB = WriteFile(folder, QStringLiteral("b.kxd"), 4, 3, 2, X_FLOAT, B);
        // Turns the overwrite question off, so that an Apply onto an existing file does not depend
        // on an answer.
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        fw::MessageBoxService::ClearLog(); // the start-up's own notes
    }
    void TearDown() override
    {
        // A test may leave the tool open or close it itself, hence the null test. The frame is
        // closed and its messages are pumped before the base class takes the program down.
        if (CpProcMathFrame* f = CpProcMathFrame::Current()) f->SendMessage(fw::WM_CLOSE);
        Pump(10);
        ProgramTest::TearDown();
    }

    CpProcMathSheet* Open()
    {
        // Sent as a menu command to the main frame, so the program's own command handling opens
        // the tool. Returns null when no frame appeared, and callers assert on that.
        MainFrame->SendMessage(fw::WM_COMMAND, CpProcMathFrame::kCommand, 0);
        Pump(10);
        CpProcMathFrame* frame = CpProcMathFrame::Current();
        return frame ? frame->Sheet() : nullptr;
    }
    static void Type(fw::CPropertyPage& page, fw::UINT id, const QString& text)
    {
        // The page is brought to the front before its control is used. Setting the text alone is
        // not what a user's entry does: the kill-focus notification tells the page to take the
        // field over.
        page.GetSheet()->SetActivePage(&page);
        page.SetDlgItemText(id, text);
        page.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::WORD(id), EN_KILLFOCUS),
                         reinterpret_cast<fw::LPARAM>(page.GetControl(id)));
    }
    static void Click(fw::CPropertyPage& page, fw::UINT id)
    {
        page.GetSheet()->SetActivePage(&page);
        page.ClickControl(id);
    }
    // A - B into out: the pages driven through their controls.
    void SetUpSubtraction(CpProcMathSheet& s, const QString& out)
    {
        Type(s.pageA, 1851, pathA);
        Click(s.pageOp, 1963);
        // Switches input B from a constant to a file, which has to precede the file name typed
        // next. Control 1841 switches it back to a constant.
        Click(s.pageB, 1892);
        Type(s.pageB, 1874, pathB);
        // An empty name is allowed here and leaves the result without a file.
        Type(s.pageC, 1913, out);
    }
    // Goes straight to the sheet, whichever page is in front, and does not ask whether the button
    // is usable. ApplyUsable covers that in the user-driven tests.
    static void Apply(CpProcMathSheet& s) { s.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(12321, BN_CLICKED), 0); }
    static std::vector<double> Pixels(const QString& path) { return OpenPixels(path); }
    QStringList Messages() const
    {
        // Holds every text logged since the last clear, in order. Tests with several refusals
        // therefore look for a text with contains and do not count entries.
        QStringList texts;
        for (const auto& r : boxes.Log()) texts << r.text;
        return texts;
    }

    QString pathA, pathB;
};

TEST_F(ImageMathTool, TheCommandOpensOneToolAndIsOffWhileItIsOpen)
{
    ASSERT_TRUE(IsCommandEnabled(CpProcMathFrame::kCommand)) << "the flag is set at start-up";
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(IsCommandEnabled(CpProcMathFrame::kCommand));
    EXPECT_FALSE(CommandEnabledNow(CpProcMathFrame::kCommand));
    // Operands not given yet appear as bracketed letters, and a file name replaces its letter once
    // entered.
    EXPECT_EQ(s->Frame().FormulaText(), QStringLiteral("[A] + [B] = [C]"));
    // The absolute value takes one operand, so B disappears from the formula.
    Click(s->pageOp, 1941);
    EXPECT_EQ(s->Frame().FormulaText(), QStringLiteral("ABS([A]) = [C]"));
    // Closing the frame is what gives the command back; the pump lets the close finish before the
    // checks.
    s->Frame().SendMessage(fw::WM_CLOSE);
    Pump(10);
    EXPECT_EQ(CpProcMathFrame::Current(), nullptr);
    EXPECT_TRUE(IsCommandEnabled(CpProcMathFrame::kCommand));
}

TEST_F(ImageMathTool, ASubtractionAndAnAbsoluteValueGiveTheHandComputedResults)
{
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    const QString out = folder.filePath(QStringLiteral("diff.kxd"));
    SetUpSubtraction(*s, out);
    EXPECT_EQ(s->Frame().FormulaText(), QStringLiteral("a.kxd - b.kxd = diff.kxd"));
    Apply(*s);
    Pump(10);
    // A - B in float (uint16 against float gives at least a float): frame 1 starts 101, 99.5, ...
    const std::vector<double> want = {101, 102.5, 104, 105.5, 113, 114.5, 116, 117.5, 125, 126.5, 128, 129.5,
                                      202, 203.5, 205, 206.5, 214, 215.5, 217, 218.5, 226, 227.5, 229, 230.5};
    EXPECT_EQ(Pixels(out), want) << Messages().join(QLatin1Char('|')).toStdString();
    // The result became input A, and the output name is gone here and in the defaults.
    EXPECT_EQ(s->pageA.name, QStringLiteral("diff.kxd"));
    // Each further Apply in this test therefore needs a newly typed output name.
    EXPECT_FALSE(s->pageC.hasOutputName);
    QString stored;
    GetProcessDefaults()->GetStringParam(PRC_OUTFILENAME, stored);
    EXPECT_TRUE(stored.isEmpty());
    // Room for 80 characters and the terminator; the same size is passed to GetParamString below.
    char comment[81] = {};
    // The comment is read from the open result document, so this relies on the result still being
    // displayed.
    CPellamDoc* result = CPellamDoc::FindOpenDocumentByPath(out);
    ASSERT_NE(result, nullptr);
    result->GetParamString(DM_USERCOMMENT1, comment, 81);
    EXPECT_STREQ(comment, "a.kxd - b.kxd = diff.kxd");

    // Chained: ABS of the difference minus 110 (a constant first).
    Click(s->pageOp, 1963);
    // Input A is not typed again, because the first Apply already put diff.kxd there. Only B
    // changes, from a file to the constant 110.
    Click(s->pageB, 1841);
    Type(s->pageB, 1905, QStringLiteral("110"));
    const QString shifted = folder.filePath(QStringLiteral("shifted.kxd"));
    Type(s->pageC, 1913, shifted);
    Apply(*s);
    // The second Apply made shifted.kxd input A, so selecting the absolute value is enough for the
    // third run.
    Click(s->pageOp, 1941);
    const QString absolute = folder.filePath(QStringLiteral("abs.kxd"));
    Type(s->pageC, 1913, absolute);
    EXPECT_EQ(s->Frame().FormulaText(), QStringLiteral("ABS(shifted.kxd) = abs.kxd"));
    Apply(*s);
    Pump(10);
    const std::vector<double> got = Pixels(absolute);
    ASSERT_EQ(got.size(), want.size());
    // The shifted values lie on both sides of zero: 101 becomes -9 and then 9, while 230.5 becomes
    // 120.5. Exact comparison works because multiples of one half of this size are exact in a
    // float.
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], std::fabs(want[i] - 110)) << i;
}

TEST_F(ImageMathTool, BadInputIsRefusedWithItsMessage)
{
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    Type(s->pageA, 1851, pathA);
    // The number is followed by a letter. It must be refused as a whole and not read as 2.5. B
    // starts out as a constant, so no click is needed first.
    Type(s->pageB, 1905, QStringLiteral("2.5x"));
    Type(s->pageC, 1913, folder.filePath(QStringLiteral("never.kxd")));
    Apply(*s);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Invalid Constant Value")));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("never.kxd"))));

    // A 100 x 50 B against a 100 x 100 A: the mismatch on every page, and Apply refuses.
    const QString big = WriteFile(folder, QStringLiteral("big.kxd"), 100, 100, 1, X_UINT16, A);
    // Same width and frame count but half the height, so Y is the only dimension that differs.
    const QString half = WriteFile(folder, QStringLiteral("half.kxd"), 100, 50, 1, X_UINT16, A);
    Type(s->pageA, 1851, big);
    Click(s->pageB, 1892);
    Type(s->pageB, 1874, half);
    // The list type is written out because the three pages have different classes and are handled
    // through their common base.
    for (fw::CPropertyPage* page : std::initializer_list<fw::CPropertyPage*>{&s->pageA, &s->pageB, &s->pageC}) {
        s->SetActivePage(page);
        EXPECT_TRUE(page->GetDlgItemText(2313).startsWith(QStringLiteral("\nROI MISMATCH\n\n  File A\n Frames = 1\n    X = 100\n    Y = 100")))
            << page->GetDlgItemText(2313).toStdString();
    }
    Apply(*s);
    EXPECT_TRUE(Messages().contains(QStringLiteral("File B Must Have the Same X/Y/Frame Dimensions as File A")));

    // A start past its end stays on the page with its message.
    Type(s->pageA, 1856, QStringLiteral("50"));
    // Both values lie within the 100 pixels of the file, so only their order is wrong.
    Type(s->pageA, 1862, QStringLiteral("10"));
    Apply(*s);
    EXPECT_TRUE(Messages().contains(QStringLiteral("Invalid X Range: Start > End")));

    // The spins step within the file.
    s->pageA.Stepper(1864)->Step(+1);
    // The refused Apply left the typed 50 and 10 in place, so the end steps up from 10 to 11 and
    // the start below from 50 to 49.
    EXPECT_EQ(s->pageA.xEnd, 11u);
    s->pageA.Stepper(1857)->Step(-1);
    EXPECT_EQ(s->pageA.xStart, 49u);
}

TEST_F(ImageMathTool, AResultAFullDiskRefusesIsToldWithTheSystemsReasonAndNoWindowStandsForIt)
{
    // A small separate file system is filled up, so the write fails for a real lack of space and
    // not through a simulated error.
    lumetra::test::SmallDisk disk;
    // Mounting can be refused by the environment, in which case the test is skipped and not
    // failed.
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    ASSERT_TRUE(disk.Fill());
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    const QString out = disk.File(QStringLiteral("full.kxd"));
    SetUpSubtraction(*s, out);
    Apply(*s);
    Pump(10);
    // The expected text is built from the error code, so the test does not depend on the wording
    // of the system's message.
    const QString reason = QString::fromStdString(win32::SystemErrorText(win32::ERROR_DISK_FULL));
    bool told = false;
    // A box counts only if its text is the system's reason, its caption is the output path and its
    // kept flag is off.
    for (const auto& r : boxes.Log())
        if (r.text == reason && r.caption == out) told = !r.kept;
    EXPECT_TRUE(told) << Messages().join(QLatin1Char('|')).toStdString();
    // Only the filler may be left. Hidden files are listed too, so a partial or temporary file
    // would be noticed.
    EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{disk.FillerName()});
    for (fw::CDocument* d : fw::AfxGetApp()->GetDocManager()->GetDocuments())
        EXPECT_FALSE(d->GetTitle().startsWith(QLatin1String("full"), Qt::CaseInsensitive))
            << "a window stands in for the result";
    // A failed run leaves page A and the output name as they were.
    EXPECT_EQ(s->pageA.name, QStringLiteral("a.kxd"));
    // After a success the name is cleared, so keeping it here lets the user free some space and
    // apply again without retyping.
    EXPECT_TRUE(s->pageC.hasOutputName);
}

TEST_F(ImageMathTool, TheRecordedLinesReplayThroughProcMathToTheSameResult)
{
    // Recorder state outlives a single test. The expected text needs names numbered from Sheet1
    // and Obj1, so leftovers have to be cleared first.
    ui::ResetRecorderStateForTests();
    // Recording starts before the tool is opened, so its whole use falls within the recording.
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    const QString out = folder.filePath(QStringLiteral("rec.kxd"));
    SetUpSubtraction(*s, out);
    Apply(*s);
    Pump(10);
    const QString body = StopRecordingLines();
    // Ranges are written from 1 with both ends included, so 4 x 3 pixels in 2 frames give 1 to 4,
    // 1 to 3 and 1 to 2. The three paths are filled in by one arg call, which does not search an
    // inserted path for further placeholders.
    const QString expected = QStringLiteral(
        "Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.ProcMath\")\n"
        "Dim Obj1: Set Obj1 = CreateObject(\"Pellam32.ProcInput\") ' Create Input A\n"
        "Obj1.Value = \"%1\"\n"
        "Obj1.XStart = 1\nObj1.XEnd = 4\nObj1.YStart = 1\nObj1.YEnd = 3\nObj1.ZStart = 1\nObj1.ZEnd = 2\n"
        "Obj1.Datatype = X_UINT16\n"
        "Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcInput\") ' Create Input B\n"
        "Obj2.Value = \"%2\"\n"
        "Obj2.XStart = 1\nObj2.XEnd = 4\nObj2.YStart = 1\nObj2.YEnd = 3\nObj2.ZStart = 1\nObj2.ZEnd = 2\n"
        "Obj2.Datatype = X_FLOAT\n"
        "Sheet1.SetProcParam PRC_DISPLAYOUTPUT, 1 ' display the result\n"
        "Sheet1.Run Obj1, Obj2, IMAGEMATH_SUBTRACTION, \"%3\", X_FLOAT ' Run the math process\n")
                                 .arg(pathA, pathB, out);
    EXPECT_TRUE(body.contains(expected)) << body.toStdString();

    // Replayed into another file, the same pixels.
    const QString again = folder.filePath(QStringLiteral("again.kxd"));
    QString replay = expected;
    // Only the output path changes. Both inputs, the operator and the data type stay as recorded,
    // so equal pixels show that the recorded lines carry the full calculation.
    replay.replace(out, again);
    replay.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString shown;
    ASSERT_EQ(lumetra::test::RunVbScript(replay, &shown), com::S_OK) << shown.toStdString();
    Pump(10);
    EXPECT_EQ(Pixels(again), Pixels(out));
    // Two unreadable files would both give empty lists and compare equal, so the pixels must also
    // be there.
    EXPECT_FALSE(Pixels(out).empty());
}

TEST_F(ImageMathTool, AFileChosenWithBrowseWhileRecordingIsRecordedAsThePromptsVariable)
{
    ui::ResetRecorderStateForTests();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    const QString out = folder.filePath(QStringLiteral("browsed.kxd"));
    SetUpSubtraction(*s, out);
    // Input B again, this time through its browse button and the file prompt.
    bool answered = false;
    // The file prompt is modal: the Click that opens it does not return until it is closed. The
    // timer fires inside the prompt's own event loop and answers it from there.
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto* files = dynamic_cast<fw::CFileDialog*>(fw::CWnd::FromHandle(QApplication::activeModalWidget()));
        // Until the prompt is up the cast gives null, and the next tick 20 ms later tries again.
        if (!files) return;
        // Stopped before OK is pressed, so no further tick can act on a dialog that is closing.
        timer.stop();
        files->SetFileNameText(pathB);
        files->PressOK();
        answered = true;
    });
    timer.start();
    // The program's own file dialog, which records its line, shows only without the test policy.
    fw::MessageBoxService::SetPolicyActive(false);
    Click(s->pageB, 1870);
    // Back on at once, so that boxes raised by the later Apply are handled by the test policy
    // again.
    fw::MessageBoxService::SetPolicyActive(true);
    // Needed when the prompt never appeared, as the timer would otherwise still be running. It
    // comes before the assertion, which may leave the test early.
    timer.stop();
    ASSERT_TRUE(answered);
    EXPECT_EQ(s->pageB.path, pathB);
    // The name is inserted into the expected lines below, and an empty one would make them
    // meaningless.
    ASSERT_FALSE(s->pageB.browseVar.isEmpty());
    Apply(*s);
    Pump(10);
    const QString body = StopRecordingLines();
    const QString var = s->pageB.browseVar;
    EXPECT_TRUE(body.contains(QStringLiteral("Dim %1: %1 = ").arg(var))) << body.toStdString();
    // Input B is assigned from the variable, without quotes, so a replay uses whatever file its
    // prompt returns and not the path chosen now.
    EXPECT_TRUE(body.contains(QStringLiteral("Obj2.Value = %1\n").arg(var))) << body.toStdString();
    EXPECT_FALSE(Pixels(out).empty());
}

TEST_F(ImageMathTool, WithUseActiveWindowInputAIsRecordedAsTheActiveWindowsExpressions)
{
    // Opened before recording starts, so that a data window exists for the tool to take its input
    // from.
    ASSERT_NE(app->OpenDocumentFile(pathA), nullptr);
    Pump(20);
    ui::ResetRecorderStateForTests();
    ASSERT_TRUE(ui::OnRecordMacro(MainFrame));
    // Turned on for this recording and called a second time after the Apply, so the setting does
    // not carry over into later tests.
    ui::OnUseActiveWindow();
    CSplitFrame* window = nullptr;
    // Walks the list until GetDataWindowAt returns null and keeps the last window found.
    for (int n = 0; CSplitFrame* w = GetDataWindowAt(n); ++n) window = w;
    ASSERT_NE(window, nullptr);
    MainFrame->MDIActivate(window);
    Pump(10);
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    s->SetActivePage(&s->pageA);
    // Copies the active window's file and ranges into the front page, which is why page A is
    // activated just before.
    s->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CpProcMathSheet::kMouse, BN_CLICKED), 0);
    EXPECT_EQ(s->pageA.path, pathA) << "Mouse took the active window's file";
    Type(s->pageB, 1905, QStringLiteral("2"));
    Type(s->pageC, 1913, folder.filePath(QStringLiteral("active.kxd")));
    Apply(*s);
    Pump(10);
    ui::OnUseActiveWindow();
    const QString body = StopRecordingLines();
    // File, X and Y ranges and data type become expressions read from the active window at replay.
    // Input B is the constant 2, so its object has a value but no ranges and no data type.
    const QString expected = QStringLiteral(
        "' use Active Window for Input A\n"
        "Obj1.Value = Winds.GetActive.GetDocument.GetParam(DM_FILENAME)\n"
        "Obj1.XStart = Winds.GetActive.GetROI.Left\nObj1.XEnd = Winds.GetActive.GetROI.Right\n"
        "Obj1.YStart = Winds.GetActive.GetROI.Top\nObj1.YEnd = Winds.GetActive.GetROI.Bottom\n"
        // Mouse took the frame shown: the frames chosen are written as numbers.
        "Obj1.ZStart = 1\nObj1.ZEnd = 1\n"
        "Obj1.Datatype = Winds.GetActive.GetDocument.GetParam(DM_DATATYPE)\n"
        "Dim Obj2: Set Obj2 = CreateObject(\"Pellam32.ProcInput\") ' Create Input B\n"
        "Obj2.Value = 2\n"
        "Sheet1.SetProcParam PRC_DISPLAYOUTPUT, 1 ' display the result\n");
    EXPECT_TRUE(body.contains(expected)) << body.toStdString();
}

TEST_F(ImageMathTool, AnUnnamedResultIsStampedAndInputAKeepsItsFile)
{
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    SetUpSubtraction(*s, QString());
    EXPECT_EQ(s->Frame().FormulaText(), QStringLiteral("a.kxd - b.kxd = [C]"));
    Apply(*s);
    Pump(10);
    // An unnamed result cannot be looked up by path, so it is found as the document of the active
    // data window. Both casts give null if something else is in front.
    auto* window = dynamic_cast<fw::CFrameWnd*>(MainFrame->ActiveDataWindow());
    auto* result = window ? dynamic_cast<CPellamDoc*>(window->GetActiveDocument()) : nullptr;
    ASSERT_NE(result, nullptr) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(result->GetPathName().isEmpty());
    char comment[81] = {};
    result->GetParamString(DM_USERCOMMENT1, comment, 81);
    // The stamp is the formula as shown at Apply, so the missing output name stays as its
    // bracketed letter.
    EXPECT_STREQ(comment, "a.kxd - b.kxd = [C]");
    // The result has no file behind it: input A stays what the user gave, and nothing is said.
    EXPECT_TRUE(s->pageA.hasFile);
    // A result without a file has no path to chain from, unlike the named results in the other
    // tests, so page A must not be switched to it.
    EXPECT_EQ(s->pageA.path, pathA);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// The user's way through the window: the tool opened by its menu item, files and numbers
// typed, tabs and radio buttons clicked, Apply pressed with Enter and with the mouse. Apply is
// usable on every page however the user got there, and the results are A - 100 (long pixels,
// as the tool types a subtraction of 16-bit pixels) computed here from the pixels written.
TEST_F(ImageMathTool, ApplyIsUsableOnEveryPageAndWritesAMinus100)
{
    constexpr int kW = 6, kH = 4, kFrames = 2;
    // Values stay below 250 and some are under 100: frame 1 starts 211, 248, 35, and 35 - 100 is
    // -65. An unsigned result type would therefore show up as wrong pixels.
    auto pixel = [](int f, int i) { return double((37 * i + 211 * f) % 250); };
    const QString source = WriteFile(folder, QStringLiteral("frames.kxd"), kW, kH, kFrames, X_UINT16, pixel);
    QAction* item = MenuItem(CpProcMathFrame::kCommand);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    Pump(10);
    ASSERT_NE(CpProcMathFrame::Current(), nullptr);
    CpProcMathSheet& s = *CpProcMathFrame::Current()->Sheet();
    // Key presses go to the active window, so the tool has to be active before anything is typed.
    ASSERT_TRUE(ActivateWindowOf(s.GetSafeHwnd()));
    // The tab positions from left to right, as UserClickTab expects them.
    enum
    {
        kA,
        kOperation,
        kB,
        kC
    };

    EXPECT_TRUE(ApplyUsable(s)) << "page A at the start";
    UserType(s.pageA.GetControl(1851), source);
    // Leaving the edit with Tab is what makes the page read the file name, so hasFile can be
    // checked only after it.
    UserKey(Qt::Key_Tab);
    ASSERT_TRUE(s.pageA.hasFile) << Messages().join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(UserClickTab(s, kOperation));
    EXPECT_TRUE(ApplyUsable(s)) << "after the Operation tab";
    UserClick(s.pageOp.GetControl(1963));
    EXPECT_TRUE(ApplyUsable(s)) << "after Subtraction";
    ASSERT_TRUE(UserClickTab(s, kB));
    UserClick(s.pageB.GetControl(1841));
    UserType(s.pageB.GetControl(1905), QStringLiteral("100"));
    UserKey(Qt::Key_Tab);
    EXPECT_TRUE(ApplyUsable(s)) << "on B with its constant";
    ASSERT_TRUE(UserClickTab(s, kC));
    const QString first = folder.filePath(QStringLiteral("minus100.kxd"));
    UserType(s.pageC.GetControl(1913), first);
    UserKey(Qt::Key_Tab);
    EXPECT_TRUE(ApplyUsable(s)) << "on C with its name";
    ASSERT_TRUE(UserClickTab(s, kA));
    EXPECT_TRUE(ApplyUsable(s)) << "back on A";
    // A range edited, and Enter pressed in its edit: Apply runs on x 2..6.
    UserType(s.pageA.GetControl(1856), QStringLiteral("2"));
    EXPECT_TRUE(ApplyUsable(s)) << "after a range edit";
    EXPECT_EQ(s.Frame().FormulaText(), QStringLiteral("frames.kxd - 100 = minus100.kxd"));
    // Pressed with the focus still in the start edit, so Apply itself has to take over the typed
    // 2. If it did not, the result would be 6 columns wide and not 5.
    UserKey(Qt::Key_Return);
    Pump(10);
    ASSERT_TRUE(QFile::exists(first)) << Messages().join(QLatin1Char('|')).toStdString();

    std::vector<double> want;
    // The tool's x range 2..6 is 1..5 counted from zero, while rows are still kW pixels apart in
    // the source. That gives 5 x 4 pixels in 2 frames, 40 values.
    for (int f = 1; f <= kFrames; ++f)
        for (int y = 0; y < kH; ++y)
            for (int x = 1; x < kW; ++x)
                want.push_back(double(int32_t(pixel(f, y * kW + x)) - 100));
    EXPECT_EQ(OpenPixels(first), want);
    CPellamDoc* result = CPellamDoc::FindOpenDocumentByPath(first);
    ASSERT_NE(result, nullptr);
    int32_t type = 0;
    result->GetParam(DM_DATATYPE, type);
    // Read from the result document and not inferred from the pixels, since the same numbers could
    // also be stored as float.
    EXPECT_EQ(type, X_LONG);

    // The result is input A now; a name typed on C and Apply clicked from the Operation page.
    EXPECT_EQ(s.pageA.path, first);
    ASSERT_TRUE(UserClickTab(s, kC));
    const QString second = folder.filePath(QStringLiteral("minus200.kxd"));
    UserType(s.pageC.GetControl(1913), second);
    // No Tab key this time: changing the page has to take the typed name over, or Apply would run
    // without it.
    ASSERT_TRUE(UserClickTab(s, kOperation));
    ASSERT_TRUE(ApplyUsable(s));
    // A real mouse click on the button, where the fixture's Apply would only send its message.
    UserClick(s.GetButton(fw::ID_APPLY_NOW));
    Pump(10);
    // Subtraction and the constant 100 are still set, so each value drops by another 100. All 40
    // values are expected, so the earlier start at column 2 must not be applied again to the
    // already cropped result.
    std::vector<double> twice;
    for (double v : want)
        twice.push_back(v - 100);
    EXPECT_EQ(OpenPixels(second), twice) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
}

// A fresh start, a TIFF opened, the tool opened and Apply clicked at once (no B, no C): the
// empty constant is 0, the result A + 0 opens untitled, nothing is said about a file the
// program made itself, and page A keeps the TIFF.
TEST_F(ImageMathTool, ApplyAtOnceWithNoBAndNoOutputAddsZeroAndKeepsInputA)
{
    // Runs from 7 to 567, beyond 8 bits, and is never zero, so a truncated or blank image cannot
    // pass.
    auto pixel = [](int i) { return double(40 * i + 7); };
    const QString tiff = WriteTiff(folder, QStringLiteral("shot.tif"), 5, 3, pixel);
    ASSERT_FALSE(tiff.isEmpty());
    // Has to be open and active before the tool starts, because page A takes its file from the
    // active window at that moment.
    ASSERT_NE(app->OpenDocumentFile(tiff), nullptr);
    Pump(20);
    QAction* item = MenuItem(CpProcMathFrame::kCommand);
    ASSERT_TRUE(item && item->isEnabled());
    item->trigger();
    Pump(10);
    ASSERT_NE(CpProcMathFrame::Current(), nullptr);
    CpProcMathSheet& s = *CpProcMathFrame::Current()->Sheet();
    ASSERT_TRUE(ActivateWindowOf(s.GetSafeHwnd()));
    ASSERT_EQ(s.pageA.path, tiff) << "page A takes the active window's file";
    ASSERT_TRUE(ApplyUsable(s));
    UserClick(s.GetButton(fw::ID_APPLY_NOW));
    Pump(20);
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(s.pageA.path, tiff);
    // The edit shows the bare file name while the page keeps the full path.
    EXPECT_EQ(s.pageA.GetDlgItemText(1851), QStringLiteral("shot.tif"));
    auto* window = dynamic_cast<fw::CFrameWnd*>(MainFrame->ActiveDataWindow());
    auto* result = window ? dynamic_cast<CPellamDoc*>(window->GetActiveDocument()) : nullptr;
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->GetPathName().isEmpty()) << "an untitled result";
    std::vector<double> got;
    // GetPixel counts columns and rows from 1. Index 7 of the 5-wide image is column 3 of row 2.
    for (int i = 0; i < 15; ++i)
        got.push_back(GetPixel(result->GetFramePointer(1, FALSE), i % 5 + 1, i / 5 + 1));
    std::vector<double> want;
    for (int i = 0; i < 15; ++i)
        want.push_back(pixel(i));
    EXPECT_EQ(got, want);
}

TEST_F(ImageMathTool, WithDisplayResultOffNoResultWindowStaysOpen)
{
    // No window will be left to save the result from later, so saving is made automatic. It is set
    // before the tool opens, since a process copies the defaults when it is created.
    GetProcessDefaults()->SetLongParam(PRC_AUTOSAVE, PRCAS_AUTO);
    CpProcMathSheet* s = Open();
    ASSERT_NE(s, nullptr);
    Type(s->pageA, 1851, pathA);
    // The absolute value needs no input B, which keeps the run down to one file and one output.
    Click(s->pageOp, 1941);
    const QString out = folder.filePath(QStringLiteral("hidden.kxd"));
    Type(s->pageC, 1913, out);
    // The box starts checked, so a single click turns the display off.
    Click(s->pageC, 1912);
    EXPECT_FALSE(s->pageC.displayResult);
    Apply(*s);
    Pump(10);
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(out), nullptr);
    EXPECT_TRUE(QFile::exists(out)) << "saved as the output settings say";
    // Chaining works from the saved file here, as no open document stands behind the name.
    EXPECT_EQ(s->pageA.name, QStringLiteral("hidden.kxd")) << "and chained as input A";
}

} // namespace
