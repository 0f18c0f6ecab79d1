// Experiment parameters by id: own values, controller forwarding, the answers
// without a controller, derived values and the orientation-dependent sizes.
#include "ExpTestSupport.h"

namespace {

using ExpSettingsTest = SimulatedController;

// With no controller the answer is the same for known ids and for 900, which gets EXP_ERR_BADPARAM
// from SetDoubleParam once a controller exists. The controller check therefore has to come before
// the id is looked up.
TEST_F(ExpSettingsTest, WithoutAControllerEveryFamilyAnswersNoControllerButTheDmaSizeIsKept)
{
    int32_t v = 0;
    double d = 0;
    QString t;
    for (int32_t id : {int32_t(ostrel::EXP_SEQUENTS), int32_t(EXP_DATATYPE), int32_t(EXP_ROTATE), 900}) {
        EXPECT_EQ(settings->GetParam(id, &v), EXP_ERR_NOCONTROLLER) << id;
        EXPECT_EQ(settings->SetParam(id, 1), EXP_ERR_NOCONTROLLER) << id;
    }
    EXPECT_EQ(settings->GetDoubleParam(EXP_COSMICSENS, &d), EXP_ERR_NOCONTROLLER);
    EXPECT_EQ(settings->SetDoubleParam(EXP_COSMICSENS, 1.0), EXP_ERR_NOCONTROLLER);
    EXPECT_EQ(settings->GetStringParam(EXP_DATFILENAME, t), EXP_ERR_NOCONTROLLER);
    EXPECT_EQ(settings->SetStringParam(EXP_DATFILENAME, "x"), EXP_ERR_NOCONTROLLER);

    ASSERT_EQ(settings->GetParam(EXP_DMASIZE_ZENLUX, &v), EXP_ERR_NONE);
    // 8388608 is 8 * 1024 * 1024, the size in force while the in-memory profile is still empty.
    EXPECT_EQ(v, 8388608);
    // The set answers EXP_ERR_NOCONTROLLER and still stores the value, as the next read shows with
    // 4096. The error code of this id does not mean that nothing changed.
    EXPECT_EQ(settings->SetParam(EXP_DMASIZE_ZENLUX, 4096), EXP_ERR_NOCONTROLLER);
    ASSERT_EQ(settings->GetParam(EXP_DMASIZE_ZENLUX, &v), EXP_ERR_NONE);
    EXPECT_EQ(v, 4096);
}

TEST_F(ExpSettingsTest, SetsStoreOrRefuseAsEachIdDemands)
{
    ASSERT_NE(MakeController(), nullptr);
    struct Case
    {
        // Rows run in order on one settings object, so a row can depend on the one before:
        // EXP_DATATYPE 0 and 8 answer 0 but are ignored, and the 3 of the first row is read back.
        // Other values are converted: EXP_DOABSORB 5 becomes 1, EXP_BSHOWWINDOW 1 becomes -1, and
        // 0x18000 keeps only its low 16 bits, 0x8000, which read as a signed number give -32768.
        int32_t id, set, expectResult, expectRead;
    } cases[] = {
        {EXP_DATATYPE, 3, 0, 3},
        {EXP_DATATYPE, 0, 0, 3},
        {EXP_DATATYPE, 8, 0, 3},
        {EXP_DOABSORB, 5, 0, 1},
        {EXP_DOABSORB, 2, 0, 2},
        {EXP_DOABSORB, 0, 0, 0},
        {EXP_BSHOWWINDOW, 1, 0, -1},
        {EXP_BSHOWWINDOW, 0, 0, 0},
        {EXP_DOBLEMISH, 7, 0, 1},
        {EXP_PHOTON_MAXTIMEUNIT, 0x18000, 0, -32768},
        {EXP_ROICOUNT, 4, 1, 0},
        {EXP_XDIM, 4, 1, 1024},
        {EXP_RUNNING, 1, 1, 0},
        {EXP_CLASSNAME, 1, 1, -99},
        {861, 1, 1, -99},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(settings->SetParam(k.id, k.set), k.expectResult) << k.id << " = " << k.set;
        // The marker -99 shows whether the read wrote anything. EXP_CLASSNAME and 861 expect it
        // back, so a refused read must leave the caller's variable alone.
        int32_t v = -99;
        settings->GetParam(k.id, &v);
        EXPECT_EQ(v, k.expectRead) << k.id << " = " << k.set;
    }
}

TEST_F(ExpSettingsTest, ThresholdDemandIsConsumedByOneRead)
{
    ASSERT_NE(MakeController(), nullptr);
    // Setting the id raises the demand even though the value passed is 0. The first read returns 1
    // and clears it, so a second reader in the same cycle would miss the demand.
    EXPECT_EQ(settings->SetParam(EXP_THRESHOLD_DEMAND_UPDATE, 0), EXP_ERR_NONE);
    // Both start at -1, which neither check expects, so a read that writes nothing fails the test.
    int32_t first = -1, second = -1;
    settings->GetParam(EXP_THRESHOLD_DEMAND_UPDATE, &first);
    settings->GetParam(EXP_THRESHOLD_DEMAND_UPDATE, &second);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

TEST_F(ExpSettingsTest, ControllerIdsAreForwardedAndRefusalsAnswered)
{
    ControllerFunctionTable* c = MakeController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 7), EXP_ERR_NONE);
    int32_t v = 0;
    ASSERT_EQ(settings->GetParam(ostrel::EXP_SEQUENTS, &v), EXP_ERR_NONE);
    EXPECT_EQ(v, 7);
    // Asking the controller directly proves that the 7 reached it and was not merely kept in the
    // settings object.
    EXPECT_EQ((c->*ostrel::alias::GetFrameCount)(c), 7);
    // An id the controller does not know: 1 through the long family, 4 through the double family.
    EXPECT_EQ(settings->GetParam(3, &v), EXP_ERR_BADPARAM);
    EXPECT_EQ(settings->SetParam(3, 1), EXP_ERR_BADPARAM);
    EXPECT_EQ(settings->SetDoubleParam(3, 1.0), EXP_ERR_BADVALUE);
    // A value the controller refuses is not reported as taken, and the old value stays.
    int32_t rate = 0;
    ASSERT_EQ(settings->GetParam(ostrel::EXP_ADC_RATE, &rate), EXP_ERR_NONE);
    EXPECT_EQ(settings->SetParam(ostrel::EXP_ADC_RATE, 4242), EXP_ERR_BADPARAM);
    settings->GetParam(ostrel::EXP_ADC_RATE, &v);
    EXPECT_EQ(v, rate);
}

