// The second line's PCI driver on the simulated mailbox boards: discovery,
// transactions and their failures, acquisitions through the scatter list,
// removal, and refused requests.
#include "drivers/vmm/FrameGenerator.h"
#include "drivers/win95/dunmapci/Dunmapci.h"
#include "drivers/win95/dunmapci/ScatterList.h"
#include "tests/drivers/IsaFixture.h"

#include <sys/mman.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace drivertest {
namespace {

using namespace dunmapci;

// The line that the masked-line test holds off. It has to be the one the simulated boards raise,
// or masking it would not delay a reply.
constexpr uint32_t kBoardIrq = 9;
uint32_t PortR(uint32_t board)
{
    // Board 1 is at 0xD100. Camera connections and card removal name a board by this port, while
    // the VmmSim_Board calls take its index.
    return 0xD000 + 0x100 * board;
}

// Each test calls BootBoards first, then sends requests through Send, or through Call where the
// raw status and output buffer matter. The wrappers below build one request record each. TearDown
// undoes the boot even when a test stops early.
class DunmapciDriver : public ::testing::Test
{
protected:
    // One [CardN] of device 0x81E6 per entry, each with its extra keys.
    void BootBoards(const std::vector<std::string>& boards, bool openDevice = true)
    {
        // The old handle is closed while its simulator still runs, so a fixture can be booted more
        // than once.
        CloseDevice();
        VmmSim_Shutdown();
        const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
        {
            std::ofstream out(path);
            // Sections count from 1 and board indices from 0, so board 0 is described by [Card1].
            for (size_t i = 0; i < boards.size(); ++i)
                out << "[Card" << i + 1 << "]\nDevice=0x81E6\n" << boards[i];
        }
        ASSERT_EQ(VmmSim_Boot(path.c_str()), 1);
        VmmSim_ResetCounters();
        // With no device opened, listPages keeps the value it had.
        if (!openDevice) return;
        device = win32::CreateFile("\\\\.\\DUNMAPCI.VXD", win32::GENERIC_READ, 0, nullptr, win32::OPEN_EXISTING,
                                   0, 0);
        ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
        // This is taken after the driver is open and before any acquisition. A later count equal
        // to it means the pages of the caller's buffer were given back.
        listPages = VmmSim_Counter(VMM_COUNT_LOCKED_PAGES); // the boards' list blocks
    }
    void CloseDevice()
    {
        // Resetting the handle makes a second call harmless, which matters because both BootBoards
        // and TearDown come through here.
        if (device != win32::INVALID_HANDLE_VALUE) win32::CloseHandle(device);
        device = win32::INVALID_HANDLE_VALUE;
    }
    void TearDown() override
    {
        // A connected feed is a member of the test's fixture object, so it is detached here,
        // before that object is destroyed. Three ports cover the one or two boards the tests boot.
        for (uint32_t i = 0; i < 3; ++i)
            VmmCard_ConnectCamera(PortR(i), nullptr);
        CloseDevice();
        VmmSim_Shutdown();
    }

