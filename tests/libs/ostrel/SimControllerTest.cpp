// The simulated controller manager seen through its C interface: table layout,
// parameter model, frames and events, NVRAM, registers and fault knobs.
#include "libs/nvram/Nvram.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern "C" {
void* Create_controllermanager_export(void);
void Destroy_controllermanager_export(void);
ControllerFunctionTable* Create_controller_export(int32_t);
ControllerFunctionTable* Harwick_CreateControllerNvram(int32_t, int32_t, int32_t*);
int16_t Harwick_GetEnumString(int32_t, int32_t, char*, int32_t);
int32_t Get_DLLVersionString_export(char*, int32_t);
int32_t Get_Current_Controller_Number_export(void);
int32_t Set_Current_Controller_Number_export(int32_t);
int32_t OstrelSim_SetFault(ControllerFunctionTable*, int32_t, int32_t);
int32_t OstrelSim_GetCallLog(ControllerFunctionTable*, int32_t*, int32_t, int32_t);
int32_t OstrelSim_LiveControllers(void);
}

namespace {

using namespace ostrel;

// Each test gets a fresh manager. The manager frees the controllers it handed out, so most tests
// make them and never close them.
class SimControllerTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_NE(Create_controllermanager_export(), nullptr); }
  void TearDown() override {
    Destroy_controllermanager_export();
    // This knob is set with a null controller and so belongs to no single one. It is cleared here
    // so that a refused type cannot leak into the next test.
    OstrelSim_SetFault(nullptr, OSTREL_FAULT_REFUSE_TYPE, 0);
  }
  ControllerFunctionTable* Make(int32_t type = 10) {
    ControllerFunctionTable* c = Create_controller_export(type);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Frames of width x height: one region from (1,1), binning 1.
  static void SetRegion(ControllerFunctionTable* c, int32_t width, int32_t height) {
    // Regions are changed between a begin and an end call. The last row comes before the last
    // column, so height precedes width, and both count from 1.
    c->BeginRoiDownload(c);
    c->PrepareRoiDownload(c);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    c->AddRoi(c, 1, 1, height, width);
    c->EndRoiDownload(c);
  }
};

// One step of a 32-bit xorshift generator, the source of noise and row offsets in the expected
// frame. From 1 it gives 270369: 1 becomes 0x2001 after the first shift, the second adds nothing
// and the third gives 0x42021. Zero stays zero.
uint32_t XorShift(uint32_t s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// The frame the documentation promises for a 16-bit frame; gain = 1 + floor(exposure ms / 10).
uint64_t ExpectedChecksum(int32_t w, int32_t h, uint32_t frame, uint32_t seed, uint32_t gain) {
  // Computes the checksum of a frame independently of the simulator. A table of 4096 noise values
  // from 0 to 15 depends on the seed alone, while a second generator, started from seed and frame
  // number, picks where in the table each row begins.
  std::vector<uint32_t> noise(4096);
  uint32_t s = 0x2545F491u ^ seed;
  for (auto& n : noise) {
    s = XorShift(s);
    n = (s >> 16) & 15u;
  }
  uint32_t r = (seed * 0x9E3779B9u) ^ ((frame + 1u) * 0x85EBCA6Bu);
  uint64_t sum = 0;
  for (int32_t y = 0; y < h; ++y) {
    // One step for each row, so the rows have to be visited in order. The low 12 bits give an
    // offset from 0 to 4095, and the mask in the inner loop wraps the index round the table's end.
    r = XorShift(r);
    const uint32_t offset = r & 4095u;
    // At gain 5 the pixel x = 10, y = 3 is 1000 + (30 + 15) x 5 = 1225 plus a noise value, so
    // between 1225 and 1240. The weight x + 1 lets column 0 count and makes shifted columns change
    // the sum.
    for (int32_t x = 0; x < w; ++x)
      sum += uint16_t(1000 + (3 * (x % 64) + 5 * (y % 32)) * gain + noise[(offset + uint32_t(x)) & 4095u]) * uint64_t(x + 1);
  }
  return sum;
}

// Must use the same column weights as ExpectedChecksum, or the two sums cannot be compared. Rows
// carry no weight of their own, so exchanging two whole rows would leave the sum unchanged.
uint64_t Checksum(const uint16_t* p, int32_t w, int32_t h) {
  uint64_t sum = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      sum += p[size_t(y) * w + x] * uint64_t(x + 1);
  return sum;
}

TEST_F(SimControllerTest, EveryControllerTypeFillsAll407Slots) {
  for (int32_t type : {1, 2, 3, 4, 5, 8, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23}) {
    ControllerFunctionTable* c = Make(type);
    ASSERT_NE(c, nullptr) << type;
    // The table is read as a plain array of pointers, one for each slot. A null entry would crash
    // whoever calls through it, so unused slots need a function as well.
    const void* const* entry = reinterpret_cast<const void* const*>(c);
    for (int i = 0; i < OSTREL_SLOT_COUNT; ++i)
      EXPECT_NE(entry[i], nullptr) << "type " << type << " slot " << i;
    EXPECT_EQ(c->GetControllerType(c), type);
  }
}

TEST_F(SimControllerTest, RefusedTypeAndOutOfRangeTypesCreateNothing) {
  // With a null controller the knob applies to creation itself. Type 5 is then refused while type
  // 10 is still made; 0 and 99 fail whatever the knob says.
  OstrelSim_SetFault(nullptr, OSTREL_FAULT_REFUSE_TYPE, 5);
  EXPECT_EQ(Create_controller_export(5), nullptr);
  EXPECT_NE(Create_controller_export(10), nullptr);
  EXPECT_EQ(Create_controller_export(0), nullptr);
  EXPECT_EQ(Create_controller_export(99), nullptr);
}

TEST_F(SimControllerTest, ControllerFromNvramFormTakesTheInterfaceCard) {
  // Starts at -1 so that the 0 expected below must have been written by the call.
  int32_t out = -1;
  ControllerFunctionTable* c = Harwick_CreateControllerNvram(1, 15, &out);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(c->GetInterfaceCard(c), 15);
}

TEST_F(SimControllerTest, ParameterFamilyAnswersByVariant) {
  ControllerFunctionTable* c = Make(10);
  int32_t l = 0;
  double d = 0;
  // A double parameter is not handled by the long variant and found by the double one.
  EXPECT_EQ(c->GetParam(c, EXP_TEMPERATURE, &l), 0);
  EXPECT_EQ(c->GetDoubleParam(c, EXP_TEMPERATURE, &d), 1);
  EXPECT_EQ(c->GetDoubleParam(c, EXP_ADC_RATE, &d), 0);
  EXPECT_EQ(c->GetParam(c, EXP_ADC_RATE, &l), 1);
  const char* text = nullptr;
  EXPECT_EQ(c->GetStringParam(c, EXP_CONTROLLER_NAME, &text), 1);
  EXPECT_STREQ(text, "KX430");

  // The set calls answer 0 when the id is not handled by this variant or this type, 1 when the
  // value is taken, 2 for a bad value and 3 for a read-only parameter.
  struct Case {
    int32_t id, value, answer;
  } cases[] = {
      {EXP_ADC_RATE, 3, 1},        // a listed value
      {EXP_ADC_RATE, 9, 2},        // not among the values: bad value
      {EXP_SEQUENTS, 0, 2},        // below the range
      {EXP_DRIVERVERSION, 1, 3},   // read-only
      {EXP_TEMPERATURE, -10, 0},   // a double: not this variant
      {12345, 1, 0},               // unknown id
      {EXP_HW_ACCUM, 1, 0},        // a KX440 parameter, absent on this type
  };
  for (const Case& k : cases)
    EXPECT_EQ(c->SetParam(c, k.id, k.value), k.answer) << k.id << " = " << k.value;
  // The refused 9 must not have replaced the 3 accepted before it.
  EXPECT_EQ(c->GetAdcRate(c), 3);
}

TEST_F(SimControllerTest, ParamInfoAndEnumerations) {
  ControllerFunctionTable* c = Make(10);
  ParamInfo info{};
  ASSERT_TRUE(c->GetParamInfo(c, EXP_READOUT_MODE, &info));
  EXPECT_EQ(info.dataType, OSTREL_TYPE_ENUM);
  EXPECT_EQ(info.count, 5);
  EXPECT_EQ(info.readWrite, OSTREL_RDWR_READ_N_WRITE);
  EXPECT_TRUE(c->GetParamInfo(c, EXP_READOUT_MODE, nullptr)) << "a null record still answers availability";
  EXPECT_FALSE(c->GetParamInfo(c, EXP_HW_ACCUM, nullptr));
  std::vector<int32_t> values;
  int32_t v = 0;
  // The list is walked by index until the call answers 0. Index and value are different things:
  // index 4 gives the value 8, as 5 to 7 are not offered.
  for (int32_t i = 0; c->GetEnumValue(c, EXP_READOUT_MODE, i, &v); ++i)
    values.push_back(v);
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4, 8}));
  EXPECT_FALSE(c->GetEnumValue(c, EXP_SEQUENTS, 0, &v)) << "a parameter without choices lists none";
  ASSERT_TRUE(c->GetParamInfo(c, EXP_TEMPERATURE, &info));
  EXPECT_EQ(info.dataType, OSTREL_TYPE_DOUBLE);
  EXPECT_DOUBLE_EQ(info.defaultValue, -20.0);
}

