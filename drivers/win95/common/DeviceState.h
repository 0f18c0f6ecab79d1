// The requests and pieces the interface drivers with one interrupt line share:
// hooking and unhooking the line, the caller's event and its notification,
// the DMA buffer's record, a DMA channel had once and kept. Each driver passes
// its one state record, which has the members these use.
#pragma once

#include "drivers/vmm/Vmm.h"
#include "drivers/win95/common/Device.h"
#include "drivers/win95/common/Requests.h"

namespace qvvxd {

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

} // namespace qvvxd
