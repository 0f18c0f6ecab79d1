// "CustFilt.dat" (user and custom filter kernels, 2680 bytes of little-endian
// doubles) and "LUT.bin" (the 131072-byte binary look-up table). Read from the
// user's data folder, falling back to the installed share folder; written to the
// user's data folder. User-interface thread (the run reads them at its start).
#pragma once

#include "ui/ProcessOperations.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace custfilt {

constexpr std::size_t kKernelFileBytes = 2680;
constexpr std::size_t kLookUpTableBytes = 131072;
constexpr uint32_t kKernelFileNameId = 7608; // "CustFilt.dat"
constexpr uint32_t kLookUpTableNameId = 7609; // "LUT.bin"
constexpr uint32_t kCustomFilterCommand = cmd::CustomFilter;

// Where the file of that string id is read ("" when it exists nowhere) and written.
std::string ReadPathOf(uint32_t fileNameId);
std::string WritePathOf(uint32_t fileNameId);

// Byte offset and size of a kernel page's slot; size 0 for an unknown command.
struct KernelSlot
{
    std::size_t offset;
    std::size_t size;
};
KernelSlot KernelSlotOf(uint32_t commandId);
// Byte offset of the custom kernel of side n (3, 5, 7, 9, 11); 0 for other sides.
std::size_t CustomKernelOffset(int32_t n);

} // namespace custfilt

// The buffer is zero-filled, then up to 2680 bytes of the file are read. TRUE
// when the file could be opened; bytesRead (optional) gets the count read.
int32_t ReadCustomKernelFile(uint8_t* buffer, uint32_t* bytesRead = nullptr,
                             uint32_t fileNameId = custfilt::kKernelFileNameId);
// Writes the 2680 bytes (through a temporary file); FALSE when it cannot be written.
int32_t SaveCustomKernels(const uint8_t* buffer, uint32_t fileNameId = custfilt::kKernelFileNameId);
// A zero-filled n x n kernel holding the custom kernel of that side; null
// when the file cannot be opened or n is not positive.
std::unique_ptr<double[]> LoadCustomKernel(int32_t n);
// Copies a page's slot when the file is exactly 2680 bytes; FALSE leaves destination alone.
int32_t ReadKernelSlot(uint8_t* destination, uint32_t commandId);
// Replaces one page's slot, keeping every other byte of the file.
int32_t WriteKernelSlot(const uint8_t* source, uint32_t commandId);
// The whole table, or null when "LUT.bin" cannot be opened or is not exactly
// 131072 bytes long (a short table is refused with a message, nothing half applied).
std::unique_ptr<uint8_t[]> LoadLookUpTableFile();
// Writes the 131072 bytes; FALSE when it cannot be written.
int32_t SaveLookUpTableFile(const uint8_t* table);
