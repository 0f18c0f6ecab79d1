// A simulated controller on interface 2: its frames come through the ISA card
// and the QVVXDISA driver of the machine stand-in, read in place in the DMA
// buffer; other interfaces keep the direct path.
#include "drivers/vmm/VmmApi.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/win32/Kernel.h"
#include "platform/win32/Paths.h"
#include "platform/win32/Registry.h"
#include "tests/common/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
void* Create_controllermanager_export(void);
void Destroy_controllermanager_export(void);
ControllerFunctionTable* Harwick_CreateControllerNvram(int32_t, int32_t, int32_t*);
}

namespace {

using namespace ostrel;

// Fixture that writes the hardware file, boots the simulated machine from it and creates the
// manager. A test must configure before it makes controllers, because SetUp is not overridden and
// nothing exists until then.
class IsaPath : public ::testing::Test {
protected:
  // Without the card only the [ISACard] section is left out. Controller 1 still asks for interface
  // 2, which is how the refusal is provoked. Both controllers need one seed, since their frames
  // are compared byte for byte.
  void Configure(bool card) {
    ConfigureText(std::string(card ? "[ISACard]\nPort=0x300\nIRQ=10\n" : "") +
                  "[Controller1]\nType=10\nInterface=2\n[Controller2]\nType=10\nInterface=20\nSeed=0\n"
                  "; the same seed as controller 1\n");
  }
  void ConfigureText(const std::string& text) {
    std::ofstream out(win32::ConfigFolder() + "SimulatedHardware.ini");
    out << text;
    // The text has to be on disk before the machine boots and the manager is created, as both work
    // from this file.
    out.close();
    VmmSim_Shutdown(); // the machine boots again at the first device open
    ASSERT_NE(Create_controllermanager_export(), nullptr);
  }
  // The manager owns the controllers, so it goes first, while the machine that serves them is
  // still up.
  void TearDown() override {
    Destroy_controllermanager_export();
    VmmSim_Shutdown();
  }
  // The number selects the [ControllerN] section of the file and the card is the interface number,
  // so Make(1, 2) is controller 1 on the ISA interface.
  ControllerFunctionTable* Make(int32_t number, int32_t card) {
    int32_t rc = 1;
    ControllerFunctionTable* c = Harwick_CreateControllerNvram(number, card, &rc);
    EXPECT_NE(c, nullptr);
    return c;
  }
  // Frames of 100 x 32 x 2 = 6400 bytes by default: 20 frames per block.
  static void Prepare(ControllerFunctionTable* c, int32_t frames, const char* event, int32_t width = 100,
                      int32_t height = 32) {
    c->BeginRoiDownload(c);
    c->SetUseRoiX(c, 1);
    c->SetUseRoiY(c, 1);
    // The region is given as first row, first column, last row, last column, so the height comes
    // before the width. Rows and columns count from 1, which makes the last ones equal to the
    // size.
    c->AddRoi(c, 1, 1, height, width);
    c->EndRoiDownload(c);
    c->SetExposureUnits(c, 2);
    // Unit 2 makes the time milliseconds, so a frame takes 5 ms. Mode 0 ends the run after the set
    // number of frames.
    c->SetExposureTime(c, 5.0);
    c->SetSequentials(c, frames);
    c->SetAcquireMode(c, 0);
    c->SetFrameReadyEvent(c, 0, 0, 0, event, 1);
  }
  // Every frame of a run, read as the run thread reads them.
  static std::vector<std::vector<uint8_t>> Run(ControllerFunctionTable* c, int32_t frames, win32::HANDLE ready) {
    // Waits for the event, then takes frames until the lock returns null, because one signal can
    // stand for several finished frames. A wait that times out ends the loop and returns what has
    // come so far; the caller notices by the count.
    std::vector<std::vector<uint8_t>> got;
    EXPECT_TRUE(c->SetupExperiment(c));
    EXPECT_TRUE(c->StartAcquisition(c));
    while (int32_t(got.size()) < frames) {
      if (win32::WaitForSingleObject(ready, lumetra::test::PacedMs(5000)) != win32::WAIT_OBJECT_0)
        break;
      void* frame = nullptr;
      int32_t bytes = 0, number = 0;
      while (c->LockCurrentFrame(c, &frame, &bytes, &number)) {
        // Frame numbers count from 1: with nothing stored yet the first lock must answer 1. A
        // skipped or repeated frame shows up here.
        EXPECT_EQ(number, int32_t(got.size() + 1));
        // The bytes are copied before the unlock, since the frame is read in place and its memory
        // can be filled again once it is let go.
        got.emplace_back(static_cast<uint8_t*>(frame), static_cast<uint8_t*>(frame) + bytes);
        EXPECT_TRUE(c->UnlockCurrentFrame(c));
      }
    }
    return got;
  }
  // The same run on both controllers gives the same frames.
  static void ExpectSameFrames(ControllerFunctionTable* isa, ControllerFunctionTable* direct, int32_t frames,
                               int32_t width, int32_t height) {
    // Each controller gets an event of its own, so that a frame of one cannot wake the reader of
    // the other. The runs follow one another, first the card and then the direct path.
    const win32::HANDLE a = win32::CreateEvent(0, 0, "ISAFRAMES"), b = win32::CreateEvent(0, 0, "DIRECTFRAMES");
    Prepare(isa, frames, "ISAFRAMES", width, height);
    Prepare(direct, frames, "DIRECTFRAMES", width, height);
    const auto viaCard = Run(isa, frames, a);
    const auto viaDirect = Run(direct, frames, b);
    // Both counts are asserted before the loop, which indexes the two lists with the same k and
    // would run past a short one.
    ASSERT_EQ(viaCard.size(), size_t(frames));
    ASSERT_EQ(viaDirect.size(), size_t(frames));
    for (size_t k = 0; k < viaCard.size(); ++k)
      EXPECT_EQ(viaCard[k], viaDirect[k]) << "frame " << k;
    win32::CloseHandle(a);
    win32::CloseHandle(b);
  }
};

TEST_F(IsaPath, FramesThroughTheCardEqualTheDirectPathsFrames) {
  Configure(true);
  ControllerFunctionTable* isa = Make(1, 2);
  ControllerFunctionTable* direct = Make(2, 20);
  ASSERT_EQ(isa->ApplyInterface(isa), 1);
  ASSERT_EQ(direct->ApplyInterface(direct), 1);
  int32_t version = 0, dma = 0;
  EXPECT_EQ(isa->GetParam(isa, EXP_DRIVERVERSION, &version), 1);
  EXPECT_EQ(version, 10);
  EXPECT_EQ(isa->GetParam(isa, EXP_DMASIZE_VIA_DRIVER, &dma), 1);
  // The size is 2050 pages of 4096 bytes, 8396800 bytes in all.
  EXPECT_EQ(dma, 2050 * 4096);
  EXPECT_EQ(direct->GetParam(direct, EXP_DRIVERVERSION, &version), 1);
  EXPECT_NE(version, 10) << "the direct path reaches no driver";

  // At 20 frames a block, 45 frames fill two blocks and leave 5 frames for a third, so the end of
  // a partly filled block is covered too.
  ExpectSameFrames(isa, direct, 45, 100, 32);
  EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
  EXPECT_GE(VmmSim_Counter(VMM_COUNT_CARD_BLOCKS), 45);
  EXPECT_FALSE(isa->GetStatus(isa) & OSTREL_STATUS_OVERRUN);
  EXPECT_TRUE(isa->StopAcquisition(isa));
}

TEST_F(IsaPath, FramesLargerThanABlockAreRenderedBlockByBlockAcrossRowEdges) {
  // Twenty 6400-byte frames fill a block and a twenty-first does not fit, so a block is below
  // 134400 bytes. A frame of 180000 bytes therefore has to be split.
  Configure(true);
  ControllerFunctionTable* isa = Make(1, 2);
  ControllerFunctionTable* direct = Make(2, 20);
  ASSERT_EQ(isa->ApplyInterface(isa), 1);
  // 300 x 300 x 2 = 180000 bytes: a whole block and a remainder, the block's end inside a row.
  ExpectSameFrames(isa, direct, 6, 300, 300);
}

TEST_F(IsaPath, WithoutTheCardTheInterfaceIsRefusedAndNoRunStarts) {
  Configure(false);
  ControllerFunctionTable* isa = Make(1, 2);
  EXPECT_EQ(isa->ApplyInterface(isa), 0);
  Prepare(isa, 2, "ISANOCARD");
  // Setting up still succeeds after the interface was refused. The missing card stops the run at
  // the start call, so a caller has to check that answer as well.
  EXPECT_TRUE(isa->SetupExperiment(isa));
  EXPECT_FALSE(isa->StartAcquisition(isa));
}

TEST_F(IsaPath, ACardRemovedMidRunMakesADeadController) {
  Configure(true);
  ControllerFunctionTable* isa = Make(1, 2);
  ASSERT_EQ(isa->ApplyInterface(isa), 1);
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "ISAGONE");
  // A thousand frames of 5 ms last about five seconds, so the run is still going when the card is
  // pulled after the first frame.
  Prepare(isa, 1000, "ISAGONE");
  ASSERT_TRUE(isa->SetupExperiment(isa));
  ASSERT_TRUE(isa->StartAcquisition(isa));
  ASSERT_EQ(win32::WaitForSingleObject(ready, lumetra::test::PacedMs(5000)), win32::WAIT_OBJECT_0);
  ASSERT_EQ(VmmSim_RemoveCard(0x300), 1);
  int32_t state = 0;
  // Polls for at most 100 x 10 ms, leaving as soon as the parameter call stops answering 1. That
  // is the sign of a dead controller, not the value of the state.
  for (int i = 0; i < 100 && isa->GetParam(isa, EXP_DATA_ACQ_STATE, &state) == 1; ++i)
    win32::Sleep(10);
  EXPECT_EQ(isa->GetParam(isa, EXP_DATA_ACQ_STATE, &state), 0) << "a dead controller answers nothing";
  EXPECT_TRUE(isa->StopAcquisition(isa));
  win32::CloseHandle(ready);
}

