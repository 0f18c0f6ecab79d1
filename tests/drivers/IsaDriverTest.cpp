// The ISA driver through CreateFile and DeviceIoControl on the simulated
// machine: buffer and page count, ring layouts and wrapping, interrupts held
// while masked, errors, a card that goes away, and requests with short buffers.
#include "tests/drivers/IsaFixture.h"

#include <dlfcn.h>

#include <thread>
#include <vector>

namespace drivertest {
namespace {

// Drives the ISA driver through whole runs and compares its answers with the simulated card's own
// record of each DMA transfer. A usual test boots a machine, configures and hooks the driver,
// starts a ring, lets the card run and settles before it reads anything. A camera with a byte
// limit makes the number of frames exact and marks each with its place in the stream, so order and
// position can be checked in the buffer itself. Status reads are not neutral: each one resets the
// count of frames since the last.
struct Transfer
{
    uint32_t address, bytes, channel;
    bool operator==(const Transfer&) const = default;
};

// Asks for the count first, with no buffer, and then fetches that many records of three words
// each. A negative count is taken as 0, so the result is then empty.
std::vector<Transfer> CardTransfers()
{
    const int32_t n = VmmSim_CardTransfers(kPort, nullptr, 0);
    std::vector<uint32_t> raw(size_t(std::max(n, 0)) * 3);
    VmmSim_CardTransfers(kPort, raw.data(), n);
    std::vector<Transfer> t;
    for (size_t i = 0; i + 2 < raw.size(); i += 3)
        t.push_back({raw[i], raw[i + 1], raw[i + 2]});
    return t;
}

// ---- frame and buffer -------------------------------------------------------------------

TEST_F(IsaDriver, OnePageMapsOnePageAndLeavesNoRing)
{
    Boot(1);
    uint32_t rc = 1;
    const DmaBufferRecord b = Buffer(&rc);
    ASSERT_EQ(rc, 0u);
    EXPECT_EQ(b.pageCount, 1u);
    ASSERT_NE(b.linear, 0u);
    std::memset(reinterpret_cast<void*>(b.linear), 0x5A, 4096); // the whole page is the caller's
    ASSERT_EQ(Configure(), 0u);
    // The page is mapped and usable, but no block for a ring is left, so the start is refused
    // although the configuration was accepted.
    EXPECT_EQ(Start(40000, 3), 1u);
    EXPECT_EQ(Status().transfersInRing, 0u);
}

TEST_F(IsaDriver, PageCountWrittenUnderTheEnvironmentKeyCountsFromTheNextBoot)
{
    Boot(2049);
    EXPECT_EQ(Buffer().pageCount, 2049u);
    // The Environment dialog writes the key in its own spelling.
    win32::HKEY key = nullptr;
    // Registry key names ignore case, so this opens the key the driver reads in spite of the
    // different spelling.
    ASSERT_EQ(win32::RegCreateKeyEx(win32::HKEY_LOCAL_MACHINE,
                                    "System\\CurrentControlset\\Services\\vxd\\qvvxdisa", 0, nullptr, 0,
                                    win32::KEY_ALL_ACCESS, nullptr, &key, nullptr),
              0);
    const uint32_t pages = 40;
    win32::RegSetValueEx(key, "Npages", 0, win32::REG_DWORD, reinterpret_cast<const win32::BYTE*>(&pages), 4);
    win32::RegCloseKey(key);
    // Writes the registry out before the machine goes down, so that the next boot finds the new
    // value.
    win32::RegFlushAll();
    EXPECT_EQ(Buffer().pageCount, 2049u) << "the buffer is allocated at boot only";
    Close();
    VmmSim_Shutdown();
    // Boots directly instead of through Boot, which takes a page count of its own: the 40 written
    // above has to be what the driver finds.
    ASSERT_EQ(VmmSim_Boot(HardwareFile(true).c_str()), 1);
    device = win32::CreateFile("\\\\.\\QVVXDISA", 0, 0, nullptr, win32::OPEN_EXISTING, 0, 0);
    ASSERT_NE(device, win32::INVALID_HANDLE_VALUE);
    const DmaBufferRecord b = Buffer();
    EXPECT_EQ(b.pageCount, 40u);
    EXPECT_EQ(b.physical % 0x20000, 0u) << "128 KB boundary";
    // Forty pages are 0x28000 bytes. The whole buffer, not only its start, must be in reach of
    // 24-bit ISA DMA addresses.
    EXPECT_LE(b.physical + 40 * 4096, 16u << 20) << "below 16 MB";
}

TEST_F(IsaDriver, RepeatedBufferRequestsAnswerTheSameAddresses)
{
    Boot();
    const DmaBufferRecord a = Buffer(), b = Buffer();
    EXPECT_EQ(a.pageCount, kIsaDefaultPages) << "without a value the static count stands";
    EXPECT_EQ(a.linear, b.linear);
    EXPECT_EQ(a.physical, b.physical);
    // Two requests were answered, yet the locked pages equal one buffer: repeating the request
    // locks nothing more.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_LOCKED_PAGES), int64_t(kIsaDefaultPages));
}

TEST_F(IsaDriver, BadEventUnknownCodesAndCloseAnswerOne)
{
    Boot();
    // A handle of 0 is no event. The request is refused and the record comes back with its handle
    // still 0.
    EventRecord e{0, 1};
    EXPECT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 1u);
    EXPECT_EQ(e.ring0Event, 0u);
    EXPECT_EQ(Plain(0x1234), 1u);
    EXPECT_EQ(Plain(0xFFFFFFFFu), 1u);
    VersionRecord v{};
    EXPECT_EQ(Out(QVVXD_IOCTL_GET_VERSION, v), 0u);
    EXPECT_EQ(v.version, 10u);
}

TEST_F(IsaDriver, WithoutABufferNothingIsMappedAndNoRingStarts)
{
    struct Case
    {
        const char* what;
        int64_t pages;
        bool card;
    };
    // Three ways to end up without a buffer. 5000 pages are 20,480,000 bytes, more than the
    // 16,777,216 below 16 MB.
    for (const Case& c : {Case{"dynamic load (no card at boot)", -1, false}, Case{"no pages", 0, true},
                          Case{"more pages than fit below 16 MB", 5000, true}}) {
        SCOPED_TRACE(c.what);
        Boot(c.pages, c.card);
        // Starts at 0, the success code, so the 1 must come from the request.
        uint32_t rc = 0;
        Buffer(&rc);
        EXPECT_EQ(rc, 1u);
        // Configuring works without a buffer, which pins the refusal of Start on the missing
        // memory and not on missing settings.
        ASSERT_EQ(Configure(), 0u);
        EXPECT_EQ(Start(40000, 3), 1u);
        EXPECT_EQ(Status().transfersInRing, 0u);
    }
}

TEST_F(IsaDriver, EachDescriptionBlockIsItsModulesOnlyExportWithItsNameAndVersion)
{
    // One machine with the three cards of the first line, so every driver loads statically.
    Boot(-1, true,
         "[ECPPort]\nPort=0x378\nIRQ=7\nDMA=3\n[Card1]\nDevice=0x801D\n[Controller1]\nCard=1\n"
         "Interface=20\nMachine=1\n");
    struct Case
    {
        // The module, its exported symbol and the device are named apart: the ECP module exports
        // QVVXECP_DDB but answers as QVVXDECP. The version is major times ten plus minor, so 3 and
        // 7 give 37.
        const char *module, *block, *device;
        uint8_t major, minor;
        uint32_t version;
    };
    std::string ecpModule;
    for (const Case& c : {Case{"libqvvxdisa.so", "QVVXDISA_DDB", "QVVXDISA", 1, 0, 10},
                          Case{"libqvvxecp.so", "QVVXECP_DDB", "QVVXDECP", 1, 0, 10},
                          Case{"libqvvxdpci.so", "QVVXDPCI_DDB", "QVVXDPCI", 3, 7, 37}}) {
        SCOPED_TRACE(c.device);
        // RTLD_NOLOAD gives a handle only if the module is already in the process, so a non-null
        // result shows that the booted machine loaded it.
        void* m = dlopen(c.module, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(m, nullptr);
        const auto* ddb = static_cast<const vmm::DeviceDescriptionBlock*>(dlsym(m, c.block));
        ASSERT_NE(ddb, nullptr);
        // The name field is eight characters with no terminator, so the length has to be given.
        EXPECT_EQ(std::string(ddb->name, 8), c.device)
            << "the device name, written in to ask the registry path";
        EXPECT_EQ(ddb->sdkVersion, 0x400u);
        EXPECT_EQ(ddb->deviceId, vmm::UNDEFINED_DEVICE_ID);
        EXPECT_EQ(ddb->majorVersion, c.major);
        EXPECT_EQ(ddb->minorVersion, c.minor);
        EXPECT_EQ(ddb->initOrder, vmm::UNDEFINED_INIT_ORDER);
        // The driver's state sits in an unnamed namespace under this mangled name. It must not be
        // found among the module's exports.
        EXPECT_EQ(dlsym(m, "_ZN12_GLOBAL__N_17g_stateE"), nullptr);
        Dl_info info{};
        // Remembers the path of the loaded file, because the module is opened again below when the
        // machine no longer holds it.
        if (std::string(c.device) == "QVVXDECP" && dladdr(ddb, &info) && info.dli_fname)
            ecpModule = info.dli_fname;
        // Even with RTLD_NOLOAD, dlopen takes a reference. Kept, it would hold the module in
        // memory past the shutdown, and the later dlopen would see the changed name instead of a
        // fresh block.
        dlclose(m);

        const win32::HANDLE h =
            win32::CreateFile((std::string("\\\\.\\") + c.device).c_str(), win32::GENERIC_READ, 0, nullptr,
                              win32::OPEN_EXISTING, win32::FILE_FLAG_DELETE_ON_CLOSE, 0);
        ASSERT_NE(h, win32::INVALID_HANDLE_VALUE);
        VersionRecord v{};
        EXPECT_TRUE(
            win32::DeviceIoControl(h, QVVXD_IOCTL_GET_VERSION, nullptr, 0, &v, sizeof v, nullptr, nullptr));
        EXPECT_EQ(v.version, c.version);
        win32::CloseHandle(h);
    }

    // Before the machine loads it, the ECP block carries its module's name.
    ASSERT_FALSE(ecpModule.empty());
    Close();
    VmmSim_Shutdown();
    void* m = dlopen(ecpModule.c_str(), RTLD_NOW);
    ASSERT_NE(m, nullptr);
    const auto* ddb = static_cast<const vmm::DeviceDescriptionBlock*>(dlsym(m, "QVVXECP_DDB"));
    ASSERT_NE(ddb, nullptr);
    // As built, the name is padded with a blank to eight characters. The running machine showed
    // QVVXDECP in the same field.
    EXPECT_EQ(std::string(ddb->name, 8), "QVVXECP ");
    dlclose(m);
}

// ---- layouts ----------------------------------------------------------------------------

struct LayoutCase
{
    uint32_t frame;
    int64_t pages;
    // Worked for 40000: three frames take 120000 of a 131072-byte block, leaving 11072 as slack,
    // and 64 blocks hold 192 frames in one transfer each. A frame of 0x30000 needs a whole and a
    // partial block, so 64 blocks hold 32 frames in 64 transfers.
    uint32_t layout, perBlock, partial, slack, framesInRing, transfersInRing;
};

// The transfer sequence the card must see: each frame in whole 128 KB blocks
// (several blocks per frame) or in frame slots of a block, from the buffer's start.
std::vector<Transfer> Expected(const LayoutCase& c, uint32_t base, uint32_t count)
{
    std::vector<Transfer> t;
    for (uint32_t i = 0; i < count; ++i) {
        // The slot wraps at the ring's end while the channel alternates, starting with 6. The
        // transfer counts used here are even, so a slot keeps its channel on every round.
        const uint32_t n = i % c.transfersInRing, channel = i % 2 ? 5 : 6;
        if (c.layout == 1) {
            // Several frames share a block. Slot 4 with frames of 40000 is block 1, second place:
            // base + 0x20000 + 40000.
            t.push_back({base + (n / c.perBlock) * 0x20000 + (n % c.perBlock) * c.frame, c.frame, channel});
        } else {
            // A frame spans one or more blocks and each transfer starts a block. For 0x30000 every
            // second transfer is the partial one and carries 0x10000 bytes. Without a partial
            // block none is cut short, so a remainder of 0 is never used as a length.
            const uint32_t per = c.perBlock + c.partial, k = n % per;
            const bool last = c.partial && k == per - 1;
            t.push_back({base + n * 0x20000, last ? c.frame % 0x20000 : 0x20000, channel});
        }
    }
    return t;
}

TEST_F(IsaDriver, LayoutsPlaceFramesInWholeBlocksOrSlotsOverTwoWraps)
{
    const LayoutCase cases[] = {
        {0x20000, -1, 0, 1, 0, 0, 64, 64},
        {0x30000, 2049, 0, 1, 1, 0x10000, 32, 64},
        {40000, -1, 1, 3, 0, 11072, 192, 192},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.frame);
        Boot(c.pages);
        GatedCamera camera;
        const VmmCameraFeed feed = camera.Feed();
        ASSERT_EQ(VmmCard_ConnectCamera(kPort, &feed), 1);
        ASSERT_EQ(Configure(), 0u);
        ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
        RingRecord r{};
        ASSERT_EQ(Start(c.frame, 0, &r), 0u);
        EXPECT_EQ(r.frameSize, c.frame);
        EXPECT_EQ(r.layout, c.layout);
        EXPECT_EQ(r.perBlock, c.perBlock);
        EXPECT_EQ(r.blockSize, 0x20000u);
        EXPECT_EQ(r.partialBlock, c.partial);
        EXPECT_EQ(r.slack, c.slack);
        EXPECT_STREQ(r.registryPath, "System\\CurrentControlSet\\Services\\VxD\\QVVXDISA");
        EXPECT_EQ(Status().transfersInRing, c.transfersInRing);
        // Two full rounds and three transfers more, so that both the first and the second wrap are
        // seen.
        const uint32_t count = 2 * c.transfersInRing + 3;
        const uint32_t perFrame = c.layout == 1 ? 1 : c.perBlock + c.partial;
        // Rounds up to whole frames so the camera never starves the count. For 0x30000, 131
        // transfers at two a frame give 66 frames, or 132 transfers; the surplus is cut off before
        // the comparison.
        camera.limit = uint64_t(count / perFrame + 1) * c.frame;
        CardRun(true);
        Settle();
        const DmaBufferRecord b = Buffer();
        std::vector<Transfer> seen = CardTransfers();
        ASSERT_GE(seen.size(), count);
        seen.resize(count);
        EXPECT_EQ(seen, Expected(c, b.physical, count));
        EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DMA_FAULTS), 0);
        // The camera and its feed belong to this pass of the loop, so the machine is taken down
        // before they go. The test framework calls TearDown once more after the body, so it has to
        // bear a second call.
        TearDown();
    }
}

