// The scatter list a board's bus master reads: entries {physical, bytes}.
// Entries above 32 MB are split into 32 MB parts for buffers the board cannot
// take in one piece, and joined again when the acquisition ends.
#pragma once

#include "drivers/vmm/Vmm.h"

#include <cstdint>
#include <cstring>

namespace dunmapci {

constexpr uint32_t kSplitBytes = 0x2000000u;
constexpr uint32_t kMaxSplits = 8;

struct Splits
{
    uint32_t count = 0;
    uint32_t index[kMaxSplits] = {}; // the entry's index after the split
    uint32_t parts[kMaxSplits] = {};
};

// False (the list as it was) when the parts do not fit its room or more than
// kMaxSplits entries would need splitting.
inline bool SplitList(vmm::ScatterRegion* entries, uint32_t& used, uint32_t room, Splits& splits)
{
    uint32_t need = used, longer = 0;
    for (uint32_t i = 0; i < used; ++i)
        if (entries[i].bytes > kSplitBytes) {
            need += (entries[i].bytes + kSplitBytes - 1) / kSplitBytes - 1;
            ++longer;
        }
    if (longer > kMaxSplits || need > room) return false;
    splits = {};
    for (uint32_t i = 0; i < used; ++i) {
        const uint32_t bytes = entries[i].bytes;
        if (bytes <= kSplitBytes) continue;
        const uint32_t parts = (bytes + kSplitBytes - 1) / kSplitBytes;
        std::memmove(&entries[i + parts], &entries[i + 1], (used - i - 1) * sizeof *entries);
        const uint32_t physical = entries[i].physical;
        for (uint32_t k = 0; k < parts; ++k)
            entries[i + k] = {physical + k * kSplitBytes, k + 1 < parts ? kSplitBytes : bytes - k * kSplitBytes};
        splits.index[splits.count] = i;
        splits.parts[splits.count++] = parts;
        used += parts - 1;
        i += parts - 1;
    }
    return true;
}

inline void JoinList(vmm::ScatterRegion* entries, uint32_t& used, Splits& splits)
{
    for (uint32_t s = splits.count; s-- > 0;) {
        const uint32_t i = splits.index[s], parts = splits.parts[s];
        uint32_t bytes = 0;
        for (uint32_t k = 0; k < parts; ++k)
            bytes += entries[i + k].bytes;
        entries[i].bytes = bytes;
        std::memmove(&entries[i + 1], &entries[i + parts], (used - i - parts) * sizeof *entries);
        used -= parts - 1;
    }
    splits = {};
}

} // namespace dunmapci