// Controller 1 put on the machine by its interface setting: its PCI card is
// served by QVVXDPCI; controller 2 keeps the direct path.
constexpr const char* kPciOnMachine = "[Card1]\nDevice=0x801D\n[Card2]\nDevice=0x801D\n"
                                      "[Controller1]\nType=10\nCard=1\nInterface=20\nMachine=1\n"
                                      "[Controller2]\nType=10\nCard=2\nInterface=20\nSeed=0\n";

// Sets the driver's page count in the registry, or deletes it when `pages` is negative so that the
// driver's default applies. Call it before ConfigureText, because the machine boots again after
// that. The value outlives the test that wrote it.
void WritePciPages(int64_t pages) {
  win32::HKEY key = nullptr;
  ASSERT_EQ(win32::RegCreateKeyEx(win32::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\VxD\\QVVXDPCI",
                                  0, nullptr, 0, win32::KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  if (pages < 0) {
    win32::RegDeleteValue(key, "Npages");
  } else {
    const uint32_t v = uint32_t(pages);
    win32::RegSetValueEx(key, "Npages", 0, win32::REG_DWORD, reinterpret_cast<const win32::BYTE*>(&v), 4);
  }
  win32::RegCloseKey(key);
  win32::RegFlushAll();
}

// Controller 1 on interface 17 reaches its camera through the machine's ECP
// port and QVVXDECP; controller 2 keeps the direct path.
TEST_F(IsaPath, AControllerOnTheEcpPortStoresTheDirectPathsFramesThroughTheEcpDriver) {
  ConfigureText("[ECPPort]\nPort=0x278\nIRQ=5\nDMA=1\n[Controller1]\nType=10\nInterface=17\n"
                "[Controller2]\nType=10\nInterface=20\nSeed=0\n");
  ControllerFunctionTable* ecp = Make(1, 17);
  ControllerFunctionTable* direct = Make(2, 20);
  ASSERT_EQ(ecp->ApplyInterface(ecp), 1);
  int32_t version = 0, dma = 0;
  EXPECT_EQ(ecp->GetParam(ecp, EXP_DRIVERVERSION, &version), 1);
  EXPECT_EQ(version, 10);
  EXPECT_EQ(ecp->GetParam(ecp, EXP_DMASIZE_VIA_DRIVER, &dma), 1);
  EXPECT_EQ(dma, 2050 * 4096);
  ExpectSameFrames(ecp, direct, 45, 100, 32);   // ten frames a 64 KB block
  // A 64 KB block ends inside a row here as well: 65536 is 109 rows of 600 bytes and 136 bytes
  // more. A frame takes 2 x 65536 bytes and a rest of 48928.
  ExpectSameFrames(ecp, direct, 6, 300, 300);   // two whole blocks and a partial one a frame
  EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
  EXPECT_FALSE(ecp->GetStatus(ecp) & OSTREL_STATUS_OVERRUN);
  EXPECT_TRUE(ecp->StopAcquisition(ecp));
  uint32_t triple[3] = {};
  ASSERT_GT(VmmSim_CardTransfers(0x278, triple, 1), 0);
  // The third number must match the DMA=1 line of the configuration text.
  EXPECT_EQ(triple[2], 1u) << "the port's channel";
}

// A slice too small for two frames: the controller locks its own buffer and
// the card writes the frames into its regions.
TEST_F(IsaPath, FramesTooLargeForTheSliceGoThroughTheControllersLockedBuffer) {
  // 100 pages are 409600 bytes. One frame of 300000 bytes fits, but two need 600000, which is what
  // sends the controller to its own buffer.
  WritePciPages(100); // 400 KB
  ConfigureText(kPciOnMachine);
  ControllerFunctionTable* pci = Make(1, 20);
  ControllerFunctionTable* direct = Make(2, 20);
  ASSERT_EQ(pci->ApplyInterface(pci), 1);
  // Taken after the interface is applied, so pages already locked by then do not count. The later
  // difference must reach 600000 / 4096 = 146 pages, enough for two frames.
  const int64_t locked = VmmSim_Counter(VMM_COUNT_LOCKED_PAGES);
  ExpectSameFrames(pci, direct, 6, 500, 300); // 300000 bytes a frame
  EXPECT_GE(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES) - locked, 2 * 300000 / 4096);
  EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
  EXPECT_FALSE(pci->GetStatus(pci) & OSTREL_STATUS_OVERRUN);
  EXPECT_TRUE(pci->StopAcquisition(pci));
  pci->Close(pci); // the device closes: its buffer is unlocked
  EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), locked);
}

