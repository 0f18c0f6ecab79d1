// The VMM, VDMAD, VWIN32 and registry services drivers call, over the machine.
#include "drivers/vmm/Machine.h"

#include "platform/win32/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace vmm {

namespace {
// Both handle getters below answer this one value, so a driver finds the current VM equal to the
// system VM on whatever thread it asks.
constexpr VMHANDLE kSysVm = 1;
Machine& M()
{
    return Machine::Get();
}
} // namespace

VMHANDLE Get_Sys_VM_Handle()
{
    return kSysVm;
}
VMHANDLE Get_Cur_VM_Handle()
{
    return kSysVm;
}

uint32_t Get_System_Time()
{
    std::lock_guard lock(M().mu);
    return M().Now();
}

// ---- memory -----------------------------------------------------------------------------

uintptr_t PageReserve(uint32_t, uint32_t pages, uint32_t)
{
    std::lock_guard lock(M().mu);
    return M().PageReserve(pages);
}

uint32_t PageCommitContig(uintptr_t linearPage, uint32_t pages, uint32_t, uint32_t alignMask,
                          uint32_t minPhysPage, uint32_t maxPhysPage)
{
    // The linear page only gates the call: 0, which PageReserve answers on failure, ends it here.
    // The machine gets just the page count, the alignment mask and the physical bounds.
    if (!linearPage) return 0;
    std::lock_guard lock(M().mu);
    return M().PageCommitContig(pages, alignMask, minPhysPage, maxPhysPage);
}

uint32_t ReadRegisterMemory(uintptr_t linear, int bytes)
{
    std::lock_guard lock(M().mu);
    // A null value pointer asks RegisterMemory for a read; WriteRegisterMemory goes through the
    // same call with the address of its value.
    return M().RegisterMemory(linear, bytes, nullptr);
}

void WriteRegisterMemory(uintptr_t linear, uint32_t value, int bytes)
{
    std::lock_guard lock(M().mu);
    M().RegisterMemory(linear, bytes, &value);
}

uint32_t VDMAD_Scatter_Lock(uintptr_t linear, uint32_t bytes, ScatterRegion* regions, uint32_t available,
                            uint32_t* used)
{
    std::lock_guard lock(M().mu);
    // The caller may pass null for used, so the machine is given a local to count in instead.
    uint32_t none = 0;
    return M().ScatterLock(linear, bytes, regions, available, used ? used : &none);
}

void VDMAD_Scatter_Unlock(uintptr_t linear, uint32_t bytes)
{
    // AwaitBoardWrites takes the lock object itself, hence unique_lock here. The wait comes before
    // the unlock, so the pages are still locked while it lasts.
    std::unique_lock lock(M().mu);
    M().AwaitBoardWrites(lock);
    M().ScatterUnlock(linear, bytes);
}

uint8_t* MapPhysToLinear(uint32_t physical, uint32_t bytes, uint32_t)
{
    std::lock_guard lock(M().mu);
    return M().MapPhys(physical, bytes);
}

// ---- ports ------------------------------------------------------------------------------

uint8_t InByte(uint16_t port)
{
    // The last argument is the access width in bytes, and the cast keeps the low bits, so an
    // all-ones answer reads as 0xFF here and 0xFFFF in InWord. The port calls enter the machine
    // without holding mu.
    return uint8_t(M().PortIn(port, 1));
}
uint16_t InWord(uint16_t port)
{
    return uint16_t(M().PortIn(port, 2));
}
uint32_t InDword(uint16_t port)
{
    return M().PortIn(port, 4);
}
void OutByte(uint16_t port, uint8_t value)
{
    M().PortOut(port, value, 1);
}
void OutWord(uint16_t port, uint16_t value)
{
    M().PortOut(port, value, 2);
}
void OutDword(uint16_t port, uint32_t value)
{
    M().PortOut(port, value, 4);
}

// ---- registry ---------------------------------------------------------------------------

