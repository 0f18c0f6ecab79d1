// The image-math process: one of sixteen operators over one or two inputs (or an input and
// a constant) into a destination of any pixel type. Inputs of one type with a destination
// of the same type take a direct kernel; every other combination works in double.
// Runs on the caller's thread.
#include "libs/qvdp/PixelIo.h"
#include "libs/qvdp/Process.h"

#include <algorithm>
#include <cmath>

namespace qvdp {

namespace {

bool IsUnary(int32_t op)
{
    switch (op) {
#define QVDP_UNARY_CASE(name, value, operands)                                                               \
    case value:                                                                                              \
        return operands == 1;
        QVDP_IMAGEMATHOPERATION_LIST(QVDP_UNARY_CASE)
#undef QVDP_UNARY_CASE
    default:
        return false;
    }
}

// Logical operators work on integer values: rounded half away from zero, NaN as 0.
inline int64_t ToInteger(double v)
{
    if (!(v == v)) return 0;
    v = std::clamp(v, -9.2e18, 9.2e18);
    return static_cast<int64_t>(v < 0 ? v - 0.5 : v + 0.5);
}

// Bitwise complement within the width of the input's pixel type.
inline double Complement(double v, int32_t type)
{
    const int64_t i = ToInteger(v);
    switch (type) {
    case QVDP_X_BYTE:
        return static_cast<double>(0xFF ^ (i & 0xFF));
    case QVDP_X_UINT16:
        return static_cast<double>(0xFFFF ^ (i & 0xFFFF));
    case QVDP_X_ULONG:
        return static_cast<double>(0xFFFFFFFFll ^ (i & 0xFFFFFFFFll));
    default:
        return static_cast<double>(~i);
    }
}

void Apply(int32_t op, int32_t typeA, double* a, const double* b, size_t k)
{
    switch (op) {
    case IMAGEMATH_ABSOLUTE:
        for (size_t i = 0; i < k; ++i)
            a[i] = std::fabs(a[i]);
        break;
    case IMAGEMATH_ADDITION:
        for (size_t i = 0; i < k; ++i)
            a[i] += b[i];
        break;
    case IMAGEMATH_AND:
        for (size_t i = 0; i < k; ++i)
            a[i] = static_cast<double>(ToInteger(a[i]) & ToInteger(b[i]));
        break;
    case IMAGEMATH_COMPLEMENT:
        for (size_t i = 0; i < k; ++i)
            a[i] = Complement(a[i], typeA);
        break;
    case IMAGEMATH_DIVISION:
        // A zero divisor gives 0: no infinities reach a frame.
        for (size_t i = 0; i < k; ++i) {
            const double q = a[i] / (b[i] != 0.0 ? b[i] : 1.0);
            a[i] = b[i] != 0.0 ? q : 0.0;
        }
        break;
    case IMAGEMATH_LOG10:
        for (size_t i = 0; i < k; ++i)
            a[i] = a[i] > 0.0 ? std::log10(a[i]) : 0.0;
        break;
    case IMAGEMATH_MAX:
        for (size_t i = 0; i < k; ++i)
            a[i] = a[i] < b[i] ? b[i] : a[i];
        break;
    case IMAGEMATH_MIN:
        for (size_t i = 0; i < k; ++i)
            a[i] = b[i] < a[i] ? b[i] : a[i];
        break;
    case IMAGEMATH_MULTIPLICATION:
        for (size_t i = 0; i < k; ++i)
            a[i] *= b[i];
        break;
    case IMAGEMATH_NATURALLOG:
        for (size_t i = 0; i < k; ++i)
            a[i] = a[i] > 0.0 ? std::log(a[i]) : 0.0;
        break;
    case IMAGEMATH_NOT:
        for (size_t i = 0; i < k; ++i)
            a[i] = a[i] == 0.0 ? 1.0 : 0.0;
        break;
    case IMAGEMATH_OR:
        for (size_t i = 0; i < k; ++i)
            a[i] = static_cast<double>(ToInteger(a[i]) | ToInteger(b[i]));
        break;
    case IMAGEMATH_SQUARED:
        for (size_t i = 0; i < k; ++i)
            a[i] *= a[i];
        break;
    case IMAGEMATH_SQUAREROOT:
        for (size_t i = 0; i < k; ++i)
            a[i] = a[i] > 0.0 ? std::sqrt(a[i]) : 0.0;
        break;
    case IMAGEMATH_SUBTRACTION:
        for (size_t i = 0; i < k; ++i)
            a[i] -= b[i];
        break;
    case IMAGEMATH_XOR:
        for (size_t i = 0; i < k; ++i)
            a[i] = static_cast<double>(ToInteger(a[i]) ^ ToInteger(b[i]));
        break;
    default:
        break;
    }
}

// The wide type in which an operator on two pixels of T is exact before saturation.
template <typename T> struct Wide
{
    using Sum = std::conditional_t<(sizeof(T) < 4), int32_t, int64_t>;
    using Product = std::conditional_t<std::is_same_v<T, uint16_t>, uint32_t, Sum>;
};

template <typename T, typename W> inline T Saturate(W v)
{
    constexpr W lo = static_cast<W>(std::numeric_limits<T>::min());
    constexpr W hi = static_cast<W>(std::numeric_limits<T>::max());
    return static_cast<T>(v < lo ? lo : (v > hi ? hi : v));
}

// Rounding of a float to an 8- or 16-bit integer type, as FromDouble does it, in float lanes.
template <typename T> inline T RoundSmall(float v)
{
    constexpr float lo = static_cast<float>(std::numeric_limits<T>::min());
    constexpr float hi = static_cast<float>(std::numeric_limits<T>::max());
    v = v < lo ? lo : v;
    v = v > hi ? hi : v;
    v += v < 0.0f ? -0.5f : 0.5f;
    return static_cast<T>(static_cast<int32_t>(v));
}

// T is named by the caller: deduced from the pointers, it would lose the alignment-1
// attribute of LooseT, and the loads would assume aligned pixels again.
template <typename T, typename F>
[[gnu::always_inline]] inline void Each(const LooseT<T>* a, const LooseT<T>* b, LooseT<T>* d, size_t n, F f)
{
    for (size_t i = 0; i < n; ++i)
        d[i] = f(a[i], b[i]);
}

// Two inputs and the destination of one type. False when the operator has no direct kernel
// for T (the double path then gives the same result).
template <typename T>
[[gnu::always_inline]] inline bool DirectKernel(int32_t op, const LooseT<T>* a, const LooseT<T>* b,
                                                LooseT<T>* d, size_t n)
{
    if constexpr (std::is_floating_point_v<T>) {
        switch (op) {
        case IMAGEMATH_ADDITION:
            Each<T>(a, b, d, n, [](T x, T y) { return x + y; });
            return true;
        case IMAGEMATH_SUBTRACTION:
            Each<T>(a, b, d, n, [](T x, T y) { return x - y; });
            return true;
        case IMAGEMATH_MULTIPLICATION:
            Each<T>(a, b, d, n, [](T x, T y) { return x * y; });
            return true;
        case IMAGEMATH_DIVISION:
            Each<T>(a, b, d, n, [](T x, T y) {
                const T q = x / (y != T(0) ? y : T(1));
                return y != T(0) ? q : T(0);
            });
            return true;
        case IMAGEMATH_MAX:
            Each<T>(a, b, d, n, [](T x, T y) { return x < y ? y : x; });
            return true;
        case IMAGEMATH_MIN:
            Each<T>(a, b, d, n, [](T x, T y) { return y < x ? y : x; });
            return true;
        default:
            return false;
        }
    } else if constexpr (std::is_same_v<T, uint32_t>) {
        return false;
    } else {
        using S = typename Wide<T>::Sum;
        using P = typename Wide<T>::Product;
        switch (op) {
        case IMAGEMATH_ADDITION:
            Each<T>(a, b, d, n, [](T x, T y) { return Saturate<T>(S(x) + S(y)); });
            return true;
        case IMAGEMATH_SUBTRACTION:
            Each<T>(a, b, d, n, [](T x, T y) { return Saturate<T>(S(x) - S(y)); });
            return true;
        case IMAGEMATH_MULTIPLICATION:
            Each<T>(a, b, d, n, [](T x, T y) { return Saturate<T>(P(x) * P(y)); });
            return true;
        case IMAGEMATH_DIVISION:
            // A quotient of 16-bit values is within 2^-7 / y of float's rounding and at least 1 / 2y
            // from a half unless it is one, so float rounds it as the exact value would; wider
            // integers divide in double for the same reason.
            if constexpr (sizeof(T) <= 2 && std::is_unsigned_v<T>) {
                // 0 <= x / y <= x: no clamp, and rounding half up is a truncation of q + 0.5.
                Each<T>(a, b, d, n, [](T x, T y) {
                    const float q = float(x) / float(y != 0 ? y : T(1));
                    const int32_t r = static_cast<int32_t>(q + 0.5f);
                    return y != 0 ? T(r) : T(0);
                });
            } else if constexpr (sizeof(T) <= 2) {
                Each<T>(a, b, d, n, [](T x, T y) {
                    const float q = float(x) / float(y != 0 ? y : T(1));
                    return y != 0 ? RoundSmall<T>(q) : T(0);
                });
            } else {
                Each<T>(a, b, d, n, [](T x, T y) {
                    const double q = double(x) / double(y != 0 ? y : T(1));
                    return y != 0 ? FromDouble<T>(q) : T(0);
                });
            }
            return true;
        case IMAGEMATH_MAX:
            Each<T>(a, b, d, n, [](T x, T y) { return x < y ? y : x; });
            return true;
        case IMAGEMATH_MIN:
            Each<T>(a, b, d, n, [](T x, T y) { return y < x ? y : x; });
            return true;
        case IMAGEMATH_AND:
            Each<T>(a, b, d, n, [](T x, T y) { return T(x & y); });
            return true;
        case IMAGEMATH_OR:
            Each<T>(a, b, d, n, [](T x, T y) { return T(x | y); });
            return true;
        case IMAGEMATH_XOR:
            Each<T>(a, b, d, n, [](T x, T y) { return T(x ^ y); });
            return true;
        default:
            return false;
        }
    }
}

// The direct kernels, one per pixel type, built for each instruction set.
#define QVDP_DIRECT(T, suffix)                                                                               \
    QVDP_KERNEL bool Direct##suffix(int32_t op, const void* a, const void* b, void* d, size_t n)             \
    {                                                                                                        \
        return DirectKernel<T>(op, static_cast<const LooseT<T>*>(a), static_cast<const LooseT<T>*>(b),       \
                               static_cast<LooseT<T>*>(d), n);                                               \
    }
QVDP_DIRECT(int16_t, Short)
QVDP_DIRECT(int32_t, Long)
QVDP_DIRECT(float, Float)
QVDP_DIRECT(double, Double)
QVDP_DIRECT(uint8_t, Byte)
QVDP_DIRECT(uint16_t, Uint16)
#undef QVDP_DIRECT

bool Direct(int32_t type, int32_t op, const void* a, const void* b, void* d, size_t n)
{
    switch (type) {
    case QVDP_X_SHORT:
        return DirectShort(op, a, b, d, n);
    case QVDP_X_LONG:
        return DirectLong(op, a, b, d, n);
    case QVDP_X_FLOAT:
        return DirectFloat(op, a, b, d, n);
    case QVDP_X_DOUBLE:
        return DirectDouble(op, a, b, d, n);
    case QVDP_X_BYTE:
        return DirectByte(op, a, b, d, n);
    case QVDP_X_UINT16:
        return DirectUint16(op, a, b, d, n);
    default:
        return false;
    }
}

} // namespace

int32_t RunImageMath(Process& p, void* source)
{
    const void* a = p.if1Ptr ? p.if1Ptr : source;
    void* dest = p.destPtr;
    const int32_t op = p.mathOperation;
    const bool unary = IsUnary(op);
    const bool constant = !unary && p.mathConstantFlag;
    const void* b = unary || constant ? nullptr : p.if2Ptr;
    const int32_t typeA = p.if1Type, typeB = p.if2Type, typeD = p.DestType();
    const int64_t cells = int64_t(p.header.xPixels) * int64_t(p.header.yPixels);
    if (!a || !dest || cells <= 0 || !IsPixelType(typeA) || !IsPixelType(typeD)) return 0;
    if (!unary && !constant && (!b || !IsPixelType(typeB))) return 0;

    const size_t n = static_cast<size_t>(cells);
    const size_t bytesD = PixelBytes(typeD);
    // The destination may be an input itself (element by element), never a shifted or wider copy of one.
    auto safeWith = [&](const void* in, int32_t type) {
        return !in || !Overlap(in, n * PixelBytes(type), dest, n * bytesD) ||
               (in == dest && bytesD <= PixelBytes(type));
    };
    if (!safeWith(a, typeA) || !safeWith(b, typeB)) return 0;

    if (b && typeA == typeB && typeA == typeD && Direct(typeA, op, a, b, dest, n)) return 1;

    const LoadFn loadA = LoaderFor(typeA);
    const LoadFn loadB = b ? LoaderFor(typeB) : nullptr;
    const StoreFn store = StorerFor(typeD);
    double va[kChunk], vb[kChunk];
    if (constant) std::fill(vb, vb + kChunk, p.mathConstant);
    for (size_t first = 0; first < n; first += kChunk) {
        const size_t k = n - first < kChunk ? n - first : kChunk;
        loadA(a, first, va, k);
        if (loadB) loadB(b, first, vb, k);
        Apply(op, typeA, va, vb, k);
        store(va, dest, first, k);
    }
    return 1;
}

} // namespace qvdp