TEST_F(ExpSettingsTest, CosmicFileNameCanBeReadButNotSet)
{
    ASSERT_NE(MakeController(), nullptr);
    EXPECT_EQ(settings->SetStringParam(EXP_COSMICFILENAME, "cosmic.kxd"), EXP_ERR_BADPARAM);
    // The text starts out non-empty so that the empty result proves the read wrote to it.
    // EXP_ACCESSNAME below is the opposite case: it also answers EXP_ERR_NONE but leaves the
    // caller's string as it was.
    QString t = "unchanged";
    EXPECT_EQ(settings->GetStringParam(EXP_COSMICFILENAME, t), EXP_ERR_NONE);
    EXPECT_EQ(t, "");
    EXPECT_EQ(settings->SetStringParam(EXP_DATFILENAME, "/data/run"), EXP_ERR_NONE);
    // Five bytes hold four characters and the terminating zero, so "/data/run" is cut to "/dat"
    // and the call still answers EXP_ERR_NONE.
    char small[5];
    EXPECT_EQ(settings->GetStringParamToBuffer(EXP_DATFILENAME, small, sizeof small), EXP_ERR_NONE);
    EXPECT_STREQ(small, "/dat");
    t = "kept";
    EXPECT_EQ(settings->GetStringParam(EXP_ACCESSNAME, t), EXP_ERR_NONE);
    EXPECT_EQ(t, "kept");
    EXPECT_EQ(settings->GetStringParam(EXP_SETUPNAME + 100, t), EXP_ERR_BADPARAM);
}

