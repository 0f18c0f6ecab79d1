// The configuration procedures against the simulated controllers and against
// a stub controller in memory where the test is about the calls made.
#include "hardware/ControllerConfig.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs the set-up procedures and checks both ends of each: what the controller now answers and
// what the program's services were told. This one object plays all four services, recording
// commands, messages, settings and regions, and its flags let a test refuse a region or claim that
// a run is going on. The fixture installs it before any controller is created and removes it
// afterwards, since the services hold only pointers to it. The run helper tests at the end use no
// manager; they pass a table built in memory whose entries record into a global.
struct FakeServices : hw::ICommandEnable, hw::IMessageSink, hw::IExperimentSettings, hw::IRunServices {
  std::map<uint32_t, bool> enables;
  std::vector<uint32_t> messages;
  // These two start at the simulated sensor's size, 1024 by 1024. The region checks depend on
  // them: without 805 a region is refused.
  std::map<int32_t, int32_t> values{{805, 1024}, {806, 1024}};
  std::map<int32_t, std::string> texts;
  std::vector<std::array<int32_t, 6>> regions;
  bool refuseRoi = false;
  bool running = false;

  void SetCommandEnable(uint32_t id, bool enable) override { enables[id] = enable; }
  void ShowMessage(int, uint32_t id, const char*) override { messages.push_back(id); }
  // Here 0 means success and 1 an unknown id, the reverse of the controller calls, which answer 1
  // when they succeed. An unknown id leaves the output untouched.
  int32_t GetParam(int32_t id, int32_t* value) override {
    const auto it = values.find(id);
    if (it == values.end())
      return 1;
    *value = it->second;
    return 0;
  }
  int32_t SetParam(int32_t id, int32_t value) override {
    values[id] = value;
    return 0;
  }
  // The fraction is dropped, so an exact value has to be checked on the controller and not here.
  int32_t SetDoubleParam(int32_t id, double value) override {
    values[id] = int32_t(value);
    return 0;
  }
  int32_t SetStringParamFromText(int32_t id, const char* text) override {
    texts[id] = text;
    return 0;
  }
  // The region is recorded before the answer is given, so a refused one is also found in the list.
  bool StoreRoi(const int32_t r[6], int16_t, bool, bool) override {
    regions.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
    return !refuseRoi;
  }
  bool IsAnyControllerRunning() override { return running; }
  int32_t GetRunFrameCount(ControllerFunctionTable*) override { return 1; }
  void CheckRunFrameCount(ControllerFunctionTable*, int32_t) override {}
};

class ControllerConfigTest : public ::testing::Test {
protected:
  void SetUp() override {
    hw::ResetControllerTableForTests();
    hw::HardwareServices s;
    s.commands = &fake;
    s.messages = &fake;
    s.settings = &fake;
    s.run = &fake;
    hw::SetHardwareServices(s);
    ASSERT_NE(LoadControllerManager(), 0);
    SetCurrentController(1);
  }
  void TearDown() override {
    UnloadControllerManager();
    hw::SetHardwareServices({});
    hw::ResetControllerTableForTests();
  }
  static hw::HardwareSetupValues Values(int32_t type) {
    // type, ADC rate, ADC type, bit adjust, gain, rotate, reverse, flip, chip, shutter, readout, kinetics window,
    // vertical clock, interface, I/O address, interrupt, software trigger, force
    return {type, 2, 1, 0, 2, 0, 0, 0, 2, 1, 1, 1, 0, 20, 1, 10, 0, 1};
  }
  FakeServices fake;
};

