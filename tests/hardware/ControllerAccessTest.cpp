// The controller table, the binding of the controller manager through the
// module loader, and the parameter questions answered by the access layer.
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "platform/win32/Kernel.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Exercises the table of controllers numbered 1 to 10 and the calls that reach the manager library
// through it. Every test starts from an empty table with no services installed, and those that
// need the manager load it themselves, so a test can also name a faulty or absent library.
// Creation fills the entry of the number set as current, which is why SetCurrentController comes
// before CreateController wherever the number matters. TearDown unloads and resets even after a
// failed ASSERT, and unloading with nothing loaded is allowed.
class ControllerAccessTest : public ::testing::Test {
protected:
  void SetUp() override {
    hw::ResetControllerTableForTests();
    hw::SetHardwareServices({});
  }
  void TearDown() override {
    UnloadControllerManager();
    hw::ResetControllerTableForTests();
  }
};

TEST_F(ControllerAccessTest, BindingGivesAManagerAndControllersWithEveryEntry) {
  ASSERT_NE(LoadControllerManager(), 0);
// The list macro expands this once per entry and turns its name into the text looked up, so an
// entry added to the list is checked without a change here.
#define CHECK_BOUND(name) EXPECT_TRUE(hw::IsManagerEntryBound(#name)) << #name;
  OSTREL_ENTRY_LIST(CHECK_BOUND)
#undef CHECK_BOUND
  ASSERT_TRUE(SetCurrentController(3));
  ControllerFunctionTable* c = CreateController(10);
  ASSERT_NE(c, nullptr);
  // Reads the table as a plain array of pointers. This holds only while the structure consists of
  // OSTREL_SLOT_COUNT pointer-sized slots and nothing else.
  const void* const* entry = reinterpret_cast<const void* const*>(c);
  for (int i = 0; i < OSTREL_SLOT_COUNT; ++i)
    EXPECT_NE(entry[i], nullptr) << i;
  EXPECT_EQ(GetCurrentController(), c);
  EXPECT_EQ(GetCurrentControllerNumber(), 3) << "the manager mirrors the number set";
  // Counts filled entries and not the highest number: only entry 3 is in use, so the answer is 1.
  EXPECT_EQ(GetControllerCount(), 1);
  char version[64] = {};
  EXPECT_TRUE(GetManagerVersionString(version, sizeof version));
  EXPECT_NE(std::string(version).find("ostrel"), std::string::npos);
}

// The manager runs in this process: its events are the program's kernel objects.
TEST_F(ControllerAccessTest, ManagerEventsAreTheProgramsNamedEvents) {
  ASSERT_NE(LoadControllerManager(), 0);
  ControllerFunctionTable* c = CreateController(10);
  ASSERT_NE(c, nullptr);
  const win32::HANDLE own = win32::CreateEvent(0, 0, "RUNAPPGETDATA");
  int32_t handle = 0;
  ASSERT_EQ(c->GetParam(c, ostrel::EXP_EVENT_HANDLE, &handle), 1);
  // Sets the event through the controller's handle and waits on the test's own, which succeeds
  // only if both name one kernel object. The event resets itself, so this wait also uses up the
  // signal and the run below starts with none pending.
  EXPECT_TRUE(win32::SetEvent(win32::HANDLE(handle)));
  EXPECT_EQ(win32::WaitForSingleObject(own, 0), win32::WAIT_OBJECT_0);

  c->BeginRoiDownload(c);
  c->SetUseRoiX(c, 1);
  c->SetUseRoiY(c, 1);
  c->AddRoi(c, 1, 1, 32, 64);
  // Fewer frames than the camera's ring holds unread: however late this thread wakes,
  // no frame is overwritten, so every one is counted.
  constexpr int kFrames = 6;
  c->SetExposureTime(c, 0.0);
  c->SetSequentials(c, kFrames);
  c->SetAcquireMode(c, 0);
  ASSERT_TRUE(c->SetFrameReadyEvent(c, 0, 0, 0, "RUNAPPGETDATA", 1));
  ASSERT_TRUE(c->SetupExperiment(c));
  ASSERT_TRUE(c->StartAcquisition(c));
  int frames = 0;
  // An event does not count its signals: three frames that arrive before this thread wakes may
  // leave only one. Each wake therefore locks and releases frames until none is left unread. A
  // time-out ends the outer loop, so a lost frame shows as a wrong count and not as a hang.
  while (frames < kFrames &&
         win32::WaitForSingleObject(win32::HANDLE(handle), lumetra::test::PacedMs(20000)) == win32::WAIT_OBJECT_0) {
    while (c->LockCurrentFrame(c, nullptr, nullptr, nullptr)) {
      c->UnlockCurrentFrame(c);
      ++frames;
    }
  }
  EXPECT_EQ(frames, kFrames);
  win32::CloseHandle(win32::HANDLE(handle));
  win32::CloseHandle(own);
}