    // The request's status: its 16-bit result.
    uint32_t Call(uint32_t code, const void* in, uint32_t inBytes, void* out = nullptr, uint32_t outBytes = 0,
                  uint32_t* returned = nullptr)
    {
        // The simulator takes the handle shifted right by two bits, so a handle of 12 would go in
        // as 3. The const_cast is there because the input parameter is not const; callers pass
        // constant records.
        return Vmm_DeviceIoControl(uint32_t(device) >> 2, code, const_cast<void*>(in), inBytes, out, outBytes,
                                   returned);
    }
    template <typename R> uint32_t Send(uint32_t code, const R& r)
    {
        // The preset differs from the statuses expected here, so a request that leaves its output
        // alone fails the comparison below. Requests refused with kShortInput write no output and
        // therefore have to go through Call instead.
        uint16_t result = 0xABCD;
        const uint32_t status = Call(code, &r, sizeof r, &result, sizeof result);
        EXPECT_EQ(result, status) << "the result is also the output's first word";
        return status;
    }
    uint32_t Open(uint32_t board) { return Send(DUNMAPCI_IOCTL_OPEN_BOARD, BoardRecord{board, 0}); }
    uint32_t Transact(uint32_t board, uint8_t command, std::vector<uint8_t> data, uint32_t replyLength = 0,
                      std::vector<uint8_t>* reply = nullptr)
    {
        // One guard byte follows the reply area. It also keeps the buffer from being empty when no
        // reply is asked for, so the record still carries a real pointer.
        std::vector<uint8_t> buffer(replyLength + 1, 0xEE);
        // The record holds bare pointers into data and buffer, and both live until Send returns.
        // With no data the pointer may be null, which goes with a length of 0.
        TransactRecord r{board, command, uint32_t(data.size()), data.data(), replyLength, buffer.data()};
        const uint32_t status = Send(DUNMAPCI_IOCTL_TRANSACT, r);
        EXPECT_EQ(buffer.back(), 0xEE) << "nothing written past the reply";
        // The guard byte is dropped. The copy is made whatever the status, so after a failure the
        // caller sees the 0xEE fill wherever nothing arrived.
        if (reply) reply->assign(buffer.begin(), buffer.end() - 1);
        return status;
    }
    // The byte count comes back through the pointer inside the record, not through the request's
    // output buffer. Reading a finished state consumes it: the next call answers kIdle.
    uint32_t Status(uint32_t board, uint32_t* bytes)
    {
        return Send(DUNMAPCI_IOCTL_GET_DMA_STATUS, dunmapci::StatusRecord{board, bytes});
    }
    uint32_t Start(uint32_t board, void* buffer, uint32_t bytes)
    {
        return Send(DUNMAPCI_IOCTL_START_DMA, StartRecord{board, bytes, buffer});
    }
    // Sets up both sides: the driver learns frame size and count from the request, then the board
    // learns frame size and period from a command. The board must be open and able to answer,
    // since the second half is an ordinary transaction.
    uint32_t SetFrames(uint32_t board, uint32_t frameBytes, uint32_t frames, uint32_t periodUs = 0)
    {
        const uint32_t rc = Send(DUNMAPCI_IOCTL_SET_FRAMES, FramesRecord{board, frameBytes, frames});
        // If the driver refuses the layout, the board is not told of it, and the refusal is what
        // the caller sees.
        if (rc != kOk) return rc;
        std::vector<uint8_t> data(8);
        for (int i = 0; i < 4; ++i) {
            // Most significant byte first: 65576 is 0x00010028 and goes out as 00 01 00 28.
            data[size_t(i)] = uint8_t(frameBytes >> (24 - 8 * i));
            data[size_t(4 + i)] = uint8_t(periodUs >> (24 - 8 * i));
        }
        return Transact(board, kCmdSetFrames, data);
    }
    // Polls until the board's state is no longer "acquiring"; answers that state.
    uint32_t AwaitEnd(uint32_t board, uint32_t* bytes)
    {
        // The deadline runs on the host's clock, not the simulated one, so it also works under a
        // manual clock. A stuck acquisition comes back as kAcquiring after ten seconds and fails
        // the caller's expectation instead of hanging.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        uint32_t state = kAcquiring;
        while ((state = Status(board, bytes)) == kAcquiring && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return state;
    }
    // A transaction on its own thread, for tests that run the clock or the line by hand.
    std::future<uint32_t> TransactLater(uint32_t board, uint8_t command, std::vector<uint8_t> data,
                                        uint32_t replyLength = 0)
    {
        // The lambda copies its arguments, so the caller's vector may go away. The future must be
        // kept: one made by std::async waits for its thread when destroyed, so dropping it would
        // turn this into a blocking call.
        return std::async(std::launch::async,
                          [=, this] { return Transact(board, command, data, replyLength); });
    }

    win32::HANDLE device = win32::INVALID_HANDLE_VALUE;
    int64_t listPages = 0;
};

// True if the call is still running after ms of real time. The simulated clock plays no part, so
// under a manual clock this does not bring a time-out nearer.
bool Waits(std::future<uint32_t>& f, int ms = 50)
{
    return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::timeout;
}

// Until the board took `dwords` command dwords in all, and the sender had a
// moment to start its time-out.
void AwaitCommand(int32_t board, int32_t dwords)
{
    // The count adds up over the board's commands, so callers add the new dwords to the count they
    // read beforehand. A command takes three header bytes plus its data, rounded up to dwords: 1
    // data byte makes 1 dword, 4 make 2. The loop gives up after 2000 polls.
    for (int i = 0; i < 2000 && VmmSim_BoardCommands(board, nullptr, 0) < dwords; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The command is out before its sender begins to wait. Advancing a manual clock in that gap
    // would start the time-out late and spoil the tests that count milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    VmmSim_Settle(1000);
}

TEST_F(DunmapciDriver, TwoBoardsAreFoundWithTheirLatencySetAndTheirKeys)
{
    BootBoards({"", "Revision=7\n"});
    FindRecord find{kVendor, kDevice, 0};
    // Preset to a value that no answer gives, so the 0 expected for index 2 must really have been
    // written.
    uint32_t returned = 9;
    for (uint16_t index : {0, 1, 2}) {
        find.index = index;
        // The status is 0 whether or not a board exists at the index; the returned count alone
        // tells them apart.
        EXPECT_EQ(Call(DUNMAPCI_IOCTL_FIND_BOARD, &find, sizeof find, nullptr, 0, &returned), 0u);
        EXPECT_EQ(returned, index < 2 ? 1u : 0u) << index;
    }
    for (int32_t i = 0; i < 2; ++i) {
        uint8_t config[64] = {};
        ASSERT_EQ(VmmSim_BoardConfig(i, config), 1);
        // Offset 0x0D of a PCI configuration header is the latency timer.
        EXPECT_EQ(config[0x0D], 248);
    }
    win32::HKEY key = nullptr;
    ASSERT_EQ(win32::RegOpenKeyEx(win32::HKEY_LOCAL_MACHINE, "Enum\\PCI\\VEN_10E8&DEV_81E6", 0, win32::KEY_READ,
                                  &key),
              0);
    char name[64];
    win32::DWORD size = sizeof name;
    // Index 1 is the second subkey, so its presence shows that the two identical boards did not
    // share one.
    EXPECT_EQ(win32::RegEnumKeyEx(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr), 0);
    win32::RegCloseKey(key);

    uint8_t status[8] = {};
    const uint32_t board = 1;
    ASSERT_EQ(Call(DUNMAPCI_IOCTL_READ_STATUS, &board, 4, status, sizeof status, &returned), 0u);
    // Six of the eight bytes offered are filled. The first two form a little-endian word: 1 and 1
    // give 1 + 256 = 257.
    EXPECT_EQ(returned, 6u);
    EXPECT_EQ(status[0] | status[1] << 8, 257);
    EXPECT_EQ(status[5], 7) << "the board's revision id";
}

TEST_F(DunmapciDriver, ABoardRemovedBeforeLoadingAnswers50AndNoStrayPortIsTouched)
{
    // The absent card still takes up number 0, so the working one is opened as board 1.
    BootBoards({"Present=0\n", ""});
    EXPECT_EQ(Open(0), kBadBoard);
    EXPECT_EQ(Open(1), kOk);
    EXPECT_EQ(Open(1), kBadBoard) << "already open";
    EXPECT_EQ(Open(5), kBadBoard);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kBadBoard);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_STRAY_PORTS), 0);
}