TEST_F(SimControllerTest, RunProtocolValuesAreStoredAndAnswered) {
  ControllerFunctionTable* c = Make();
  for (int32_t id : {int32_t(EXP_TIMEOUT), int32_t(EXP_TIMEOUT_DEFAULT), int32_t(EXP_DATA_ACQ_STATE)}) {
    int32_t v = 0;
    ASSERT_EQ(c->SetParam(c, id, 7), 1) << id;
    ASSERT_EQ(c->GetParam(c, id, &v), 1);
    EXPECT_EQ(v, 7);
  }
  int32_t v = 0;
  // A negative time-out is stored as it is and not refused as out of range.
  c->SetParam(c, EXP_TIMEOUT, -1);
  c->GetParam(c, EXP_TIMEOUT, &v);
  EXPECT_EQ(v, -1);
}

TEST_F(SimControllerTest, DataSizeFollowsRegionsAndBinning) {
  struct Case {
    int32_t useRoi, xbin, ybin;
    std::vector<std::array<int32_t, 4>> regions; // row1, col1, row2, col2
    int32_t width, height;
  } cases[] = {
      {0, 4, 4, {}, 1024, 1024},                               // without regions binning does not apply
      {1, 2, 4, {}, 512, 256},                                 // the whole chip binned
      {1, 1, 1, {{1, 1, 32, 64}}, 64, 32},                     // one region
      {1, 2, 2, {{1, 1, 32, 64}}, 32, 16},                     // binned region
      {1, 1, 2, {{1, 1, 10, 64}, {101, 1, 120, 64}}, 64, 15},  // stacked regions
  };
  // Sizes are the region's extent divided by the binning: the whole 1024 x 1024 chip at 2 x 4
  // gives 512 x 256. Stacked regions add their rows, so 10 + 20 rows at y binning 2 give 15, while
  // the width stays 64.
  for (const Case& k : cases) {
    ControllerFunctionTable* c = Make(10);
    c->SetXBinning(c, k.xbin);
    c->SetYBinning(c, k.ybin);
    c->BeginRoiDownload(c);
    c->SetUseRoiX(c, k.useRoi);
    c->SetUseRoiY(c, k.useRoi);
    for (const auto& r : k.regions)
      EXPECT_TRUE(c->AddRoi(c, r[0], r[1], r[2], r[3]));
    c->EndRoiDownload(c);
    EXPECT_EQ(c->GetDataXDim(c), k.width);
    EXPECT_EQ(c->GetDataYDim(c), k.height);
    c->Close(c);
  }
  ControllerFunctionTable* c = Make(10);
  EXPECT_FALSE(c->AddRoi(c, 1, 1, 2000, 10)) << "a region beyond the chip is refused";
  int32_t rect[4] = {};
  int32_t xb = 0, yb = 0;
  SetRegion(c, 64, 32);
  // This call counts regions from 1 while GetRoiByNumber counts from 0. With one region set, 2 is
  // out of range for the first and 1 for the second.
  ASSERT_NE(c->GetRoiWithBinning(c, rect, &xb, &yb, 1), nullptr);
  EXPECT_EQ(rect[2], 32);
  EXPECT_EQ(rect[3], 64);
  EXPECT_EQ(c->GetRoiWithBinning(c, rect, &xb, &yb, 2), nullptr);
  EXPECT_TRUE(c->GetRoiByNumber(c, rect, 0));
  EXPECT_FALSE(c->GetRoiByNumber(c, rect, 1));
}

