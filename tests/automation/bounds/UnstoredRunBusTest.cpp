// Another program's loop of runs saved automatically onto a full file system, on the hidden
// and on the visible program: the wait fails with the system's reason, the next start is
// refused with it instead of replacing the run that was not stored, which keeps its frame,
// and the loop goes on once the client has saved that run elsewhere.
#include "documents/DmCmd.h"
#include "hardware/ExpCmd.h"
#include "platform/win32/ErrorText.h"
#include "tests/automation/bounds/ProgramOnBus.h"
#include "tests/common/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace unstored_run {

using lumetra::test::Answer;
using lumetra::test::Ask;

constexpr std::int32_t kSequentials = 2; // EXP_SEQUENTS
constexpr std::int32_t kExposure = 127;  // EXP_EXPOSURE, seconds

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class UnstoredRunOnBus : public lumetra::test::ProgramOnBusTest
{
protected:
    UnstoredRunOnBus() : ProgramOnBusTest(60000) {}
};

TEST_P(UnstoredRunOnBus, AClientsLoopIsToldWhyAndNeverReplacesTheRunThatWasNotStored)
{
    lumetra::test::SmallDisk disk("512k");
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    const QString reason = QString::fromStdString(win32::SystemErrorText(win32::ERROR_DISK_FULL));
    com::ComPtr<com::Dispatch> exp = Create("Pellam32.ExpSetup");
    ASSERT_TRUE(exp);
    ASSERT_EQ(Set(exp.Get(), kSequentials, com::Variant(1)), 0); // one frame of 2 MB
    ASSERT_EQ(Set(exp.Get(), kExposure, com::Variant(0.01)), 0);
    ASSERT_EQ(Set(exp.Get(), EXP_AUTOSAVE, com::Variant(2)), 0);
    ASSERT_EQ(Set(exp.Get(), EXP_DATFILENAME, com::Variant(disk.File("run"))), 0);

    com::Variant started = com::Variant::Bool(false);
    const Answer run = Ask(exp.Get(), QStringLiteral("Start2"), {com::Variant::Ref(&started)});
    ASSERT_TRUE(run.result.IsObject()) << run.description.toStdString();
    com::ComPtr<com::Dispatch> doc(run.result.DispatchVal());
    const Answer wait = Ask(exp.Get(), QStringLiteral("WaitForExperiment"));
    EXPECT_TRUE(com::FAILED(wait.hr)) << "the wait answered as done";
    EXPECT_TRUE(wait.description.contains(reason)) << wait.description.toStdString();

    const Answer next = Ask(exp.Get(), QStringLiteral("Start"));
    EXPECT_TRUE(com::FAILED(next.hr) && next.result != com::Variant::Bool(true))
        << "the next run replaced the run that was not stored";
    EXPECT_TRUE(next.description.contains(reason)) << next.description.toStdString();
    EXPECT_EQ(Read(doc.Get(), DM_NUMFRAMES), 1);
    EXPECT_TRUE(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "the refused save left a file";

    // Saved where there is room, the run is the client's file, and the loop goes on.
    const QString kept = root + QStringLiteral("/kept.kxd");
    const Answer saved = Ask(doc.Get(), QStringLiteral("SaveAs"), {com::Variant(kept), com::Variant(1)});
    EXPECT_EQ(saved.hr, com::S_OK) << saved.description.toStdString();
    const QByteArray keptBytes = ReadAll(kept);
    EXPECT_GT(keptBytes.size(), 0);
    const Answer again = Ask(exp.Get(), QStringLiteral("Start"));
    EXPECT_EQ(again.result, com::Variant::Bool(true)) << again.description.toStdString();
    const Answer waitAgain = Ask(exp.Get(), QStringLiteral("WaitForExperiment"));
    EXPECT_TRUE(waitAgain.description.contains(reason)) << waitAgain.description.toStdString();
    EXPECT_TRUE(ReadAll(kept) == keptBytes) << "the next run touched the kept file";
}

INSTANTIATE_TEST_SUITE_P(Program, UnstoredRunOnBus, ::testing::Values(true, false),
                         lumetra::test::ProgramName);

} // namespace unstored_run