TEST_F(IsaPath, AControllerPutOnTheMachineStoresTheDirectPathsFramesThroughThePciDriver) {
  WritePciPages(1000);
  ConfigureText(kPciOnMachine);
  ControllerFunctionTable* pci = Make(1, 20);
  ControllerFunctionTable* direct = Make(2, 20);
  ASSERT_EQ(pci->ApplyInterface(pci), 1);
  ASSERT_EQ(direct->ApplyInterface(direct), 1);
  int32_t version = 0, dma = 0;
  EXPECT_EQ(pci->GetParam(pci, EXP_DRIVERVERSION, &version), 1);
  EXPECT_EQ(version, 37);
  EXPECT_EQ(pci->GetParam(pci, EXP_DMASIZE_VIA_DRIVER, &dma), 1);
  // The 1000 pages written above, times 4096 bytes.
  EXPECT_EQ(dma, 4096000);
  ExpectSameFrames(pci, direct, 10, 100, 32);
  ExpectSameFrames(pci, direct, 6, 300, 300); // frames of several pages, round the slice more than once
  // The card's count runs on over both runs: 10 small frames and 6 large ones.
  EXPECT_EQ(VmmSim_PciCardFrames(0), 16);
  EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
  EXPECT_FALSE(pci->GetStatus(pci) & OSTREL_STATUS_OVERRUN);
  EXPECT_TRUE(pci->StopAcquisition(pci));
  WritePciPages(-1);
}

