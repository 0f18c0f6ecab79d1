// The Z profile through the toolbar's Z Slice in the program: the cursor pixel or the ROI
// summed frame by frame into "<name>_ZVU", its axis from the run's "_PDW" file or the
// frame number; a single frame or no data window does nothing.
#include "app/datawindow/SplitFrame.h"
#include "display/DiParam.h"
#include "display/DispInfo.h"
#include "documents/CalibRecord.h"
#include "processing/ProcessDefaults.h"
#include "processing/ZView.h"
#include "tests/processing/proctools/ProcToolsFixture.h"

#include <cstring>

namespace {

using namespace program_test;

// Each test starts with a stack of 4 frames of 8 x 6 pixels open in a data window. A pixel holds
// 100 * frame + index, with the frame counted from 1 and the index from 0, so a sum shows which
// frames and which pixels went into it. The cursor counts from 1: (3, 2) is index (2 - 1) * 8 + (3
// - 1) = 10.
class ZProfile : public ProgramTest
{
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        // The first test slices twice into the same output file, so the question before
        // overwriting is switched off.
        GetProcessDefaults()->SetLongParam(PRC_OVERWRITECONFIRM, 0);
        path = WriteFile(folder, QStringLiteral("run1.kxd"), 8, 6, 4, X_UINT16, [](int f, int i) { return 100 * f + i; });
        ASSERT_NE(app->OpenDocumentFile(path), nullptr);
        Pump(20);
        window = dynamic_cast<CSplitFrame*>(MainFrame->ActiveDataWindow());
        ASSERT_NE(window, nullptr);
        source = window->GetDataDocument();
        state = window->GetDispInfo();
        state->m_pictureType = PELLAM_IMAGE;
        state->SetCursorX(3);
        state->SetCursorY(2);
    }
    void ZSlice()
    {
        // The command acts on the active data window, and an earlier slice leaves its output open,
        // so the source window is brought to the front before each run.
        MainFrame->MDIActivate(window);
        Pump(5);
        MainFrame->SendMessage(fw::WM_COMMAND, CZView::kCommand, 0);
        Pump(20);
    }
    QString Output() const { return folder.filePath(QStringLiteral("run1_ZVU.kxd")); }
    // Gives a zeroed record when the output is not open. A test that expects valid to be 0
    // therefore also has to read something from the output document itself.
    CalibRecord OutputCalibration() const
    {
        CalibRecord calib{};
        if (CPellamDoc* out = CPellamDoc::FindOpenDocumentByPath(Output())) out->ReadCalibration(calib);
        return calib;
    }

    QString path;
    CSplitFrame* window = nullptr;
    CPellamDoc* source = nullptr;
    CDispInfo* state = nullptr;
};

TEST_F(ZProfile, TheCursorPixelAndTheRoiAreSummedFrameByFrame)
{
    ZSlice();
    EXPECT_EQ(OpenPixels(Output()), (std::vector<double>{110, 210, 310, 410})) << "pixel (3, 2) is index 10";
    // One byte more than the length passed to GetParamString, and zeroed, so the text stays
    // terminated at full length.
    char label[17] = {};
    CPellamDoc::FindOpenDocumentByPath(Output())->GetParamString(DM_XLABEL, label, 16);
    EXPECT_STREQ(label, "Frames") << "no pulse file and no repetitive delay";

    // The ROI x 2..4, y 2..3 holds indexes 9-11 and 17-19; right..left is taken the right way round.
    MainFrame->MDIActivate(window);
    state->SetROIBoxOn(1);
    state->Roi().box = CDRect(4, 2, 2, 3);
    ZSlice();
    // Six pixels of frame 1 give 6 * 100 + (9 + 10 + 11) + (17 + 18 + 19) = 684, and each later
    // frame adds another 600.
    EXPECT_EQ(OpenPixels(Output()), (std::vector<double>{684, 1284, 1884, 2484}));
}

TEST_F(ZProfile, AThreePointPulseFileGivesASecondOrderDelayAxis)
{
    // The points are 1e-9, 2e-9 and 4e-9. Their uneven spacing rules out a straight line through
    // all three, which is what makes the expected order 2.
    WriteFile(folder, QStringLiteral("run1_PDW.kxd"), 3, 1, 1, X_FLOAT,
              [](int, int i) { return (i == 2 ? 4 : i + 1) * 1e-9; });
    source->SetParamString(DM_PULSEFILENAME, "run1", 4);
    ZSlice();
    const CalibRecord calib = OutputCalibration();
    EXPECT_EQ(calib.order, 2);
    EXPECT_EQ(calib.pairCount, 3);
    EXPECT_DOUBLE_EQ(calib.pixelPos[2], 3);
    EXPECT_NEAR(calib.pixelVal[2], 4e-3, 1e-9) << "seconds x 1e6 (stored as float)";
    EXPECT_STREQ(calib.calibLabel.data(), "nanoSecs");
}

// A repetitive run's header keeps its gate delay in microseconds: 0.02 us is 20 ns.
TEST_F(ZProfile, ARepetitiveDelayGivesTheAxisInNanoseconds)
{
    source->SetParamDouble(DM_PULSEREPDELAY, 0.02);
    ZSlice();
    const CalibRecord calib = OutputCalibration();
    // Two pairs are enough for a straight axis, here one and two times the delay.
    EXPECT_EQ(calib.pairCount, 2);
    EXPECT_NEAR(calib.pixelVal[0], 20, 1e-4);
    EXPECT_NEAR(calib.pixelVal[1], 40, 1e-4);
    EXPECT_STREQ(calib.calibLabel.data(), "nanoSecs");
}

// One point cannot define an axis, so the output must stay uncalibrated and carry the frame label,
// just as if no pulse file were named.
TEST_F(ZProfile, AOnePointPulseFileKeepsTheFrameAxis)
{
    WriteFile(folder, QStringLiteral("run1_PDW.kxd"), 1, 1, 1, X_FLOAT, [](int, int) { return 1e-9; });
    source->SetParamString(DM_PULSEFILENAME, "run1", 4);
    ZSlice();
    EXPECT_EQ(OutputCalibration().valid, 0);
    char label[17] = {};
    CPellamDoc::FindOpenDocumentByPath(Output())->GetParamString(DM_XLABEL, label, 16);
    EXPECT_STREQ(label, "Frames");
}

TEST_F(ZProfile, ASingleFrameOrNoDataWindowDoesNothing)
{
    EXPECT_TRUE(CommandEnabledNow(CZView::kCommand)) << "a data window is active";
    const std::size_t boxesBefore = boxes.Log().size();
    const QString one = WriteFile(folder, QStringLiteral("one.kxd"), 8, 6, 1, X_UINT16, [](int, int i) { return i; });
    ASSERT_NE(app->OpenDocumentFile(one), nullptr);
    Pump(20);
    MainFrame->SendMessage(fw::WM_COMMAND, CZView::kCommand, 0);
    Pump(10);
    EXPECT_EQ(CPellamDoc::FindOpenDocumentByPath(folder.filePath(QStringLiteral("one_ZVU.kxd"))), nullptr);
    app->CloseAllDocuments(FALSE);
    Pump(20);
    EXPECT_FALSE(CommandEnabledNow(CZView::kCommand));
    // Calling Run directly goes past the disabled command, so the check for a missing data window
    // inside it is tested too.
    EXPECT_EQ(CZView().Run(), 0);
    EXPECT_EQ(boxes.Log().size(), boxesBefore) << "no message";
}

} // namespace
