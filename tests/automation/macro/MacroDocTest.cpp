// The macro document's line operations, completion of the script, macro files and runs.
#include "tests/automation/macro/MacroFixture.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using automation::CMacroDoc;

namespace {

class MacroDocTest : public MacroFixture {
public:
    static QByteArray ReadFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Replaces the macro's text as a user would have typed it.
    static void SetText(CMacroDoc* doc, const QString& text) { doc->GetMacroView()->LoadText(text); }

    QTemporaryDir dir;
};

const QString kSix = QStringLiteral("      ");

QString NewMacroText()
{
    return QStringLiteral("Option Explicit\r\n"
                          "Sub Main()\r\n") +
           kSix + "Dim Pellam: Set Pellam = CreateObject(\"Pellam32.Pellam32App\")\r\n" + kSix +
           "Dim ExpVB: Set ExpVB = CreateObject(\"Pellam32.ExpSetup\")\r\n" + kSix +
           "Dim Docs: Set Docs = CreateObject(\"Pellam32.DocFiles\")\r\n" + kSix +
           "Dim Winds: Set Winds = CreateObject(\"Pellam32.DocWindows\")\r\n" +
           "' Do Not Edit Above This Line!\r\n" + "'" + QStringLiteral("<>").repeated(39) + "\r\n";
}

TEST_F(MacroDocTest, NewMacroSavedAtOnceEndsWithTheEndLineAndASecondSaveChangesNothing)
{
    CMacroDoc* doc = NewMacro();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->GetIndent(), 6);
    EXPECT_EQ(doc->GetText(), NewMacroText());

