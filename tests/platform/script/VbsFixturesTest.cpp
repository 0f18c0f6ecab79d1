// Each .vbs fixture runs in the engine and its printed lines (and an unhandled
// error, when one is expected) must match the fixture's .expected file.
#include "ScriptTestSupport.h"

#include "platform/framework/dialogs/MessageBox.h"
#include "platform/script/VbsErrors.h"
#include "tests/common/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// The path starts at the source directory, so the working directory does not matter. A file that
// cannot be opened gives an empty string, which the test rejects for the script.
QString ReadFixture(const QString& name)
{
    QFile f(QString::fromStdString(lumetra::test::SourceDir() + "/tests/platform/script/fixtures/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// The name is both the stem of the two fixture files and the last part of the test's name, so it
// may hold letters, digits and underscores but no blanks. The feature text appears in failure
// messages.
struct FixtureCase
{
    const char* name;
    const char* feature;
};

// One fixture per feature family of the language.
constexpr FixtureCase kFixtures[] = {
    {"recorder", "lines the macro recorder writes"},
    {"declarations", "Dim, ReDim Preserve, Const, Private, Public, Erase"},
    {"control", "If, For/Step, Do/Loop, While/Wend, Select Case, Exit"},
    {"procedures", "Sub, Function, Call, ByRef and ByVal arguments"},
    {"with", "With blocks, nested"},
    {"objects", "default members, For Each, out-arguments, 2-D arrays from automation"},
    {"operators", "arithmetic, comparison and logical operators"},
    {"literals", "numbers, strings, dates, True/False, Empty, Null, Nothing"},
    {"errors", "On Error Resume Next, On Error GoTo 0, Err"},
    {"builtins", "conversion, string, math, date and type functions, vb constants"},
    {"dates", "the date subtype: literals, clock, parts, arithmetic, comparison, text"},
    {"datecalc", "DateAdd, DateDiff, DatePart, MonthName, WeekdayName"},
    {"formats", "Filter, FormatNumber, FormatPercent, FormatCurrency"},
    {"boxes", "MsgBox and InputBox through the box services"},
    {"explicit", "Option Explicit"},
    {"classes", "Class blocks: members, properties, default member, Me, initialize and terminate order"},
    {"evaluate", "Eval, Execute and ExecuteGlobal in their scopes, GetRef callbacks"},
    {"currency", "the Currency subtype: CCur, arithmetic, rounding, overflow, text"},
    {"regexp", "New RegExp: Test, Execute, matches and groups, Replace"},
    {"datevalue", "DateValue and TimeValue round trips, date parts of Null, Escape, the engine's version"},
};

// Adds nothing of its own; it exists to carry the FixtureCase parameter.
class VbsFixture : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P(VbsFixture, PrintsTheExpectedLines)
{
    const FixtureCase& c = GetParam();
    const QString source = ReadFixture(QString::fromLatin1(c.name) + QStringLiteral(".vbs"));
    const QString expectedText = ReadFixture(QString::fromLatin1(c.name) + QStringLiteral(".expected"));
    ASSERT_FALSE(source.isEmpty()) << c.name;
    // Splits at LF alone, so the expected file needs plain LF line ends; a CR would stay in the
    // text and spoil the comparison.
    QStringList expected = expectedText.split(QLatin1Char('\n'));
    // A final line break yields an empty last entry, which is not a printed line. It has to go
    // before the next step, which looks for the error mark in the last entry.
    while (!expected.isEmpty() && expected.last().isEmpty())
        expected.removeLast();
    QString expectedError;
    if (!expected.isEmpty() && expected.last().startsWith(QLatin1String("!error ")))
        expectedError = expected.takeLast().mid(7);

    // Answers the boxes with No and has to be in place before the script runs in the next line.
    fw::ScopedMessageBoxPolicy boxes({fw::IDNO});
    ScriptRun run(source);

    // The lines are joined into one text so that a failure shows both outputs as a whole.
    EXPECT_EQ(run.Lines().join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString())
        << c.feature;
    if (expectedError.isEmpty()) {
        EXPECT_TRUE(run.site.errors.empty())
            << c.feature << ": " << (run.site.errors.empty() ? "" : run.site.errors[0].description.toStdString())
            << " at line " << (run.site.errors.empty() ? 0 : run.site.errors[0].line);
    } else {
        ASSERT_EQ(run.site.errors.size(), 1u) << c.feature;
        const RecordedError& e = run.site.errors[0];
        // Puts the number and the zero-based line into the form used after the mark: error 11 on
        // the fifth line becomes "11 4".
        const QString got = QStringLiteral("%1 %2").arg(vbs::ErrorNumberOf(e.scode)).arg(e.line);
        EXPECT_EQ(got.toStdString(), expectedError.toStdString()) << e.description.toStdString();
    }
}

// Uses the fixture's name as the test suffix in place of a running number, so a single fixture can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Features, VbsFixture, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) { return std::string(info.param.name); });

} // namespace