TEST_F(DunmapciDriver, CommandsAndRepliesArePackedMostSignificantByteFirst)
{
    BootBoards({""});
    ASSERT_EQ(Open(0), kOk);
    std::vector<uint8_t> reply;
    // Three header bytes and five of data make eight, exactly two dwords. The first data byte
    // shares a dword with the header.
    ASSERT_EQ(Transact(0, kCmdEcho, {1, 2, 3, 4, 5}), kOk);
    uint32_t dwords[4] = {};
    ASSERT_EQ(VmmSim_BoardCommands(0, dwords, 4), 2);
    EXPECT_EQ(dwords[0], 0x81000501u) << "command, length 0 5, data 1";
    EXPECT_EQ(dwords[1], 0x02030405u);
    // Six bytes need two dwords, which carry eight, so two must be thrown away. The guard byte in
    // Transact catches them if they are written to the buffer.
    ASSERT_EQ(Transact(0, kCmdEcho, {9, 8, 7, 6, 5, 4, 3}, 6, &reply), kOk);
    EXPECT_EQ(reply, (std::vector<uint8_t>{9, 8, 7, 6, 5, 4})) << "two dwords read, six bytes kept";
    // The text has 15 characters, so 16 bytes include its terminator and the string comparison
    // stays inside the reply.
    ASSERT_EQ(Transact(0, kCmdIdentify, {}, 16, &reply), kOk);
    EXPECT_STREQ(reinterpret_cast<const char*>(reply.data()), "DUNMORE FW 1.05");
}

TEST_F(DunmapciDriver, TransactionOutcomesFollowTheFirmwaresAnswer)
{
    struct Case
    {
        const char* name;
        // A negative knob means the board is left to behave normally.
        int32_t knob;
        uint32_t replyLength;
        uint32_t expected;
        // Set where the outcome comes from the time-out. An error reply ends the transaction with
        // kNoReply too, but at once, with no clock movement.
        bool needsTimeOut;
    };
    const Case cases[] = {
        {"good reply", -1, 4, kOk, false},
        {"error reply", VMM_BOARD_ERROR_REPLY, 4, kNoReply, false},
        {"no reply", VMM_BOARD_NO_REPLY, 0, kNoReply, true},
        {"no reply data", VMM_BOARD_NO_REPLY_DATA, 4, kNoReplyData, true},
    };
    BootBoards({""});
    ASSERT_EQ(Open(0), kOk);
    // From here simulated time moves by AdvanceClock, which lets the 1200 ms limit be checked to
    // the millisecond: pending at 1199, finished at 1200.
    VmmSim_ManualClock(1);
    for (const Case& c : cases) {
        if (c.knob >= 0) VmmSim_BoardKnob(0, c.knob, 1);
        const int32_t sent = VmmSim_BoardCommands(0, nullptr, 0);
        auto f = TransactLater(0, kCmdEcho, {1, 2, 3, 4}, c.replyLength);
        if (c.needsTimeOut) {
            AwaitCommand(0, sent + 2);
            VmmSim_AdvanceClock(1199);
            EXPECT_TRUE(Waits(f)) << c.name << ": still waiting before 1200 ms of the machine's clock";
            VmmSim_AdvanceClock(1);
        }
        EXPECT_EQ(f.get(), c.expected) << c.name;
        // Put back so that the next case, and the length checks after the loop, meet a normal
        // board.
        if (c.knob >= 0) VmmSim_BoardKnob(0, c.knob, 0);
    }
    // One byte above 4096 is refused on the command side here and on the reply side below.
    EXPECT_EQ(Transact(0, kCmdEcho, std::vector<uint8_t>(4097)), kDataTooLong);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}, 4097), kDataTooLong);
}

TEST_F(DunmapciDriver, ALateReplyNeverAnswersTheNextCommand)
{
    BootBoards({""});
    ASSERT_EQ(Open(0), kOk);
    VmmSim_ManualClock(1);
    // The reply is due at 1500 ms, after the sender gives up at 1200. The further 400 ms below
    // bring the clock to 1600, past the late reply but well short of the second command's own
    // time-out.
    VmmSim_BoardKnob(0, VMM_BOARD_LATE_REPLY_MS, 1500);
    auto late = TransactLater(0, kCmdEcho, {0xAA, 0xAA, 0xAA, 0xAA}, 4);
    AwaitCommand(0, 2);
    VmmSim_AdvanceClock(1200);
    EXPECT_EQ(late.get(), kNoReply);
    VmmSim_BoardKnob(0, VMM_BOARD_LATE_REPLY_MS, 0);
    // The next command's replies come at once; the old ones arrive while it waits.
    auto next = std::async(std::launch::async, [this] {
        std::vector<uint8_t> reply;
        const uint32_t rc = Transact(0, kCmdEcho, {0x55, 0x55, 0x55, 0x55}, 4, &reply);
        return std::make_pair(rc, reply);
    });
    // Two dwords from the first command and two from this one.
    AwaitCommand(0, 4);
    VmmSim_AdvanceClock(400);
    const auto [rc, reply] = next.get();
    EXPECT_EQ(rc, kOk);
    // The two commands carry different fill bytes, so a stale reply taken for the new one would
    // show as 0xAA.
    EXPECT_EQ(reply, (std::vector<uint8_t>{0x55, 0x55, 0x55, 0x55}));
}

