// The language's limits (nesting, memory) as errors instead of crashes, and the
// script's own objects called from the host side (event handlers, class instances).
#include "ScriptTestSupport.h"

#include "platform/script/VbsErrors.h"

#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// Gives the piece n times over, or an empty string when n is 0 or less.
QString Repeat(const char* piece, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QLatin1String(piece);
    return s;
}

// Builds n blocks inside one another around a single Print, closed by as many End If lines, so the
// text is valid at any depth.
QString NestedIfs(int n)
{
    return Repeat("If True Then\r\n", n) + QStringLiteral("Out.Print 1\r\n") + Repeat("End If\r\n", n);
}

// One script and its outcome: either an error number, or 0 together with the one line it has to
// print. The texts are QString because most are put together at run time.
struct LimitCase
{
    const char* what;
    QString text;
    int error;          // 0: runs and prints printed
    QString printed;
};

TEST(VbsLimits, DeepNestingAndHugeAllocationsAreLanguageErrorsNotCrashes)
{
    // One term plus 99999 repeats makes 100000. The chain is long but not nested, so it has to run
    // to the end without using up a stack level per term.
    const QString sum = QStringLiteral("Out.Print 1") + Repeat(" + 1", 99999);
    // Here the length of the joined string is printed, one character for each of the 100000 terms.
    const QString concat = QStringLiteral("Out.Print Len(\"a\"") + Repeat(" & \"a\"", 99999) + QLatin1Char(')');
    // Deep nesting is paired with a moderate depth that must still work: 5000 parentheses fail and
    // 200 pass, 5000 If blocks fail and 100 pass. Dim a(100000, 100000) asks for 100001 * 100001
    // elements, more than 32 bits can count. In the chain of objects, releasing the head releases
    // each node through the Link before it, so 100000 Terminate calls must not nest on the stack.
    const LimitCase cases[] = {
        {"5000 nested parentheses", QStringLiteral("x = ") + Repeat("(", 5000) + "1" + Repeat(")", 5000),
         vbs::kErrOutOfStack, {}},
        {"200 nested parentheses", QStringLiteral("Out.Print ") + Repeat("(", 200) + "1" + Repeat(")", 200), 0,
         QStringLiteral("1")},
        {"a 100 000-term sum", sum, 0, QStringLiteral("100000")},
        {"a 100 000-term concatenation", concat, 0, QStringLiteral("100000")},
        {"a 100 000-term constant", QStringLiteral("Const C = 1") + Repeat(" + 1", 99999) + "\r\nOut.Print C", 0,
         QStringLiteral("100000")},
        {"5000 nested If blocks", NestedIfs(5000), vbs::kErrOutOfStack, {}},
        {"100 nested If blocks", NestedIfs(100), 0, QStringLiteral("1")},
        {"5000 Not", QStringLiteral("x = ") + Repeat("Not ", 5000) + "True", vbs::kErrOutOfStack, {}},
        {"5000 signs", QStringLiteral("x = ") + Repeat("- ", 5000) + "1", vbs::kErrOutOfStack, {}},
        {"5000 nested calls in one expression", QStringLiteral("x = ") + Repeat("Abs(", 5000) + "1" + Repeat(")", 5000),
         vbs::kErrOutOfStack, {}},
        {"5000 nested Eval", QStringLiteral("Function E(n)\r\nIf n = 0 Then E = 0 Else E = Eval(\"E(\" & n - 1 & \")\")\r\n"
                                            "End Function\r\nx = E(5000)"),
         vbs::kErrOutOfStack, {}},
        {"a string of 2^31 characters", QStringLiteral("x = Space(2147483647)"), vbs::kErrOutOfMemory, {}},
        {"String() beyond memory", QStringLiteral("x = String(2000000000, \"a\")"), vbs::kErrOutOfMemory, {}},
        {"an array of 2^31 elements", QStringLiteral("ReDim a(2147483646)"), vbs::kErrOutOfMemory, {}},
        {"a 2-D array beyond memory", QStringLiteral("Dim a(100000, 100000)"), vbs::kErrOutOfMemory, {}},
        {"a chain of 100 000 objects let go at once",
         QStringLiteral("Class Node\r\n  Public Link\r\n  Sub Class_Terminate()\r\n    gone = gone + 1\r\n  End Sub\r\n"
                        "End Class\r\nDim head, n, i, gone\r\nSet head = Nothing\r\nFor i = 1 To 100000\r\n"
                        "  Set n = New Node\r\n"
                        "  Set n.Link = head\r\n  Set head = n\r\nNext\r\nSet n = Nothing\r\nSet head = Nothing\r\n"
                        "Out.Print gone"),
         0, QStringLiteral("100000")},
        {"memory error caught by On Error", QStringLiteral("On Error Resume Next\r\nx = Space(2147483647)\r\n"
                                                           "Out.Print Err.Number"),
         0, QStringLiteral("7")},
    };
    for (const LimitCase& c : cases) {
        ScriptRun run(c.text);
        // It does not matter here whether the error arose in parsing or while running; both reach
        // the site. What was printed before the error is not checked.
        if (c.error) {
            ASSERT_EQ(run.site.errors.size(), 1u) << c.what;
            EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), c.error)
                << c.what << ": " << run.site.errors[0].description.toStdString();
        } else {
            EXPECT_TRUE(run.site.errors.empty())
                << c.what << ": " << (run.site.errors.empty() ? "" : run.site.errors[0].description.toStdString());
            EXPECT_EQ(run.Lines(), QStringList{c.printed}) << c.what;
        }
    }
}

