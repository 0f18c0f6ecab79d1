// The kit classes: the control dispatcher and device defaults, hardware
// interrupts over the machine's lines, the one-page event heap, VM events and
// time-outs.
#include "drivers/vmm/Machine.h"

#include <bitset>
#include <new>

namespace vmm {

// ---- device -----------------------------------------------------------------------------

VDevice::~VDevice() = default;
// The defaults answer success, so a device overrides only what it cares about. A zero answer to
// one of the start-up messages makes LoadDriver give up the driver.
bool VDevice::OnSysCriticalInit(VMHANDLE, const char*, uint32_t)
{
    return true;
}
bool VDevice::OnDeviceInit(VMHANDLE, const char*)
{
    return true;
}
bool VDevice::OnInitComplete(VMHANDLE, const char*)
{
    return true;
}
void VDevice::OnSystemExit(VMHANDLE) {}
void VDevice::OnSysCriticalExit() {}
bool VDevice::OnCreateVM(VMHANDLE)
{
    return true;
}
bool VDevice::OnDestroyVM(VMHANDLE)
{
    return true;
}
bool VDevice::OnSysVMInit(VMHANDLE)
{
    return true;
}
bool VDevice::OnSysDynamicDeviceInit()
{
    return true;
}
bool VDevice::OnSysDynamicDeviceExit()
{
    return true;
}
uint32_t VDevice::OnPNPNewDevnode(uint32_t, uint32_t)
{
    return 0;
}
bool VDevice::OnCreateThread(uint32_t)
{
    return true;
}
bool VDevice::OnDestroyThread(uint32_t)
{
    return true;
}
// Here 0 means success. A device that does not override this can be opened, but its other requests
// end in error 1.
uint32_t VDevice::OnW32DeviceIoControl(DiocParams* p)
{
    return p && p->ioControlCode == DIOC_OPEN ? 0 : 1;
}

// Its address serves as a marker: Machine::PmApi treats a descriptor naming this function as
// having no API.
void KitApiEntry() {}

// The device object is made by whichever message comes first and lives until an exit message
// deletes it. Most answers are non-zero for success, but W32_DEVICEIOCONTROL answers 0 for
// success, which is why the failure value below depends on the message.
uint32_t DispatchControl(uint32_t message, ControlParams* p, VDevice** device, VDevice* (*factory)())
{
    if (!*device) {
        *device = factory ? factory() : nullptr;
        if (!*device) return message == W32_DEVICEIOCONTROL ? 1 : 0;
    }
    VDevice* d = *device;
    const VMHANDLE vm = p ? p->vm : 0;
    switch (message) {
    case SYS_CRITICAL_INIT:
        return d->OnSysCriticalInit(vm, "", 0);
    case DEVICE_INIT:
        return d->OnDeviceInit(vm, "");
    case INIT_COMPLETE:
        return d->OnInitComplete(vm, "");
    case SYS_VM_INIT:
        return d->OnSysVMInit(vm);
    case CREATE_VM:
        return d->OnCreateVM(vm);
    case DESTROY_VM:
        return d->OnDestroyVM(vm);
    case SYSTEM_EXIT:
        d->OnSystemExit(vm);
        return 1;
    case SYS_CRITICAL_EXIT:
        d->OnSysCriticalExit();
        // The pointer is cleared together with the delete, so a later message creates a fresh
        // device instead of reaching the dead one.
        delete d;
        *device = nullptr;
        return 1;
    case SYS_DYNAMIC_DEVICE_INIT:
        return d->OnSysDynamicDeviceInit();
    case SYS_DYNAMIC_DEVICE_EXIT: {
        const bool ok = d->OnSysDynamicDeviceExit();
        // A device may refuse to unload; it then stays alive and the caller gets 0.
        if (ok) {
            delete d;
            *device = nullptr;
        }
        return ok;
    }
    case PNP_NEW_DEVNODE:
        return d->OnPNPNewDevnode(p ? p->devnode : 0, p ? p->loadType : 0);
    case CREATE_THREAD:
        return d->OnCreateThread(0);
    case DESTROY_THREAD:
        return d->OnDestroyThread(0);
    case W32_DEVICEIOCONTROL:
        return p && p->dioc ? d->OnW32DeviceIoControl(p->dioc) : 1;
    default:
        return 1;
    }
}

// ---- interrupts -------------------------------------------------------------------------

VHardwareInt::VHardwareInt(int irq, uint32_t, uint32_t, void* refData) : irq_(irq), refData_(refData) {}

VHardwareInt::~VHardwareInt()
{
    if (hooked_) unhook();
}

// By default a handler on a shared line claims the interrupt, which ends the round: handlers
// hooked after it are not asked.
bool VHardwareInt::OnSharedHardwareInt(VMHANDLE vm)
{
    OnHardwareInt(vm);
    return true;
}

bool VHardwareInt::hook()
{
    // A second hook on the same object is refused, since hooked_ allows for one unhook only. The
    // range test comes first because Machine::Hook indexes its lines with the number.
    if (irq_ < 0 || irq_ > 15 || hooked_) return false;
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    if (!m.Booted() || !m.Hook(this)) return false;
    hooked_ = true;
    return true;
}

void VHardwareInt::unhook()
{
    if (!hooked_) return;
    Machine& m = Machine::Get();
    // Waits for a handler running now; from inside the handler the lock is ours already.
    std::lock_guard run(m.irqRun);
    std::lock_guard lock(m.mu);
    m.Unhook(this);
    hooked_ = false;
}

void VHardwareInt::physicalMask()
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    m.SetMask(irq_, true);
}

