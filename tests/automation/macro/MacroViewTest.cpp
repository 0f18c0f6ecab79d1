// The macro editor: colouring as the user types and the Macro commands' enable rules.
#include "tests/automation/macro/MacroFixture.h"

#include "platform/framework/base/CmdUI.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using automation::CMacroDoc;
using automation::CMacroView;

namespace {

// An update target that keeps what the handler said.
class ProbeCmdUI : public fw::CCmdUI {
public:
    void Enable(fw::BOOL on) override { enabled = on != FALSE; }
    void SetCheck(int check) override { checked = check; }
    bool enabled = false;
    // Stays at -1 when the handler never calls SetCheck, which keeps "not set" apart from 0,
    // unchecked.
    int checked = -1;
};

class MacroViewTest : public MacroFixture {
public:
    // Asks for a command's state through OnCmdMsg, as the framework's update pass would. If no
    // handler answers, the probe comes back with its defaults, disabled and -1.
    static ProbeCmdUI Update(CMacroView* view, fw::UINT id)
    {
        ProbeCmdUI ui;
        ui.m_nID = id;
        view->OnCmdMsg(id, fw::CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }

    struct Shown {
        QColor colour;
        bool bold;
    };
    // The colour and weight of the character at position.
    static Shown At(CMacroView* view, int position)
    {
        QTextCursor cursor(view->GetRichEditCtrl().widget()->document());
        // charFormat describes the character before the cursor, hence the step past it: for
        // position 0 the cursor stands at 1 and reports the first character.
        cursor.setPosition(position + 1);
        const QTextCharFormat f = cursor.charFormat();
        return {f.foreground().color(), f.fontWeight() >= QFont::Bold};
    }
    static QColor Colour(const CMacroView::TextStyle& s) { return gdi::ToQColor(s.colour); }
};

TEST_F(MacroViewTest, TypedKeywordTurnsBlueAndTakesItsCapitalisation)
{
    CMacroDoc* doc = NewMacro();
    CMacroView* view = doc->GetMacroView();
    // Clears the text a new macro starts with, so that the positions below count from the typed
    // "d".
    view->LoadText(QString());
    QTextEdit* edit = view->GetRichEditCtrl().widget();
    edit->setFocus();
    // Sends real key events to the edit, so the text is coloured and rewritten by the typing path
    // and not by LoadText.
    QTest::keyClicks(edit, QStringLiteral("dim x "));
    EXPECT_EQ(doc->GetText(), "Dim x ");
    EXPECT_EQ(At(view, 0).colour, Colour(CMacroView::kStyles[CMacroView::Keyword]));
    // In "Dim x " the keyword fills 0 to 2 and the space 3, so 4 is the name x, which has no
    // colour of its own.
    EXPECT_EQ(At(view, 4).colour, QColor(Qt::black));
}

TEST_F(MacroViewTest, ColouringOfEachTokenKind)
{
    // position is an index into text; rewritten is the whole text expected after colouring.
    // Capitalisation keeps the length, so the same position holds in both.
    struct Case {
        const char* what;
        QString text;
        int position;
        CMacroView::Style style;
        QString rewritten;
    };
    // Positions point inside the token, not at its start: in "a = 1 ' note" the apostrophe is at 6
    // and 8 is the "n", which shows that the style runs on past the mark.
    const Case cases[] = {
        {"function from the lists", "msgbox 1", 0, CMacroView::Function, "MsgBox 1"},
        {"number", "a = 12.5e3", 4, CMacroView::Number, "a = 12.5e3"},
        {"comment from its apostrophe", "a = 1 ' note", 8, CMacroView::Comment, "a = 1 ' note"},
        {"rem comments the rest of the line", "rem all of this", 10, CMacroView::Comment, "Rem all of this"},
        {"string closed", "x = \"abc\" + y", 6, CMacroView::String, "x = \"abc\" + y"},
        {"unclosed string to the end of its line", "x = \"abc\r\ny", 6, CMacroView::String, "x = \"abc\r\ny"},
        {"literal constants are bold", "x = nothing", 5, CMacroView::Constant, "x = Nothing"},
    };
    CMacroDoc* doc = NewMacro();
    CMacroView* view = doc->GetMacroView();
    for (const Case& c : cases) {
        // One view serves all cases; each load replaces the text of the case before.
        view->LoadText(c.text);
        EXPECT_EQ(doc->GetText(), c.rewritten) << c.what;
        const Shown shown = At(view, c.position);
        EXPECT_EQ(shown.colour, Colour(CMacroView::kStyles[c.style])) << c.what;
        EXPECT_EQ(shown.bold, CMacroView::kStyles[c.style].bold) << c.what;
    }
    view->LoadText(QStringLiteral("x = \"abc\r\ny"));
    EXPECT_EQ(At(view, 10).colour, QColor(Qt::black)) << "the unclosed string stops at its line";
}

TEST_F(MacroViewTest, MacroCommandsEnableRulesWhileRecording)
{
    CMacroDoc* recording = NewMacro();
    CMacroDoc* other = NewMacro();
    CMacroView* recView = recording->GetMacroView();
    CMacroView* otherView = other->GetMacroView();

    // With no recording under way, a macro can be recorded or run, but there is nothing to stop.
    EXPECT_TRUE(Update(otherView, ui::ID_MACRO_RECORD).enabled);
    EXPECT_TRUE(Update(otherView, ui::ID_MACRO_RUN).enabled);
    EXPECT_FALSE(Update(otherView, ui::ID_MACRO_STOP).enabled);

    // The command reaches the view of the active macro window.
    dynamic_cast<fw::CMDIChildWnd*>(recView->GetParentFrame())->MDIActivate();
    recView->OnRecordMacro();
    ASSERT_TRUE(ui::IsMacroRecording());
    // Recording goes into the macro whose window was activated, although the other one was opened
    // later; no new macro is made.
    ASSERT_EQ(ui::GetRecordingMacroDoc(), recording);
    EXPECT_TRUE(recView->IsRecording());

    struct Case {
        CMacroView* view;
        fw::UINT id;
        bool enabled;
        int checked;
    };
    // While one macro records, Run is off in both views, and Record and Stop stay on only in the
    // recording view. A checked value of -1 means that the check mark is not compared.
    const Case cases[] = {
        {recView, ui::ID_MACRO_RECORD, true, 1},    {otherView, ui::ID_MACRO_RECORD, false, 0},
        {recView, ui::ID_MACRO_RUN, false, -1},     {otherView, ui::ID_MACRO_RUN, false, -1},
        {recView, ui::ID_MACRO_STOP, true, -1},     {otherView, ui::ID_MACRO_STOP, false, -1},
        {recView, ui::ID_MACRO_USE_ACTIVE_WINDOW, true, 0},
    };
    for (const Case& c : cases) {
        const ProbeCmdUI ui = Update(c.view, c.id);
        EXPECT_EQ(ui.enabled, c.enabled) << c.id << (c.view == recView ? " recording view" : " other view");
        if (c.checked >= 0) {
            EXPECT_EQ(ui.checked, c.checked) << c.id;
        }
    }

    // The option is shared recorder state, so it shows both in IsUseActiveWindow and in the check
    // mark, which was 0 in the table above.
    recView->OnUseActiveWindow();
    EXPECT_TRUE(ui::IsUseActiveWindow());
    EXPECT_EQ(Update(recView, ui::ID_MACRO_USE_ACTIVE_WINDOW).checked, 1);

    recView->OnStopRecording();
    EXPECT_FALSE(ui::IsMacroRecording());
    // Stopping also switches the active-window option off, so it does not carry over into the next
    // recording.
    EXPECT_FALSE(ui::IsUseActiveWindow());
    EXPECT_FALSE(recView->IsRecording());
    EXPECT_TRUE(Update(otherView, ui::ID_MACRO_RUN).enabled);
}

TEST_F(MacroViewTest, RecordingDocumentClosedStopsRecordingAndClearsThePointer)
{
    automation::CMacroDoc* doc = StartRecording();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetMacroView()->IsRecording(), true);
    EXPECT_EQ(doc->GetIndent(), 6);
    doc->SetModifiedFlag(FALSE);
    // The document is not used after this call; the checks below ask the recorder instead, which
    // must no longer point to it.
    doc->OnCloseDocument();
    Pump();
    EXPECT_EQ(ui::GetRecordingMacroDoc(), nullptr);
    EXPECT_FALSE(ui::IsMacroRecording());
    // With no recording macro, a line is refused with false rather than written anywhere.
    EXPECT_FALSE(ui::RecordMacroLine(QStringLiteral("x")));
}

TEST_F(MacroViewTest, MacroFrameHasTheToolbarOfTheFourCommands)
{
    CMacroDoc* doc = NewMacro();
    auto* frame = dynamic_cast<automation::CMacroWnd*>(doc->GetMacroView()->GetParentFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetToolBar(), nullptr);
    std::vector<fw::UINT> ids;
    // Each action carries its command number in a property. An action without one, such as a
    // separator, would add a 0 and fail the comparison, which checks order and count as well.
    for (QAction* a : frame->GetToolBar()->actions())
        ids.push_back(a->property("fwCommandId").toUInt());
    EXPECT_EQ(ids, (std::vector<fw::UINT>{ui::ID_MACRO_STOP, ui::ID_MACRO_RECORD, ui::ID_MACRO_RUN,
                                          ui::ID_MACRO_USE_ACTIVE_WINDOW}));
}

} // namespace

