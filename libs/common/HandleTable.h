// The live objects behind the handles of a library's C interface, kept in one table guarded
// by a mutex, so a stale, zero or made-up handle is refused instead of followed. Header-only
// and internal: each library that includes it keeps its own table, and no exception leaves it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace libcommon {

template <typename Handle, typename Object> class HandleTable
{
public:
    // Makes an object and keeps it under handleOf(object); 0 when it cannot be made or kept.
    template <typename HandleOf, typename... Args> Handle Create(HandleOf&& handleOf, Args&&... args)
    {
        try {
            auto object = std::make_unique<Object>(std::forward<Args>(args)...);
            const Handle handle = handleOf(*object);
            std::lock_guard guard(lock);
            live.emplace(handle, std::move(object));
            return handle;
        } catch (...) {
            return 0;
        }
    }

    Object* Find(Handle handle)
    {
        std::lock_guard guard(lock);
        auto it = live.find(handle);
        return it == live.end() ? nullptr : it->second.get();
    }

    // Forgets a live handle; its object is destroyed outside the lock. False for any other handle.
    bool Destroy(Handle handle)
    {
        std::unique_ptr<Object> gone;
        {
            std::lock_guard guard(lock);
            auto it = live.find(handle);
            if (it == live.end()) return false;
            gone = std::move(it->second);
            live.erase(it);
        }
        return true;
    }

    // call(object) for a live handle; 0 for any other handle or when the call throws.
    template <typename F> int32_t Call(Handle handle, F&& call)
    {
        Object* object = Find(handle);
        if (!object) return 0;
        try {
            return call(*object);
        } catch (...) {
            return 0;
        }
    }

private:
    std::mutex lock;
    std::unordered_map<Handle, std::unique_ptr<Object>> live;
};

} // namespace libcommon
