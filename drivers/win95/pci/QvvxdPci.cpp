// QVVXDPCI: the driver of the first-line PCI interface cards, up to ten
// controllers. The cards are bus masters and write their frames themselves,
// so the driver programs no DMA: it hands each controller its slice of one
// contiguous buffer, reaches the cards' registers, and counts frames and
// errors per controller from one shared interrupt handler that serves one
// controller per pass. Requests come on callers' threads, the handler on the
// machine's interrupt thread: the counters are atomic words.
#include "drivers/win95/pci/Qvvxdpci.h"
#include "drivers/vmm/Vmm.h"
#include "drivers/win95/common/Device.h"
#include "drivers/win95/common/Requests.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

using namespace vmm;
using namespace qvvxd;

extern "C" DeviceDescriptionBlock QVVXDPCI_DDB;

namespace {

using Word = std::atomic<uint32_t>;

constexpr uint32_t kMaxFifoInterrupts = 7;
constexpr int kMaxRounds = 1024; // bounds both loops of one interrupt
// The scatter-list block: L = the machine's physical pages / 512 + 1 pages (at
// most 128), holding L x 512 - 513 entries.
constexpr uint32_t kPhysicalPages = 16384;
constexpr uint32_t kListPages = std::min<uint32_t>(kPhysicalPages / 512 + 1, 128);
constexpr uint32_t kListEntries = kListPages * 512 - 513;

class QVVXDPCISharedIrq;

struct Controller
{
    uintptr_t baseA = 0, baseB = 0;
    uint32_t second = 0, irq = 0;
    bool configured = false;
    QVVXDPCISharedIrq* irqObject = nullptr;
    Word hooked{0};
    Word frames{0}, status8{0}, status4{0}, status40{0}, fifo{0}, overruns{0}, stopped{0}, framesReady{0};
    Word eventHandle{0}, interval{0}, sinceSignal{0}, value{0}, gone{0};
    // The caller's buffer locked for the card, and the opener that locked it.
    uintptr_t lockedLinear = 0;
    uint32_t lockedBytes = 0, lockedBy = 0;
};

struct State
{
    uintptr_t linearReservation = 0;
    uint32_t physical = 0;
    uint8_t* mapped = nullptr;
    uint32_t indexPort = 0, toggle = 0, pairAIndex = 0, pairAData = 0, pairBIndex = 0, pairBData = 0;
    uint32_t controllerCount = 1;
    Controller c[kPciMaxControllers];
    Word current{0}, interrupting{0};
    Word memoryMode{0}; // the registers are reached through the mapped blocks
    uintptr_t mappedBlocks[3] = {};
    uint32_t pageCount = kPciDefaultPages;
    char registryPath[64] = {};
};
State g_state;

// ---- events and interrupt ---------------------------------------------------------------

class QVVXDPCIEvent : public VVMEvent
{
public:
    QVVXDPCIEvent(VMHANDLE vm, uint32_t index) : VVMEvent(vm, nullptr, &g_state), index_(index) {}
    void OnEvent(VMHANDLE) override
    {
        if (const uint32_t h = g_state.c[index_].eventHandle) VWIN32_SetWin32Event(h);
    }

private:
    uint32_t index_;
};

void ScheduleNotification(uint32_t index)
{
    // A full event heap drops this one; the caller's event is set by the next.
    if (auto* e = new QVVXDPCIEvent(Get_Cur_VM_Handle(), index)) e->schedule();
}

// A card register, by port or, in memory mode, through its mapped block.
uint32_t CardIn(uintptr_t address, int bytes)
{
    return g_state.memoryMode ? ReadRegisterMemory(address, bytes) : RegIn(address, bytes);
}

void CardOut(uintptr_t address, uint32_t value, int bytes)
{
    if (g_state.memoryMode)
        WriteRegisterMemory(address, value, bytes);
    else
        RegOut(address, value, bytes);
}

void ToggleIndexPorts()
{
    State& s = g_state;
    const uint16_t p = uint16_t(s.indexPort);
    if (s.toggle == 0) {
        OutByte(p, uint8_t(s.pairAIndex));
        OutByte(uint16_t(p + 1), uint8_t(s.pairAData));
        s.toggle = 1;
    } else {
        OutByte(p, uint8_t(s.pairBIndex));
        OutByte(uint16_t(p + 1), uint8_t(s.pairBData));
        s.toggle = 0;
    }
}

// Serves one controller until its interrupt word is clear.
void Serve(uint32_t i, uint32_t word)
{
    State& s = g_state;
    Controller& c = s.c[i];
    for (int round = 0; round < kMaxRounds && (word & 0xFFFF0000u); ++round) {
        CardOut(c.baseA + kPciInterruptWord, word, 4);
        uint32_t flags = CardIn(c.baseB + kPciFlags, 4) & 0xFF;
        bool stoppedNow = false;
        for (int inner = 0; inner < kMaxRounds && flags && !stoppedNow; ++inner) {
            CardOut(c.baseB + kPciFlags, flags, 4);
            if (flags & 4) {
                const uint32_t status = CardIn(c.baseB + kPciStatus, 2);
                if (status & 0x08) c.status8++;
                if (status & 0x44) {
                    if (status & 0x40)
                        c.status40++;
                    else
                        c.status4++;
                    if (s.indexPort) ToggleIndexPorts();
                }
            }
            if ((flags & 2) && !c.stopped) {
                c.frames++;
                c.framesReady++;
                if (++c.sinceSignal == c.interval && c.value == 0) {
                    ScheduleNotification(i);
                    c.sinceSignal = 0;
                }
            }
            if (flags & 8) CardIn(c.baseB + kPciExtra, 4);
            if (flags & 1) {
                const uint32_t control = CardIn(c.baseB + kPciControl, 2) & 0xFFFF;
                CardOut(c.baseB + kPciControl, control & ~0x10u, 4);
                CardOut(c.baseB + kPciControl, control | 0x10u, 4);
                if (++c.fifo > kMaxFifoInterrupts) {
                    CardOut(c.baseB + kPciControl, control & ~0x80u, 4);
                    c.stopped = 1;
                    ScheduleNotification(i);
                    stoppedNow = true;
                    break;
                }
            }
            if (flags & 0x10) {
                c.overruns++;
                c.stopped = 1;
                ScheduleNotification(i);
            }
            flags = CardIn(c.baseB + kPciFlags, 4) & 0xFF;
        }
        word = CardIn(c.baseA + kPciInterruptWord, 4);
        if (word == 0xFFFFFFFFu) break; // gone meanwhile: the next interrupt finds it so
    }
}

bool OnSharedInterrupt()
{
    State& s = g_state;
    for (uint32_t i = 0; i < s.controllerCount; ++i) {
        Controller& c = s.c[i];
        if (!c.hooked) continue;
        const uint32_t word = CardIn(c.baseA + kPciInterruptWord, 4);
        if (word == 0xFFFFFFFFu) {
            // Nobody drives the bus: the card is gone. It claims nothing; its
            // controller stops and the caller hears of it once.
            c.stopped = 1;
            if (!c.gone.exchange(1)) ScheduleNotification(i);
            continue;
        }
        if (!(word & 0xFFFF0000u)) continue;
        s.interrupting = i;
        Serve(i, word);
        return true;
    }
    return false; // another device's
}

class QVVXDPCISharedIrq : public VSharedHardwareInt
{
public:
    explicit QVVXDPCISharedIrq(int irq) : VSharedHardwareInt(irq, 0, 0, nullptr) {}
    bool OnSharedHardwareInt(VMHANDLE) override
    {
        if (!OnSharedInterrupt()) return false;
        sendPhysicalEOI();
        return true;
    }
};

// ---- requests ---------------------------------------------------------------------------

bool ValidIndex(uint32_t index)
{
    return index < kPciMaxControllers && index < g_state.controllerCount;
}

void ClearCounters(Controller& c)
{
    for (Word* w : {&c.frames, &c.status8, &c.status4, &c.status40, &c.fifo, &c.overruns, &c.stopped,
                    &c.framesReady, &c.sinceSignal, &c.gone})
        *w = 0;
}

// The whole access inside one of the mapped register blocks.
bool InsideMapped(uintptr_t address, uint32_t width)
{
    const State& s = g_state;
    for (int i = 0; i < 3; ++i)
        if (s.mappedBlocks[i] && address >= s.mappedBlocks[i] &&
            address + width <= s.mappedBlocks[i] + kPciMappedBytes[i])
            return true;
    return false;
}

void Unlock(Controller& c)
{
    if (c.lockedLinear) VDMAD_Scatter_Unlock(c.lockedLinear, c.lockedBytes);
    c.lockedLinear = 0;
    c.lockedBytes = 0;
    c.lockedBy = 0;
}

// Locks the caller's buffer and describes it from +24 of the reply. All or
// nothing: a lock that could not take every page, or whose entries the reply
// cannot hold, is undone and answers 1 with no entries.
uint32_t LockUserBuffer(DiocParams* p)
{
    State& s = g_state;
    PciLockRecord r = Input<PciLockRecord>(p);
    if (!ValidIndex(r.index)) return 1;
    s.current = r.index;
    Controller& c = s.c[r.index];
    Unlock(c); // the controller's earlier buffer first
    const uint32_t room = (p->outBytes - sizeof(PciLockRecord)) / sizeof(PciRegion);
    std::vector<ScatterRegion> regions(kListEntries);
    uint32_t used = 0, locked = 0;
    const uint64_t spanned =
        r.bytes ? (uint64_t(r.linear % PAGESIZE) + r.bytes + PAGESIZE - 1) / PAGESIZE : 0;
    if (r.linear && r.bytes) locked = VDMAD_Scatter_Lock(r.linear, r.bytes, regions.data(), kListEntries, &used);
    r.entryCount = 0;
    if (spanned == 0 || locked < spanned || used > room) {
        if (locked)
            VDMAD_Scatter_Unlock(r.linear,
                                 uint32_t(std::min<uint64_t>(r.bytes, uint64_t(locked) * PAGESIZE - r.linear % PAGESIZE)));
        Output(p, r);
        return 1;
    }
    c.lockedLinear = r.linear;
    c.lockedBytes = r.bytes;
    c.lockedBy = p->device;
    r.entryCount = used;
    std::memcpy(p->outBuffer, &r, sizeof r);
    std::memcpy(static_cast<uint8_t*>(p->outBuffer) + sizeof r, regions.data(), size_t(used) * sizeof(PciRegion));
    if (p->bytesReturned) *p->bytesReturned = uint32_t(sizeof r + size_t(used) * sizeof(PciRegion));
    return 0;
}

// Maps the three register blocks; memory mode only when all three are mapped.
uint32_t MapRegisters(DiocParams* p)
{
    State& s = g_state;
    PciMapRecord r = Input<PciMapRecord>(p);
    uintptr_t linear[3] = {};
    for (int i = 0; i < 3; ++i) {
        const uintptr_t physical = r.block[i];
        if (physical > 0xFFFFFFFFu) return 1;
        linear[i] = reinterpret_cast<uintptr_t>(MapPhysToLinear(uint32_t(physical), kPciMappedBytes[i], 0));
        if (!linear[i]) return 1; // those made are forgotten: the mode and the blocks stay as they were
    }
    InterruptsOff off;
    // A hooked controller keeps the way its blocks are reached.
    for (const Controller& c : s.c)
        if (c.hooked) return 1;
    std::copy(linear, linear + 3, s.mappedBlocks);
    std::copy(linear, linear + 3, r.block);
    s.memoryMode = 1;
    Output(p, r);
    return 0;
}

// Register access reaches only the blocks of configured controllers, the whole access inside one.
bool InsideBlocks(uintptr_t address, uint32_t width)
{
    const State& s = g_state;
    for (uint32_t i = 0; i < s.controllerCount; ++i) {
        const Controller& c = s.c[i];
        if (!c.configured) continue;
        if ((address >= c.baseA && address + width <= c.baseA + kPciBlockAPorts) ||
            (address >= c.baseB && address + width <= c.baseB + kPciBlockBPorts))
            return true;
    }
    return false;
}

uint32_t Request(DiocParams* p)
{
    State& s = g_state;
    const uint32_t code = p->ioControlCode;
    if (code == DIOC_CLOSEHANDLE) {
        // The opener's buffers are unlocked as it goes.
        for (Controller& c : s.c)
            if (c.lockedLinear && c.lockedBy == p->device) Unlock(c);
        return 0;
    }
    const RequestSize* size = CheckRequest(p, kPciRequests);
    if (!size) return 1; // short buffers, unknown codes
    Controller& cur = s.c[s.current];
    switch (code) {
    case QVVXD_IOCTL_OPEN:
        return InitEventHeap() ? 0 : 1;
    case QVVXD_IOCTL_HOOK_IRQ: {
        PciHookRecord r = Input<PciHookRecord>(p);
        if (!ValidIndex(r.index)) return 1;
        s.current = r.index;
        Controller& c = s.c[r.index];
        InterruptsOff off;
        if (!c.hooked) {
            if (!c.configured) return 1; // no block to ask on the line
            auto* irq = new QVVXDPCISharedIrq(int(c.irq));
            if (!irq->hook()) {
                delete irq;
                return 1;
            }
            c.irqObject = irq;
            irq->physicalUnmask();
            c.hooked = 1;
        }
        r.irq = c.irq;
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_UNHOOK_IRQ:
        return 0;
    case QVVXD_IOCTL_GET_DMA_BUFFER: {
        const PciSliceRecord in = Input<PciSliceRecord>(p);
        if (!ValidIndex(in.index)) return 1;
        if (!s.physical || !s.mapped) return 1; // no buffer: not a mapping of physical address 0
        const uint32_t pages = s.controllerCount == 1 ? s.pageCount : s.pageCount / s.controllerCount;
        const uint32_t first = in.index * pages;
        ClearCounters(s.c[in.index]);
        PciSliceRecord r = in;
        r.pageCount = pages;
        r.word3000 = 3000;
        r.word10000 = 10000;
        r.linear = reinterpret_cast<uintptr_t>(s.mapped) + uintptr_t(first) * PAGESIZE;
        r.physical = s.physical + first * PAGESIZE;
        Output(p, r, size->out);
        return 0;
    }
    case QVVXD_IOCTL_SET_CONFIG: {
        const PciConfigRecord r = Input<PciConfigRecord>(p);
        // Ports, or in memory mode addresses of the mapped blocks.
        const bool blocks = s.memoryMode ? InsideMapped(r.baseA, kPciBlockAPorts) && InsideMapped(r.baseB, kPciBlockBPorts)
                                         : r.baseA <= 0x10000u - kPciBlockAPorts && r.baseB <= 0x10000u - kPciBlockBPorts;
        if (!ValidIndex(r.index) || r.irq > 15 || !blocks) return 1;
        s.current = r.index;
        Controller& c = s.c[r.index];
        InterruptsOff off;
        if (c.hooked && (r.irq != c.irq || r.baseA != c.baseA || r.baseB != c.baseB))
            return 1; // the hooked line and blocks stay
        c.baseA = r.baseA;
        c.second = r.second;
        c.baseB = r.baseB;
        c.irq = r.irq;
        c.configured = true;
        return 0;
    }
    case QVVXD_IOCTL_SET_CTRL_VALUE:
    case QVVXD_IOCTL_GET_CTRL_VALUE: {
        PciCtrlValueRecord r{};
        std::memcpy(&r, p->inBuffer, size->in);
        if (!ValidIndex(r.index) || r.tag != kPciCtrlValueTag) return 1;
        s.current = r.index;
        if (code == QVVXD_IOCTL_SET_CTRL_VALUE) {
            s.c[r.index].value = r.value;
            return 0;
        }
        r.value = s.c[r.index].value;
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_WRITE_REG:
    case QVVXD_IOCTL_READ_REG: {
        PciRegRecord r = Input<PciRegRecord>(p);
        const bool memory = r.size >= 3 && r.size <= 5;
        const uint32_t width = RegisterWidth(RegRecord{0, 0, memory ? r.size - 3 : r.size});
        if (!width) return 1;
        if (memory) {
            if (!InsideMapped(r.address, width)) return 1;
            if (code == QVVXD_IOCTL_WRITE_REG)
                WriteRegisterMemory(r.address, r.value, int(width));
            else
                r.value = ReadRegisterMemory(r.address, int(width)); // zero-extended
        } else {
            // Ports only while the blocks are ports, and only theirs.
            if (s.memoryMode || !InsideBlocks(r.address, width)) return 1;
            if (code == QVVXD_IOCTL_WRITE_REG) {
                RegOut(r.address, r.value, int(width));
            } else {
                const uint32_t v = RegIn(r.address, int(width));
                // A port byte is sign-extended, as the card's callers read it.
                r.value = width == 1 ? uint32_t(int32_t(int8_t(v))) : v;
            }
        }
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_GET_STATUS: {
        PciStatusRecord r = Input<PciStatusRecord>(p);
        if (!ValidIndex(r.index)) return 1;
        s.current = r.index;
        Controller& c = s.c[r.index];
        const bool clear = r.clearFlag == 1;
        r.frames = clear ? c.frames.exchange(0) : c.frames.load();
        r.status8Errors = c.status8;
        r.status4Errors = c.status4;
        r.status40Errors = c.status40;
        r.fifoInterrupts = c.fifo;
        r.overruns = c.overruns;
        r.framesReady = c.framesReady;
        PciStatusRecord out{};
        std::memcpy(&out, p->outBuffer, size->out);
        out.frames = r.frames;
        out.status8Errors = r.status8Errors;
        out.status4Errors = r.status4Errors;
        out.status40Errors = r.status40Errors;
        out.fifoInterrupts = r.fifoInterrupts;
        out.overruns = r.overruns;
        out.framesReady = r.framesReady;
        Output(p, out, size->out);
        return 0;
    }
    case QVVXD_IOCTL_CLEAR_COUNT1:
        cur.frames = 0;
        return 0;
    case QVVXD_IOCTL_CLEAR_COUNT2:
        cur.status4 = 0;
        return 0;
    case QVVXD_IOCTL_CLEAR_COUNT2_AGAIN:
        cur.status40 = 0;
        return 0;
    case QVVXD_IOCTL_CLEAR_COUNT4:
        cur.status8 = 0;
        return 0;
    case QVVXD_IOCTL_RELEASE_FRAME: {
        uint32_t v = cur.framesReady.load();
        while (v > 0 && !cur.framesReady.compare_exchange_weak(v, v - 1)) {
        }
        return 0;
    }
    case QVVXD_IOCTL_SET_EVENT: {
        const EventRecord r = Input<EventRecord>(p);
        if (!r.ring0Event) return 1;
        cur.eventHandle = r.ring0Event;
        cur.interval = r.signal;
        cur.sinceSignal = 0;
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_GET_VERSION:
        Output(p, VersionRecord{kPciDriverVersion});
        return 0;
    case QVVXD_IOCTL_LOCK_USER_BUFFER:
        return LockUserBuffer(p);
    case QVVXD_IOCTL_MAP_REGISTERS:
        return MapRegisters(p);
    case QVVXD_IOCTL_SET_INDEX_PORTS: {
        const PciIndexPortsRecord r = Input<PciIndexPortsRecord>(p);
        s.indexPort = r.portBase;
        s.pairBData = r.pairBData;
        s.pairBIndex = r.pairBIndex;
        s.pairAData = r.pairAData;
        s.pairAIndex = r.pairAIndex;
        s.toggle = r.toggle;
        Output(p, r);
        return 0;
    }
    default:
        return 1;
    }
}

// ---- device -----------------------------------------------------------------------------

// The load-time values, also when the module stayed loaded since a machine before.
void ResetState()
{
    State& s = g_state;
    s.linearReservation = 0;
    s.physical = 0;
    s.mapped = nullptr;
    s.indexPort = s.toggle = s.pairAIndex = s.pairAData = s.pairBIndex = s.pairBData = 0;
    s.controllerCount = 1;
    s.current = 0;
    s.interrupting = 0;
    s.pageCount = kPciDefaultPages;
    s.memoryMode = 0;
    std::fill(std::begin(s.mappedBlocks), std::end(s.mappedBlocks), uintptr_t(0));
    for (Controller& c : s.c) {
        c.lockedLinear = 0;
        c.lockedBytes = c.lockedBy = 0;
        c.baseA = c.baseB = 0;
        c.second = c.irq = 0;
        c.configured = false;
        c.irqObject = nullptr;
        c.hooked = 0;
        ClearCounters(c);
        c.eventHandle = 0;
        c.interval = 0;
        c.value = 0;
    }
}

void ReadRegistry()
{
    State& s = g_state;
    DriverRegistryPath(QVVXDPCI_DDB, "QVVXDPCI", s.registryPath, sizeof s.registryPath);
    ReadDwords(s.registryPath, {{"NumControllers", &s.controllerCount}, {"Npages", &s.pageCount}});
    // The per-controller arrays hold ten.
    if (s.controllerCount < 1) s.controllerCount = 1;
    if (s.controllerCount > kPciMaxControllers) s.controllerCount = kPciMaxControllers;
}

void AllocateBuffer()
{
    State& s = g_state;
    CommitBuffer(s.pageCount, 0, 0, s.linearReservation, s.physical, s.mapped);
}

void ReleaseMachine()
{
    State& s = g_state;
    {
        InterruptsOff off;
        for (Controller& c : s.c) {
            if (!c.hooked) continue;
            c.irqObject->physicalMask();
            c.irqObject->unhook();
            delete c.irqObject;
            c.irqObject = nullptr;
            c.hooked = 0;
        }
    }
    CancelVMEvents(&g_state);
    for (Controller& c : s.c)
        Unlock(c);
}

void StaticLoad()
{
    ResetState();
    ReadRegistry();
    AllocateBuffer();
}

void DynamicLoad()
{
    ResetState(); // loaded after the system started: no buffer
    ReadRegistry();
}

constexpr DriverLife kLife{&StaticLoad, &DynamicLoad, &ReleaseMachine, &Request};

} // namespace

extern "C" {
// The module's one export.
__attribute__((visibility("default"))) DeviceDescriptionBlock QVVXDPCI_DDB =
    DescriptionBlock("QVVXDPCI", &Control<kLife>, 3, 7);
}
