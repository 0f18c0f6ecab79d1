// A macro run through Macro > Execute Macro meets the failures of the automation calls on a
// user's files and state without a box: each is kept from the screen and answers the macro's
// Err with its reason, and no file changes.
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/automation/bounds/FailingCalls.h"

#include <QSet>

namespace {

using namespace failing_calls;
using program_test::ScriptedProgramTest;

QString Literal(const Arg& arg, const QString& folder)
{
    switch (arg.kind) {
    case Arg::Kind::Text:
        return QLatin1Char('"') + Text(arg, folder).replace(QLatin1String("\""), QLatin1String("\"\"")) +
               QLatin1Char('"');
    case Arg::Kind::Number:
        return QString::number(arg.number);
    case Arg::Kind::Object:
        return arg.text;
    }
    return {};
}

// The case as a user writes it: every step under On Error Resume Next, Err cleared before
// the failing call and shown after it.
QString MacroOf(const Case& c, const QString& folder)
{
    QStringList lines{QStringLiteral("On Error Resume Next"), QStringLiteral("Dim answer")};
    QSet<QString> declared;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        if (i + 1 == c.steps.size()) lines << QStringLiteral("Err.Clear");
        QStringList args;
        for (const Arg& arg : step.args)
            args << Literal(arg, folder);
        switch (step.kind) {
        case Step::Kind::Create:
            if (!declared.contains(step.object)) lines << QStringLiteral("Dim ") + step.object;
            declared.insert(step.object);
            lines << QStringLiteral("Set %1 = CreateObject(\"%2\")").arg(step.object, step.member);
            break;
        case Step::Kind::Call:
            if (i + 1 == c.steps.size() && c.answersCode)
                lines << QStringLiteral("answer = %1.%2(%3)")
                             .arg(step.object, step.member, args.join(QStringLiteral(", ")));
            else
                lines << (step.object + QLatin1Char('.') + step.member + QLatin1Char(' ') +
                          args.join(QStringLiteral(", ")))
                             .trimmed();
            break;
        case Step::Kind::Put:
            lines << step.object + QLatin1Char('.') + step.member + QStringLiteral(" = ") + args.value(0);
            break;
        }
    }
    lines << (c.answersCode ? QStringLiteral("MsgBox \"Code \" & answer")
                            : QStringLiteral("MsgBox \"Err \" & Hex(Err.Number) & \"|\" & Err.Description"));
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

class AnsweredNotAsked : public ScriptedProgramTest
{
};

TEST_F(AnsweredNotAsked, EveryFailingCallOfAMacroAnswersErrWithItsReasonShowsNoBoxAndChangesNoFile)
{
    const QString dir = folder.filePath(QStringLiteral("files"));
    WriteFiles(dir);
    for (const Case& c : Cases()) {
        if (c.needsPermissions && Root()) continue;
        const auto before = Snapshot(dir);
        const std::size_t logged = boxes.Log().size();
        const QStringList said = RunMacroText(MacroOf(c, dir));
        const auto log = boxes.Log();
        ASSERT_GT(log.size(), logged) << c.what << ": the macro did not run";
        for (std::size_t k = logged; k + 1 < log.size(); ++k)
            EXPECT_TRUE(log[k].kept) << c.what
                                     << ": a box was not kept from the screen: " << log[k].text.toStdString();
        const QString answer = said.value(said.size() - 1);
        if (c.answersCode) {
            // The code a macro reads in the form the member gives it (its reason goes to a client).
            EXPECT_TRUE(answer.startsWith(QLatin1String("Code ")) && answer != QLatin1String("Code 0"))
                << c.what << ": " << answer.toStdString();
        } else {
            EXPECT_FALSE(answer.startsWith(QLatin1String("Err 0|")))
                << c.what << ": " << answer.toStdString();
            EXPECT_TRUE(answer.contains(QLatin1String(c.reason))) << c.what << ": " << answer.toStdString();
            EXPECT_FALSE(answer.contains(QLatin1String("Press OK")))
                << c.what << ": " << answer.toStdString();
        }
        RunMacroText(QStringLiteral("CreateObject(\"Pellam32.DocFiles\").CloseAll\r\n"
                                    "CreateObject(\"Pellam32.PrintWindows\").CloseAll\r\n"));
        EXPECT_EQ(Snapshot(dir), before) << c.what << ": a file changed";
    }
}

// A macro's loop of runs over the unsaved document of the last run asks nobody whether to
// save it: every run runs.
TEST_F(AnsweredNotAsked, AMacrosLoopOfRunsGoesOnOverTheUnsavedRunDocument)
{
    const QStringList said = RunMacroText(QStringLiteral("Dim exp, i, ran\r\n"
                                                         "Set exp = CreateObject(\"Pellam32.ExpSetup\")\r\n"
                                                         "exp.SetParam EXP_SEQUENTS, 1\r\n"
                                                         "For i = 1 To 3\r\n"
                                                         "  If exp.Start Then ran = ran + 1\r\n"
                                                         "  exp.WaitForExperiment\r\n"
                                                         "Next\r\n"
                                                         "MsgBox \"ran \" & ran\r\n"));
    EXPECT_EQ(said, QStringList{QStringLiteral("ran 3")}) << said.join(QLatin1Char('|')).toStdString();
}

} // namespace