// ---- wrapping ---------------------------------------------------------------------------

TEST_F(IsaDriver, OverwriteModeCountsFramesRightAcrossThreeWraps)
{
    Boot();
    GatedCamera camera;
    const VmmCameraFeed feed = camera.Feed();
    ASSERT_EQ(VmmCard_ConnectCamera(kPort, &feed), 1);
    ASSERT_EQ(Configure(), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    ASSERT_EQ(Start(40000, 0), 0u);
    CardRun(true);
    uint32_t total = 0;
    const uint32_t step = 50; // frames between status reads; 192 frames in the ring
    // Ends at 600 frames, three rounds of 192 and 24 more. Steps of 50 do not divide 192, so some
    // reads straddle the wrap: the fourth covers frames 150 to 199.
    while (total < 3 * 192 + 20) {
        total += step;
        camera.limit = uint64_t(total) * 40000;
        // Each frame of 40000 is one transfer, so the frame total is also the transfer count to
        // wait for.
        SettleAt(int32_t(total));
        const StatusRecord s = Status();
        ASSERT_EQ(s.framesSinceLast, step) << "after " << total << " frames";
        EXPECT_EQ(s.overrun, 0u);
    }
    EXPECT_EQ(Status().framesSinceLast, 0u) << "a second read without new frames";
    // The latest frame holds the stream's words at its slot.
    const DmaBufferRecord b = Buffer();
    // The last frame is 599, in slot 23: block 7, third place. Its first word is 599 * 10000, as a
    // frame holds 10000 words.
    const uint32_t last = total - 1, slot = last % 192;
    const auto* words =
        reinterpret_cast<const uint32_t*>(b.linear + (slot / 3) * 0x20000 + (slot % 3) * 40000);
    EXPECT_EQ(words[0], last * 40000 / 4);
    // Nothing outstanding in overwrite mode: once every frame is released, a
    // spare release changes nothing.
    for (uint32_t n = Status().framesReady; n > 0; --n)
        ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    // A release with nothing ready must leave both counts as they are. Unsigned counts would
    // otherwise jump to a huge value.
    const StatusRecord before = Status();
    EXPECT_EQ(before.framesReady, 0u);
    EXPECT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
    const StatusRecord after = Status();
    EXPECT_EQ(after.framesReady, before.framesReady);
    EXPECT_EQ(after.transfersOutstanding, before.transfersOutstanding);
}

TEST_F(IsaDriver, StopWhenFullWithoutReleasesOverrunsAndProgramsNothingMore)
{
    Boot();
    ASSERT_EQ(Configure(), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    ASSERT_EQ(Start(40000, 3), 0u);
    CardRun(true);
    Settle();
    // No camera holds the card back and nobody releases, so the ring fills at 192 transfers and
    // the next one is never programmed.
    const StatusRecord s = Status();
    EXPECT_EQ(s.overrun, 1u);
    EXPECT_EQ(s.transfersOutstanding, 192u);
    EXPECT_EQ(CardTransfers().size(), 192u) << "no transfer past the full ring";
}

TEST_F(IsaDriver, StopWhenFullWithAReaderRunsRoundWithFramesInOrder)
{
    Boot();
    // Auto-reset, so each successful wait uses the signal up and the next one needs a new set.
    const win32::HANDLE event = win32::CreateEvent(0, 0, nullptr);
    EventRecord e{win32::OpenVxDHandle(event), 1};
    ASSERT_EQ(InOut(QVVXD_IOCTL_SET_EVENT, e), 0u);
    // The camera waits for the reader (at most 150 frames ahead): a reader held
    // up on a busy machine must not end the run with an overrun.
    GatedCamera camera;
    // Three full rounds and seven frames, so every slot is used at least three times.
    const uint32_t frames = 3 * 192 + 7;
    camera.limit = 150 * 40000;
    const VmmCameraFeed feed = camera.Feed();
    ASSERT_EQ(VmmCard_ConnectCamera(kPort, &feed), 1);
    ASSERT_EQ(Configure(), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    ASSERT_EQ(Start(40000, 3), 0u);
    const uint8_t* buffer = reinterpret_cast<const uint8_t*>(Buffer().linear);
    CardRun(true);
    uint32_t read = 0, wrong = 0;
    while (read < frames) {
        ASSERT_EQ(win32::WaitForSingleObject(event, 5000), win32::WAIT_OBJECT_0) << read;
        // One signal may stand for several frames, so everything ready in this status is read
        // before the next wait. The count runs down in the local copy; the driver's own goes down
        // through the releases.
        for (StatusRecord s = Status(); s.framesReady > 0; --s.framesReady, ++read) {
            const uint32_t slot = read % 192;
            uint32_t first = 0;
            std::memcpy(&first, buffer + (slot / 3) * 0x20000 + (slot % 3) * 40000, 4);
            // Frame n starts with word n * 10000. Misplaced frames are only counted here, so the
            // run goes on and the total is checked at the end.
            wrong += first != read * 10000;
            // Only after the frame was read: a released slot may be filled again by the card.
            ASSERT_EQ(Plain(QVVXD_IOCTL_RELEASE_FRAME), 0u);
            // Moves the camera on by one frame for each release. After frame 0 it may go up to
            // 151, and the limit stops at the 583 frames of the run.
            camera.limit = uint64_t(std::min(read + 1 + 150, frames)) * 40000;
        }
    }
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(Status().overrun, 0u);
    win32::CloseHandle(event);
}

// ---- interrupts -------------------------------------------------------------------------

TEST_F(IsaDriver, BlocksFinishedWhileMaskedAreEachCountedOnceUnmasked)
{
    Boot();
    GatedCamera camera;
    camera.limit = 20 * 40000;
    const VmmCameraFeed feed = camera.Feed();
    ASSERT_EQ(VmmCard_ConnectCamera(kPort, &feed), 1);
    ASSERT_EQ(Configure(), 0u);
    // Started before the hook on purpose: the card can finish the two blocks armed by the start,
    // but no handler arms more.
    ASSERT_EQ(Start(40000, 0), 0u);
    CardRun(true);
    Settle(); // both armed blocks done before the hook: nobody is on the line
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DELIVERIES), 0);
    EXPECT_EQ(CardTransfers().size(), 2u);
    // The interrupt left pending is delivered now, and the ring runs on to the camera's limit of
    // 20 frames.
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    Settle();
    EXPECT_EQ(CardTransfers().size(), 20u);
    // Held at the controller: the card finishes the two armed blocks, no handler runs.
    ASSERT_EQ(VmmSim_MaskLine(int32_t(kIrq), 1), 1);
    const int64_t deliveries = VmmSim_Counter(VMM_COUNT_DELIVERIES);
    // Twenty more frames are on offer, but with the line masked only the two armed blocks can be
    // filled, hence 22 below.
    camera.limit = 40 * 40000;
    SettleAt(22);
    EXPECT_EQ(CardTransfers().size(), 22u);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DELIVERIES), deliveries);
    ASSERT_EQ(VmmSim_MaskLine(int32_t(kIrq), 0), 1);
    Settle();
    // The first status read of the test, so its count covers all 40 frames, those finished before
    // the hook and under the mask included.
    const StatusRecord s = Status();
    const std::vector<Transfer> seen = CardTransfers();
    ASSERT_EQ(seen.size(), 40u);
    EXPECT_EQ(s.framesSinceLast, 40u) << "every block counted";
    // Frames landed in order: the first word of slot i is frame i's.
    const DmaBufferRecord b = Buffer();
    // Forty frames are fewer than the ring's 192 slots, so nothing has wrapped and frame i is
    // still in slot i.
    for (uint32_t i = 0; i < seen.size(); ++i) {
        uint32_t first = 0;
        std::memcpy(&first, reinterpret_cast<const uint8_t*>(b.linear) + (i / 3) * 0x20000 + (i % 3) * 40000,
                    4);
        EXPECT_EQ(first, i * 10000) << "frame " << i;
        EXPECT_EQ(seen[i].address, b.physical + (i / 3) * 0x20000 + (i % 3) * 40000) << "frame " << i;
    }
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_EOIS), VmmSim_Counter(VMM_COUNT_DELIVERIES)) << "one EOI per delivery";
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_UNCLAIMED), 0);
    // After the unhook the card's interrupts reach no driver code.
    ASSERT_EQ(Plain(QVVXD_IOCTL_UNHOOK_IRQ), 0u);
    // A new baseline: the three errors raised next must not add a delivery, since nobody is
    // hooked.
    const int64_t after = VmmSim_Counter(VMM_COUNT_DELIVERIES);
    VmmSim_CardErrors(kPort, 3, 0, 0);
    Settle();
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_DELIVERIES), after);
    EXPECT_EQ(Plain(QVVXD_IOCTL_UNHOOK_IRQ), 1u) << "not hooked";
}

