// The services of our simulated 9x machine as its drivers see them: memory
// pages, port I/O, the registry, the DMA channels (VDMAD), the interrupt
// controller (VPICD), VM events, time-outs and VWIN32 event signalling, plus
// the kit classes a driver derives from (device, hardware interrupt, VM event,
// time-out). One machine per process, in libvmm.so; drivers link only to it.
// Requests come on the callers' threads, interrupt handlers on the machine's
// interrupt thread (one at a time), VM events and time-outs on its event thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vmm {

using VMHANDLE = uint32_t;

// Control messages the machine sends a driver's control procedure.
enum ControlMessage : uint32_t
{
    SYS_CRITICAL_INIT = 0,
    DEVICE_INIT = 1,
    INIT_COMPLETE = 2,
    SYS_VM_INIT = 3,
    SYSTEM_EXIT = 5,
    SYS_CRITICAL_EXIT = 6,
    CREATE_VM = 7,
    DESTROY_VM = 12,
    PNP_NEW_DEVNODE = 26,
    SYS_DYNAMIC_DEVICE_INIT = 27,
    SYS_DYNAMIC_DEVICE_EXIT = 28,
    CREATE_THREAD = 29,
    DESTROY_THREAD = 32,
    W32_DEVICEIOCONTROL = 35,
};

// DeviceIoControl request codes every driver sees from the platform layer.
constexpr uint32_t DIOC_OPEN = 0;
constexpr uint32_t DIOC_CLOSEHANDLE = 0xFFFFFFFFu;

// The VWIN32 request block handed to W32_DeviceIoControl.
struct DiocParams
{
    uint32_t ioControlCode;
    void* inBuffer;
    uint32_t inBytes;
    void* outBuffer;
    uint32_t outBytes;
    uint32_t* bytesReturned;
    uint32_t device = 0; // the opener's handle: a driver keeps what each opener holds apart
};

struct ControlParams
{
    VMHANDLE vm = 0;
    DiocParams* dioc = nullptr; // W32_DEVICEIOCONTROL
    uint32_t devnode = 0;       // PNP_NEW_DEVNODE
    uint32_t loadType = 0;
};

using ControlProc = uint32_t (*)(uint32_t message, ControlParams* params);

// A driver's description block: the only symbol a driver module exports
// (named <device name>_DDB).
struct DeviceDescriptionBlock
{
    uint32_t sdkVersion; // 0x400
    uint32_t deviceId;   // 0: no services of its own
    uint8_t majorVersion;
    uint8_t minorVersion;
    uint16_t flags;
    char name[8]; // blank padded
    uint32_t initOrder;
    ControlProc control;
    void* v86Api;
    void* pmApi;
    const void* serviceTable;
    uint32_t serviceCount;
};
constexpr uint32_t UNDEFINED_DEVICE_ID = 0;
constexpr uint32_t UNDEFINED_INIT_ORDER = 0x80000000u;

// ---- kit classes ------------------------------------------------------------------------

// The device object: created by the kit at the first control message.
class VDevice
{
public:
    virtual ~VDevice();
    virtual bool OnSysCriticalInit(VMHANDLE sysVm, const char* commandTail, uint32_t refData);
    virtual bool OnDeviceInit(VMHANDLE sysVm, const char* commandTail);
    virtual bool OnInitComplete(VMHANDLE sysVm, const char* commandTail);
    virtual void OnSystemExit(VMHANDLE sysVm);
    virtual void OnSysCriticalExit();
    virtual bool OnCreateVM(VMHANDLE vm);
    virtual bool OnDestroyVM(VMHANDLE vm);
    virtual bool OnSysVMInit(VMHANDLE sysVm);
    virtual bool OnSysDynamicDeviceInit();
    virtual bool OnSysDynamicDeviceExit();
    virtual uint32_t OnPNPNewDevnode(uint32_t devnode, uint32_t loadType);
    virtual bool OnCreateThread(uint32_t thread);
    virtual bool OnDestroyThread(uint32_t thread);
    // 0 success; any other value fails the caller's DeviceIoControl.
    virtual uint32_t OnW32DeviceIoControl(DiocParams* params);
};