TEST_F(DunmapciDriver, AReplyOnAMaskedLineWakesTheTransactionOnceUnmasked)
{
    BootBoards({""});
    ASSERT_EQ(Open(0), kOk);
    VmmSim_MaskLine(kBoardIrq, 1);
    const int32_t sent = VmmSim_BoardCommands(0, nullptr, 0);
    auto f = TransactLater(0, kCmdEcho, {1, 2, 3, 4}, 4);
    AwaitCommand(0, sent + 2);
    // The reply can reach the driver only through the interrupt, so the transaction stays pending.
    // The 100 ms are kept well below the 1200 ms time-out.
    EXPECT_TRUE(Waits(f, 100));
    VmmSim_MaskLine(kBoardIrq, 0);
    EXPECT_EQ(f.get(), kOk);
}

TEST_F(DunmapciDriver, ClosingWakesAWaitingTransaction)
{
    BootBoards({"NoReply=1\n"});
    ASSERT_EQ(Open(0), kOk);
    const int32_t sent = VmmSim_BoardCommands(0, nullptr, 0);
    auto f = TransactLater(0, kCmdEcho, {1});
    // A close before the command went out answers "no such board" instead.
    AwaitCommand(0, sent + 1);
    // The call must still be pending here, or its kNoReply below would say nothing about the
    // close.
    EXPECT_TRUE(Waits(f));
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_CLOSE_BOARD, uint32_t(0)), kOk);
    EXPECT_EQ(f.get(), kNoReply);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kBadBoard);
    EXPECT_EQ(Open(0), kOk) << "opened again";
}

// Adds an opened board 0, a camera that holds its data back, and a buffer for ten frames. While
// the camera is held, a started acquisition stays in progress and the test can look at it or
// interfere.
class DunmapciAcquisition : public DunmapciDriver
{
protected:
    // 65576 bytes is 16 pages and 40 bytes, so frame ends fall inside pages. It must stay a
    // multiple of 4, because the buffer and the guard positions are counted in dwords.
    static constexpr uint32_t kFrameBytes = 64 * 1024 + 40, kFrames = 10;
    void SetUp() override
    {
        BootBoards({""});
        ASSERT_EQ(Open(0), kOk);
        VmmCard_ConnectCamera(PortR(0), &feed);
        buffer.assign(size_t(kFrameBytes) * kFrames / 4, 0);
    }
    uint32_t Bytes() const { return uint32_t(buffer.size() * 4); }
    // The camera's stream is a running dword count from 0, so dword i must hold i. A guard word
    // left in place, a gap or a repeated piece breaks the match.
    bool FramesAreTheStream() const
    {
        for (size_t i = 0; i < buffer.size(); ++i)
            if (buffer[i] != i) return false;
        return true;
    }
    // Declared before feed, which is initialised from it.
    GatedCamera camera; // held back until the test raises its limit
    VmmCameraFeed feed = camera.Feed();
    std::vector<uint32_t> buffer;
};

TEST_F(DunmapciAcquisition, GuardWordsBeforeFramesAfterAndTheEndIsSaidOnce)
{
    ASSERT_EQ(SetFrames(0, kFrameBytes, kFrames), kOk);
    ASSERT_EQ(Start(0, buffer.data(), Bytes()), kOk);
    EXPECT_GT(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
    // A frame is 16394 dwords: frame 0 has its guards at 0 and 16393, and frame 1 starts at 16394.
    // They can be read here because the camera has sent nothing yet.
    for (uint32_t k = 0; k < kFrames; ++k) {
        EXPECT_EQ(buffer[k * kFrameBytes / 4], kGuardFirst) << k;
        EXPECT_EQ(buffer[(k + 1) * kFrameBytes / 4 - 1], kGuardLast) << k;
    }
    // The 7 shows that the 0 below is written by the request.
    uint32_t bytes = 7;
    EXPECT_EQ(Status(0, &bytes), kAcquiring);
    EXPECT_EQ(bytes, 0u);
    // Three frames are let through, 196728 bytes. The reported count may lag behind that, but must
    // not exceed it.
    camera.limit = uint64_t(kFrameBytes) * 3;
    EXPECT_EQ(VmmSim_Settle(2000), 1);
    EXPECT_EQ(Status(0, &bytes), kAcquiring);
    EXPECT_LE(bytes, kFrameBytes * 3) << "bytes end at list-entry boundaries";
    camera.limit = ~0ull;
    EXPECT_EQ(AwaitEnd(0, &bytes), kDone);
    EXPECT_EQ(bytes, Bytes());
    EXPECT_TRUE(FramesAreTheStream());
    EXPECT_EQ(Status(0, &bytes), kIdle) << "said once";
    // The end of the acquisition gives the buffer's pages back without a further request.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
}

TEST_F(DunmapciAcquisition, ABufferRestartedAfterEachEndHoldsTheWholeStreamEveryTime)
{
    camera.limit = ~0ull;
    ASSERT_EQ(SetFrames(0, kFrameBytes, kFrames), kOk);
    for (int run = 0; run < 3; ++run) {
        // Cleared on each run, since the previous run left the very values being checked for.
        std::fill(buffer.begin(), buffer.end(), 0u);
        ASSERT_EQ(Start(0, buffer.data(), Bytes()), kOk);
        uint32_t bytes = 0;
        ASSERT_EQ(AwaitEnd(0, &bytes), kDone) << run;
        EXPECT_TRUE(FramesAreTheStream()) << run;
    }
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
}

TEST_F(DunmapciAcquisition, ErrorBitsEndTheAcquisitionWithTheirCodeOnce)
{
    struct Case
    {
        uint32_t bits;
        uint32_t code;
    };
    camera.limit = ~0ull;
    ASSERT_EQ(SetFrames(0, kFrameBytes, kFrames), kOk);
    // 0x0C has one bit more than 0x04 and still gives 106, so the extra bit does not change the
    // code.
    for (const Case c : {Case{0x04, 106}, Case{0x0C, 106}, Case{0x80, 104}, Case{0x02, 115}}) {
        VmmSim_BoardKnob(0, VMM_BOARD_ACQUISITION_ERROR, c.bits);
        ASSERT_EQ(Start(0, buffer.data(), Bytes()), kOk);
        uint32_t bytes = 0;
        EXPECT_EQ(AwaitEnd(0, &bytes), c.code) << c.bits;
        EXPECT_EQ(Status(0, &bytes), kIdle);
        EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
    }
}

TEST_F(DunmapciAcquisition, ACommandUnansweredDuringAnAcquisitionHoldsOffTheNextUntilItEnds)
{
    ASSERT_EQ(SetFrames(0, kFrameBytes, kFrames), kOk);
    ASSERT_EQ(Start(0, buffer.data(), Bytes()), kOk);
    VmmSim_ManualClock(1);
    VmmSim_BoardKnob(0, VMM_BOARD_NO_REPLY, 1);
    const int32_t sent = VmmSim_BoardCommands(0, nullptr, 0);
    auto f = TransactLater(0, kCmdEcho, {1});
    AwaitCommand(0, sent + 1);
    VmmSim_AdvanceClock(1200);
    EXPECT_EQ(f.get(), kNoReply);
    VmmSim_BoardKnob(0, VMM_BOARD_NO_REPLY, 0);
    // The board would answer again by now, but the unanswered command still blocks new ones. The
    // held camera keeps the acquisition open, so this state lasts until the limit is raised.
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kCommandPending);
    camera.limit = ~0ull;
    uint32_t bytes = 0;
    // The clock is still manual and is not advanced: the acquisition ends by its data alone. Its
    // end is what lets the next command through.
    EXPECT_EQ(AwaitEnd(0, &bytes), kDone);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kOk);
}

