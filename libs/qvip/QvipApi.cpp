// The exported entry points of QVIP32. Live processes are kept in a handle table, so a stale,
// zero or made-up handle is refused instead of followed; callers on different threads each
// drive their own processes. No exception leaves this file.
#include "libs/qvip/Process.h"

#include "libs/common/HandleTable.h"

#include <cstdio>

namespace qvip {

namespace {

libcommon::HandleTable<QVIP_HANDLE, Process>& Live()
{
    static libcommon::HandleTable<QVIP_HANDLE, Process> table;
    return table;
}

} // namespace

} // namespace qvip

extern "C" {

QVIP_HANDLE QVIP_Create(int32_t processType)
{
    if (!qvip::Process::IsType(processType)) return 0;
    return qvip::Live().Create([](qvip::Process& p) { return reinterpret_cast<QVIP_HANDLE>(&p); }, processType);
}

int32_t QVIP_Destroy(QVIP_HANDLE handle)
{
    return qvip::Live().Destroy(handle) ? 1 : 0;
}

int32_t QVIP_SetLongParam(QVIP_HANDLE handle, int32_t id, QVDP_LONG value)
{
    return qvip::Live().Call(handle, [&](qvip::Process& p) { return p.SetLong(id, value); });
}

int32_t QVIP_GetLongParam(QVIP_HANDLE handle, int32_t id, QVDP_LONG* value)
{
    return qvip::Live().Call(handle, [&](qvip::Process& p) { return p.GetLong(id, value); });
}

int32_t QVIP_SetDoubleParam(QVIP_HANDLE handle, int32_t id, double value)
{
    return qvip::Live().Call(handle, [&](qvip::Process& p) { return p.SetDouble(id, value); });
}

int32_t QVIP_GetDoubleParam(QVIP_HANDLE handle, int32_t id, double* value)
{
    return qvip::Live().Call(handle, [&](qvip::Process& p) { return p.GetDouble(id, value); });
}

int32_t QVIP_Process(QVIP_HANDLE handle, void* const* sourceCell)
{
    return qvip::Live().Call(handle, [&](qvip::Process& p) { return p.Run(sourceCell); });
}

int32_t QVIP_Get_DLLVersionString(int32_t which, char* buffer)
{
    if (!buffer || which != QVDP_VERSION_QVIP32) return 0;
    std::snprintf(buffer, QVDP_VERSION_BUFFER_SIZE, "QVIP32 Version 3.1.0");
    return 1;
}

} // extern "C"
