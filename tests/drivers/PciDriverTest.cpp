// The first-line PCI driver on the simulated machine: slices, counters per
// controller from the shared handler, stops, removal and refused requests.
#include "drivers/win95/pci/Qvvxdpci.h"
#include "tests/drivers/IsaFixture.h"

#include <vector>

namespace drivertest {
namespace {

constexpr uint32_t kPciIrq = 11;
uint32_t PortA(uint32_t card)
{
    // Cards lie 0x100 apart with block B in the upper half: card 1 has A at 0xE100 and B at
    // 0xE180, so the blocks of different cards never overlap.
    return 0xE000 + 0x100 * card;
}
uint32_t PortB(uint32_t card)
{
    return PortA(card) + 0x80;
}

void WritePciValue(const char* name, int64_t v)
{
    WriteDriverValue("QVVXDPCI", name, v);
}

uint32_t ReadPciValue(const char* name)
{
    win32::HKEY key = nullptr;
    uint32_t value = 0;
    // A missing key and a missing value both come back as 0, so a caller can't tell them from a
    // stored 0.
    if (win32::RegOpenKeyEx(win32::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\VxD\\QVVXDPCI", 0,
                            win32::KEY_READ, &key) != 0)
        return 0;
    win32::DWORD type = 0, size = 4;
    win32::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<win32::BYTE*>(&value), &size);
    win32::RegCloseKey(key);
    return value;
}

// Builds on the ISA fixture's handle, Close, TearDown and request helpers, but WriteReg and
// ReadReg here hide the base versions, because the records differ. The usual order is BootPci,
// then Ready, which configures and hooks a controller, then frames raised by the simulator and
// counts read with PciStatus.
class PciDriver : public IsaDriver
{
protected:
    // Register records of this driver carry pointer-sized addresses.
    uint32_t WriteReg(uintptr_t address, uint32_t value, uint32_t size = 1)
    {
        PciRegRecord r{address, value, size};
        return InOut(QVVXD_IOCTL_WRITE_REG, r);
    }
    uint32_t ReadReg(uintptr_t address, uint32_t size, uint32_t* value)
    {
        PciRegRecord r{address, 0, size};
        const uint32_t rc = InOut(QVVXD_IOCTL_READ_REG, r);
        *value = r.value;
        return rc;
    }
    // `cards` controllers put on the machine, each on its own card, all on one line.
    void BootPci(int cards, int64_t controllers = -1, int64_t pages = -1)
    {
        Close();
        VmmSim_Shutdown();
        // With -1 the value is deleted, and the driver has to find the number of controllers by
        // itself.
        WritePciValue("NumControllers", controllers);
        WritePciValue("Npages", pages);
        const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
        {
            // The inner block closes the file before the boot. Its sections count from 1 while the
            // requests and the simulator count from 0, so [Card1] is index 0.
            std::ofstream out(path);
            for (int i = 1; i <= cards; ++i)
                out << "[Card" << i << "]\nDevice=0x801D\n[Controller" << i << "]\nCard=" << i
                    << "\nInterface=20\nMachine=1\n";
        }
        ASSERT_EQ(VmmSim_Boot(path.c_str()), 1);
        device = win32::CreateFile("\\\\.\\QVVXDPCI", win32::GENERIC_READ, 0, nullptr, win32::OPEN_EXISTING,
                                   win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
        ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
    }
    uint32_t ConfigurePci(uint32_t index, uint32_t irq = kPciIrq)
    {
        PciConfigRecord c{PortA(index), 7, 0, PortB(index), irq, index};
        return Ioctl(QVVXD_IOCTL_SET_CONFIG, &c, sizeof c, nullptr, 0);
    }
    uint32_t Hook(uint32_t index)
    {
        PciHookRecord h{0, index};
        return InOut(QVVXD_IOCTL_HOOK_IRQ, h);
    }
    PciSliceRecord Slice(uint32_t index, uint32_t* rc)
    {
        // Asking for the slice is more than a query: it also resets the controller's counts and
        // lifts a stop, so call it before raising frames, not between raising and checking.
        PciSliceRecord r{};
        r.index = index;
        *rc = InOut(QVVXD_IOCTL_GET_DMA_BUFFER, r);
        return r;
    }
    PciStatusRecord PciStatus(uint32_t index, uint32_t clear = 0)
    {
        PciStatusRecord r{};
        r.index = index;
        r.clearFlag = clear;
        // Expects success, so tests of a refused index send the request themselves. A nonzero
        // `clear` resets the frame count after it has been copied to the reply.
        EXPECT_EQ(InOut(QVVXD_IOCTL_GET_STATUS, r), 0u);
        return r;
    }
    // Configured and hooked, its event set every `interval` frames.
    win32::HANDLE Ready(uint32_t index, uint32_t interval = 1)
    {
        EXPECT_EQ(ConfigurePci(index), 0u);
        EXPECT_EQ(Hook(index), 0u);
        const win32::HANDLE event = win32::CreateEvent(1, 0, nullptr);
        // The event record has no index. It goes to the controller named by the request before it,
        // here Hook, so these steps must not be reordered.
        EventRecord e{win32::OpenVxDHandle(event), interval};
        EXPECT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 0u);
        uint32_t rc = 0;
        // Asked last, to start the counts from zero. The caller has to close the returned event.
        Slice(index, &rc);
        return event;
    }
    // A zero wait just polls. The event is manual-reset, so looking doesn't clear it; a test that
    // expects a second signal must call ResetEvent first.
    static bool Signalled(win32::HANDLE event) { return win32::WaitForSingleObject(event, 0) == 0; }
};

TEST_F(PciDriver, SlicesDivideTheBufferAmongTheControllers)
{
    BootPci(3, 3, 4000);
    uint32_t rc = 1;
    const PciSliceRecord s0 = Slice(0, &rc);
    ASSERT_EQ(rc, 0u);
    const PciSliceRecord s2 = Slice(2, &rc);
    ASSERT_EQ(rc, 0u);
    // 4000 / 3 = 1333 pages, with one page left unused. Slice 2 therefore starts 2 * 1333 = 2666
    // pages after slice 0, both physically and linearly.
    EXPECT_EQ(s0.pageCount, 1333u);
    EXPECT_EQ(s2.pageCount, 1333u);
    EXPECT_EQ(s0.word3000, 3000u);
    EXPECT_EQ(s0.word10000, 10000u);
    EXPECT_EQ(s2.physical - s0.physical, 2666u * 4096);
    EXPECT_EQ(s2.linear - s0.linear, uintptr_t(2666) * 4096);
    // The slice is the simulated memory at its physical address.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(s2.linear), VmmSim_Physical(s2.physical, 1333 * 4096));
    Slice(3, &rc);
    EXPECT_EQ(rc, 1u); // beyond the controller count
}

TEST_F(PciDriver, OneControllerHasTheWholeBufferAndIndexTenIsRefusedEverywhere)
{
    BootPci(1, -1, 1000);
    EXPECT_EQ(ReadPciValue("NumControllers"), 1u); // written at boot for the one card
    uint32_t rc = 1;
    EXPECT_EQ(Slice(0, &rc).pageCount, 1000u);
    EXPECT_EQ(rc, 0u);
    EXPECT_EQ(Slice(10, &rc).pageCount, 0u);
    EXPECT_EQ(rc, 1u);
    EXPECT_EQ(ConfigurePci(10), 1u);
    EXPECT_EQ(Hook(10), 1u);
    PciStatusRecord st{};
    st.index = 10;
    EXPECT_EQ(InOut(QVVXD_IOCTL_GET_STATUS, st), 1u);
    // Tag and value are good here, so the index alone can cause the refusal.
    PciCtrlValueRecord v{10, kPciCtrlValueTag, 1};
    EXPECT_EQ(Ioctl(QVVXD_IOCTL_SET_CTRL_VALUE, &v, sizeof v, nullptr, 0), 1u);
}

TEST_F(PciDriver, TwelveControllersAreClampedToTen)
{
    BootPci(1, 12, 4000);
    uint32_t rc = 1;
    // 4000 / 10 = 400 pages. Without the clamp the division would be by 12 and give 333.
    EXPECT_EQ(Slice(9, &rc).pageCount, 400u);
    EXPECT_EQ(rc, 0u);
    Slice(10, &rc);
    EXPECT_EQ(rc, 1u);
}

TEST_F(PciDriver, SignalIntervalsAndTheControllerValueDecideTheFrameSignals)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0, 0);
    // The arguments after the index are the number of frames, of FIFO interrupts and of status
    // errors, then the status bits of those errors, and the number of overruns.
    ASSERT_EQ(VmmSim_PciCardRaise(0, 3, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).frames, 3u);
    EXPECT_FALSE(Signalled(event)); // interval 0: counted, never signalled

    EventRecord e{win32::OpenVxDHandle(event), 1};
    // Registers the same event again with interval 1. The PciStatus call above has made controller
    // 0 the current one.
    ASSERT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 0u);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 1, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_TRUE(Signalled(event));
    win32::ResetEvent(event);

    PciCtrlValueRecord bad{0, 31, 9};
    EXPECT_EQ(Ioctl(QVVXD_IOCTL_SET_CTRL_VALUE, &bad, sizeof bad, nullptr, 0), 1u);
    PciCtrlValueRecord v{0, kPciCtrlValueTag, 5};
    ASSERT_EQ(Ioctl(QVVXD_IOCTL_SET_CTRL_VALUE, &v, sizeof v, nullptr, 0), 0u);
    PciCtrlValueRecord got{0, kPciCtrlValueTag, 0};
    // Just the index and the tag, 8 bytes, are input; the reply needs room for the whole record.
    ASSERT_EQ(Ioctl(QVVXD_IOCTL_GET_CTRL_VALUE, &got, 8, &got, sizeof got), 0u);
    EXPECT_EQ(got.value, 5u);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 2, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_FALSE(Signalled(event)); // value 5: no frame signals
    // 3 + 1 + 2: the controller value holds back the signal, not the counting.
    EXPECT_EQ(PciStatus(0).frames, 6u);
    win32::CloseHandle(event);
}