// The client's registers as a protected-mode API entry sees them; the entry
// changes them in place (results in AX and BX). Pointers are selector:offset.
struct ClientRegisters
{
    uint16_t ax, bx, cx, dx, si, di, ds, es;
};
using PmApiEntry = void (*)(VMHANDLE vm, ClientRegisters* registers);
// The linear address of selector:offset for `bytes` bytes; null when the
// selector is not in the machine's table or the range passes its limit.
void* SelectorToLinear(uint16_t selector, uint32_t offset, uint32_t bytes);

// The kit's control dispatcher: the control procedure of every driver calls it
// with its own device slot and factory.
uint32_t DispatchControl(uint32_t message, ControlParams* params, VDevice** device, VDevice* (*factory)());
// The kit's protected-mode and V86 API entries (drivers without an API of their own).
void KitApiEntry();

// A hardware interrupt handler on one line. Not shared: the line is the
// handler's alone. Destroying a hooked object unhooks it first.
class VHardwareInt
{
public:
    VHardwareInt(int irq, uint32_t flags, uint32_t timeoutMs, void* refData);
    virtual ~VHardwareInt();
    // Virtualises the line; false when it is out of range or hooked already.
    bool hook();
    // Waits for a running handler of this object, then takes it off the line.
    void unhook();
    void physicalMask();
    void physicalUnmask();
    // End of interrupt for the delivery being handled; each delivery needs one.
    void sendPhysicalEOI();
    int irq() const { return irq_; }
    // Interrupt thread, one handler at a time. Return true when the card was
    // this handler's (a plain handler is always asked as if it were).
    virtual void OnHardwareInt(VMHANDLE vm) = 0;
    virtual bool OnSharedHardwareInt(VMHANDLE vm);
    virtual bool shared() const { return false; }

protected:
    int irq_;
    void* refData_;
    bool hooked_ = false;
};

// A handler on a line others may share: asked in hook order until one claims.
class VSharedHardwareInt : public VHardwareInt
{
public:
    using VHardwareInt::VHardwareInt;
    void OnHardwareInt(VMHANDLE) override {}
    bool OnSharedHardwareInt(VMHANDLE vm) override = 0;
    bool shared() const override { return true; }
};

// Gives a line back to its default owner: masked and unhooked.
void VPICD_Force_Default_Owner(int irq, VMHANDLE vm);

// Holds interrupt handlers off while it lives (a request updating what the
// handler also updates). Recursive; never hold it across a wait for the handler.
class InterruptsOff
{
public:
    InterruptsOff();
    ~InterruptsOff();
    InterruptsOff(const InterruptsOff&) = delete;
    InterruptsOff& operator=(const InterruptsOff&) = delete;
};

// Objects of the kit's event heap (one page, made ready by InitEventHeap).
// new answers null when the heap is full or not ready.
class VEvent
{
public:
    explicit VEvent(void* refData) : refData_(refData) {}
    virtual ~VEvent();
    static void* operator new(size_t bytes) noexcept;
    static void operator delete(void* p) noexcept;

protected:
    void* refData_;
};
bool InitEventHeap();

// An event run on the machine's event thread after the interrupt that
// scheduled it; the kit deletes it after OnEvent. owner groups the events
// a driver may cancel together.
class VVMEvent : public VEvent
{
public:
    VVMEvent(VMHANDLE vm, void* refData, const void* owner = nullptr)
        : VEvent(refData), vm_(vm), owner_(owner)
    {
    }
    // Queues the event; false (and the object is deleted) when the machine is down.
    bool schedule();
    virtual void OnEvent(VMHANDLE vm) = 0;
    const void* owner() const { return owner_; }

private:
    VMHANDLE vm_;
    const void* owner_;
};
// Drops the queued events of one owner and waits for one of them that runs.
void CancelVMEvents(const void* owner);