TEST_F(IsaDriver, MoreThanAHundredErrorInterruptsStopTheCard)
{
    Boot();
    ASSERT_EQ(Configure(), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    // 101 is the first count above a hundred. The two status interrupts are counted apart from the
    // errors.
    ASSERT_EQ(VmmSim_CardErrors(kPort, 101, 2, 0x40), 1);
    Settle();
    const StatusRecord s = Status();
    EXPECT_EQ(s.errorInterrupts, 101u);
    EXPECT_EQ(s.statusErrors, 2u);
    EXPECT_EQ(s.statusErrorsAgain, 2u);
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_CARD_STOPS), 1) << "255 written to base+12 once";
    // Clears the status errors counted so far, which the next status read shows as 0.
    EXPECT_EQ(Plain(QVVXD_IOCTL_CLEAR_COUNT2), 0u);
    EXPECT_EQ(Status().statusErrors, 0u);
}

TEST_F(IsaDriver, TheCallersEventIsSetFromTheEventThreadAfterTheInterrupt)
{
    Boot();
    GatedCamera camera;
    const win32::HANDLE event = SignalledRing(camera, 3);
    // Held before the card runs, so that no event can slip through between the interrupt and the
    // check.
    VmmSim_HoldEvents(1);
    CardRun(true);
    Settle();
    EXPECT_EQ(Status().framesReady, 3u) << "the interrupt counted the frames";
    EXPECT_EQ(win32::WaitForSingleObject(event, 50), win32::WAIT_TIMEOUT)
        << "no event while the event thread is held";
    VmmSim_HoldEvents(0);
    EXPECT_EQ(win32::WaitForSingleObject(event, 5000), win32::WAIT_OBJECT_0);
    Settle();
    // Three frames gave three events, although all were waiting behind the hold: they are not
    // merged into one.
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_EVENTS_RUN), 3);
    win32::CloseHandle(event);
}