TEST_F(PciDriver, TheEighthFifoInterruptStopsTheControllerAndSignals)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0, 0);
    // Seven is the last count that must change nothing. Settling and checking here shows that the
    // stop comes from the eighth and not earlier.
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 7, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).fifoInterrupts, 7u);
    EXPECT_EQ(VmmSim_PciCardControl(0) & 0x80, 0x80);
    EXPECT_FALSE(Signalled(event));
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 1, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).fifoInterrupts, 8u);
    EXPECT_EQ(VmmSim_PciCardControl(0) & 0x80, 0); // bit 7 cleared: the card stops
    // The interval is 0, so no frame could have set the event: the signal for a stop doesn't
    // depend on the interval.
    EXPECT_TRUE(Signalled(event));
    // Frames of a stopped controller are acknowledged, not counted; a new slice clears the stop.
    uint32_t rc = 0;
    Slice(0, &rc);
    EXPECT_EQ(PciStatus(0).fifoInterrupts, 0u);
    win32::CloseHandle(event);
}

TEST_F(PciDriver, AnOverrunStopsCountingAndSignals)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0, 0);
    // The overrun arrives together with two frames. How many of them are counted before it is seen
    // isn't fixed, so the test later compares with the count it read rather than with 2.
    ASSERT_EQ(VmmSim_PciCardRaise(0, 2, 0, 0, 0, 1), 1);
    Settle();
    const PciStatusRecord s = PciStatus(0);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_TRUE(Signalled(event));
    ASSERT_EQ(VmmSim_PciCardRaise(0, 3, 0, 0, 0, 0), 1);
    Settle();
    // The three later frames leave the count as it was, since the controller has stopped.
    EXPECT_EQ(PciStatus(0).frames, s.frames);
    win32::CloseHandle(event);
}

