// A program killed (SIGKILL) while a run appends to a native file, and the file opened by
// the next program: its header claims only frames the run stored, every one of them
// holding the camera's pixels, and it opens without a question. A program killed after runs
// named by the data file counter: the next program's runs take numbers no file holds.
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "hardware/ExpCmd.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <utility>

namespace killed_run {

using namespace com;
using namespace lumetra::test;

constexpr std::int32_t kSequentials = 2; // EXP_SEQUENTS
constexpr std::int32_t kExposure = 127;  // EXP_EXPOSURE, seconds

class KilledRunOnBus : public ProgramOnBusTest
{
protected:
    KilledRunOnBus() : ProgramOnBusTest(40000) {}
};

TEST_P(KilledRunOnBus, TheNextProgramOpensTheFileWithTheFramesTheRunStored)
{
    const QString path = root + QStringLiteral("/app.kxd");
    constexpr int kOld = 2, kRun = 20;
    {
        // The file appended to: two frames of an earlier run, saved and closed.
        ComPtr<Dispatch> exp = Create("Pellam32.ExpSetup");
        ASSERT_TRUE(exp);
        ASSERT_EQ(Set(exp.Get(), kSequentials, Variant(kOld)), 0);
        ASSERT_EQ(Set(exp.Get(), kExposure, Variant(0.5)), 0);
        Variant started = Variant::Bool(false), ended, saved, closed;
        const Answer run = Ask(exp.Get(), QStringLiteral("Start2"), {Variant::Ref(&started)});
        ASSERT_TRUE(run.result.IsObject()) << run.description.toStdString();
        ComPtr<Dispatch> doc(run.result.DispatchVal());
        ASSERT_EQ(exp->Call(QStringLiteral("WaitForExperiment"), {}, &ended), S_OK);
        ASSERT_EQ(doc->Call(QStringLiteral("SaveAs"), {Variant(path), Variant(1)}, &saved), S_OK);
        ASSERT_EQ(doc->Call(QStringLiteral("Close"), {}, &closed), S_OK);

        // Data File: that name, Append to; a run of more frames than the test lets it store.
        ASSERT_EQ(Set(exp.Get(), EXP_DATFILENAME, Variant(path)), 0);
        ASSERT_EQ(Set(exp.Get(), EXP_AUTOSAVE, Variant(2)), 0);
        ASSERT_EQ(Set(exp.Get(), EXP_FILEACCESS, Variant(2)), 0);
        ASSERT_EQ(Set(exp.Get(), kSequentials, Variant(kRun)), 0);
        const Answer appended = Ask(exp.Get(), QStringLiteral("Start2"), {Variant::Ref(&started)});
        ASSERT_TRUE(appended.result.IsObject()) << appended.description.toStdString();
        ComPtr<Dispatch> grown(appended.result.DispatchVal());
        EXPECT_EQ(Read(grown.Get(), DM_NUMFRAMES), kOld + kRun);
        QElapsedTimer waited;
        waited.start();
        double stored = 0;
        while ((stored = Read(grown.Get(), DM_LASTFRAMERDY)) < kOld + 4 && waited.elapsed() < 60000)
            QThread::msleep(20);
        ASSERT_GE(stored, kOld + 4) << "the run stored no frames";
        ASSERT_LT(stored, kOld + kRun) << "the run ended before the program was killed";
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(10000));
    }
    ASSERT_TRUE(bus.WaitForOwner(service, false, 10000));

    // The next program opens it as it is, without a word.
    ASSERT_TRUE(
        bus.StartHiddenProgram(program, QString::fromStdString(BinaryDir() + "/bin/lumetra"), root, service));
    ComPtr<Dispatch> file = Create("Pellam32.DocFile");
    ASSERT_TRUE(file);
    const Answer opened = Ask(file.Get(), QStringLiteral("Open"), {Variant(path)});
    ASSERT_EQ(opened.result, Variant::Bool(true)) << opened.description.toStdString();
    const double frames = Read(file.Get(), DM_NUMFRAMES);
    EXPECT_GT(frames, kOld) << "none of the run's frames is counted";
    EXPECT_LT(frames, kOld + kRun) << "the file claims frames the run never stored";

