// The second line's adapter over the library loaded by name: binding, which
// camera a number opens, the filled table and each controller's own state.
#include "hardware/adapter/ZenluxAdapter.h"

#include "hardware/ControllerTable.h"

#include "libs/zenlux/ZenluxApi.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "tests/common/SecondLineBoards.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

namespace {

// Drives the adapter against a simulated camera library described by a small ini file, so the
// sizes, names and options expected further down come from that file. The base fixture starts the
// boards and writes the ini, and each test then binds the adapter. A derived fixture also
// registers a settings object and opens camera 1, and its tests run setup, start, polling and
// frame locking through the function table. Teardown goes in reverse: controllers are closed and
// freed first, then the adapter is unbound, and last the file and the boards go.
class ZenluxAdapterTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(lumetra::test::BootSecondLineBoards(5)); // camera i works through board i - 1
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test can bind the library and read it. Options left out here matter too: camera 1
    // has neither FrameTransfer nor ReadoutSelector, and later tests rely on that.
    std::ofstream(win32::DataFolder() + "zenlux.ini")
        << "[Camera_1]\nName=One\nColumns=300\nRows=20\n[Camera_2]\nName=Two\nColumns=120\nRows=40\n"
           "FrameTransfer=1\nReadoutSelector=0\n"
           "[Camera_3]\nName=Three\nOpenRefused=1\n"
           "[Camera_4]\nName=Four\nMicroseconds=1\nOption224=1\nReadoutSelector=1\n"
           "Chip=ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\n"
           "[Camera_5]\nName=Five\nMicroseconds=-1\n";
  }
  void TearDown() override {
    adapter.Unbind();
    adapter.SetModuleName(nullptr);
    std::remove((win32::DataFolder() + "zenlux.ini").c_str());
    lumetra::test::ShutDownMachine();
  }
  hw::ZenluxAdapter adapter;
};

TEST_F(ZenluxAdapterTest, ALibraryWithoutTheLatestFrameExportIsNotBound) {
  adapter.SetModuleName("zenlux32nolatest.dll");
  EXPECT_EQ(adapter.Bind(), 0);
  int32_t error = 0;
  // A failed bind leaves the adapter unable to create controllers, so even the valid number 1
  // yields null.
  EXPECT_EQ(adapter.CreateController(1, &error), nullptr);
  adapter.Unbind();
  adapter.SetModuleName("nosuchlibrary.dll");
  EXPECT_EQ(adapter.Bind(), 0);
}

TEST_F(ZenluxAdapterTest, NumbersAndTypesOpenTheirCameraAndOthersAreRefused) {
  ASSERT_EQ(adapter.Bind(), 1);
  struct Row {
    // Numbers 1 and 101 mean the same camera, and both give type 101. A type of 0 marks a number
    // that is refused: 11 and 111 are out of range just like 0 and -1.
    int32_t given, type;
  } rows[] = {{1, 101}, {2, 102}, {102, 102}, {101, 101}, {11, 0}, {0, 0}, {111, 0}, {-1, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.given);
    EXPECT_EQ(hw::ZenluxAdapter::ControllerTypeFor(r.given), r.type);
    int32_t error = 0;
    ControllerFunctionTable* c = adapter.CreateController(r.given, &error);
    EXPECT_EQ(c != nullptr, r.type != 0);
    if (!c) continue;
    EXPECT_EQ(c->GetControllerType(c), r.type);
    EXPECT_EQ(c->GetDetectorXDim(c), r.type == 101 ? 300 : 120);
    // Closing inside the loop is required, because 1 and 101 share a camera and the row for 101
    // would be refused while the controller from the row for 1 was still open.
    c->Close(c);
    adapter.FreeController(c);
  }
  int32_t error = 0;
  EXPECT_EQ(adapter.CreateController(3, &error), nullptr); // the camera refuses to open
  EXPECT_EQ(error, ZL_ERR_OPEN_REFUSED);
  ControllerFunctionTable* one = adapter.CreateController(1, &error);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(adapter.CreateController(101, &error), nullptr); // already open
  EXPECT_EQ(error, ZL_ERR_CAMERA_OPEN);
  one->Close(one);
  adapter.FreeController(one);
}