TEST_F(DunmapciAcquisition, StartWithNoBytesStartsNothingAndATooLargeBufferChangesNothing)
{
    EXPECT_EQ(Start(0, buffer.data(), 0), kOk);
    uint32_t bytes = 0;
    EXPECT_EQ(Status(0, &bytes), kIdle);
    // The length runs far past the real buffer, yet the answer must be the size refusal and not
    // the kShortInput given for unreachable memory.
    EXPECT_EQ(Start(0, buffer.data(), 0x7FFFFFFF), kBufferTooLarge);
    EXPECT_EQ(Status(0, &bytes), kIdle);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kOk) << "the transfer flag was left alone";
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
}

TEST_F(DunmapciAcquisition, ARemovedBoardGivesItsListBackAndAnswers50)
{
    ASSERT_EQ(SetFrames(0, kFrameBytes, kFrames), kOk);
    ASSERT_EQ(Start(0, buffer.data(), Bytes()), kOk);
    // One frame of ten is let through, so the card goes while the list is still in use.
    camera.limit = kFrameBytes;
    VmmSim_Settle(1000);
    VmmSim_RemoveCard(PortR(0));
    uint32_t bytes = 0;
    EXPECT_EQ(Status(0, &bytes), kBadBoard);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kBadBoard);
    EXPECT_EQ(Status(0, &bytes), kBadBoard);
}

// The readout command: seed, exposure in us, then data columns and rows per region.
std::vector<uint8_t> Readout(uint32_t seed, uint32_t exposureUs, std::vector<std::pair<uint16_t, uint16_t>> regions)
{
    std::vector<uint8_t> d;
    // Appends the low bytes of v, most significant first: put(25000, 4) adds 00 00 61 A8. The
    // header takes 10 bytes and each region 4, so two regions make 18.
    auto put = [&](uint32_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i)
            d.push_back(uint8_t(v >> (8 * i)));
    };
    put(seed, 4);
    put(exposureUs, 4);
    put(uint32_t(regions.size()), 2);
    for (const auto& [columns, rows] : regions) {
        put(columns, 2);
        put(rows, 2);
    }
    return d;
}

TEST_F(DunmapciDriver, TheBoardsCameraSendsTheFramesOfItsReadoutInPiecesOfAnySize)
{
    BootBoards({""});
    ASSERT_EQ(Open(0), kOk);
    // Two regions, 30 x 4 and 7 x 3: 282 bytes a frame, sent in firmware frames of
    // 100 bytes, so pieces end inside rows, regions and frames.
    constexpr uint32_t kFrames = 3, kBytes = 282 * kFrames;
    // Nine firmware frames hold 900 bytes, enough for the 846 wanted; the ninth is used for 46 of
    // them. No feed is connected, so the data come from the board's own camera.
    ASSERT_EQ(SetFrames(0, 100, 9), kOk);
    ASSERT_EQ(Transact(0, kCmdReadout, Readout(9, 25000, {{30, 4}, {7, 3}})), kOk);
    std::vector<uint8_t> buffer(kBytes);
    ASSERT_EQ(Start(0, buffer.data(), kBytes), kOk);
    uint32_t bytes = 0;
    ASSERT_EQ(AwaitEnd(0, &bytes), kDone);
    ostrel::FrameGenerator first, second;
    // The generators must match the readout: two bytes per pixel, 25000 us given as 25.0, and the
    // same seed 9 for both regions.
    first.Configure(30, 4, 2, 25.0, 9);
    second.Configure(7, 3, 2, 25.0, 9);
    std::vector<uint8_t> want(282);
    for (uint32_t k = 0; k < kFrames; ++k) {
        first.Render(k, want.data());
        // Regions follow each other without a gap: 240 bytes of the first, then 42 of the second.
        second.Render(k, want.data() + first.FrameBytes());
        EXPECT_EQ(std::memcmp(buffer.data() + 282 * k, want.data(), 282), 0) << k;
    }

    // Malformed readouts, and one while the bus master runs, are refused.
    EXPECT_EQ(Transact(0, kCmdReadout, {0, 0, 0, 1}), kNoReply);
    EXPECT_EQ(Transact(0, kCmdReadout, Readout(1, 0, {{0, 4}})), kNoReply);
    // A period of two seconds keeps the acquisition running while the next readout is sent.
    ASSERT_EQ(SetFrames(0, 282, kFrames, 2'000'000), kOk);
    ASSERT_EQ(Start(0, buffer.data(), kBytes), kOk);
    EXPECT_EQ(Transact(0, kCmdReadout, Readout(2, 0, {{10, 1}})), kNoReply);
    // The reset ends the unfinished acquisition, and with it the hold on the buffer's pages.
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_RESET, uint32_t(0)), kOk);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
}

