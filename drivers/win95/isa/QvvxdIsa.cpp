// QVVXDISA: the driver of the ISA interface card. It keeps the acquisition as
// a ring of frames in a physically contiguous DMA buffer below 16 MB, cut into
// 128 KB blocks that channels 6 and 5 fill in turn; its interrupt handler
// re-arms the channel that finished, counts blocks and frames and has the
// caller's event set. Requests come on callers' threads, the handler on the
// machine's interrupt thread: words both change are atomic, and requests that
// reprogram the ring hold the handler off meanwhile.
#include "drivers/win95/isa/Qvvxdisa.h"
#include "drivers/vmm/Vmm.h"
#include "drivers/win95/common/Device.h"
#include "drivers/win95/common/DeviceState.h"
#include "drivers/win95/common/Requests.h"
#include "drivers/win95/common/Ring.h"

#include <atomic>

using namespace vmm;
using namespace qvvxd;

extern "C" DeviceDescriptionBlock QVVXDISA_DDB;

namespace {

using Word = std::atomic<uint32_t>;

constexpr uint32_t kMaxErrorInterrupts = 100;
// Rounds of one interrupt: enough for every event a card can hold, and a
// bound when a card keeps raising bits.
constexpr int kMaxRounds = 1024;
constexpr uint32_t kIsaMaxPhysPage = 4096; // below 16 MB
constexpr uint32_t kIsaAlignMask = 31;     // 128 KB boundary

class QVVXDISAIrq;

// The driver's one state record; the ring's words are the shared ring's.
struct State : RingDriverState<QVVXDISAIrq>
{
    constexpr State() : RingDriverState(0xA00, 10, kIsaDefaultPages) {}

