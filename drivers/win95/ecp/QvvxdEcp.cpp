// QVVXECP (device "QVVXDECP"): the driver of the camera interface behind an ECP
// parallel port. The ISA driver's ring moved onto the port: 64 KB blocks on the
// one configured DMA channel, one transfer armed at a time, re-armed by the
// port's service interrupt; the ring never overwrites (a full ring sets overrun
// until the next START_RING). Requests come on callers' threads, the handler on
// the machine's interrupt thread: words both change are atomic, and requests
// that reprogram the ring hold the handler off.
#include "drivers/win95/ecp/Qvvxdecp.h"
#include "drivers/vmm/Vmm.h"
#include "drivers/win95/common/Device.h"
#include "drivers/win95/common/DeviceState.h"
#include "drivers/win95/common/Requests.h"
#include "drivers/win95/common/Ring.h"

#include <atomic>

using namespace vmm;
using namespace qvvxd;

extern "C" DeviceDescriptionBlock QVVXECP_DDB;

namespace {

using Word = std::atomic<uint32_t>;

constexpr uint32_t kMaxPhysPage = 4096; // below 16 MB
constexpr uint32_t kAlignMask = 31;     // 128 KB boundary, as the ISA buffer
constexpr uint32_t kPortWindow = 8;     // base..base+7 and base+0x400..base+0x407

class QVVXECPIrq;

struct State : RingDriverState<QVVXECPIrq>
{
    constexpr State() : RingDriverState(0x378, 7, kEcpDefaultPages) {}

