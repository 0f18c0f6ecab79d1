// The interface drivers on the simulated machine. BM_IsaRing: the ISA card
// sends frames as fast as it can into the driver's ring (stop when full) while
// a reader takes each frame in place and releases it; BM_PciFrames: the PCI
// card writes whole frames into its controller's slice as a bus master, the
// reader likewise; BM_EcpRing: the ECP port moves one 64 KB block at a time into
// the ECP driver's ring, re-armed by its service interrupt, the reader likewise;
// BM_DunmapciDma: the second line's board writes 16 frames into a user buffer
// through DUNMAPCI's scatter list, started and polled as its library does;
// beside them BM_Memcpy of the same frame size.
#include "drivers/vmm/VmmApi.h"
#include "drivers/win95/dunmapci/Dunmapci.h"
#include "drivers/win95/ecp/Qvvxdecp.h"
#include "drivers/win95/isa/Qvvxdisa.h"
#include "drivers/win95/pci/Qvvxdpci.h"
#include "platform/win32/DeviceIo.h"
#include "platform/win32/Kernel.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace qvvxd;

// Measures how fast frames reach a reader through each simulated driver, with a plain memory copy
// as the yardstick. A driver bench boots the simulator from a short hardware text, opens the
// device, configures it, connects a camera feed and only then starts the card. In the ring and PCI
// benches the reader and the camera share one counter, `released`: the reader raises it after
// giving a frame back, and the camera waits on it before filling further ahead. Teardown runs in a
// fixed order: stop the card, free a waiting fill, disconnect the camera, close the handles, shut
// the simulator down, so that the next run can boot afresh.
constexpr uint32_t kPort = 0x300;