    // Every frame the header counts holds the camera's pixels (its pattern lies above 1000).
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const auto header = FileHeader::FromBytes(std::span<const uint8_t>(
        reinterpret_cast<const uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    ASSERT_TRUE(header);
    EXPECT_EQ(double(header->FrameCount()), frames);
    const qsizetype frameBytes = qsizetype(header->FrameBytes());
    for (std::uint32_t k = 0; k < header->FrameCount(); ++k) {
        const qsizetype at = qsizetype(FileHeader::kSize) + qsizetype(k) * frameBytes;
        ASSERT_LE(at + frameBytes, bytes.size()) << "frame " << k + 1 << " lies past the file's end";
        std::uint16_t last = 0;
        std::memcpy(&last, bytes.constData() + at + frameBytes - 2, sizeof last);
        EXPECT_GT(last, 1000) << "frame " << k + 1 << " holds no data";
    }
}

// Runs stored at once into files the data file counter names, nobody asked: a first program
// takes two and exits, a second takes two and is killed, and the third's runs go on from
// the killed program's numbers, leaving its files as they were.
TEST_P(KilledRunOnBus, TheNextProgramsRunsTakeNumbersNoFileHolds)
{
    // The runs of one program; the object stays the program's client until it is released.
    const auto takeRuns = [&](ComPtr<Dispatch>& exp) {
        exp = Create("Pellam32.ExpSetup");
        ASSERT_TRUE(exp);
        const std::pair<std::int32_t, Variant> settings[] = {
            {EXP_DATFILENAME, Variant(root + QStringLiteral("/run"))},
            {EXP_FILEINCENABLE, Variant(1)},
            {EXP_AUTOSAVE, Variant(2)},
            {EXP_OVERWRITECONFIRM, Variant(0)},
            {kSequentials, Variant(1)},
            {kExposure, Variant(0.05)},
        };
        for (const auto& [id, value] : settings)
            ASSERT_EQ(Set(exp.Get(), id, value), 0) << "setting " << id;
        for (int run = 1; run <= 2; ++run) {
            const Answer started = Ask(exp.Get(), QStringLiteral("Start"));
            ASSERT_EQ(started.result, Variant::Bool(true))
                << "run " << run << ": " << started.description.toStdString();
            const Answer ended = Ask(exp.Get(), QStringLiteral("WaitForExperiment"));
            ASSERT_EQ(ended.result, Variant::Bool(true))
                << "run " << run << ": " << ended.description.toStdString();
        }
    };
    const auto runFiles = [&] {
        std::map<QString, QByteArray> files;
        for (const QFileInfo& f : QDir(root).entryInfoList({QStringLiteral("run*")}, QDir::Files)) {
            QFile file(f.filePath());
            files[f.completeBaseName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }
        return files;
    };
    const auto names = [](const std::map<QString, QByteArray>& files) {
        QStringList list;
        for (const auto& [name, bytes] : files)
            list << name;
        return list.join(QLatin1Char(' ')).toStdString();
    };
    const QString binary = QString::fromStdString(BinaryDir() + "/bin/lumetra");

    {
        ComPtr<Dispatch> exp;
        takeRuns(exp);
        ASSERT_FALSE(HasFatalFailure());
    }
    // Its last client gone, the hidden program exits and stores its settings.
    ASSERT_TRUE(program.waitForFinished(15000));
    ASSERT_TRUE(bus.WaitForOwner(service, false, 10000));

    std::map<QString, QByteArray> killed;
    {
        ASSERT_TRUE(bus.StartHiddenProgram(program, binary, root, service));
        ComPtr<Dispatch> exp;
        takeRuns(exp);
        ASSERT_FALSE(HasFatalFailure());
        killed = runFiles();
        ASSERT_EQ(names(killed), "run0 run1 run2 run3");
        ::kill(static_cast<pid_t>(program.processId()), SIGKILL);
        ASSERT_TRUE(program.waitForFinished(10000));
    }
    ASSERT_TRUE(bus.WaitForOwner(service, false, 10000));

    ASSERT_TRUE(bus.StartHiddenProgram(program, binary, root, service));
    ComPtr<Dispatch> exp;
    takeRuns(exp);
    ASSERT_FALSE(HasFatalFailure());
    const auto after = runFiles();
    EXPECT_EQ(names(after), "run0 run1 run2 run3 run4 run5");
    for (const auto& [name, bytes] : killed)
        EXPECT_TRUE(after.count(name) && after.at(name) == bytes)
            << name.toStdString() << " was written over";
}

INSTANTIATE_TEST_SUITE_P(Program, KilledRunOnBus, ::testing::Values(true), ProgramName);

} // namespace killed_run
