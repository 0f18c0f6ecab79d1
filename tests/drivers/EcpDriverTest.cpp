// The ECP driver through CreateFile and DeviceIoControl on the simulated
// machine with an ECP port: layouts on 64 KB blocks, the one configured
// channel, the service interrupt's re-arming, a ring that never overwrites,
// releases that never go below 0, and requests with short buffers.
#include "drivers/win95/ecp/Qvvxdecp.h"
#include "tests/drivers/IsaFixture.h"

#include <vector>

namespace drivertest {
namespace {

// Boots a simulated machine with one ECP port and checks what the driver answers and where its DMA
// lands. BootEcp comes first, since it replaces the machine and opens the device. RunRing then
// configures, hooks, starts a ring, connects a camera and enables the port last, and WaitTransfers
// lets the transfers finish. The results are read back by two roads that must agree: the driver's
// own status records and the simulator's log and counters. The camera's byte limit is the throttle
// that makes frame counts exact.
constexpr uint32_t kEcpPort = 0x378;
constexpr uint32_t kEcpIrq = 7;

class EcpDriver : public IsaDriver
{
protected:
    // Rebuilds the machine from nothing: the old handle is closed and the machine shut down before
    // the page count and hardware file are written, and both are in place before VmmSim_Boot. The
    // channel goes only into the hardware file; the driver still has to be told it through
    // ConfigureEcp.
    void BootEcp(int64_t pages = -1, uint32_t channel = 3)
    {
        Close();
        VmmSim_Shutdown();
        WriteDriverValue("QVVXDECP", "Npages", pages);
        const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
        std::ofstream(path) << "[ECPPort]\nPort=0x378\nIRQ=7\nDMA=" << channel << "\n";
        ASSERT_EQ(VmmSim_Boot(path.c_str()), 1);
        device = win32::CreateFile("\\\\.\\QVVXDECP", win32::GENERIC_READ, 0, nullptr, win32::OPEN_EXISTING,
                                   win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
        ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
    }
    void TearDown() override
    {
        // The feed follows a GatedCamera that lives in the test body, and that object is gone when
        // TearDown runs. So the port drops the feed before the base class does the rest.
        VmmCard_ConnectCamera(kEcpPort, nullptr);
        IsaDriver::TearDown();
    }
    // Answers the driver's code, 0 for accepted and 1 for refused. The channel is the first
    // parameter because tests vary it most, but it is the last field of the record.
    uint32_t ConfigureEcp(uint32_t channel = 3, uint32_t port = kEcpPort, uint32_t irq = kEcpIrq)
    {
        EcpConfigRecord c{port, irq, channel};
        ConfigRecord out{};
        return Ioctl(QVVXD_IOCTL_SET_CONFIG, &c, sizeof c, &out, sizeof out);
    }
    // Asks for kEcpStatusBytes, not sizeof s, so a field the driver does not fill stays 0 from the
    // initialiser. A read has a side effect: it resets framesSinceLast, so call it once where that
    // count matters.
    StatusRecord EcpStatus()
    {
        StatusRecord s{};
        EXPECT_EQ(Ioctl(QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, kEcpStatusBytes), 0u);
        return s;
    }
    DmaChannelRecord Channel()
    {
        DmaChannelRecord r{};
        EXPECT_EQ(Out(QVVXD_IOCTL_GET_DMA_CHANNEL, r), 0u);
        return r;
    }
    // A hooked ring fed by the camera up to a frame count; the port moves data once its ECR says so.
    void RunRing(GatedCamera& camera, uint32_t frameBytes, uint32_t frames, bool signal, uint32_t channel = 3)
    {
        if (signal) {
            // Manual-reset and not signalled: once the driver sets it, it stays set however late
            // the test waits. The driver gets the VxD handle, not the Win32 one.
            event = win32::CreateEvent(1, 0, nullptr);
            EventRecord e{win32::OpenVxDHandle(event), 1};
            ASSERT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 0u);
        }
        ASSERT_EQ(ConfigureEcp(channel), 0u);
        ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
        ASSERT_EQ(Start(frameBytes, 0), 0u);
        // The limit is in bytes, widened to 64 bits before the multiplication. For 3 frames of
        // 0x8000 the camera stops after 0x18000 bytes.
        camera.limit = uint64_t(frames) * frameBytes;
        const VmmCameraFeed feed = camera.Feed();
        ASSERT_EQ(VmmCard_ConnectCamera(kEcpPort, &feed), 1);
        // Must stay last. This write lets the port move data, so the ring, the hook and the camera
        // have to be ready by then.
        ASSERT_EQ(WriteReg(kEcpPort + kEcpEcr, kEcrRearmed, 0), 0u);
    }
    // Polls for about 5 seconds at most and gives up without failing, so the caller must check the
    // count itself. The final Settle lets the interrupt work behind the last transfer finish
    // before any status is read.
    void WaitTransfers(int32_t n)
    {
        for (int i = 0; i < 5000 && VmmSim_CardTransfers(kEcpPort, nullptr, 0) < n; ++i)
            win32::Sleep(1);
        Settle();
    }
    // Stays 0 unless RunRing was called with signal on.
    win32::HANDLE event = 0;
};

TEST_F(EcpDriver, FramesAreLaidOnWholeOrSharedSixtyFourKilobyteBlocks)
{
    BootEcp(33); // a ring of 32 pages: two blocks
    ASSERT_EQ(ConfigureEcp(), 0u);
    struct Case
    {
        // Worked for 0x6000: two frames take 0xC000 of a 0x10000 block, leaving a slack of 0x4000,
        // and two blocks give 4 transfers. For 0x18000 a frame needs one whole block plus 0x8000
        // of the next, so the two blocks hold one frame in 2 transfers.
        uint32_t frame, layout, perBlock, partial, slack, transfers;
    } cases[] = {
        {0x10000, 0, 1, 0, 0, 2},     // one whole block a frame
        {0x8000, 1, 2, 0, 0, 4},      // two frames a block, no slack
        {0x6000, 1, 2, 0, 0x4000, 4}, // slack at each block's end
        {0x18000, 0, 1, 1, 0x8000, 2}, // a whole and a partial block: one frame fits
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        RingRecord r{};
        ASSERT_EQ(Start(k.frame, 3, &r), 0u);
        EXPECT_EQ(r.layout, k.layout);
        EXPECT_EQ(r.perBlock, k.perBlock);
        EXPECT_EQ(r.partialBlock, k.partial);
        EXPECT_EQ(r.slack, k.slack);
        EXPECT_EQ(r.blockSize, kEcpBlockSize);
        const StatusRecord s = EcpStatus();
        EXPECT_EQ(s.transfersInRing, k.transfers);
        EXPECT_EQ(s.transfersOutstanding, 1u) << "one transfer armed at a time";
    }
    // 0x30000 bytes need three 64 KB blocks and the ring has two.
    EXPECT_EQ(Start(0x30000, 3), 1u) << "no whole frame fits";
}

TEST_F(EcpDriver, TheBufferStartsOnA128KilobyteBoundaryAlsoWhereA64KilobyteOneIsFreeFirst)
{
    // The ISA card's 40 pages, loaded first, end half-way into a 128 KB page.
    Close();
    VmmSim_Shutdown();
    WritePages(40);
    // Counted from a 128 KB boundary, 40 pages end at 0x28000. The next 64 KB boundary is 0x30000,
    // which is no multiple of 0x20000, so a driver that aligned to 64 KB only would be caught by
    // the modulo check below.
    WriteDriverValue("QVVXDECP", "Npages", 33);
    ASSERT_EQ(VmmSim_Boot(HardwareFile(true, "[ECPPort]\nPort=0x378\nIRQ=7\nDMA=3\n").c_str()), 1);
    device = win32::CreateFile("\\\\.\\QVVXDECP", win32::GENERIC_READ, 0, nullptr, win32::OPEN_EXISTING,
                               win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
    ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
    uint32_t rc = 1;
    const DmaBufferRecord b = Buffer(&rc);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(b.pageCount, 33u);
    ASSERT_NE(b.physical, 0u);
    EXPECT_EQ(b.physical % 0x20000, 0u) << std::hex << b.physical;
    // ISA DMA addresses have 24 bits, so the end of all 33 pages must lie below 16 MB, not just
    // the start.
    EXPECT_LT(b.physical + 33 * 4096, 16u << 20);
}

TEST_F(EcpDriver, TheConfiguredChannelAloneMovesTheFramesAndIsReported)
{
    BootEcp(33, 1);
    EXPECT_EQ(Channel().channel, 3u) << "before the configuration: channel 3";
    EXPECT_EQ(Channel().virtualCount, 0u) << "never virtualised: no counts";
    GatedCamera camera;
    RunRing(camera, 0x8000, 3, true, 1);
    WaitTransfers(3);
    // The log holds three words a transfer: address, byte count, channel.
    std::vector<uint32_t> raw(3 * 3);
    ASSERT_EQ(VmmSim_CardTransfers(kEcpPort, raw.data(), 3), 3);
    const uint32_t physical = Buffer().physical;
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(raw[3 * k], physical + k * 0x8000) << k;
        EXPECT_EQ(raw[3 * k + 1], 0x8000u);
        EXPECT_EQ(raw[3 * k + 2], 1u) << "channel 1 only";
    }
    const DmaChannelRecord c = Channel();
    EXPECT_EQ(c.channel, 1u);
    EXPECT_EQ(c.virtualCount, 0x8000u);
    EXPECT_EQ(c.physicalCount, 0x8000u);
    PositionRecord p{};
    ASSERT_EQ(Out(QVVXD_IOCTL_GET_DMA_POSITION, p), 0u);
    EXPECT_EQ(p.lastChannel, 1u);
    EXPECT_EQ(win32::WaitForSingleObject(event, 2000), win32::WAIT_OBJECT_0);
    // The first status read of this test, so the count covers all three frames.
    EXPECT_EQ(EcpStatus().framesSinceLast, 3u);
    // The frames are the camera's words, in place.
    const auto* words = reinterpret_cast<const uint32_t*>(Buffer().linear);
    EXPECT_EQ(words[0], 0u);
    // The camera's stream is a run of 32-bit words that count up from 0. The second frame starts
    // at byte 0x8000, so its first word is 0x2000.
    EXPECT_EQ(words[0x8000 / 4], 0x8000u / 4);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
}

TEST_F(EcpDriver, WithTheSignalOffNothingIsScheduledAndAStatusReadCountsTheFrames)
{
    BootEcp(33);
    GatedCamera camera;
    RunRing(camera, 0x8000, 2, false);
    WaitTransfers(2);
    // The frames were moved, yet no event ran: with no event registered the interrupt has nobody
    // to tell.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_EVENTS_RUN), 0);
    EXPECT_EQ(EcpStatus().framesSinceLast, 2u);
    EXPECT_EQ(EcpStatus().framesSinceLast, 0u);
}

TEST_F(EcpDriver, AFullRingSetsOverrunUntilANewStartAndExtraReleasesLeaveZero)
{
    BootEcp(33);
    GatedCamera camera;
    RunRing(camera, 0x8000, 100, true); // more than the ring's four frames
    WaitTransfers(4);
    StatusRecord s = EcpStatus();
    EXPECT_EQ(s.overrun, 1u);
    EXPECT_EQ(s.transfersOutstanding, 4u);
    EXPECT_EQ(VmmSim_CardTransfers(kEcpPort, nullptr, 0), 4) << "nothing overwritten";
    // Six releases against four outstanding transfers: the last two find 0 and must neither fail
    // nor wrap below it.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    s = EcpStatus();
    EXPECT_EQ(s.transfersOutstanding, 0u) << "extra releases leave 0";
    EXPECT_EQ(s.overrun, 1u) << "until the ring starts again";
    // Gives the port time to move a fifth frame if it were going to. The camera still has data, so
    // the unchanged count shows that releases alone do not revive an overrun ring.
    win32::Sleep(20);
    EXPECT_EQ(VmmSim_CardTransfers(kEcpPort, nullptr, 0), 4);
    // The port's DMA stopped while the ring starts again (a write of the ECR clears serviceIntr).
    ASSERT_EQ(WriteReg(kEcpPort + kEcpEcr, kEcrDmaStopped, 0), 0u);
    ASSERT_EQ(Start(0x8000, 0), 0u);
    ASSERT_EQ(WriteReg(kEcpPort + kEcpEcr, kEcrRearmed, 0), 0u);
    // The simulator's log runs on across the new start: four old transfers plus four new ones.
    // With no releases the ring then fills again.
    WaitTransfers(8);
    EXPECT_EQ(VmmSim_CardTransfers(kEcpPort, nullptr, 0), 8);
    EXPECT_EQ(EcpStatus().overrun, 1u);
}

TEST_F(EcpDriver, ReleasesKeepTheRingFlowingThreeTimesRound)
{
    BootEcp(33);
    GatedCamera camera;
    RunRing(camera, 0x8000, 3, true);
    // The reader releases each frame after the camera is three ahead: never a full ring.
    for (uint32_t released = 0; released < 12; ++released) {
        // Stays three frames ahead until the end: 3 for the first pass, 12 from released = 9 on.
        // At most three of the four slots are filled and unreleased.
        const uint32_t ahead = std::min(released + 3, 12u);
        camera.limit = uint64_t(ahead) * 0x8000;
        for (int i = 0; i < 5000 && VmmSim_CardTransfers(kEcpPort, nullptr, 0) < int32_t(ahead); ++i)
            win32::Sleep(1);
        ASSERT_EQ(VmmSim_CardTransfers(kEcpPort, nullptr, 0), int32_t(ahead));
        ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    }
    WaitTransfers(12);
    EXPECT_EQ(EcpStatus().overrun, 0u);
    const std::vector<uint32_t> raw = [] {
        std::vector<uint32_t> r(12 * 3);
        VmmSim_CardTransfers(kEcpPort, r.data(), 12);
        return r;
    }();
    const uint32_t physical = Buffer().physical;
    // Twelve frames over four slots: frame 5 lands in slot 1, at physical + 0x8000.
    for (uint32_t k = 0; k < 12; ++k)
        EXPECT_EQ(raw[3 * k], physical + (k % 4) * 0x8000) << k;
}

TEST_F(EcpDriver, ConfigurationRefusesBadChannelsAndChangesWhileHooked)
{
    BootEcp();
    struct Case
    {
        uint32_t channel, irq, rc;
    } cases[] = {{3, 7, 0}, {1, 7, 0}, {4, 7, 1}, {8, 7, 1}, {0, 16, 1}, {7, 5, 0}};
    // Channel 4 links the two DMA controllers of a PC and 8 does not exist. The case with channel
    // 0 is refused for its interrupt, as lines end at 15.
    for (const Case& k : cases)
        EXPECT_EQ(ConfigureEcp(k.channel, kEcpPort, k.irq), k.rc) << k.channel << " " << k.irq;
    ASSERT_EQ(ConfigureEcp(3), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    EXPECT_EQ(ConfigureEcp(1), 1u) << "hooked: the channel stays";
    // Repeating the current settings is no change, so it is accepted even while hooked.
    EXPECT_EQ(ConfigureEcp(3), 0u);
    EXPECT_EQ(Plain(QVVXD_IOCTL_UNHOOK_IRQ), 0u);
    EXPECT_EQ(ConfigureEcp(1), 0u);
}

TEST_F(EcpDriver, PortBytesReadSignExtendedAndOnlyThePortsWindowsAreReached)
{
    BootEcp();
    ASSERT_EQ(ConfigureEcp(), 0u);
    ASSERT_EQ(WriteReg(kEcpPort + kEcpDcr, 0x80, 0), 0u);
    uint32_t v = 0;
    ASSERT_EQ(ReadReg(kEcpPort + kEcpDcr, 0, &v), 0u);
    // Bit 7 of the byte 0x80 is set, so it fills the upper 24 bits.
    EXPECT_EQ(v, 0xFFFFFF80u);
    ASSERT_EQ(ReadReg(kEcpPort + kEcpEcr, 0, &v), 0u);
    EXPECT_EQ(ReadReg(kEcpPort + 8, 0, &v), 1u);
    EXPECT_EQ(ReadReg(kEcpPort + 0x3FF, 0, &v), 1u);
    EXPECT_EQ(ReadReg(kEcpPort + 0x406, 2, &v), 1u) << "a dword past the window's end";
    EXPECT_EQ(ReadReg(0x300, 0, &v), 1u);
}

TEST_F(EcpDriver, AnInterruptWithoutAFinishedBlockStillEndsWithItsEoi)
{
    BootEcp(33);
    ASSERT_EQ(ConfigureEcp(), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    for (int i = 0; i < 3; ++i) {
        // No ring was started, so the handler finds nothing finished. Without its EOI the line
        // would stay in service and the second and third raise would not be delivered.
        ASSERT_EQ(VmmSim_RaiseLine(int32_t(kEcpIrq)), 1);
        Settle();
    }
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DELIVERIES), 3) << "the line came again after each";
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_EOIS), 3);
    EXPECT_EQ(EcpStatus().transfersOutstanding, 0u);
}