TEST_F(IsaDriver, TheHardwareFilesKnobsRaiseErrorsAndRemoveTheCard)
{
    // Errors and status interrupts at every start.
    Boot(-1, true, "ErrorInterrupts=3\nStatusInterrupts=2\nStatusWord=0x40\n");
    GatedCamera camera;
    // This test never waits, so the event handle is closed at once. The ring and the camera's four
    // frames are what it needs.
    win32::CloseHandle(SignalledRing(camera, 4));
    CardRun(true);
    Settle();
    const StatusRecord s = Status();
    EXPECT_EQ(s.errorInterrupts, 3u);
    EXPECT_EQ(s.statusErrors, 2u);
    EXPECT_EQ(CardTransfers().size(), 4u);
    // A card that goes away after four blocks.
    Boot(-1, true, "RemoveAfterBlocks=4\n");
    ASSERT_EQ(Configure(), 0u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    ASSERT_EQ(Start(40000, 0), 0u);
    CardRun(true);
    Settle();
    EXPECT_EQ(CardTransfers().size(), 4u);
    uint32_t id = 0;
    EXPECT_EQ(ReadReg(kPort + kIsaIdentity, 1, &id), 0u);
    // The read itself still succeeds; the missing card shows only in the value, all ones for a
    // word.
    EXPECT_EQ(id, 0xFFFFu);
}

TEST_F(IsaDriver, ACardRemovedMidRingEndsTheInterruptAndSignalsOnce)
{
    Boot();
    GatedCamera camera;
    const win32::HANDLE event = SignalledRing(camera, 5);
    CardRun(true);
    Settle();
    // The five frames have set the event already. The count is noted and the event reset, so that
    // what follows can only come from the removal.
    const int64_t sets = VmmSim_Counter(VMM_COUNT_SET_WIN32);
    win32::ResetEvent(event);
    ASSERT_EQ(VmmSim_RemoveCard(kPort), 1);
    // A result of 1 means the machine came to rest within the limit. A handler that kept looping
    // on ports that read all ones would run past it.
    ASSERT_EQ(VmmSim_Settle(2000), 1) << "the handler returned";
    EXPECT_EQ(VmmSim_Counter(VMM_COUNT_SET_WIN32), sets + 1);
    EXPECT_EQ(win32::WaitForSingleObject(event, 0), win32::WAIT_OBJECT_0);
    uint32_t id = 0;
    EXPECT_EQ(ReadReg(kPort + kIsaIdentity, 1, &id), 0u);
    EXPECT_EQ(id, 0xFFFFu) << "ports of a card gone read all ones";
    win32::CloseHandle(event);
}

// ---- bad input --------------------------------------------------------------------------

TEST_F(IsaDriver, RegistersOutsideTheCardsWindowAndBadConfigurationsAreRefused)
{
    Boot();
    ASSERT_EQ(Configure(), 0u);
    uint32_t v = 0;
    EXPECT_EQ(ReadReg(kPort + kIsaIdentity, 1, &v), 0u);
    EXPECT_EQ(v, kIsaIdentityValue);
    // The window is 16 bytes, offsets 0 to 15. A byte at 15 is the last one inside, while a word
    // there would also touch offset 16.
    EXPECT_EQ(ReadReg(kPort + 15, 0, &v), 0u);
    EXPECT_EQ(ReadReg(kPort + 15, 1, &v), 1u) << "a word past the window's end";
    EXPECT_EQ(ReadReg(kPort - 1, 0, &v), 1u);
    EXPECT_EQ(ReadReg(kPort, 3, &v), 1u) << "no such size";
    EXPECT_EQ(WriteReg(0x80, 1, 0), 1u);
    EXPECT_EQ(Configure(kPort, 16), 1u);
    // Sixteen ports from 0xFFF8 would end at 0x10007, past the 64K I/O space.
    EXPECT_EQ(Configure(0xFFF8, kIrq), 1u);
    ASSERT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u);
    EXPECT_EQ(Plain(QVVXD_IOCTL_HOOK_IRQ), 0u) << "hooked already";
    EXPECT_EQ(Configure(kPort, 11), 1u) << "no change while hooked";
    // The same settings again change nothing, so they are accepted while hooked.
    EXPECT_EQ(Configure(kPort, kIrq), 0u);
}

