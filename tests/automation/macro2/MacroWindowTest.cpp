// The macro window and view as the main frame sees them: the stored placement of shown macro
// windows, running through the program's script host, and Run handing the frame what it ran.
#include "tests/automation/macro/MacroFixture.h"
#include "ui/WindowPlacement.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Tests the macro view and its window with macro files written to a temporary folder. Boxes are
// answered and logged by a scoped policy where a test expects them.
class MacroWindowTest : public MacroFixture {
protected:
    void TearDown() override
    {
        // The hooks are static and may hold lambdas that refer to a finished test's local
        // variables. They are cleared before the base fixture closes its windows.
        automation::CMacroView::SetFrameHooks({});
        MacroFixture::TearDown();
    }
    QString WriteMacro(const QString& name, const QString& text)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        return path;
    }
    // The folder and the macros in it are removed with the fixture object.
    QTemporaryDir dir;
};

} // namespace

TEST_F(MacroWindowTest, TheFirstMacroWindowColoursTheLanguagesOwnNames)
{
    automation::CMacroDoc* doc = NewMacro();
    ASSERT_NE(doc, nullptr);
    const automation::CMacroView* view = doc->GetMacroView();
    // Names only the language's own lists hold, not the short built-in fallback.
    for (const char* name : {" DateAdd ", " Chr ", " InStrRev "})
        EXPECT_TRUE(view->FunctionList().contains(QLatin1String(name))) << name;
    // The lists are searched with a space on both sides of the name, so a longer name that merely
    // contains it does not match.
    for (const char* name : {" vbCrLf ", " vbObjectError ", " True "})
        EXPECT_TRUE(view->ConstantList().contains(QLatin1String(name))) << name;
    // Clears the unsaved state so that closing raises no question.
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
}

TEST_F(MacroWindowTest, AShownMacroWindowKeepsItsPlacementAndAHiddenOneLeavesIt)
{
    // A child window counts as visible only if its parents are, so the main window has to be shown
    // first.
    main->ShowWindow(fw::SW_SHOW);
    automation::CMacroDoc* doc = NewMacro();
    ASSERT_NE(doc, nullptr);
    fw::CFrameWnd* frame = doc->GetMacroView()->GetParentFrame();
    ASSERT_TRUE(frame->IsWindowVisible());
    const QString entry = QString::fromLatin1(automation::CMacroWnd::kPlacementEntry);
    EXPECT_FALSE(app->GetProfileString(QStringLiteral("Windows"), entry).isEmpty()) << "written at the first show";

    CWindowPlacement moved;
    // Reads the whole placement first, so that only the normal rectangle differs when it is
    // applied.
    moved.GetFrom(frame);
    moved.normal = CWindowPlacement::Rect::From(QRect(40, 30, 300, 200));
    moved.ApplyTo(frame, true);
    CWindowPlacement shown;
    // Read back after the move, because the frame may not take the requested rectangle exactly.
    // The stored value is compared with what the window really had.
    shown.GetFrom(frame);
    doc->SetModifiedFlag(FALSE);
    doc->OnCloseDocument();
    Pump();
    CWindowPlacement stored;
    // Read after the close, so the entry holds the moved rectangle and not the one written at the
    // first show.
    ASSERT_TRUE(stored.Read(QStringLiteral("Windows"), entry));
    EXPECT_EQ(stored.normal, shown.normal);

    // A macro opened only to run stays hidden and changes nothing stored.
    const QString path = WriteMacro(QStringLiteral("hidden.vbs"), QStringLiteral("Sub Main()\r\nEnd Sub : Main\r\n"));
    automation::CMacroDoc* hidden = automation::CMacroDoc::OpenHidden(macros, path);
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->GetMacroView()->GetParentFrame()->IsWindowVisible());
    hidden->OnCloseDocument();
    Pump();
    CWindowPlacement again;
    ASSERT_TRUE(again.Read(QStringLiteral("Windows"), entry));
    // The hidden window was opened and closed in between, and the stored rectangle is still that
    // of the shown one.
    EXPECT_EQ(again.normal, stored.normal);
}

