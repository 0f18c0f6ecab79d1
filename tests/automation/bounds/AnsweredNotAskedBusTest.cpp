// A client of the visible or the hidden program meets the failures of the automation calls on
// a user's files and state with the reason as the error description, and no file changes. A
// box that held a call would fail it with the client's time-out, not with the reason.
#include "tests/automation/bounds/FailingCalls.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

using namespace lumetra::test;
using namespace failing_calls;

namespace {

class AnsweredNotAsked : public ProgramOnBusTest
{
protected:
    AnsweredNotAsked() : ProgramOnBusTest(20000) {}
};

TEST_P(AnsweredNotAsked, EveryFailingCallAnswersItsReasonAtOnceAndChangesNoFile)
{
    // Held throughout: a hidden program ends when its client holds nothing.
    com::ComPtr<com::Dispatch> app = Create("Pellam32.Application");
    const QString dir = root + QStringLiteral("/files");
    WriteFiles(dir);
    for (const Case& c : Cases()) {
        if (c.needsPermissions && Root()) continue;
        const auto before = Snapshot(dir);
        std::map<QString, com::ComPtr<com::Dispatch>> objects;
        Answer answer;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Kind::Create) {
                objects[step.object] = Create(step.member.toLatin1().constData());
                continue;
            }
            std::vector<com::Variant> args;
            for (const Arg& arg : step.args)
                args.push_back(arg.kind == Arg::Kind::Text     ? com::Variant(Text(arg, dir))
                               : arg.kind == Arg::Kind::Number ? com::Variant(arg.number)
                                                               : com::Variant(objects[arg.text].Get()));
            ASSERT_TRUE(objects[step.object]) << c.what;
            answer = Ask(objects[step.object].Get(), step.member, args,
                         step.kind == Step::Kind::Put ? com::DISPATCH_PROPERTYPUT : com::DISPATCH_METHOD);
        }
        EXPECT_TRUE(com::FAILED(answer.hr) || answer.hr == com::S_FALSE)
            << c.what << ": " << std::hex << answer.hr;
        EXPECT_TRUE(answer.description.contains(QLatin1String(c.reason)))
            << c.what << ": " << answer.description.toStdString();
        // A question nobody was asked is no part of the reason.
        EXPECT_FALSE(answer.description.contains(QLatin1String("Press OK")))
            << c.what << ": " << answer.description.toStdString();
        objects.clear();
        com::ComPtr<com::Dispatch> files = Create("Pellam32.DocFiles"),
                                   prints = Create("Pellam32.PrintWindows");
        files->Call(QStringLiteral("CloseAll"));
        prints->Call(QStringLiteral("CloseAll"));
        EXPECT_EQ(Snapshot(dir), before) << c.what << ": a file changed";
    }
}

// Start, WaitForExperiment, Start, ... over the unsaved document of the last run: nobody is
// asked whether to save it, each run runs into it, and nothing is written that nobody named.
TEST_P(AnsweredNotAsked, AnUnattendedLoopOfRunsGoesOnOverTheUnsavedRunDocument)
{
    com::ComPtr<com::Dispatch> app = Create("Pellam32.Application");
    com::ComPtr<com::Dispatch> exp = Create("Pellam32.ExpSetup");
    ASSERT_TRUE(exp);
    const auto before = Snapshot(root);
    com::Variant set;
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"), {com::Variant(2), com::Variant(1)}, &set),
              com::S_OK); // one frame
    for (int run = 1; run <= 3; ++run) {
        const Answer started = Ask(exp.Get(), QStringLiteral("Start"));
        ASSERT_EQ(started.hr, com::S_OK) << "run " << run << ": " << started.description.toStdString();
        ASSERT_EQ(started.result, com::Variant::Bool(true)) << "run " << run;
        const Answer ended = Ask(exp.Get(), QStringLiteral("WaitForExperiment"));
        ASSERT_EQ(ended.hr, com::S_OK) << "run " << run;
        EXPECT_EQ(ended.result, com::Variant::Bool(true)) << "run " << run;
    }
    QStringList written;
    for (const QString& path : Snapshot(root).keys())
        if (!before.contains(path) && !path.startsWith(root + QStringLiteral("/XDG_"))) written << path;
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
}