TEST_F(SimControllerTest, TenFramesSignalTheNamedEventAndCarryThePattern) {
  ControllerFunctionTable* c = Make(10);
  SetRegion(c, 64, 32);
  // 40 ms frames: a loaded machine may stall the reader without the ring of 8 overrunning.
  c->SetExposureUnits(c, 2);
  c->SetExposureTime(c, 40.0);
  c->SetSequentials(c, 10);
  c->SetAcquireMode(c, 0);
  // Created under the name that is handed to the controller next, so both sides share one event
  // object.
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "TESTFRAMEREADY");
  ASSERT_TRUE(c->SetFrameReadyEvent(c, 0, 0, 0, "TESTFRAMEREADY", 1));
  // The settings made so far count as pending until SetupExperiment takes them over.
  EXPECT_TRUE(c->HasPendingChange(c));
  ASSERT_TRUE(c->SetupExperiment(c));
  EXPECT_FALSE(c->HasPendingChange(c));
  ASSERT_TRUE(c->StartAcquisition(c));
  for (uint32_t k = 0; k < 10; ++k) {
    ASSERT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0) << "frame " << k;
    ASSERT_TRUE(c->GetStatus(c) & OSTREL_STATUS_FRAME_READY);
    void* frame = nullptr;
    int32_t bytes = 0, number = 0;
    ASSERT_NE(c->LockCurrentFrame(c, &frame, &bytes, &number), nullptr);
    EXPECT_EQ(bytes, 64 * 32 * 2);
    EXPECT_EQ(number, int32_t(k + 1));
    // Frame k is counted from 0 in the pattern, although the lock reports k + 1. The last
    // arguments are the seed 1 and the gain: 40 ms gives 1 + floor(40 / 10) = 5.
    EXPECT_EQ(Checksum(static_cast<const uint16_t*>(frame), 64, 32), ExpectedChecksum(64, 32, k, 1, 5)) << k;
    EXPECT_TRUE(c->UnlockCurrentFrame(c));
  }
  // 100 ms is longer than two 40 ms exposures, so a surplus frame would have had time to arrive.
  EXPECT_EQ(win32::WaitForSingleObject(ready, 100), win32::WAIT_TIMEOUT) << "no eleventh frame";
  EXPECT_EQ(c->GetSequentialsDone(c), 10);
  EXPECT_FALSE(c->GetStatus(c) & OSTREL_STATUS_FRAME_READY);
  win32::CloseHandle(ready);
}

TEST_F(SimControllerTest, StatusAndEventHandleBeforeAndDuringARun) {
  ControllerFunctionTable* c = Make(10);
  SetRegion(c, 16, 8);
  c->SetExposureTime(c, 0.0);
  c->SetAcquireMode(c, 1); // focus: runs until stopped
  EXPECT_EQ(c->GetStatus(c) & OSTREL_STATUS_THREADED, 0) << "not set up yet";
  ASSERT_TRUE(c->SetupExperiment(c));
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_THREADED);
  // Being set up is not enough to be ready. Further down the answer turns true with the run marked
  // active and a frame waiting, and false again as soon as the run is marked inactive.
  EXPECT_FALSE(c->IsExperimentReady(c));

  const win32::HANDLE own = win32::CreateEvent(0, 0, "RUNAPPGETDATA");
  int32_t handle = 0;
  ASSERT_EQ(c->GetParam(c, EXP_EVENT_HANDLE, &handle), 1);
  ASSERT_NE(handle, 0);
  // Setting the event through the parameter's handle must release a wait on the test's own handle,
  // which proves that both refer to one object.
  win32::SetEvent(win32::HANDLE(handle));
  EXPECT_EQ(win32::WaitForSingleObject(own, 0), win32::WAIT_OBJECT_0) << "the handle names RUNAPPGETDATA";

  ASSERT_TRUE(c->SetFrameReadyEvent(c, 0, 0, 0, "RUNAPPGETDATA", 1));
  c->SetRunActive(c, 1);
  ASSERT_TRUE(c->StartAcquisition(c));
  ASSERT_EQ(win32::WaitForSingleObject(win32::HANDLE(handle), 5000), win32::WAIT_OBJECT_0);
  const int32_t status = c->GetStatus(c);
  EXPECT_TRUE(status & OSTREL_STATUS_THREADED);
  EXPECT_TRUE(status & OSTREL_STATUS_FRAME_READY);
  EXPECT_FALSE(status & OSTREL_STATUS_ERROR_MASK);
  EXPECT_TRUE(c->IsExperimentReady(c));
  EXPECT_TRUE(c->SetRunning(c, 1)) << "a stop request is taken";
  c->SetRunActive(c, 0);
  EXPECT_FALSE(c->IsExperimentReady(c));
  // The handle obtained through the parameter is closed separately from the test's own one.
  win32::CloseHandle(win32::HANDLE(handle));
  win32::CloseHandle(own);
}

TEST_F(SimControllerTest, SoftwareTriggerModeSignalsTheTriggerEventAndWaitsForTheRestart) {
  ControllerFunctionTable* c = Make(10);
  SetRegion(c, 8, 8);
  c->SetExposureTime(c, 0.0);
  c->SetSequentials(c, 1);
  ASSERT_TRUE(c->SetSoftwareTrigger(c, 1));
  const win32::HANDLE trigger = win32::CreateEvent(0, 0, "RUNAPPSWTRIG");
  // No frame event was named on this controller, so the frame is announced through RUNAPPGETDATA,
  // the name used by default.
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "RUNAPPGETDATA");
  ASSERT_TRUE(c->StartAcquisition(c));
  EXPECT_EQ(win32::WaitForSingleObject(trigger, 2000), win32::WAIT_OBJECT_0);
  // With a zero exposure a frame would come at once, so 100 ms of silence shows that the
  // controller is waiting for the restart and not just slow.
  EXPECT_EQ(win32::WaitForSingleObject(ready, 100), win32::WAIT_TIMEOUT);
  ASSERT_TRUE(c->RestartAcquisition(c));
  EXPECT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0);
  win32::CloseHandle(trigger);
  win32::CloseHandle(ready);
}

