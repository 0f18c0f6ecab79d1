// Device calls bound to the machine stand-in's C entries at the first open.
#include "platform/win32/DeviceIo.h"

#include "platform/win32/Module.h"

#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>

namespace win32 {

namespace {

struct Machine
{
    uint32_t (*open)(const char*) = nullptr;
    uint32_t (*control)(uint32_t, uint32_t, void*, uint32_t, void*, uint32_t, uint32_t*) = nullptr;
    int32_t (*close)(uint32_t) = nullptr;
    uint32_t (*vxdHandle)(int32_t (*)(uint32_t), uint32_t) = nullptr;
};

// Guards the binding. g_machine is filled before g_bound turns true and is not written afterwards,
// so DeviceIoControl and CloseDeviceHandle read it without the lock once they have seen the flag.
std::mutex g_bindMutex;
Machine g_machine;
std::atomic<bool> g_bound{false};

// The machine's entries, loaded on first use (null members when it is missing).
const Machine& Bind()
{
    std::lock_guard lock(g_bindMutex);
    if (g_bound) return g_machine;
    // A failed load or an incomplete set of entries leaves g_bound false, so the next open tries
    // again.
    if (HMODULE m = LoadLibrary("VMM.VXD")) {
        Machine b;
        b.open = reinterpret_cast<decltype(b.open)>(GetProcAddress(m, "Vmm_OpenDevice"));
        b.control = reinterpret_cast<decltype(b.control)>(GetProcAddress(m, "Vmm_DeviceIoControl"));
        b.close = reinterpret_cast<decltype(b.close)>(GetProcAddress(m, "Vmm_CloseDevice"));
        b.vxdHandle = reinterpret_cast<decltype(b.vxdHandle)>(GetProcAddress(m, "Vmm_OpenVxDHandle"));
        if (b.open && b.control && b.close && b.vxdHandle) {
            g_machine = b;
            g_bound = true; // the module stays loaded for the process's life
        } else {
            FreeLibrary(m);
        }
    }
    return g_machine;
}

// Shifts the device number up two bits and tags the low bits 01: device 5 becomes handle 21, and
// ToDevice turns 21 back into 5.
HANDLE ToHandle(uint32_t device)
{
    return (device << 2) | 1u;
}
uint32_t ToDevice(HANDLE handle)
{
    return handle >> 2;
}

} // namespace

bool IsDeviceHandle(HANDLE handle)
{
    return handle != INVALID_HANDLE_VALUE && (handle & 3u) == 1u;
}

HANDLE CreateFile(const char* name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE)
{
    static const char kDevicePrefix[] = "\\\\.\\";
    const size_t prefix = sizeof kDevicePrefix - 1;
    // The name must begin with the four characters of the prefix and have at least one more; the
    // machine gets just the rest, such as QVVXDISA.
    if (!name || std::strncmp(name, kDevicePrefix, prefix) != 0 || !name[prefix]) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const Machine& m = Bind();
    const uint32_t device = m.open ? m.open(name + prefix) : 0;
    // Zero means the open failed. From 1 << 30 on, the shift in ToHandle would push high bits out
    // of the 32 and two devices could end up with the same handle.
    if (!device || device >= (1u << 30)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return ToHandle(device);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inBytes, void* out, DWORD outBytes,
                     DWORD* bytesReturned, void*)
{
    // A handle with the right tag is still refused until some open has bound the machine, since
    // control is null before that.
    if (!IsDeviceHandle(device) || !g_bound) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    const uint32_t rc = g_machine.control(ToDevice(device), code, in, inBytes, out, outBytes, bytesReturned);
    SetLastError(rc ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS);
    return rc == 0;
}

BOOL CloseDeviceHandle(HANDLE handle)
{
    if (!IsDeviceHandle(handle) || !g_bound || !g_machine.close(ToDevice(handle))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

// The callback travels with the event, so the signal goes through the copy of this layer that owns
// the event; OpenVxDHandle passes this copy's own SetEvent.
DWORD OpenVxDHandleFor(HANDLE event, BOOL (*setEvent)(HANDLE))
{
    const Machine& m = Bind();
    if (!m.vxdHandle || !event || !setEvent) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return m.vxdHandle(setEvent, event);
}

DWORD OpenVxDHandle(HANDLE event)
{
    return OpenVxDHandleFor(event, &SetEvent);
}

} // namespace win32