TEST_F(DunmapciDriver, ABoardRemovedMidTransactionIsNotClaimedAndItsNeighbourIsServed)
{
    BootBoards({"NoReply=1\n", ""});
    ASSERT_EQ(Open(0), kOk);
    ASSERT_EQ(Open(1), kOk);
    VmmSim_ManualClock(1);
    auto f = TransactLater(0, kCmdEcho, {1});
    AwaitCommand(0, 1);
    VmmSim_RemoveCard(PortR(0));
    // The clock has not moved, so this answer owes nothing to a time-out. It needs the driver to
    // pass over the removed board and still serve its neighbour's interrupt.
    EXPECT_EQ(Transact(1, kCmdEcho, {1, 2, 3, 4}), kOk) << "the other board on the line";
    VmmSim_AdvanceClock(1200);
    EXPECT_EQ(f.get(), kNoReply);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_UNCLAIMED), 0);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kBadBoard);
}

TEST_F(DunmapciDriver, VersionTextIsCutToTheLengthLessOne)
{
    BootBoards({""});
    char text[64];
    std::memset(text, '#', sizeof text);
    // Length 10 leaves nine characters, the line feed, "Dunmore" and a space, with the terminator
    // as the tenth byte. Index 10 must stay untouched.
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_GET_VERSION_TEXT, TextRecord{0, 10, text}), kOk);
    EXPECT_STREQ(text, "\nDunmore ");
    EXPECT_EQ(text[10], '#');
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_GET_VERSION_TEXT, TextRecord{0, 0, text}), kOk);
    EXPECT_EQ(text[0], '#') << "length 0 writes nothing";
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_GET_VERSION_TEXT, TextRecord{0, 64, text}), kOk);
    EXPECT_STREQ(text, "\nDunmore PCI Device Driver Version 2.57\n");
}

TEST_F(DunmapciDriver, ValuesAndParameterWords)
{
    BootBoards({""});
    uint16_t out[2] = {};
    for (const auto& [code, value] : {std::pair{DUNMAPCI_IOCTL_GET_API_VERSION, 2},
                                      std::pair{DUNMAPCI_IOCTL_GET_MAX_PAGES, 128},
                                      std::pair{DUNMAPCI_IOCTL_GET_TIMEOUT, 1000}}) {
        EXPECT_EQ(Call(code, nullptr, 0, out, sizeof out), 0u);
        EXPECT_EQ(out[0], value);
    }
    uint16_t word = 0;
    // This must come before Open, as the same request succeeds once the board is open.
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_SET_PARAM_A, SetParamRecord{0, 77}), kBadBoard) << "not open";
    ASSERT_EQ(Open(0), kOk);
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_SET_PARAM_A, SetParamRecord{0, 77}), kOk);
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_SET_PARAM_B, SetParamRecord{0, 88}), kOk);
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_GET_PARAM_A, ParamRecord{0, &word}), kOk);
    EXPECT_EQ(word, 77);
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_GET_PARAM_B, ParamRecord{0, &word}), kOk);
    // Both words are set before either is read, so a single shared slot would show 88 for A.
    EXPECT_EQ(word, 88);
    const uint16_t words[3] = {5, 6, 7};
    EXPECT_EQ(Send(DUNMAPCI_IOCTL_WRITE_WORDS, WordsRecord{0, 6, words}), kOk);
    uint16_t got[8] = {};
    // The length is in bytes, so 6 means three words. The board receives four, because the driver
    // puts 0x4C in front.
    ASSERT_EQ(VmmSim_BoardWords(0, got, 8), 4);
    EXPECT_EQ(got[0], 0x4C);
    EXPECT_EQ(got[3], 7);
}