// A client's background and flat-field runs write the files named (EXP_DARKNAME,
// EXP_FLATFLDNAME) and nothing else: a hidden program refuses them with the reason while none is
// named. Over a named file that exists nobody is asked: with "Confirm before overwriting" on the
// run is refused with the reason and the file stays, off it is overwritten.
TEST_P(AnsweredNotAsked, AReferenceRunWritesOnlyTheFileNamedAndOverItFollowsTheOverwriteSetting)
{
    constexpr std::int32_t kFlatFieldName = 776, kBackgroundName = 777, kConfirmOverwrite = 794;
    com::ComPtr<com::Dispatch> app = Create("Pellam32.Application");
    com::ComPtr<com::Dispatch> exp = Create("Pellam32.ExpSetup");
    ASSERT_TRUE(exp);
    ASSERT_EQ(Set(exp.Get(), kConfirmOverwrite, com::Variant(1)), 0);
    const auto before = Snapshot(root);
    if (Hidden()) {
        for (const char* member : {"AcquireBackground", "AcquireFlatfield"}) {
            const Answer refused = Ask(exp.Get(), QLatin1String(member));
            EXPECT_EQ(refused.hr, com::DISP_E_EXCEPTION) << member;
            EXPECT_EQ(refused.result, com::Variant::Bool(false)) << member;
            EXPECT_TRUE(refused.description.contains(QLatin1String("needs a file name")))
                << member << ": " << refused.description.toStdString();
        }
    }
    const QString folder = root + QStringLiteral("/references");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(Set(exp.Get(), kBackgroundName, com::Variant(folder + QStringLiteral("/dark"))), 0);
    ASSERT_EQ(Set(exp.Get(), kFlatFieldName, com::Variant(folder + QStringLiteral("/flat"))), 0);
    for (const char* member : {"AcquireBackground", "AcquireFlatfield"}) {
        const Answer ran = Ask(exp.Get(), QLatin1String(member));
        EXPECT_EQ(ran.hr, com::S_OK) << member << ": " << ran.description.toStdString();
        EXPECT_EQ(ran.result, com::Variant::Bool(true)) << member;
    }
    const QString flat = folder + QStringLiteral("/flat.KXD");
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/dark.KXD")).isFile());
    ASSERT_TRUE(QFileInfo(flat).isFile());

    // The runs' windows closed, the flat-field file is one the user made since.
    Create("Pellam32.DocFiles")->Call(QStringLiteral("CloseAll"));
    WriteNative(flat, 4, 4, 1);
    const QByteArray users = Snapshot(folder).value(flat);
    const Answer refused = Ask(exp.Get(), QStringLiteral("AcquireFlatfield"));
    EXPECT_EQ(refused.hr, com::DISP_E_EXCEPTION);
    EXPECT_EQ(refused.result, com::Variant::Bool(false));
    EXPECT_TRUE(refused.description.contains(QLatin1String("\"Confirm before overwriting\" is on")))
        << refused.description.toStdString();
    EXPECT_EQ(Snapshot(folder).value(flat), users) << "the user's file changed";
    ASSERT_EQ(Set(exp.Get(), kConfirmOverwrite, com::Variant(0)), 0);
    const Answer overwrote = Ask(exp.Get(), QStringLiteral("AcquireFlatfield"));
    EXPECT_EQ(overwrote.hr, com::S_OK) << overwrote.description.toStdString();
    EXPECT_EQ(overwrote.result, com::Variant::Bool(true));
    EXPECT_NE(Snapshot(folder).value(flat), users) << "not overwritten";

    QStringList written;
    for (const QString& path : Snapshot(root).keys())
        if (!before.contains(path) && !path.startsWith(root + QStringLiteral("/XDG_")) &&
            !path.startsWith(folder))
            written << path;
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, AnsweredNotAsked, ::testing::Bool(), ProgramName);

// A hidden program asks nobody for a name: a step that needs one it was not given fails with
// the reason and writes nothing into its working folder; a file dialog asked for says why
// none came.
class HiddenAnsweredNotAsked : public AnsweredNotAsked
{
};

TEST_P(HiddenAnsweredNotAsked, AStepThatNeedsANameItWasNotGivenFailsWithTheReasonAndWritesNothing)
{
    com::ComPtr<com::Dispatch> app = Create("Pellam32.Application");
    const auto before = Snapshot(root);
    com::ComPtr<com::Dispatch> file = Create("Pellam32.DocFile");
    const Answer open = Ask(file.Get(), QStringLiteral("Open"), {com::Variant(QString())});
    EXPECT_EQ(open.hr, com::DISP_E_EXCEPTION);
    EXPECT_TRUE(open.description.contains(QLatin1String("needs a file name")))
        << open.description.toStdString();
    // The object holds no document after it: a save answers False, as every call without a
    // document does, and says why.
    for (const char* member : {"SaveAs", "Save"}) {
        const Answer saved =
            Ask(file.Get(), QLatin1String(member),
                std::string(member) == "SaveAs" ? std::vector<com::Variant>{com::Variant(QString())}
                                                : std::vector<com::Variant>{});
        EXPECT_EQ(saved.hr, com::S_FALSE) << member;
        EXPECT_TRUE(saved.result == com::Variant::Bool(false) ||
                    saved.result == com::Variant(std::int16_t{0}))
            << member;
        EXPECT_TRUE(saved.description.contains(QLatin1String("holds no document")))
            << member << ": " << saved.description.toStdString();
    }
    // A new document of the file's shape, never saved: neither Save nor SaveAs without a name.
    ASSERT_EQ(Ask(file.Get(), QStringLiteral("Open"),
                  {com::Variant(QString()), com::Variant(4), com::Variant(4), com::Variant(1),
                   com::Variant(2), com::Variant(QStringLiteral("new.kxd"))})
                  .result,
              com::Variant::Bool(true));
    for (const char* member : {"SaveAs", "Save"}) {
        const Answer saved =
            Ask(file.Get(), QLatin1String(member),
                std::string(member) == "SaveAs" ? std::vector<com::Variant>{com::Variant(QString())}
                                                : std::vector<com::Variant>{});
        EXPECT_EQ(saved.hr, com::DISP_E_EXCEPTION) << member;
        EXPECT_TRUE(saved.description.contains(QLatin1String("needs a file name")))
            << member << ": " << saved.description.toStdString();
    }
    for (const char* member : {"ShowFileOpen", "ShowFileSaveAs"}) {
        const Answer asked = Ask(app.Get(), QLatin1String(member), {com::Variant(QString())});
        EXPECT_EQ(asked.hr, com::S_FALSE) << member;
        EXPECT_EQ(asked.result, com::Variant(QString())) << member;
        EXPECT_TRUE(asked.description.contains(QLatin1String("no file dialog")))
            << member << ": " << asked.description.toStdString();
    }
    file = nullptr;
    QStringList written;
    for (const QString& path : Snapshot(root).keys())
        if (!before.contains(path) && !path.startsWith(root + QStringLiteral("/XDG_"))) written << path;
    EXPECT_TRUE(written.isEmpty()) << written.join(QLatin1Char(' ')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, HiddenAnsweredNotAsked, ::testing::Values(true),
                         [](const auto&) { return std::string("Hidden"); });

} // namespace
