// The print-window objects as scripts drive them in the program, and the window numbers
// they hand out.
#include "tests/fileinfo/FileInfoFixture.h"

#include "automation/documents/PrintWindow.h"
#include "tests/automation/RunScript.h"

using namespace fileinfo_test;
using documents::CPrintView;

namespace {

QString LineOf(CPrintView* view, int line)
{
    return view->GetRichEditCtrl().GetText().split(QStringLiteral("\r\n")).value(line);
}

} // namespace

// Adds nothing to the fixture; it only gives these tests their own suite name.
class PrintWindowTest : public FileInfoTest
{
};

TEST_F(PrintWindowTest, APrintOnANewWindowOpensItAndWritesTheLineInItsColour)
{
    QString shown;
    const com::HRESULT hr = lumetra::test::RunVbScript(
        QStringLiteral("Dim pw\r\nSet pw = CreateObject(\"Pellam32.PrintWindow\")\r\n"
                       "pw.Print 4, 3, 255, Array(\"ab\", 12)\r\n"
                       "If pw.Title <> \"Print Window\" Then Err.Raise 1001, , pw.Title\r\n"
                       "pw.Print 0, 3, -1, Array(\"x\")\r\n"
                       "pw.Print 2, 1, 0, Array()\r\n"),
        &shown);
    ASSERT_TRUE(com::SUCCEEDED(hr)) << shown.toStdString();
    ASSERT_EQ(CPrintView::GetViewCount(), 1);
    CPrintView* view = CPrintView::GetViewAt(0);
    EXPECT_EQ(LineOf(view, 0), QStringLiteral("  "));
    EXPECT_EQ(LineOf(view, 1), QString());
    EXPECT_EQ(LineOf(view, 2), QStringLiteral("x"));
    // The colour of the replaced line: -1 keeps its low 16 bits.
    fw::CRichEditCtrl ctrl = view->GetRichEditCtrl();
    // LineIndex turns the line number into a character offset, so the selection covers just the
    // "x".
    const long start = ctrl.LineIndex(2);
    ctrl.SetSel(start, start + 1);
    fw::CHARFORMAT cf;
    ctrl.GetSelectionCharFormat(cf);
    EXPECT_EQ(cf.crTextColor, gdi::COLORREF(0xFFFF));
}

TEST_F(PrintWindowTest, TheFirstLineWrittenIsRedAfterItsBlanks)
{
    ASSERT_TRUE(com::SUCCEEDED(lumetra::test::RunVbScript(QStringLiteral(
        "Dim pw\r\nSet pw = CreateObject(\"Pellam32.PrintWindow\")\r\npw.Print 4, 3, 255, Array(\"ab\", 12)\r\n"))));
    CPrintView* view = CPrintView::GetViewAt(0);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetRichEditCtrl().GetText(), QStringLiteral("\r\n\r\n    ab12"));
    fw::CRichEditCtrl ctrl = view->GetRichEditCtrl();
    const long start = ctrl.LineIndex(2);
    // Skips the 4 blanks and takes the 4 characters of "ab12", so only the written text is tested
    // for its colour.
    ctrl.SetSel(start + 4, start + 8);
    fw::CHARFORMAT cf;
    ctrl.GetSelectionCharFormat(cf);
    // A COLORREF keeps red in its lowest byte, so 255 is pure red.
    EXPECT_EQ(cf.crTextColor, gdi::COLORREF(255));
}

