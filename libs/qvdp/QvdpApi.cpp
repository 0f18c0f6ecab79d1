// The exported entry points of QVDP32. Live processes are kept in one table guarded by a
// mutex, so a stale, zero or made-up handle is refused instead of followed; callers on
// different threads each drive their own processes. No exception leaves this file.
#include "libs/qvdp/Process.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qvdp {

static_assert(offsetof(RecordHeader, xPixels) == QVDP_RECORD_XPIXELS);
static_assert(offsetof(RecordHeader, yPixels) == QVDP_RECORD_YPIXELS);
static_assert(offsetof(RecordHeader, xStart) == QVDP_RECORD_XSTART);
static_assert(offsetof(RecordHeader, xEnd) == QVDP_RECORD_XEND);
static_assert(offsetof(RecordHeader, xLength) == QVDP_RECORD_XLENGTH);
static_assert(offsetof(RecordHeader, yStart) == QVDP_RECORD_YSTART);
static_assert(offsetof(RecordHeader, yEnd) == QVDP_RECORD_YEND);
static_assert(offsetof(RecordHeader, yLength) == QVDP_RECORD_YLENGTH);

namespace {

struct Registry
{
    std::mutex lock;
    std::unordered_map<QVDP_HANDLE, std::unique_ptr<Process>> live;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

Process* Find(QVDP_HANDLE handle)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.live.find(handle);
    return it == r.live.end() ? nullptr : it->second.get();
}

bool IsKnownType(int32_t type)
{
    switch (type) {
#define QVDP_TYPE_CASE(name, value) case value:
        QVDP_MATHTYPE_LIST(QVDP_TYPE_CASE)
#undef QVDP_TYPE_CASE
        return true;
    default:
        return false;
    }
}

template <typename F> int32_t Guarded(F&& f)
{
    try {
        return f();
    } catch (...) {
        return 0;
    }
}

} // namespace

} // namespace qvdp

using qvdp::Find;

extern "C" {

QVDP_HANDLE QVDP_Create(int32_t processType)
{
    if (!qvdp::IsKnownType(processType)) return 0;
    try {
        auto process = std::make_unique<qvdp::Process>(processType);
        const auto handle = reinterpret_cast<QVDP_HANDLE>(&process->header);
        qvdp::Registry& r = qvdp::TheRegistry();
        std::lock_guard guard(r.lock);
        r.live.emplace(handle, std::move(process));
        return handle;
    } catch (...) {
        return 0;
    }
}

int32_t QVDP_Destroy(QVDP_HANDLE handle)
{
    std::unique_ptr<qvdp::Process> gone;
    qvdp::Registry& r = qvdp::TheRegistry();
    {
        std::lock_guard guard(r.lock);
        auto it = r.live.find(handle);
        if (it == r.live.end()) return 0;
        gone = std::move(it->second);
        r.live.erase(it);
    }
    return 1;
}

int32_t QVDP_SetLongParam(QVDP_HANDLE handle, int32_t id, QVDP_LONG value)
{
    qvdp::Process* p = Find(handle);
    return p ? qvdp::Guarded([&] { return p->SetLong(id, value); }) : 0;
}

int32_t QVDP_GetLongParam(QVDP_HANDLE handle, int32_t id, QVDP_LONG* value)
{
    qvdp::Process* p = Find(handle);
    return p ? qvdp::Guarded([&] { return p->GetLong(id, value); }) : 0;
}

int32_t QVDP_SetDoubleParam(QVDP_HANDLE handle, int32_t id, double value)
{
    qvdp::Process* p = Find(handle);
    return p ? qvdp::Guarded([&] { return p->SetDouble(id, value); }) : 0;
}

int32_t QVDP_GetDoubleParam(QVDP_HANDLE handle, int32_t id, double* value)
{
    qvdp::Process* p = Find(handle);
    return p ? qvdp::Guarded([&] { return p->GetDouble(id, value); }) : 0;
}

int32_t QVDP_Process(QVDP_HANDLE handle, void* const* sourceCell)
{
    qvdp::Process* p = Find(handle);
    return p ? qvdp::Guarded([&] { return p->Run(sourceCell); }) : 0;
}

int32_t QVDP_Get_DLLVersionString(int32_t which, char* buffer)
{
    if (!buffer || which != QVDP_VERSION_QVDP32) return 0;
    std::snprintf(buffer, QVDP_VERSION_BUFFER_SIZE, "QVDP32 Version 3.1.0");
    return 1;
}

} // extern "C"