TEST_F(EcpDriver, EveryRequestOneByteShortIsRefusedAndChangesNothing)
{
    BootEcp(33);
    ASSERT_EQ(ConfigureEcp(1), 0u);
    // Complete and acceptable values that differ from the current ones. Had a short request been
    // taken, the channel read at the end would be 2.
    const EcpConfigRecord config{0x278, 5, 2};
    for (const RequestSize& r : kEcpRequests) {
        SCOPED_TRACE(r.code);
        // At least one byte each, so data() is usable and out[0] exists even for requests without
        // input or output.
        std::vector<uint8_t> in(std::max(r.in, 1u), 0), out(std::max(r.out, 1u), 0xCD);
        std::memcpy(in.data(), &config, std::min<size_t>(in.size(), sizeof config));
        // Starts non-zero so that the 0 checked below must have been written by the call.
        win32::DWORD returned = 77;
        if (r.in) {
            EXPECT_EQ(Ioctl(r.code, in.data(), r.in - 1, out.data(), r.out, &returned), 1u) << "short input";
            EXPECT_EQ(returned, 0u);
        }
        if (r.out) {
            EXPECT_EQ(Ioctl(r.code, in.data(), r.in, out.data(), r.out - 1, &returned), 1u) << "short output";
            EXPECT_EQ(returned, 0u);
            EXPECT_EQ(out[0], 0xCD) << "nothing written";
        }
    }
    EXPECT_EQ(Channel().channel, 1u) << "the configuration stands";
}

} // namespace
} // namespace drivertest