TEST_F(ZenluxAdapterTest, EveryEntryIsFilledAndEachControllerKeepsItsOwnState) {
  ASSERT_EQ(adapter.Bind(), 1);
  int32_t error = 0;
  ControllerFunctionTable* a = adapter.CreateController(1, &error);
  ControllerFunctionTable* b = adapter.CreateController(2, &error);
  ASSERT_TRUE(a && b);
  // The table is read as a plain array of pointers, which holds only while its members are
  // pointer-sized and contiguous. An entry added without being filled in shows up here by its
  // index.
  void* const* entries = reinterpret_cast<void* const*>(a);
  for (int i = 0; i < OSTREL_SLOT_COUNT; ++i)
    EXPECT_NE(entries[i], nullptr) << i;
  EXPECT_STREQ(a->GetLibraryName(a), "zenlux");
  EXPECT_EQ(a->GetDataPathKind(a), 2);
  EXPECT_EQ(a->SetAsynchronous(a, 2), 1);
  EXPECT_EQ(a->SetSequentials(a, 7), 1);
  EXPECT_EQ(a->GetAsynchronous(a), 2);
  // Controller b still reports its starting values, 1 here and 0 for the sequentials, after a was
  // set to 2 and 7. Keeping either value in a variable shared by the controllers would break this.
  EXPECT_EQ(b->GetAsynchronous(b), 1);
  EXPECT_EQ(a->GetSequentials(a), 7);
  EXPECT_EQ(b->GetSequentials(b), 0);
  EXPECT_EQ(a->GetControllerType(a), 101);
  EXPECT_EQ(b->GetControllerType(b), 102);
  a->Close(a);
  adapter.FreeController(a);
  // Controller b is used after a is closed and freed, so releasing one must not disturb the
  // library or the state of the other. The 40 is camera 2's Rows value.
  EXPECT_EQ(b->GetControllerType(b), 102);
  EXPECT_EQ(b->GetDetectorYDim(b), 40);
  b->Close(b);
  adapter.FreeController(b);
}

// Experiment values and regions as the settings object holds them.
struct FakeSettings : hw::IExperimentSettings {
  // An id missing from this map makes GetParam fail until something stores it. Tests also read the
  // map directly to see what the adapter wrote, such as the buffer size in bytes under 855.
  std::map<int32_t, int32_t> longs{{853, 2}, {854, 0}};
  double exposure = 1;
  // Each region is first column, last column, column binning, first row, last row, row binning.
  // Positions count from 1 and both ends are included, so 11 to 60 is 50 columns.
  std::vector<std::array<int32_t, 6>> rois;
  int32_t GetParam(int32_t id, int32_t* v) override {
    // The region count is taken from the list itself, so it cannot disagree with what GetRoi hands
    // out. Success is 0 in these parameter calls, the reverse of the controller entries, which
    // answer 1.
    if (id == 817) return *v = int32_t(rois.size()), 0;
    auto it = longs.find(id);
    return it == longs.end() ? 1 : (*v = it->second, 0);
  }
  int32_t SetParam(int32_t id, int32_t v) override { return longs[id] = v, 0; }
  int32_t SetDoubleParam(int32_t, double) override { return 0; }
  // Only id 852 has a value; for another id the call returns 1 and leaves the caller's variable as
  // it was.
  int32_t GetDoubleParam(int32_t id, double* v) override { return id == 852 ? (*v = exposure, 0) : 1; }
  int32_t SetStringParamFromText(int32_t, const char*) override { return 0; }
  bool StoreRoi(const int32_t*, int16_t, bool, bool) override { return false; }
  bool GetRoi(int32_t n, int32_t r[6]) override {
    // Regions are numbered from 1, so 0 and anything above the count are refused before the vector
    // is indexed with n - 1.
    if (n < 1 || n > int32_t(rois.size())) return false;
    std::copy(rois[n - 1].begin(), rois[n - 1].end(), r);
    return true;
  }
};