    const QString path = dir.filePath(QStringLiteral("new.vbs"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    const QByteArray expected =
        (NewMacroText() + kSix + "\r\n" + kSix + "End Sub : Main ' finish and run this script\r\n").toUtf8();
    EXPECT_EQ(ReadFile(path), expected);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(ReadFile(path), expected);
}

TEST_F(MacroDocTest, RecordingAfterASaveTurnsTheOldEndLineIntoAMarker)
{
    CMacroDoc* doc = NewMacro();
    const QString path = dir.filePath(QStringLiteral("again.vbs"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    doc->AppendLine(QStringLiteral("Winds.Cascade"));
    doc->AppendLine(QStringLiteral("Winds.Tile"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    const QString text = QString::fromUtf8(ReadFile(path));
    EXPECT_TRUE(text.endsWith(kSix + "' Script recording restarted here\r\n" + kSix + "Winds.Cascade\r\n" + kSix +
                              "Winds.Tile\r\n" + kSix + "\r\n" + kSix +
                              "End Sub : Main ' finish and run this script\r\n"))
        << qPrintable(text);
}

// A plain script (procedures, classes or script-level variables without a Sub Main) is
// already complete: wrapping it into a Sub Main would nest its procedures.
TEST_F(MacroDocTest, CompletionNeverWritesOverAUserLine)
{
    struct Case {
        const char* what;
        QString text;
        QString expected;
    };
    const QString end = kSix + "End Sub : Main ' finish and run this script\r\n";
    const QString sub = kSix + "Sub Main() ' auto-recorded macro script\r\n";
    const Case cases[] = {
        {"first statement keeps its line", "MsgBox 1\r\n", sub + "MsgBox 1\r\n" + kSix + "\r\n" + end},
        {"after Option Explicit and comments", "Option Explicit\r\n' mine\r\nMsgBox 1\r\n",
         "Option Explicit\r\n' mine\r\n" + sub + "MsgBox 1\r\n" + kSix + "\r\n" + end},
        {"an unterminated last line keeps its text", "Sub Main()\r\nMsgBox 1",
         "Sub Main()\r\nMsgBox 1\r\n" + end},
        {"a user's End Sub is left alone", "Sub Main()\r\nEnd Sub\r\nMain\r\n",
         "Sub Main()\r\nEnd Sub\r\nMain\r\n"},
        {"a user's End Sub at the end counts as the end", "Sub Main()\r\nMsgBox 1\r\nEnd Sub\r\n",
         "Sub Main()\r\nMsgBox 1\r\nEnd Sub\r\n"},
        {"a plain script with a function stays as it is", "Function f()\r\nf = 1\r\nEnd Function\r\nMsgBox f",
         "Function f()\r\nf = 1\r\nEnd Function\r\nMsgBox f"},
        {"a plain script with a sub and a class", "Sub S()\r\nEnd Sub\r\nClass C\r\nEnd Class\r\nS\r\n",
         "Sub S()\r\nEnd Sub\r\nClass C\r\nEnd Class\r\nS\r\n"},
        {"script-level variables stay at script level", "Private p\r\nPublic q\r\nMsgBox 1\r\n",
         "Private p\r\nPublic q\r\nMsgBox 1\r\n"},
        {"a comment naming sub main is no main", "' sub main\r\nFunction f()\r\nEnd Function\r\n",
         "' sub main\r\nFunction f()\r\nEnd Function\r\n"},
        {"an indented Sub Main of its own", "  Sub Main\r\nMsgBox 1\r\n",
         "  Sub Main\r\nMsgBox 1\r\n" + kSix + "\r\n" + end},
        {"End Sub in a comment or a string ends nothing", "' no End Sub\r\nMsgBox \"end sub\" : Rem end sub\r\n",
         "' no End Sub\r\n" + sub + "MsgBox \"end sub\" : Rem end sub\r\n" + kSix + "\r\n" + end},
        {"a user's End Sub after a colon counts as the end", "Sub Main() : MsgBox 1 : End Sub\r\nMain\r\n",
         "Sub Main() : MsgBox 1 : End Sub\r\nMain\r\n"},
    };
    for (const Case& c : cases) {
        CMacroDoc* doc = NewMacro();
        SetText(doc, c.text);
        EXPECT_TRUE(doc->FinishScript()) << c.what;
        EXPECT_EQ(doc->GetText(), c.expected) << c.what;
        doc->SetModifiedFlag(FALSE);
        doc->OnCloseDocument();
    }
}

TEST_F(MacroDocTest, BlankTextIsSavedUnchangedAndRunsNothing)
{
    CMacroDoc* doc = NewMacro();
    SetText(doc, QStringLiteral("\r\n   \r\n"));
    EXPECT_FALSE(doc->FinishScript());
    const QString path = dir.filePath(QStringLiteral("blank.vbs"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(ReadFile(path), QByteArray("\r\n   \r\n"));
    EXPECT_EQ(doc->RunMacro(), com::S_OK);
}

TEST_F(MacroDocTest, LineOperations)
{
    CMacroDoc* doc = NewMacro();
    SetText(doc, QStringLiteral("first\r\nsecond\r\n") + QString(200, QLatin1Char('x')) + "\r\n");
    EXPECT_EQ(doc->GetLineCount(), 4) << "the empty line after the last break counts";
    QString line;
    EXPECT_EQ(doc->GetLine(line, 1), "first\r\n");
    EXPECT_EQ(doc->GetLine(line, 4).size(), CMacroDoc::kMaxLineChars) << "the last complete line, cut to 127";
    EXPECT_EQ(doc->GetLine(line, 99).size(), CMacroDoc::kMaxLineChars);

    doc->InsertLine(1, QStringLiteral("replaced"), FALSE);
    EXPECT_EQ(doc->GetLine(line, 2), kSix + "replaced\r\n");
    EXPECT_EQ(doc->GetLineCount(), 4);

    struct IndentCase {
        int start;
        void (CMacroDoc::*step)();
        int expected;
    };
    const IndentCase indents[] = {{0, &CMacroDoc::Outdent, 0}, {6, &CMacroDoc::Outdent, 0}, {6, &CMacroDoc::Indent, 12}};
    for (const IndentCase& c : indents) {
        while (doc->GetIndent() > c.start)
            doc->Outdent();
        while (doc->GetIndent() < c.start)
            doc->Indent();
        (doc->*c.step)();
        EXPECT_EQ(doc->GetIndent(), c.expected);
    }
    for (int start : {0, 12}) {
        while (doc->GetIndent() > start)
            doc->Outdent();
        while (doc->GetIndent() < start)
            doc->Indent();
        doc->StartRecording();
        EXPECT_EQ(doc->GetIndent(), std::max(start, 6)) << "StartRecording from " << start;
        doc->StopRecording();
    }
}

TEST_F(MacroDocTest, DocumentWithoutViewDoesNothing)
{
    CMacroDoc doc;
    QString line;
    EXPECT_EQ(doc.GetLineCount(), 0);
    EXPECT_TRUE(doc.GetLine(line, 1).isEmpty());
    EXPECT_TRUE(doc.GetText().isEmpty());
    EXPECT_FALSE(doc.StartRecording());
    EXPECT_FALSE(doc.StopRecording());
}

TEST_F(MacroDocTest, MacroFilesAreUtf8AndOlderFilesReadAsWindows1252)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QString text;
    };
    const Case cases[] = {
        {"UTF-8", QByteArray("MsgBox \"\xC3\xA9\xE2\x82\xAC\"\r\n"), QStringLiteral("MsgBox \"\u00E9\u20AC\"\r\n")},
        {"Windows-1252", QByteArray("MsgBox \"\xE9\x80\"\r\n"), QStringLiteral("MsgBox \"\u00E9\u20AC\"\r\n")},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("enc.vbs"));
        WriteFile(path, c.bytes);
        auto* doc = dynamic_cast<CMacroDoc*>(macros->OpenDocumentFile(path));
        ASSERT_NE(doc, nullptr) << c.what;
        EXPECT_EQ(doc->GetText(), c.text) << c.what;
        const QString saved = dir.filePath(QStringLiteral("enc-saved.vbs"));
        ASSERT_TRUE(doc->OnSaveDocument(saved));
        EXPECT_TRUE(ReadFile(saved).contains(QByteArray("MsgBox \"\xC3\xA9\xE2\x82\xAC\""))) << c.what;
        doc->OnCloseDocument();
    }
}

TEST_F(MacroDocTest, ScriptErrorSelectsTheWordInItsLine)
{
    CMacroDoc* doc = NewMacro();
    SetText(doc, QStringLiteral("Sub Main()\r\n  Dim a\r\n  a = 1\r\n  a = 2\r\n  a = Nonsense(1)\r\nEnd Sub : Main\r\n"));
    fw::ScopedMessageBoxPolicy policy{fw::IDOK};
    EXPECT_NE(doc->RunMacro(), com::S_OK);
    EXPECT_EQ(doc->GetErrorLine(), 4);
    EXPECT_FALSE(policy.Log().empty()) << "the error was shown";
    long start = 0;
    long end = 0;
    doc->GetMacroView()->GetRichEditCtrl().GetSel(start, end);
    EXPECT_EQ(doc->GetMacroView()->GetRichEditCtrl().LineFromChar(start), 4);
}

TEST_F(MacroDocTest, RunningAMacroRunsMain)
{
    CMacroDoc* doc = NewMacro();
    SetText(doc, QStringLiteral("Sub Main()\r\n  MsgBox \"ran\"\r\n"));
    fw::ScopedMessageBoxPolicy policy{fw::IDOK};
    EXPECT_EQ(doc->RunMacro(), com::S_OK);
    ASSERT_EQ(policy.Log().size(), 1u);
    EXPECT_EQ(policy.Log().front().text, "ran");
}

} // namespace