TEST(VbsLimits, OutOfStackSpaceTextIsTheLanguagesOwn)
{
    ScriptRun run(QStringLiteral("x = ") + Repeat("(", 5000) + "1" + Repeat(")", 5000));
    ASSERT_EQ(run.site.errors.size(), 1u);
    EXPECT_EQ(run.site.errors[0].description, QStringLiteral("Out of stack space"));
    EXPECT_EQ(run.site.errors[0].line, 0u);
}

// The value of an expression evaluated at script level after the script ran.
Variant Evaluate(ScriptRun& run, const QString& expression)
{
    // The engine is still connected after ScriptRun, so the expression sees the script's
    // procedures, classes and variables.
    ComPtr<script::ActiveScriptParse> parser;
    run.engine->QueryParse(parser);
    Variant v;
    // The return code is not passed on, so a caller has to judge by the value it gets back.
    parser->ParseScriptText(expression, {}, nullptr, {}, 0, 0, script::SCRIPTTEXT_ISEXPRESSION, &v, nullptr);
    return v;
}

// Covers both ways back from a handler called by the host: a result written through a ByRef
// argument, and an error given in ExcepInfo.
TEST(VbsHostCalls, AHostCallsAGetRefHandlerAndItsErrorComesBackAsAnException)
{
    ScriptRun run(QStringLiteral("Sub OnFrame(n, ByRef answer)\r\n  Out.Print \"frame \" & n\r\n  answer = n * 2\r\n"
                                 "End Sub\r\nSub Broken()\r\n  Err.Raise 1234, \"handler\", \"broken handler\"\r\n"
                                 "End Sub"));
    // The text holds nothing but definitions, so the run itself has nothing to execute and must
    // stay without errors.
    ASSERT_TRUE(run.site.errors.empty());
    const Variant handler = Evaluate(run, QStringLiteral("GetRef(\"OnFrame\")"));
    ASSERT_TRUE(handler.DispatchVal());
    Variant answer;
    // The arguments stand in declaration order, n first, unlike the reversed list of a raw
    // IDispatch call. The second refers to the local answer, which therefore has to outlive the
    // call.
    std::vector<Variant> args{Variant(static_cast<std::int32_t>(21)), Variant::Ref(&answer)};
    // The object from GetRef runs its procedure as its default member, hence DISPID_VALUE.
    EXPECT_EQ(handler.DispatchVal()->Invoke(DISPID_VALUE, DISPATCH_METHOD, args, nullptr), S_OK);
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("frame 21")});
    // A 32-bit 21 times 2 stays a 32-bit integer, and the 42 is written through the reference.
    EXPECT_EQ(answer.Type(), VT_I4);
    EXPECT_EQ(answer.I4Val(), 42);

    const Variant broken = Evaluate(run, QStringLiteral("GetRef(\"Broken\")"));
    ExcepInfo ex;
    // The caller here is the host, so the raised error comes back as DISP_E_EXCEPTION, with text
    // and number in ex.
    EXPECT_EQ(broken.DispatchVal()->Invoke(DISPID_VALUE, DISPATCH_METHOD, {}, nullptr, &ex), DISP_E_EXCEPTION);
    EXPECT_EQ(ex.description, QStringLiteral("broken handler"));
    EXPECT_EQ(vbs::ErrorNumberOf(ex.scode), 1234);

    run.engine->Close();
    // The Variant still holds the handler after Close. Calling it must fail with a code instead of
    // running code in a closed engine.
    EXPECT_EQ(handler.DispatchVal()->Invoke(DISPID_VALUE, DISPATCH_METHOD, args, nullptr), E_UNEXPECTED);
}