TEST_F(PrintWindowTest, AClosedWindowAnswersBlankAndCloseAllLeavesNone)
{
    // The loop reuses w, so the script drops its reference to the first two windows, yet Count
    // must still be 3: an open window does not depend on its script object. The window of pw was
    // closed before and is not counted.
    const QString script = QStringLiteral(
        "Dim pw, all, i, w\r\n"
        "Set pw = CreateObject(\"Pellam32.PrintWindow\")\r\n"
        "pw.Open\r\n"
        "If pw.GetHWnd() = 0 Then Err.Raise 1001\r\n"
        "If pw.GetRichEditWnd() = 0 Then Err.Raise 1002\r\n"
        "pw.Close\r\n"
        "If pw.GetHWnd() <> 0 Then Err.Raise 1003\r\n"
        "On Error Resume Next\r\n"
        "pw.SetFont \"Arial\", 10\r\n"
        "If Err.Number <> &H80040007 Then Err.Raise 1004\r\n"
        "On Error Goto 0\r\n"
        "For i = 1 To 3\r\n"
        "  Set w = CreateObject(\"Pellam32.PrintWindow\")\r\n"
        "  w.Open\r\n"
        "Next\r\n"
        "Set all = CreateObject(\"Pellam32.PrintWindows\")\r\n"
        "If all.Count <> 3 Then Err.Raise 1005\r\n"
        "If all(1).Title <> \"Print Window\" Then Err.Raise 1006\r\n"
        "all.CloseAll\r\n"
        "If all.Count <> 0 Then Err.Raise 1007\r\n");
    QString shown;
    const com::HRESULT hr = lumetra::test::RunVbScript(script, &shown);
    EXPECT_TRUE(com::SUCCEEDED(hr)) << shown.toStdString() << std::hex << hr;
    EXPECT_EQ(CPrintView::GetViewCount(), 0);
}

TEST_F(PrintWindowTest, WindowNumbersFindTheirLiveWindowAndAStaleNumberFindsNothing)
{
    com::ComPtr<automation::CPrintWindow> pw(new automation::CPrintWindow);
    ASSERT_EQ(pw->OpenWindow(), com::S_OK);
    com::Variant number;
    ASSERT_EQ(pw->Call(QStringLiteral("GetRichEditWnd"), {}, &number), com::S_OK);
    fw::CWnd* edit = fw::CWnd::FromWindowNumber(number.I4Val());
    ASSERT_NE(edit, nullptr);
    // The rich edit number belongs to the view itself, while GetHWnd gives the number of another
    // window around it.
    EXPECT_EQ(edit, static_cast<fw::CWnd*>(pw->Document()->GetView()));
    com::Variant frame;
    pw->Call(QStringLiteral("GetHWnd"), {}, &frame);
    EXPECT_NE(frame.I4Val(), number.I4Val());
    pw->Call(QStringLiteral("Close"));
    // Lets the close finish before the numbers are looked up again.
    Pump(20);
    EXPECT_EQ(fw::CWnd::FromWindowNumber(number.I4Val()), nullptr);
    EXPECT_EQ(fw::CWnd::FromWindowNumber(frame.I4Val()), nullptr);
    // A new window never takes an old number.
    ASSERT_EQ(pw->OpenWindow(), com::S_OK);
    com::Variant again;
    pw->Call(QStringLiteral("GetRichEditWnd"), {}, &again);
    // Greater than both old numbers, not just different from them: a script that kept a number can
    // then not reach a later window by mistake.
    EXPECT_GT(again.I4Val(), std::max(number.I4Val(), frame.I4Val()));
}

TEST_F(PrintWindowTest, OpenFileOnAnOpenWindowChangesNothingAndWrongArraysAreRefused)
{
    com::ComPtr<automation::CPrintWindow> pw(new automation::CPrintWindow);
    ASSERT_EQ(pw->OpenWindow(), com::S_OK);
    com::Variant ok;
    // The refusal comes back as a False result with S_OK, so a script sees a return value and no
    // runtime error.
    EXPECT_EQ(pw->Call(QStringLiteral("OpenFile"), {com::Variant(QStringLiteral("/nonexistent.prn"))}, &ok), com::S_OK);
    EXPECT_FALSE(ok.BoolVal());
    // The first three arguments have fitting types; the fourth is a plain string where Print wants
    // an array, and that alone causes the type mismatch.
    EXPECT_EQ(pw->Call(QStringLiteral("Print"), {com::Variant(std::int16_t(0)), com::Variant(std::int16_t(1)),
                                                 com::Variant(std::int32_t(0)), com::Variant(QStringLiteral("x"))}),
              com::DISP_E_TYPEMISMATCH);
    // Neither call may open a second window or close the first.
    EXPECT_EQ(CPrintView::GetViewCount(), 1);
}