class ZenluxAcquisitionTest : public ZenluxAdapterTest {
protected:
  void SetUp() override {
    // The base must run first, since the boards and the ini file have to exist before Bind and
    // CreateController use them.
    ZenluxAdapterTest::SetUp();
    hw::HardwareServices services;
    services.settings = &settings;
    hw::SetHardwareServices(services);
    ASSERT_EQ(adapter.Bind(), 1);
    int32_t error = 0;
    c = adapter.CreateController(1, &error); // 300 x 20
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when an assertion in SetUp failed, so the controller may still
    // be null here.
    if (c) {
      c->Close(c);
      adapter.FreeController(c);
    }
    // The registered services point at the settings member, which dies with this fixture, so the
    // registration is dropped once the controller is closed.
    hw::SetHardwareServices({});
    ZenluxAdapterTest::TearDown();
  }
  // Polls as the run engine does until bit 0x10 or an error.
  int32_t WaitFrame() {
    int32_t status = 0;
    // 2500 polls with 2 ms pauses give a frame at least five seconds to arrive. After that the
    // last status is returned without bit 0x10, so the caller's check fails instead of the test
    // hanging.
    for (int i = 0; i < 2500; ++i) {
      status = c->GetStatus(c);
      // The mask joins 0x10, frame ready, with 0x04, one of the bits in the error mask 0x0E2C that
      // the fault test checks.
      if (status & 0x14) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
  }
  FakeSettings settings;
  ControllerFunctionTable* c = nullptr;
};

TEST_F(ZenluxAcquisitionTest, AStreamHandsOutItsFramesInOrderAndWrapsAfterTheLast) {
  c->SetAsynchronous(c, 2);
  c->SetSequentials(c, 5);
  ASSERT_EQ(c->SetupExperiment(c), 1);
  ASSERT_EQ(c->StartAcquisition(c), 1);
  // Pixels take two bytes, so a 300 by 20 frame is 12000 bytes.
  const size_t frameBytes = 300 * 20 * 2;
  void* start = nullptr;
  for (int k = 0; k < 5; ++k) {
    ASSERT_TRUE(WaitFrame() & 0x10) << k;
    void* frame = nullptr;
    ASSERT_NE(c->LockCurrentFrame(c, &frame, nullptr, nullptr), nullptr);
    if (k == 0) start = frame;
    // Each lock moves on to the next frame in one contiguous buffer, so the fifth, k = 4, lies
    // 48000 bytes after the first.
    EXPECT_EQ(static_cast<char*>(frame) - static_cast<char*>(start), ptrdiff_t(k * frameBytes));
    EXPECT_EQ(c->UnlockCurrentFrame(c), 1);
  }
  // All five handed out: the finished stream announces none again.
  EXPECT_EQ(c->GetStatus(c) & 0x10, 0);
  // Locking does not depend on the ready bit: a sixth lock still succeeds and wraps to the first
  // frame of the buffer.
  void* sixth = nullptr;
  c->LockCurrentFrame(c, &sixth, nullptr, nullptr);
  EXPECT_EQ(sixth, start);
  EXPECT_EQ(c->StopAcquisition(c), 1);
}

TEST_F(ZenluxAcquisitionTest, OneFrameSequencesReport0x2013AndLockTheBufferStart) {
  ASSERT_EQ(c->GetAsynchronous(c), 1);
  c->SetSequentials(c, 4); // ignored: one frame per sequence
  ASSERT_EQ(c->SetupExperiment(c), 1);
  void* first = nullptr;
  for (int pass = 0; pass < 3; ++pass) {
    // Later passes continue without another setup, so the buffer prepared before the first pass
    // has to stay valid.
    ASSERT_EQ(pass == 0 ? c->StartAcquisition(c) : c->ContinueAcquisition(c), 1);
    // The exact value is compared, so extra bits fail as well. 0x2013 contains the ready bit 0x10
    // and shares no bit with the error mask 0x0E2C.
    ASSERT_EQ(WaitFrame(), 0x2013);
    void* frame = nullptr;
    ASSERT_NE(c->LockCurrentFrame(c, &frame, nullptr, nullptr), nullptr);
    if (pass == 0) first = frame;
    EXPECT_EQ(frame, first);
  }
  // One frame of 12000 bytes rather than four shows that the sequence count of 4 had no effect on
  // the buffer.
  EXPECT_EQ(settings.longs[855], 300 * 20 * 2);
}

TEST_F(ZenluxAcquisitionTest, DataColumnsCountEachColumnByItsRegionsBinning) {
  c->SetUseRoiX(c, 1);
  struct Case {
    std::vector<std::array<int32_t, 6>> rois;
    // A column covered by two regions is counted once. In the first case columns 1 to 50 at
    // binning 2 give 25, and 51 to 150 at the second region's binning of 1 give 100, together 125.
    // With 842 set to 1 the region binning is left out and the 150 covered columns count in full.
    int32_t swBinning, columns;
  } cases[] = {
      {{{1, 100, 2, 1, 10, 1}, {51, 150, 1, 1, 10, 1}}, 0, 125},
      {{{1, 100, 2, 1, 10, 1}, {51, 150, 1, 1, 10, 1}}, 1, 150},
      {{{1, 100, 2, 1, 10, 1}, {1, 100, 2, 11, 20, 1}}, 1, 100},
      {{{1, 100, 2, 1, 10, 1}}, 0, 50},
      {{{1, 100, 0, 1, 10, 1}}, 0, 100}, // a binning below 1 counts as 1
      {{{1, 100, -3, 1, 10, 1}, {101, 150, 0, 1, 10, 1}}, 0, 150},
  };
  for (const Case& k : cases) {
    settings.rois = k.rois;
    settings.longs[842] = k.swBinning;
    EXPECT_EQ(c->GetDataXDim(c), k.columns);
  }
  // The regions are still in the settings, but with this switch off the size goes back to the full
  // 300 by 20 chip.
  c->SetUseRoiX(c, 0);
  EXPECT_EQ(c->GetDataXDim(c), 300);
  EXPECT_EQ(c->GetDataYDim(c), 20);
}

TEST_F(ZenluxAcquisitionTest, OneRegionSetsTheFrameGeometryAndMismatchedRegionsAreRefused) {
  c->SetUseRoiX(c, 1);
  settings.rois = {{11, 60, 2, 3, 12, 1}};
  ASSERT_EQ(c->SetupExperiment(c), 1);
  // Columns 11 to 60 are 50, halved by the binning to 25; rows 3 to 12 are 10 at binning 1. At two
  // bytes a pixel the buffer is 500 bytes.
  EXPECT_EQ(c->GetDataXDim(c), 25);
  EXPECT_EQ(c->GetDataYDim(c), 10);
  EXPECT_EQ(settings.longs[855], 25 * 10 * 2);
  // Overlapping regions: the library's frame is not the frame the program reads.
  settings.rois = {{1, 100, 2, 1, 10, 1}, {51, 150, 1, 1, 10, 1}};
  EXPECT_EQ(c->SetupExperiment(c), 0);
}

TEST_F(ZenluxAcquisitionTest, ALargerSequenceGrowsTheBufferAndASmallerKeepsIt) {
  c->SetAsynchronous(c, 2);
  c->SetSequentials(c, 3);
  ASSERT_EQ(c->SetupExperiment(c), 1);
  EXPECT_EQ(settings.longs[855], 3 * 12000);
  c->SetSequentials(c, 6);
  ASSERT_EQ(c->SetupExperiment(c), 1);
  EXPECT_EQ(settings.longs[855], 6 * 12000);
  c->SetSequentials(c, 2);
  ASSERT_EQ(c->SetupExperiment(c), 1);
  // The reported size is the capacity of 72000 bytes, not the 24000 that two frames need. Code
  // reading 855 must not work out the number of frames from it.
  EXPECT_EQ(settings.longs[855], 6 * 12000);
  void* frame = nullptr;
  c->LockCurrentFrame(c, &frame, nullptr, nullptr);
  // The second lock overwrites the first pointer, so frame ends up at offset 12000 and the third
  // lock returns to 0. The wrap follows the current count of two, not the six frames the buffer
  // could hold.
  c->LockCurrentFrame(c, &frame, nullptr, nullptr);
  void* again = nullptr;
  c->LockCurrentFrame(c, &again, nullptr, nullptr); // wraps after two
  EXPECT_EQ(static_cast<char*>(frame) - static_cast<char*>(again), 12000);
}

TEST_F(ZenluxAcquisitionTest, TwoControllersKeepTheirTypesAndBuffersWhileOneClosesDuringTheOthersRun) {
  int32_t error = 0;
  ControllerFunctionTable* b = adapter.CreateController(102, &error);
  ASSERT_NE(b, nullptr);
  // Camera 2 is set up as well, so closing it releases a controller that has been prepared, while
  // camera 1 is in the middle of its stream.
  ASSERT_EQ(b->SetupExperiment(b), 1);
  c->SetAsynchronous(c, 2);
  c->SetSequentials(c, 4);
  ASSERT_EQ(c->SetupExperiment(c), 1);
  ASSERT_EQ(c->StartAcquisition(c), 1);
  EXPECT_EQ(b->Close(b), 1);
  adapter.FreeController(b);
  EXPECT_EQ(c->GetControllerType(c), 101);
  for (int k = 0; k < 4; ++k) {
    ASSERT_TRUE(WaitFrame() & 0x10) << k;
    void* frame = nullptr;
    ASSERT_NE(c->LockCurrentFrame(c, &frame, nullptr, nullptr), nullptr);
  }
  EXPECT_EQ(c->StopAcquisition(c), 1);
}

TEST_F(ZenluxAcquisitionTest, TheErrorStatusKnobRefusesFramesAndStopEndsCleanly) {
  // The knob of the very library the adapter bound.
  win32::HMODULE lib = win32::LoadLibrary("zenlux32.dll");
  // The header's declaration is used only inside decltype, so it supplies the type without the
  // test linking to the function. The address has to come from the loaded module, because the
  // fault must be set in the copy the adapter calls.
  auto setFault = reinterpret_cast<decltype(&zl_sim_set_fault)>(win32::GetProcAddress(lib, "zl_sim_set_fault"));
  ASSERT_NE(setFault, nullptr);
  ASSERT_EQ(setFault("One", ZL_FAULT_ERROR_STATUS, 1), 1);
  // This gives back only the reference taken by the LoadLibrary above; the adapter's own reference
  // keeps the library loaded.
  win32::FreeLibrary(lib);
  ASSERT_EQ(c->SetupExperiment(c), 1);
  ASSERT_EQ(c->StartAcquisition(c), 1);
  const int32_t status = WaitFrame();
  EXPECT_NE(status & 0x0E2C, 0);
  EXPECT_EQ(status & 0x10, 0);
  // Stopping still answers 1 after the failed run, so callers can clean up the same way whatever
  // the status was.
  EXPECT_EQ(c->StopAcquisition(c), 1);
}

TEST(ZenluxTimes, ExposureIsConvertedToTheLibrarysUnits) {
  struct Case {
    int32_t resolution;
    double time;
    // Resolution 0 gives milliseconds and 1 microseconds. Units 1 to 4 are microseconds,
    // milliseconds, seconds and minutes, and an unknown unit such as 9 counts as seconds, so 7
    // becomes 7000. The result is truncated: 999 microseconds at millisecond resolution is 0.
    int32_t units, library;
  } cases[] = {{0, 5, 2, 5}, {1, 5, 2, 5000}, {1, 250, 1, 250}, {0, 2, 3, 2000}, {0, 1, 4, 60000},
               {1, 0.5, 3, 500000}, {0, 7, 9, 7000}, {0, 999, 1, 0}};
  for (const Case& k : cases)
    EXPECT_EQ(hw::ExposureToLibraryTime(k.resolution, k.time, k.units), k.library) << k.time << " " << k.units;
}

TEST_F(ZenluxAcquisitionTest, ParametersTranslateBetweenProgramIdsAndLibraryValues) {
  int32_t error = 0;
  ControllerFunctionTable* two = adapter.CreateController(2, &error); // selector and frame transfer
  ASSERT_NE(two, nullptr);
  int32_t v = -1;
  // Readout mode 8 goes to the selector; 2 sets the frame-transfer bit.
  EXPECT_EQ(two->SetParam(two, 85, 8), 1);
  EXPECT_EQ(two->GetParam(two, 85, &v), 1);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(two->SetParam(two, 85, 2), 1);
  EXPECT_EQ(two->GetParam(two, 85, &v), 1);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(c->GetParam(c, 85, &v), 0); // no selector on camera 1
  // The refused read still writes a value, 1, into the caller's variable. GetDoubleParam differs:
  // on an unknown id it leaves the variable alone.
  EXPECT_EQ(v, 1);
  // Timing modes through the exposure mode.
  struct Timing { int32_t set, stored, read; } timings[] = {{27, 3, 27}, {28, 2, 28}, {3, 1, 3}, {1, 0, 1}, {5, 0, 1}};
  for (const Timing& k : timings) {
    EXPECT_EQ(c->SetParam(c, 122, k.set), 1);
    EXPECT_EQ(settings.longs[854], k.stored);
    EXPECT_EQ(c->GetParam(c, 122, &v), 1);
    EXPECT_EQ(v, k.read);
  }
  // Pre-open writes library value 3 whatever the mode; the mode then reads 1.
  EXPECT_EQ(c->SetParam(c, 107, 3), 1);
  // Mode 3 is held as library value 2 until switching on 119 replaces it with 3.
  EXPECT_EQ(c->GetShutterControl(c), 2);
  EXPECT_EQ(c->SetParam(c, 119, 1), 1);
  EXPECT_EQ(c->GetShutterControl(c), 3);
  EXPECT_EQ(c->GetParam(c, 107, &v), 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(c->SetParam(c, 121, 0), 1); // applied, and said so
  EXPECT_EQ(c->GetParam(c, 164, &v), 1);
  EXPECT_EQ(v, 100);
  // Library ids pass straight through only with a bit of 0x5C0000.
  EXPECT_EQ(two->GetParam(two, int32_t(ZL_PARAM_READOUT_SELECTOR), &v), 1);
  EXPECT_EQ(c->GetParam(c, int32_t(ZL_PARAM_GAIN_INDEX), &v), 0);
  // Temperatures in hundredths; a missing one leaves the caller's value.
  EXPECT_EQ(c->SetDoubleParam(c, 139, -25.5), 1);
  double t = 0;
  EXPECT_EQ(c->GetDoubleParam(c, 40, &t), 1);
  EXPECT_DOUBLE_EQ(t, -25.5);
  EXPECT_DOUBLE_EQ(c->GetTargetTemperature(c), -25.5);
  t = 7;
  EXPECT_EQ(c->GetDoubleParam(c, 12345, &t), 0);
  EXPECT_EQ(t, 7);
  two->Close(two);
  adapter.FreeController(two);
}

TEST(ZenluxTimes, MillisecondsAreScaledThenTruncated) {
  // Scaling comes before truncation; cutting 1.5 to a whole second first would give 1000 instead
  // of 1500.
  EXPECT_EQ(hw::TimeToMilliseconds(1.5, 3), 1500);
  EXPECT_EQ(hw::TimeToMilliseconds(0.4, 2), 0);
  EXPECT_EQ(hw::TimeToMilliseconds(2, 4), 120000);
  EXPECT_EQ(hw::TimeToMilliseconds(2500, 1), 2);
}

struct SecondLine : hw::IFamilySwitch {
  // A constant true sends the controller table's calls to the adapter given in the services.
  bool IsZenluxMode() override { return true; }
};

// The controller table in second-line mode over this test's adapter.
void UseSecondLine(hw::ZenluxAdapter& adapter, SecondLine& family) {
  hw::HardwareServices services;
  services.family = &family;
  services.adapter = &adapter;
  // The services keep plain pointers to the adapter and the family object. The family is a local
  // of the test, so each caller has to clear the services before it returns.
  hw::SetHardwareServices(services);
}

TEST_F(ZenluxAdapterTest, InSecondLineModeTheControllerTableCreatesAndReleasesAdapterControllers) {
  SecondLine family;
  UseSecondLine(adapter, family);
  ASSERT_NE(LoadControllerManager(), 0);
  ControllerFunctionTable* c = CreateController(101);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetControllerType(c), 101);
  EXPECT_EQ(CreateController(11), nullptr);
  UnloadControllerManager(); // closes the camera and releases the library
  ASSERT_NE(LoadControllerManager(), 0);
  // Number 1 is the camera that 101 opened before the unload, and a camera still open would be
  // refused, so success proves the unload closed it.
  c = CreateController(1);
  ASSERT_NE(c, nullptr) << "the camera was closed by the unload";
  EXPECT_EQ(c->GetControllerType(c), 101);
  UnloadControllerManager();
  hw::SetHardwareServices({});
}

TEST_F(ZenluxAdapterTest, AControllerReplacedInItsTableEntryReleasesItsCamera) {
  SecondLine family;
  UseSecondLine(adapter, family);
  ASSERT_NE(LoadControllerManager(), 0);
  SetInterfaceCardCount(2);
  SetCurrentController(1);
  ASSERT_NE(CreateController(101), nullptr);
  // The old controller must be closed before the new one opens the same camera; in the opposite
  // order the library would report it as already open.
  ControllerFunctionTable* again = CreateController(101);
  ASSERT_NE(again, nullptr) << "the replaced controller kept camera 1 open";
  ControllerFunctionTable* changed = CreateController(102); // a type change in the same entry
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->GetControllerType(changed), 102);
  SetCurrentController(2);
  ControllerFunctionTable* second = CreateController(101);
  ASSERT_NE(second, nullptr) << "camera 1 stayed open after its controller was replaced";
  // The refusal is about the camera, not the table entry: entry 2 is current, but camera 2 is held
  // by entry 1.
  EXPECT_EQ(CreateController(102), nullptr) << "camera 2 is still open in entry 1";
  SetCurrentController(1);
  // The refused creation in entry 2 must leave entry 1 with the same controller pointer.
  EXPECT_EQ(GetCurrentController(), changed);
  UnloadControllerManager();
  // The card count and the current entry belong to the process, not to the fixture, so they are
  // put back to 1 for the tests that follow.
  SetInterfaceCardCount(1);
  SetCurrentController(1);
  hw::SetHardwareServices({});
}

