// Background, flat field, thresholds and accumulation of a frame in one pass: each pixel is
// read, corrected, limited, added to the sum and stored before the next, so the frame, the
// correction buffers and the sum are each touched once. Same arithmetic, in the same order
// and in doubles, as applying the stages one after another. A large frame is shared out in
// pieces to helper threads, one frame at a time. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvdp {

struct CorrectionPass
{
    const void* source = nullptr; // n pixels of sourceType
    int32_t sourceType = 0;
    void* dest = nullptr; // n pixels of destType; the sum read back when adds
    int32_t destType = 0;
    size_t n = 0;
    const void* back = nullptr; // n pixels of backType, or null: no background subtraction
    int32_t backType = 0;
    const float* factors = nullptr; // n flat-field factors, or null
    bool useMin = false, useMax = false;
    double lo = 0.0, hi = 0.0;
    bool adds = false;
};

// False for a pixel type outside 1-7 (nothing written).
bool CorrectInOnePass(const CorrectionPass& pass);

} // namespace qvdp