// Count starts Empty, becomes 3 through Notify, is overwritten with 5, and grows by 2 to 7. Total
// then gives 7 * 10 = 70.
TEST(VbsHostCalls, AHostSeesOnlyTheClassesPublicMembers)
{
    ScriptRun run(QStringLiteral("Class Sink\r\n  Public Count\r\n  Private m_secret\r\n"
                                 "  Public Sub Notify(n)\r\n    Count = Count + n\r\n  End Sub\r\n"
                                 "  Public Default Property Get Total()\r\n    Total = Count * 10\r\n  End Property\r\n"
                                 "End Class"));
    const Variant sink = Evaluate(run, QStringLiteral("New Sink"));
    // A plain pointer into the object that sink holds, so sink has to stay alive as long as d is
    // used.
    Dispatch* d = sink.DispatchVal();
    ASSERT_TRUE(d);
    // The 16-bit arguments matter: sums and products of small 16-bit values keep that type, which
    // is why I2Val can be read below.
    EXPECT_EQ(d->Call(QStringLiteral("Notify"), {Variant(static_cast<std::int16_t>(3))}), S_OK);
    EXPECT_EQ(d->Put(QStringLiteral("Count"), Variant(static_cast<std::int16_t>(5))), S_OK);
    EXPECT_EQ(d->Call(QStringLiteral("Notify"), {Variant(static_cast<std::int16_t>(2))}), S_OK);
    Variant v;
    EXPECT_EQ(d->Get(QStringLiteral("Count"), v), S_OK);
    EXPECT_EQ(v.I2Val(), 7);
    // Total is marked Default and so answers to DISPID_VALUE without its name.
    EXPECT_EQ(d->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET, {}, &v), S_OK);
    EXPECT_EQ(v.I2Val(), 70);
    // A private member is hidden already when its name is looked up, so the host gets "unknown
    // name" and not a refused access.
    EXPECT_EQ(d->Get(QStringLiteral("m_secret"), v), DISP_E_UNKNOWNNAME);
}

// b is created first but a is declared first, so "bye a" before "bye b" shows that the order of
// the Dim counts and not the order of creation.
TEST(VbsClasses, ScriptLevelObjectsTerminateInDeclarationOrderWhenTheEngineCloses)
{
    ScriptRun run(QStringLiteral("Class T\r\n  Public Name\r\n  Sub Class_Terminate()\r\n    Out.Print \"bye \" & Name\r\n"
                                 "  End Sub\r\nEnd Class\r\nDim a, b\r\nSet b = New T : b.Name = \"b\"\r\n"
                                 "Set a = New T : a.Name = \"a\"\r\nOut.Print \"ran\""));
    EXPECT_EQ(run.Lines(), QStringList{QStringLiteral("ran")});
    // Closed by hand so that the output can be read afterwards. Class_Terminate still calls
    // Out.Print while Close is under way, so the named items must remain usable until the objects
    // are gone.
    run.engine->Close();
    EXPECT_EQ(run.Lines(), (QStringList{QStringLiteral("ran"), QStringLiteral("bye a"), QStringLiteral("bye b")}));
}