TEST_F(PciDriver, TheClearFlagClearsTheFrameCountAfterReadingIt)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 4, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0, 1).frames, 4u);
    EXPECT_EQ(PciStatus(0).frames, 0u);
    // Frames ready for the reader are kept apart from the frame count. Clearing the count leaves
    // them at 4; they go down by RELEASE_FRAME.
    EXPECT_EQ(PciStatus(0).framesReady, 4u);
    win32::CloseHandle(event);
}

TEST_F(PciDriver, ClearAndReleaseActOnTheControllerOfTheLastIndexedRequest)
{
    BootPci(2, 2, 2000);
    const win32::HANDLE e0 = Ready(0), e1 = Ready(1);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 2, 0, 0, 0, 0), 1);
    ASSERT_EQ(VmmSim_PciCardRaise(1, 3, 0, 0, 0, 0), 1);
    Settle();
    // Needed because Ready(1) was the last request with an index. Without it the release and the
    // clear below would go to controller 1.
    PciStatus(0); // controller 0 current
    ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_CLEAR_COUNT1), 0u);
    const PciStatusRecord s1 = PciStatus(1);
    EXPECT_EQ(s1.frames, 3u);
    EXPECT_EQ(s1.framesReady, 3u);
    // Reading controller 1 made that one current, so this read also switches back to 0 before the
    // extra releases. One of its two ready frames was released above, which leaves 1.
    const PciStatusRecord s0 = PciStatus(0);
    EXPECT_EQ(s0.frames, 0u);
    EXPECT_EQ(s0.framesReady, 1u);
    // Extra releases leave 0.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    EXPECT_EQ(PciStatus(0).framesReady, 0u);
    win32::CloseHandle(e0);
    win32::CloseHandle(e1);
}

