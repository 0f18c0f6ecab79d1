// The language's newer pieces through the program's own script host, as
// Macro > Execute Macro runs them: a class with Class_Terminate, a GetRef
// callback, Execute and Eval under Option Explicit, Currency, RegExp.
#include "automation/server/PellamTypeLib.h"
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