TEST_F(IsaDriver, EveryRequestWithAShortBufferAnswersOneAndChangesNothing)
{
    Boot();
    ASSERT_EQ(Configure(), 0u);
    // Inputs that would change the state if taken.
    std::vector<uint8_t> in(512, 0);
    // These are complete, acceptable requests, so a refusal in the loop can only be due to the
    // length given.
    RingRecord ring{};
    ring.frameSize = 40000;
    ConfigRecord config{0x200, 5};
    RegRecord reg{kPort + kIsaControl, 1, 0};
    EventRecord event{7, 1};
    for (const RequestSize& c : kIsaRequests) {
        for (int which = 0; which < 2; ++which) {
            // The first pass takes a byte off the input, the second off the output. A size of 0
            // cannot shrink, and the check below then skips the pass.
            const uint32_t inBytes = c.in - (which == 0 && c.in ? 1 : 0);
            const uint32_t outBytes = c.out - (which == 1 && c.out ? 1 : 0);
            if (inBytes == c.in && outBytes == c.out) continue;
            SCOPED_TRACE(testing::Message() << std::hex << c.code << (which ? " out" : " in"));
            std::fill(in.begin(), in.end(), 0);
            if (c.code == QVVXD_IOCTL_START_RING) std::memcpy(in.data(), &ring, sizeof ring);
            if (c.code == QVVXD_IOCTL_SET_CONFIG) std::memcpy(in.data(), &config, sizeof config);
            // Both register requests take the same record, so one sample serves the read and the
            // write.
            if (c.code == QVVXD_IOCTL_WRITE_REG || c.code == QVVXD_IOCTL_READ_REG)
                std::memcpy(in.data(), &reg, sizeof reg);
            if (c.code == QVVXD_IOCTL_SET_EVENT) std::memcpy(in.data(), &event, sizeof event);
            std::vector<uint8_t> out(512, 0xCC);
            win32::DWORD returned = 99;
            EXPECT_EQ(Ioctl(c.code, in.data(), inBytes, out.data(), outBytes, &returned), 1u);
            EXPECT_EQ(returned, 0u);
            // The whole 512 bytes are checked, so a write past the stated length would show as
            // well.
            EXPECT_EQ(std::count(out.begin(), out.end(), 0xCC), 512) << "nothing written";
            // Missing buffers as well.
            EXPECT_EQ(Ioctl(c.code, c.in ? nullptr : in.data(), c.in, c.out ? nullptr : out.data(), c.out),
                      1u);
        }
    }
    // Nothing was taken: the ring, configuration, card and event are as they were.
    EXPECT_EQ(Status().transfersInRing, 0u);
    // Starts at 5 so that the 0 expected below must really have been read from the card.
    uint32_t control = 5;
    EXPECT_EQ(ReadReg(kPort + kIsaControl, 1, &control), 0u) << "still configured at the old port";
    EXPECT_EQ(control, 0u);
    win32::DWORD returned = 0;
    VersionRecord v{};
    // The same path with a full-size buffer: it succeeds and reports the bytes written, so the
    // zeros seen in the loop belong to the refusals.
    EXPECT_EQ(Ioctl(QVVXD_IOCTL_GET_VERSION, nullptr, 0, &v, sizeof v, &returned), 0u);
    EXPECT_EQ(returned, sizeof v);
}

} // namespace
} // namespace drivertest
