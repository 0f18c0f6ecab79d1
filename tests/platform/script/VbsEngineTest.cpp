// The engine through its host interface: error positions and texts, the cases
// a macro run relies on, named items, states, and the globals library.
#include "ScriptTestSupport.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/script/VbsBuiltins.h"
#include "platform/script/VbsErrors.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// Joins the lines with CR LF and puts none after the last, so a script line's zero-based number
// equals its index in the list.
QString Lines(std::initializer_list<const char*> lines)
{
    QStringList l;
    for (const char* s : lines)
        l << QString::fromLatin1(s);
    return l.join(QStringLiteral("\r\n"));
}

// The faulty line sits inside a procedure, yet the error comes from ParseScriptText: the whole
// text is compiled before any of it runs.
TEST(VbsEngine, SyntaxErrorOnLineFourReportsThatLineAndItsCharacter)
{
    ScriptRun run(Lines({"Sub Main()", "  Dim a", "  a = 1", "  a = (2 + ", "End Sub", "Main"}));
    EXPECT_EQ(run.parse, script::OLESCRIPT_E_SYNTAX);
    ASSERT_EQ(run.site.errors.size(), 1u);
    const RecordedError& e = run.site.errors[0];
    EXPECT_EQ(e.line, 3u); // zero-based: the fourth line
    EXPECT_EQ(e.character, 11); // the line ends where the expression should go on
    EXPECT_EQ(e.lineText, QStringLiteral("  a = (2 + "));
    EXPECT_EQ(e.description, QStringLiteral("Expected expression"));
    EXPECT_EQ(vbs::ErrorNumberOf(e.scode), vbs::kErrExpExpression);
    EXPECT_TRUE(run.Lines().isEmpty());
}

// One faulty script with the error number and the zero-based position it has to report. The
// position is that of the piece of text the parser could not accept, or the end of the text when
// something is still missing.
struct ParseErrorCase
{
    const char* text;
    int number;
    std::uint32_t line;
    std::int32_t character;
};

constexpr ParseErrorCase kParseErrors[] = {
    {"x = \"open", vbs::kErrUnterminatedString, 0, 4},
    {"If x Then\r\n  y = 1\r\n", vbs::kErrExpEnd, 2, 0},
    {"Next", vbs::kErrExpStatement, 0, 0},
    {"x = 1 $ 2", vbs::kErrInvalidChar, 0, 6},
    {"Exit Sub", vbs::kErrInvalidExit, 0, 5},
    {"Out.Print (1 + 2", vbs::kErrExpRParen, 0, 16},
    {"For i = 1 10\r\nNext", vbs::kErrExpTo, 0, 10},
    {"Sub A()\r\nEnd Sub\r\nSub A()\r\nEnd Sub", vbs::kErrNameRedefined, 2, 0},
    {"Const c = x", vbs::kErrExpLiteral, 0, 10},
    {"Do\r\n  x = 1\r\nLoop Whilst x", vbs::kErrExpEndOfStatement, 2, 5},
    {"Select Case 1\r\n  Case 1\r\nEnd If", vbs::kErrExpSelect, 2, 4},
    {"Set x 5", vbs::kErrExpEqual, 0, 6},
};

TEST(VbsEngine, ParseErrorsNameTheFaultAndWhereItIs)
{
    for (const ParseErrorCase& c : kParseErrors) {
        // Every case gets its own engine and site, so neither declarations nor errors carry over
        // from the case before.
        ScriptRun run(QString::fromLatin1(c.text));
        EXPECT_EQ(run.parse, script::OLESCRIPT_E_SYNTAX) << c.text;
        // An ASSERT leaves the whole test, so after a wrong error count the later cases are not
        // tried. It has to come before errors[0] is read.
        ASSERT_EQ(run.site.errors.size(), 1u) << c.text;
        EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), c.number)
            << c.text << ": " << run.site.errors[0].description.toStdString();
        EXPECT_EQ(run.site.errors[0].line, c.line) << c.text;
        EXPECT_EQ(run.site.errors[0].character, c.character) << c.text;
    }
}

