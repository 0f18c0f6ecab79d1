// Where real programs notice a difference from the language, in macros the program runs
// through Macro > Execute Macro: each macro's boxes, as they read.
#include "tests/app/e2e/ProgramFixture.h"

#include "platform/framework/docview/DocManager.h"
#include "platform/framework/docview/Document.h"

#include <QFileInfo>

namespace {

// Runs a macro as a user would and compares the text of the boxes it shows. RunMacroFile also
// reports what the run left behind: an open document, a question at Exit, or a changed file.
class LanguageMacro : public program_test::ScriptedProgramTest
{
protected:
    // What a macro file run through Execute Macro left behind.
    struct FileRun
    {
        QStringList shown;
        bool open = false;      // its document is still open
        bool asked = false;     // Exit asks to save something
        bool sameBytes = false; // the file as it was written
    };

    // Writes the text to a new file, runs it through Execute Macro and collects the outcome. The
    // order matters: the boxes are copied and the open documents looked up before SaveAllModified,
    // which could add a box of its own.
    FileRun RunMacroFile(const QString& text)
    {
        // Each run has its own file name. A macro that fails stays open, and a second run under
        // the same name would meet that document.
        const QString path = folder.filePath(QStringLiteral("plain%1.vbs").arg(++m_fileRuns));
        const QByteArray bytes = text.toUtf8();
        {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        // The log keeps growing during a test, so the boxes of this run are those from this index
        // on.
        const std::size_t before = boxes.Log().size();
        EXPECT_TRUE(program_test::ExecuteMacro(path));
        program_test::Pump(5);
        FileRun run;
        // A copy, not a reference, so its size can be compared with the log after SaveAllModified.
        const auto log = boxes.Log();
        for (std::size_t i = before; i < log.size(); ++i)
            run.shown << log[i].text;
        // Compared as files and not as strings, so a path written in another way still matches.
        for (fw::CDocument* doc : app->GetDocManager()->GetDocuments())
            run.open = run.open || QFileInfo(doc->GetPathName()) == QFileInfo(path);
        // Exit's question about unsaved documents comes first, before anything closes.
        EXPECT_TRUE(app->SaveAllModified());
        // One more box than in the copy means that the program asked about an unsaved document.
        run.asked = boxes.Log().size() != log.size();
        // Compares the file on disk with the bytes written above, which shows whether the run
        // saved over it.
        run.sameBytes = program_test::ReadFile(path) == bytes;
        return run;
    }

private:
    int m_fileRuns = 0;
};

// Each case is a one-box macro. A counter keeps the first value that failed the loop's test: 10 To
// 1 Step -3 runs through 10, 7, 4 and 1 and ends at -2. Going past 32767 turns an Integer into a
// Long. Empty acts as an empty string next to a string and as 0 next to a number, so Empty + "5"
// is the string 5 and Empty + 5 is the Integer 5.
TEST_F(LanguageMacro, LoopCountersEmptySumsRndAndMissingObjectsBehaveAsTheLanguage)
{
    const struct
    {
        // Used only in the message of a failed check, to name the case.
        const char* what;
        const char* macro;
        const char* shown;
    } cases[] = {
        {"counter after a loop", "For c = 1 To 3 : Next : MsgBox c", "4"},
        {"counter after a loop stepping down", "For c = 10 To 1 Step -3 : Next : MsgBox c", "-2"},
        {"counter after a loop that never runs", "For c = 5 To 1 : Next : MsgBox c", "5"},
        {"counter after Exit For", "For c = 1 To 3\r\nIf c = 2 Then Exit For\r\nNext : MsgBox c", "2"},
        {"counter after a fractional loop", "For c = 0.5 To 1.5 Step 0.5 : Next : MsgBox c", "2"},
        {"counter past the Integer range", "For c = 32766 To 32767 : Next : MsgBox c & \" \" & TypeName(c)",
         "32768 Long"},
        {"Empty plus a string", "Dim r : r = r + \"M\" : MsgBox r & \" \" & TypeName(r)", "M String"},
        {"a string plus Empty", "r = \"M\" + Empty : MsgBox r & \" \" & TypeName(r)", "M String"},
        {"Empty plus digits", "r = Empty + \"5\" : MsgBox r & \" \" & TypeName(r)", "5 String"},
        {"Empty plus an Integer", "r = Empty + 5 : MsgBox r & \" \" & TypeName(r)", "5 Integer"},
        {"a Double plus Empty", "r = 2.5 + Empty : MsgBox r & \" \" & TypeName(r)", "2.5 Double"},
        {"Empty plus Empty", "r = Empty + Empty : MsgBox r & \" \" & TypeName(r)", "0 Integer"},
        {"Null plus Empty", "r = Null + Empty : MsgBox TypeName(r)", "Null"},
        {"Rnd without Randomize", "MsgBox Rnd & \" \" & Rnd & \" \" & Rnd", "0.7055475 0.533424 0.5795186"},
        {"Rnd(0) repeats the last value", "x = Rnd : y = Rnd(0) : MsgBox (x = y) & \" \" & TypeName(y)",
         "True Single"},
        {"Rnd(-1)", "MsgBox Rnd(-1)", "0.224007"},
        {"Rnd(-n) reseeds repeatably",
         "a = Rnd(-7) : b = Rnd : c = Rnd : d = Rnd(-7) : e = Rnd : MsgBox (a = d) & \" \" & (b = e) & \" \" "
         "& (a = b)",
         "True True False"},
        {"Randomize n after Rnd(-1) repeats",
         "x = Rnd(-1) : Randomize 42 : a = Rnd : b = Rnd : x = Rnd(-1) : Randomize 42 : MsgBox (a = Rnd) & "
         "\" \" & "
         "(b = Rnd)",
         "True True"},
        {"Randomize with other numbers differs",
         "x = Rnd(-1) : Randomize 42 : a = Rnd : x = Rnd(-1) : Randomize 43 : MsgBox a = Rnd", "False"},
        {"a missing object",
         "On Error Resume Next : Set o = CreateObject(\"No.Such\") : MsgBox Err.Number & \" \" & "
         "Err.Description",
         "429 ActiveX component can't create object: 'No.Such'"},
    };
    // The result is compared as a list with one element, so an extra box, such as a script error,
    // fails the case too.
    for (const auto& c : cases)
        EXPECT_EQ(RunMacroText(QLatin1String(c.macro)), QStringList{QLatin1String(c.shown)}) << c.what;
}

// A Double becomes text with 15 significant digits, fixed while that needs at most 15
// integer digits and 15 decimals, else d.ddE+xx; a Single likewise with 7.
TEST_F(LanguageMacro, NumbersBecomeTextAsTheLanguageWritesThem)
{
    // The cases sit on both sides of the limits. 1/3 fits in 15 decimals and stays fixed, but 1/36
    // starts with 0.0 and would need 16, so it gets an exponent. 999999999999999.9 has 15 integer
    // digits, yet rounds to 1000000000000000 with 16, so it reads 1E+15. For a Single the limit is
    // 7: 0.0001234 just fits, while 12345678 does not.
    const struct
    {
        const char* what;
        const char* macro;
        // The length case checks the same text by counting: 2.77777777777778 has 16 characters and
        // E-02 has 4, which makes 20.
        const char* shown;
    } cases[] = {
        {"a quotient needing 16 decimals", "MsgBox 1/36", "2.77777777777778E-02"},
        {"a third", "MsgBox 1/3", "0.333333333333333"},
        {"two thirds, rounded", "MsgBox 2/3", "0.666666666666667"},
        {"a thirtieth", "MsgBox 1/30", "3.33333333333333E-02"},
        {"a negative quotient", "MsgBox -1/36", "-2.77777777777778E-02"},
        {"a small number with few digits", "MsgBox 0.0000123", "0.0000123"},
        {"CStr of 1E15", "MsgBox CStr(1E15)", "1E+15"},
        {"CStr of 1E16", "MsgBox CStr(1E16)", "1E+16"},
        {"CStr of 1E14", "MsgBox CStr(1E14)", "100000000000000"},
        {"CStr of 0.0001", "MsgBox CStr(0.0001)", "0.0001"},
        {"fifteen integer digits, rounded", "MsgBox CStr(123456789012345.6)", "123456789012346"},
        {"rounding that reaches 16 integer digits", "MsgBox CStr(999999999999999.9)", "1E+15"},
        {"sixteen digits", "MsgBox 2 ^ 53", "9.00719925474099E+15"},
        {"a sum with a binary remainder", "MsgBox 0.1 + 0.2", "0.3"},
        {"the last decimal place", "MsgBox CStr(1E-15) & \" \" & CStr(1.5E-15)", "0.000000000000001 1.5E-15"},
        {"a three-digit exponent", "MsgBox 1E100 & \" \" & 1E-100", "1E+100 1E-100"},
        {"concatenation", "MsgBox \"x = \" & 1/36", "x = 2.77777777777778E-02"},
        {"Len of the text", "MsgBox Len(1/36)", "20"},
        {"a Single", "MsgBox CSng(1/3) & \" \" & TypeName(CSng(1/3))", "0.3333333 Single"},
        {"a small Single", "MsgBox CSng(0.0001234) & \" \" & CSng(1/64)", "0.0001234 0.015625"},
        {"a Single past seven digits", "MsgBox CSng(12345678) & \" \" & CSng(1E-9)", "1.234568E+07 1E-09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunMacroText(QLatin1String(c.macro)), QStringList{QLatin1String(c.shown)}) << c.what;
}

// Dates written with a month's name, as en-US text has them, read as dates.
TEST_F(LanguageMacro, DateTextWithMonthNamesReadsAsTheLanguageReadsIt)
{
    // Results are written month first, with a time only where the text had one. The month must be
    // the full name or its usual short form, so Novem is refused, and the day must exist in that
    // month, so Nov 31 is no date. With CDate an impossible day raises error 13.
    const struct
    {
        const char* what;
        const char* macro;
        const char* shown;
    } cases[] = {
        {"DateValue, abbreviated with a comma", "MsgBox DateValue(\"Nov 1, 1963\")", "11/1/1963"},
        {"a Date", "MsgBox TypeName(DateValue(\"Nov 1, 1963\"))", "Date"},
        {"CDate, abbreviated without a comma", "MsgBox CDate(\"Nov 1 1963\")", "11/1/1963"},
        {"CDate, the full name with a comma", "MsgBox CDate(\"November 1, 1963\")", "11/1/1963"},
        {"CDate, the full name without a comma", "MsgBox CDate(\"November 1 1963\")", "11/1/1963"},
        {"the day first", "MsgBox CDate(\"1 Nov 1963\") & \" \" & CDate(\"1 November 1963\")",
         "11/1/1963 11/1/1963"},
        {"dashes and a two-digit year", "MsgBox CDate(\"1-Nov-63\")", "11/1/1963"},
        {"any case, with a time", "MsgBox CDate(\"nov 22, 1963 12:30 PM\")", "11/22/1963 12:30:00 PM"},
        {"the long date written back", "MsgBox CDate(FormatDateTime(#11/1/1963#, vbLongDate))", "11/1/1963"},
        {"a literal", "MsgBox #Nov 1, 1963# = #11/1/1963#", "True"},
        {"IsDate",
         "MsgBox IsDate(\"Sep 9, 2001\") & \" \" & IsDate(\"Nov 31, 1963\") & \" \" & IsDate(\"Novem 1, "
         "1963\")",
         "True False False"},
        {"an impossible day",
         "On Error Resume Next : d = CDate(\"Feb 30, 1963\") : MsgBox Err.Number & \" \" & Err.Description",
         "13 Type mismatch"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunMacroText(QLatin1String(c.macro)), QStringList{QLatin1String(c.shown)}) << c.what;
}

// Constructs found in published macros: a body on its header's line after the argument
// list, Array with many elements, month-day-year dates with dashes.
TEST_F(LanguageMacro, ConstructsOfPublishedMacrosRunAsTheLanguageRunsThem)
{
    // Builds Array(0, 1, ... 99), in which each element equals its index. UBound is then 99, and
    // a(64) and a(99) show that no element was lost or moved.
    QString hundred = QStringLiteral("a = Array(0");
    for (int i = 1; i < 100; ++i)
        hundred += QStringLiteral(", %1").arg(i);
    hundred += QStringLiteral(") : MsgBox UBound(a) & \" \" & a(64) & \" \" & a(99)");
    // The centring case works out as follows: for ab in a width of 7, x is 5, so the left side
    // gets 5\2 + 1 = 3 spaces and the right side 2. Dates with dashes are read month first, so
    // 1-2-03 is January 2, 2003, and a month-first day of 32 is no date.
    const struct
    {
        const char* what;
        // A QString here, unlike in the other tables, because the Array case is put together at
        // run time.
        QString macro;
        const char* shown;
    } cases[] = {
        {"a function on one line with its statements",
         QStringLiteral(
             "function center (s,n) x=n-len(s):center=space(x\\2+(x and 1))& s & space(x\\2):end "
             "function\r\nSub Main()\r\nMsgBox \"[\" & center(\"ab\", 7) & \"]\"\r\nEnd Sub : Main"),
         "[   ab  ]"},
        {"one-line procedures",
         QStringLiteral("function twice(x) twice = 2 * x : end function\r\nSub Main() MsgBox twice(21) : End "
                        "Sub : Main"),
         "42"},
        {"a sub whose body starts on its header's line",
         QStringLiteral(
             "Sub Show(a, b) MsgBox a & \"-\" & b\r\nEnd Sub\r\nSub Main()\r\nShow 1, 2\r\nEnd Sub : Main"),
         "1-2"},
        {"a class member whose body starts on its header's line",
         QStringLiteral(
             "Class Sq\r\nPublic Function Area(w) Area = w * w : End Function\r\n"
             "Public Property Get Side(w) Side = Sqr(w) : End Property\r\nEnd Class\r\n"
             "Sub Main()\r\nSet q = New Sq : MsgBox q.Area(3) & \" \" & q.Side(16)\r\nEnd Sub : Main"),
         "9 4"},
        {"Array with 100 elements", hundred, "99 64 99"},
        {"a date literal with dashes",
         QStringLiteral("MsgBox #12-15-1990# & \" \" & (#12-15-1990# = #12/15/1990#)"), "12/15/1990 True"},
        {"date text with dashes",
         QStringLiteral("MsgBox CDate(\"12-15-1990\") & \" \" & TypeName(CDate(\"12-15-1990\")) & \" \" & "
                        "DateValue(\"1-2-03\")"),
         "12/15/1990 Date 1/2/2003"},
        {"IsDate of dashes",
         QStringLiteral("MsgBox IsDate(\"12-15-1990\") & \" \" & IsDate(\"12-32-1990\") & \" \" & "
                        "IsDate(\"1990-12-15\")"),
         "True False True"},
    };
    // The boxes are joined by line breaks, so a second box would show up as a difference in the
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(RunMacroText(c.macro).join(QLatin1Char('\n')).toStdString(), c.shown) << c.what;
}

// A file with procedures, classes or script-level variables and no Sub Main of its own runs
// as it stands: its top-level statements once, in their order. Statement-only files and
// files with their own Sub Main are completed as before. A run never touches the file, and
// nothing is left for Exit to ask about.
TEST_F(LanguageMacro, PlainScriptFilesRunAsTheyStandAndKeepTheirBytes)
{
    // The macros differ in what they hold: procedures, a class, script-level variables, bare
    // statements or their own Sub Main. Two of them mention sub main or End Sub only in a comment
    // or a string, which must not be taken for real code.
    const struct
    {
        const char* what;
        const char* macro;
        // For a macro with several boxes, the texts in the order shown, separated by \n.
        const char* shown;
    } cases[] = {
        {"a function and a statement",
         "function twice(x)\r\n   twice = 2 * x\r\nend function\r\nMsgBox twice(21)\r\n", "42"},
        {"subs and statements, in their order",
         "Sub Say(t)\r\n  MsgBox t\r\nEnd Sub\r\nSay \"one\"\r\nMsgBox \"two\"\r\nSay \"three\"",
         "one\ntwo\nthree"},
        {"a function called above it, the last line unterminated",
         "MsgBox Twice(5)\r\nFunction Twice(x)\r\n  Twice = 2 * x\r\nEnd Function", "10"},
        {"a class",
         "Class Counter\r\n  Private n\r\n  Public Sub Add()\r\n    n = n + 1\r\n  End Sub\r\n"
         "  Public Property Get Value()\r\n    Value = n\r\n  End Property\r\nEnd Class\r\n"
         "Dim c : Set c = New Counter\r\nc.Add : c.Add\r\nMsgBox c.Value\r\n",
         "2"},
        {"Option Explicit and a script-level variable",
         "Option Explicit\r\nPublic total\r\nSub AddTo(n)\r\n  total = total + n\r\nEnd Sub\r\n"
         "AddTo 2 : AddTo 3\r\nMsgBox total\r\n",
         "5"},
        {"a private variable among statements only",
         "Private greeting\r\ngreeting = \"hi\"\r\nMsgBox greeting\r\n", "hi"},
        {"a comment naming a sub main",
         "' no sub main here\r\nFunction One()\r\n  One = 1\r\nEnd Function\r\nMsgBox One()\r\n", "1"},
        {"statements only", "Dim a : a = 6 * 7\r\nMsgBox a\r\n", "42"},
        {"statements only, End Sub in a comment and a string",
         "' no End Sub is needed here\r\nMsgBox \"end sub\"\r\n", "end sub"},
        {"its own Sub Main among other procedures",
         "Sub Main()\r\n  MsgBox Twice(4)\r\nEnd Sub\r\nFunction Twice(x)\r\n  Twice = 2 * x\r\nEnd "
         "Function\r\n"
         "Main\r\n",
         "8"},
    };
    // A successful run must leave no trace: the right boxes in the right order, the document
    // closed, nothing to save and the file unchanged.
    for (const auto& c : cases) {
        const FileRun run = RunMacroFile(QLatin1String(c.macro));
        EXPECT_EQ(run.shown.join(QLatin1Char('\n')).toStdString(), c.shown) << c.what;
        EXPECT_FALSE(run.open) << c.what << ": closed after its run";
        EXPECT_FALSE(run.asked) << c.what;
        EXPECT_TRUE(run.sameBytes) << c.what;
    }

    // A plain file that fails stays open, unchanged, at the line the file has it on.
    const FileRun failed = RunMacroFile(
        QStringLiteral("Function Boom()\r\n  Boom = 1 / 0\r\nEnd Function\r\nMsgBox Boom()\r\n"));
    // ASSERT, because the lines below read the first element.
    ASSERT_EQ(failed.shown.size(), 1);
    EXPECT_TRUE(failed.shown[0].startsWith(QLatin1String("Script error detected at line 2.")))
        << failed.shown[0].toStdString();
    EXPECT_TRUE(failed.shown[0].contains(QLatin1String("Division by zero"))) << failed.shown[0].toStdString();
    EXPECT_TRUE(failed.open);
    // The document is open but counts as unmodified, so Exit would not ask about it.
    EXPECT_FALSE(failed.asked);
    EXPECT_TRUE(failed.sameBytes);

    // Statements only run inside a Sub Main the program adds; the message still names the
    // line the file has the statement on, not the line of the completed text.
    const std::pair<const char*, const char*> statementsOnly[] = {
        {"Dim a\r\na = 1 / 0\r\nMsgBox a\r\n", "Script error detected at line 2."},
        {"Option Explicit\r\n' leading comment\r\nDim b\r\nb = 2\r\nb = b / 0\r\n",
         "Script error detected at line 5."},
        {"x = 1 / 0", "Script error detected at line 1."},
    };
    for (const auto& [macro, line] : statementsOnly) {
        const FileRun run = RunMacroFile(QLatin1String(macro));
        ASSERT_EQ(run.shown.size(), 1) << macro;
        EXPECT_TRUE(run.shown[0].startsWith(QLatin1String(line))) << run.shown[0].toStdString();
        EXPECT_TRUE(run.open) << macro;
        EXPECT_TRUE(run.sameBytes) << macro;
    }

    // A statement-only file is completed for its run; when it fails, the completion is no
    // edit of the user's: nothing is asked at Exit and the file keeps its bytes.
    const FileRun completed = RunMacroFile(QStringLiteral("Dim a\r\na = 1\r\nMsgBox \"before\"\r\na = a / 0\r\n"));
    // Two boxes: the macro's own, shown before the failure, and then the error message. Their
    // order shows that the statements ahead of the failing one did run.
    ASSERT_EQ(completed.shown.size(), 2);
    EXPECT_EQ(completed.shown[0], QLatin1String("before"));
    EXPECT_TRUE(completed.shown[1].contains(QLatin1String("Division by zero"))) << completed.shown[1].toStdString();
    EXPECT_TRUE(completed.open);
    EXPECT_FALSE(completed.asked);
    EXPECT_TRUE(completed.sameBytes);
}

} // namespace