// A time-out on the machine's clock, run on the event thread.
class VGlobalTimeOut
{
public:
    VGlobalTimeOut(uint32_t milliseconds, void* refData);
    virtual ~VGlobalTimeOut();
    bool Set();
    void Cancel();
    virtual void handler(VMHANDLE vm, uint32_t lateMs) = 0;

private:
    uint32_t ms_;
    void* refData_;
    bool set_ = false;
};

// A counting semaphore of the kit (count 0 at creation). wait blocks the
// calling request's thread; signal may come from a handler or a time-out.
class VSemaphore
{
public:
    VSemaphore();
    ~VSemaphore();
    void wait();
    void signal();
    // Forgets signals nobody waited for.
    void drain();

private:
    struct State;
    State* s_;
};

// ---- services ---------------------------------------------------------------------------

VMHANDLE Get_Sys_VM_Handle();
VMHANDLE Get_Cur_VM_Handle();
// Milliseconds since boot on the machine's clock (tests may drive it).
uint32_t Get_System_Time();

// Memory. Physical addresses are 32-bit; linear addresses are pointers.
constexpr uint32_t PAGESIZE = 4096;
constexpr uint32_t PR_SYSTEM = 0x80080000u;
constexpr uint32_t PR_FIXED = 0x00000008u;
constexpr uint32_t PCC_NOLIN = 0x10000000u;
constexpr uint32_t PCC_FIXED = 0x00000008u;
// The machine's physical pages (as GetDemandPageInfo reports them).
uint32_t GetPhysicalPageCount();
// Reserves linear space for pages; 0 when it cannot.
uintptr_t PageReserve(uint32_t arena, uint32_t pages, uint32_t flags);
// Commits physically contiguous, locked pages whose first physical page p
// satisfies (p & alignMask) == 0 and minPhysPage <= p, p + pages <= maxPhysPage
// (maxPhysPage 0: no limit). Answers the physical address, 0 when it cannot.
uint32_t PageCommitContig(uintptr_t linearPage, uint32_t pages, uint32_t flags, uint32_t alignMask,
                          uint32_t minPhysPage, uint32_t maxPhysPage);
// The system linear address of physical memory; null outside it. A card's
// memory-mapped register block gets an address of its own, which only
// ReadRegisterMemory and WriteRegisterMemory reach (the machine decodes it).
uint8_t* MapPhysToLinear(uint32_t physical, uint32_t bytes, uint32_t flags);
// Register access through an address MapPhysToLinear gave for a card's block;
// other addresses read all ones and take nothing.
uint32_t ReadRegisterMemory(uintptr_t linear, int bytes);
void WriteRegisterMemory(uintptr_t linear, uint32_t value, int bytes);

// Port I/O. Ports no card answers read all ones.
uint8_t InByte(uint16_t port);
uint16_t InWord(uint16_t port);
uint32_t InDword(uint16_t port);
void OutByte(uint16_t port, uint8_t value);
void OutWord(uint16_t port, uint16_t value);
void OutDword(uint16_t port, uint32_t value);

// Registry of the local machine (our HKLM hive).
using VMMHKEY = void*;
constexpr uint32_t VMM_HKEY_LOCAL_MACHINE = 0x80000002u;
int32_t VMM_RegOpenKey(uint32_t root, const char* subKey, VMMHKEY* key);
int32_t VMM_RegQueryValueEx(VMMHKEY key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                            uint32_t* size);
int32_t VMM_RegCloseKey(VMMHKEY key);
// The index-th subkey's name (0 success).
int32_t VMM_RegEnumKey(VMMHKEY key, uint32_t index, char* name, uint32_t size);
// "System\CurrentControlSet\Services\VxD\" + the block's name; answers the length.
uint32_t GetRegistryPath(const DeviceDescriptionBlock* ddb, char* buffer, uint32_t size);