TEST_F(DunmapciDriver, ShortRecordsAndBadPointersAreRefusedWithNothingWritten)
{
    BootBoards({""});
    ASSERT_EQ(Open(0), kOk);
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(page, MAP_FAILED);
    // Buffers whose first page is fine: readable, no access, readable, unmapped.
    auto* span = static_cast<uint8_t*>(
        mmap(nullptr, 4 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(span, MAP_FAILED);
    // With 4097 bytes asked for at the start of span, just the last byte falls in this page. A
    // check of the first page alone would let such a buffer through.
    ASSERT_EQ(mprotect(span + 4096, 4096, PROT_NONE), 0);
    ASSERT_EQ(munmap(span + 3 * 4096, 4096), 0);
    auto* readOnly = static_cast<uint8_t*>(mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(readOnly, MAP_FAILED);
    uint8_t data[8] = {}, reply[8] = {};
    uint32_t count = 0;
    uint16_t word = 0;
    char text[8] = {};
    uint32_t buffer[1024] = {};
    struct Case
    {
        const char* name;
        uint32_t code;
        std::vector<uint8_t> record;
    };
    // Turns records of different types into plain bytes, so that one table can hold them and the
    // second loop can cut them short.
    auto bytes = [](const auto& r) {
        std::vector<uint8_t> v(sizeof r);
        std::memcpy(v.data(), &r, sizeof r);
        return v;
    };
    // Apart from the last, these are full-length records with one unusable pointer each. In the
    // last, 7 bytes is too small for two separate guard dwords, which take 8.
    const Case cases[] = {
        {"transact null data", DUNMAPCI_IOCTL_TRANSACT, bytes(TransactRecord{0, kCmdEcho, 4, nullptr, 4, reply})},
        {"transact unmapped reply", DUNMAPCI_IOCTL_TRANSACT, bytes(TransactRecord{0, kCmdEcho, 4, data, 4, page})},
        {"status null count", DUNMAPCI_IOCTL_GET_DMA_STATUS, bytes(dunmapci::StatusRecord{0, nullptr})},
        {"status unmapped count", DUNMAPCI_IOCTL_GET_DMA_STATUS,
         bytes(dunmapci::StatusRecord{0, static_cast<uint32_t*>(page)})},
        {"start unmapped buffer", DUNMAPCI_IOCTL_START_DMA, bytes(StartRecord{0, 4096, page})},
        {"start null buffer", DUNMAPCI_IOCTL_START_DMA, bytes(StartRecord{0, 4096, nullptr})},
        {"start buffer reaching a page without access", DUNMAPCI_IOCTL_START_DMA,
         bytes(StartRecord{0, 4097, span})},
        {"start buffer reaching an unmapped page", DUNMAPCI_IOCTL_START_DMA,
         bytes(StartRecord{0, 4097, span + 2 * 4096})},
        {"start read-only buffer", DUNMAPCI_IOCTL_START_DMA, bytes(StartRecord{0, 4096, readOnly})},
        {"version text unmapped", DUNMAPCI_IOCTL_GET_VERSION_TEXT, bytes(TextRecord{0, 8, static_cast<char*>(page)})},
        {"version text null", DUNMAPCI_IOCTL_GET_VERSION_TEXT, bytes(TextRecord{0, 8, nullptr})},
        {"param null", DUNMAPCI_IOCTL_GET_PARAM_A, bytes(ParamRecord{0, nullptr})},
        {"param unmapped", DUNMAPCI_IOCTL_GET_PARAM_B, bytes(ParamRecord{0, static_cast<uint16_t*>(page)})},
        {"words unmapped", DUNMAPCI_IOCTL_WRITE_WORDS, bytes(WordsRecord{0, 8, static_cast<uint16_t*>(page)})},
        {"frames below 8 bytes", DUNMAPCI_IOCTL_SET_FRAMES, bytes(FramesRecord{0, 7, 10})},
    };
    for (const Case& c : cases) {
        // A refused request must leave its output word alone, so Call is used here; Send would
        // report the missing result as a failure.
        uint16_t out = 0xABCD;
        EXPECT_EQ(Call(c.code, c.record.data(), uint32_t(c.record.size()), &out, sizeof out), kShortInput)
            << c.name;
        EXPECT_EQ(out, 0xABCD) << c.name;
    }
    // Every record one byte short.
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> full = {
        {DUNMAPCI_IOCTL_TRANSACT, bytes(TransactRecord{0, kCmdEcho, 4, data, 4, reply})},
        {DUNMAPCI_IOCTL_GET_DMA_STATUS, bytes(dunmapci::StatusRecord{0, &count})},
        {DUNMAPCI_IOCTL_START_DMA, bytes(StartRecord{0, sizeof buffer, buffer})},
        {DUNMAPCI_IOCTL_GET_VERSION_TEXT, bytes(TextRecord{0, 8, text})},
        {DUNMAPCI_IOCTL_GET_PARAM_A, bytes(ParamRecord{0, &word})},
        {DUNMAPCI_IOCTL_SET_PARAM_B, bytes(SetParamRecord{0, 1})},
        {DUNMAPCI_IOCTL_SET_FRAMES, bytes(FramesRecord{0, 64, 1})},
        {DUNMAPCI_IOCTL_WRITE_WORDS, bytes(WordsRecord{0, 2, &word})},
        {DUNMAPCI_IOCTL_RESET, bytes(uint32_t(0))},
    };
    // These records are otherwise good, so the missing last byte is the one reason to refuse them.
    for (const auto& [code, record] : full) {
        uint16_t out = 0xABCD;
        EXPECT_EQ(Call(code, record.data(), uint32_t(record.size() - 1), &out, sizeof out), kShortInput) << code;
        EXPECT_EQ(out, 0xABCD) << code;
    }
    EXPECT_EQ(text[0], 0);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), listPages);
    EXPECT_EQ(Transact(0, kCmdEcho, {1}), kOk) << "the board still answers";
    munmap(page, 4096);
    // Three pages, since the fourth was unmapped above.
    munmap(span, 3 * 4096);
    munmap(readOnly, 4096);
}

// The 16-bit callers' entry: registers {ax, bx, cx, dx, si, di, ds, es}.
struct Registers
{
    // The simulator is given the address of ax and uses the eight words as an array, so their
    // order and lack of gaps must stay.
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, ds = 0, es = 0;
};

Registers Pm(Registers r)
{
    // The registers are changed in place. r is the function's own copy, so the caller's set
    // survives and can be printed after a failure.
    EXPECT_EQ(VmmSim_CallPmApi("DUNMAPCI.VXD", &r.ax), 1);
    return r;
}

TEST_F(DunmapciDriver, TheProtectedModeApiServesTheSameRequestsThroughSelectors)
{
    BootBoards({""});
    uint32_t board = 0;
    const uint16_t boardSel = VmmSim_AllocSelector(&board, 4);
    // The seventh value is ds, so the board number is read at ds:si, here offset 0.
    EXPECT_EQ(Pm({40002, 0, 0, 0, 0, 0, boardSel}).ax, kOk);
    // Five dwords, 20 bytes. The fourth, where TransactRecord lists the data pointer, stays 0:
    // data are taken from es:di and the reply goes to bx:cx.
    uint32_t record[5] = {0, kCmdEcho, 5, 0, 5};
    uint8_t data[5] = {1, 2, 3, 4, 5}, reply[6] = {0, 0, 0, 0, 0, 0xEE};
    const uint16_t recordSel = VmmSim_AllocSelector(record, sizeof record);
    // The reply selector covers five of the array's six bytes, and the last one, 0xEE, shows any
    // overrun.
    const uint16_t dataSel = VmmSim_AllocSelector(data, 5), replySel = VmmSim_AllocSelector(reply, 5);
    EXPECT_EQ(Pm({40003, replySel, 0, 0, 0, 0, recordSel, dataSel}).ax, kOk);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0xEE}));
    char text[12];
    std::memset(text, '#', sizeof text);
    const uint16_t textSel = VmmSim_AllocSelector(text, sizeof text);
    // This function has no record: the length is in cx and the text goes to ds:si.
    EXPECT_EQ(Pm({40008, 0, 10, 0, 0, 0, textSel}).ax, kOk);
    EXPECT_STREQ(text, "\nDunmore ");
    uint32_t count = 5;
    const uint16_t countSel = VmmSim_AllocSelector(&count, 4);
    EXPECT_EQ(Pm({40005, 0, 0, 0, 0, 0, 0, countSel}).ax, kIdle);
    EXPECT_EQ(count, 0u);
    // These functions answer in bx and leave ax at 0.
    for (const auto& [function, bx] : {std::pair{40004, 2}, std::pair{40009, 128}, std::pair{40010, 1000},
                                       std::pair{40015, 257}}) {
        const Registers r = Pm({uint16_t(function)});
        EXPECT_EQ(r.ax, 0) << function;
        EXPECT_EQ(r.bx, bx) << function;
    }
    EXPECT_EQ(Pm({40012, 0, 321}).ax, kOk);
    EXPECT_EQ(Pm({40011, 0}).bx, 321);
    // One board was booted, so number 0 gives 1 and number 1 gives 0.
    EXPECT_EQ(Pm({40016, 0}).ax, 1);
    EXPECT_EQ(Pm({40016, 1}).ax, 0);
    EXPECT_EQ(Pm({40017}).ax, 1) << "an unknown function";

    // Pointers outside their selectors: nothing done, nothing written.
    const uint16_t shortSel = VmmSim_AllocSelector(record, 19);
    // Each row spoils one pointer. For example, di = 1 with five data bytes needs byte 5 of a
    // selector that ends at byte 4, and a 13-byte text does not fit the 12-byte selector.
    const Registers bad[] = {
        {40002, 0, 0, 0, 0, 0, 0},                         // no selector
        {40002, 0, 0, 0, 2, 0, boardSel},                  // past the limit
        {40003, replySel, 0, 0, 0, 0, shortSel, dataSel},  // record one byte short
        {40003, replySel, 0, 0, 0, 1, recordSel, dataSel}, // data past the limit
        {40003, replySel, 1, 0, 0, 0, recordSel, dataSel}, // reply past the limit
        {40005, 0, 0, 0, 0, 1, 0, countSel},
        {40007, 0, 0, 0, 0, 0, recordSel, 0},              // buffer without a selector
        {40008, 0, 13, 0, 0, 0, textSel},
    };
    // The earlier calls filled these buffers, so they are reset to values that show any write by a
    // refused call.
    std::memset(text, '#', sizeof text);
    count = 5;
    std::memset(reply, 0, 5);
    for (const Registers& r : bad)
        EXPECT_EQ(Pm(r).ax, kShortInput) << r.ax << " si " << r.si << " di " << r.di;
    EXPECT_EQ(text[0], '#');
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(reply[0], 0);
    // The selectors refer to this function's local variables, so they are released before those go
    // out of scope.
    VmmSim_FreeSelectors();
}