TEST_F(ControllerAccessTest, ManagerWithoutCreateControllerFailsBindingAndCreation) {
  // Binding reports failure as a whole but keeps the entries it did find, so a result of 0 does
  // not mean that nothing is bound. The library still has to be unloaded afterwards.
  EXPECT_EQ(LoadControllerManager("ostrelnocreate.dll"), 0);
  EXPECT_FALSE(hw::IsManagerEntryBound("Create_controller_export"));
  EXPECT_TRUE(hw::IsManagerEntryBound("Harwick_CreateControllerNvram")) << "the others stay bound";
  EXPECT_TRUE(hw::IsManagerEntryBound("Create_controllermanager_export"));
  EXPECT_EQ(CreateController(10), nullptr);
  EXPECT_EQ(GetCurrentController(), nullptr);
  EXPECT_EQ(GetControllerCount(), 0);
  EXPECT_TRUE(UnloadControllerManager());
}

TEST_F(ControllerAccessTest, MissingLibraryBindsNothing) {
  EXPECT_EQ(LoadControllerManager("nosuchmanager.dll"), 0);
  EXPECT_EQ(CreateController(10), nullptr);
  EXPECT_TRUE(UnloadControllerManager()) << "nothing loaded";
}

TEST_F(ControllerAccessTest, ControllerNumbersOutsideOneToTenAreRefused) {
  ASSERT_NE(LoadControllerManager(), 0);
  ASSERT_TRUE(SetCurrentController(4));
  for (int32_t number : {0, 11, -1, 1000}) {
    EXPECT_FALSE(SetCurrentController(number)) << number;
    // A refused number must leave the earlier choice in place, so 4 is still current after each
    // attempt.
    EXPECT_EQ(GetCurrentControllerNumber(), 4) << number;
  }
  for (int32_t number : {1, 10}) {
    EXPECT_TRUE(SetCurrentController(number));
    EXPECT_EQ(GetCurrentControllerNumber(), number);
  }
}

TEST_F(ControllerAccessTest, CreationFillsTheCurrentEntryAndDestroyClearsIt) {
  ASSERT_NE(LoadControllerManager(), 0);
  EXPECT_EQ(GetCurrentController(), nullptr);
  SetCurrentController(2);
  ControllerFunctionTable* first = CreateController(10);
  ControllerFunctionTable* second = CreateController(5);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetCurrentController(), second) << "a second creation replaces the entry";
  SetCurrentController(5);
  int32_t out = -1;
  ControllerFunctionTable* nvram = CreateControllerNvram(5, 20, &out);
  ASSERT_NE(nvram, nullptr);
  // Three controllers were created, but the second took the place of the first in entry 2, so only
  // entries 2 and 5 are filled.
  EXPECT_EQ(GetControllerCount(), 2);
  // Destroying empties entry 5 alone. The current number still points there, so the current
  // controller is null while entry 2 keeps the count at 1.
  EXPECT_TRUE(DestroyController(nvram));
  EXPECT_EQ(GetControllerCount(), 1);
  EXPECT_EQ(GetCurrentController(), nullptr);
  (void)first;
  EXPECT_TRUE(UnloadControllerManager());
  EXPECT_EQ(GetControllerCount(), 0) << "unloading clears the table";
}

TEST_F(ControllerAccessTest, ControllerTypeListIsTheProgramsOwn) {
  ASSERT_NE(LoadControllerManager(), 0);
  ParamInfo info{};
  // This list is answered without any controller, but a null record is refused. A question put to
  // a controller accepts null, as the ADC rate test shows.
  EXPECT_FALSE(GetControllerParamInfo(nullptr, ostrel::EXP_CONTROLLERS_SUPPORTED, nullptr));
  ASSERT_TRUE(GetControllerParamInfo(nullptr, ostrel::EXP_CONTROLLERS_SUPPORTED, &info));
  EXPECT_EQ(info.count, 12);
  EXPECT_EQ(info.dataType, OSTREL_TYPE_ENUM);
  EXPECT_DOUBLE_EQ(info.defaultValue, 10.0);

  const int32_t order[] = {5, 10, 18, 8, 3, 15, 17, 16, 14, 2, 23, 19};
  for (int32_t i = 0; i < 12; ++i) {
    int32_t v = 0;
    // Asks by position, from 0 to 11, and gets a type number: position 0 gives 5, position 1 gives
    // 10. The texts below are asked for by type number instead, so 23 has a text although there
    // are only 12 positions, and 6 has none.
    ASSERT_TRUE(GetControllerEnumValue(nullptr, ostrel::EXP_CONTROLLERS_SUPPORTED, i, &v));
    EXPECT_EQ(v, order[i]);
  }
  int32_t v = -7;
  // Position 12 is one past the end; the call fails and leaves the output as it was.
  EXPECT_FALSE(GetControllerEnumValue(nullptr, ostrel::EXP_CONTROLLERS_SUPPORTED, 12, &v));
  EXPECT_EQ(v, -7);

  char text[64];
  EXPECT_FALSE(GetControllerEnumString(ostrel::EXP_CONTROLLERS_SUPPORTED, 6, text, sizeof text));
  ASSERT_TRUE(GetControllerEnumString(ostrel::EXP_CONTROLLERS_SUPPORTED, 23, text, sizeof text));
  EXPECT_STREQ(text, "Tarn CCD-900");
}

