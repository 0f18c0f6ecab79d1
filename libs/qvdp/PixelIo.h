// Pixel access of the data-processing kernels: the seven pixel types, conversion to and
// from double with the library's rounding and saturation, chosen once per frame through
// a table of loaders and storers. Pure functions, any thread.
#pragma once

#include "libs/qvdp/Qvdp.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace qvdp {

// Hot kernels are built for the baseline and for AVX2; the loader binds the best one once.
// Clang takes no clones of templates, and the sanitizers none at all.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&                          \
    !defined(__SANITIZE_THREAD__)
#define QVDP_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define QVDP_KERNEL
#endif

// Pixel values are worked in blocks of this many doubles on the stack.
constexpr size_t kChunk = 1024;

template <typename T> struct PixelTraits;
template <> struct PixelTraits<int16_t>
{
    static constexpr int32_t type = QVDP_X_SHORT;
};
template <> struct PixelTraits<int32_t>
{
    static constexpr int32_t type = QVDP_X_LONG;
};
template <> struct PixelTraits<float>
{
    static constexpr int32_t type = QVDP_X_FLOAT;
};
template <> struct PixelTraits<double>
{
    static constexpr int32_t type = QVDP_X_DOUBLE;
};
template <> struct PixelTraits<uint8_t>
{
    static constexpr int32_t type = QVDP_X_BYTE;
};
template <> struct PixelTraits<uint16_t>
{
    static constexpr int32_t type = QVDP_X_UINT16;
};
template <> struct PixelTraits<uint32_t>
{
    static constexpr int32_t type = QVDP_X_ULONG;
};

constexpr bool IsPixelType(int64_t type)
{
    return type >= QVDP_X_SHORT && type <= QVDP_X_ULONG;
}

constexpr size_t PixelBytes(int32_t type)
{
    switch (type) {
    case QVDP_X_BYTE:
        return 1;
    case QVDP_X_SHORT:
    case QVDP_X_UINT16:
        return 2;
    case QVDP_X_LONG:
    case QVDP_X_FLOAT:
    case QVDP_X_ULONG:
        return 4;
    case QVDP_X_DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// Integer pixels take the value rounded half away from zero and limited to their range;
// NaN stores 0. Floating pixels take the IEEE conversion. Written so the compiler can
// vectorise it: clamp first, then truncate after adding a signed half.
template <typename T> inline T FromDouble(double v)
{
    if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
        constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
        v = (v == v) ? v : 0.0;
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        v += v < 0.0 ? -0.5 : 0.5;
        // Truncation now lands inside [lo, hi]; 32-bit conversion vectorises, the 64-bit one serves X_ULONG.
        if constexpr (sizeof(T) < 4 || std::is_same_v<T, int32_t>)
            return static_cast<T>(static_cast<int32_t>(v));
        else
            return static_cast<T>(static_cast<int64_t>(v));
    }
}

// Pixels are addressed through a type of alignment 1: frames in a native file start
// 4100 bytes into it, so 8-byte pixels there are not 8-byte aligned. Every kernel that
// walks frame pixels through typed pointers uses LooseT<T> in place of T; the loops still
// vectorise (unaligned vector moves).
template <typename T> struct Loose
{
    typedef T type __attribute__((aligned(1)));
};
template <typename T> using LooseT = typename Loose<T>::type;

template <typename T>
[[gnu::always_inline]] inline void LoadAs(const void* src, size_t first, double* out, size_t n)
{
    const LooseT<T>* p = static_cast<const LooseT<T>*>(src) + first;
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<double>(p[i]);
}

template <typename T>
[[gnu::always_inline]] inline void StoreAs(const double* in, void* dst, size_t first, size_t n)
{
    LooseT<T>* p = static_cast<LooseT<T>*>(dst) + first;
    for (size_t i = 0; i < n; ++i)
        p[i] = FromDouble<T>(in[i]);
}

using LoadFn = void (*)(const void* src, size_t first, double* out, size_t n);
using StoreFn = void (*)(const double* in, void* dst, size_t first, size_t n);

// Loader and storer of a pixel type; null for anything but 1-7.
LoadFn LoaderFor(int32_t type);
StoreFn StorerFor(int32_t type);

// Calls f with a null pointer of the pixel type's C++ type; the one switch of a frame.
template <typename F> inline bool DispatchPixel(int32_t type, F&& f)
{
    switch (type) {
    case QVDP_X_SHORT:
        f(static_cast<int16_t*>(nullptr));
        return true;
    case QVDP_X_LONG:
        f(static_cast<int32_t*>(nullptr));
        return true;
    case QVDP_X_FLOAT:
        f(static_cast<float*>(nullptr));
        return true;
    case QVDP_X_DOUBLE:
        f(static_cast<double*>(nullptr));
        return true;
    case QVDP_X_BYTE:
        f(static_cast<uint8_t*>(nullptr));
        return true;
    case QVDP_X_UINT16:
        f(static_cast<uint16_t*>(nullptr));
        return true;
    case QVDP_X_ULONG:
        f(static_cast<uint32_t*>(nullptr));
        return true;
    default:
        return false;
    }
}

// True when the byte ranges [a, a + na) and [b, b + nb) share a byte.
inline bool Overlap(const void* a, size_t na, const void* b, size_t nb)
{
    auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + nb && y < x + na;
}

} // namespace qvdp