TEST_F(ControllerConfigTest, SetupEnablesTheCommandsOfTheControllerType) {
  struct Case {
    int32_t type;
    bool temperature, exposure, videoFocus;
  } cases[] = {
      {10, true, true, true},
      {5, false, false, true},
      {13, true, false, false},
      {2, false, false, false},
  };
  for (const Case& k : cases) {
    // Clearing the map stops an answer left by the previous type from passing. The lookups use
    // at(), which throws for a missing id, so a command that the set-up never touched fails the
    // test too.
    fake.enables.clear();
    ControllerFunctionTable* c = hw::SetupControllerHardware(Values(k.type));
    ASSERT_NE(c, nullptr) << k.type;
    EXPECT_EQ(c->GetControllerType(c), k.type);
    for (uint32_t cmd : {32778u, 32785u, 32780u, 32775u, 32779u, 32774u, 32776u, 32783u, 32883u, 32940u, 32784u})
      EXPECT_TRUE(fake.enables.at(cmd)) << "type " << k.type << " command " << cmd;
    EXPECT_EQ(fake.enables.at(32837), k.temperature) << k.type;
    EXPECT_EQ(fake.enables.at(32777), k.exposure) << k.type;
    EXPECT_EQ(fake.enables.at(32871), k.videoFocus) << k.type;
    EXPECT_FALSE(c->HasPendingChange(c)) << "the forced set-up ran";
  }
  EXPECT_TRUE(fake.messages.empty());
}

TEST_F(ControllerConfigTest, RefusedValuesFallBackToTheParameterDefault) {
  hw::HardwareSetupValues v = Values(10);
  v.adcRate = 42;     // not an ADC rate
  v.readoutMode = 77; // not a readout mode
  // A refused value does not stop the set-up: the controller is still returned, with ADC rate 2 in
  // place of 42 and readout mode 1 in place of 77.
  ControllerFunctionTable* c = hw::SetupControllerHardware(v);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetAdcRate(c), 2);
  EXPECT_EQ(c->GetReadoutMode(c), 1);
}

TEST_F(ControllerConfigTest, NoControllerWhileAnotherRunsDisablesTheRunCommands) {
  // The set-up asks the run service whether any controller is running and then creates none. The
  // commands must be switched off explicitly, as at() would throw if they had merely been left
  // alone.
  fake.running = true;
  EXPECT_EQ(hw::SetupControllerHardware(Values(10)), nullptr);
  EXPECT_FALSE(fake.enables.at(32785));
  EXPECT_FALSE(fake.enables.at(32837));
}

TEST_F(ControllerConfigTest, NewControllerDefaultsStoreTheFullSensorRegion) {
  ControllerFunctionTable* c = hw::SetupControllerHardware(Values(10));
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(fake.regions.empty());
  // Two groups of first, last and binning, one for each direction: 1 to 1024 with binning 1, taken
  // from the full sensor. Only the first stored region is checked.
  EXPECT_EQ(fake.regions.front(), (std::array<int32_t, 6>{1, 1024, 1, 1, 1024, 1}));
  EXPECT_EQ(fake.values.at(793), 6);
  EXPECT_EQ(c->GetMinBlock(c), 2);
  EXPECT_EQ(c->GetNumMinBlocks(c), 1000);
  EXPECT_EQ(c->GetAcquireMode(c), 1);
}

TEST_F(ControllerConfigTest, RegionChecksDifferOnEqualColumns) {
  ControllerFunctionTable* c = CreateController(10);
  ASSERT_NE(c, nullptr);
  // After the leading 1 come first row 1, first column 5, last row 10, last column 5, then the two
  // binnings. A region one column wide is refused here, while StoreSetupRoi below accepts the same
  // one.
  EXPECT_FALSE(hw::SetControllerRoi(c, 1, 1, 5, 10, 5, 1, 1)) << "first and last column equal";
  EXPECT_EQ(fake.messages.back(), hw::kMsgBadPattern);
  EXPECT_TRUE(hw::StoreSetupRoi(c, 1, 1, 5, 10, 5, 1, 1, 1));
  EXPECT_TRUE(hw::SetControllerRoi(c, 1, 1, 1, 32, 64, 1, 1));
  EXPECT_EQ(c->GetDataXDim(c), 64);
  EXPECT_EQ(c->GetDataYDim(c), 32);
  EXPECT_FALSE(hw::SetControllerRoi(c, 1, 1, 1, 2000, 64, 1, 1)) << "beyond the rows";
  fake.refuseRoi = true;
  // The settings refuse the region, yet the call still returns true; the message is the only sign
  // of the refusal.
  EXPECT_TRUE(hw::StoreSetupRoi(c, 1, 1, 1, 4, 4, 2, 2, 2));
  EXPECT_EQ(fake.messages.back(), hw::kMsgRoiBinning);
  fake.values.erase(805);
  EXPECT_FALSE(hw::SetControllerRoi(c, 1, 1, 1, 32, 64, 1, 1)) << "no sensor size";
}

