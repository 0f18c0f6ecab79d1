// The fast-math process: orientation, background and flat-field correction, thresholds
// that clamp, accumulation and pixel-type conversion of one frame, as the run engine's
// stages and the orientation tools use it. Runs on the caller's thread.
#include "libs/qvdp/FusedCorrections.h"
#include "libs/qvdp/Orientation.h"
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <cstring>
#include <limits>

namespace qvdp {

namespace {

// Copy with clamping in the pixel's own type (from == to clamps in place); the limits are the
// thresholds as the pixel type stores them, which gives the same result as clamping the
// value before rounding it.
template <typename T>
[[gnu::always_inline]] inline void CopyClamped(const LooseT<T>* from, LooseT<T>* to, size_t n, bool useMin,
                                               double lo, bool useMax, double hi)
{
    const T tlo = useMin ? FromDouble<T>(lo) : std::numeric_limits<T>::lowest();
    const T thi = useMax ? FromDouble<T>(hi) : std::numeric_limits<T>::max();
    if (useMin && useMax) {
        for (size_t i = 0; i < n; ++i) {
            const T v = from[i] < tlo ? tlo : from[i];
            to[i] = v > thi ? thi : v;
        }
    } else if (useMin) {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i] < tlo ? tlo : from[i];
    } else if (useMax) {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i] > thi ? thi : from[i];
    } else if (from != to) {
        std::memcpy(to, from, n * sizeof(T));
    }
}

#define QVDP_CLAMPED(T, suffix)                                                                              \
    QVDP_KERNEL void CopyClamped##suffix(const void* from, void* to, size_t n, bool useMin, double lo,       \
                                         bool useMax, double hi)                                             \
    {                                                                                                        \
        CopyClamped<T>(static_cast<const LooseT<T>*>(from), static_cast<LooseT<T>*>(to), n, useMin, lo,      \
                       useMax, hi);                                                                          \
    }
QVDP_CLAMPED(int16_t, Short)
QVDP_CLAMPED(int32_t, Long)
QVDP_CLAMPED(float, Float)
QVDP_CLAMPED(double, Double)
QVDP_CLAMPED(uint8_t, Byte)
QVDP_CLAMPED(uint16_t, Uint16)
QVDP_CLAMPED(uint32_t, Ulong)
#undef QVDP_CLAMPED

using CopyClampedFn = void (*)(const void*, void*, size_t, bool, double, bool, double);

CopyClampedFn CopyClampedFor(int32_t type)
{
    switch (type) {
    case QVDP_X_SHORT:
        return &CopyClampedShort;
    case QVDP_X_LONG:
        return &CopyClampedLong;
    case QVDP_X_FLOAT:
        return &CopyClampedFloat;
    case QVDP_X_DOUBLE:
        return &CopyClampedDouble;
    case QVDP_X_BYTE:
        return &CopyClampedByte;
    case QVDP_X_UINT16:
        return &CopyClampedUint16;
    case QVDP_X_ULONG:
        return &CopyClampedUlong;
    default:
        return nullptr;
    }
}

// Starts a new sum when the count is used up or was just set; otherwise adds.
bool AddsToSum(const Process& p)
{
    return p.accumulationsLeft != 0 && p.accumulationsLeft != p.accumulations;
}

void CountDown(Process& p)
{
    p.accumulationsLeft = AddsToSum(p) ? p.accumulationsLeft - 1 : p.accumulations - 1;
}

} // namespace

int32_t RunFastMath(Process& p, void* source)
{
    void* dest = p.destPtr;
    const int32_t ws = p.header.xPixels, hs = p.header.yPixels;
    const int32_t srcType = p.SourceType(), destType = p.DestType();
    if (!source || !dest || ws <= 0 || hs <= 0 || !IsPixelType(srcType) || !IsPixelType(destType)) return 0;
    const bool background = (p.mathMode & QVDP_MODE_BACKGROUND) != 0;
    const bool flat = (p.mathMode & QVDP_MODE_FLATFIELD) != 0;
    const int32_t backType = p.backType != 0 ? p.backType : destType;
    if ((background && !p.backPtr) || (flat && !p.flatPtr)) return 0;

    const size_t n = static_cast<size_t>(ws) * static_cast<size_t>(hs);
    const size_t srcBytes = PixelBytes(srcType), destBytes = PixelBytes(destType);
    const bool overlaps = Overlap(source, n * srcBytes, dest, n * destBytes);
    // In place only where each pixel is read before it is overwritten.
    if (overlaps && (source != dest || destBytes > srcBytes)) return 0;

    // The orientation moves pixels; it goes first, into working memory when in place.
    const void* input = source;
    const int32_t code = p.orientation;
    const bool adds = AddsToSum(p);
    const bool plainCopy = srcType == destType && p.mathMode == QVDP_MODE_NONE && !adds;
    if (code != 0) {
        if (plainCopy && !overlaps) {
            Orient(source, dest, ws, hs, srcBytes, code);
            input = nullptr;
        } else {
            p.scratch.resize(n * srcBytes);
            Orient(source, p.scratch.data(), ws, hs, srcBytes, code);
            input = p.scratch.data();
        }
    }

    if (plainCopy) {
        const void* from = input ? input : dest;
        CopyClampedFor(destType)(from, dest, n, p.thresholdMinEnable, p.thresholdMin, p.thresholdMaxEnable,
                                 p.thresholdMax);
        CountDown(p);
        return 1;
    }

    if (!IsPixelType(backType)) return 0;
    CorrectionPass pass;
    pass.source = input;
    pass.sourceType = srcType;
    pass.dest = dest;
    pass.destType = destType;
    pass.n = n;
    pass.back = background ? p.backPtr : nullptr;
    pass.backType = backType;
    pass.factors = flat ? static_cast<const float*>(p.flatPtr) : nullptr;
    pass.useMin = p.thresholdMinEnable != 0;
    pass.lo = p.thresholdMin;
    pass.useMax = p.thresholdMaxEnable != 0;
    pass.hi = p.thresholdMax;
    pass.adds = adds;
    if (!CorrectInOnePass(pass)) return 0;
    CountDown(p);
    return 1;
}

} // namespace qvdp