TEST_F(ZenluxAcquisitionTest, RegionsParameterRecordsAndTextsAnswerFromSettingsAndLibrary) {
  settings.rois = {{11, 60, 2, 3, 12, 1}};
  int32_t rect[4] = {}, xbin = 0, ybin = 0;
  EXPECT_EQ(c->GetRoiByNumber(c, rect, 1), 1);
  // The rectangle is ordered first row, first column, last row, last column, unlike the stored
  // region, which has its columns first.
  EXPECT_EQ(rect[0], 3);
  EXPECT_EQ(rect[1], 11);
  EXPECT_EQ(rect[2], 12);
  EXPECT_EQ(rect[3], 60);
  EXPECT_EQ(c->GetRoiByNumber(c, rect, 2), 0);
  // On success the return value is the caller's own rectangle pointer, not a separate copy.
  EXPECT_EQ(c->GetRoiWithBinning(c, rect, &xbin, &ybin, 1), rect);
  EXPECT_EQ(xbin, 2);
  EXPECT_EQ(ybin, 1);

  ParamInfo info{};
  EXPECT_EQ(adapter.GetParamInfo(c, 97, &info), 1);
  EXPECT_EQ(info.dataType, ZL_TYPE_UNS16);
  EXPECT_EQ(info.maximum, 100);
  EXPECT_EQ(adapter.GetParamInfo(c, 139, &info), 1);
  EXPECT_DOUBLE_EQ(info.maximum, 50.0);
  EXPECT_EQ(adapter.GetParamInfo(c, 94, nullptr), 1);
  EXPECT_EQ(adapter.GetParamInfo(c, 12345, &info), 0);

  char text[8];
  EXPECT_EQ(adapter.GetEnumString(c, 162, 2, text, sizeof text), 1);
  // Eight bytes hold seven characters and the terminator, so the text is cut after the blank.
  // Below, a length of 2 leaves just "O" of "One".
  EXPECT_STREQ(text, "Stream ");
  char name[4];
  EXPECT_EQ(adapter.GetEnumString(c, 150, 102, name, sizeof name), 1);
  EXPECT_STREQ(name, "Two");
  EXPECT_EQ(adapter.GetEnumString(c, 150, 101, name, 2), 1);
  EXPECT_STREQ(name, "O");
  int32_t v = 0;
  EXPECT_EQ(adapter.GetEnumValue(c, 122, 2, &v), 1);
  EXPECT_EQ(v, 27);
  EXPECT_EQ(adapter.GetEnumValue(c, 122, 4, &v), 0);
}