// A long macro is coloured when it is loaded; an edit of one line afterwards changes the
// formats of that line only (Qt reports every format change as a change of its range).
TEST_F(MacroViewTest, AnEditRecoloursItsOwnLineOnly)
{
    CMacroDoc* doc = NewMacro();
    CMacroView* view = doc->GetMacroView();
    QString text;
    // The lines are numbered 0 to 2999, as the document's blocks are, so block 2999 is the last
    // one with text. Both %1 marks before the string and the one in the comment take the same
    // number.
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("dim x%1: x%1 = \"v\" ' line %1\r\n").arg(i);
    view->LoadText(text);
    QTextEdit* edit = view->GetRichEditCtrl().widget();
    QTextDocument* document = edit->document();
    const QTextBlock last = document->findBlockByNumber(2999);
    EXPECT_EQ(At(view, last.position()).colour, Colour(CMacroView::kStyles[CMacroView::Keyword]));
    EXPECT_EQ(At(view, last.position() + 25).colour, Colour(CMacroView::kStyles[CMacroView::Comment]));

    // A line from the middle has neighbours on both sides, so recolouring that spills either way
    // is noticed.
    const QTextBlock line = document->findBlockByNumber(1500);
    std::vector<std::pair<int, int>> changed;
    QObject listening; // the document may change again as the view closes, after this test
    // Connected only after loading, so the colouring of the whole text is not collected. The
    // listener is declared after the vector and thus destroyed first, which ends the connection
    // before the vector is gone.
    QObject::connect(document, &QTextDocument::contentsChange, &listening,
                     [&](int position, int, int added) { changed.emplace_back(position, position + added); });
    QTextCursor caret(document);
    caret.setPosition(line.position());
    edit->setTextCursor(caret);
    edit->setFocus();
    // The words go in at the start of the line, in front of its "dim", so the whole line behind
    // them shifts by nine characters.
    QTest::keyClicks(edit, QStringLiteral("msgbox 1 "));
    EXPECT_EQ(document->findBlockByNumber(1500).text().left(9), QStringLiteral("MsgBox 1 "));
    EXPECT_EQ(At(view, line.position()).colour, Colour(CMacroView::kStyles[CMacroView::Function]));
    // "MsgBox" fills 0 to 5 and the space 6, so 7 is the digit.
    EXPECT_EQ(At(view, line.position() + 7).colour, Colour(CMacroView::kStyles[CMacroView::Number]));
    // Without any reported change the loop below would check nothing and pass.
    ASSERT_FALSE(changed.empty());
    // Measured after the typing, so the length includes the nine new characters; it also counts
    // the line's closing break. The start has not moved, as nothing above the line was edited.
    const int lineEnd = line.position() + line.length();
    for (const auto& [from, to] : changed) {
        EXPECT_GE(from, line.position());
        EXPECT_LE(to, lineEnd);
    }
}
