/*
 * Checks that gate calibration points stored in a camera's NVRAM reach a timing generator and that
 * the generator's calibration switch follows a camera parameter. SetUp builds the chain in order:
 * controller manager, current controller, camera access callbacks, generator. The functions under
 * test get only the generator handle and reach the camera through the callbacks, so empty
 * callbacks stand for a missing camera. Results are read back from the generator.
 */
#include "TimingTestSupport.h"

#include "hardware/ControllerTable.h"
#include "timing/PulserHelpers.h"

namespace {

using namespace timing;

class GateCalibration : public timingtest::BoundLibraryBase
{
protected:
    void SetUp() override
    {
        BoundLibraryBase::SetUp();
        // The controller table is shared by the whole process, so it is reset both before and
        // after each test.
        hw::ResetControllerTableForTests();
        ASSERT_NE(LoadControllerManager(), 0);
        SetCurrentController(1);
        controller = CreateController(20);
        ASSERT_NE(controller, nullptr);
        // The callbacks look up the current controller at each call. The first reports two things
        // apart: its return value says whether there is a camera, and readable says whether this
        // parameter could be read.
        SetCameraAccess({[](int32_t id, bool* readable, int32_t* value) {
                             ControllerFunctionTable* c = GetCurrentController();
                             if (!c) return false;
                             *readable = c->GetParam(c, id, value) == 1;
                             return true;
                         },
                         [](int32_t location, uint8_t* buffer, int32_t length) {
                             ControllerFunctionTable* c = GetCurrentController();
                             return c && c->ReadNvram(c, location, 0, buffer, length) != 0;
                         }});
        generator = TG().QVTG_CreateTimingGenerator(QV_STROBIX);
    }
    void TearDown() override
    {
        // The callbacks go first, so that nothing can reach a controller while the manager is
        // being unloaded.
        SetCameraAccess({});
        TG().QVTG_DestroyTimingGenerator(generator);
        UnloadControllerManager();
        hw::ResetControllerTableForTests();
        BoundLibraryBase::TearDown();
    }
    uint32_t ULong(int32_t id)
    {
        // Starts at a value no test expects, so a failed read cannot pass for a 0 or a 1.
        uint32_t v = 0xFFFF;
        TG().QVTG_GetULongParam(generator, id, &v, 0);
        return v;
    }
    ControllerFunctionTable* controller = nullptr;
    uint32_t generator = 0;
};

TEST_F(GateCalibration, TheGatedHeadsNvramPointsReachTheGeneratorAndItsSwitchFollowsTheCamera)
{
    controller->SetParam(controller, ostrel::EXP_USE_HEADCALIB, 1);
    ASSERT_TRUE(ReadPulserNvramCalibration(generator));
    EXPECT_EQ(ULong(TGC_CONNECTED_TO), 1u);
    EXPECT_EQ(ULong(TGC_CLB_ARRAY_SIZE), 8u);
    EXPECT_EQ(ULong(TGC_INSTR_CLB_ACTIVE), 1u);
    double propagation = 0;
    ASSERT_TRUE(TG().QVTG_GetDoubleParam(generator, TGC_CLB_2NS_BD_PROP_DEL, &propagation, 0));
    EXPECT_EQ(propagation, 2.5);

    // The head type 1 makes the download apply it; the switch off follows the camera.
    controller->SetParam(controller, ostrel::EXP_USE_HEADCALIB, 0);
    ASSERT_TRUE(SetPulserNvramCalibration(generator, true, true));
    EXPECT_EQ(ULong(TGC_INSTR_CLB_ACTIVE), 0u);
}

TEST_F(GateCalibration, WithoutACameraNothingIsHandedOver)
{
    // SetUp has already connected a camera, so it is taken away again here.
    SetCameraAccess({});
    EXPECT_FALSE(ReadPulserNvramCalibration(generator));
    EXPECT_EQ(ULong(TGC_CONNECTED_TO), 0u);
}

} // namespace