TEST_F(PciDriver, FramesFinishedWhileMaskedAreCountedOnceEachToTheirOwnController)
{
    BootPci(2, 2, 2000);
    const win32::HANDLE e0 = Ready(0), e1 = Ready(1);
    // With the line masked, both cards flag their frames but the handler can't run, so the count
    // is still 0 after settling.
    ASSERT_EQ(VmmSim_MaskLine(int(kPciIrq), 1), 1);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 5, 0, 0, 0, 0), 1);
    ASSERT_EQ(VmmSim_PciCardRaise(1, 2, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).frames, 0u);
    ASSERT_EQ(VmmSim_MaskLine(int(kPciIrq), 0), 1);
    Settle();
    // One unmasked line has to bring in all the waiting frames, 5 and 2, without mixing the
    // controllers or asking the handlers in vain.
    EXPECT_EQ(PciStatus(0).frames, 5u);
    EXPECT_EQ(PciStatus(1).frames, 2u);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_UNCLAIMED), 0);
    win32::CloseHandle(e0);
    win32::CloseHandle(e1);
}

TEST_F(PciDriver, StatusErrorsAreCountedByKindAndWriteTheIndexPortPairsInTurn)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0, 0);
    // The pairs go to the card's own index-port pair (B+0x18, B+0x19), which keeps them.
    PciIndexPortsRecord ip{PortB(0) + 0x18, 0xB2, 0xB1, 0xA2, 0xA1, 0};
    ASSERT_EQ(InOut(QVVXD_IOCTL_SET_INDEX_PORTS, ip), 0u);
    // 0x48 is 0x40 and 0x08 together, so this single error counts under both kinds. With 0x04 and
    // 0x08 below, the 0x08 count ends at 2 and the others at 1. Settling after each raise keeps
    // the three errors separate.
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 0, 1, 0x48, 0), 1);
    Settle();
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 0, 1, 0x04, 0), 1);
    Settle();
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 0, 1, 0x08, 0), 1);
    Settle();
    const PciStatusRecord s = PciStatus(0);
    EXPECT_EQ(s.status8Errors, 2u);
    EXPECT_EQ(s.status40Errors, 1u);
    EXPECT_EQ(s.status4Errors, 1u);
    // Only the 0x40 and 0x04 errors write a pair, A first, then B.
    uint16_t pairs[4] = {};
    // Three errors, but two pairs: the last one has just 0x08 set. The first error writes A, read
    // back as 0xA1A2, and the second writes B.
    ASSERT_EQ(VmmSim_PciCardIndexPairs(0, pairs, 4), 2);
    EXPECT_EQ(pairs[0], 0xA1A2);
    EXPECT_EQ(pairs[1], 0xB1B2);
    ASSERT_EQ(Plain(QVVXD_IOCTL_CLEAR_COUNT4), 0u);
    EXPECT_EQ(PciStatus(0).status8Errors, 0u);
    win32::CloseHandle(event);
}

TEST_F(PciDriver, ARemovedCardOnASharedLineIsStoppedAndSignalledOnceWhileTheOtherCounts)
{
    BootPci(2, 2, 2000);
    // Interval 0 for the card to be removed, so its event can be set by the stop alone and not by
    // a frame.
    const win32::HANDLE e0 = Ready(0, 0), e1 = Ready(1);
    ASSERT_EQ(VmmSim_RemoveCard(PortA(0)), 1);
    // The removal is noticed when the other card interrupts, because the shared line makes the
    // handler look at both controllers.
    ASSERT_EQ(VmmSim_PciCardRaise(1, 4, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(1).frames, 4u);
    EXPECT_TRUE(Signalled(e0));
    // Cleared so that a second signal for the same removal would show up below.
    win32::ResetEvent(e0);
    ASSERT_EQ(VmmSim_PciCardRaise(1, 2, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(1).frames, 6u);
    EXPECT_FALSE(Signalled(e0)); // once only
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_UNCLAIMED), 0);
    win32::CloseHandle(e0);
    win32::CloseHandle(e1);
}

