// The language's newer pieces through the program's own script host, as
// Macro > Execute Macro runs them: a class with Class_Terminate, a GetRef
// callback, Execute and Eval under Option Explicit, Currency, RegExp.
#include "automation/PellamTypeLib.h"
#include "platform/com/TypeLib.h"
#include "tests/automation/RunScript.h"

#include <gtest/gtest.h>

namespace {

TEST(ScriptLanguage, AMacroWithAClassACallbackAndEvalRunsThroughTheProgramsHost)
{
    const QString macro = QStringLiteral(
        "Option Explicit\r\n"
        "Class Run\r\n"
        "  Public Frames\r\n"
        "  Private Sub Class_Initialize() : Frames = 0 : End Sub\r\n"
        "  Private Sub Class_Terminate() : MsgBox \"run done \" & Frames : End Sub\r\n"
        "  Public Sub OnFrame(n) : Frames = Frames + n : End Sub\r\n"
        "End Class\r\n"
        "Dim r, cb, total, re\r\n"
        "Sub Count(n) : total = total + n : End Sub\r\n"
        "Sub Main()\r\n"
        "  Set r = New Run\r\n"
        "  r.OnFrame 2\r\n"
        "  Set cb = GetRef(\"Count\")\r\n"
        "  cb 3 : cb 4\r\n"
        "  Execute \"total = total * 2\"\r\n"
        "  Set re = New RegExp\r\n"
        "  re.Pattern = \"(\\d+) frames\"\r\n"
        "  MsgBox Eval(\"total = 14\") & \" \" & FormatCurrency(CCur(\"1234.5\")) & \" \" & _\r\n"
        "         re.Execute(\"took 12 frames\")(0).SubMatches(0)\r\n"
        "  Set r = Nothing\r\n"
        "End Sub : Main\r\n");
    com::TypeLib::Register(&automation::PellamTypeLib());
    QString shown;
    EXPECT_EQ(lumetra::test::RunVbScript(macro, &shown), com::S_OK) << shown.toStdString();
    EXPECT_EQ(shown, QStringLiteral("True $1,234.50 12\nrun done 2\n"));
}

} // namespace

namespace {

// Where real programs notice a difference from the language: each macro's boxes, as they read.
TEST(ScriptLanguage, LoopCountersEmptySumsRndAndMissingObjectsBehaveAsTheLanguage)
{
    const struct
    {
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
    com::TypeLib::Register(&automation::PellamTypeLib());
    for (const auto& c : cases) {
        QString shown;
        EXPECT_EQ(lumetra::test::RunVbScript(QString::fromLatin1(c.macro), &shown), com::S_OK) << c.what;
        EXPECT_EQ(shown, QLatin1String(c.shown) + QLatin1Char('\n')) << c.what;
    }
}

} // namespace
