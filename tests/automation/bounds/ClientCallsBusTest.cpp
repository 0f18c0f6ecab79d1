// What another program sees of the program's refusals: the program's own message as
// the error description at once, never a box the call waits on, and from a hidden
// program never a window or dialog.
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace com;
using namespace lumetra::test;

namespace {

class ProgramOnBus : public ProgramOnBusTest
{
protected:
    ProgramOnBus() : ProgramOnBusTest(20000) {}
};

// The client never waits for a box: the program's own message is the error description
// at once, hidden or visible (where the box is shown without holding the call).
TEST_P(ProgramOnBus, ARefusedOpenOrSaveAsAnswersTheProgramsMessageAsTheErrorDescription)
{
    ComPtr<Dispatch> file = Create("Pellam32.DocFile");
    ComPtr<Dispatch> info;
    ASSERT_TRUE(file);
    const struct
    {
        const char* what;
        const char* member;
        std::function<std::vector<Variant>()> args;
        const char* description; // the program's own message, or ours where it has none
    } cases[] = {
        {"a file that is not there", "Open",
         [&] { return std::vector<Variant>{Variant(root + QStringLiteral("/missing.kxd"))}; },
         "The system cannot find the file specified."},
        {"a file that is no data file", "Open",
         [&] {
             QFile junk(root + QStringLiteral("/junk.kxd"));
             junk.open(QIODevice::WriteOnly);
             junk.write("not a data file");
             return std::vector<Variant>{Variant(root + QStringLiteral("/junk.kxd"))};
         },
         "junk.kxd does not have experiment format"},
        {"a save into a folder that is not there", "SaveAs",
         [&] {
             Variant opened;
             info = Create("Pellam32.DocInfo");
             for (const char* side : {"X", "Y", "Z"})
                 info->Put(QLatin1String(side), Variant(4));
             file->Call(QStringLiteral("OpenNew"),
                        {Variant(root + QStringLiteral("/new.kxd")), Variant(info.Get())}, &opened);
             return std::vector<Variant>{Variant(root + QStringLiteral("/no/such/folder/saved.kxd"))};
         },
         "The system cannot find the path specified."},
    };
    for (const auto& c : cases) {
        QElapsedTimer took;
        took.start();
        const Answer answer = Ask(file.Get(), QLatin1String(c.member), c.args());
        EXPECT_EQ(answer.hr, DISP_E_EXCEPTION) << c.what;
        EXPECT_TRUE(answer.description.endsWith(QLatin1String(c.description)))
            << c.what << ": " << answer.description.toStdString();
        EXPECT_EQ(answer.result, Variant::Bool(false)) << c.what;
        EXPECT_LT(took.elapsed(), 10000) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramOnBus, ::testing::Bool(), ProgramName);

// A hidden program shows nothing and asks nobody: opening a file it has open keeps the
// main window hidden, and a run into the unsaved document of the last run runs without
// asking whether to save it.
class HiddenProgramOnBus : public ProgramOnBus
{
};

TEST_P(HiddenProgramOnBus, ShowsNoWindowAndAsksNobody)
{
    // Held throughout: a hidden program ends when its client holds nothing.
    ComPtr<Dispatch> app = Create("Pellam32.Application");
    // A native file of one 4 x 4 frame.
    const QString path = root + QStringLiteral("/open.kxd");
    {
        FileHeader header;
        FileHeader::NewValues v;
        v.xdim = 4;
        v.ydim = 4;
        v.frames = 1;
        v.dataType = X_UINT16;
        v.swVersion = "test";
        header.InitNew(v);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
        f.write(QByteArray(4 * 4 * 2, '\0'));
    }
    ComPtr<Dispatch> first = Create("Pellam32.DocFile"), again = Create("Pellam32.DocFile");
    EXPECT_EQ(Ask(first.Get(), QStringLiteral("Open"), {Variant(path)}).result, Variant::Bool(true));
    EXPECT_EQ(Ask(again.Get(), QStringLiteral("Open"), {Variant(path)}).result, Variant::Bool(true));
    Variant visible;
    ASSERT_EQ(app->Get(QStringLiteral("Visible"), visible), S_OK);
    EXPECT_EQ(visible, Variant::Bool(false)) << "opening an open file showed the main window";

    ComPtr<Dispatch> exp = Create("Pellam32.ExpSetup");
    Variant set;
    ASSERT_EQ(exp->Call(QStringLiteral("SetParam"), {Variant(2), Variant(1)}, &set), S_OK); // one frame
    const Answer run = Ask(exp.Get(), QStringLiteral("Start"));
    ASSERT_EQ(run.hr, S_OK) << run.description.toStdString();
    Variant ended;
    ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    // The run into the unsaved document of the last one asks nobody: it runs.
    const Answer second = Ask(exp.Get(), QStringLiteral("Start"));
    EXPECT_EQ(second.hr, S_OK) << second.description.toStdString();
    EXPECT_EQ(second.result, Variant::Bool(true));
    ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
    ASSERT_EQ(app->Get(QStringLiteral("Visible"), visible), S_OK);
    EXPECT_EQ(visible, Variant::Bool(false));
}

INSTANTIATE_TEST_SUITE_P(Program, HiddenProgramOnBus, ::testing::Values(true),
                         [](const auto&) { return std::string("Hidden"); });

} // namespace