// One faulty declaration and its error number; the position is not checked.
struct ClassErrorCase
{
    const char* text;
    int number;
};

TEST(VbsClasses, DeclarationFaultsAreCompileErrors)
{
    // The scripts contain declarations alone and no statement that creates an object, so the
    // faults have to be found by the compiler. The last two close a class or a property with the
    // wrong End.
    const ClassErrorCase cases[] = {
        {"Class A\r\n  Public Default Property Get X()\r\n  End Property\r\n"
         "  Public Default Function Y()\r\n  End Function\r\nEnd Class",
         vbs::kErrMultipleDefault},
        {"Class A\r\n  Sub Class_Initialize(n)\r\n  End Sub\r\nEnd Class", vbs::kErrInitTermArgs},
        {"Class A\r\n  Property Let X()\r\n  End Property\r\nEnd Class", vbs::kErrPropNeedsArg},
        {"Property Get X()\r\nEnd Property", vbs::kErrMustBeInClass},
        {"Class A\r\n  Property Put X(v)\r\n  End Property\r\nEnd Class", vbs::kErrExpLetSetGet},
        {"Class A\r\n  Public X\r\n  Sub X()\r\n  End Sub\r\nEnd Class", vbs::kErrNameRedefined},
        {"Class A\r\n  Private Default Function X()\r\n  End Function\r\nEnd Class", vbs::kErrDefaultNeedsPublic},
        {"Class A\r\n  Public X\r\nEnd Sub", vbs::kErrExpClass},
        {"Class A\r\n  Property Get X()\r\n  End Function\r\nEnd Class", vbs::kErrExpProperty},
    };
    for (const ClassErrorCase& c : cases) {
        ScriptRun run(QString::fromLatin1(c.text));
        EXPECT_EQ(run.parse, script::OLESCRIPT_E_SYNTAX) << c.text;
        ASSERT_EQ(run.site.errors.size(), 1u) << c.text;
        EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), c.number)
            << c.text << ": " << run.site.errors[0].description.toStdString();
    }
}

// Only an argument list lets the body start on the header's line.
TEST(VbsProcedures, AHeaderWithoutArgumentListStillEndsItsLine)
{
    // In each text a statement follows the name directly, where either "(" or the end of the line
    // is allowed.
    const char* const cases[] = {
        "Sub Hello Out.Print 1\r\nEnd Sub\r\nHello",
        "Function F F = 1\r\nEnd Function\r\nOut.Print F",
        "Class A\r\n  Property Get P P = 1\r\n  End Property\r\nEnd Class",
    };
    for (const char* text : cases) {
        ScriptRun run(QString::fromLatin1(text));
        EXPECT_EQ(run.parse, script::OLESCRIPT_E_SYNTAX) << text;
        ASSERT_EQ(run.site.errors.size(), 1u) << text;
        EXPECT_EQ(vbs::ErrorNumberOf(run.site.errors[0].scode), vbs::kErrExpEndOfStatement) << text;
        // Nothing may be printed: the text as a whole is refused, including the correct lines
        // after the header.
        EXPECT_TRUE(run.Lines().isEmpty()) << text;
    }
}

} // namespace

namespace {

// The first error carries "help.chm" and 42. The division by zero then replaces the number with 11
// and has to clear both, giving "11 [] 0"; the brackets make the empty file name visible. On Error
// Resume Next lets the script reach both lines and keeps the site's list empty.
TEST(VbsErr, RaiseCarriesHelpFileAndContextToThatErrorOnly)
{
    ScriptRun run(QStringLiteral("On Error Resume Next\r\nErr.Raise 1001, \"src\", \"desc\", \"help.chm\", 42\r\n"
                                 "Out.Print Err.Number & \" \" & Err.HelpFile & \" \" & Err.HelpContext\r\n"
                                 "x = 1 / 0\r\nOut.Print Err.Number & \" [\" & Err.HelpFile & \"] \" & Err.HelpContext"));
    EXPECT_TRUE(run.site.errors.empty());
    EXPECT_EQ(run.Lines(), (QStringList{QStringLiteral("1001 help.chm 42"), QStringLiteral("11 [] 0")}));
}

} // namespace
