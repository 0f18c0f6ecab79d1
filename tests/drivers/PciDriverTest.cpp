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
    if (win32::RegOpenKeyEx(win32::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\VxD\\QVVXDPCI", 0,
                            win32::KEY_READ, &key) != 0)
        return 0;
    win32::DWORD type = 0, size = 4;
    win32::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<win32::BYTE*>(&value), &size);
    win32::RegCloseKey(key);
    return value;
}

class PciDriver : public IsaDriver
{
protected:
    // `cards` controllers put on the machine, each on its own card, all on one line.
    void BootPci(int cards, int64_t controllers = -1, int64_t pages = -1)
    {
        Close();
        VmmSim_Shutdown();
        WritePciValue("NumControllers", controllers);
        WritePciValue("Npages", pages);
        const std::string path = lumetra::test::MakeTempDir("hw") + "/SimulatedHardware.ini";
        {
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
        EXPECT_EQ(InOut(QVVXD_IOCTL_GET_STATUS, r), 0u);
        return r;
    }
    // Configured and hooked, its event set every `interval` frames.
    win32::HANDLE Ready(uint32_t index, uint32_t interval = 1)
    {
        EXPECT_EQ(ConfigurePci(index), 0u);
        EXPECT_EQ(Hook(index), 0u);
        const win32::HANDLE event = win32::CreateEvent(1, 0, nullptr);
        EventRecord e{win32::OpenVxDHandle(event), interval};
        EXPECT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 0u);
        uint32_t rc = 0;
        Slice(index, &rc);
        return event;
    }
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
    PciCtrlValueRecord v{10, kPciCtrlValueTag, 1};
    EXPECT_EQ(Ioctl(QVVXD_IOCTL_SET_CTRL_VALUE, &v, sizeof v, nullptr, 0), 1u);
}

TEST_F(PciDriver, TwelveControllersAreClampedToTen)
{
    BootPci(1, 12, 4000);
    uint32_t rc = 1;
    EXPECT_EQ(Slice(9, &rc).pageCount, 400u);
    EXPECT_EQ(rc, 0u);
    Slice(10, &rc);
    EXPECT_EQ(rc, 1u);
}

TEST_F(PciDriver, SignalIntervalsAndTheControllerValueDecideTheFrameSignals)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0, 0);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 3, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).frames, 3u);
    EXPECT_FALSE(Signalled(event)); // interval 0: counted, never signalled

    EventRecord e{win32::OpenVxDHandle(event), 1};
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
    ASSERT_EQ(Ioctl(QVVXD_IOCTL_GET_CTRL_VALUE, &got, 8, &got, sizeof got), 0u);
    EXPECT_EQ(got.value, 5u);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 2, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_FALSE(Signalled(event)); // value 5: no frame signals
    EXPECT_EQ(PciStatus(0).frames, 6u);
    win32::CloseHandle(event);
}

TEST_F(PciDriver, TheEighthFifoInterruptStopsTheControllerAndSignals)
{
    BootPci(1);
    const win32::HANDLE event = Ready(0, 0);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 7, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).fifoInterrupts, 7u);
    EXPECT_EQ(VmmSim_PciCardControl(0) & 0x80, 0x80);
    EXPECT_FALSE(Signalled(event));
    ASSERT_EQ(VmmSim_PciCardRaise(0, 0, 1, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).fifoInterrupts, 8u);
    EXPECT_EQ(VmmSim_PciCardControl(0) & 0x80, 0); // bit 7 cleared: the card stops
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
    ASSERT_EQ(VmmSim_PciCardRaise(0, 2, 0, 0, 0, 1), 1);
    Settle();
    const PciStatusRecord s = PciStatus(0);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_TRUE(Signalled(event));
    ASSERT_EQ(VmmSim_PciCardRaise(0, 3, 0, 0, 0, 0), 1);
    Settle();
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
    PciStatus(0); // controller 0 current
    ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_CLEAR_COUNT1), 0u);
    const PciStatusRecord s1 = PciStatus(1);
    EXPECT_EQ(s1.frames, 3u);
    EXPECT_EQ(s1.framesReady, 3u);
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
    ASSERT_EQ(VmmSim_MaskLine(int(kPciIrq), 1), 1);
    ASSERT_EQ(VmmSim_PciCardRaise(0, 5, 0, 0, 0, 0), 1);
    ASSERT_EQ(VmmSim_PciCardRaise(1, 2, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(0).frames, 0u);
    ASSERT_EQ(VmmSim_MaskLine(int(kPciIrq), 0), 1);
    Settle();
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
    const win32::HANDLE e0 = Ready(0, 0), e1 = Ready(1);
    ASSERT_EQ(VmmSim_RemoveCard(PortA(0)), 1);
    ASSERT_EQ(VmmSim_PciCardRaise(1, 4, 0, 0, 0, 0), 1);
    Settle();
    EXPECT_EQ(PciStatus(1).frames, 4u);
    EXPECT_TRUE(Signalled(e0));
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
    EXPECT_EQ(ReadReg(PortB(0) + 0x1E, 2, &value), 1u); // runs past the block
    EXPECT_EQ(ReadReg(PortA(0) + 0x40, 0, &value), 1u);
    EXPECT_EQ(ReadReg(PortB(0), 6, &value), 1u);
    // A port byte reads sign-extended.
    ASSERT_EQ(WriteReg(PortB(0), 0x80, 0), 0u);
    EXPECT_EQ(ReadReg(PortB(0), 0, &value), 0u);
    EXPECT_EQ(value, 0xFFFFFF80u);
    ASSERT_EQ(Hook(0), 0u);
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
    for (const RequestSize& r : kPciRequests) {
        if (!r.in && !r.out) continue;
        SCOPED_TRACE(r.code);
        std::vector<uint8_t> in(r.in + 8, 0), out(r.out + 8, 0xCD);
        // Index 0, tag 30, a valid event: only the size is wrong.
        if (r.in >= 8) {
            std::memcpy(in.data() + 4, &kPciCtrlValueTag, 4);
            const uint32_t one = 1;
            std::memcpy(in.data(), &one, 4);
        }
        if (r.in) {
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
    static constexpr uint32_t kFrame = 65536, kSlots = 4;
    void StartCard(const PciSliceRecord& slice)
    {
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
    camera.limit = kSlots * kFrame;
    const VmmCameraFeed feed = camera.Feed();
    ASSERT_EQ(VmmCard_ConnectCamera(PortA(0), &feed), 1);
    StartCard(slice);
    const uint32_t frames = 3 * kSlots;
    for (uint32_t n = 0; n < frames; ++n) {
        for (int i = 0; i < 5000 && PciStatus(0).framesReady == 0; ++i)
            win32::Sleep(1);
        ASSERT_GT(PciStatus(0).framesReady, 0u) << "frame " << n;
        const auto* words = reinterpret_cast<const uint32_t*>(slice.linear + (n % kSlots) * kFrame);
        EXPECT_EQ(words[0], n * kFrame / 4);
        EXPECT_EQ(words[kFrame / 4 - 1], (n + 1) * kFrame / 4 - 1);
        ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
        ASSERT_EQ(WriteReg(PortA(0) + 0xC, n + 1, 2), 0u);
        if (n + kSlots < frames) camera.limit += kFrame;
    }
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
    EXPECT_LE(s.frames, kSlots);
    EXPECT_EQ(s.overruns, 1u);
    EXPECT_TRUE(Signalled(event));
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_SET_WIN32), 1);
    EXPECT_EQ(VmmSim_PciCardFrames(0), int64_t(kSlots));
    win32::CloseHandle(event);
}

} // namespace
} // namespace drivertest