// An undeclared name is a run-time error, not a syntax error: parsing succeeds, and the 1 printed
// before the bad assignment stays.
TEST(VbsEngine, OptionExplicitStopsAtTheUndeclaredVariablesLine)
{
    ScriptRun run(Lines({"Option Explicit", "Sub Main()", "  Dim good", "  good = 1", "  Out.Print good",
                         "  bad = 2", "End Sub : Main"}));
    EXPECT_EQ(run.parse, com::S_OK);
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(run.site.errors[0].line, 5u);
    EXPECT_EQ(run.site.errors[0].character, 2);
    EXPECT_EQ(run.site.errors[0].lineText, QStringLiteral("  bad = 2"));
    EXPECT_EQ(run.site.errors[0].description, QStringLiteral("Variable is undefined: 'bad'"));
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("1")});
}

// The object's own code and text have to arrive unchanged, not replaced by an error of the engine.
// The failure ends the run, so "start" is printed and "never" is not.
TEST(VbsEngine, RunTimeErrorInsideMainReportsTheFailingStatement)
{
    ScriptRun run(Lines({"Sub Main()", "  Out.Print \"start\"", "  Coll.Fail", "  Out.Print \"never\"",
                         "End Sub", "Main"}));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(run.site.errors[0].line, 2u);
    EXPECT_EQ(run.site.errors[0].description, QStringLiteral("The camera is not ready"));
    EXPECT_EQ(run.site.errors[0].scode, com::E_FAIL);
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("start")});
}

// The values 42.5, 512 and 256 come back through VARIANT references, the 3 through a typed integer
// one, although all four variables start out Empty.
TEST(VbsEngine, ByReferenceOutArgumentOfAnAutomationMethodIsFilled)
{
    ScriptRun run(Lines({"Dim v, w, h, n", "Coll.GetValue v", "Coll.GetSize w, h", "Coll.GetCount n",
                         "Out.Print v & \" \" & w & \" \" & h & \" \" & n",
                         "Coll.GetValue 1 + 1"})); // an expression argument gets a temporary
    EXPECT_TRUE(run.site.errors.empty());
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("42.5 512 256 3")});
}

// The loop gets its elements from _NewEnum and not from Item or Count. The counter n starts Empty,
// which adds as 0, so the first line shows 1.
TEST(VbsEngine, ForEachWalksACollectionObject)
{
    ScriptRun run(Lines({"Dim d, n", "For Each d In Coll", "  n = n + 1", "  Out.Print n & \":\" & d", "Next"}));
    EXPECT_TRUE(run.site.errors.empty());
    EXPECT_EQ(run.Lines(), (QStringList{QStringLiteral("1:first.kxd"), QStringLiteral("2:second.kxd"),
                                        QStringLiteral("3:third.kxd")}));
}

// The bounds print as "1 3 0 1" since the rows run from 1 to 3 and the columns from 0 to 1. Asking
// for a third dimension is a subscript error, raised after the first two lines were printed.
TEST(VbsEngine, TwoDimensionalArrayFromAnObjectReportsItsBounds)
{
    ScriptRun run(Lines({"Dim m: m = Coll.Matrix",
                         "Out.Print LBound(m) & \" \" & UBound(m) & \" \" & LBound(m, 2) & \" \" & UBound(m, 2)",
                         "Out.Print m(2, 1)", "Out.Print UBound(m, 3)"}));
    EXPECT_EQ(run.Lines(), (QStringList{QStringLiteral("1 3 0 1"), QStringLiteral("21")}));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), vbs::kErrSubscript);
}

// The division fails with number 11 and its assignment is skipped. Err keeps the number for the
// next statement to read, and the site hears nothing of the handled error.
TEST(VbsEngine, OnErrorResumeNextContinuesAndErrNumberReadsTheError)
{
    ScriptRun run(Lines({"On Error Resume Next", "Dim x: x = 1 / 0", "Out.Print Err.Number", "Out.Print \"went on\""}));
    EXPECT_TRUE(run.site.errors.empty());
    EXPECT_EQ(run.Lines(), (QStringList{QStringLiteral("11"), QStringLiteral("went on")}));
}