TEST_F(ControllerConfigTest, ControllerSetupWithoutRegionValuesOnlySetsTheFlag) {
  ControllerFunctionTable* c = CreateController(10);
  ASSERT_NE(c, nullptr);
  // Zeroing the structure leaves its pointers null. That is the case under test: regions are
  // switched on, but no region values are given.
  hw::ControllerSetupValues v{};
  v.exposureTime = 250.0;
  v.exposureUnits = 2;
  v.shutterControl = 1;
  v.sequentials = 5;
  v.accumulations = 2;
  v.useRegions = 1;
  v.backgroundFlag = 1; // with a null name: cleared
  v.force = 1;
  ASSERT_EQ(hw::ApplyControllerSetup(v), c);
  EXPECT_EQ(c->GetUseRoiX(c), 1);
  EXPECT_EQ(c->GetDataXDim(c), 1024) << "no region downloaded";
  // The flag went in as 1 but is stored as 0, because no background name came with it.
  EXPECT_EQ(fake.values.at(828), 0);
  EXPECT_EQ(fake.texts.at(777), "");
  EXPECT_DOUBLE_EQ(c->GetExposureTime(c), 250.0);
  EXPECT_EQ(c->GetSequentials(c), 5);
  EXPECT_EQ(c->GetAccumulations(c), 2);

  // This run flag belongs to the controller itself and is separate from the service's answer about
  // any running controller.
  c->SetRunActive(c, 1);
  EXPECT_EQ(hw::ApplyControllerSetup(v), nullptr) << "nothing is applied during a run";
  c->SetRunActive(c, 0);
  // Entry 9 holds no controller, so this null comes with a message.
  SetCurrentController(9);
  EXPECT_EQ(hw::ApplyControllerSetup(v), nullptr);
  EXPECT_EQ(fake.messages.back(), hw::kMsgNoController);
}

// A controller in memory that records what the run helpers pass.
struct StubState {
  // The table's entries are plain function pointers and cannot carry state, so what they record
  // has to be global and each test must reset it first. A frame size of -1 means that it was never
  // set.
  int32_t hwAccum = 1, frameSize = -1, blockSize = 0, channels = 0, count = 0, offsetKind = 0;
} g_stub;

template <typename F> struct StubEntry;
// Takes the return and argument types from the slot's own pointer type, so Call fits any slot and
// answers zero or null.
template <typename R, typename... A> struct StubEntry<R (*)(A...)> {
  static R Call(A...) { return R{}; }
};

