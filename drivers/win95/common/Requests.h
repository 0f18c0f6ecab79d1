// What every interface driver does with a request before and after its own
// work: find the code's record sizes, refuse short or missing buffers, copy
// records in and out, reach a port by width, and read its DWORD values under
// its registry path.
#pragma once

#include "drivers/vmm/Vmm.h"
#include "drivers/win95/isa/Qvvxdisa.h"

#include <cstring>
#include <span>

namespace qvvxd {

// The sizes of a served code; null for a code the driver does not serve.
// bytesReturned is set to 0 first, so a refusal returns nothing.
inline const RequestSize* CheckRequest(vmm::DiocParams* p, std::span<const RequestSize> table)
{
    if (p->bytesReturned) *p->bytesReturned = 0;
    for (const RequestSize& r : table)
        if (r.code == p->ioControlCode) {
            if ((r.in && (!p->inBuffer || p->inBytes < r.in)) || (r.out && (!p->outBuffer || p->outBytes < r.out)))
                return nullptr;
            return &r;
        }
    return nullptr;
}

template <typename Record> Record Input(const vmm::DiocParams* p)
{
    Record r{};
    std::memcpy(&r, p->inBuffer, sizeof r);
    return r;
}

template <typename Record> void Output(vmm::DiocParams* p, const Record& r, uint32_t bytes = sizeof(Record))
{
    std::memcpy(p->outBuffer, &r, bytes);
    if (p->bytesReturned) *p->bytesReturned = bytes;
}

// The bytes a register record's size names (0 byte, 1 word, 2 dword); 0 for any other.
inline uint32_t RegisterWidth(const RegRecord& r)
{
    return r.size == 0 ? 1 : r.size == 1 ? 2 : r.size == 2 ? 4 : 0;
}

inline uint32_t RegIn(uintptr_t address, int bytes)
{
    const uint16_t port = uint16_t(address);
    return bytes == 1 ? vmm::InByte(port) : bytes == 2 ? vmm::InWord(port) : vmm::InDword(port);
}

inline void RegOut(uintptr_t address, uint32_t value, int bytes)
{
    const uint16_t port = uint16_t(address);
    if (bytes == 1)
        vmm::OutByte(port, uint8_t(value));
    else if (bytes == 2)
        vmm::OutWord(port, uint16_t(value));
    else
        vmm::OutDword(port, value);
}

// Writes the device name into the description block, then asks for its
// registry path (trailing blanks cut): the values are read under that key.
inline void DriverRegistryPath(vmm::DeviceDescriptionBlock& ddb, const char (&name)[9], char* path, uint32_t size)
{
    std::memcpy(ddb.name, name, 8);
    vmm::GetRegistryPath(&ddb, path, size);
    for (size_t n = std::strlen(path); n > 0 && path[n - 1] == ' '; --n)
        path[n - 1] = '\0';
}

// Reads DWORD values under path into the given words; those missing keep theirs.
inline void ReadDwords(const char* path, std::initializer_list<std::pair<const char*, uint32_t*>> values)
{
    vmm::VMMHKEY key = nullptr;
    if (vmm::VMM_RegOpenKey(vmm::VMM_HKEY_LOCAL_MACHINE, path, &key) != 0) return;
    for (const auto& [name, into] : values) {
        uint32_t value = 0, type = 0, size = sizeof value;
        if (vmm::VMM_RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&value), &size) == 0 &&
            size == sizeof value)
            *into = value;
    }
    vmm::VMM_RegCloseKey(key);
}

} // namespace qvvxd