TEST_F(ZenluxAcquisitionTest, ParameterRecordsFollowTheCamerasLibraryParameters) {
  int32_t error = 0;
  ControllerFunctionTable* two = adapter.CreateController(2, &error);  // frame transfer, selector 0
  ControllerFunctionTable* four = adapter.CreateController(4, &error); // microseconds, selector 1, option 224
  ControllerFunctionTable* five = adapter.CreateController(5, &error); // no exposure resolution
  ASSERT_TRUE(two && four && five);
  // Exposure 1 ms in the experiment.
  struct Row {
    ControllerFunctionTable* camera;
    int32_t id, answer, count, type;
    // Times under 127 are in seconds: a 16-bit count reaches 65535, which is 65.535 at millisecond
    // steps and 0.065535 at microsecond steps. Ids 156 to 159 show the same 1 ms exposure in
    // microseconds, milliseconds, seconds and minutes, as 1000, 1, 0.001 and 0.001 / 60.
    double max, def, current, inc;
    int32_t access;
  } rows[] = {
      {c, 85, 0, 1, 9, 0, 1, 1, 1, 2},
      {two, 85, 1, 2, 9, 1, 1, 2, 1, 2},
      {four, 85, 1, 2, 9, 1, 1, 8, 1, 2},
      {c, 93, 1, 1, 9, 0, 1, 1, 0, 1},
      {c, 95, 1, 1, 9, 0, 1, 1, 0, 1},
      {c, 127, 1, 1, 4, 65.535, 0.1, 1, 0.001, 2},
      {four, 127, 1, 1, 4, 0.065535, 0.0001, 1, 0.000001, 2}, // a 16-bit count of microseconds
      {c, 129, 1, 1, 9, 0, 1, 1, 1, 2},
      {c, 155, 1, 4, 9, 0, 3, 2, 0, 2},
      {five, 155, 1, 3, 9, 0, 3, 2, 0, 2},
      {c, 156, 1, 1, 4, 1000, 1000, 1000, 10000, 2},
      {five, 156, 0, 0, 0, 0, 0, 0, 0, 0},
      {c, 157, 1, 1, 4, 1000, 100, 1, 10, 2}, // millisecond resolution: a step of 10 ms
      {c, 158, 1, 1, 4, 65.535, 0.1, 0.001, 0.1, 2},
      {five, 158, 1, 1, 4, 65.535, 0.1, 0.001, 0.1, 2},
      {c, 159, 1, 1, 4, 65.535 / 60, 0.1 / 60, 0.001 / 60, 0.1, 2},
      {c, 224, 0, 1, 11, 0, 0, 0, 1, 2},
      {four, 224, 1, 1, 11, 1, 0, 0, 1, 2},
      {c, 254, 1, 0, 11, 0, 0, 0, 0, 2},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "camera type " << r.camera->GetControllerType(r.camera) << " id " << r.id);
    ParamInfo info{};
    ASSERT_EQ(adapter.GetParamInfo(r.camera, r.id, &info), r.answer);
    EXPECT_EQ(adapter.GetParamInfo(r.camera, r.id, nullptr), r.answer) << "without a record only the answer";
    // For a refused id only the answer is checked, so the remaining numbers in such a row are not
    // compared.
    if (!r.answer) continue;
    EXPECT_EQ(info.count, r.count);
    EXPECT_EQ(info.dataType, r.type);
    EXPECT_EQ(info.minimum, 0);
    EXPECT_NEAR(info.maximum, r.max, 1e-9);
    EXPECT_NEAR(info.defaultValue, r.def, 1e-9);
    EXPECT_NEAR(info.current, r.current, 1e-9);
    EXPECT_NEAR(info.increment, r.inc, 1e-12);
    EXPECT_EQ(info.readWrite, r.access);
  }
  // Pre-open is offered for a normal shutter outside free run, or once it is on.
  ParamInfo info{};
  EXPECT_EQ(adapter.GetParamInfo(c, 119, &info), 0); // library mode 0: disabled open
  c->SetParam(c, 107, 1);
  c->SetParam(c, 122, 1);
  EXPECT_EQ(adapter.GetParamInfo(c, 119, &info), 0); // free run
  c->SetParam(c, 122, 3);
  ASSERT_EQ(adapter.GetParamInfo(c, 119, &info), 1);
  EXPECT_EQ(info.dataType, OSTREL_TYPE_SWITCH);
  EXPECT_EQ(info.current, 0);
  c->SetParam(c, 119, 1);
  // This is the same free-run mode that hid the parameter above. It stays visible now because
  // pre-open is on, so a user can still switch it off.
  c->SetParam(c, 122, 1);
  ASSERT_EQ(adapter.GetParamInfo(c, 119, &info), 1);
  EXPECT_EQ(info.current, 1);
  // Option 224 reads and writes bit 1 only where the camera has it.
  int32_t v = -1;
  EXPECT_EQ(four->SetParam(four, 224, 1), 1);
  EXPECT_EQ(four->GetParam(four, 224, &v), 1);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(adapter.GetParamInfo(four, 224, &info), 1);
  EXPECT_EQ(info.current, 1);
  // Setting an option the camera lacks is answered with 1 but has no effect; only the read tells
  // the caller it is missing, with answer 0 and value 0.
  EXPECT_EQ(c->SetParam(c, 224, 1), 1);
  EXPECT_EQ(c->GetParam(c, 224, &v), 0);
  EXPECT_EQ(v, 0);
  for (ControllerFunctionTable* k : {two, four, five}) {
    k->Close(k);
    adapter.FreeController(k);
  }
}