TEST_F(ControllerAccessTest, EnumerationTextsAreAlwaysTerminated) {
  ASSERT_NE(LoadControllerManager(), 0);
  struct Case {
    int32_t id, value;
    const char* expected;
  } cases[] = {{ostrel::EXP_CONTROLLERS_SUPPORTED, 10, "KX4"}, {ostrel::EXP_READOUT_MODE, 2, "Fra"}};
  for (const Case& k : cases) {
    char buffer[8];
    // With the whole buffer set to x, a missing terminator would show up as extra characters in
    // the comparison. The size passed is 4, so at most three characters and the terminator may be
    // written.
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(GetControllerEnumString(k.id, k.value, buffer, 4));
    EXPECT_STREQ(buffer, k.expected);
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_TRUE(GetParamEnumText(k.id, k.value, buffer, 4));
    EXPECT_STREQ(buffer, k.expected);
  }
}

TEST_F(ControllerAccessTest, ControllerParametersGoThroughTheManager) {
  ASSERT_NE(LoadControllerManager(), 0);
  ControllerFunctionTable* c = CreateController(10);
  ASSERT_NE(c, nullptr);
  ParamInfo info{};
  EXPECT_TRUE(GetControllerParamInfo(c, ostrel::EXP_ADC_RATE, &info));
  EXPECT_TRUE(GetControllerParamInfo(c, ostrel::EXP_ADC_RATE, nullptr)) << "a scratch record still answers";
  int32_t v = 0;
  EXPECT_TRUE(GetControllerEnumValue(c, ostrel::EXP_ADC_RATE, 0, &v));
  EXPECT_EQ(v, 1);
}

TEST_F(ControllerAccessTest, TableFlagsAreStored) {
  // No manager is loaded here: these values live in the program's own table and must work without
  // one.
  EXPECT_TRUE(SetAllControllersMode(1));
  EXPECT_EQ(IsAllControllersMode(), 1);
  EXPECT_TRUE(SetInterfaceCardCount(3));
  EXPECT_EQ(GetInterfaceCardCount(), 3);
  EXPECT_EQ(FindControllerByNumber(0, 1), nullptr);
  EXPECT_TRUE(ControllerStubTrue(0));
}

// The alias constants reach the slot its name stands for, through the table itself.
TEST_F(ControllerAccessTest, AliasesCallTheirSlots) {
  ASSERT_NE(LoadControllerManager(), 0);
  ControllerFunctionTable* c = CreateController(10);
  ASSERT_NE(c, nullptr);
  // An alias is a pointer to a member of the table, so it selects a slot in c, and c is then
  // passed again as the argument. Writing through the slot's own name and reading through the
  // alias shows that both mean the same slot.
  EXPECT_EQ((c->*ostrel::alias::IsRunActive)(c), 0);
  c->SetRunActive(c, 1);
  EXPECT_EQ((c->*ostrel::alias::IsRunActive)(c), 1);
  EXPECT_TRUE((c->*ostrel::alias::SetPixelBytes)(c, 4));
  EXPECT_EQ((c->*ostrel::alias::GetPixelBytes)(c), 4);
  EXPECT_TRUE((c->*ostrel::alias::KeepSettingsCopy)(c, 0));
  EXPECT_TRUE((c->*ostrel::alias::RevertToSettingsCopy)(c, 0, nullptr));
  // Only copy 0 was kept, so going back to copy 7 is refused.
  EXPECT_FALSE((c->*ostrel::alias::RevertToSettingsCopy)(c, 7, nullptr));
  c->SetRunActive(c, 0);
}

} // namespace