TEST_F(IsaPath, APciControllerStoppedByItsCardShowsTheOverrunBit) {
  // An earlier test may have left a page count in the registry, so it is removed before the
  // machine boots.
  WritePciPages(-1);
  ConfigureText(kPciOnMachine);
  ControllerFunctionTable* pci = Make(1, 20);
  ASSERT_EQ(pci->ApplyInterface(pci), 1);
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "PCISTOP");
  Prepare(pci, 1000, "PCISTOP");
  ASSERT_TRUE(pci->SetupExperiment(pci));
  ASSERT_TRUE(pci->StartAcquisition(pci));
  ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 8, 0, 0, 0), 1);
  int32_t status = 0;
  // The status is stored inside the condition, so the value checked afterwards is the one that
  // ended the loop. The wait is limited to 200 x 5 ms.
  for (int i = 0; i < 200 && !((status = pci->GetStatus(pci)) & OSTREL_STATUS_OVERRUN); ++i)
    win32::Sleep(5);
  EXPECT_TRUE(status & OSTREL_STATUS_OVERRUN);
  EXPECT_EQ(VmmSim_PciCardControl(0) & 0x80, 0);
  EXPECT_TRUE(pci->StopAcquisition(pci));
  win32::CloseHandle(ready);
}

TEST_F(IsaPath, TheDefaultConfigurationLoadsNoPciDriver) {
  ConfigureText("[Card1]\nDevice=0x801D\n[Controller1]\nType=10\nInterface=20\n");
  ControllerFunctionTable* c = Make(1, 20);
  ASSERT_EQ(c->ApplyInterface(c), 1);
  int32_t version = 0;
  // The answer of the call is not checked: if the parameter is not handled, the version stays 0,
  // which also differs from the PCI driver's 37.
  c->GetParam(c, EXP_DRIVERVERSION, &version);
  EXPECT_NE(version, 37);
  EXPECT_EQ(VmmSim_PciCardFrames(0), -1); // no card on the machine
}

} // namespace
