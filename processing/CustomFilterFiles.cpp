// The kernel file and the look-up-table file of the processing pages and the
// run's online filter stages. User-interface thread.
#include "processing/CustomFilterFiles.h"

#include "experiment/ExpReport.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Paths.h"

#include <QString>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

namespace custfilt {
namespace {

// One table of the file's slots: the five custom kernels from byte 40, then the
// 3 x 3 user kernels of the kernel pages.
struct SlotRow
{
    uint32_t command; // 0: a custom kernel, by side
    int32_t side;
    std::size_t offset;
    std::size_t size;
};
// A custom kernel of side n takes n * n * 8 bytes and each starts where the one before ends: side
// 3 is 72 bytes at 40, so side 5 starts at 112. The kCustomFilterCommand row covers all five, 40
// to 2320. The 3 x 3 slots follow, and the last ends at 2608 + 72 = 2680, the size of the file.
constexpr SlotRow kSlots[] = {
    {0, 3, 40, 72},
    {0, 5, 112, 200},
    {0, 7, 312, 392},
    {0, 9, 704, 648},
    {0, 11, 1352, 968},
    {kCustomFilterCommand, 0, 40, 2280},
    {cmd::Smoothing, 0, 2392, 72},
    {cmd::Sharpening, 0, 2464, 72},
    {cmd::EdgeEnhancement, 0, 2536, 72},
    {cmd::Morphological, 0, 2608, 72},
    {1, 0, 2320, 72}, // any other kernel page
};

// Every id other than the look-up table's means the kernel file.
const char* FileNameOf(uint32_t id)
{
    return id == kLookUpTableNameId ? "LUT.bin" : "CustFilt.dat";
}

// Reads at most limit bytes. A shorter or empty file still counts as read, so callers that need an
// exact size must check bytes.size().
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.resize(limit);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(limit));
    bytes.resize(std::size_t(in.gcount()));
    return true;
}

// Opens at the end, so the position is the size. A file that cannot be opened gives 0, the same as
// an empty one.
std::uintmax_t FileSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? std::uintmax_t(in.tellg()) : 0;
}

// Writes a temporary file beside the target and renames it over, so a failed
// write never leaves half a file.
bool WriteFile(const std::string& path, const uint8_t* data, std::size_t size)
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        // Pushes buffered bytes out now, so that a full disk shows in the stream state before the
        // target is replaced.
        out.flush();
        if (!out) {
            out.close();
            win32::DeleteFile(temporary);
            return false;
        }
    }
    if (!win32::ReplaceFileSafely(temporary, path)) {
        win32::DeleteFile(temporary);
        return false;
    }
    return true;
}

} // namespace

std::string ReadPathOf(uint32_t fileNameId)
{
    return win32::FindDataFile(FileNameOf(fileNameId));
}

// Can differ from the path read: a file found in the share folder is saved as the user's own copy.
std::string WritePathOf(uint32_t fileNameId)
{
    return win32::DataFolder() + FileNameOf(fileNameId);
}

// A command without a row of its own, 0 included, gets the fallback slot of 72 bytes at 2320. The
// test against 0 keeps command 0 from matching a custom kernel row.
KernelSlot KernelSlotOf(uint32_t commandId)
{
    for (const SlotRow& r : kSlots)
        if (r.command == commandId && r.command != 0) return {r.offset, r.size};
    for (const SlotRow& r : kSlots)
        if (r.command == 1) return {r.offset, r.size};
    return {0, 0};
}

// 0 can stand for "no such side" because the first kernel starts at 40.
std::size_t CustomKernelOffset(int32_t n)
{
    for (const SlotRow& r : kSlots)
        if (r.command == 0 && r.side == n) return r.offset;
    return 0;
}

} // namespace custfilt

// The buffer must hold kKernelFileBytes, as all of it is cleared first; after a short file the
// tail stays zero.
int32_t ReadCustomKernelFile(uint8_t* buffer, uint32_t* bytesRead, uint32_t fileNameId)
{
    std::memset(buffer, 0, custfilt::kKernelFileBytes);
    if (bytesRead) *bytesRead = 0;
    const std::string path = custfilt::ReadPathOf(fileNameId);
    std::vector<uint8_t> bytes;
    if (path.empty() || !custfilt::ReadFile(path, bytes, custfilt::kKernelFileBytes)) return 0;
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (bytesRead) *bytesRead = uint32_t(bytes.size());
    return 1;
}

