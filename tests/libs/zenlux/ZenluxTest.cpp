// The second line's camera library through its C interface: cameras from
// zenlux.ini, typed parameters, sequences written by their boards' bus masters,
// fault knobs, and the variant the binding must refuse.
#include "drivers/vmm/FrameGenerator.h"
#include "drivers/vmm/VmmApi.h"
#include "libs/zenlux/ZenluxApi.h"
#include "platform/win32/Module.h"
#include "platform/win32/Paths.h"
#include "tests/common/SecondLineBoards.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The sections skip Camera_3, so Gamma still needs the fourth board. Keys left out matter too:
// Beta has no Seed, and its pictures are compared with seed 1 below. Gamma's Microseconds=-1 takes
// its exposure resolution parameter away, and ErrorStatus=1 makes its sequences fail.
const char kIni[] = "[Camera_1]\nName=Alpha\nColumns=200\nRows=50\nSeed=7\n"
                    "[Camera_2]\nName=Beta\nColumns=160\nRows=40\nChip=BETA-CHIP-0123456789-0123456789-LONG\n"
                    "FrameTransfer=1\nReadoutSelector=1\nMicroseconds=1\nOption224=1\n"
                    "[Camera_4]\nName=Gamma\nMicroseconds=-1\nErrorStatus=1\n";

// Each test runs against a freshly booted machine and a freshly written camera file. A test opens
// a camera, sets up a sequence to learn its size in bytes, starts it on its own buffer and polls
// the status. Pictures are checked against the same generator formula, called through Expected.
// The buffer must outlive the sequence, so tests wait for the end, abort or close before letting
// it go.
class ZenluxTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(lumetra::test::BootSecondLineBoards(4)); // camera i works through board i - 1
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the library's init reads it.
    std::ofstream(win32::DataFolder() + "zenlux.ini") << kIni;
    ASSERT_EQ(zl_zenlux_init(), 1);
    ASSERT_EQ(zl_exp_init_seq(), 1);
  }
  void TearDown() override {
    // The library is shut before the machine under it, so that no sequence is left running on a
    // board that goes away.
    zl_zenlux_uninit();
    std::remove((win32::DataFolder() + "zenlux.ini").c_str());
    lumetra::test::ShutDownMachine();
  }

  int16_t Open(const char* name) {
    // The handle starts at -1, and a failed open is recorded without ending the test, because a
    // gtest ASSERT cannot be used in a function that returns a value.
    int16_t h = -1;
    EXPECT_EQ(zl_cam_open(name, &h, 0), 1) << name;
    return h;
  }

  // Polls until the sequence leaves exposing/reading; the last status seen.
  static int16_t WaitDone(int16_t h, uint32_t* bytes, int timeoutMs = 5000) {
    int16_t status = 0;
    // The limit counts the sleeps and not the clock: 5000 allows 2500 polls of 2 ms, which take
    // longer on a loaded machine. When it runs out, the status returned is still exposing or
    // reading, so the caller's comparison fails.
    for (int waited = 0; waited < timeoutMs; waited += 2) {
      EXPECT_EQ(zl_exp_check_status(h, &status, bytes), 1);
      if (status != ZL_STATUS_EXPOSING && status != ZL_STATUS_READING) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return status;
  }

  // Renders the picture a board should have written for one frame of a sequence. The exposure is
  // in milliseconds here, so a camera set up with 2000 microseconds is compared with 2.0.
  static std::vector<uint16_t> Expected(int32_t w, int32_t h, double exposureMs, uint32_t seed, uint32_t frame) {
    ostrel::FrameGenerator g;
    g.Configure(w, h, 2, exposureMs, seed);
    std::vector<uint16_t> out(size_t(w) * h);
    g.Render(frame, out.data());
    return out;
  }
};

TEST_F(ZenluxTest, CamerasOpenByNameOnceAndUnknownOnesFailWithACode) {
  const int16_t a = Open("Alpha");
  const int16_t b = Open("Beta");
  EXPECT_NE(a, b);
  int16_t h = 0;
  EXPECT_EQ(zl_cam_open("Nobody", &h, 0), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_UNKNOWN_CAMERA);
  // Alpha is still open through handle a, so a known name fails with a different code than an
  // unknown one.
  EXPECT_EQ(zl_cam_open("Alpha", &h, 0), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_CAMERA_OPEN);
  EXPECT_EQ(zl_cam_close(a), 1);
  // The first close ended the handle, so the second is refused as a bad handle and does not
  // succeed quietly.
  EXPECT_EQ(zl_cam_close(a), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_BAD_HANDLE);
  EXPECT_NE(Open("Alpha"), 0); // closing makes it free again
  // The buffer is shorter than the message, so a length of exactly 7 shows that the text was cut
  // and terminated within the 8 bytes.
  char text[8];
  ASSERT_EQ(zl_error_message(ZL_ERR_UNKNOWN_CAMERA, text, sizeof text), 1);
  EXPECT_EQ(std::strlen(text), sizeof text - 1);
}

