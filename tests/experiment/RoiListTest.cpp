// The experiment ROI list: storing, reading, the conflict test and the
// download with flip, reverse and rotation as the controller receives it.
#include "ExpTestSupport.h"

namespace {

using RoiListTest = SimulatedController;

// Regions are given as x start, x end, x group, then the same for y, while the controller reports
// row1, col1, row2, col2. Storing a region also downloads it, so these tests read the controller's
// regions straight after StoreRoi, provided that ROI use is already switched on for both axes.
// Mirroring counts from the far edge with both ends included: rows 1 to 10 flipped on 256 rows
// become 256 - 10 + 1 = 247 to 256.
TEST_F(RoiListTest, OrientationMapsRegionsOntoTheDetector)
{
    struct Case
    {
        const char* what;
        int32_t chip, rotate, flip, reverse;
        ExpRoi roi;
        std::array<int32_t, 4> sent; // row1, col1, row2, col2
    } cases[] = {
        {"none", 1, 0, 0, 0, {1, 100, 1, 1, 50, 1}, {1, 1, 50, 100}},
        {"rotate on a 512-wide detector", 1, 1, 0, 0, {1, 100, 1, 1, 50, 1}, {1, 463, 100, 512}},
        {"flip on a 256-high detector", 5, 0, 1, 0, {1, 20, 1, 1, 10, 1}, {247, 1, 256, 20}},
        {"reverse on a 1024-wide detector", 5, 0, 0, 1, {1, 20, 1, 1, 10, 1}, {1, 1005, 10, 1024}},
    };
    for (const Case& k : cases) {
        ControllerFunctionTable* c = MakeController(k.chip);
        ASSERT_NE(c, nullptr) << k.what;
        // The settings live on through the loop, so the region of the previous case has to go
        // before region 1 is added again.
        settings->ClearRois();
        settings->SetParam(EXP_ROTATE, k.rotate);
        settings->SetParam(EXP_FLIP, k.flip);
        settings->SetParam(EXP_REVERSE, k.reverse);
        c->SetUseRoiX(c, 1);
        c->SetUseRoiY(c, 1);
        EXPECT_TRUE(settings->StoreRoi(k.roi, 1, true, false)) << k.what;
        const auto regions = ControllerRegions(c);
        ASSERT_EQ(regions.size(), 1u) << k.what;
        EXPECT_EQ(regions[0], k.sent) << k.what;
    }
}

TEST_F(RoiListTest, RotationExchangesTheGroupsSentAsBinning)
{
    ControllerFunctionTable* c = MakeController(1);
    ASSERT_NE(c, nullptr);
    settings->SetParam(EXP_ROTATE, 1);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    // The groups differ on purpose: x group 2 and y group 5 must arrive as xbin 5 and ybin 2.
    // Equal groups would hide a missing exchange.
    settings->StoreRoi(ExpRoi{1, 100, 2, 1, 50, 5}, 1, true, false);
    int32_t rect[4] = {0, 0, 0, 0}, xbin = 0, ybin = 0;
    ASSERT_NE((c->*ostrel::alias::GetRoiEntry)(c, rect, &xbin, &ybin, 1), nullptr);
    EXPECT_EQ(xbin, 5);
    EXPECT_EQ(ybin, 2);
}

TEST_F(RoiListTest, ARegionInsideAnotherWithOtherGroupsIsLeftOut)
{
    ControllerFunctionTable* c = MakeController(2);
    ASSERT_NE(c, nullptr);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    EXPECT_TRUE(settings->StoreRoi(ExpRoi{1, 500, 1, 1, 500, 1}, 1, true, false));
    // False here reports an incomplete download, not a refusal to store: the region enters the
    // list, which then counts 2, but the controller receives only the first one.
    EXPECT_FALSE(settings->StoreRoi(ExpRoi{10, 100, 2, 10, 100, 2}, 2, true, false));
    EXPECT_EQ(settings->GetRoiCount(), 2);
    EXPECT_EQ(ControllerRegions(c).size(), 1u);
    EXPECT_FALSE(settings->DownloadRois(c));
    // The same groups do not conflict.
    EXPECT_TRUE(settings->StoreRoi(ExpRoi{10, 100, 1, 10, 100, 1}, 2, false, false));
    EXPECT_EQ(ControllerRegions(c).size(), 2u);
}

TEST_F(RoiListTest, ReadingAndOverwritingStayInsideTheList)
{
    ASSERT_NE(MakeController(), nullptr);
    ExpRoi roi;
    EXPECT_FALSE(settings->GetRoi(roi, nullptr, nullptr, 1)) << "empty list";
    // Overwriting a region that does not exist is refused and stores nothing.
    EXPECT_FALSE(settings->StoreRoi(ExpRoi{1, 10, 1, 1, 10, 1}, 1, false, false));
    EXPECT_EQ(settings->GetRoiCount(), 0);
    EXPECT_TRUE(settings->StoreRoi(ExpRoi{1, 10, 1, 1, 10, 1}, 1, true, false));
    EXPECT_EQ(settings->GetRoiCount(), 1);
    settings->StoreRoi(ExpRoi{20, 30, 1, 20, 30, 1}, 2, true, false);
    EXPECT_FALSE(settings->GetRoi(roi, nullptr, nullptr, 3));
    int16_t xg = 0, yg = 0;
    // Index 0 reads the first region just as index 1 does, but StoreRoi refuses 0 when
    // overwriting.
    ASSERT_TRUE(settings->GetRoi(roi, &xg, &yg, 0));
    EXPECT_EQ(roi, (ExpRoi{1, 10, 1, 1, 10, 1}));
    ASSERT_TRUE(settings->GetRoi(roi, nullptr, nullptr, 2));
    EXPECT_EQ(roi.xStart, 20);
    EXPECT_FALSE(settings->StoreRoi(ExpRoi{5, 6, 1, 5, 6, 1}, 3, false, false));
    EXPECT_FALSE(settings->StoreRoi(ExpRoi{5, 6, 1, 5, 6, 1}, 0, false, false));
    int32_t count = 0;
    // The refused stores at 3 and 0 must not have changed the count.
    settings->GetParam(EXP_NUMPATTERNS, &count);
    EXPECT_EQ(count, 2);
}

TEST_F(RoiListTest, CopyFirstSpreadsTheFirstColumnsOverTheOthers)
{
    ASSERT_NE(MakeController(), nullptr);
    settings->StoreRoi(ExpRoi{1, 100, 2, 1, 10, 2}, 1, true, false);
    settings->StoreRoi(ExpRoi{5, 50, 1, 20, 30, 1}, 2, true, false);
    // The last argument asks for the copy. It changes the regions already in the list, and the
    // region being stored keeps its own columns.
    settings->StoreRoi(ExpRoi{7, 70, 4, 40, 60, 4}, 3, true, true);
    ExpRoi roi;
    ASSERT_TRUE(settings->GetRoi(roi, nullptr, nullptr, 2));
    // Region 2 takes x 1 to 100 and both groups from region 1, but keeps its own rows 20 to 30.
    EXPECT_EQ(roi, (ExpRoi{1, 100, 2, 20, 30, 2}));
    ASSERT_TRUE(settings->GetRoi(roi, nullptr, nullptr, 3));
    EXPECT_EQ(roi, (ExpRoi{7, 70, 4, 40, 60, 4})) << "the region stored last is past the old count";
}

TEST_F(RoiListTest, BackupAndRestoreReturnTheList)
{
    ASSERT_NE(MakeController(), nullptr);
    settings->StoreRoi(ExpRoi{1, 10, 1, 1, 10, 1}, 1, true, false);
    settings->StoreRoi(ExpRoi{20, 30, 1, 20, 30, 1}, 2, true, false);
    EXPECT_TRUE(settings->BackupRois());
    settings->ClearRois();
    // A different region is stored in between, so the restore has to replace the current list
    // rather than add to it.
    settings->StoreRoi(ExpRoi{100, 200, 1, 100, 200, 1}, 1, true, false);
    EXPECT_TRUE(settings->RestoreRois());
    EXPECT_EQ(settings->GetRoiCount(), 2);
    // Restoring copies the backup and does not use it up, so the same backup could be restored
    // again.
    EXPECT_EQ(settings->Rois(), settings->RoiBackup());
    // Clearing the backup list through ClearRois also zeroes the own count.
    CExpSettings::RoiList backup = settings->RoiBackup();
    settings->ClearRois(&backup);
    EXPECT_EQ(settings->GetRoiCount(), 0);
    // The list cleared above was a local copy, so the backup held by the settings still needs this
    // call.
    EXPECT_TRUE(settings->ClearRoiBackup());
    EXPECT_TRUE(settings->RoiBackup().empty());
}

TEST_F(RoiListTest, UseRoiSwitchesBothAxesAndDownloads)
{
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    settings->StoreRoi(ExpRoi{1, 10, 1, 1, 10, 1}, 1, true, false);
    // The region is already stored when the switch is set, so setting it has to download the list
    // by itself. A value of 5 counts as on and reads back as 1.
    EXPECT_EQ(settings->SetParam(EXP_USEROI, 5), EXP_ERR_NONE);
    EXPECT_EQ(c->GetUseRoiX(c), 1);
    EXPECT_EQ(c->GetUseRoiY(c), 1);
    int32_t v = 0;
    settings->GetParam(EXP_USEROI, &v);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(ControllerRegions(c).size(), 1u);
}

} // namespace
