// Memory-mapped files. Growing happens before mapping, so that no page of the
// view lies beyond the end of the file (which would fault on touch).
#include "platform/win32/FileMapping.h"

#include "platform/win32/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>

namespace win32 {

// Holds one shared mapping of a file, starting at offset 0. Map grows the file when asked to, then
// maps it; Remap lengthens the file first and the view second; Flush syncs a byte range; Unmap
// clears the state. A non-null m_data marks a live view, and a move leaves null behind, so a
// single object unmaps it. The descriptor belongs to the File and is not closed here.
FileMapping::FileMapping(FileMapping&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_fd(std::exchange(other.m_fd, -1)), m_readOnly(other.m_readOnly)
{
}

FileMapping& FileMapping::operator=(FileMapping&& other) noexcept
{
    // Without this test a self-move would unmap the very view it is about to take.
    if (this != &other) {
        Unmap();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_fd = std::exchange(other.m_fd, -1);
        m_readOnly = other.m_readOnly;
    }
    return *this;
}

bool FileMapping::Map(File& file, bool readOnly, std::uint64_t size)
{
    if (!Unmap()) return false;
    if (!file.IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!readOnly && !file.CanWrite()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    std::uint64_t current = 0;
    if (!file.GetSize(&current)) return false;
    // 0 stands for the current length, so a size still 0 after this means an empty file, which
    // mmap refuses.
    if (size == 0) size = current;
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // A size below the current length maps the first size bytes and leaves the file's length
    // alone.
    if (size > current) {
        if (readOnly) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        if (!file.Allocate(size)) return false;
    }
    if (size > static_cast<std::uint64_t>(SIZE_MAX)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    int prot = readOnly ? PROT_READ : PROT_READ | PROT_WRITE;
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), prot, MAP_SHARED, file.Descriptor(), 0);
    if (data == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno));
        return false;
    }
    m_data = data;
    m_size = size;
    m_fd = file.Descriptor();
    m_readOnly = readOnly;
    SetLastError(ERROR_SUCCESS);
    return true;
}

bool FileMapping::Remap(std::uint64_t newSize)
{
    if (!m_data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (newSize <= m_size) return true;
    if (m_readOnly) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    off_t current = ::lseek(m_fd, 0, SEEK_END);
    if (current >= 0 && !ReserveFileBlocks(m_fd, static_cast<std::uint64_t>(current), newSize)) return false;
    // The view may move, so pointers taken earlier from Data() or Bytes() are stale after success.
    // On failure the old view is still in place, which is why the fields are set afterwards.
    void* data =
        ::mremap(m_data, static_cast<std::size_t>(m_size), static_cast<std::size_t>(newSize), MREMAP_MAYMOVE);
    if (data == MAP_FAILED) {
        SetLastError(errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY : ErrorFromErrno(errno));
        return false;
    }
    m_data = data;
    m_size = newSize;
    return true;
}

bool FileMapping::Flush(std::uint64_t offset, std::uint64_t length)
{
    if (!m_data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (offset >= m_size) return true;
    // Comparing with the remainder avoids the overflow that offset + length could have.
    if (length == 0 || length > m_size - offset) length = m_size - offset;
    // msync wants a page-aligned start.
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, offset 5000 and length 100 give start 4096 and a synced length of
    // 1004.
    std::uint64_t start = offset / page * page;
    if (::msync(Bytes() + start, static_cast<std::size_t>(length + offset - start), MS_SYNC) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    return true;
}

bool FileMapping::Unmap()
{
    if (!m_data) return true;
    // If this fails the fields keep describing the view, so IsMapped stays true.
    if (::munmap(m_data, static_cast<std::size_t>(m_size)) != 0) {
        SetLastErrorFromErrno();
        return false;
    }
    m_data = nullptr;
    m_size = 0;
    m_fd = -1;
    return true;
}

} // namespace win32
