// Flip, reverse and rotation of a frame, the pixel permutation under the fast-math
// process. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvdp {

// Output size of a ws x hs frame under an orientation code: rotation exchanges the sides.
inline void OrientedSize(int32_t code, int32_t ws, int32_t hs, int32_t* wo, int32_t* ho)
{
    const bool rotate = (code & 4) != 0;
    *wo = rotate ? hs : ws;
    *ho = rotate ? ws : hs;
}

// Writes the oriented image of src (ws x hs pixels of pixelBytes each, rows contiguous) to
// dst, which must not overlap src. Output pixel (x, y) of a wo x ho image: reverse mirrors
// x, flip mirrors y, then rotation reads source (ws - 1 - y, x), so that a region maps as
// the experiment's ROI download and readout-region display map it.
void Orient(const void* src, void* dst, int32_t ws, int32_t hs, size_t pixelBytes, int32_t code);

} // namespace qvdp
