// The exported entry points of QVDP32. Live processes are kept in a handle table, so a stale,
// zero or made-up handle is refused instead of followed; callers on different threads each
// drive their own processes. No exception leaves this file.
#include "libs/qvdp/Process.h"

#include "libs/common/HandleTable.h"

#include <cstddef>
#include <cstdio>

namespace qvdp {

// Callers hold a handle that is the address of a process's header, so the offsets of its fields
// are part of the interface and are pinned here at compile time. Create checks the type and adds a
// process to the one shared table; the other handle calls go through that table, which finds the
// process and hands it to a short lambda, leaving the work to Process.
static_assert(offsetof(RecordHeader, xPixels) == QVDP_RECORD_XPIXELS);
static_assert(offsetof(RecordHeader, yPixels) == QVDP_RECORD_YPIXELS);
static_assert(offsetof(RecordHeader, xStart) == QVDP_RECORD_XSTART);
static_assert(offsetof(RecordHeader, xEnd) == QVDP_RECORD_XEND);
static_assert(offsetof(RecordHeader, xLength) == QVDP_RECORD_XLENGTH);
static_assert(offsetof(RecordHeader, yStart) == QVDP_RECORD_YSTART);
static_assert(offsetof(RecordHeader, yEnd) == QVDP_RECORD_YEND);
static_assert(offsetof(RecordHeader, yLength) == QVDP_RECORD_YLENGTH);

namespace {

// The table is built on the first call, and C++ makes that initialisation safe when several
// threads arrive together.
libcommon::HandleTable<QVDP_HANDLE, Process>& Live()
{
    static libcommon::HandleTable<QVDP_HANDLE, Process> table;
    return table;
}

bool IsKnownType(int32_t type)
{
    // The list macro expands to one case label per known type, all falling through to the same
    // return; a value listed twice would not compile.
    switch (type) {
#define QVDP_TYPE_CASE(name, value) case value:
        QVDP_MATHTYPE_LIST(QVDP_TYPE_CASE)
#undef QVDP_TYPE_CASE
        return true;
    default:
        return false;
    }
}

} // namespace

} // namespace qvdp

extern "C" {

QVDP_HANDLE QVDP_Create(int32_t processType)
{
    if (!qvdp::IsKnownType(processType)) return 0;
    // The handle is taken from the process's own header, so a live Process must never move in
    // memory.
    return qvdp::Live().Create([](qvdp::Process& p) { return reinterpret_cast<QVDP_HANDLE>(&p.header); },
                               processType);
}

int32_t QVDP_Destroy(QVDP_HANDLE handle)
{
    return qvdp::Live().Destroy(handle) ? 1 : 0;
}

int32_t QVDP_SetLongParam(QVDP_HANDLE handle, int32_t id, QVDP_LONG value)
{
    return qvdp::Live().Call(handle, [&](qvdp::Process& p) { return p.SetLong(id, value); });
}

int32_t QVDP_GetLongParam(QVDP_HANDLE handle, int32_t id, QVDP_LONG* value)
{
    return qvdp::Live().Call(handle, [&](qvdp::Process& p) { return p.GetLong(id, value); });
}

int32_t QVDP_SetDoubleParam(QVDP_HANDLE handle, int32_t id, double value)
{
    return qvdp::Live().Call(handle, [&](qvdp::Process& p) { return p.SetDouble(id, value); });
}

int32_t QVDP_GetDoubleParam(QVDP_HANDLE handle, int32_t id, double* value)
{
    return qvdp::Live().Call(handle, [&](qvdp::Process& p) { return p.GetDouble(id, value); });
}

int32_t QVDP_Process(QVDP_HANDLE handle, void* const* sourceCell)
{
    return qvdp::Live().Call(handle, [&](qvdp::Process& p) { return p.Run(sourceCell); });
}

int32_t QVDP_Get_DLLVersionString(int32_t which, char* buffer)
{
    if (!buffer || which != QVDP_VERSION_QVDP32) return 0;
    // The caller passes no size, so the buffer must hold QVDP_VERSION_BUFFER_SIZE bytes; the text
    // needs 21, its 20 characters and the terminator.
    std::snprintf(buffer, QVDP_VERSION_BUFFER_SIZE, "QVDP32 Version 3.1.0");
    return 1;
}

} // extern "C"