int32_t VMM_RegOpenKey(uint32_t root, const char* subKey, VMMHKEY* key)
{
    if (!key) return int32_t(win32::ERROR_INVALID_PARAMETER);
    win32::HKEY k = nullptr;
    // The 32-bit root is widened through uintptr_t without sign extension: 0x80000002 stays
    // 0x80000002 in a 64-bit handle.
    const win32::HKEY r = reinterpret_cast<win32::HKEY>(std::uintptr_t{root});
    // On failure the caller's key is set to null rather than left as it was, and the Win32 error
    // code is passed back.
    const int32_t rc = win32::RegOpenKeyEx(r, subKey, 0, win32::KEY_READ, &k);
    *key = rc == 0 ? static_cast<void*>(k) : nullptr;
    return rc;
}

int32_t VMM_RegQueryValueEx(VMMHKEY key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                            uint32_t* size)
{
    return win32::RegQueryValueEx(static_cast<win32::HKEY>(key), name, reserved, type, data, size);
}

int32_t VMM_RegCloseKey(VMMHKEY key)
{
    return win32::RegCloseKey(static_cast<win32::HKEY>(key));
}

uint32_t GetRegistryPath(const DeviceDescriptionBlock* ddb, char* buffer, uint32_t size)
{
    if (!ddb || !buffer || size == 0) return 0;
    std::string path = "System\\CurrentControlSet\\Services\\VxD\\";
    // All eight bytes are appended by size because the field need not hold a terminator; padding
    // blanks therefore count in the path and its length.
    path.append(ddb->name, sizeof ddb->name);
    // One byte is kept for the terminator. The prefix is 38 characters and the name 8, so 47 bytes
    // hold the full 46; a 40-byte buffer gets the first 39 and the answer is 39, the length copied
    // and not the length needed.
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return uint32_t(n);
}

// ---- VDMAD ------------------------------------------------------------------------------

DMAHANDLE VDMAD_Virtualize_Channel(uint32_t channel, DmaCallback callback)
{
    std::lock_guard lock(M().mu);
    return M().Virtualize(channel, callback);
}

void VDMAD_Unvirtualize_Channel(DMAHANDLE handle)
{
    std::lock_guard lock(M().mu);
    // Assigning a fresh Channel drops everything held for it at once. The notify runs even for an
    // unknown handle.
    if (Channel* c = M().DmaByHandle(handle)) *c = Channel{};
    M().cardCv.notify_all();
}

void VDMAD_Default_Handler(DMAHANDLE, VMHANDLE) {}

bool VDMAD_Set_EISA_Adr_Mode(uint32_t channel, uint32_t mode)
{
    std::lock_guard lock(M().mu);
    // The range is checked before Dma is asked for the channel, so 8 and above never reach it.
    if (channel > 7) return false;
    M().Dma(channel).eisaMode = mode;
    return true;
}

void VDMAD_Get_Virt_State(DMAHANDLE handle, VMHANDLE, uint32_t* address, uint32_t* count, uint32_t* mode)
{
    std::lock_guard lock(M().mu);
    // An unknown handle reads as all zeros, and each output pointer may be null on its own.
    const Channel* c = M().DmaByHandle(handle);
    if (address) *address = c ? c->virtAddress : 0;
    if (count) *count = c ? c->virtCount : 0;
    if (mode) *mode = c ? c->virtMode : 0;
}

void VDMAD_Set_Virt_State(VMHANDLE, DMAHANDLE handle, uint32_t address, uint32_t count, uint32_t mode)
{
    std::lock_guard lock(M().mu);
    // Only the virtual state changes here. The programmed address and count stay as they were
    // until VDMAD_Set_Phys_State copies them.
    if (Channel* c = M().DmaByHandle(handle)) {
        c->virtAddress = address;
        c->virtCount = count;
        c->virtMode = mode;
    }
}

void VDMAD_Set_Region_Info(DMAHANDLE handle, uint32_t, bool, uintptr_t, uint32_t count, uint32_t physical)
{
    std::lock_guard lock(M().mu);
    if (Channel* c = M().DmaByHandle(handle)) {
        c->regionPhysical = physical;
        c->regionCount = count;
    }
}

void VDMAD_Set_Phys_State(DMAHANDLE handle, VMHANDLE, uint32_t)
{
    std::lock_guard lock(M().mu);
    if (Channel* c = M().DmaByHandle(handle)) {
        // The address comes from the region info but the count from the virtual state, so both
        // must be set before this call. With region physical 0x10000, region count 4096 and
        // virtual count 2048, the channel is programmed for 2048 at 0x10000.
        c->physAddress = c->regionPhysical;
        c->physCount = c->virtCount;
        c->programmed = true;
        // The fields are complete before the wake-up and mu is still held, so a woken thread
        // cannot see a half-programmed channel.
        M().cardCv.notify_all();
    }
}