void VHardwareInt::physicalUnmask()
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    m.SetMask(irq_, false);
}

void VHardwareInt::sendPhysicalEOI()
{
    Machine& m = Machine::Get();
    std::lock_guard lock(m.mu);
    m.Eoi(irq_);
}

void VPICD_Force_Default_Owner(int irq, VMHANDLE)
{
    if (irq < 0 || irq > 15) return;
    Machine& m = Machine::Get();
    std::lock_guard run(m.irqRun);
    std::lock_guard lock(m.mu);
    m.ForceDefaultOwner(irq);
}

// Holds irqRun for the object's lifetime. InterruptThread runs handlers under that lock, so none
// starts meanwhile, and one already running on the interrupt thread is waited for.
InterruptsOff::InterruptsOff()
{
    Machine::Get().irqRun.lock();
}
InterruptsOff::~InterruptsOff()
{
    Machine::Get().irqRun.unlock();
}

// ---- event heap and events --------------------------------------------------------------

namespace {
constexpr size_t kSlot = 64;
// With 4096-byte pages this gives 64 slots, which is the most events that can exist at a time.
constexpr size_t kSlots = PAGESIZE / kSlot;

struct EventHeap
{
    std::mutex mu;
    bool ready = false;
    std::bitset<kSlots> used;
    alignas(64) unsigned char page[PAGESIZE];
};

EventHeap& Heap()
{
    static EventHeap* heap = new EventHeap; // outlives every event, like the machine
    return *heap;
}
} // namespace

bool InitEventHeap()
{
    EventHeap& h = Heap();
    std::lock_guard lock(h.mu);
    h.ready = true;
    return true;
}

VEvent::~VEvent() = default;

// Returns null before InitEventHeap, for an object above 64 bytes or when the slots are used up.
// As the operator is noexcept, a new expression then skips the constructor and yields null, which
// the caller must test for.
void* VEvent::operator new(size_t bytes) noexcept
{
    EventHeap& h = Heap();
    std::lock_guard lock(h.mu);
    if (!h.ready || bytes > kSlot) return nullptr;
    for (size_t i = 0; i < kSlots; ++i)
        if (!h.used[i]) {
            h.used[i] = true;
            return h.page + i * kSlot;
        }
    return nullptr;
}

void VEvent::operator delete(void* p) noexcept
{
    if (!p) return;
    EventHeap& h = Heap();
    std::lock_guard lock(h.mu);
    // The distance from the page start gives the slot: 128 bytes in is slot 2.
    h.used[size_t(static_cast<unsigned char*>(p) - h.page) / kSlot] = false;
}

// Uses up the event either way: the queue owns it on success, and it is deleted here on failure.
// The caller must not touch it afterwards.
bool VVMEvent::schedule()
{
    if (!Machine::Get().Schedule(this)) {
        delete this;
        return false;
    }
    return true;
}

void CancelVMEvents(const void* owner)
{
    Machine::Get().CancelEvents(owner);
}

VGlobalTimeOut::VGlobalTimeOut(uint32_t ms, void* refData) : ms_(ms), refData_(refData) {}
VGlobalTimeOut::~VGlobalTimeOut()
{
    Cancel();
}

bool VGlobalTimeOut::Set()
{
    // Drops an earlier setting first, so setting again moves the time-out rather than adding a
    // second entry.
    Cancel();
    set_ = Machine::Get().SetTimeOut(this, ms_);
    return set_;
}

void VGlobalTimeOut::Cancel()
{
    if (set_) Machine::Get().CancelTimeOut(this);
    set_ = false;
}

} // namespace vmm

#include <condition_variable>
#include <mutex>

namespace vmm {

struct VSemaphore::State
{
    std::mutex mu;
    std::condition_variable cv;
    uint32_t count = 0;
};

VSemaphore::VSemaphore() : s_(new State) {}
VSemaphore::~VSemaphore()
{
    delete s_;
}

void VSemaphore::wait()
{
    std::unique_lock lock(s_->mu);
    // signal wakes all waiters, but each tests the count under the lock, so one signal lets just
    // one of them through.
    s_->cv.wait(lock, [this] { return s_->count > 0; });
    --s_->count;
}

void VSemaphore::signal()
{
    {
        std::lock_guard lock(s_->mu);
        ++s_->count;
    }
    s_->cv.notify_all();
}

void VSemaphore::drain()
{
    std::lock_guard lock(s_->mu);
    s_->count = 0;
}

} // namespace vmm