void BM_Memcpy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0));
    std::vector<uint8_t> src(bytes, 0x5A), dst(bytes);
    for (auto _ : state) {
        // Both vectors were filled when they were made, so their pages are already touched and the
        // loop times the copy alone. The two calls after it keep the compiler from dropping a copy
        // whose result nobody reads.
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
// The frame sizes used by the driver benches too, so the rows compare directly: 40000 is less than
// one 64 KB block, 196608 is exactly 3 blocks and 2097152 is 32.
BENCHMARK(BM_Memcpy)->Arg(40000)->Arg(196608)->Arg(2097152);

// The camera at memory speed, paced only by the reader: like a camera whose
// frames wait for the host, it keeps the ring from overrunning (stop-when-full
// mode would end the run at the first refused transfer).
struct FastCamera
{
    // Both are plain fields read by Fill, so they must be set before the card is started.
    // frameBytes divides and must not be 0; with `ahead` at 0 the first fill would wait for a
    // release that cannot come.
    uint64_t frameBytes = 0, ahead = 0;
    std::atomic<uint64_t> released{0};
    static int32_t Fill(void* self, uint8_t* dst, uint64_t offset, uint32_t bytes)
    {
        auto* c = static_cast<FastCamera*>(self);
        // offset counts bytes from the start of the run, so the quotient is the frame's index from
        // 0. With 40000-byte frames, ahead 4 and nothing released, offset 159999 is frame 3 and
        // goes on, while 160000 is frame 4 and waits for the first release. The acquire load pairs
        // with the reader's release store, so the reader's access to a frame is over before its
        // room is filled again.
        while (offset / c->frameBytes >= c->released.load(std::memory_order_acquire) + c->ahead)
            std::this_thread::yield();
        // One value for the whole call, taken from the offset's 4096-byte page: offset 8192 gives
        // 2, and the value wraps to 0 at 1 MiB because memset keeps only the low byte.
        std::memset(dst, int(offset >> 12), bytes);
        return 1;
    }
};

bool Ioctl(win32::HANDLE d, uint32_t code, void* in, uint32_t inBytes, void* out, uint32_t outBytes)
{
    // The count of bytes returned is not asked for, so callers learn only whether the call
    // succeeded, not how much of the reply was filled.
    return win32::DeviceIoControl(d, code, in, inBytes, out, outBytes, nullptr, nullptr) != 0;
}

// A hardware file written for one run of a bench.
bool BootWith(const std::string& text)
{
    // A writable array, since mkstemp puts the chosen name in place of the X's. The file is
    // removed as soon as the boot returns, whether it worked or not. After a true result the
    // caller owes a VmmSim_Shutdown on every way out.
    char path[] = "/tmp/lumetra-bench-hwXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    const bool booted = written && VmmSim_Boot(path) == 1;
    std::remove(path);
    return booted;
}

void BM_IsaRing(benchmark::State& state)
{
    const uint32_t frameBytes = uint32_t(state.range(0));
    if (!BootWith("[ISACard]\nPort=0x300\nIRQ=10\n")) {
        state.SkipWithError("no hardware file");
        return;
    }
    const win32::HANDLE d = win32::CreateFile("\\\\.\\QVVXDISA", 0, 0, nullptr, win32::OPEN_EXISTING, 0, 0);
    // Port and interrupt must agree with the hardware text booted above.
    ConfigRecord config{kPort, 10};
    DmaBufferRecord buffer{};
    const win32::HANDLE ready = win32::CreateEvent(0, 0, nullptr);
    EventRecord event{win32::OpenVxDHandle(ready), 1};
    RingRecord ring{};
    ring.frameSize = frameBytes;
    ring.ringMode = kRingStopWhenFull;
    FastCamera camera;
    camera.frameBytes = frameBytes;
    const VmmCameraFeed feed{&camera, &FastCamera::Fill};
    // The order matters and the chain stops at the first failure: the card's settings, the
    // interrupt, the buffer, the event, then the ring over them. START_RING writes its reply into
    // `ring`, whose layout fields are read below.
    if (d == win32::INVALID_HANDLE_VALUE || !Ioctl(d, QVVXD_IOCTL_SET_CONFIG, &config, 8, &config, 8) ||
        !Ioctl(d, QVVXD_IOCTL_HOOK_IRQ, nullptr, 0, nullptr, 0) ||
        !Ioctl(d, QVVXD_IOCTL_GET_DMA_BUFFER, nullptr, 0, &buffer, sizeof buffer) ||
        !Ioctl(d, QVVXD_IOCTL_SET_EVENT, &event, 8, &event, 8) ||
        !Ioctl(d, QVVXD_IOCTL_START_RING, &ring, sizeof ring, &ring, sizeof ring) ||
        !VmmCard_ConnectCamera(kPort, &feed)) {
        state.SkipWithError("the driver did not start");
        VmmSim_Shutdown();
        return;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(buffer.linear);
    StatusRecord s{};
    Ioctl(d, QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, sizeof s);
    // Transfers that make up one frame. With perBlock 3 and partialBlock 0 a frame takes 3; in a
    // ring of 32 transfers the camera may then run (32 - 2) / 3 = 10 frames ahead. The ring must
    // hold at least two transfers more than a frame takes, or `ahead` comes out as 0.
    const uint32_t perFrame = ring.layout == 1 ? 1 : ring.perBlock + ring.partialBlock;
    // Frames the camera may run ahead: with the two armed transfers they fill the ring at most.
    camera.ahead = (s.transfersInRing - 2) / perFrame;
    // Starts the card, so it comes after `ahead` is set: from here on Fill may run.
    RegRecord run{kPort + kIsaControl, 1, 0};
    Ioctl(d, QVVXD_IOCTL_WRITE_REG, &run, sizeof run, &run, sizeof run);
    uint64_t sum = 0, frames = 0;
    // Rates on the wall clock: the reader's CPU time leaves out its waits.
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // Take the next frame in place: wait for it, read it, release it.
        while (Ioctl(d, QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, sizeof s) && s.framesReady == 0 && !s.overrun)
            win32::WaitForSingleObject(ready, 100);
        if (s.overrun) {
            state.SkipWithError("the ring overran");
            break;
        }
        // One byte per frame keeps the reader's own work out of the rate. The index moves on a
        // page with each frame and wraps before the buffer's last page: with pageCount 17, frame
        // 16 reads offset 0 again.
        sum += base[(frames * 4096) % (size_t(buffer.pageCount - 1) * 4096)];
        Ioctl(d, QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0);
        // Only after the driver has taken the release: if the camera were let on first, it could
        // fill a transfer the ring still has no room for.
        camera.released.store(++frames, std::memory_order_release);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    benchmark::DoNotOptimize(sum);
    state.counters["frames_per_s"] = double(frames) / seconds;
    // The name the library gives the rate from SetBytesProcessed, so this column lines up with
    // BM_Memcpy's.
    state.counters["bytes_per_second"] = double(frames) * frameBytes / seconds;
    run.value = 0;
    Ioctl(d, QVVXD_IOCTL_WRITE_REG, &run, sizeof run, &run, sizeof run);
    // Half the maximum, not the maximum: Fill adds `ahead` to this value, and a sum that wrapped
    // round to a small number would keep it waiting.
    camera.released = UINT64_MAX / 2; // a fill waiting for the reader ends
    VmmCard_ConnectCamera(kPort, nullptr);
    win32::CloseHandle(d);
    win32::CloseHandle(ready);
    VmmSim_Shutdown();
}
BENCHMARK(BM_IsaRing)->Arg(40000)->Arg(196608)->Arg(2097152);

void BM_EcpRing(benchmark::State& state)
{
    constexpr uint32_t kEcp = 0x378;
    const uint32_t frameBytes = uint32_t(state.range(0));
    if (!BootWith("[ECPPort]\nPort=0x378\nIRQ=7\nDMA=3\n")) {
        state.SkipWithError("no hardware file");
        return;
    }
    const win32::HANDLE d = win32::CreateFile("\\\\.\\QVVXDECP", 0, 0, nullptr, win32::OPEN_EXISTING, 0, 0);
    // The request has a DMA channel besides port and interrupt, and the reply is another record,
    // hence the separate `echoed`.
    EcpConfigRecord config{kEcp, 7, 3};
    ConfigRecord echoed{};
    DmaBufferRecord buffer{};
    const win32::HANDLE ready = win32::CreateEvent(0, 0, nullptr);
    EventRecord event{win32::OpenVxDHandle(ready), 1};
    RingRecord ring{};
    ring.frameSize = frameBytes;
    FastCamera camera;
    camera.frameBytes = frameBytes;
    const VmmCameraFeed feed{&camera, &FastCamera::Fill};
    if (d == win32::INVALID_HANDLE_VALUE ||
        !Ioctl(d, QVVXD_IOCTL_SET_CONFIG, &config, sizeof config, &echoed, sizeof echoed) ||
        !Ioctl(d, QVVXD_IOCTL_HOOK_IRQ, nullptr, 0, nullptr, 0) ||
        !Ioctl(d, QVVXD_IOCTL_GET_DMA_BUFFER, nullptr, 0, &buffer, sizeof buffer) ||
        !Ioctl(d, QVVXD_IOCTL_SET_EVENT, &event, 8, &event, 8) ||
        !Ioctl(d, QVVXD_IOCTL_START_RING, &ring, sizeof ring, &ring, sizeof ring) ||
        !VmmCard_ConnectCamera(kEcp, &feed)) {
        state.SkipWithError("the driver did not start");
        VmmSim_Shutdown();
        return;
    }
    const auto* base = reinterpret_cast<const uint8_t*>(buffer.linear);
    StatusRecord s{};
    // This driver's status has its own length, so kEcpStatusBytes is passed here and in the wait
    // below instead of the record's size.
    Ioctl(d, QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, kEcpStatusBytes);
    const uint32_t perFrame = ring.layout == 1 ? 1 : ring.perBlock + ring.partialBlock;
    // The next block is armed as the one before ends: the camera stays a slot short of the ring.
    camera.ahead = (s.transfersInRing - 1) / perFrame;
    // Starts the port, once `ahead` is set. With 16 transfers in the ring and 3 to a frame,
    // `ahead` is 15 / 3 = 5.
    RegRecord run{kEcp + kEcpEcr, kEcrRearmed, 0};
    Ioctl(d, QVVXD_IOCTL_WRITE_REG, &run, sizeof run, &run, sizeof run);
    uint64_t sum = 0, frames = 0;
    const auto began = std::chrono::steady_clock::now();
    // Finished and not released: the transfers outstanding less the one armed.
    const auto framesReady = [&] { return (s.transfersOutstanding - (s.overrun ? 0 : 1)) / perFrame; };
    for (auto _ : state) {
        // framesReady holds `s` by reference, so it judges the status just fetched. With 3
        // transfers to a frame, 7 outstanding give (7 - 1) / 3 = 2 frames and 3 give none yet. The
        // subtraction is unsigned and relies on a transfer being armed while there is no overrun.
        // The 100 ms limit makes the loop look again even without a signal.
        while (Ioctl(d, QVVXD_IOCTL_GET_STATUS, nullptr, 0, &s, kEcpStatusBytes) && framesReady() == 0 && !s.overrun)
            win32::WaitForSingleObject(ready, 100);
        if (s.overrun) {
            state.SkipWithError("the ring overran");
            break;
        }
        sum += base[(frames * 4096) % (size_t(buffer.pageCount - 1) * 4096)];
        Ioctl(d, QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0);
        camera.released.store(++frames, std::memory_order_release);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    benchmark::DoNotOptimize(sum);
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["bytes_per_second"] = double(frames) * frameBytes / seconds;
    run.value = kEcrDmaStopped;
    Ioctl(d, QVVXD_IOCTL_WRITE_REG, &run, sizeof run, &run, sizeof run);
    camera.released = UINT64_MAX / 2; // a fill waiting for the reader ends
    VmmCard_ConnectCamera(kEcp, nullptr);
    win32::CloseHandle(d);
    win32::CloseHandle(ready);
    VmmSim_Shutdown();
}
BENCHMARK(BM_EcpRing)->Arg(40000)->Arg(196608)->Arg(2097152);

// locked: the frames go to a buffer of the reader's own (four frames), locked with
// LOCK_USER_BUFFER and written by the card through its region list.
void PciFrames(benchmark::State& state, bool locked)
{
    const uint32_t frameBytes = uint32_t(state.range(0));
    constexpr uint32_t kA = 0xE000, kB = 0xE080;
    if (!BootWith("[Card1]\nDevice=0x801D\n[Controller1]\nCard=1\nInterface=20\nMachine=1\n")) {
        state.SkipWithError("no hardware file");
        return;
    }
    const win32::HANDLE d = win32::CreateFile("\\\\.\\QVVXDPCI", 0, 0, nullptr, win32::OPEN_EXISTING, 0, 0);
    PciConfigRecord config{kA, 0, 0, kB, 11, 0};
    PciHookRecord hook{0, 0};
    PciSliceRecord slice{};
    const win32::HANDLE ready = win32::CreateEvent(0, 0, nullptr);
    EventRecord event{win32::OpenVxDHandle(ready), 1};
    FastCamera camera;
    camera.frameBytes = frameBytes;
    const VmmCameraFeed feed{&camera, &FastCamera::Fill};
    if (d == win32::INVALID_HANDLE_VALUE || !Ioctl(d, QVVXD_IOCTL_SET_CONFIG, &config, sizeof config, nullptr, 0) ||
        !Ioctl(d, QVVXD_IOCTL_HOOK_IRQ, &hook, sizeof hook, &hook, sizeof hook) ||
        !Ioctl(d, QVVXD_IOCTL_SET_EVENT, &event, 8, &event, 8) ||
        !Ioctl(d, QVVXD_IOCTL_GET_DMA_BUFFER, &slice, sizeof slice, &slice, sizeof slice) ||
        !VmmCard_ConnectCamera(kA, &feed)) {
        state.SkipWithError("the driver did not start");
        VmmSim_Shutdown();
        return;
    }
    // There is no START_RING here: the bench divides the slice into frame slots itself. The
    // product is taken in 64 bits, since 1048576 pages would already overflow 32. A slice of 512
    // pages holds 10 frames of 196608 bytes; it must hold at least one, as `slots` is a divisor
    // below.
    uint32_t slots = uint32_t(uint64_t(slice.pageCount) * 4096 / frameBytes);
    auto reg = [&](uint32_t port, uint32_t value) {
        PciRegRecord r{port, value, 2};
        Ioctl(d, QVVXD_IOCTL_WRITE_REG, &r, sizeof r, &r, sizeof r);
    };
    const auto* base = reinterpret_cast<const uint8_t*>(slice.linear);
    // Declared outside the branch because the card writes into it until the run is stopped.
    std::vector<uint8_t> own;
    if (locked) {
        slots = 4;
        // The spare page lets the start be rounded up to a page boundary, 0x1234 to 0x2000 for
        // instance, with all four frames still fitting behind it.
        own.resize(size_t(slots) * frameBytes + 4096);
        auto* aligned = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(own.data()) + 4095) & ~uintptr_t(4095));
        // Room for the lock record and 4096 regions. The largest case, four frames of 2 MiB,
        // covers 2048 pages.
        std::vector<uint8_t> reply(sizeof(PciLockRecord) + 4096 * sizeof(PciRegion));
        PciLockRecord lock{0, 0, reinterpret_cast<uintptr_t>(aligned), slots * frameBytes, 0};
        if (!Ioctl(d, QVVXD_IOCTL_LOCK_USER_BUFFER, &lock, sizeof lock, reply.data(), uint32_t(reply.size()))) {
            state.SkipWithError("the buffer was not locked");
            VmmSim_Shutdown();
            return;
        }
        // The reply starts with the lock record, now carrying entryCount, and the regions follow
        // it. They are copied into the slice because the card is given that memory by its physical
        // address; in this mode the slice holds the list and the frames go to `aligned`.
        std::memcpy(&lock, reply.data(), sizeof lock);
        std::memcpy(reinterpret_cast<void*>(slice.linear), reply.data() + sizeof lock,
                    size_t(lock.entryCount) * sizeof(PciRegion));
        reg(kA + 0x14, slice.physical);
        reg(kA + 0x18, lock.entryCount);
        base = aligned;
    }
    camera.ahead = slots;
    reg(kA + 0, slice.physical);
    reg(kA + 4, slots * frameBytes);
    reg(kA + 8, frameBytes);
    // Written last: the address, the total size and the frame size must be in place before the
    // card runs.
    reg(kA + 0x10, 1);
    PciStatusRecord s{};
    uint64_t sum = 0, frames = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        while (Ioctl(d, QVVXD_IOCTL_GET_STATUS, &s, sizeof s, &s, sizeof s) && s.framesReady == 0 && !s.overruns)
            win32::WaitForSingleObject(ready, 100);
        if (s.overruns) {
            state.SkipWithError("the card overran");
            break;
        }
        // Frames fill the slots in turn, so with 4 slots frame 5 is read from slot 1.
        sum += base[size_t(frames % slots) * frameBytes];
        Ioctl(d, QVVXD_IOCTL_RELEASE_FRAME, nullptr, 0, nullptr, 0);
        // The card is told the running count of frames released, cut to 32 bits, besides the
        // driver's own release. Both come before the camera is let on.
        reg(kA + 0xC, uint32_t(++frames));
        camera.released.store(frames, std::memory_order_release);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    benchmark::DoNotOptimize(sum);
    state.counters["frames_per_s"] = double(frames) / seconds;
    state.counters["bytes_per_second"] = double(frames) * frameBytes / seconds;
    reg(kA + 0x10, 0);
    camera.released = UINT64_MAX / 2;
    VmmCard_ConnectCamera(kA, nullptr);
    win32::CloseHandle(d);
    win32::CloseHandle(ready);
    VmmSim_Shutdown();
}
void BM_PciFrames(benchmark::State& state) { PciFrames(state, false); }
void BM_PciFramesLocked(benchmark::State& state) { PciFrames(state, true); }
BENCHMARK(BM_PciFrames)->Arg(40000)->Arg(196608)->Arg(2097152);
// Renamed so that the report lists it beside the unlocked runs of the same sizes.
BENCHMARK(BM_PciFramesLocked)->Name("BM_PciFrames/locked")->Arg(40000)->Arg(196608)->Arg(2097152);

// The board's camera at memory speed.
int32_t FillFast(void*, uint8_t* dst, uint64_t offset, uint32_t bytes)
{
    // No pacing here: one start asks for a fixed 16 frames and the buffer has room for them all,
    // so the camera need not wait for a reader.
    std::memset(dst, int(offset >> 12), bytes);
    return 1;
}

uint16_t Dunmapci(win32::HANDLE d, uint32_t code, const void* in, uint32_t inBytes)
{
    // The value returned when the driver writes no reply. DeviceIoControl's own result is not
    // looked at, so this 16-bit code is all a caller has to go by.
    uint16_t result = 0xFFFF;
    win32::DeviceIoControl(d, code, const_cast<void*>(in), inBytes, &result, sizeof result, nullptr, nullptr);
    return result;
}

void BM_DunmapciDma(benchmark::State& state)
{
    using namespace dunmapci;
    const uint32_t frameBytes = uint32_t(state.range(0)), frames = 16;
    if (!BootWith("[Card1]\nDevice=0x81E6\n")) {
        state.SkipWithError("no hardware file");
        return;
    }
    const win32::HANDLE d = win32::CreateFile("\\\\.\\DUNMAPCI.VXD", 0, 0, nullptr, win32::OPEN_EXISTING, 0, 0);
    const VmmCameraFeed feed{nullptr, &FillFast};
    const BoardRecord board{0, 0};
    const FramesRecord geometry{0, frameBytes, frames};
    // The frame size with its high byte first, the other four bytes zero: 40000 is 0x9C40 and goes
    // out as 00 00 9C 40.
    const uint8_t command[8] = {uint8_t(frameBytes >> 24), uint8_t(frameBytes >> 16), uint8_t(frameBytes >> 8),
                                uint8_t(frameBytes)};
    const TransactRecord setFrames{0, kCmdSetFrames, 8, command, 0, nullptr};
    // The frame geometry is given twice, to the driver with SET_FRAMES and to the board as a
    // command through TRANSACT, both after the board is opened.
    if (d == win32::INVALID_HANDLE_VALUE || Dunmapci(d, DUNMAPCI_IOCTL_OPEN_BOARD, &board, sizeof board) != kOk ||
        Dunmapci(d, DUNMAPCI_IOCTL_SET_FRAMES, &geometry, sizeof geometry) != kOk ||
        Dunmapci(d, DUNMAPCI_IOCTL_TRANSACT, &setFrames, sizeof setFrames) != kOk ||
        !VmmCard_ConnectCamera(0xD000, &feed)) {
        state.SkipWithError("the driver did not start");
        VmmSim_Shutdown();
        return;
    }
    std::vector<uint8_t> buffer(size_t(frameBytes) * frames);
    uint32_t arrived = 0;
    // The start and status records hold addresses, not data, so `buffer` and `arrived` must stay
    // in place for the whole loop. Each iteration writes over the same 16 frames.
    const StartRecord start{0, uint32_t(buffer.size()), buffer.data()};
    const dunmapci::StatusRecord status{0, &arrived};
    for (auto _ : state) {
        if (Dunmapci(d, DUNMAPCI_IOCTL_START_DMA, &start, sizeof start) != kOk) {
            state.SkipWithError("the acquisition did not start");
            break;
        }
        uint16_t s = kAcquiring;
        // Polled without an event or a time limit; yielding leaves the processor to the simulated
        // transfer. Whatever ends the wait other than kDone counts as a failure.
        while ((s = Dunmapci(d, DUNMAPCI_IOCTL_GET_DMA_STATUS, &status, sizeof status)) == kAcquiring)
            std::this_thread::yield();
        if (s != kDone) {
            state.SkipWithError("the acquisition failed");
            break;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(buffer.size()));
    VmmCard_ConnectCamera(0xD000, nullptr);
    win32::CloseHandle(d);
    VmmSim_Shutdown();
}
// Timed by the wall clock, as the time that counts is that of the whole transfer and not the
// processor time of the polling thread.
BENCHMARK(BM_DunmapciDma)->Arg(40000)->Arg(196608)->Arg(2097152)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