TEST_F(PciDriver, RegistersOutsideConfiguredBlocksAndBadSizesAreRefused)
{
    BootPci(1);
    uint32_t value = 0;
    EXPECT_EQ(ReadReg(PortB(0) + 8, 1, &value), 1u); // not configured yet
    ASSERT_EQ(ConfigurePci(0), 0u);
    EXPECT_EQ(ReadReg(PortB(0), 1, &value), 0u);
    EXPECT_EQ(value, 0x80u);
    // The size is a code and not a number of bytes. Code 2 is a dword, so this read would cover
    // 0x1E to 0x21 and leave the block.
    EXPECT_EQ(ReadReg(PortB(0) + 0x1E, 2, &value), 1u); // runs past the block
    // Refused for its offset: even a single byte at 0x40 lies past block A.
    EXPECT_EQ(ReadReg(PortA(0) + 0x40, 0, &value), 1u);
    EXPECT_EQ(ReadReg(PortB(0), 6, &value), 1u);
    // A port byte reads sign-extended.
    ASSERT_EQ(WriteReg(PortB(0), 0x80, 0), 0u);
    EXPECT_EQ(ReadReg(PortB(0), 0, &value), 0u);
    // The byte 0x80 has its top bit set, so it widens to 0xFFFFFF80. Memory bytes are
    // zero-extended instead.
    EXPECT_EQ(value, 0xFFFFFF80u);
    ASSERT_EQ(Hook(0), 0u);
    // Differs from the working configuration in its line, 12 in place of 11. A hooked controller
    // must keep the line its handler is on.
    PciConfigRecord moved{PortA(0), 0, 0, PortB(0), 12, 0};
    EXPECT_EQ(Ioctl(QVVXD_IOCTL_SET_CONFIG, &moved, sizeof moved, nullptr, 0), 1u); // hooked
    for (uint32_t code : {0x9003u, 0xA002u, 0xB005u})
        EXPECT_EQ(Plain(code), 1u);
    VersionRecord v{};
    ASSERT_EQ(Out(QVVXD_IOCTL_GET_VERSION, v), 0u);
    EXPECT_EQ(v.version, 37u);
}

TEST_F(PciDriver, EveryRequestWithAShortBufferAnswersOneAndChangesNothing)
{
    BootPci(1);
    ASSERT_EQ(ConfigurePci(0), 0u);
    // Driven by the driver's own table of requests, so an entry added there is tested here without
    // further work.
    for (const RequestSize& r : kPciRequests) {
        // A request without buffers has no size that could be too short.
        if (!r.in && !r.out) continue;
        SCOPED_TRACE(r.code);
        // Filled with 0xCD so that a write by a refused request can be seen. The spare bytes keep
        // the vectors from being empty when a size is 0.
        std::vector<uint8_t> in(r.in + 8, 0), out(r.out + 8, 0xCD);
        // Index 0, tag 30, a valid event: only the size is wrong.
        if (r.in >= 8) {
            std::memcpy(in.data() + 4, &kPciCtrlValueTag, 4);
            const uint32_t one = 1;
            std::memcpy(in.data(), &one, 4);
        }
        if (r.in) {
            // Starts at 99 to prove that the refusal really sets the returned size to 0.
            win32::DWORD returned = 99;
            EXPECT_EQ(Ioctl(r.code, in.data(), r.in - 1, out.data(), r.out, &returned), 1u);
            EXPECT_EQ(returned, 0u);
        }
        if (r.out) {
            EXPECT_EQ(Ioctl(r.code, in.data(), r.in, out.data(), r.out - 1), 1u);
            EXPECT_EQ(out[0], 0xCD);
        }
    }
    EXPECT_EQ(PciStatus(0).frames, 0u);
}

} // namespace
} // namespace drivertest