// VDMAD. Channels 0..7; 5..7 move 16-bit words.
using DMAHANDLE = uint32_t;
using DmaCallback = void (*)(DMAHANDLE channel, VMHANDLE vm);
DMAHANDLE VDMAD_Virtualize_Channel(uint32_t channel, DmaCallback callback);
void VDMAD_Unvirtualize_Channel(DMAHANDLE handle);
void VDMAD_Default_Handler(DMAHANDLE handle, VMHANDLE vm);
bool VDMAD_Set_EISA_Adr_Mode(uint32_t channel, uint32_t mode);
void VDMAD_Get_Virt_State(DMAHANDLE handle, VMHANDLE vm, uint32_t* address, uint32_t* count, uint32_t* mode);
void VDMAD_Set_Virt_State(VMHANDLE vm, DMAHANDLE handle, uint32_t address, uint32_t count, uint32_t mode);
void VDMAD_Set_Region_Info(DMAHANDLE handle, uint32_t bufferId, bool locked, uintptr_t linear, uint32_t count,
                           uint32_t physical);
// Programs the controller from the region info and the virtual mode.
void VDMAD_Set_Phys_State(DMAHANDLE handle, VMHANDLE vm, uint32_t mode);
void VDMAD_Mask_Channel(DMAHANDLE handle);
// The counts of a virtualised channel: its virtual state's and its controller's programmed count.
uint32_t VDMAD_Get_Virt_Count(DMAHANDLE handle);
// Locks a caller's buffer for a bus master and describes it as physical regions
// {address, bytes} (pages that follow in both spaces make one region). Answers
// the pages locked; fewer than the buffer's when physical pages or the entries
// available ran out (what was locked stays locked: the caller unlocks it).
struct ScatterRegion
{
    uint32_t physical, bytes;
};
uint32_t VDMAD_Scatter_Lock(uintptr_t linear, uint32_t bytes, ScatterRegion* regions, uint32_t available,
                            uint32_t* used);
// Unlocks the pages of a buffer locked by VDMAD_Scatter_Lock.
void VDMAD_Scatter_Unlock(uintptr_t linear, uint32_t bytes);
uint32_t VDMAD_Get_Phys_Count(DMAHANDLE handle);
void VDMAD_UnMask_Channel(DMAHANDLE handle, VMHANDLE vm);
// Terminal-count bits (0x100 << (channel - 4) for 5..7, 1 << channel below),
// cleared by the read as the controller's status register is.
uint32_t VDMAD_Get_Phys_Status();

// CONFIGMG: the device node of a device identifier, and its enumerator's
// configuration-space read (0) and write (1). 0 is CR_SUCCESS.
constexpr uint32_t CR_SUCCESS = 0, CR_NO_SUCH_DEVNODE = 0x0D, CR_FAILURE = 0x13;
uint32_t CONFIGMG_Locate_DevNode(uint32_t* devnode, const char* deviceId, uint32_t flags);
uint32_t CONFIGMG_Call_Enumerator_Function(uint32_t devnode, uint32_t function, uint32_t offset, void* buffer,
                                           uint32_t bytes, uint32_t flags);

// Checked copies between the driver and a caller's memory: false, with
// nothing copied, for a null or unmapped range (the access does not fault).
bool CopyFromClient(void* to, const void* clientFrom, size_t bytes);
bool CopyToClient(void* clientTo, const void* from, size_t bytes);
// Every page of a caller's range is mapped and readable.
bool ClientRangeMapped(const void* clientFrom, size_t bytes);
// ... and writable, as a device writing into it needs.
bool ClientRangeWritable(void* clientTo, size_t bytes);

// Sets the Win32 event a ring-0 handle stands for (from OpenVxDHandle).
bool VWIN32_SetWin32Event(uint32_t ring0Event);

} // namespace vmm