TEST_F(ExpSettingsTest, RotationExchangesFrameAndDetectorSizes)
{
    // The chip must not be square, or exchanged sizes would look the same as unexchanged ones. It
    // also makes neighbouring reads expect different numbers, so a read that leaves v untouched is
    // caught by the next check.
    ASSERT_NE(MakeController(5), nullptr); // 1024 wide, 256 high
    struct Case
    {
        int32_t rotate, xdim, ydim, xdet, ydet, xbinned, ybinned;
    } cases[] = {{0, 1024, 256, 1024, 256, 1024, 256}, {1, 256, 1024, 256, 1024, 256, 1024}};
    for (const Case& k : cases) {
        settings->SetParam(EXP_ROTATE, k.rotate);
        int32_t v = 0;
        settings->GetParam(EXP_XDIM, &v);
        EXPECT_EQ(v, k.xdim) << k.rotate;
        settings->GetParam(EXP_YDIM, &v);
        EXPECT_EQ(v, k.ydim) << k.rotate;
        settings->GetParam(EXP_XDIMDET, &v);
        EXPECT_EQ(v, k.xdet) << k.rotate;
        settings->GetParam(EXP_YDIMDET, &v);
        EXPECT_EQ(v, k.ydet) << k.rotate;
        settings->GetParam(EXP_XBINNED, &v);
        EXPECT_EQ(v, k.xbinned) << k.rotate;
        settings->GetParam(EXP_YBINNED, &v);
        EXPECT_EQ(v, k.ybinned) << k.rotate;
    }
}

TEST_F(ExpSettingsTest, SoftwareBinningSizesCountOverlappingRegionsOnce)
{
    ControllerFunctionTable* c = MakeController(2);
    ASSERT_NE(c, nullptr);
    settings->SetParam(EXP_SWBINNING, 2);
    // With only the X flag on, the binned width comes from the columns the stored regions cover.
    // Adding the widths would give 100 + 150 = 250; counting columns 51-100 once gives 200, and
    // the software binning of 2 does not divide it.
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 0);
    settings->StoreRoi(ExpRoi{1, 100, 2, 1, 10, 2}, 1, true, false);
    settings->StoreRoi(ExpRoi{51, 200, 2, 21, 30, 2}, 2, true, false);
    int32_t v = 0;
    settings->GetParam(EXP_XBINNED, &v);
    EXPECT_EQ(v, 200) << "columns 1-200, the overlap 51-100 counted once";
    // With both flags on, the same id is answered another way: the controller's data width divided
    // by the software binning of 2.
    c->SetUseRoiY(c, 1);
    settings->GetParam(EXP_SWBINNING, &v);
    EXPECT_EQ(v, 2);
    settings->GetParam(EXP_XBINNED, &v);
    EXPECT_EQ(v, c->GetDataXDim(c) / 2) << "the frame width divided by the stored binning";
}

TEST_F(ExpSettingsTest, InitializeSetsTheExperimentUp)
{
    ASSERT_NE(MakeController(), nullptr);
    EXPECT_EQ(settings->SetParam(EXP_INITIALIZE, 0), EXP_ERR_NONE);
}

TEST_F(ExpSettingsTest, OwnDoublesAreStoredAndCellSizesComeFromTheController)
{
    ASSERT_NE(MakeController(), nullptr);
    EXPECT_EQ(settings->SetDoubleParam(EXP_COSMICSENS, 12.5), EXP_ERR_NONE);
    double d = 0;
    EXPECT_EQ(settings->GetDoubleParam(EXP_COSMICSENS, &d), EXP_ERR_NONE);
    // 12.5 has an exact binary form, so comparing doubles for equality is sound here.
    EXPECT_EQ(d, 12.5);
    // Doubles asked through the long family and unknown experiment ids answer 1.
    int32_t v = 0;
    EXPECT_EQ(settings->GetParam(EXP_COSMICSENS, &v), EXP_ERR_BADPARAM);
    // EXP_DATATYPE is a valid id of the long family, yet the double family refuses it. An id is
    // known only to the family that owns it.
    EXPECT_EQ(settings->GetDoubleParam(EXP_DATATYPE, &d), EXP_ERR_BADPARAM);
    EXPECT_EQ(settings->SetDoubleParam(900, 1.0), EXP_ERR_BADPARAM);
}

} // namespace