namespace drivertest {
namespace {

// The card's bus master over a slice of four frame slots.
class PciRing : public PciDriver
{
protected:
    // Four frames of 65536 bytes are 262144 bytes, exactly the 64 pages the ring tests boot with.
    // Change one and the other must follow.
    static constexpr uint32_t kFrame = 65536, kSlots = 4;
    void StartCard(const PciSliceRecord& slice)
    {
        // Start address, ring bytes and frame bytes go in first, and the run register last, so the
        // card never starts on a half-written ring. The ports must be configured beforehand or the
        // writes are refused.
        ASSERT_EQ(WriteReg(PortA(0) + 0, slice.physical, 2), 0u);
        ASSERT_EQ(WriteReg(PortA(0) + 4, kSlots * kFrame, 2), 0u);
        ASSERT_EQ(WriteReg(PortA(0) + 8, kFrame, 2), 0u);
        ASSERT_EQ(WriteReg(PortA(0) + 0x10, 1, 2), 0u);
    }
};

TEST_F(PciRing, ThreeTimesRoundTheSliceWithAReaderReleasingCountsEveryFrame)
{
    BootPci(1, 1, 64);
    const win32::HANDLE event = Ready(0);
    uint32_t rc = 1;
    const PciSliceRecord slice = Slice(0, &rc);
    ASSERT_EQ(rc, 0u);
    // A camera that sends a frame only once a slot is free.
    GatedCamera camera;
    // Four frames at first, one for each slot. The camera holds back the fifth until the reader
    // has freed a slot.
    camera.limit = kSlots * kFrame;
    const VmmCameraFeed feed = camera.Feed();
    ASSERT_EQ(VmmCard_ConnectCamera(PortA(0), &feed), 1);
    StartCard(slice);
    const uint32_t frames = 3 * kSlots;
    for (uint32_t n = 0; n < frames; ++n) {
        // Waits at most 5000 sleeps for the next frame; the assertion below then reports which
        // frame never came.
        for (int i = 0; i < 5000 && PciStatus(0).framesReady == 0; ++i)
            win32::Sleep(1);
        ASSERT_GT(PciStatus(0).framesReady, 0u) << "frame " << n;
        const auto* words = reinterpret_cast<const uint32_t*>(slice.linear + (n % kSlots) * kFrame);
        // Frame n lies in slot n % 4 and continues the camera's stream. Frame 5 is in slot 1,
        // starts with 5 * 16384 = 81920 and ends with 98303, so a lost or repeated frame shows in
        // its words.
        EXPECT_EQ(words[0], n * kFrame / 4);
        EXPECT_EQ(words[kFrame / 4 - 1], (n + 1) * kFrame / 4 - 1);
        ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
        // The reader tells both sides: the driver takes one release at a time, while the card's
        // register takes the running total. Without this write the card would still see its slots
        // as full.
        ASSERT_EQ(WriteReg(PortA(0) + 0xC, n + 1, 2), 0u);
        // Raised after the release, so new data can't reach a full ring. It happens for n = 0 to
        // 7, which brings the camera from 4 to 12 frames in all.
        if (n + kSlots < frames) camera.limit += kFrame;
    }
    // The card is stopped and the camera disconnected before the final checks, because the feed
    // points to a local object that ends with the test.
    ASSERT_EQ(WriteReg(PortA(0) + 0x10, 0, 2), 0u);
    ASSERT_EQ(VmmCard_ConnectCamera(PortA(0), nullptr), 1);
    Settle();
    const PciStatusRecord s = PciStatus(0);
    EXPECT_EQ(s.frames, frames);
    EXPECT_EQ(s.overruns, 0u);
    win32::CloseHandle(event);
}

TEST_F(PciRing, WithoutReleasesTheOverrunStopsAndSignalsOnce)
{
    BootPci(1, 1, 64);
    const win32::HANDLE event = Ready(0, 0);
    uint32_t rc = 1;
    const PciSliceRecord slice = Slice(0, &rc);
    StartCard(slice);
    Settle();
    const PciStatusRecord s = PciStatus(0);
    // Frames still flagged when the overrun is seen are acknowledged, not counted.
    EXPECT_GE(s.frames, 1u);
    // Nothing is released, so the four slots are all the card can fill, and the next frame is the
    // overrun.
    EXPECT_LE(s.frames, kSlots);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_TRUE(Signalled(event));
    // Interval 0 rules out frame signals, so the single event set on the whole machine is the one
    // for the stop.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_SET_WIN32), 1);
    EXPECT_EQ(VmmSim_PciCardFrames(0), int64_t(kSlots));
    win32::CloseHandle(event);
}

} // namespace
} // namespace drivertest

