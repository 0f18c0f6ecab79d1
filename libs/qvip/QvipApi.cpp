// The exported entry points of QVIP32. Live processes are kept in one table guarded by a
// mutex, so a stale, zero or made-up handle is refused instead of followed; callers on
// different threads each drive their own processes. No exception leaves this file.
#include "libs/qvip/Process.h"

#include <cstdio>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace qvip {

namespace {

struct Registry
{
    std::mutex lock;
    std::unordered_map<QVIP_HANDLE, std::unique_ptr<Process>> live;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

Process* Find(QVIP_HANDLE handle)
{
    Registry& r = TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.live.find(handle);
    return it == r.live.end() ? nullptr : it->second.get();
}

template <typename F> int32_t Guarded(QVIP_HANDLE handle, F&& f)
{
    Process* p = Find(handle);
    if (!p) return 0;
    try {
        return f(*p);
    } catch (...) {
        return 0;
    }
}

} // namespace

} // namespace qvip

extern "C" {

QVIP_HANDLE QVIP_Create(int32_t processType)
{
    if (processType < MORPHOLOGICAL_DILATE || processType > LOOKUPTABLE) return 0;
    try {
        auto process = std::make_unique<qvip::Process>(processType);
        const auto handle = reinterpret_cast<QVIP_HANDLE>(process.get());
        qvip::Registry& r = qvip::TheRegistry();
        std::lock_guard guard(r.lock);
        r.live.emplace(handle, std::move(process));
        return handle;
    } catch (...) {
        return 0;
    }
}

int32_t QVIP_Destroy(QVIP_HANDLE handle)
{
    std::unique_ptr<qvip::Process> gone;
    qvip::Registry& r = qvip::TheRegistry();
    std::lock_guard guard(r.lock);
    auto it = r.live.find(handle);
    if (it == r.live.end()) return 0;
    gone = std::move(it->second);
    r.live.erase(it);
    return 1;
}

int32_t QVIP_SetLongParam(QVIP_HANDLE handle, int32_t id, QVDP_LONG value)
{
    return qvip::Guarded(handle, [&](qvip::Process& p) { return p.SetLong(id, value); });
}

int32_t QVIP_GetLongParam(QVIP_HANDLE handle, int32_t id, QVDP_LONG* value)
{
    return qvip::Guarded(handle, [&](qvip::Process& p) { return p.GetLong(id, value); });
}

int32_t QVIP_SetDoubleParam(QVIP_HANDLE handle, int32_t id, double value)
{
    return qvip::Guarded(handle, [&](qvip::Process& p) { return p.SetDouble(id, value); });
}

int32_t QVIP_GetDoubleParam(QVIP_HANDLE handle, int32_t id, double* value)
{
    return qvip::Guarded(handle, [&](qvip::Process& p) { return p.GetDouble(id, value); });
}

int32_t QVIP_Process(QVIP_HANDLE handle, void* const* sourceCell)
{
    return qvip::Guarded(handle, [&](qvip::Process& p) { return p.Run(sourceCell); });
}

int32_t QVIP_Get_DLLVersionString(int32_t which, char* buffer)
{
    if (!buffer || which != QVDP_VERSION_QVIP32) return 0;
    std::snprintf(buffer, QVDP_VERSION_BUFFER_SIZE, "QVIP32 Version 3.1.0");
    return 1;
}

} // extern "C"