void VDMAD_Mask_Channel(DMAHANDLE handle)
{
    std::lock_guard lock(M().mu);
    // Masking leaves the programmed address and count in place and, unlike unmasking, wakes
    // nobody.
    if (Channel* c = M().DmaByHandle(handle)) c->masked = true;
}

void VDMAD_UnMask_Channel(DMAHANDLE handle, VMHANDLE)
{
    std::lock_guard lock(M().mu);
    if (Channel* c = M().DmaByHandle(handle)) {
        c->masked = false;
        M().cardCv.notify_all();
    }
}

uint32_t VDMAD_Get_Virt_Count(DMAHANDLE handle)
{
    std::lock_guard lock(M().mu);
    const Channel* c = M().DmaByHandle(handle);
    return c ? c->virtCount : 0;
}

uint32_t VDMAD_Get_Phys_Count(DMAHANDLE handle)
{
    std::lock_guard lock(M().mu);
    const Channel* c = M().DmaByHandle(handle);
    // Answers 0 both for an unknown handle and for a channel not programmed, so a caller cannot
    // tell the two apart.
    return c && c->programmed ? c->physCount : 0;
}

uint32_t VDMAD_Get_Phys_Status()
{
    std::lock_guard lock(M().mu);
    return M().TakePhysStatus();
}

bool VWIN32_SetWin32Event(uint32_t ring0Event)
{
    return M().SetWin32Event(ring0Event);
}

} // namespace vmm

namespace vmm {

int32_t VMM_RegEnumKey(VMMHKEY key, uint32_t index, char* name, uint32_t size)
{
    // RegEnumKeyEx takes the capacity in n and writes the name's length back to it. That length is
    // dropped, so callers find the end by the terminator.
    win32::DWORD n = size;
    return win32::RegEnumKeyEx(static_cast<win32::HKEY>(key), index, name, &n, nullptr, nullptr, nullptr, nullptr);
}

uint32_t CONFIGMG_Locate_DevNode(uint32_t* devnode, const char* deviceId, uint32_t)
{
    if (!devnode) return CR_FAILURE;
    *devnode = M().LocateDevNode(deviceId);
    // Node 0 means not found, and the caller's devnode has been overwritten with it by then.
    return *devnode ? CR_SUCCESS : CR_NO_SUCH_DEVNODE;
}

uint32_t CONFIGMG_Call_Enumerator_Function(uint32_t devnode, uint32_t function, uint32_t offset, void* buffer,
                                           uint32_t bytes, uint32_t)
{
    // Function 0 reads and 1 writes; a higher number fails before configuration space is touched.
    return function <= 1 && M().ConfigSpace(devnode, function == 1, offset, buffer, bytes) ? CR_SUCCESS
                                                                                            : CR_FAILURE;
}

namespace {
// The kernel copies, so an unmapped page answers an error instead of a fault.
bool Copy(void* to, const void* from, size_t bytes, bool toClient)
{
    // An empty copy succeeds even with null pointers, since this test comes before the null check.
    if (bytes == 0) return true;
    if (!to || !from) return false;
    if (toClient) {
        // The whole range is looked at first, so a refused write writes nothing.
        std::vector<uint8_t> probe(bytes);
        // The inner call takes the read path, so the recursion is one level deep. It costs a
        // scratch buffer as large as the copy.
        if (!Copy(probe.data(), to, bytes, false)) return false;
    }
    // Local is the driver's side and remote the caller's, whichever way the bytes go. iovec has no
    // const base, hence the casts; the source is only read.
    iovec local{toClient ? const_cast<void*>(from) : to, bytes};
    iovec remote{toClient ? to : const_cast<void*>(from), bytes};
    const ssize_t n = toClient ? process_vm_writev(getpid(), &local, 1, &remote, 1, 0)
                               : process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    // A partial transfer counts as failure, as does -1.
    return n == ssize_t(bytes);
}
} // namespace

bool CopyFromClient(void* to, const void* clientFrom, size_t bytes)
{
    return Copy(to, clientFrom, bytes, false);
}

bool CopyToClient(void* clientTo, const void* from, size_t bytes)
{
    return Copy(clientTo, from, bytes, true);
}

bool ClientRangeMapped(const void* clientFrom, size_t bytes)
{
    if (!clientFrom) return false;
    const auto first = reinterpret_cast<uintptr_t>(clientFrom), end = first + bytes;
    // end is exclusive, and a sum that wraps is refused: first 0xFFFFFFFFFFFFF000 with 0x2000
    // bytes gives end 0x1000, below first.
    if (end < first) return false;
    // Prefaulting the pages readable answers in one call what the probe below
    // answers page by page; where it refuses (or the kernel lacks it), the probe decides.
    const uintptr_t from = first & ~uintptr_t(PAGESIZE - 1);
    // madvise needs a page-aligned start, so the length is measured from the rounded address and
    // not from first.
    if (bytes && madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_READ) == 0) return true;
    // One byte of every page, up to 1024 pages a call.
    constexpr size_t kBatch = 1024;
    std::vector<uint8_t> probe(kBatch);
    std::vector<iovec> remote;
    remote.reserve(kBatch);
    uintptr_t page = first & ~uintptr_t(PAGESIZE - 1);
    while (page < end) {
        remote.clear();
        // The first probe is moved up to first so that it stays inside the range. For first 0x1FF0
        // and 0x20 bytes the pages are 0x1000 and 0x2000, and the bytes read are 0x1FF0 and
        // 0x2000.
        for (; page < end && remote.size() < kBatch; page += PAGESIZE)
            remote.push_back({reinterpret_cast<void*>(std::max(page, first)), 1});
        iovec local{probe.data(), remote.size()};
        // Each entry is one byte, so the call must return as many bytes as there are entries;
        // fewer means some page could not be read.
        if (process_vm_readv(getpid(), &local, 1, remote.data(), remote.size(), 0) != ssize_t(remote.size()))
            return false;
    }
    return true;
}