TEST_F(MacroWindowTest, RunFromTheViewFocusesTheLastDataWindowAndAddsTheMacroToTheRecentList)
{
    fw::ScopedMessageBoxPolicy policy{fw::IDOK};
    const QString path = WriteMacro(QStringLiteral("shown.vbs"), QStringLiteral("Sub Main()\r\n  MsgBox \"ran\"\r\nEnd Sub : Main\r\n"));
    auto* doc = dynamic_cast<automation::CMacroDoc*>(macros->OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    QStringList added;
    int asked = 0;
    // The first hook is asked for the data window to focus, and null means there is none. The
    // second receives the path of the macro that ran. Both count into local variables.
    automation::CMacroView::SetFrameHooks({[&]() -> fw::CWnd* {
                                               ++asked;
                                               return nullptr;
                                           },
                                           [&](const QString& p) { added << p; }});
    doc->GetMacroView()->OnRunMacro();
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log().front().text, "ran");
    EXPECT_EQ(added, QStringList{path});
    EXPECT_EQ(asked, 1);

    // Recording from the view asks again, so the user's next actions go to that window.
    doc->GetMacroView()->OnRecordMacro();
    EXPECT_EQ(asked, 2);
}

// Execute Macro opens the file hidden and runs it: nobody sees it, so it is not coloured,
// until a failing line shows the window.
TEST_F(MacroWindowTest, AMacroOpenedToRunIsColouredOnlyWhenAnErrorShowsIt)
{
    fw::ScopedMessageBoxPolicy policy{fw::IDOK};
    main->ShowWindow(fw::SW_SHOW);
    const QString path =
        WriteMacro(QStringLiteral("run.vbs"),
                   QStringLiteral("Sub Main()\r\n  Dim a\r\n  a = Nonsense(1)\r\nEnd Sub : Main\r\n"));
    automation::CMacroDoc* doc = automation::CMacroDoc::OpenHidden(macros, path);
    ASSERT_NE(doc, nullptr);
    QTextDocument* text = doc->GetMacroView()->GetRichEditCtrl().widget()->document();
    // Makes a new cursor on each call, so it sees the text as it is at that moment. At position 1,
    // charFormat describes the character before the cursor, the S of Sub.
    auto coloured = [text] {
        QTextCursor at(text);
        at.setPosition(1); // in "Sub"
        return at.charFormat().hasProperty(QTextFormat::ForegroundBrush);
    };
    EXPECT_FALSE(coloured());
    // The failing run is what shows the window, and the colouring comes with it. The same check
    // gives false before this line and true after it.
    EXPECT_TRUE(com::FAILED(doc->RunMacro()));
    EXPECT_TRUE(doc->GetMacroView()->GetParentFrame()->IsWindowVisible());
    EXPECT_TRUE(coloured());
}

TEST_F(MacroWindowTest, AScriptErrorIsReportedByTheHostWithItsLine)
{
    fw::ScopedMessageBoxPolicy policy{fw::IDOK};
    automation::CMacroDoc* doc = NewMacro();
    ASSERT_NE(doc, nullptr);
    doc->GetMacroView()->LoadText(QStringLiteral("Sub Main()\r\n  Dim a\r\n  a = Nonsense(1)\r\nEnd Sub : Main\r\n"));
    EXPECT_TRUE(com::FAILED(doc->RunMacro()));
    // The error line counts from 0 and the message counts from 1: the call of Nonsense is on the
    // third line, so they give 2 and 3.
    EXPECT_EQ(doc->GetErrorLine(), 2);
    ASSERT_FALSE(policy.Log().empty());
    EXPECT_TRUE(policy.Log().front().text.startsWith(QStringLiteral("Script error detected at line 3.")))
        << policy.Log().front().text.toStdString();
}