TEST(DunmapciScatterList, ARunAbove32MbIsSplitIntoPartsAndJoinedAgain)
{
    // The middle run of 80 MB becomes 32 + 32 + 16, so three entries turn into five. The runs do
    // not touch each other in memory, so joining has just the split parts to merge.
    vmm::ScatterRegion entries[16] = {{0x1000, 4096}, {0x100000, 80u << 20}, {0x9000000, 4096}};
    uint32_t used = 3;
    Splits splits;
    ASSERT_TRUE(SplitList(entries, used, 16, splits));
    ASSERT_EQ(used, 5u);
    EXPECT_EQ(entries[1].bytes, 32u << 20);
    EXPECT_EQ(entries[2].physical, 0x100000u + (32u << 20));
    EXPECT_EQ(entries[2].bytes, 32u << 20);
    EXPECT_EQ(entries[3].bytes, 16u << 20);
    EXPECT_EQ(entries[4].physical, 0x9000000u);
    // splits remembers what was cut, which is how the join restores the original three entries.
    JoinList(entries, used, splits);
    ASSERT_EQ(used, 3u);
    EXPECT_EQ(entries[1].bytes, 80u << 20);
    EXPECT_EQ(entries[2].physical, 0x9000000u);

    // Five entries are needed and there is room for four. The refusal must leave the count as it
    // was, so the caller still has a valid list.
    uint32_t tight = 3;
    EXPECT_FALSE(SplitList(entries, tight, 4, splits)) << "the parts do not fit the list's room";
    EXPECT_EQ(tight, 3u);
}

} // namespace
} // namespace drivertest
