// Two clients of one program: the first runs an acquisition, the second sets new values
// while it goes. Each set is taken; the running acquisition's frames and its file's header
// keep what the run started with, and the next run takes and records the new values.
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "hardware/ExpCmd.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/automation/bounds/ProgramOnBus.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

using namespace com;
using namespace lumetra::test;

namespace {

// Drives one running program through two separate bus connections, to pin down which values a run
// keeps and which wait for the next. The fixture makes one experiment set-up object per
// connection. The test starts a run through the first, waits for a frame, sets five values through
// the second while frames still arrive, and then stops the run. What the run kept is checked in
// its live data object and in the saved file's header and pixels. A second run of one frame then
// has to show the new values, which proves the sets were held back and not lost.
class RunHeaderOnBus : public ProgramOnBusTest
{
protected:
    RunHeaderOnBus() : ProgramOnBusTest(40000) {}
    void SetUp() override
    {
        ProgramOnBusTest::SetUp();
        // A failed ASSERT in the base set-up leaves only that function, so its outcome is asked
        // here before the bus is used.
        if (IsSkipped() || HasFatalFailure()) return;
        first = Create("Pellam32.ExpSetup");
        ASSERT_TRUE(first);
        QDBusConnection connection = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("second"));
        ASSERT_TRUE(connection.isConnected());
        secondBridge = std::make_unique<DBusBridge>(connection);
        secondBridge->SetCallTimeout(40000);
        ASSERT_EQ(secondBridge->CreateRemoteObject(service, QStringLiteral("Pellam32.ExpSetup"), second), S_OK);
    }
    void TearDown() override
    {
        // Taken down in reverse order of making: the object before the bridge it came through, and
        // the bridge before its named connection is closed.
        second = nullptr;
        secondBridge.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("second"));
        first = nullptr;
        ProgramOnBusTest::TearDown();
    }
    // Runs frames into a file; the run's data file object.
    ComPtr<Dispatch> Start()
    {
        Variant started = Variant::Bool(false);
        const Answer run = Ask(first.Get(), QStringLiteral("Start2"), {Variant::Ref(&started)});
        EXPECT_EQ(run.hr, S_OK) << run.description.toStdString();
        return run.result.IsObject() ? ComPtr<Dispatch>(run.result.DispatchVal()) : ComPtr<Dispatch>();
    }
    bool WaitAndSave(Dispatch* doc, const QString& path)
    {
        Variant ended, saved;
        // A failed wait short-circuits, so nothing is saved from a run that did not end properly.
        return first->Call(QStringLiteral("WaitForExperiment"), {}, &ended) == S_OK &&
               doc->Call(QStringLiteral("SaveAs"), {Variant(path), Variant(1)}, &saved) == S_OK;
    }
    // The file's exposure (seconds) and the step from pixel 0 to pixel 1 of each frame's
    // first row: 3 x (1 + exposure in ms / 10) on the simulated camera, noise at most 15.
    static std::pair<double, std::vector<int>> Frames(const QString& path)
    {
        QFile f(path);
        // An exposure of -1 with no steps marks an unreadable file; both fail the callers' checks.
        if (!f.open(QIODevice::ReadOnly)) return {-1, {}};
        const QByteArray bytes = f.readAll();
        const auto header = FileHeader::FromBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                     std::min<std::size_t>(std::size_t(bytes.size()), FileHeader::kSize)));
        if (!header) return {-1, {}};
        std::vector<int> steps;
        const qsizetype frameBytes = qsizetype(header->XDim()) * header->YDim() * 2;
        for (std::uint32_t k = 0; k < header->FrameCount(); ++k) {
            const qsizetype at = qsizetype(FileHeader::kSize) + qsizetype(k) * frameBytes;
            // A frame cut short at the end of the file is not counted, so the list can be shorter
            // than the header's frame count.
            if (at + frameBytes > bytes.size()) break;
            std::uint16_t p[2];
            std::memcpy(p, bytes.constData() + at, sizeof p);
            steps.push_back(int(p[1]) - int(p[0]));
        }
        return {header->Get<float>(10), steps};
    }
    // For 0.1 s this is 3 * (1 + 10) = 33, for 3.0 s 3 * (1 + 300) = 903, far more apart than the
    // noise. The 1e-9 keeps a product such as 0.29 * 100, which lands just under 29, from being
    // floored to 28.
    static int Step(double seconds) { return 3 * (1 + int(std::floor(seconds * 100.0 + 1e-9))); }

    ComPtr<Dispatch> first, second;
    std::unique_ptr<DBusBridge> secondBridge;
};