bool ClientRangeWritable(void* clientTo, size_t bytes)
{
    if (!clientTo) return false;
    const auto first = reinterpret_cast<uintptr_t>(clientTo), end = first + bytes;
    if (end < first) return false;
    if (bytes == 0) return true;
    // Prefaulting writable answers for the whole range at once; only a refusal needs
    // the slower checks.
    const uintptr_t from = first & ~uintptr_t(PAGESIZE - 1);
    if (madvise(reinterpret_cast<void*>(from), end - from, MADV_POPULATE_WRITE) == 0) return true;
    // A mapping can be listed as writable and still fault, for example past the end of a mapped
    // file, so the pages are probed before the list is consulted.
    if (!ClientRangeMapped(clientTo, bytes)) return false;
    // Where prefaulting refuses (a read-only page, or a kernel without it) the mappings
    // decide: every byte of the range lies in a writable one, without writing to it.
    FILE* maps = std::fopen("/proc/self/maps", "re");
    if (!maps) return false;
    uintptr_t covered = first;
    char line[512];
    // The kernel lists mappings in ascending order, so one pass is enough. For 0x1800 to 0x3800
    // over writable mappings 0x1000-0x3000 and 0x3000-0x5000, covered goes to 0x3000 and then
    // 0x5000. At a gap no later line contains covered, so it stops short of end.
    while (covered < end && std::fgets(line, sizeof line, maps)) {
        unsigned long low = 0, high = 0;
        char perms[5] = {};
        if (std::sscanf(line, "%lx-%lx %4s", &low, &high, perms) != 3) continue;
        if (low <= covered && covered < high) {
            // The second permission character is the write flag. Leaving the loop here keeps
            // covered below end, which makes the answer false.
            if (perms[1] != 'w') break;
            covered = high;
        }
    }
    std::fclose(maps);
    // The last mapping may reach beyond the range, so covered can pass end.
    return covered >= end;
}

void* SelectorToLinear(uint16_t selector, uint32_t offset, uint32_t bytes)
{
    return M().Selector(selector, offset, bytes);
}

uint32_t GetPhysicalPageCount()
{
    return M().PhysicalPages();
}

} // namespace vmm
