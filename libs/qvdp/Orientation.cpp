// Orientation kernels over the pixel size: row copies without rotation, a tiled gather
// with it, so that both sides of a tile stay in cache. Runs on the caller's thread.
#include "libs/qvdp/Orientation.h"

#include "libs/qvdp/PixelIo.h"

#include <algorithm>
#include <cstring>

namespace qvdp {

namespace {

template <typename T>
[[gnu::always_inline]] inline void OrientT(const LooseT<T>* src, LooseT<T>* dst, int32_t ws, int32_t hs,
                                           int32_t code)
{
    const bool flip = (code & QVDP_ORIENT_FLIP) != 0;
    const bool reverse = (code & QVDP_ORIENT_REVERSE) != 0;
    const size_t w = static_cast<size_t>(ws), h = static_cast<size_t>(hs);
    if (!(code & QVDP_ORIENT_ROTATE)) {
        for (size_t y = 0; y < h; ++y) {
            const LooseT<T>* row = src + (flip ? h - 1 - y : y) * w;
            LooseT<T>* out = dst + y * w;
            if (reverse) {
                const LooseT<T>* end = row + w - 1;
                for (size_t x = 0; x < w; ++x)
                    out[x] = end[-static_cast<ptrdiff_t>(x)];
            } else {
                std::memcpy(out, row, w * sizeof(T));
            }
        }
        return;
    }
    // Output is h wide and w high. Output row y reads source column sx(y); output column x
    // reads source row sy(x). Small tiles: the source lines a tile touches lie a frame row
    // apart and would otherwise evict one another.
    const size_t wo = h, ho = w;
    constexpr size_t kTile = 16;
    for (size_t y0 = 0; y0 < ho; y0 += kTile) {
        const size_t y1 = std::min(ho, y0 + kTile);
        for (size_t x0 = 0; x0 < wo; x0 += kTile) {
            const size_t x1 = std::min(wo, x0 + kTile);
            for (size_t y = y0; y < y1; ++y) {
                const size_t yy = flip ? ho - 1 - y : y;
                const LooseT<T>* column = src + (w - 1 - yy);
                LooseT<T>* out = dst + y * wo;
                if (reverse) {
                    for (size_t x = x0; x < x1; ++x)
                        out[x] = column[(h - 1 - x) * w];
                } else {
                    for (size_t x = x0; x < x1; ++x)
                        out[x] = column[x * w];
                }
            }
        }
    }
}

} // namespace

QVDP_KERNEL void Orient(const void* src, void* dst, int32_t ws, int32_t hs, size_t pixelBytes, int32_t code)
{
    switch (pixelBytes) {
    case 1:
        OrientT<uint8_t>(static_cast<const LooseT<uint8_t>*>(src), static_cast<LooseT<uint8_t>*>(dst), ws, hs,
                         code);
        break;
    case 2:
        OrientT<uint16_t>(static_cast<const LooseT<uint16_t>*>(src), static_cast<LooseT<uint16_t>*>(dst), ws,
                          hs, code);
        break;
    case 4:
        OrientT<uint32_t>(static_cast<const LooseT<uint32_t>*>(src), static_cast<LooseT<uint32_t>*>(dst), ws,
                          hs, code);
        break;
    case 8:
        OrientT<uint64_t>(static_cast<const LooseT<uint64_t>*>(src), static_cast<LooseT<uint64_t>*>(dst), ws,
                          hs, code);
        break;
    default:
        break;
    }
}

} // namespace qvdp
