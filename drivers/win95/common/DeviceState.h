// The requests and pieces the interface drivers with one interrupt line share:
// hooking and unhooking the line, the caller's event and its notification,
// the DMA buffer's record, a DMA channel had once and kept. Each driver passes
// its one state record, which has the members these use.
#pragma once

#include "drivers/vmm/Vmm.h"
#include "drivers/win95/common/Device.h"
#include "drivers/win95/common/Requests.h"
#include "drivers/win95/common/Ring.h"

#include <cstring>
#include <span>

namespace qvvxd {

// The state the pieces here use, which each ring driver extends with its own words.
template <typename Irq> struct RingDriverState : RingWords
{
    constexpr RingDriverState(uint32_t port, uint32_t line, uint32_t pages)
        : ioBase(port), irq(line), pageCount(pages)
    {
    }

    vmm::DMAHANDLE dmaHandles[8] = {};
    Irq* irqObject = nullptr;
    uint32_t ioBase;
    uint32_t irq;
    Word interruptCount{0}, statusErrors{0}, errorInterrupts{0}, counter1{0}, counter4{0};
    Word eventHandle{0};
    uintptr_t linearReservation = 0;
    Word framesDoneAtStatus{0}, overrun{0};
    uint32_t pageCount;
    Word irqHooked{0};
    Word signal{0}, lastSignalled{0};
    uint8_t* mapped = nullptr; // the buffer's system linear address
    char registryPath[256] = {};
};

// The notification of the caller's event, run after the interrupt that scheduled it.
template <auto& S> class NotifyEvent : public vmm::VVMEvent
{
public:
    explicit NotifyEvent(vmm::VMHANDLE vm) : VVMEvent(vm, nullptr, &S) {}
    void OnEvent(vmm::VMHANDLE) override
    {
        if (const uint32_t h = S.eventHandle) vmm::VWIN32_SetWin32Event(h);
    }
};

template <auto& S> void ScheduleNotification()
{
    // A full event heap drops this one; the caller's event is set by the next.
    if (auto* e = new NotifyEvent<S>(vmm::Get_Cur_VM_Handle())) e->schedule();
}

// HOOK_IRQ: the line's handler object is made once and its line unmasked.
template <typename Irq, typename State> uint32_t HookIrq(State& s)
{
    vmm::InterruptsOff off;
    if (s.irqHooked) return 0;
    auto* irq = new Irq(int(s.irq));
    if (!irq->hook()) {
        delete irq;
        return 1;
    }
    s.irqObject = irq;
    irq->physicalUnmask();
    s.irqHooked = 1;
    return 0;
}

// The line masked and its handler gone; false when none was hooked.
template <typename State> bool Unhook(State& s)
{
    vmm::InterruptsOff off;
    if (!s.irqHooked) return false;
    s.irqObject->physicalMask();
    s.irqObject->unhook();
    delete s.irqObject;
    s.irqObject = nullptr;
    s.irqHooked = 0;
    return true;
}

// UNHOOK_IRQ: also drops the driver's queued events, so no driver code runs after it.
template <typename State> uint32_t UnhookIrq(State& s)
{
    {
        vmm::InterruptsOff off;
        if (!s.irqHooked) return 1;
        s.irqObject->physicalMask();
        s.irqObject->unhook();
        vmm::VPICD_Force_Default_Owner(int(s.irq), 0);
        delete s.irqObject;
        s.irqObject = nullptr;
        s.irqHooked = 0;
    }
    vmm::CancelVMEvents(&s);
    return 0;
}

// GET_DMA_BUFFER: without a buffer 1 (not a mapping of physical address 0).
template <typename State> uint32_t DmaBuffer(const State& s, vmm::DiocParams* p)
{
    if (!s.physical || !s.mapped) return 1;
    DmaBufferRecord r{};
    r.unused0 = static_cast<const DmaBufferRecord*>(p->outBuffer)->unused0; // not written
    r.pageCount = s.pageCount;
    r.linear = reinterpret_cast<uintptr_t>(s.mapped);
    r.physical = s.physical;
    Output(p, r);
    return 0;
}

// SET_EVENT: stored also when the handle is 0 (then nothing is signalled), which answers 1.
template <typename State> uint32_t SetEvent(State& s, vmm::DiocParams* p)
{
    const EventRecord r = Input<EventRecord>(p);
    s.eventHandle = r.ring0Event;
    s.signal = r.signal ? 1 : 0;
    Output(p, r);
    return r.ring0Event ? 0 : 1;
}

// A DMA channel virtualised once (EISA address mode 1) and kept until exit.
inline vmm::DMAHANDLE ChannelHandle(vmm::DMAHANDLE (&handles)[8], uint32_t channel)
{
    if (!handles[channel]) {
        handles[channel] = vmm::VDMAD_Virtualize_Channel(channel, &vmm::VDMAD_Default_Handler);
        if (handles[channel]) vmm::VDMAD_Set_EISA_Adr_Mode(channel, 1);
    }
    return handles[channel];
}

// A ring driver's load-time values, also when the module stayed loaded since a machine before.
template <typename State> void ResetRingLoad(State& s, uint32_t defaultPages)
{
    s.eventHandle = 0;
    s.signal = 0;
    s.pageCount = defaultPages;
    s.linearReservation = 0;
    s.physical = 0;
    s.mapped = nullptr;
    s.ringSize = 0;
    s.transfersInRing = 0;
    s.framesInRing = 0;
}

// The ring's buffer, contiguous within the alignment and below maxPhysPage; a count
// that cannot be had there leaves no buffer, and no ring. The ring leaves the last page.
template <typename State> void AllocateRingBuffer(State& s, uint32_t alignMask, uint32_t maxPhysPage)
{
    CommitBuffer(s.pageCount, alignMask, maxPhysPage, s.linearReservation, s.physical, s.mapped);
    s.ringSize = s.physical && s.pageCount > 0 ? (s.pageCount - 1) * vmm::PAGESIZE : 0;
}

// The ring drivers' status: frames since the last status read (the count wraps
// with the ring), errors, overrun and transfers; counter 1 clears with the read.
template <typename State> StatusRecord RingStatus(State& s)
{
    StatusRecord r{};
    const uint32_t done = s.framesDone, last = s.framesDoneAtStatus;
    r.framesSinceLast = done >= last ? done - last : done + s.framesInRing - last;
    r.statusErrors = r.statusErrorsAgain = s.statusErrors;
    r.errorInterrupts = s.errorInterrupts;
    r.overrun = s.overrun;
    r.transfersOutstanding = s.outstanding;
    r.transfersInRing = s.transfersInRing;
    s.framesDoneAtStatus = done;
    s.counter1 = 0;
    return r;
}

// The clear codes of the ring drivers; false for any other code.
template <typename State> bool ClearCount(State& s, uint32_t code)
{
    switch (code) {
    case QVVXD_IOCTL_CLEAR_COUNT1:
        s.counter1 = 0;
        return true;
    case QVVXD_IOCTL_CLEAR_COUNT2:
    case QVVXD_IOCTL_CLEAR_COUNT2_AGAIN:
        s.statusErrors = 0;
        return true;
    case QVVXD_IOCTL_CLEAR_COUNT4:
        s.counter4 = 0;
        return true;
    default:
        return false;
    }
}

// Where the ring stands: the next transfer, the last frame and channel, the steps taken.
template <typename State> PositionRecord RingPosition(const State& s, uint32_t lastChannel)
{
    PositionRecord r{};
    r.dmaAddress = s.dmaAddress;
    r.transferSize = s.transferSize;
    r.lastFrame = s.framesDone - 1;
    r.lastChannel = lastChannel;
    r.transfersDone = s.transfersDone;
    r.partialTransfers = s.partialTransfers;
    r.stepKindA = s.stepKindA;
    r.stepKindB = s.stepKindB;
    return r;
}

// START_RING's answer: the ring as laid out on blocks of blockSize, and the registry
// path its values came from.
template <typename State>
void OutputRing(const State& s, vmm::DiocParams* p, RingRecord r, uint32_t blockSize)
{
    r.layout = s.layout;
    r.perBlock = s.perBlock;
    r.blockSize = blockSize;
    r.partialBlock = s.partialBlock;
    r.slack = s.slack;
    std::memcpy(r.registryPath, s.registryPath, sizeof r.registryPath);
    Output(p, r);
}

// WRITE_REG and READ_REG on a port inside(port, width) allows; a byte read comes back
// sign-extended where signedBytes. 1 for a bad size or a port outside.
template <typename Inside> uint32_t RegisterRequest(vmm::DiocParams* p, Inside inside, bool signedBytes)
{
    RegRecord r = Input<RegRecord>(p);
    const uint32_t width = RegisterWidth(r);
    if (!width || !inside(r.port, width)) return 1;
    if (p->ioControlCode == QVVXD_IOCTL_WRITE_REG) {
        RegOut(r.port, r.value, int(width));
    } else {
        r.value = RegIn(r.port, int(width));
        if (signedBytes && width == 1) r.value = uint32_t(int32_t(int8_t(r.value)));
    }
    Output(p, r);
    return 0;
}

// A ring driver's request: the codes every ring driver answers alike are answered here on
// its state S, the other codes of its table go to Own. Short buffers, codes not in the table
// and the close notification answer 1.
template <typename Irq, auto& S, const auto& Table, uint32_t Version, uint32_t (*Own)(vmm::DiocParams*)>
uint32_t RingRequest(vmm::DiocParams* p)
{
    if (!CheckRequest(p, Table)) return 1;
    const uint32_t code = p->ioControlCode;
    switch (code) {
    case QVVXD_IOCTL_OPEN:
        return vmm::InitEventHeap() ? 0 : 1;
    case QVVXD_IOCTL_HOOK_IRQ:
        return HookIrq<Irq>(S);
    case QVVXD_IOCTL_UNHOOK_IRQ:
        return UnhookIrq(S);
    case QVVXD_IOCTL_GET_DMA_BUFFER:
        return DmaBuffer(S, p);
    case QVVXD_IOCTL_CLEAR_COUNT1:
    case QVVXD_IOCTL_CLEAR_COUNT2:
    case QVVXD_IOCTL_CLEAR_COUNT2_AGAIN:
    case QVVXD_IOCTL_CLEAR_COUNT4:
        ClearCount(S, code);
        return 0;
    case QVVXD_IOCTL_SET_EVENT:
        return SetEvent(S, p);
    case QVVXD_IOCTL_GET_VERSION:
        Output(p, VersionRecord{Version});
        return 0;
    default:
        return Own(p);
    }
}

} // namespace qvvxd