namespace drivertest {
namespace {

// The card's memory-mapped blocks: A, B and a third block, at its machine window.
constexpr uint32_t kMemA = 0xFE000000u, kMemB = kMemA + 0x100, kMemC = kMemA + 0x200;

// Reaches the same card through mapped memory. A successful Map moves register access and the
// interrupt handler from ports to the mapped blocks, and it has to come before the controller is
// configured and hooked.
class PciMemory : public PciRing
{
protected:
    uint32_t Map(uint32_t a, uint32_t b, uint32_t c, PciMapRecord* out = nullptr)
    {
        // The record works both ways: it goes in with the machine addresses of the three blocks
        // and comes back with the addresses to use in register requests.
        PciMapRecord r{{a, b, c}};
        const uint32_t rc = InOut(QVVXD_IOCTL_MAP_REGISTERS, r);
        if (out) *out = r;
        return rc;
    }
    // Frames the card flags, counted through whatever the handler reaches the card by.
    uint32_t CountedAfterRaising(uint32_t frames)
    {
        const uint32_t before = PciStatus(0).frames;
        EXPECT_EQ(VmmSim_PciCardRaise(0, frames, 0, 0, 0, 0), 1);
        Settle();
        // A difference, so it also works when frames were counted before.
        return PciStatus(0).frames - before;
    }
};

TEST_F(PciMemory, MappedBlocksCarryTheRegistersAndTheHandlerReadsThroughThem)
{
    BootPci(1, 1, 64);
    PciMapRecord m{};
    ASSERT_EQ(Map(kMemA, kMemB, kMemC, &m), 0u);
    ASSERT_NE(m.block[0], 0u);
    ASSERT_NE(m.block[1], 0u);
    uint32_t value = 0;
    // Size codes 3 and 5 are the byte and dword of memory, as 0 and 2 are for ports.
    ASSERT_EQ(WriteReg(m.block[0] + 8, 4096, 5), 0u); // the card's frame bytes, through memory
    ASSERT_EQ(ReadReg(m.block[0] + 8, 5, &value), 0u);
    EXPECT_EQ(value, 4096u);
    ASSERT_EQ(ReadReg(m.block[1] + kPciControl, 3, &value), 0u);
    EXPECT_LE(value, 0xFFu) << "memory bytes read zero-extended";
    EXPECT_EQ(ReadReg(m.block[0] + 0x40, 5, &value), 1u) << "past block A";
    // A dword at 0x1E ends at 0x21, beyond the block, although its first byte is still inside.
    EXPECT_EQ(ReadReg(m.block[2] + 0x1E, 5, &value), 1u) << "a dword past the third block";
    EXPECT_EQ(ReadReg(PortA(0) + 8, 2, &value), 1u) << "ports are closed in memory mode";
    // The controller's bases are the mapped addresses now, not ports.
    EXPECT_EQ(ConfigurePci(0), 1u);
    PciConfigRecord c{m.block[0], 7, 0, m.block[1], kPciIrq, 0};
    ASSERT_EQ(Ioctl(QVVXD_IOCTL_SET_CONFIG, &c, sizeof c, nullptr, 0), 0u);
    ASSERT_EQ(Hook(0), 0u);
    EXPECT_EQ(Map(kMemA, kMemB, kMemC), 1u) << "no new mapping under a hooked controller";
    EXPECT_EQ(CountedAfterRaising(3), 3u);
}

TEST_F(PciMemory, AFailingSecondMappingAnswersOneAndInterruptsStillGoThroughPorts)
{
    BootPci(1, 1, 64);
    PciMapRecord m{};
    // The first block is good and the second isn't on the card, so the driver fails halfway. The
    // checks below show that nothing of the first mapping remains in use.
    EXPECT_EQ(Map(kMemA, 0x12345000u, kMemC, &m), 1u);
    EXPECT_EQ(Map(kMemA, kMemB, 0x10000u + kMemC), 1u) << "a third block beyond the card";
    // Comes after the failing mappings on purpose: with a hooked controller they would be refused
    // for that reason alone.
    const win32::HANDLE event = Ready(0); // by ports
    uint32_t value = 0;
    EXPECT_EQ(ReadReg(PortA(0) + 8, 2, &value), 0u) << "still in port mode";
    EXPECT_EQ(ReadReg(m.block[0] + 8, 5, &value), 1u) << "nothing mapped";
    EXPECT_EQ(CountedAfterRaising(2), 2u);
    win32::CloseHandle(event);
}

class PciLocks : public PciDriver
{
protected:
    // LOCK_USER_BUFFER with room for `room` entries; the reply's entries.
    uint32_t Lock(const void* buffer, uint32_t bytes, uint32_t room, std::vector<PciRegion>* entries = nullptr,
                  uint32_t index = 0)
    {
        // A header followed by the entries. The zero fill means that a refusal which writes
        // nothing reads as no entries.
        std::vector<uint8_t> reply(sizeof(PciLockRecord) + size_t(room) * sizeof(PciRegion), 0);
        PciLockRecord r{index, 0, reinterpret_cast<uintptr_t>(buffer), bytes, 0};
        const uint32_t rc = Ioctl(QVVXD_IOCTL_LOCK_USER_BUFFER, &r, sizeof r, reply.data(), uint32_t(reply.size()));
        PciLockRecord out{};
        std::memcpy(&out, reply.data(), sizeof out);
        if (entries) {
            entries->resize(out.entryCount);
            std::memcpy(entries->data(), reply.data() + sizeof out, size_t(out.entryCount) * sizeof(PciRegion));
        }
        return rc;
    }
};

TEST_F(PciLocks, AOneMegabyteBufferIsDescribedByItsPagesAndTheCardWritesIntoIt)
{
    BootPci(1, 1, 64);
    const int64_t before = VmmSim_Counter(VMM_COUNT_LOCKED_PAGES);
    std::vector<uint8_t> storage((1u << 20) + 4096);
    // Rounds up to a page boundary, 0x5010 to 0x6000 for example. The extra page in `storage`
    // leaves room for the shift.
    uint8_t* buffer = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(storage.data()) + 4095) & ~uintptr_t(4095));
    std::vector<PciRegion> entries;
    ASSERT_EQ(Lock(buffer, 1u << 20, 64, &entries), 0u);
    ASSERT_FALSE(entries.empty());
    uint64_t total = 0;
    for (const PciRegion& e : entries) {
        // Each region starts on a page, and together they cover the buffer exactly. 256 pages fit
        // into 64 entries because neighbouring physical pages share one.
        EXPECT_EQ(e.physical % 4096, 0u);
        total += e.bytes;
    }
    EXPECT_EQ(total, 1u << 20);
    // Exactly 256 because the buffer is aligned; an unaligned megabyte would touch 257 pages.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES) - before, 256);
    // The card's bus master writes a frame at the first region: it lands in the caller's buffer.
    ASSERT_EQ(ConfigurePci(0), 0u);
    GatedCamera camera;
    // One frame of a page and no more. The first region is sure to hold just one page, so a second
    // frame might land outside it.
    camera.limit = 4096;
    const VmmCameraFeed feed = camera.Feed();
    ASSERT_EQ(VmmCard_ConnectCamera(PortA(0), &feed), 1);
    ASSERT_EQ(WriteReg(PortA(0) + 0, entries[0].physical, 2), 0u);
    ASSERT_EQ(WriteReg(PortA(0) + 4, 2 * 4096, 2), 0u);
    ASSERT_EQ(WriteReg(PortA(0) + 8, 4096, 2), 0u);
    // Bit 7 of the control register lets the card run; it is the bit the driver clears to stop a
    // controller.
    ASSERT_EQ(WriteReg(PortB(0) + kPciControl, 0x80, 2), 0u);
    ASSERT_EQ(WriteReg(PortA(0) + 0x10, 1, 2), 0u);
    // The card counts the frame after writing it: read the buffer only then.
    for (int i = 0; i < 2000 && VmmSim_Counter(VMM_COUNT_CARD_BLOCKS) < 1; ++i)
        win32::Sleep(1);
    ASSERT_EQ(WriteReg(PortA(0) + 0x10, 0, 2), 0u);
    ASSERT_EQ(VmmCard_ConnectCamera(PortA(0), nullptr), 1);
    Settle();
    // The last dword of the page: byte offset 4092 / 4 = 1023, so the whole frame arrived.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(buffer)[1023], 1023u);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
}