// Two uses lead to one request, so the engine has to keep the object after the first. Coll was
// added as well but does not occur in the text, and so is not asked for.
TEST(VbsEngine, NamedItemsAreAskedForOnlyWhenUsed)
{
    ScriptRun run(QStringLiteral("Out.Print 1\r\nOut.Print 2"));
    EXPECT_EQ(run.site.requested, QStringList{QStringLiteral("Out")});
}

TEST(VbsEngine, MemberOfAnObjectWithoutMembersIsARunTimeError)
{
    ScriptRun run(QStringLiteral("Dim e: Set e = Err\r\nColl.Name = \"x\"\r\nOut.Print Coll.Missing"));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(run.site.errors[0].line, 2u);
    EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), vbs::kErrNotSupported);
    EXPECT_EQ(run.site.errors[0].description,
              QStringLiteral("Object doesn't support this property or method: 'Missing'"));
}

// ScriptRun registers Test.Collection; a name outside the registry is refused even where the
// operating system knows such a class. The description has to contain the requested name.
TEST(VbsEngine, CreateObjectKnowsOnlyRegisteredClasses)
{
    ScriptRun run(QStringLiteral("Set o = CreateObject(\"Shell.Application\")"));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), vbs::kErrCantCreate);
    EXPECT_TRUE(run.site.errors[0].description.contains(QStringLiteral("Shell.Application")));
}

// Running the script makes one entry, and parsing adds none. The second run checks that the leave
// call is made on the error path too.
TEST(VbsEngine, EveryEntryIntoTheScriptIsLeftAgain)
{
    ScriptRun good(QStringLiteral("Out.Print 1"));
    EXPECT_EQ(good.site.entered, 1);
    EXPECT_EQ(good.site.left, 1);
    ScriptRun bad(QStringLiteral("Out.Print 1 / 0"));
    EXPECT_EQ(bad.site.entered, 1);
    EXPECT_EQ(bad.site.left, 1);
}

// The first text merely defines Twice. The engine is still connected after ScriptRun, so the
// second text runs as soon as it is parsed and prints 2 * 21 = 42.
TEST(VbsEngine, CodeParsedWhileConnectedRunsAtOnceAndSeesEarlierProcedures)
{
    ScriptRun run(QStringLiteral("Function Twice(x)\r\n  Twice = 2 * x\r\nEnd Function"));
    com::ComPtr<script::ActiveScriptParse> parser;
    run.engine->QueryParse(parser);
    EXPECT_EQ(parser->ParseScriptText(QStringLiteral("Out.Print Twice(21)"), {}, nullptr, {}, 0, 0, 0, nullptr,
                                      nullptr),
              com::S_OK);
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("42")});
    com::Variant value;
    // With SCRIPTTEXT_ISEXPRESSION the text is evaluated and its value returned: 2 * 4 + 1 = 9.
    EXPECT_EQ(parser->ParseScriptText(QStringLiteral("Twice(4) + 1"), {}, nullptr, {}, 0, 0,
                                      script::SCRIPTTEXT_ISEXPRESSION, &value, nullptr),
              com::S_OK);
    std::int32_t v = 0;
    // Converts instead of reading the 32-bit member directly, so the check does not depend on the
    // integer type the script arithmetic chose.
    value.ToI4(v);
    EXPECT_EQ(v, 9);
}

// Sets the engine up by hand because ScriptRun passes 0 as the starting line. The site is declared
// before the engine so that it outlives it.
TEST(VbsEngine, StartingLineOffsetsReportedLines)
{
    RegisterTestClasses();
    TestSite site;
    com::ComPtr<script::ActiveScript> engine;
    ASSERT_EQ(script::CreateScriptEngine(script::CLSID_VBScript, engine), com::S_OK);
    engine->SetScriptSite(&site);
    com::ComPtr<script::ActiveScriptParse> parser;
    engine->QueryParse(parser);
    parser->InitNew();
    EXPECT_EQ(parser->ParseScriptText(QStringLiteral("x = 1\r\ny = )"), {}, nullptr, {}, 7, 10, 0, nullptr, nullptr),
              script::OLESCRIPT_E_SYNTAX);
    ASSERT_EQ(site.errors.size(), 1u);
    EXPECT_EQ(site.errors[0].line, 11u);
    // There is no ScriptRun destructor to do this here. Closing has to be the last state the site
    // is told about.
    engine->Close();
    EXPECT_EQ(site.states.back(), script::SCRIPTSTATE_CLOSED);
}

