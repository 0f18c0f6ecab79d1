// The request codes and records of the first-line PCI interface driver
// "QVVXDPCI", shared by the driver and its callers. Codes and the answer
// convention are the ISA driver's (drivers/win95/isa/Qvvxdisa.h); records are
// 32-bit little-endian words, addresses pointer-sized.
#pragma once

#include "drivers/win95/isa/Qvvxdisa.h"

namespace qvvxd {

constexpr uint32_t QVVXD_IOCTL_LOCK_USER_BUFFER = 0x9007;
constexpr uint32_t QVVXD_IOCTL_SET_CTRL_VALUE = 0x9008;
constexpr uint32_t QVVXD_IOCTL_GET_CTRL_VALUE = 0x9009;
constexpr uint32_t QVVXD_IOCTL_MAP_REGISTERS = 0xB009;
constexpr uint32_t QVVXD_IOCTL_SET_INDEX_PORTS = 0xB00A;

constexpr uint32_t kPciDriverVersion = 37;
constexpr uint32_t kPciMaxControllers = 10;
constexpr uint32_t kPciDefaultPages = 4000;
constexpr uint32_t kPciCtrlValueTag = 30;
constexpr uint32_t kPciBlockAPorts = 64, kPciBlockBPorts = 32;

// Card registers.
constexpr uint32_t kPciInterruptWord = 0x38; // block A
constexpr uint32_t kPciControl = 0;          // block B
constexpr uint32_t kPciFlags = 4;
constexpr uint32_t kPciStatus = 8;
constexpr uint32_t kPciExtra = 0x10;

// QVVXD_IOCTL_HOOK_IRQ, in (+4 index) and out (+0 the IRQ, +4 index).
struct PciHookRecord
{
    uint32_t irq;
    uint32_t index;
};
static_assert(offsetof(PciHookRecord, index) == 4 && sizeof(PciHookRecord) == 8);

// QVVXD_IOCTL_GET_DMA_BUFFER: in, the controller index at +312; out, the slice
// over the same buffer's first words.
struct PciSliceRecord
{
    uint32_t unused0;
    uint32_t pageCount; // of the slice
    uint32_t word3000;
    uint32_t word10000;
    uintptr_t linear;
    uint32_t physical;
    uint32_t reserved;
    uint32_t unused[(312 - 24 - sizeof(uintptr_t)) / 4];
    uint32_t index;
};
static_assert(offsetof(PciSliceRecord, linear) == 16 && offsetof(PciSliceRecord, physical) == 16 + sizeof(uintptr_t) &&
              offsetof(PciSliceRecord, index) == 312);
// The input reaches +316 (the record's own size is padded to its alignment).
constexpr uint32_t kPciSliceInBytes = offsetof(PciSliceRecord, index) + 4;

// QVVXD_IOCTL_SET_CONFIG, in: the bases are ports, or linear addresses in memory mode.
struct PciConfigRecord
{
    uintptr_t baseA;
    uint32_t second;
    uint32_t pad;
    uintptr_t baseB;
    uint32_t irq;
    uint32_t index;
};
static_assert(offsetof(PciConfigRecord, second) == sizeof(uintptr_t) &&
              offsetof(PciConfigRecord, baseB) == 2 * sizeof(uintptr_t) &&
              offsetof(PciConfigRecord, irq) == 3 * sizeof(uintptr_t) &&
              sizeof(PciConfigRecord) == 3 * sizeof(uintptr_t) + 8);

// QVVXD_IOCTL_SET_CTRL_VALUE (in) and QVVXD_IOCTL_GET_CTRL_VALUE (in +0/+4, out +8).
struct PciCtrlValueRecord
{
    uint32_t index;
    uint32_t tag; // 30
    uint32_t value;
};
static_assert(offsetof(PciCtrlValueRecord, value) == 8 && sizeof(PciCtrlValueRecord) == 12);

// QVVXD_IOCTL_GET_STATUS: in, +24 clear flag and +40 index; out, the counts.
struct PciStatusRecord
{
    uint32_t frames;
    uint32_t status8Errors;
    uint32_t status4Errors;
    uint32_t status40Errors;
    uint32_t fifoInterrupts;
    uint32_t overruns;
    uint32_t clearFlag; // in
    uint32_t unused28;
    uint32_t unused32;
    uint32_t framesReady;
    uint32_t index; // in
};
static_assert(offsetof(PciStatusRecord, clearFlag) == 24 && offsetof(PciStatusRecord, framesReady) == 36 &&
              offsetof(PciStatusRecord, index) == 40 && sizeof(PciStatusRecord) == 44);

// QVVXD_IOCTL_SET_INDEX_PORTS, in and out.
struct PciIndexPortsRecord
{
    uint32_t portBase;
    uint32_t pairBData;
    uint32_t pairBIndex;
    uint32_t pairAData;
    uint32_t pairAIndex;
    uint32_t toggle;
};
static_assert(offsetof(PciIndexPortsRecord, toggle) == 20 && sizeof(PciIndexPortsRecord) == 24);

// QVVXD_IOCTL_READ_REG and QVVXD_IOCTL_WRITE_REG: a port, or in memory mode an
// address inside a block QVVXD_IOCTL_MAP_REGISTERS mapped.
struct PciRegRecord
{
    uintptr_t address;
    uint32_t value;
    uint32_t size; // 0/1/2 port byte/word/dword, 3/4/5 memory byte/word/dword
};
static_assert(offsetof(PciRegRecord, value) == sizeof(uintptr_t) &&
              offsetof(PciRegRecord, size) == sizeof(uintptr_t) + 4 && sizeof(PciRegRecord) == sizeof(uintptr_t) + 8);

// QVVXD_IOCTL_MAP_REGISTERS: in, the physical addresses of the three register
// blocks (64, 32 and 32 bytes); out, their linear addresses.
struct PciMapRecord
{
    uintptr_t block[3];
};
static_assert(sizeof(PciMapRecord) == 3 * sizeof(uintptr_t));
constexpr uint32_t kPciMappedBytes[3] = {64, 32, 32};

// QVVXD_IOCTL_LOCK_USER_BUFFER: in, the index, the buffer and its bytes; out, the
// entry count at +4 and the entries from +24.
struct PciLockRecord
{
    uint32_t index;
    uint32_t entryCount; // out
    uintptr_t linear;
    uint32_t bytes;
    uint32_t reserved;
};
static_assert(offsetof(PciLockRecord, entryCount) == 4 && offsetof(PciLockRecord, linear) == 8 &&
              offsetof(PciLockRecord, bytes) == 8 + sizeof(uintptr_t) &&
              (sizeof(PciLockRecord) == 24 || sizeof(uintptr_t) == 4));
struct PciRegion
{
    uint32_t physical;
    uint32_t bytes;
};
static_assert(sizeof(PciRegion) == 8);

// The requests served and the bytes each reads (in) and writes (out).
constexpr RequestSize kPciRequests[] = {
    {QVVXD_IOCTL_OPEN, 0, 0},
    {QVVXD_IOCTL_HOOK_IRQ, sizeof(PciHookRecord), sizeof(PciHookRecord)},
    {QVVXD_IOCTL_UNHOOK_IRQ, 0, 0},
    {QVVXD_IOCTL_GET_DMA_BUFFER, kPciSliceInBytes, 24 + sizeof(uintptr_t)},
    {QVVXD_IOCTL_SET_CONFIG, sizeof(PciConfigRecord), 0},
    {QVVXD_IOCTL_SET_CTRL_VALUE, sizeof(PciCtrlValueRecord), 0},
    {QVVXD_IOCTL_GET_CTRL_VALUE, 8, sizeof(PciCtrlValueRecord)},
    {QVVXD_IOCTL_WRITE_REG, sizeof(PciRegRecord), sizeof(PciRegRecord)},
    {QVVXD_IOCTL_READ_REG, sizeof(PciRegRecord), sizeof(PciRegRecord)},
    {QVVXD_IOCTL_GET_STATUS, sizeof(PciStatusRecord), 40},
    {QVVXD_IOCTL_MAP_REGISTERS, sizeof(PciMapRecord), sizeof(PciMapRecord)},
    {QVVXD_IOCTL_LOCK_USER_BUFFER, sizeof(PciLockRecord), sizeof(PciLockRecord)},
    {QVVXD_IOCTL_CLEAR_COUNT1, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT2, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT2_AGAIN, 0, 0},
    {QVVXD_IOCTL_CLEAR_COUNT4, 0, 0},
    {QVVXD_IOCTL_RELEASE_FRAME, 0, 0},
    {QVVXD_IOCTL_SET_EVENT, sizeof(EventRecord), sizeof(EventRecord)},
    {QVVXD_IOCTL_GET_VERSION, 0, sizeof(VersionRecord)},
    {QVVXD_IOCTL_SET_INDEX_PORTS, sizeof(PciIndexPortsRecord), sizeof(PciIndexPortsRecord)},
};

} // namespace qvvxd