ControllerFunctionTable MakeStub() {
  ControllerFunctionTable t{};
#define STUB_FILL(index, name, result, params) t.name = &StubEntry<decltype(t.name)>::Call;
  // Every slot is filled first, so a helper that calls one not replaced below gets zero and does
  // not jump through a null pointer. The replacements must come after this, or they would be
  // overwritten.
  OSTREL_SLOT_LIST(STUB_FILL)
#undef STUB_FILL
  t.GetHwAccumulation = [](ControllerFunctionTable*) { return g_stub.hwAccum; };
  t.GetAccumulations = [](ControllerFunctionTable*) { return 7; };
  t.GetDataXDim = [](ControllerFunctionTable*) { return 1000; };
  t.GetDataYDim = [](ControllerFunctionTable*) { return 1000; };
  // The comma stores the value first and then returns 1, the controller's sign of success.
  t.SetHwAccumFrameSize = [](ControllerFunctionTable*, int32_t v) { return g_stub.frameSize = v, 1; };
  t.SetHwAccumBlockSize = [](ControllerFunctionTable*, int32_t v) { return g_stub.blockSize = v, 1; };
  t.GetHwAccumBlockSize = [](ControllerFunctionTable*) { return g_stub.blockSize; };
  t.SetHwAccumChannels = [](ControllerFunctionTable*, int32_t v) { return g_stub.channels = v, 1; };
  t.SetHwAccumCount = [](ControllerFunctionTable*, int32_t v) { return g_stub.count = v, 1; };
  t.SetHwAccumOptionG = [](ControllerFunctionTable*, int32_t) { return 1; };
  t.SetHwAccumOptionH = [](ControllerFunctionTable*, int32_t) { return 1; };
  // The only replaced setter that answers 0. ApplyRunControllerDefaults still succeeds with this
  // table, while CheckRunControllerState does not.
  t.SetHwAccumOptionI = [](ControllerFunctionTable*, int32_t) { return 0; };
  t.GetHwAccumOffset = [](ControllerFunctionTable*) { return 2; };
  t.GetHwAccumOffsetKind = [](ControllerFunctionTable*) { return g_stub.offsetKind; };
  return t;
}

TEST(RunHelpers, HardwareAccumulationDefaultsFollowTheRunKind) {
  struct Case {
    int32_t kind, blockSize, channels;
  } cases[] = {{1, 16, 2}, {6, 16, 2}, {2, 32, 4}};
  for (const Case& k : cases) {
    g_stub = StubState{};
    ControllerFunctionTable t = MakeStub();
    // The frame size is the same for each run kind; only block size and channels differ, 16 and 2
    // for kinds 1 and 6, 32 and 4 for kind 2. The count of 7 is the stub's number of
    // accumulations.
    EXPECT_TRUE(hw::ApplyRunControllerDefaults(&t, k.kind));
    EXPECT_EQ(g_stub.frameSize, 500000) << "1000 x 1000 / 2";
    EXPECT_EQ(g_stub.blockSize, k.blockSize);
    EXPECT_EQ(g_stub.channels, k.channels);
    EXPECT_EQ(g_stub.count, 7);
  }
  g_stub = StubState{};
  g_stub.hwAccum = 0;
  ControllerFunctionTable t = MakeStub();
  EXPECT_TRUE(hw::CheckRunControllerState(&t, 2)) << "no hardware accumulation: nothing to check";
  // Still -1, so the check returned before it wrote anything to the controller.
  EXPECT_EQ(g_stub.frameSize, -1);
  EXPECT_FALSE(hw::ApplyRunControllerDefaults(nullptr, 1));
}

TEST(RunHelpers, StateCheckAndOffsetAdjustment) {
  g_stub = StubState{};
  ControllerFunctionTable t = MakeStub();
  EXPECT_FALSE(hw::CheckRunControllerState(&t, 1)) << "the AND of every answer";
  int32_t n = 10;
  g_stub.offsetKind = 0;
  // False is not a failure here: the offset of 2 has been taken from 10, leaving 8. The answer
  // follows the offset kind, false for 0 and true for 3.
  EXPECT_FALSE(hw::AdjustByControllerOffset(&t, &n));
  EXPECT_EQ(n, 8);
  g_stub.offsetKind = 3;
  EXPECT_TRUE(hw::AdjustByControllerOffset(&t, &n));
  EXPECT_TRUE(hw::SetRunControllerValue(&t, 12));
  EXPECT_EQ(g_stub.count, 12);
}

} // namespace