TEST_F(ZenluxTest, WithoutAUserFileTheSharedFileGivesOneCamera) {
  // The cameras are read at init, so the library has to be shut and started again for the missing
  // file to take effect.
  zl_zenlux_uninit();
  std::remove((win32::DataFolder() + "zenlux.ini").c_str());
  ASSERT_EQ(zl_zenlux_init(), 1);
  int16_t h = 0;
  // Alpha existed just in the deleted file; finding it now would mean that the old camera list
  // survived the restart.
  EXPECT_EQ(zl_cam_open("Alpha", &h, 0), 0);
  h = Open("ZX1340");
  EXPECT_GT(h, 0);
  uint16_t columns = 0;
  EXPECT_EQ(zl_get_param(h, ZL_PARAM_SENSOR_COLUMNS, ZL_ATTR_CURRENT, &columns), 1);
  EXPECT_EQ(columns, 1340);
}

TEST_F(ZenluxTest, ParametersAnswerEveryAttributeInTheTypeOfTheirId) {
  const int16_t alpha = Open("Alpha"), beta = Open("Beta"), gamma = Open("Gamma");
  // Availability follows the camera's section in the ini text: Beta switches on the options that
  // Alpha leaves out, and Gamma gives up its exposure resolution. The last row is an id that no
  // camera knows, which must answer "not available" and not fail the question itself.
  struct Row {
    int16_t h;
    uint32_t id;
    bool available;
  } rows[] = {
      {alpha, ZL_PARAM_FRAME_TRANSFER, false}, {beta, ZL_PARAM_FRAME_TRANSFER, true},
      {alpha, ZL_PARAM_READOUT_SELECTOR, false}, {beta, ZL_PARAM_READOUT_SELECTOR, true},
      {alpha, ZL_PARAM_OPTION_224, false}, {beta, ZL_PARAM_OPTION_224, true},
      {alpha, ZL_PARAM_EXPOSURE_RESOLUTION, true}, {gamma, ZL_PARAM_EXPOSURE_RESOLUTION, false},
      {alpha, ZL_PARAM_GAIN_INDEX, true}, {alpha, ZL_PARAM_PIXEL_TIME, true},
      {alpha, ZL_PARAM_TEMPERATURE, true}, {alpha, ZL_PARAM_DRIVER_VERSION, true},
      {alpha, 0x01234567, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    // Neither 0 nor 1, so an answer that was never written fails the comparison for both kinds of
    // row.
    uint8_t available = 9;
    ASSERT_EQ(zl_get_param(r.h, r.id, ZL_ATTR_AVAILABLE, &available), 1);
    EXPECT_EQ(available, r.available);
    uint16_t type = 0;
    // The return value is expected to equal the availability: 1 for a parameter that exists, 0
    // with an error code for one that does not.
    EXPECT_EQ(zl_get_param(r.h, r.id, ZL_ATTR_TYPE, &type), r.available);
    if (!r.available) {
      EXPECT_EQ(zl_error_code(), ZL_ERR_UNAVAILABLE);
      continue;
    }
    // The top byte of an id is its type code; 0x01234567 >> 24, for example, gives 1. Callers rely
    // on this to choose the variable they pass.
    EXPECT_EQ(type, r.id >> 24);
    uint16_t access = 0;
    uint32_t count = 0;
    EXPECT_EQ(zl_get_param(r.h, r.id, ZL_ATTR_ACCESS, &access), 1);
    EXPECT_TRUE(access == ZL_ACCESS_READ_ONLY || access == ZL_ACCESS_READ_WRITE);
    EXPECT_EQ(zl_get_param(r.h, r.id, ZL_ATTR_COUNT, &count), 1);
    EXPECT_GE(count, 1u);
    for (int16_t attr : {ZL_ATTR_CURRENT, ZL_ATTR_MIN, ZL_ATTR_MAX, ZL_ATTR_DEFAULT, ZL_ATTR_INCREMENT}) {
      // The library writes as many bytes as the id's type needs, and the loop does not know which
      // type that is, so the target has to hold the widest.
      double wide = 0; // room for any type
      EXPECT_EQ(zl_get_param(r.h, r.id, attr, &wide), 1);
    }
  }

  uint16_t selector = 0;
  EXPECT_EQ(zl_get_param(beta, ZL_PARAM_READOUT_SELECTOR, ZL_ATTR_CURRENT, &selector), 1);
  EXPECT_EQ(selector, 1);
  // Starts at a value that the file's Microseconds=1 cannot produce, so the 1 read back comes from
  // the library.
  int32_t resolution = -1;
  EXPECT_EQ(zl_get_param(beta, ZL_PARAM_EXPOSURE_RESOLUTION, ZL_ATTR_CURRENT, &resolution), 1);
  EXPECT_EQ(resolution, 1);

  // The chip name is cut to the library's text size.
  uint32_t size = 0;
  // For a text parameter the count is the buffer size with the terminator included, which is why
  // the expected text below is cut to size - 1 characters.
  ASSERT_EQ(zl_get_param(beta, ZL_PARAM_CHIP_NAME, ZL_ATTR_COUNT, &size), 1);
  // Filled with a visible character, so that a missing terminator would show in the comparison.
  std::vector<char> chip(size, 'x');
  ASSERT_EQ(zl_get_param(beta, ZL_PARAM_CHIP_NAME, ZL_ATTR_CURRENT, chip.data()), 1);
  EXPECT_EQ(std::string(chip.data()), std::string("BETA-CHIP-0123456789-0123456789-LONG").substr(0, size - 1));

  // Writes: read-write within range only, read back in the id's type.
  int16_t gain = 3;
  EXPECT_EQ(zl_set_param(alpha, ZL_PARAM_GAIN_INDEX, &gain), 1);
  // One past the highest gain accepted here. The refused write must leave the earlier 3 in place,
  // which the read below checks.
  gain = 4;
  EXPECT_EQ(zl_set_param(alpha, ZL_PARAM_GAIN_INDEX, &gain), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_OUT_OF_RANGE);
  EXPECT_EQ(zl_get_param(alpha, ZL_PARAM_GAIN_INDEX, ZL_ATTR_CURRENT, &gain), 1);
  EXPECT_EQ(gain, 3);
  uint16_t version = 1;
  EXPECT_EQ(zl_set_param(alpha, ZL_PARAM_DRIVER_VERSION, &version), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_READ_ONLY);
  // The target is written through one parameter and read back through another: the simulated
  // sensor is at its new temperature at once, without a cooling curve.
  int16_t target = -2500, temperature = 0;
  EXPECT_EQ(zl_set_param(alpha, ZL_PARAM_TEMPERATURE_TARGET, &target), 1);
  EXPECT_EQ(zl_get_param(alpha, ZL_PARAM_TEMPERATURE, ZL_ATTR_CURRENT, &temperature), 1);
  EXPECT_EQ(temperature, -2500);
  int16_t mode = 0;
  EXPECT_EQ(zl_shtr_set_open_mode(alpha, 2), 1);
  EXPECT_EQ(zl_shtr_get_open_mode(alpha, &mode), 1);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(zl_shtr_set_open_mode(alpha, 7), 0);
}

TEST_F(ZenluxTest, ASequenceFillsTheBufferWithTheFormulaAndCountsOnlyWrittenFrames) {
  const int16_t h = Open("Alpha");
  // Region ends are inclusive: columns 0 to 199 and rows 0 to 49, both with binning 1, make 200 x
  // 50 pixels.
  const ZlRegion full{0, 199, 1, 0, 49, 1};
  uint32_t bytes = 0;
  ASSERT_EQ(zl_exp_setup_seq(h, 5, 1, &full, 0, 3, &bytes), 1);
  const uint32_t frameBytes = 200 * 50 * 2;
  // Five frames of 20000 bytes each, 100000 in all; the set-up reports the size of the whole
  // sequence and not of one frame.
  ASSERT_EQ(bytes, 5 * frameBytes);
  std::vector<uint16_t> buffer(bytes / 2, 0);
  ASSERT_EQ(zl_exp_start_seq(h, buffer.data()), 1);

  // Whatever count is seen, the frames it covers are complete.
  int16_t status = 0;
  uint32_t arrived = 0;
  do {
    ASSERT_EQ(zl_exp_check_status(h, &status, &arrived), 1);
    // The count moves in whole frames. A remainder would mean that a partly written frame was
    // reported as arrived.
    ASSERT_EQ(arrived % frameBytes, 0u);
    if (arrived) {
      // The newest complete frame: 40000 bytes give index 1, whose pixels start at 10000 in the
      // buffer. It is compared while the board may still be writing later frames.
      const uint32_t last = arrived / frameBytes - 1;
      const auto want = Expected(200, 50, 3, 7, last);
      ASSERT_EQ(std::memcmp(buffer.data() + size_t(last) * want.size(), want.data(), frameBytes), 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  } while (status != ZL_STATUS_COMPLETE && status != ZL_STATUS_FAILED);
  EXPECT_EQ(status, ZL_STATUS_COMPLETE);
  EXPECT_EQ(arrived, bytes);
  // Several frames can arrive between two polls, and the loop above looks at the newest one alone,
  // so the whole buffer is compared again at the end.
  for (uint32_t k = 0; k < 5; ++k) {
    const auto want = Expected(200, 50, 3, 7, k);
    EXPECT_EQ(std::memcmp(buffer.data() + size_t(k) * want.size(), want.data(), frameBytes), 0) << k;
  }
  // A completed sequence keeps its status until it is finished; afterwards the camera reports
  // idle.
  EXPECT_EQ(zl_exp_finish_seq(h, buffer.data(), 0), 1);
  EXPECT_EQ(zl_exp_check_status(h, &status, &arrived), 1);
  EXPECT_EQ(status, ZL_STATUS_IDLE);
}

TEST_F(ZenluxTest, RegionsAreBinnedAndFollowEachOtherInTheFrame) {
  const int16_t h = Open("Beta"); // microsecond resolution
  // The first region is 100 columns binned by 2 and 10 rows, so 50 x 10. The second is 100 columns
  // and 10 rows binned by 2, so 100 x 5. Both give 500 pixels, 2000 bytes together.
  const ZlRegion regions[] = {{0, 99, 2, 0, 9, 1}, {50, 149, 1, 10, 19, 2}};
  uint32_t bytes = 0;
  ASSERT_EQ(zl_exp_setup_seq(h, 1, 2, regions, 0, 2000, &bytes), 1);
  ASSERT_EQ(bytes, (50 * 10 + 100 * 5) * 2u);
  std::vector<uint16_t> buffer(bytes / 2);
  ASSERT_EQ(zl_exp_start_seq(h, buffer.data()), 1);
  uint32_t arrived = 0;
  ASSERT_EQ(WaitDone(h, &arrived), ZL_STATUS_COMPLETE);
  // Each region is rendered as a picture of its own binned size, not cut out of a full sensor
  // picture. The 2000 microseconds of the set-up are 2.0 ms here.
  const auto first = Expected(50, 10, 2.0, 1, 0);
  const auto second = Expected(100, 5, 2.0, 1, 0);
  EXPECT_EQ(std::memcmp(buffer.data(), first.data(), first.size() * 2), 0);
  // The second region follows without a gap, at pixel 500.
  EXPECT_EQ(std::memcmp(buffer.data() + first.size(), second.data(), second.size() * 2), 0);

  // In order: a last column of 160 on a sensor whose columns end at 159, a binning of zero, an end
  // before its start, and a binning of 11 over 10 columns.
  const ZlRegion bad[] = {{0, 160, 1, 0, 9, 1}, {0, 9, 0, 0, 9, 1}, {9, 0, 1, 0, 9, 1}, {0, 9, 11, 0, 9, 1}};
  for (const ZlRegion& r : bad) {
    EXPECT_EQ(zl_exp_setup_seq(h, 1, 1, &r, 0, 1, &bytes), 0);
    EXPECT_EQ(zl_error_code(), ZL_ERR_BAD_REGION);
  }
}

TEST_F(ZenluxTest, FaultKnobsRefuseOpenSetUpAndFrames) {
  int16_t h = 0;
  // Knobs go by camera name and not by handle, so one can be set before the camera is open. A knob
  // stays set until it is cleared, hence the resets between the steps.
  ASSERT_EQ(zl_sim_set_fault("Alpha", ZL_FAULT_OPEN_REFUSED, 1), 1);
  EXPECT_EQ(zl_cam_open("Alpha", &h, 0), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_OPEN_REFUSED);
  ASSERT_EQ(zl_sim_set_fault("Alpha", ZL_FAULT_OPEN_REFUSED, 0), 1);
  h = Open("Alpha");
  const ZlRegion r{0, 19, 1, 0, 9, 1};
  uint32_t bytes = 0;
  ASSERT_EQ(zl_sim_set_fault("Alpha", ZL_FAULT_SETUP_REFUSED, 1), 1);
  EXPECT_EQ(zl_exp_setup_seq(h, 2, 1, &r, 0, 1, &bytes), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_SETUP_REFUSED);
  ASSERT_EQ(zl_sim_set_fault("Alpha", ZL_FAULT_SETUP_REFUSED, 0), 1);

  // No frames: the sequence runs on, nothing arrives.
  ASSERT_EQ(zl_sim_set_fault("Alpha", ZL_FAULT_NO_FRAMES, 1), 1);
  ASSERT_EQ(zl_exp_setup_seq(h, 2, 1, &r, 0, 1, &bytes), 1);
  // The filler tells an untouched buffer from one that received a dark picture.
  std::vector<uint16_t> buffer(bytes / 2, 0xBEEF);
  ASSERT_EQ(zl_exp_start_seq(h, buffer.data()), 1);
  // Thirty milliseconds are ample for two frames of 1 ms, so an arrived count of zero afterwards
  // is the knob's work and not an early look.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  int16_t status = 0;
  // Starts at 1, so the zero expected below has to be written by the status call.
  uint32_t arrived = 1;
  ASSERT_EQ(zl_exp_check_status(h, &status, &arrived), 1);
  EXPECT_EQ(arrived, 0u);
  EXPECT_NE(status, ZL_STATUS_COMPLETE);
  EXPECT_EQ(buffer[0], 0xBEEF);
  // Alpha's sequence is ended before the same vector is resized for Gamma, since the resize can
  // move the memory that the board was given.
  EXPECT_EQ(zl_exp_abort(h, 0), 1);

  // Error status: a failure, and the only status with an error bit.
  const int16_t g = Open("Gamma");
  ASSERT_EQ(zl_exp_setup_seq(g, 3, 1, &r, 0, 1, &bytes), 1);
  buffer.resize(bytes / 2); // room for the three frames the board may write
  ASSERT_EQ(zl_exp_start_seq(g, buffer.data()), 1);
  EXPECT_EQ(WaitDone(g, &arrived), ZL_STATUS_FAILED);
  EXPECT_EQ(arrived, 0u);
  // Callers can test a status against this error mask alone, so the four other statuses must share
  // no bit with it, while the failed status must share at least one.
  for (int16_t s : {ZL_STATUS_IDLE, ZL_STATUS_EXPOSING, ZL_STATUS_READING, ZL_STATUS_COMPLETE})
    EXPECT_EQ(s & 0x0E2C, 0);
  EXPECT_NE(ZL_STATUS_FAILED & 0x0E2C, 0);
}

TEST_F(ZenluxTest, AbortCloseAndUninitStopTheWriterBeforeReturning) {
  const int16_t h = Open("Alpha");
  const ZlRegion r{0, 99, 1, 0, 29, 1}; // fits every camera
  uint32_t bytes = 0;
  // Pass 0 aborts Alpha, pass 1 closes Beta, and pass 2 shuts the whole library while Gamma runs.
  // Uninit has to come last, because the earlier passes still need the library.
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    const int16_t cam = how == 0 ? h : Open(how == 1 ? "Beta" : "Gamma");
    ASSERT_EQ(zl_exp_setup_seq(cam, 100, 1, &r, 0, 1, &bytes), 1);
    // On the heap, so that it can be freed right after the stopping call and not at the end of the
    // pass.
    auto buffer = std::make_unique<std::vector<uint16_t>>(bytes / 2);
    ASSERT_EQ(zl_exp_start_seq(cam, buffer->data()), 1);
    // Gives the writer time to get going, so that the stop meets a sequence in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const uint8_t stopped = how == 0 ? zl_exp_abort(cam, 0) : how == 1 ? zl_cam_close(cam) : zl_zenlux_uninit();
    EXPECT_EQ(stopped, 1);
    buffer.reset(); // a writer still running would write into freed memory
  }
  // Set-up is refused while a sequence runs; a new time applies from the next start.
  ASSERT_EQ(zl_zenlux_init(), 1);
  const int16_t a = Open("Alpha");
  ASSERT_EQ(zl_exp_setup_seq(a, 50, 1, &r, 0, 1, &bytes), 1);
  std::vector<uint16_t> buffer(bytes / 2);
  ASSERT_EQ(zl_exp_start_seq(a, buffer.data()), 1);
  EXPECT_EQ(zl_exp_setup_seq(a, 1, 1, &r, 0, 1, &bytes), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_BUSY);
  // Unlike a new set-up, a new exposure time is accepted while the sequence runs.
  EXPECT_EQ(zl_exp_set_time_seq(a, 4), 1);
  EXPECT_EQ(zl_exp_abort(a, 0), 1);
}

std::string DriverLog() {
  // A first call without a buffer asks for the length; one more byte is reserved for the
  // terminator, and the resize after the second call drops it again.
  std::string log(size_t(zl_sim_get_driver_log(nullptr, 0)) + 1, '\0');
  log.resize(size_t(zl_sim_get_driver_log(log.data(), int32_t(log.size()))));
  return log;
}

// Each line in order, other lines between them allowed.
bool LogHasInOrder(const std::string& log, std::initializer_list<const char*> lines) {
  size_t at = 0;
  for (const char* line : lines) {
    // The added newline makes the given text reach the end of its log line, so "-> 0" cannot match
    // a longer result that merely begins with 0.
    at = log.find(std::string(line) + "\n", at);
    if (at == std::string::npos) return false;
  }
  return true;
}

TEST_F(ZenluxTest, ASequenceGoesThroughItsBoardsDriverAndFirmware) {
  zl_sim_clear_driver_log();
  const int16_t h = Open("Beta"); // camera 2: board 1, microsecond exposures
  // A frame is 20 x 10 pixels, 400 bytes, and two of them make 800. These are the numbers in the
  // SET_FRAMES and START_DMA lines expected below.
  const ZlRegion r{0, 19, 1, 0, 9, 1};
  uint32_t bytes = 0;
  ASSERT_EQ(zl_exp_setup_seq(h, 2, 1, &r, 0, 1500, &bytes), 1);
  std::vector<uint16_t> buffer(bytes / 2);
  ASSERT_EQ(zl_exp_start_seq(h, buffer.data()), 1);
  uint32_t arrived = 0;
  ASSERT_EQ(WaitDone(h, &arrived), ZL_STATUS_COMPLETE);
  // The camera is closed before the log is read, because the last expected line is the board's
  // closing.
  ASSERT_EQ(zl_cam_close(h), 1);
  const std::string log = DriverLog();
  EXPECT_TRUE(LogHasInOrder(log, {"OPEN_BOARD 1 -> 0", "SET_FRAMES 1 400 2 -> 0", "TRANSACT 1 0x01 8 -> 0",
                                  "TRANSACT 1 0x02 14 -> 0", "START_DMA 1 800 -> 0", "GET_DMA_STATUS 1 -> 103 800",
                                  "CLOSE_BOARD 1 -> 0"}))
      << log;

  // The board's firmware took the camera's seed, exposure and geometry.
  const auto commands = lumetra::test::MachineControl<int32_t (*)(int32_t, uint32_t*, int32_t)>("VmmSim_BoardCommands");
  ASSERT_NE(commands, nullptr);
  uint32_t dwords[16] = {};
  // The count returned is in dwords: three for the first command and five for the second, so the
  // readout command starts at dwords + 3.
  ASSERT_EQ(commands(1, dwords, 16), 8);
  // Read as bytes with the highest first: command 0x02, length 0x000E = 14 as in the TRANSACT
  // line, seed 1, and exposure 0x05DC = 1500; the last two fields are 0x0014 = 20 columns and
  // 0x000A = 10 rows. Three zero bytes fill the last dword.
  const uint32_t readout[] = {0x02000E00, 0x00000100, 0x0005DC00, 0x01001400, 0x0A000000};
  EXPECT_TRUE(std::equal(std::begin(readout), std::end(readout), dwords + 3));
}

TEST_F(ZenluxTest, BoardFailuresBecomeTheLibrarysFailures) {
  const auto knob = lumetra::test::MachineControl<int32_t (*)(int32_t, int32_t, uint32_t)>("VmmSim_BoardKnob");
  const auto remove = lumetra::test::MachineControl<int32_t (*)(uint32_t)>("VmmSim_RemoveCard");
  const auto counter = lumetra::test::MachineControl<int64_t (*)(int32_t)>("VmmSim_Counter");
  // The hooks are looked up by name, so a missing one has to end the test here and not crash at
  // its first call.
  ASSERT_TRUE(knob && remove && counter);
  // Only board 0 on the machine: camera 2 has none.
  zl_zenlux_uninit();
  // The machine is booted again while the library is down, so its next init meets a machine with
  // one board.
  ASSERT_TRUE(lumetra::test::BootSecondLineBoards(1));
  ASSERT_EQ(zl_zenlux_init(), 1);
  int16_t h = 0;
  EXPECT_EQ(zl_cam_open("Beta", &h, 0), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_NO_BOARD);

  h = Open("Alpha");
  const ZlRegion r{0, 99, 1, 0, 29, 1};
  uint32_t bytes = 0, arrived = 0;
  ASSERT_EQ(zl_exp_setup_seq(h, 100, 1, &r, 0, 5, &bytes), 1);
  std::vector<uint16_t> buffer(bytes / 2);
  // Taken after the set-up and before any start, so it counts the pages locked without a running
  // transfer. The removal below must bring the counter back to it.
  const int64_t listPages = counter(VMM_COUNT_LOCKED_PAGES);

  // The board's own acquisition error is the sequence's failure.
  ASSERT_EQ(knob(0, VMM_BOARD_ACQUISITION_ERROR, 0x80), 1);
  ASSERT_EQ(zl_exp_start_seq(h, buffer.data()), 1);
  EXPECT_EQ(WaitDone(h, &arrived), ZL_STATUS_FAILED);
  EXPECT_EQ(arrived, 0u);
  // The knob is cleared so that the next failure can come from the removed card alone.
  ASSERT_EQ(knob(0, VMM_BOARD_ACQUISITION_ERROR, 0), 1);

  // Removed mid-sequence: a failure, its buffer given back; a later start is refused. Frames
  // of a second each: the sequence still goes when the card is removed, however slow the machine.
  ASSERT_EQ(zl_exp_setup_seq(h, 100, 1, &r, 0, 1000, &bytes), 1);
  // The exposure time does not change the size of a sequence, so the buffer made for the first
  // set-up still fits.
  ASSERT_EQ(bytes, buffer.size() * 2);
  ASSERT_EQ(zl_exp_start_seq(h, buffer.data()), 1);
  int16_t status = 0;
  ASSERT_EQ(zl_exp_check_status(h, &status, &arrived), 1);
  EXPECT_EQ(status, ZL_STATUS_EXPOSING);
  ASSERT_EQ(remove(0xD000), 1);
  EXPECT_EQ(WaitDone(h, &arrived), ZL_STATUS_FAILED);
  EXPECT_EQ(counter(VMM_COUNT_LOCKED_PAGES), listPages);
  EXPECT_EQ(zl_exp_abort(h, 0), 1);
  // The handle is still valid and the set-up still stands, so the refusal comes from the missing
  // board. Closing the camera must work all the same.
  EXPECT_EQ(zl_exp_start_seq(h, buffer.data()), 0);
  EXPECT_EQ(zl_error_code(), ZL_ERR_BOARD_FAILED);
  EXPECT_EQ(zl_cam_close(h), 1);
}

TEST(ZenluxBinding, TheVariantLacksOnlyTheLatestFrameExport) {
  // Loads both libraries directly, without the fixture: just their export tables are examined, and
  // no camera or board is needed.
  win32::HMODULE full = win32::LoadLibrary("zenlux32.dll");
  win32::HMODULE variant = win32::LoadLibrary("zenlux32nolatest.dll");
  ASSERT_NE(full, nullptr);
  ASSERT_NE(variant, nullptr);
  EXPECT_NE(win32::GetProcAddress(full, "zl_exp_get_latest_frame"), nullptr);
  EXPECT_EQ(win32::GetProcAddress(variant, "zl_exp_get_latest_frame"), nullptr);
  // A sample of the other exports shows that the variant is a usable library, so a binding that
  // refuses it must do so because of the one missing name.
  for (const char* name : {"zl_zenlux_init", "zl_cam_open", "zl_exp_start_seq", "zl_error_message"})
    EXPECT_NE(win32::GetProcAddress(variant, name), nullptr) << name;
  win32::FreeLibrary(variant);
  win32::FreeLibrary(full);
}

} // namespace