TEST_F(SimControllerTest, FaultKnobsShowInTheStatusAndAnswers) {
  ControllerFunctionTable* c = Make(10);
  SetRegion(c, 8, 8);
  c->SetExposureTime(c, 0.0);
  c->SetSequentials(c, 3);
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "RUNAPPGETDATA");

  OstrelSim_SetFault(c, OSTREL_FAULT_OVERRUN, 1);
  OstrelSim_SetFault(c, OSTREL_FAULT_BAD_DATA, 1);
  ASSERT_TRUE(c->StartAcquisition(c));
  ASSERT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0);
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_OVERRUN);
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_BAD_DATA);
  // The run is stopped before knobs change, so each section below starts from an idle controller.
  c->StopAcquisition(c);
  OstrelSim_SetFault(c, OSTREL_FAULT_BAD_DATA, 0);

  OstrelSim_SetFault(c, OSTREL_FAULT_TIMEOUT, 1);
  // The earlier run could signal more frames than were waited for. A signal left over from it
  // would satisfy the next wait without anything having happened.
  win32::ResetEvent(ready);
  ASSERT_TRUE(c->StartAcquisition(c));
  ASSERT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0) << "the time-out wakes the reader";
  // Both bits are masked and compared with the time-out alone, so the check fails when the
  // time-out is missing and also when a frame is ready.
  EXPECT_EQ(c->GetStatus(c) & (OSTREL_STATUS_TIMEOUT | OSTREL_STATUS_FRAME_READY), OSTREL_STATUS_TIMEOUT)
      << "no frame while timing out";
  c->StopAcquisition(c);
  OstrelSim_SetFault(c, OSTREL_FAULT_TIMEOUT, 0);
  EXPECT_FALSE(c->GetStatus(c) & OSTREL_STATUS_TIMEOUT);

  // Overrun on a given readout, and a lock that fails and loses its frame.
  OstrelSim_SetFault(c, OSTREL_FAULT_OVERRUN_AT_FRAME, 2);
  win32::ResetEvent(ready);
  ASSERT_TRUE(c->StartAcquisition(c));
  ASSERT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0);
  void* frame = nullptr;
  int32_t bytes = 0, number = 0;
  // Armed after the first frame has arrived, so that this frame is the one lost. The knob works
  // once: the next lock succeeds without it being cleared, and it delivers frame 2.
  OstrelSim_SetFault(c, OSTREL_FAULT_LOCK_FAILURE, 1);
  EXPECT_EQ(c->LockCurrentFrame(c, &frame, &bytes, &number), nullptr);
  const win32::DWORD second = win32::WaitForSingleObject(ready, 5000);
  ASSERT_EQ(second, win32::WAIT_OBJECT_0);
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_OVERRUN) << "readout 2 reports the overrun";
  ASSERT_NE(c->LockCurrentFrame(c, &frame, &bytes, &number), nullptr);
  EXPECT_EQ(number, 2) << "the first frame was lost with the failed lock";
  c->UnlockCurrentFrame(c);
  c->StopAcquisition(c);
  OstrelSim_SetFault(c, OSTREL_FAULT_OVERRUN_AT_FRAME, 0);

  // A held readout: the first frame comes, the second only once let go; a stop ends a held run.
  OstrelSim_SetFault(c, OSTREL_FAULT_HOLD_AT_FRAME, 2);
  // The first round stops while readout 2 is held, which must not hang. The second clears the knob
  // instead and must then receive frame 2.
  for (int run = 0; run < 2; ++run) {
    win32::ResetEvent(ready);
    ASSERT_TRUE(c->StartAcquisition(c));
    ASSERT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0);
    ASSERT_NE(c->LockCurrentFrame(c, &frame, &bytes, &number), nullptr);
    EXPECT_EQ(number, 1);
    c->UnlockCurrentFrame(c);
    // A zero exposure makes 50 ms ample for the second frame, so the time-out means that it is
    // really held back.
    EXPECT_EQ(win32::WaitForSingleObject(ready, 50), win32::WAIT_TIMEOUT) << "the held readout came";
    EXPECT_EQ(c->LockCurrentFrame(c, &frame, &bytes, &number), nullptr);
    if (run == 0) {
      c->StopAcquisition(c); // returns: the held thread is joined
      continue;
    }
    OstrelSim_SetFault(c, OSTREL_FAULT_HOLD_AT_FRAME, 0);
    ASSERT_EQ(win32::WaitForSingleObject(ready, 5000), win32::WAIT_OBJECT_0);
    ASSERT_NE(c->LockCurrentFrame(c, &frame, &bytes, &number), nullptr);
    EXPECT_EQ(number, 2);
    c->UnlockCurrentFrame(c);
    c->StopAcquisition(c);
  }

  // A dead controller refuses setup, start and parameter queries, and its status is 0, so no error
  // bit tells of the state. Clearing the knob brings the same controller back without making a new
  // one.
  OstrelSim_SetFault(c, OSTREL_FAULT_DEAD, 1);
  EXPECT_FALSE(c->SetupExperiment(c));
  EXPECT_FALSE(c->StartAcquisition(c));
  EXPECT_EQ(c->GetStatus(c), 0);
  EXPECT_FALSE(c->IsControllerReady(c));
  EXPECT_FALSE(c->GetParamInfo(c, EXP_ADC_RATE, nullptr));

  OstrelSim_SetFault(c, OSTREL_FAULT_DEAD, 0);
  int32_t head = 0;
  ASSERT_EQ(c->GetParam(c, EXP_HD_CHECK, &head), 1);
  EXPECT_EQ(head, OSTREL_HEAD_OK);
  OstrelSim_SetFault(c, OSTREL_FAULT_HEAD_MISMATCH, 1);
  c->GetParam(c, EXP_HD_CHECK, &head);
  EXPECT_EQ(head, OSTREL_HEAD_MISMATCH);
  win32::CloseHandle(ready);
}

TEST_F(SimControllerTest, FaultKnobsOfTheConfigurationFileAreSetWhenTheManagerIsCreated) {
  const std::string path = win32::ConfigFolder() + "SimulatedHardware.ini";
  {
    // The inner braces close the stream, so the file is complete before the manager reads it.
    std::ofstream ini(path);
    ini << "[Card1]\n[Controller1]\nType=10\nOverrunAtFrame=2\nRealTime=0\nBadData=1\n"
           "[Controller2]\nType=10\nDead=1\n[Controller3]\nType=10\nTimeout=1\n";
  }
  // SetUp has already created a manager without this file, so it has to be destroyed and created
  // again for the knobs to be read.
  Destroy_controllermanager_export();
  ASSERT_NE(Create_controllermanager_export(), nullptr);
  std::remove(path.c_str()); // read at creation: gone from here on
  int32_t failed = 0;
  // The number picks the section: controller 2 is the dead one, 1 overruns at its second frame
  // with bad data and 3 times out. The knobs belong to their controller, as the three behave
  // differently side by side.
  ControllerFunctionTable* dead = Harwick_CreateControllerNvram(2, 20, &failed);
  ASSERT_NE(dead, nullptr);
  EXPECT_EQ(dead->GetStatus(dead), 0);
  EXPECT_FALSE(dead->SetupExperiment(dead));

  ControllerFunctionTable* c = Harwick_CreateControllerNvram(1, 20, &failed);
  ASSERT_NE(c, nullptr);
  SetRegion(c, 8, 8);
  c->SetExposureTime(c, 0.0);
  c->SetSequentials(c, 3);
  ASSERT_TRUE(c->SetupExperiment(c));
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "RUNAPPGETDATA");
  ASSERT_TRUE(c->StartAcquisition(c));
  // As fast as frames can be rendered: all three are in before long.
  for (int i = 0; i < 200 && !(c->GetStatus(c) & OSTREL_STATUS_OVERRUN); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above waits at most 200 x 5 ms for the overrun bit and leaves early once it shows.
  // The checks here decide, so running out of time fails the test and does not hang it.
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_OVERRUN);
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_BAD_DATA);
  c->StopAcquisition(c);

  ControllerFunctionTable* silent = Harwick_CreateControllerNvram(3, 20, &failed);
  ASSERT_NE(silent, nullptr);
  SetRegion(silent, 8, 8);
  silent->SetExposureTime(silent, 0.0);
  ASSERT_TRUE(silent->SetupExperiment(silent));
  ASSERT_TRUE(silent->StartAcquisition(silent));
  for (int i = 0; i < 200 && !(silent->GetStatus(silent) & OSTREL_STATUS_TIMEOUT); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(silent->GetStatus(silent) & (OSTREL_STATUS_TIMEOUT | OSTREL_STATUS_FRAME_READY), OSTREL_STATUS_TIMEOUT);
  silent->StopAcquisition(silent);
  win32::CloseHandle(ready);
}

