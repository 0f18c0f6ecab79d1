// Runs without the program's run engine (StartNoGUI), through the program's own
// client of its automation objects: a new exposure waits for the client's
// initialisation, as the client's set-up sequence expects, and the frames say so by
// their pixels, the exposure actually taken by its value; each new acquisition counts
// its frames from 0. User-interface thread.
#include "acquisition/ExpSetupClient.h"
#include "libs/ostrel/OstrelApi.h"
#include "tests/app/e2e/ProgramFixture.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using automation::CExpSetupClient;

constexpr int32_t kExposureTaken = 1; // EXP_ETACTUAL, seconds

class NoGuiRun : public program_test::ProgramTest
{
protected:
    void TearDown() override
    {
        ProgramTest::TearDown();
        program_test::ClearConfiguration(); // its frame count and exposure stay with this test
    }

    // The next frame of a run started now, as 16-bit pixels.
    std::vector<uint16_t> OneFrame(CExpSetupClient& client)
    {
        std::vector<uint16_t> frame(std::size_t(client.GetDataWidth()) * std::size_t(client.GetDataHeight()));
        EXPECT_TRUE(client.Start());
        CExpSetupClient::FrameWait wait;
        wait.limitMs = 30000;
        EXPECT_TRUE(client.GetFrame(frame.data(), frame.size() * sizeof(uint16_t), wait));
        EXPECT_TRUE(client.Stop());
        return frame;
    }
    // The pattern's step from pixel 0 to pixel 1 of a row grows with the exposure:
    // 3 x (1 + exposure in ms / 10), under noise of at most 15.
    static int Step(const std::vector<uint16_t>& frame) { return int(frame[1]) - int(frame[0]); }
    // The exposure actually taken, as a double; -1 when it reads as anything else.
    static double Taken(CExpSetupClient& client)
    {
        const com::Variant v = client.GetParam(kExposureTaken);
        return v.Type() == com::VT_R8 ? v.R8Val() : -1.0;
    }
};

TEST_F(NoGuiRun, ANewExposureWaitsForTheInitialisationAndEachAcquisitionStartsAtFrameZero)
{
    CExpSetupClient client;
    ASSERT_TRUE(client.IsValid());
    ASSERT_TRUE(client.SetLong(ostrel::EXP_SEQUENTS, 1));
    ASSERT_TRUE(client.SetExposure(0.05));
    ASSERT_TRUE(client.Initialize());
    const std::vector<uint16_t> first = OneFrame(client);
    EXPECT_NEAR(Step(first), 18, 15);

    // Set, not yet initialised: the parameter reads what was set, the frames are those
    // of the set-up in force, and the new acquisition's first frame is frame 0 again.
    // The client tells which exposure its frames have by the exposure actually taken.
    ASSERT_TRUE(client.SetExposure(1.5));
    EXPECT_DOUBLE_EQ(client.GetExposure(), 1.5);
    EXPECT_DOUBLE_EQ(Taken(client), 0.05);
    const std::vector<uint16_t> again = OneFrame(client);
    EXPECT_TRUE(again == first) << "not frame 0 at 50 ms: step " << Step(again);
    EXPECT_DOUBLE_EQ(Taken(client), 0.05);

    ASSERT_TRUE(client.Initialize());
    EXPECT_DOUBLE_EQ(Taken(client), 1.5);
    const std::vector<uint16_t> longer = OneFrame(client);
    EXPECT_NEAR(Step(longer), 453, 15);
}

} // namespace