int32_t SaveCustomKernels(const uint8_t* buffer, uint32_t fileNameId)
{
    return custfilt::WriteFile(custfilt::WritePathOf(fileNameId), buffer, custfilt::kKernelFileBytes) ? 1 : 0;
}

std::unique_ptr<double[]> LoadCustomKernel(int32_t n)
{
    // No side beyond the largest kernel the file holds: the side comes from a setting and
    // sizes this allocation.
    constexpr int32_t kLargestSide = 11;
    if (n <= 0 || n > kLargestSide) return nullptr;
    std::array<uint8_t, custfilt::kKernelFileBytes> block{};
    if (!ReadCustomKernelFile(block.data())) return nullptr;
    // make_unique zeroes the array, so a side without a slot, such as 4, returns an all-zero
    // kernel as long as the file opens.
    auto kernel = std::make_unique<double[]>(std::size_t(n) * n);
    if (const std::size_t offset = custfilt::CustomKernelOffset(n)) {
        for (std::size_t i = 0; i < std::size_t(n) * n; ++i) {
            uint64_t bits = 0;
            // Builds the little-endian double from its highest byte down, whatever the byte order
            // of the machine. The centre of the 3 x 3 kernel, i = 4, comes from bytes 72 to 79.
            for (int b = 7; b >= 0; --b)
                bits = (bits << 8) | block[offset + i * 8 + std::size_t(b)];
            std::memcpy(&kernel[i], &bits, sizeof bits);
        }
    }
    return kernel;
}

int32_t ReadKernelSlot(uint8_t* destination, uint32_t commandId)
{
    std::array<uint8_t, custfilt::kKernelFileBytes> block{};
    uint32_t count = 0;
    if (!ReadCustomKernelFile(block.data(), &count)) return 0;
    const std::string path = custfilt::ReadPathOf(custfilt::kKernelFileNameId);
    // The count alone cannot reveal a longer file, since reading stops at the limit; the size on
    // disk is compared as well.
    if (count != custfilt::kKernelFileBytes || custfilt::FileSize(path) != custfilt::kKernelFileBytes) return 0;
    const custfilt::KernelSlot slot = custfilt::KernelSlotOf(commandId);
    // The destination must have room for the slot: 2280 bytes for the custom filter command, 72
    // for any other.
    std::memcpy(destination, block.data() + slot.offset, slot.size);
    return 1;
}

// Rewrites the whole file around the changed slot, so a file that was too short comes out at full
// length, padded with zeros.
int32_t WriteKernelSlot(const uint8_t* source, uint32_t commandId)
{
    std::array<uint8_t, custfilt::kKernelFileBytes> block{};
    ReadCustomKernelFile(block.data()); // a zero block when there is no file
    const custfilt::KernelSlot slot = custfilt::KernelSlotOf(commandId);
    std::memcpy(block.data() + slot.offset, source, slot.size);
    return SaveCustomKernels(block.data());
}

std::unique_ptr<uint8_t[]> LoadLookUpTableFile()
{
    const std::string path = custfilt::ReadPathOf(custfilt::kLookUpTableNameId);
    std::vector<uint8_t> bytes;
    // One byte more than the table is asked for, so a file that is too long reads as 131073 bytes
    // and fails the size test.
    if (path.empty() || !custfilt::ReadFile(path, bytes, custfilt::kLookUpTableBytes + 1)) return nullptr;
    if (bytes.size() != custfilt::kLookUpTableBytes) {
        // A short table would leave the rest of the lookup undefined.
        ReportExpMessage(fw::SEV_ERROR, QStringLiteral("Look-up table file %1 is %2 bytes long, expected %3")
                                            .arg(QString::fromStdString(path))
                                            .arg(bytes.size())
                                            .arg(custfilt::kLookUpTableBytes));
        return nullptr;
    }
    auto table = std::make_unique<uint8_t[]>(custfilt::kLookUpTableBytes);
    std::memcpy(table.get(), bytes.data(), bytes.size());
    return table;
}

int32_t SaveLookUpTableFile(const uint8_t* table)
{
    return custfilt::WriteFile(custfilt::WritePathOf(custfilt::kLookUpTableNameId), table,
                               custfilt::kLookUpTableBytes)
               ? 1
               : 0;
}