TEST_P(RunHeaderOnBus, ValuesASecondClientSetsDuringARunReachTheNextRunAndNotTheRunningOnesHeader)
{
    // Each row's two values differ, so a header holding the wrong run's value cannot pass by
    // chance.
    const struct
    {
        const char* what;
        std::int32_t id;
        Variant before, during;
        std::int32_t dm;
    } values[] = {
        {"exposure", ostrel::EXP_EXPOSURE, Variant(0.1), Variant(3.0), DM_EXPOSEC},
        {"ADC gain", ostrel::EXP_GAIN, Variant(1), Variant(3), DM_GAIN},
        {"ADC rate", ostrel::EXP_ADC_RATE, Variant(4), Variant(3), DM_ADCRATE},
        {"minimum threshold on", EXP_USEMINTHRESHOLDING, Variant(0), Variant(1), DM_THRESHOLDMINLIVE},
        {"minimum threshold", EXP_MINTHRESHOLDVALUE, Variant(0.0), Variant(5.0), DM_THRESHOLDMINVAL},
    };
    for (const auto& v : values)
        ASSERT_EQ(Set(first.Get(), v.id, v.before), 0) << v.what;
    // More frames than the test waits for: it stops the run once frames came after the sets.
    ASSERT_EQ(Set(first.Get(), ostrel::EXP_SEQUENTS, Variant(100)), 0);

    ComPtr<Dispatch> doc = Start();
    ASSERT_TRUE(doc);
    // Polls every 20 ms for up to 20 s and reads once more at the end, so a run that stalls gives
    // false instead of a hang.
    const auto waitForFrames = [&](double n) {
        QElapsedTimer waited;
        waited.start();
        while (Read(doc.Get(), DM_LASTFRAMERDY) < n && waited.elapsed() < 20000)
            QThread::msleep(20);
        return Read(doc.Get(), DM_LASTFRAMERDY) >= n;
    };
    // The run has its first frame when the second client comes in.
    ASSERT_TRUE(waitForFrames(1));
    for (const auto& v : values)
        EXPECT_EQ(Set(second.Get(), v.id, v.during), 0) << v.what << " was not taken during the run";
    EXPECT_EQ(Read(second.Get(), EXP_RUNNING), 1.0) << "the run ended before the values were set";
    // Two more frames are awaited because the first of them may already have been under way when
    // the values were set.
    const double set = Read(doc.Get(), DM_LASTFRAMERDY);
    ASSERT_TRUE(waitForFrames(set + 2)) << "no frames came after the sets";
    Variant stopped;
    ASSERT_EQ(second->Call(QStringLiteral("Stop"), {}, &stopped), S_OK);
    const QString running = root + QStringLiteral("/running.kxd");
    ASSERT_TRUE(WaitAndSave(doc.Get(), running));
    const auto [exposure, steps] = Frames(running);
    EXPECT_FLOAT_EQ(exposure, 0.1f);
    ASSERT_GE(steps.size(), std::size_t(set + 2));
    for (int step : steps)
        EXPECT_NEAR(step, Step(0.1), 15) << "a frame of the running run took another exposure";
    for (const auto& v : values) {
        double before = -1;
        // The table mixes whole numbers and doubles; both are brought to a double to compare with
        // what Read returns.
        ASSERT_EQ(v.before.ToR8(before), S_OK);
        EXPECT_NEAR(Read(doc.Get(), v.dm), before, 1e-6) << v.what << " in the running run's header";
    }

    // With one frame the next run ends by itself, so WaitAndSave needs no Stop before it.
    ASSERT_EQ(Set(first.Get(), ostrel::EXP_SEQUENTS, Variant(1)), 0);
    ComPtr<Dispatch> next = Start();
    ASSERT_TRUE(next);
    const QString after = root + QStringLiteral("/next.kxd");
    ASSERT_TRUE(WaitAndSave(next.Get(), after));
    const auto [nextExposure, nextSteps] = Frames(after);
    EXPECT_FLOAT_EQ(nextExposure, 3.0f);
    ASSERT_EQ(nextSteps.size(), 1u);
    EXPECT_NEAR(nextSteps[0], Step(3.0), 15);
    for (const auto& v : values) {
        double during = -1;
        ASSERT_EQ(v.during.ToR8(during), S_OK);
        EXPECT_NEAR(Read(next.Get(), v.dm), during, 1e-6) << v.what << " in the next run's header";
    }
}

INSTANTIATE_TEST_SUITE_P(Program, RunHeaderOnBus, ::testing::Values(true), ProgramName);

} // namespace