TEST_F(ZenluxAcquisitionTest, ListsAndTextsOfTheTranslatedParameters) {
  int32_t error = 0;
  ControllerFunctionTable* four = adapter.CreateController(4, &error);
  ControllerFunctionTable* five = adapter.CreateController(5, &error);
  ASSERT_TRUE(four && five);
  struct Value {
    ControllerFunctionTable* camera;
    // An index is a position, not a value. Camera 5 has no exposure resolution, so its list for
    // 155 starts at 2: index 2 gives 4 there, while camera 1 needs index 3. The list for 85
    // answers on camera 1 even though its parameter record is refused.
    int32_t id, index, answer, value;
  } values[] = {
      {c, 85, 0, 1, 1},   {c, 85, 1, 1, 2},    {c, 85, 2, 1, 8},   {c, 85, 3, 0, 0},   {c, 93, 0, 1, 1},
      {c, 95, 0, 1, 1},   {c, 129, 0, 1, 1},   {c, 155, 0, 1, 1},  {c, 155, 3, 1, 4},  {c, 155, 4, 0, 0},
      {five, 155, 0, 1, 2}, {five, 155, 2, 1, 4}, {five, 155, 3, 0, 0}, {c, 94, 2, 1, 2}, {c, 162, 1, 1, 2},
  };
  for (const Value& k : values) {
    int32_t v = 0;
    EXPECT_EQ(adapter.GetEnumValue(k.camera, k.id, k.index, &v), k.answer) << k.id << " " << k.index;
    if (k.answer) EXPECT_EQ(v, k.value) << k.id << " " << k.index;
  }
  struct Text {
    ControllerFunctionTable* camera;
    int32_t id, value, length, answer;
    const char* text;
  } texts[] = {
      {c, 93, 1, 32, 1, " 16 Bits"},
      {c, 94, 2, 32, 1, "2 "},
      {c, 95, 1, 32, 1, " 20 Mhz"}, // 50 ns a pixel
      {c, 129, 1, 32, 1, "ZX1340B"},
      {four, 129, 1, 64, 1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234"}, // the library's 31 characters
      {four, 129, 1, 8, 1, "ABCDEFG"},                          // cut to the caller's room
      {nullptr, 129, 1, 32, 0, ""},
      {c, 99, 1, 32, 1, "Corrib PCI"},
      {c, 12345, 1, 32, 0, ""},
  };
  for (const Text& k : texts) {
    char text[80];
    // The filler makes a stray write visible: with a length of 8 the terminator belongs at index
    // 7, and index 8 must still be 'x'. The buffer is larger than the longest length, 64, so that
    // check stays inside it.
    std::memset(text, 'x', sizeof text);
    // A refused request, for an unknown id or a null controller, still leaves an empty terminated
    // string rather than the filler.
    EXPECT_EQ(adapter.GetEnumString(k.camera, k.id, k.value, text, k.length), k.answer) << k.id;
    EXPECT_STREQ(text, k.text) << k.id;
    EXPECT_EQ(text[k.length], 'x') << "wrote past the caller's length";
  }
  for (ControllerFunctionTable* k : {four, five}) {
    k->Close(k);
    adapter.FreeController(k);
  }
}

TEST_F(ZenluxAcquisitionTest, StoredPairsAndRegionEntriesAnswerFromTheControllerAndSettings) {
  // These two entries store the numbers that the two getters below return, so the counts can be
  // checked without running an acquisition.
  EXPECT_EQ(c->Spare029(c, 17), 1);
  EXPECT_EQ(c->Spare033(c, 23), 1);
  EXPECT_EQ(c->GetSequentialsDone(c), 17);
  EXPECT_EQ(c->GetAccumulationsDone(c), 23);

  int32_t rect[4] = {-1, -1, -1, -1}, xbin = 0, ybin = 0;
  EXPECT_EQ(c->Spare161(c, rect), nullptr) << "no regions";
  EXPECT_EQ(c->Spare164(c, rect), nullptr);
  settings.rois = {{11, 60, 2, 3, 12, 1}, {21, 40, -2, 5, 6, 3}};
  const std::array<int32_t, 4> first{3, 11, 12, 60}, second{5, 21, 6, 40};
  EXPECT_EQ(c->Spare161(c, rect), rect);
  EXPECT_EQ(std::to_array(rect), first);
  // Clearing the rectangle keeps the previous call's result from passing for the answer of the
  // next one.
  std::fill(rect, rect + 4, 0);
  EXPECT_EQ(c->Spare164(c, rect), rect);
  EXPECT_EQ(std::to_array(rect), first);
  EXPECT_EQ(c->Spare181(c, rect, 2), rect);
  EXPECT_EQ(std::to_array(rect), second);
  EXPECT_EQ(c->Spare181(c, rect, 3), nullptr);
  EXPECT_EQ(c->Spare168(c, rect, &xbin, &ybin, 2), rect);
  // The binning is handed out exactly as stored, negative included. Only the column count treats
  // values below 1 as 1, so callers must not divide by this number unchecked.
  EXPECT_EQ(xbin, -2);
  EXPECT_EQ(ybin, 3);
  EXPECT_EQ(c->Spare168(c, rect, &xbin, &ybin, 0), nullptr);
}

} // namespace