TEST_F(PciLocks, RelockPartialLockShortReplyAndCloseLeaveNoPagesLocked)
{
    BootPci(2, 2, 64);
    const int64_t base = VmmSim_Counter(VMM_COUNT_LOCKED_PAGES);
    std::vector<uint8_t> a(1u << 20), b(64u << 10);
    ASSERT_EQ(Lock(a.data(), uint32_t(a.size()), 64), 0u);
    const int64_t one = VmmSim_Counter(VMM_COUNT_LOCKED_PAGES) - base;
    // At least 256, since a vector needn't start on a page boundary and may touch one page more.
    EXPECT_GE(one, 256);
    ASSERT_EQ(Lock(b.data(), uint32_t(b.size()), 64), 0u) << "a new lock of the same controller";
    // 64 KB are 16 pages, or 17 if unaligned. A larger number would mean that the first megabyte
    // is still locked.
    EXPECT_LE(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES) - base, 17) << "the earlier lock was undone";
    // More than the machine's free memory: nothing stays locked, no entries.
    std::vector<uint8_t> huge(63u << 20);
    // Starts with a dummy entry, so an empty result proves that the reply was read and named no
    // regions.
    std::vector<PciRegion> entries{{1, 1}};
    EXPECT_EQ(Lock(huge.data(), uint32_t(huge.size()), 64, &entries), 1u);
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), base) << "the earlier lock went first, the partial one after";
    // A reply without room for the entries.
    EXPECT_EQ(Lock(a.data(), uint32_t(a.size()), 0), 1u);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), base);
    EXPECT_EQ(Lock(nullptr, 4096, 4), 1u);
    // Two controllers locked, then the opener goes.
    ASSERT_EQ(Lock(a.data(), uint32_t(a.size()), 64, nullptr, 0), 0u);
    ASSERT_EQ(Lock(b.data(), uint32_t(b.size()), 64, nullptr, 1), 0u);
    EXPECT_GT(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), base);
    // No unlock request is sent: closing the handle must release the pages. TearDown closes again,
    // which then does nothing.
    Close();
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), base);
}

} // namespace
} // namespace drivertest