// A class id that is not supported gives an error code and leaves the pointer empty.
TEST(VbsEngine, OnlyTheVBScriptEngineExists)
{
    com::ComPtr<script::ActiveScript> engine;
    EXPECT_EQ(script::CreateScriptEngine(script::CLSID_JScript, engine), com::REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(engine);
}

// Deep calls itself without an end condition, so the engine has to stop at a depth limit of its
// own before the real stack runs out.
TEST(VbsEngine, RunawayRecursionIsAnErrorNotACrash)
{
    ScriptRun run(QStringLiteral("Sub Deep(n)\r\n  Deep n + 1\r\nEnd Sub\r\nDeep 0"));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), vbs::kErrOutOfStack);
}

TEST(VbsEngine, MessageBoxesGoThroughTheService)
{
    // The policy has to exist before ScriptRun, whose constructor already runs the script. It
    // answers the box with Yes, which MsgBox returns as 6, so no window waits for a user.
    fw::ScopedMessageBoxPolicy boxes({fw::IDYES});
    ScriptRun run(QStringLiteral("Out.Print MsgBox(\"Continue?\", vbYesNo + vbExclamation, \"Run\")"));
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("6")});
    const auto log = boxes.Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, QStringLiteral("Continue?"));
    EXPECT_EQ(log[0].caption, QStringLiteral("Run"));
    // vbExclamation has to be translated to the Warning severity, while vbYesNo in the same sum
    // selects the buttons.
    EXPECT_EQ(log[0].severity, fw::Severity::Warning);
}

TEST(VbsGlobals, TheGlobalsLibraryListsFunctionsAndConstants)
{
    const com::TypeLib& lib = vbs::GlobalsTypeLib();
    const com::TypeLib* loaded = nullptr;
    ASSERT_EQ(com::TypeLib::Load(script::LIBID_VBScriptGlobals, 1, 0, &loaded), com::S_OK);
    // Loading by id and version has to give the very same object, not an equal copy.
    EXPECT_EQ(loaded, &lib);
    const com::InterfaceInfo* global = lib.FindInterface(QStringLiteral("GlobalObj"));
    ASSERT_NE(global, nullptr);
    ASSERT_NE(global->Find(QStringLiteral("MsgBox"), com::INVOKE_FUNC), nullptr);
    ASSERT_NE(global->Find(QStringLiteral("vbCrLf"), com::INVOKE_PROPERTYGET), nullptr);
    // Constants are listed as property gets, so a search for a function of that name must find
    // nothing.
    EXPECT_EQ(global->Find(QStringLiteral("vbCrLf"), com::INVOKE_FUNC), nullptr);
}

} // namespace

namespace {

TEST(VbsEngine, AnArrayWhoseElementIsPassedByReferenceCannotBeResizedMeanwhile)
{
    ScriptRun run(QStringLiteral("Dim a()\r\nSub Grow(x)\r\n  ReDim a(10)\r\nEnd Sub\r\nReDim a(2)\r\nGrow a(1)\r\n"
                                 "Out.Print UBound(a)"));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), vbs::kErrArrayLocked);
    EXPECT_EQ(run.site.errors[0].line, 2u);
    // The counterpart: after Touch has returned the lock is gone, so ReDim Preserve succeeds. The
    // upper bound 5 joined with the kept element 1 prints "51".
    ScriptRun after(QStringLiteral("Dim a()\r\nReDim a(2)\r\nSub Touch(x)\r\n  x = 1\r\nEnd Sub\r\nTouch a(1)\r\n"
                                   "ReDim Preserve a(5)\r\nOut.Print UBound(a) & a(1)"));
    EXPECT_TRUE(after.site.errors.empty());
    EXPECT_EQ(after.Lines(), QStringList{QStringLiteral("51")});
}

} // namespace
