// The parameter table of a processing library: which ids a process type takes and as what
// kind they travel. Header-only and internal to the libraries that include it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace libcommon {

struct ParamEntry
{
    int32_t id;
    int32_t kind;
    uint32_t types; // one bit per process type that takes the id
};

// The entry of an id that a process of this type takes, or null.
template <size_t N> const ParamEntry* FindParam(const ParamEntry (&table)[N], int32_t type, int32_t id)
{
    for (const auto& entry : table)
        if (entry.id == id) return (entry.types & (1u << type)) ? &entry : nullptr;
    return nullptr;
}

// A long value lies in [lo, hi]; 64-bit longs are compared whole, not cut to 32 bits.
inline bool InRange(intptr_t v, int64_t lo, int64_t hi)
{
    return static_cast<int64_t>(v) >= lo && static_cast<int64_t>(v) <= hi;
}

} // namespace libcommon
