// Prefaulting of a mapped run file; run thread.
#include "acquisition/MappedPages.h"

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23 // Linux 5.14
#endif

bool PrepareForWriting(void* begin, std::size_t bytes)
{
    if (!begin || bytes == 0) return true;
    static const std::uintptr_t page = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(begin) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(begin) + bytes;
    // An interrupted call is taken up again; the pages it did are kept.
    int rc = 0;
    do
        rc = ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
    while (rc != 0 && errno == EINTR);
    return rc == 0;
}