TEST_F(SimControllerTest, FramesWaitingBeyondTheRingReportAnOverrunWithoutTouchingTheLockedFrame) {
  ControllerFunctionTable* c = Make(10);
  SetRegion(c, 16, 4);
  c->SetExposureTime(c, 0.0);
  c->SetAcquireMode(c, 1);
  // Frames are no longer paced by the exposure, so the ring fills quickly. Mode 1 has no frame
  // limit, which leaves the stop call as the end of the run.
  OstrelSim_SetFault(c, OSTREL_FAULT_REALTIME, 0);
  ASSERT_TRUE(c->StartAcquisition(c));
  void* frame = nullptr;
  // Polls the lock itself, without an event. The frame then stays locked until the end of the
  // test, so the waiting frames pile up behind it.
  for (int i = 0; i < 1000 && !c->LockCurrentFrame(c, &frame, nullptr, nullptr); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_NE(frame, nullptr);
  // 16 x 4 pixels of two bytes are 128 bytes, kept to compare with the same memory after the
  // overrun.
  std::vector<uint8_t> copy(static_cast<uint8_t*>(frame), static_cast<uint8_t*>(frame) + 16 * 4 * 2);
  for (int i = 0; i < 1000 && !(c->GetStatus(c) & OSTREL_STATUS_OVERRUN); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(c->GetStatus(c) & OSTREL_STATUS_OVERRUN);
  EXPECT_EQ(std::memcmp(copy.data(), frame, copy.size()), 0) << "the held frame is never overwritten";
  c->UnlockCurrentFrame(c);
  c->StopAcquisition(c);
}

TEST_F(SimControllerTest, SettingsGroupsRestoreOnlyWhatWasKept) {
  ControllerFunctionTable* c = Make(10);
  EXPECT_FALSE(c->RestoreSettingsGroup(c, 3, nullptr)) << "no snapshot yet";
  c->SetAdcRate(c, 1);
  c->SetExposureTime(c, 250.0);
  // The snapshot holds the values of this moment, 1 and 250. The changes that follow must not
  // reach it, and restoring brings both back together.
  ASSERT_TRUE(c->SaveSettingsGroup(c, 3));
  c->SetAdcRate(c, 4);
  c->SetExposureTime(c, 5.0);
  ASSERT_TRUE(c->RestoreSettingsGroup(c, 3, nullptr));
  EXPECT_EQ(c->GetAdcRate(c), 1);
  EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 250.0);
  // Discarding drops the snapshot, and a restore then fails just as it did before the first save.
  EXPECT_TRUE(c->DiscardSettingsGroup(c, 3));
  EXPECT_FALSE(c->RestoreSettingsGroup(c, 3, nullptr));
}

TEST_F(SimControllerTest, DetectorCoolsTowardTheSetPoint) {
  ControllerFunctionTable* c = Make(10);
  ASSERT_TRUE(c->SetTargetTemperature(c, -40.0));
  // The temperature is worked out from elapsed time, so two readings 200 ms apart must fall. The
  // second must still be above -40, since cooling is gradual.
  const double t0 = c->GetDetectorTemperature(c);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const double t1 = c->GetDetectorTemperature(c);
  EXPECT_LT(t1, t0);
  EXPECT_GT(t1, -40.0);
  // The value 1 means not locked here. The parameter EXP_TEMP_STATUS works the other way round,
  // with 0 while cooling and 1 once locked.
  EXPECT_EQ(c->GetTemperatureStatus(c), 1) << "not locked while cooling";
  EXPECT_DOUBLE_EQ(c->GetTargetTemperature(c), -40.0);
  EXPECT_FALSE(c->SetTargetTemperature(c, -500.0)) << "a set point outside the range is refused";
}

TEST_F(SimControllerTest, NvramBlockCarriesTheHeadRecordAndAValidChecksum) {
  ControllerFunctionTable* c = Make(10);
  std::vector<uint8_t> block(2048);
  ASSERT_TRUE(c->ReadNvram(c, 1, 0, block.data(), int32_t(block.size())));
  int32_t v = 0, length = 0;
  ASSERT_TRUE(_Get_IDLongParam(0x5000, &v, 0, block.data(), 2048, nullptr));
  EXPECT_EQ(v, 0x5A5A);
  // Item 0x5003 gives the number of bytes the checksum covers. The check has to run over that
  // length and not over the whole 2048-byte buffer.
  ASSERT_TRUE(_Get_IDLongParam(0x5003, &length, 0, block.data(), 2048, nullptr));
  EXPECT_TRUE(_Verify_CheckSum(block.data(), length));
  int32_t out = -1;
  EXPECT_TRUE(c->ReadControllerInfo(c, &out));

  OstrelSim_SetFault(c, OSTREL_FAULT_CORRUPT_NVRAM, 1);
  // Reading a corrupted NVRAM still succeeds. The damage is found by the checksum, which is why
  // ReadControllerInfo fails below while this call does not.
  ASSERT_TRUE(c->ReadNvram(c, 1, 0, block.data(), 2048));
  EXPECT_FALSE(_Verify_CheckSum(block.data(), length));
  EXPECT_FALSE(c->ReadControllerInfo(c, &out));
  // 2000 + 100 ends at 2100, past the 2048 bytes.
  EXPECT_FALSE(c->ReadNvram(c, 1, 2000, block.data(), 100)) << "beyond the NVRAM";
}

TEST_F(SimControllerTest, RegistersSerialChannelAndTtlLines) {
  ControllerFunctionTable* c = Make(10);
  c->WriteRegister(c, 0x10, 0x1234);
  EXPECT_EQ(c->ReadRegister(c, 0x10), 0x1234);
  // Nine bits are written and the byte read back is 0xFF, so the top bit is dropped.
  c->WriteControllerByte(c, 0x20, 0x1FF);
  EXPECT_EQ(c->ReadControllerByte(c, 0x20), 0xFF);
  EXPECT_EQ(c->ReadRegister(c, OSTREL_SCC_STATUS) & OSTREL_SCC_READY, 0);
  // A byte written to the data register comes back on the same register, and the ready bit shows
  // that it is waiting.
  c->WriteRegister(c, OSTREL_SCC_DATA, 'Q');
  EXPECT_EQ(c->ReadRegister(c, OSTREL_SCC_STATUS) & OSTREL_SCC_READY, OSTREL_SCC_READY);
  EXPECT_EQ(c->ReadRegister(c, OSTREL_SCC_DATA), 'Q');

  c->WriteTtlOutputs(c, 0xA5);
  EXPECT_EQ(c->ReadTtlInputs(c), 0xA5) << "loopback by default";
  // The knob carries the input lines in its second byte, so 0x3C << 8 makes the inputs read 0x3C
  // whatever the outputs are.
  OstrelSim_SetFault(c, OSTREL_FAULT_TTL_LOOPBACK, 0x3C << 8);
  EXPECT_EQ(c->ReadTtlInputs(c), 0x3C);
  c->SetTtlOutputs(c, 0x0F);
  EXPECT_EQ(c->GetTtlOutputs(c), 0x0F);

  // The pattern transfer's count is the index of its last byte.
  uint8_t pattern[5] = {1, 2, 3, 4, 5}, back[6] = {};
  int32_t read = 777;
  // A last index of 4 stores five bytes. Passing a place for the count turns the same call into a
  // read. The index 5 below asks for six bytes, but the bank holds five and back[5] keeps its 0.
  EXPECT_TRUE(c->DownloadPattern(c, pattern, 4, nullptr, 2));
  EXPECT_TRUE(c->DownloadPattern(c, back, 5, &read, 2));
  EXPECT_EQ(std::memcmp(pattern, back, 5), 0);
  EXPECT_EQ(back[5], 0) << "the bank holds five bytes";
  EXPECT_FALSE(c->DownloadPattern(c, pattern, -1, nullptr, 3)) << "a negative last index";
}

TEST_F(SimControllerTest, SerialChannelStatusKnobs) {
  ControllerFunctionTable* c = Make(10);
  const struct {
    int32_t fault, value, status, data;
  } cases[] = {
      {OSTREL_FAULT_SCC_BUSY, 1, OSTREL_SCC_BUSY | OSTREL_SCC_READY, 'Q'},
      {OSTREL_FAULT_SCC_SILENT, 1, 0, 0},
      {OSTREL_FAULT_SCC_ERROR, 0x42, OSTREL_SCC_ERROR | OSTREL_SCC_READY, 0x42},
      {OSTREL_FAULT_SCC_PROTOCOL, 1, OSTREL_SCC_PROTOCOL | OSTREL_SCC_READY, 'Q'},
  };
  // The knob is set before the byte is written. For the error knob its value, 0x42, is what the
  // data register then returns in place of the 'Q'.
  for (const auto& k : cases) {
    OstrelSim_SetFault(c, k.fault, k.value);
    c->WriteRegister(c, OSTREL_SCC_DATA, 'Q');
    EXPECT_EQ(c->ReadRegister(c, OSTREL_SCC_STATUS), k.status) << k.fault;
    EXPECT_EQ(c->ReadRegister(c, OSTREL_SCC_DATA), k.data) << k.fault;
    OstrelSim_SetFault(c, k.fault, 0);
    // Reads out whatever is still waiting once the knob is cleared. A leftover byte would answer
    // the next case's status and data reads.
    while (c->ReadRegister(c, OSTREL_SCC_STATUS) & OSTREL_SCC_READY)
      c->ReadRegister(c, OSTREL_SCC_DATA);
  }
}

TEST_F(SimControllerTest, SpecialFastReadoutFollowsTheVirtualChipOnFrameTransferChipsOnly) {
  ControllerFunctionTable* c = Make(10);
  ParamInfo info{};
  EXPECT_FALSE(c->GetParamInfo(c, EXP_SPECIAL_FAST_RDOUT, &info)) << "chip 2 has no storage area";
  ASSERT_EQ(c->SetParam(c, EXP_CCD_CHIP_NAME, 7), 1); // 576 x 384 frame transfer
  ASSERT_TRUE(c->GetParamInfo(c, EXP_SPCL_FAST_X_DIM, &info));
  EXPECT_EQ(info.maximum, 576);
  EXPECT_EQ(info.current, 576);
  ASSERT_TRUE(c->GetParamInfo(c, EXP_SPCL_FAST_Y_DIM, &info));
  // The heights are 16, 32, 64, 128, 256 and the chip's own 384, so index 5 is the full height.
  EXPECT_EQ(info.count, 6); // 16 .. 256, then 384
  int32_t height = 0;
  ASSERT_TRUE(c->GetEnumValue(c, EXP_SPCL_FAST_Y_DIM, 5, &height));
  EXPECT_EQ(height, 384);
  EXPECT_EQ(c->SetParam(c, EXP_SPCL_FAST_X_DIM, 577), 2) << "wider than the chip";
  ASSERT_EQ(c->SetParam(c, EXP_SPECIAL_FAST_RDOUT, 1), 1);
  ASSERT_EQ(c->SetParam(c, EXP_SPCL_FAST_X_DIM, 100), 1);
  ASSERT_EQ(c->SetParam(c, EXP_SPCL_FAST_Y_INDEX, 0), 1);
  double readout = 0, small = 0, actual = 0, comp = 0;
  ASSERT_TRUE(c->GetDoubleParam(c, EXP_READOUT_TIME, &readout));
  // Index 0 selects a height of 16, so 100 x 16 = 1600 pixels are read. At a million pixels a
  // second that takes 1.6 ms. Halving the width to 50 halves the time.
  EXPECT_DOUBLE_EQ(readout, 1000.0 * 100 * 16 / 1e6);
  ASSERT_EQ(c->SetParam(c, EXP_SPCL_FAST_X_DIM, 50), 1);
  ASSERT_TRUE(c->GetDoubleParam(c, EXP_READOUT_TIME, &small));
  EXPECT_DOUBLE_EQ(small, readout / 2);
  ASSERT_TRUE(c->GetDoubleParam(c, OSTREL_PARAM_ET_ACTUAL, &actual));
  EXPECT_DOUBLE_EQ(actual, 0.1) << "the exposure is longer than the readout";
  ASSERT_TRUE(c->GetDoubleParam(c, EXP_SHUTTER_COMP_TIME_MS, &comp));
  EXPECT_DOUBLE_EQ(comp, 0.032);
}

TEST_F(SimControllerTest, CallLogRecordsSlotsInOrder) {
  ControllerFunctionTable* c = Make(10);
  c->GetStatus(c);
  c->SetParam(c, EXP_ADC_RATE, 2);
  c->Spare004(c);
  int32_t log[8] = {};
  // The last argument 1 empties the log after reading it, so the call below finds 0 entries. Three
  // entries also mean that creating the controller is not logged.
  ASSERT_EQ(OstrelSim_GetCallLog(c, log, 8, 1), 3);
  EXPECT_EQ(log[0], OSTREL_SLOT_GetStatus);
  EXPECT_EQ(log[1], OSTREL_SLOT_SetParam);
  EXPECT_EQ(log[2], 4);
  EXPECT_EQ(OstrelSim_GetCallLog(c, log, 8, 0), 0);
}

TEST_F(SimControllerTest, ManagerEntriesAnswerAsBound) {
  char text[8];
  // A size of 4 leaves room for three characters and the terminator, so the text is cut to "Ful"
  // and still ends properly.
  EXPECT_EQ(Harwick_GetEnumString(EXP_READOUT_MODE, 1, text, 4), 1);
  EXPECT_STREQ(text, "Ful");
  char version[64];
  EXPECT_TRUE(Get_DLLVersionString_export(version, sizeof version));
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test.
  EXPECT_EQ(std::string(version).rfind("ostrel", 0), 0u);
  EXPECT_TRUE(Set_Current_Controller_Number_export(4));
  EXPECT_EQ(Get_Current_Controller_Number_export(), 4);
  // A refused number leaves the current one at 4. It is then set to 1 before the test goes on.
  EXPECT_FALSE(Set_Current_Controller_Number_export(11));
  EXPECT_EQ(Get_Current_Controller_Number_export(), 4);
  Set_Current_Controller_Number_export(1);
  Make(10);
  Make(5);
  EXPECT_EQ(OstrelSim_LiveControllers(), 2);
  Destroy_controllermanager_export();
  EXPECT_EQ(OstrelSim_LiveControllers(), 0) << "the manager frees what it handed out";
}

TEST(OstrelAliases, EveryAliasNamesANamedSlot) {
// Expanded once for each entry of the alias list. It checks that the alias lies inside the table
// and that the slot it stands for does not have a name beginning with "Spare".
#define CHECK_ALIAS(aliasName, slotName)                                                                               \
  EXPECT_GE(ostrel::alias::aliasName##Slot, 0);                                                                       \
  EXPECT_LT(ostrel::alias::aliasName##Slot, OSTREL_SLOT_COUNT);                                                       \
  EXPECT_NE(std::string(#slotName).rfind("Spare", 0), 0u) << #aliasName;
  OSTREL_ALIAS_LIST(CHECK_ALIAS)
#undef CHECK_ALIAS
  EXPECT_EQ(ostrel::alias::IsRunActiveSlot, 321);
  // Fixed slot numbers pin the layout: a slot inserted or removed earlier in the table would shift
  // these.
  EXPECT_EQ(ostrel::alias::SetFrameEventNameSlot, 401);
  EXPECT_EQ(ostrel::alias::GetKineticsWindowSizeSlot, 75);
}

} // namespace

namespace {

// Mean of a closed-shutter 16-bit frame of the avalanche head at exposure seconds and gain.
double DarkMean(ControllerFunctionTable* c, double exposure, int32_t gain) {
  // The parameters are set before SetupExperiment so that the frame is taken with them. One frame
  // is read and the run is stopped, since the caller's mode would let it go on.
  EXPECT_EQ(c->SetParam(c, EXP_AVGAIN, gain), 1);
  EXPECT_EQ(c->SetDoubleParam(c, EXP_EXPOSURE, exposure), 1);
  EXPECT_TRUE(c->SetupExperiment(c));
  EXPECT_TRUE(c->StartAcquisition(c));
  void* frame = nullptr;
  int32_t bytes = 0, number = 0;
  for (int i = 0; i < 500 && !c->LockCurrentFrame(c, &frame, &bytes, &number); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_NE(frame, nullptr);
  double sum = 0;
  const auto* cells = static_cast<const uint16_t*>(frame);
  // The test of `frame` keeps the loop from reading through null when no frame came within the 500
  // tries. The byte count is still 0 then, and the function returns 0.
  for (int32_t i = 0; frame && i < bytes / 2; ++i)
    sum += cells[i];
  c->UnlockCurrentFrame(c);
  c->StopAcquisition(c);
  return bytes > 0 ? sum / (bytes / 2) : 0.0;
}

} // namespace

TEST_F(SimControllerTest, TheAvalancheHeadLocksItsTemperatureKeepsItsCalibrationAndGathersDarkCharge) {
  ControllerFunctionTable* c = Make(16);
  for (int32_t v : {1, 2})
    EXPECT_EQ(c->SetParam(c, EXP_AVGAIN_ENABLED, v), 1) << v;
  EXPECT_EQ(c->SetParam(c, EXP_AVGAIN_ENABLED, 0), 2);
  for (int32_t id : {EXP_FORCE_AUTOSTOP, EXP_FOCUS_NFRAME})
    EXPECT_EQ(c->SetParam(c, id, 1), 1) << id;
  // The calibration parameters have consecutive ids, so the loop can step through them by number.
  for (int32_t id = EXP_AVGAIN_CALIB_TEMP; id <= EXP_AVGAIN_CALIB_COEFF5; ++id) {
    EXPECT_EQ(c->SetDoubleParam(c, id, -21.5), 1) << id;
    double v = 0;
    EXPECT_EQ(c->GetDoubleParam(c, id, &v), 1);
    EXPECT_EQ(v, -21.5);
  }
  int32_t locked = -1;
  c->SetTargetTemperature(c, -40.0);
  EXPECT_EQ(c->GetParam(c, EXP_TEMP_STATUS, &locked), 1);
  EXPECT_EQ(locked, 0) << "cooling";
  OstrelSim_SetFault(c, OSTREL_FAULT_SETTLED_TEMPERATURE, 1);
  c->GetParam(c, EXP_TEMP_STATUS, &locked);
  EXPECT_EQ(locked, 1);
  EXPECT_EQ(c->SetParam(c, EXP_TEMP_STATUS, 0), 3) << "read only";

  // Without pacing, an exposure of 3.3 seconds does not take that long. DarkMean's polling sleeps
  // add up to about one second and would otherwise give up first.
  OstrelSim_SetFault(c, OSTREL_FAULT_REALTIME, 0);
  SetRegion(c, 50, 25);
  c->SetAcquireMode(c, 1);
  EXPECT_EQ(c->SetParam(c, EXP_SHUTTER_CONTROL, 2), 1);
  // The first two frames differ by 3 seconds of exposure, and 3 x 20 gives the 60 counts. Taking
  // the difference removes the constant part of the frame.
  const double shortLow = DarkMean(c, 0.3, 0), longLow = DarkMean(c, 3.3, 0), longHigh = DarkMean(c, 3.3, 4095);
  EXPECT_NEAR(longLow - shortLow, 60.0, 1.0) << "20 counts a second at gain 0";
  // 1007.5 is the base of 1000 plus 7.5, the mean of noise from 0 to 15. The dark charge is 3.3 x
  // 20 = 66 counts, and fifty times that is 3300.
  EXPECT_NEAR(longHigh - 1007.5, 50 * 66.0, 2.0) << "fifty times at full gain";

  ControllerFunctionTable* plain = Make(10);
  for (int32_t id : {EXP_TEMP_STATUS, EXP_AVGAIN_CALIB_TEMP, EXP_FOCUS_NFRAME})
    EXPECT_EQ(plain->SetParam(plain, id, 0), 0) << "only on the avalanche head: " << id;
}

TEST_F(SimControllerTest, PreOpenIsNotOfferedUnderInternalTriggerOnly) {
  ControllerFunctionTable* c = Make(10);
  const struct {
    int32_t mode;
    bool offered;
  } cases[] = {{1, true}, {3, true}, {26, true}, {27, false}, {28, true}};
  // Mode 27 is the one case here without the pre-open parameter. The continuous-cleans parameter
  // is checked in each mode to show that the others stay on offer.
  for (const auto& k : cases) {
    ASSERT_EQ(c->SetParam(c, EXP_TIMING_MODE, k.mode), 1) << k.mode;
    ParamInfo info{};
    EXPECT_EQ(c->GetParamInfo(c, EXP_SHT_PREOPEN, &info) != 0, k.offered) << k.mode;
    EXPECT_NE(c->GetParamInfo(c, EXP_CONT_CLNS, &info), 0) << k.mode;
  }
}

namespace {

// Asks whether a parameter is available. Callers who want that answer alone leave out the record,
// and a scratch one takes its place.
int32_t Info(ControllerFunctionTable* c, int32_t id, ParamInfo* info = nullptr) {
  ParamInfo scratch{};
  return c->GetParamInfo(c, id, info ? info : &scratch);
}

} // namespace

TEST_F(SimControllerTest, APciInterfaceAnswersTheBaseAddressOfTheCardItSelects) {
  const std::string path = win32::ConfigFolder() + "SimulatedHardware.ini";
  {
    std::ofstream ini(path);
    ini << "[Card1]\n[Card2]\nPortA=0xD400\n[Card3]\nDevice=0x81E6\n[Controller1]\nType=2\n";
  }
  Destroy_controllermanager_export();
  ASSERT_NE(Create_controllermanager_export(), nullptr);
  std::remove(path.c_str());
  ControllerFunctionTable* c = Make(2);
  ASSERT_TRUE(c->SetInterfaceCard(c, 20, 1));
  ParamInfo info{};
  ASSERT_TRUE(Info(c, EXP_PCI_CARDS, &info));
  // The file has three card sections, but the third names another device and is not counted.
  EXPECT_EQ(info.maximum, 2.0); // the second-line card is not one of ours
  ASSERT_TRUE(Info(c, EXP_IO_ADDRESS1, &info));
  EXPECT_EQ(info.readWrite, OSTREL_RDWR_READ_ONLY);
  EXPECT_EQ(info.current, double(0xE000));
  // On a PCI interface this call takes a card number while the getter answers that card's base
  // address, so 2 gives 0xD400. Card 1 has no PortA line and answered 0xE000 above.
  EXPECT_TRUE(c->SetIoAddress(c, 2));
  EXPECT_EQ(c->GetIoAddress(c), 0xD400);
  ASSERT_TRUE(Info(c, EXP_PCI_CARDS, &info));
  EXPECT_EQ(info.current, 2.0);
  // The call answers true although there is no such card, and the selection stays on card 2. The
  // return value alone does not show that anything changed.
  EXPECT_TRUE(c->SetIoAddress(c, 0x300)); // a port address: no card of that number
  EXPECT_EQ(c->GetIoAddress(c), 0xD400);
  EXPECT_FALSE(Info(c, EXP_IO_ADDRESS2)); // the rack's boards sit behind the card

  // On the ISA card the addresses are the rack's own.
  ASSERT_TRUE(c->SetInterfaceCard(c, 2, 0x300));
  ASSERT_TRUE(Info(c, EXP_IO_ADDRESS1, &info));
  EXPECT_EQ(info.dataType, OSTREL_TYPE_ENUM);
  EXPECT_TRUE(c->SetIoAddress(c, 0x280));
  EXPECT_EQ(c->GetIoAddress(c), 0x280);
  EXPECT_FALSE(Info(c, EXP_IO_ADDRESS2)); // type 2 has one board
  ControllerFunctionTable* rack = Make(8);
  ASSERT_TRUE(rack->SetInterfaceCard(rack, 2, 0x300));
  // Setting the first address moves the others with it in steps of 0x10: 0x200 gives 0x210 and
  // 0x220. They cannot be set by themselves, hence the answer 3 below.
  rack->SetIoAddress(rack, 0x200);
  int32_t second = 0, third = 0;
  EXPECT_EQ(rack->GetParam(rack, EXP_IO_ADDRESS2, &second), 1);
  EXPECT_EQ(rack->GetParam(rack, EXP_IO_ADDRESS3, &third), 1);
  EXPECT_EQ(second, 0x210);
  EXPECT_EQ(third, 0x220);
  EXPECT_EQ(rack->SetParam(rack, EXP_IO_ADDRESS2, 0x300), 3);
}

TEST_F(SimControllerTest, ThePortInterfacesBringTheirAddressInterruptDmaChannelAndPort) {
  ControllerFunctionTable* c = Make(10);
  ParamInfo info{};
  // None of these is offered on the interface a new controller starts with. They appear and vanish
  // as the interface changes.
  for (int32_t id : {EXP_ECPDMA_CHANNEL, EXP_COM_PORT, EXP_INTERRUPT})
    EXPECT_FALSE(Info(c, id)) << id;
  EXPECT_TRUE(Info(c, EXP_FORCE_PP_INIT));

  ASSERT_TRUE(c->SetInterfaceCard(c, 17, 1));
  ASSERT_TRUE(Info(c, EXP_ECPDMA_CHANNEL, &info));
  EXPECT_EQ(info.minimum, 0.0);
  EXPECT_EQ(info.maximum, 3.0);
  EXPECT_EQ(c->SetParam(c, EXP_ECPDMA_CHANNEL, 1), 1);
  // Channels run from 0 to 3, so 4 is a bad value. That is answer 2 and not 0, since the parameter
  // itself exists here.
  EXPECT_EQ(c->SetParam(c, EXP_ECPDMA_CHANNEL, 4), 2);
  EXPECT_TRUE(c->SetInterrupt(c, 7));
  EXPECT_EQ(c->GetInterrupt(c), 7);
  EXPECT_TRUE(c->SetIoAddress(c, 0x280));
  EXPECT_EQ(c->GetIoAddress(c), 0x280);
  EXPECT_FALSE(Info(c, EXP_COM_PORT));

  // For this interface the last argument is the port number, which the parameter then answers. The
  // DMA channel of the former interface is withdrawn.
  ASSERT_TRUE(c->SetInterfaceCard(c, 22, 3));
  int32_t port = 0;
  EXPECT_EQ(c->GetParam(c, EXP_COM_PORT, &port), 1);
  EXPECT_EQ(port, 3);
  EXPECT_FALSE(Info(c, EXP_ECPDMA_CHANNEL));
  EXPECT_EQ(c->SetParam(c, EXP_FORCE_PP_INIT, 3), 1);
  EXPECT_EQ(c->SetParam(c, EXP_COM_PORT, 5), 2);
  // Going back to interface 20 takes the port parameter away again.
  ASSERT_TRUE(c->SetInterfaceCard(c, 20, 1));
  EXPECT_FALSE(Info(c, EXP_COM_PORT));
}