    uint32_t channel = 3;
};
State g_state;


DMAHANDLE ChannelHandle(uint32_t channel) { return qvvxd::ChannelHandle(g_state.dmaHandles, channel); }

// Arms the configured channel for one transfer (write to memory, demand, no
// auto-initialisation). A full ring, or one already overrun, only sets overrun.
bool ProgramDma(uint32_t physical, uint32_t bytes)
{
    State& s = g_state;
    if (s.outstanding >= s.transfersInRing || s.overrun) {
        s.overrun = 1;
        return false;
    }
    const DMAHANDLE h = ChannelHandle(s.channel);
    if (!h) return false;
    s.outstanding++;
    const VMHANDLE vm = Get_Cur_VM_Handle();
    uint32_t address = 0, count = 0, mode = 0;
    VDMAD_Get_Virt_State(h, vm, &address, &count, &mode);
    if (mode == 0) VDMAD_Mask_Channel(h);
    mode = (mode & 0x03) | 0x04;
    VDMAD_Set_Region_Info(h, 0, true, 0, bytes, physical);
    VDMAD_Set_Virt_State(vm, h, address, bytes, mode);
    VDMAD_Set_Phys_State(h, vm, mode);
    VDMAD_UnMask_Channel(h, vm);
    return true;
}

void ArmNext()
{
    const uint32_t a = g_state.NextDmaAddress(kEcpBlockSize);
    ProgramDma(a, g_state.transferSize);
}

class QVVXECPIrq : public VHardwareInt
{
public:
    explicit QVVXECPIrq(int irq) : VHardwareInt(irq, 0, 0, nullptr) {}
    void OnHardwareInt(VMHANDLE) override;
};

void QVVXECPIrq::OnHardwareInt(VMHANDLE)
{
    State& s = g_state;
    const uint16_t dcr = uint16_t(s.ioBase + kEcpDcr), ecr = uint16_t(s.ioBase + kEcpEcr);
    s.interruptCount++;
    OutByte(dcr, 0x20);
    const uint8_t control = InByte(ecr);
    // Only a finished block (serviceIntr and dmaEn) is served; the end of
    // interrupt goes out in any case, else the line stays in service.
    if (control != 0xFF && (control & 0x0C) == 0x0C) { // all ones: nobody drives the bus
        OutByte(ecr, kEcrDmaStopped);
        OutByte(dcr, 0x20);
        uint32_t done = s.transfersDone + 1;
        if (done > s.transfersInRing) done = 1;
        s.transfersDone = done;
        ArmNext();
        OutByte(ecr, kEcrDmaEnabled);
        OutByte(ecr, kEcrRearmed);
        if (s.signal) {
            const uint32_t frames = s.FramesFor(done);
            s.framesDone = frames;
            if (frames != s.lastSignalled) ScheduleNotification<g_state>();
            s.lastSignalled = frames;
        }
    }
    sendPhysicalEOI();
}

// ---- requests ---------------------------------------------------------------------------

uint32_t StartRing(DiocParams* p)
{
    State& s = g_state;
    RingRecord r = Input<RingRecord>(p);
    InterruptsOff off;
    for (Word* w : {&s.interruptCount, &s.statusErrors, &s.errorInterrupts, &s.counter1, &s.counter4,
                    &s.framesDoneAtStatus, &s.lastSignalled, &s.overrun})
        *w = 0;
    s.Lay(r.frameSize, kEcpBlockSize);
    // Nothing is armed unless a whole frame fits and the channel can be had.
    if (s.framesInRing == 0 || !ChannelHandle(s.channel)) return 1;
    ArmNext(); // one transfer armed at a time
    OutputRing(s, p, r, kEcpBlockSize);
    return 0;
}

bool InPortWindow(uint32_t port, uint32_t width)
{
    const uint32_t base = g_state.ioBase;
    auto inside = [&](uint32_t from) { return port >= from && uint64_t(port) + width <= uint64_t(from) + kPortWindow; };
    return inside(base) || inside(base + 0x400);
}

// The requests of this port beside those every ring driver answers.
uint32_t OwnRequest(DiocParams* p)
{
    State& s = g_state;
    switch (p->ioControlCode) {
    case QVVXD_IOCTL_START_RING:
        return StartRing(p);
    case QVVXD_IOCTL_SET_CONFIG: {
        const EcpConfigRecord r = Input<EcpConfigRecord>(p);
        // The channel indexes the eight handles; 4 is the cascade.
        if (r.irq > 15 || r.channel > 7 || r.channel == 4 || r.ioBase > 0x10000u - 0x400 - kPortWindow) return 1;
        InterruptsOff off;
        if (s.irqHooked && (r.irq != s.irq || r.ioBase != s.ioBase || r.channel != s.channel))
            return 1; // the hooked line, port and channel stay until unhooked
        s.ioBase = r.ioBase;
        s.irq = r.irq;
        s.channel = r.channel;
        Output(p, ConfigRecord{r.ioBase, r.irq});
        return 0;
    }
    case QVVXD_IOCTL_WRITE_REG:
    case QVVXD_IOCTL_READ_REG:
        return RegisterRequest(p, &InPortWindow, true); // a byte reads sign-extended
    case QVVXD_IOCTL_GET_STATUS: {
        // Without the signal the handler leaves the frame count to this read.
        if (!s.signal) s.framesDone = s.FramesFor(s.transfersDone);
        Output(p, RingStatus(s), kEcpStatusBytes);
        return 0;
    }
    case QVVXD_IOCTL_GET_DMA_POSITION:
        Output(p, RingPosition(s, s.channel));
        return 0;
    case QVVXD_IOCTL_RELEASE_FRAME: {
        // Never below 0: an extra release would wrap the count and every later transfer would overrun.
        if (!DropWhenBelow(s.outstanding, s.TransfersPerFrame())) s.outstanding = 0;
        return 0;
    }
    case QVVXD_IOCTL_GET_DMA_CHANNEL: {
        DmaChannelRecord r{s.channel, 0, 0};
        // A channel never virtualised has no counts to ask for.
        if (const DMAHANDLE h = s.dmaHandles[s.channel]) {
            r.virtualCount = VDMAD_Get_Virt_Count(h);
            r.physicalCount = VDMAD_Get_Phys_Count(h);
        }
        Output(p, r);
        return 0;
    }
    default:
        return 1;
    }
}

// ---- device -----------------------------------------------------------------------------

void ResetState()
{
    State& s = g_state;
    s.ioBase = 0x378;
    s.irq = 7;
    s.channel = 3;
    ResetRingLoad(s, kEcpDefaultPages);
    s.outstanding = 0;
    s.overrun = 0;
}

void StaticLoad()
{
    State& s = g_state;
    ResetState();
    // The device name goes into the description block first: "Npages" is read under its key.
    DriverRegistryPath(QVVXECP_DDB, "QVVXDECP", s.registryPath, sizeof s.registryPath);
    ReadDwords(s.registryPath, {{"Npages", &s.pageCount}});
    AllocateRingBuffer(s, kAlignMask, kMaxPhysPage);
}

void DynamicLoad()
{
    ResetState(); // loaded after the system started: no buffer
    DriverRegistryPath(QVVXECP_DDB, "QVVXDECP", g_state.registryPath, sizeof g_state.registryPath);
}

void ReleaseMachine()
{
    State& s = g_state;
    Unhook(s);
    CancelVMEvents(&g_state);
    // Every channel virtualised, also one configured before a later change.
    for (DMAHANDLE& h : s.dmaHandles)
        if (h) {
            VDMAD_Unvirtualize_Channel(h);
            h = 0;
        }
}

constexpr DriverLife kLife{&StaticLoad, &DynamicLoad, &ReleaseMachine,
                           &RingRequest<QVVXECPIrq, g_state, kEcpRequests, kEcpDriverVersion, &OwnRequest>};

} // namespace

extern "C" {
// The module's one export.
__attribute__((visibility("default"))) DeviceDescriptionBlock QVVXECP_DDB =
    DescriptionBlock("QVVXECP ", &Control<kLife>);
}
