// Devices of the simulated 9x machine (drivers/vmm): CreateFile on
// "\\.\NAME", DeviceIoControl, CloseHandle and OpenVxDHandle. The machine
// ("VMM.VXD", libvmm.so) is loaded by module name at the first device open, so
// every copy of this layer in the process reaches the one machine. Device
// handles are odd values, never those of the kernel objects. Any thread.
#pragma once

#include "platform/win32/File.h"
#include "platform/win32/Kernel.h"

#include <cstdint>

namespace win32 {

constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000u;

// Opens a device ("\\.\QVVXDISA"); the driver's answer to the open notification
// decides. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when there is no
// such device, its driver refuses, or the name is not a device's.
HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                  HANDLE templateFile);
// Nonzero when the driver answered 0.
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inBytes, void* out, DWORD outBytes,
                     DWORD* bytesReturned, void* overlapped);
// The ring-0 handle a driver signals through VWIN32_SetWin32Event. The second
// form is for a library whose events belong to another copy of this layer.
DWORD OpenVxDHandle(HANDLE event);
DWORD OpenVxDHandleFor(HANDLE event, BOOL (*setEvent)(HANDLE));

bool IsDeviceHandle(HANDLE handle);
// Called by CloseHandle for device handles: the driver gets the close notification.
BOOL CloseDeviceHandle(HANDLE handle);

} // namespace win32
