// Card detection over a fake sysfs tree and the simulated hardware file, and
// the checks made on an existing controller (head type, NVRAM head record).
#include "hardware/CardDetection.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

// Checks two things about the hardware: how many interface cards are counted, and whether an
// existing controller answers as expected. The card tests point detection at a folder laid out
// like sysfs or at a simulated hardware file, both process-wide settings that TearDown puts back.
// The controller tests load the manager, create one simulated controller and then switch faults on
// in it, so the same check can be seen to pass and then fail. The fault switch has no header
// declaration here, so it is looked up by name and cast to this signature.
extern "C" typedef int32_t (*SetFaultFn)(ControllerFunctionTable*, int32_t, int32_t);

namespace {

namespace fs = std::filesystem;

// Each stream is a temporary that closes at the end of its statement, so both files are complete
// on disk before detection reads them.
void AddFunction(const fs::path& root, const char* name, const char* vendor, const char* device) {
  fs::create_directories(root / name);
  std::ofstream(root / name / "vendor") << vendor << "\n";
  std::ofstream(root / name / "device") << device << "\n";
}

class CardDetectionTest : public ::testing::Test {
protected:
  void TearDown() override { hw::RestoreCardDetectionDefaults(); }
};

TEST_F(CardDetectionTest, FakeTreeWithThreeMatchingFunctionsCountsThree) {
  const fs::path root = lumetra::test::MakeTempDir("pci");
  AddFunction(root, "0000:03:00.0", "0x10e8", "0x801d");
  AddFunction(root, "0000:04:00.0", "0x10e8", "0x801d");
  // The upper-case digits must still match, so the ids are compared as numbers and not as text.
  AddFunction(root, "0000:04:00.1", "0x10E8", "0x801D");
  AddFunction(root, "0000:05:00.0", "0x10e8", "0x81e6"); // the other line's card
  AddFunction(root, "0000:00:02.0", "0x8086", "0x801d"); // another vendor
  hw::SetPciSysfsRoot(root.string());
  hw::SetSimulatedHardwareFile("");
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kFirstLineDevice, hw::kCardVendor), 3);
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kSecondLineDevice, hw::kCardVendor), 1);
  uint8_t bus = 0, devfn = 0;
  // The index counts matches from 0 in address order: 03:00.0, 04:00.0, 04:00.1. Index 2 is
  // therefore bus 4, and devfn is slot 0 times 8 plus function 1, which is 1. Index 3 lies past
  // the last match.
  ASSERT_TRUE(hw::FindPciDevice(hw::kFirstLineDevice, hw::kCardVendor, 2, &bus, &devfn));
  EXPECT_EQ(bus, 4);
  EXPECT_EQ(devfn, 1);
  EXPECT_FALSE(hw::FindPciDevice(hw::kFirstLineDevice, hw::kCardVendor, 3, &bus, &devfn));
}

TEST_F(CardDetectionTest, NoPciTreeAndTheEmbeddedDefaultGiveOneSimulatedCard) {
  hw::SetPciSysfsRoot("/nonexistent/pci");
  EXPECT_FALSE(hw::IsPciBiosPresent(nullptr, nullptr, nullptr));
  hw::SetSimulatedHardwareFile(lumetra::test::MakeTempDir("sim") + "/none.ini");
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kFirstLineDevice, hw::kCardVendor), 1);
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kSecondLineDevice, hw::kCardVendor), 0);
}

TEST_F(CardDetectionTest, SimulatedHardwareFileListsTheCards) {
  const std::string file = lumetra::test::MakeTempDir("sim") + "/SimulatedHardware.ini";
  // Card2 names no device and counts as a first-line card, which makes two with Card1; Card3 is
  // the single second-line card. The Controller1 section adds nothing to either count.
  std::ofstream(file) << "[Card1]\nDevice=0x801D\n[Card2]\n; default device\n[Card3]\nDevice=0x81E6\n"
                         "[Controller1]\nType=10\n";
  hw::SetPciSysfsRoot("/nonexistent/pci");
  hw::SetSimulatedHardwareFile(file);
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kFirstLineDevice, hw::kCardVendor), 2);
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kSecondLineDevice, hw::kCardVendor), 1);
  EXPECT_EQ(hw::FindPciInterfaceCards(hw::kFirstLineDevice, 0x8086), 0);
}

class ControllerChecksTest : public ::testing::Test {
protected:
  // Keeps only the ids, enough to tell a silent refusal from a reported one.
  struct Messages : hw::IMessageSink {
    std::vector<uint32_t> ids;
    void ShowMessage(int, uint32_t id, const char*) override { ids.push_back(id); }
  } messages;
  void SetUp() override {
    hw::ResetControllerTableForTests();
    hw::HardwareServices s;
    s.messages = &messages;
    hw::SetHardwareServices(s);
    ASSERT_NE(LoadControllerManager(), 0);
    SetCurrentController(1);
    controller = CreateController(10);
    ASSERT_NE(controller, nullptr);
    // The lookup goes through the loaded manager, so it has to follow LoadControllerManager.
    setFault = reinterpret_cast<SetFaultFn>(hw::ManagerProc("OstrelSim_SetFault"));
    ASSERT_NE(setFault, nullptr);
  }
  void TearDown() override {
    UnloadControllerManager();
    // The services point at the messages member, which dies with the fixture, so they are cleared
    // here.
    hw::SetHardwareServices({});
    hw::ResetControllerTableForTests();
  }
  ControllerFunctionTable* controller = nullptr;
  SetFaultFn setFault = nullptr;
};

TEST_F(ControllerChecksTest, NvramHeadRecordPassesUntilTheBlockIsCorrupt) {
  std::vector<uint8_t> buffer(2048);
  uint16_t length = 0;
  EXPECT_TRUE(hw::CheckNvramHeadId(buffer.data(), 1, 2048, &length));
  EXPECT_EQ(length, 512);
  // The record needs 512 bytes, so a stated size of 256 is refused even though the buffer really
  // holds 2048.
  EXPECT_FALSE(hw::CheckNvramHeadId(buffer.data(), 1, 256, &length)) << "checksum length beyond the buffer";
  setFault(controller, OSTREL_FAULT_CORRUPT_NVRAM, 1);
  EXPECT_FALSE(hw::CheckNvramHeadId(buffer.data(), 1, 2048, &length));
}

TEST_F(ControllerChecksTest, HeadTypeMismatchIsReportedWhenAsked) {
  EXPECT_TRUE(hw::CheckHeadType(true));
  setFault(controller, OSTREL_FAULT_HEAD_MISMATCH, 1);
  EXPECT_FALSE(hw::CheckHeadType(false));
  EXPECT_TRUE(messages.ids.empty());
  EXPECT_FALSE(hw::CheckHeadType(true));
  ASSERT_EQ(messages.ids.size(), 1u);
  EXPECT_EQ(messages.ids[0], hw::kMsgHeadMismatch);
  // The mismatch fault is not cleared first, yet the check passes now, because no answer counts as
  // no mismatch. An empty table entry, as with number 2 below, gives false instead.
  setFault(controller, OSTREL_FAULT_DEAD, 1);
  EXPECT_TRUE(hw::CheckHeadType(true)) << "a controller that cannot answer is not compared";
  EXPECT_TRUE(hw::StopCurrentController());
  SetCurrentController(2);
  EXPECT_FALSE(hw::CheckHeadType(true));
  EXPECT_FALSE(hw::StopCurrentController());
}

} // namespace
