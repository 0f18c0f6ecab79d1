// A view of a whole file mapped into memory, as CreateFileMapping plus
// MapViewOfFile of the entire mapping give it. The file is grown to the
// mapping's size before it is mapped. One thread maps and unmaps; any thread
// may touch the bytes while the view exists.
#pragma once

#include "platform/win32/File.h"

#include <cstdint>

namespace win32 {

class FileMapping
{
public:
    FileMapping() = default;
    ~FileMapping() { Unmap(); }
    FileMapping(FileMapping&& other) noexcept;
    FileMapping& operator=(FileMapping&& other) noexcept;
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps file (which must stay open while mapped) read-only or read-write.
    // size 0 maps the file at its current size; a larger size first grows the
    // file with its blocks reserved, so the file is size bytes long before the
    // first write (ERROR_DISK_FULL when they cannot be had). An empty file
    // with size 0 cannot be mapped (ERROR_INVALID_PARAMETER); a read-only
    // mapping never grows the file (ERROR_ACCESS_DENIED when asked to).
    bool Map(File& file, bool readOnly, std::uint64_t size = 0);
    // Grows the file to newSize and maps it again; the address may change.
    bool Remap(std::uint64_t newSize);
    // Writes the dirty pages of a range (all when length is 0) to the file.
    bool Flush(std::uint64_t offset = 0, std::uint64_t length = 0);
    // Unmaps; true when nothing was mapped or the unmap worked.
    bool Unmap();

    bool IsMapped() const { return m_data != nullptr; }
    void* Data() const { return m_data; }
    std::uint8_t* Bytes() const { return static_cast<std::uint8_t*>(m_data); }
    std::uint64_t Size() const { return m_size; }
    bool IsReadOnly() const { return m_readOnly; }

private:
    void* m_data = nullptr;
    std::uint64_t m_size = 0;
    int m_fd = -1; // borrowed from the File
    bool m_readOnly = true;
};

} // namespace win32