    Word framesReady{0};
    uint32_t blockSize = kIsaBlockSize;
    Word frameSizeCopy{0};
    Word lastChannel{0};
    Word ringMode{kRingStopWhenFull}, stop{0};
    uint32_t reserved = 0;
    Word spare{0};
    Word cardGone{0};
};
State g_state;

// ---- events and interrupt ---------------------------------------------------------------


uint32_t NextDmaAddress() { return g_state.NextDmaAddress(kIsaBlockSize); }

DMAHANDLE ChannelHandle(uint32_t channel) { return qvvxd::ChannelHandle(g_state.dmaHandles, channel); }

// Arms one channel (mode byte 4: write to memory, demand, no auto-initialisation).
bool ProgramDma(uint32_t channel, uint32_t physical, uint32_t bytes, uint32_t modeByte = 4,
                uint32_t options = 3)
{
    State& s = g_state;
    if ((s.ringMode == kRingStopWhenFull && s.outstanding >= s.transfersInRing) || s.overrun) {
        s.overrun = 1;
        s.stop = 1;
        return false;
    }
    if (s.ringMode == kRingStopWhenFull) s.outstanding++;
    const DMAHANDLE h = ChannelHandle(channel);
    if (!h) return false;
    const VMHANDLE vm = Get_Cur_VM_Handle();
    uint32_t address = 0, count = 0, mode = 0;
    VDMAD_Get_Virt_State(h, vm, &address, &count, &mode);
    if ((options & 1) && mode == 0) VDMAD_Mask_Channel(h);
    mode = (mode & 0x03) | (modeByte & 0xFC);
    if (!(options & 4)) count = bytes;
    VDMAD_Set_Region_Info(h, 0, true, 0, count, physical);
    VDMAD_Set_Virt_State(vm, h, address, count, mode);
    if (options & 2) {
        VDMAD_Set_Phys_State(h, vm, mode);
        VDMAD_UnMask_Channel(h, vm);
    }
    return true;
}

void Rearm(uint32_t channel)
{
    const uint32_t a = NextDmaAddress();
    ProgramDma(channel, a, g_state.transferSize);
    g_state.lastChannel = channel;
}

class QVVXDISAIrq : public VHardwareInt
{
public:
    QVVXDISAIrq(int irq) : VHardwareInt(irq, 0, 0, nullptr) {}
    void OnHardwareInt(VMHANDLE) override;
};

void QVVXDISAIrq::OnHardwareInt(VMHANDLE)
{
    State& s = g_state;
    const uint16_t status = uint16_t(s.ioBase + kIsaInterruptStatus),
                   ack = uint16_t(s.ioBase + kIsaAcknowledge);
    for (int round = 0; round < kMaxRounds; ++round) {
        const uint8_t bits = InByte(status);
        if (bits == 0xFF) {
            // Nobody drives the bus: the card is gone. Stop the ring and tell the caller once.
            s.stop = 1;
            if (!s.cardGone.exchange(1) && s.signal && s.eventHandle) ScheduleNotification<g_state>();
            break;
        }
        const uint8_t pending = bits & 0x0F;
        if (!pending) break;
        OutByte(ack, pending);
        if (pending & 1) {
            if (++s.errorInterrupts > kMaxErrorInterrupts) {
                OutByte(ack, 0xFF);
                s.stop = 1;
            }
        }
        if (pending & 4) {
            if (InWord(uint16_t(s.ioBase + kIsaStatusWord)) & 0x44) s.statusErrors++;
        }
        if (pending & 2) {
            uint32_t done = s.transfersDone + 1;
            if (done > s.transfersInRing) done = 1;
            s.transfersDone = done;
            const uint32_t tc = VDMAD_Get_Phys_Status();
            const bool tc6 = tc & 0x400, tc5 = tc & 0x200;
            if (tc6 && tc5) {
                // Both finished (a late interrupt): the card's next turn is the channel
                // after the one programmed last, so that one gets the next address first.
                const uint32_t first = s.lastChannel == 6 ? 5 : 6;
                Rearm(first);
                Rearm(first == 6 ? 5 : 6);
            } else if (tc6) {
                Rearm(6);
            } else if (tc5) {
                Rearm(5);
            }
            const uint32_t frames = s.FramesFor(done);
            s.framesDone = frames;
            if (frames != s.lastSignalled && frames != 0) {
                if (!s.stop) s.framesReady++;
                if (s.signal) ScheduleNotification<g_state>();
            }
            s.lastSignalled = frames;
        }
    }
    sendPhysicalEOI();
    s.interruptCount++;
}

// ---- requests ---------------------------------------------------------------------------

uint32_t StartRing(DiocParams* p)
{
    State& s = g_state;
    RingRecord r = Input<RingRecord>(p);
    InterruptsOff off;
    for (Word* w : {&s.interruptCount, &s.statusErrors, &s.errorInterrupts, &s.counter1, &s.counter4,
                    &s.lastChannel, &s.framesDoneAtStatus, &s.spare, &s.lastSignalled, &s.stop, &s.framesReady,
                    &s.overrun, &s.cardGone})
        *w = 0;
    const uint32_t frame = r.frameSize;
    s.frameSizeCopy = frame;
    s.ringMode = r.ringMode;
    s.blockSize = kIsaBlockSize;
    s.Lay(frame, kIsaBlockSize);
    if (frame == 0 || !s.physical) return 1; // no frame, or no buffer to put it in
    // Nothing is armed unless a whole frame fits and both channels can be had.
    if (s.framesInRing == 0 || !ChannelHandle(6) || !ChannelHandle(5)) return 1;
    Rearm(6);
    s.lastChannel = 5;
    const uint32_t a = NextDmaAddress();
    ProgramDma(5, a, s.transferSize);
    OutputRing(s, p, r, kIsaBlockSize);
    return 0;
}

// The requests of this card beside those every ring driver answers.
uint32_t OwnRequest(DiocParams* p)
{
    State& s = g_state;
    switch (p->ioControlCode) {
    case QVVXD_IOCTL_START_RING:
        return StartRing(p);
    case QVVXD_IOCTL_SET_CONFIG: {
        const ConfigRecord r = Input<ConfigRecord>(p);
        if (r.irq > 15 || r.ioBase > 0x10000u - kIsaPorts) return 1;
        InterruptsOff off;
        if (s.irqHooked && (r.irq != s.irq || r.ioBase != s.ioBase))
            return 1; // the hooked line and window stay until unhooked
        s.ioBase = r.ioBase;
        s.irq = r.irq;
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_WRITE_REG:
    case QVVXD_IOCTL_READ_REG:
        return RegisterRequest(
            p,
            [&](uint32_t port, uint32_t width) {
                return port >= s.ioBase && uint64_t(port) + width <= uint64_t(s.ioBase) + kIsaPorts;
            },
            false);
    case QVVXD_IOCTL_GET_STATUS: {
        StatusRecord r = RingStatus(s);
        r.framesReady = s.framesReady;
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_GET_DMA_POSITION: {
        PositionRecord r = RingPosition(s, s.lastChannel);
        r.reserved = s.reserved;
        Output(p, r);
        return 0;
    }
    case QVVXD_IOCTL_RELEASE_FRAME: {
        DropWhenBelow(s.outstanding, s.TransfersPerFrame());
        DropWhenBelow(s.framesReady, 1);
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
    s.irq = 10;
    s.ioBase = 0xA00;
    ResetRingLoad(s, kIsaDefaultPages);
}

void ReadPageCount()
{
    State& s = g_state;
    DriverRegistryPath(QVVXDISA_DDB, "QVVXDISA", s.registryPath, sizeof s.registryPath);
    ReadDwords(s.registryPath, {{"Npages", &s.pageCount}}); // without a readable value the static count stands
}

void AllocateBuffer()
{
    AllocateRingBuffer(g_state, kIsaAlignMask, kIsaMaxPhysPage); // below 16 MB
}

void ReleaseMachine()
{
    State& s = g_state;
    Unhook(s);
    CancelVMEvents(&g_state);
    for (uint32_t channel : {5u, 6u})
        if (s.dmaHandles[channel]) {
            VDMAD_Unvirtualize_Channel(s.dmaHandles[channel]);
            s.dmaHandles[channel] = 0;
        }
}

void StaticLoad()
{
    ResetState();
    ReadPageCount();
    AllocateBuffer();
}

void DynamicLoad()
{
    ResetState(); // loaded after the system started: no buffer
}

constexpr DriverLife kLife{&StaticLoad, &DynamicLoad, &ReleaseMachine,
                           &RingRequest<QVVXDISAIrq, g_state, kIsaRequests, kIsaDriverVersion, &OwnRequest>};

} // namespace

extern "C" {
// The module's one export.
__attribute__((visibility("default"))) DeviceDescriptionBlock QVVXDISA_DDB =
    DescriptionBlock("QVVXDISA", &Control<kLife>);
}
