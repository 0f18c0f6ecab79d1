// The filter and Sobel types straight from the source pixels into the destination, one row at
// a time: each source row is read once into a ring of rows padded with its edge pixels, the
// output row is summed from the rows of the ring and stored at once. Integer sources with an
// integer kernel add in 32-bit integers (exact, so the same double as any exact sum); a float
// frame into float adds in float, as precise as its pixels, at twice the lanes and half the
// memory of double; the rest add in double. Sums run tap after tap in a fixed order (no fused
// multiply-add), so every build and processor gives the same bits. A kernel that is the
// product of a column and a row runs as two passes.
#include "libs/qvip/Process.h"

#include "libs/qvdp/PixelIo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace qvip {

namespace {

// The accumulator: int32_t for the exact integer path, float for float into float, double
// otherwise.
template <typename A> struct Work;
template <> struct Work<double>
{
    static std::vector<double>& Of(Process& p) { return p.work; }
};
template <> struct Work<float>
{
    static std::vector<float>& Of(Process& p) { return p.floatWork; }
};
template <> struct Work<int32_t>
{
    static std::vector<int32_t>& Of(Process& p) { return p.intWork; }
};

// Row y of the source into out[left, left + w), its first and last pixel repeated on either side.
template <typename T, typename A>
QVIP_KERNEL void LoadPadded(const void* source, size_t w, size_t y, A* out, int32_t left, int32_t right)
{
    typedef T Pixel __attribute__((aligned(1)));
    const Pixel* p = static_cast<const Pixel*>(source) + y * w;
    A* row = out + left;
    for (size_t x = 0; x < w; ++x)
        row[x] = static_cast<A>(p[x]);
    for (int32_t i = 0; i < left; ++i)
        out[i] = row[0];
    for (int32_t i = 0; i < right; ++i)
        row[w + size_t(i)] = row[w - 1];
}

// One output row: value x = sum over taps t, in order, of k[t] * at[t][x], handed to put(x, value).
// A block of kBlock vectors of outputs stays in registers while it runs through the taps. The
// vectors are 32 bytes: every build of the kernel (baseline, AVX2, AVX-512) holds them well.
constexpr size_t kBlock = 4;

template <typename A, typename Put>
[[gnu::always_inline]] inline void SumTaps(const A* const* at, const A* k, int32_t taps, size_t w, Put put,
                                           size_t lead)
{
    typedef A V __attribute__((vector_size(32)));
    constexpr size_t N = sizeof(V) / sizeof(A), B = kBlock * N;
    auto one = [&](size_t x) {
        A a = 0;
        for (int32_t t = 0; t < taps; ++t)
            a += k[t] * at[t][x];
        put(x, a);
    };
    size_t x = 0;
    for (; x < lead && x < w; ++x)
        one(x);
    for (; x + B <= w; x += B) {
        V a[kBlock] = {};
        for (int32_t t = 0; t < taps; ++t) {
            const A c = k[t];
            const A* s = at[t] + x;
            for (size_t b = 0; b < kBlock; ++b) {
                V v;
                std::memcpy(&v, s + b * N, sizeof v);
                a[b] += c * v;
            }
        }
        A block[B];
        std::memcpy(block, a, sizeof a);
        for (size_t l = 0; l < B; ++l)
            put(x + l, block[l]);
    }
    for (; x < w; ++x)
        one(x);
}

// Pixels to run one by one before `row` reaches a cache line: block stores then never split one.
template <typename O> size_t LeadToLine(const void* row)
{
    const auto address = reinterpret_cast<uintptr_t>(row);
    return address % sizeof(O) ? 0 : (64 - address % 64) % 64 / sizeof(O);
}

// Into a row of the accumulator's type (the row pass of a separable kernel).
template <typename A>
QVIP_KERNEL void SumTapsInto(const A* const* at, const A* k, int32_t taps, size_t w, A* out)
{
    SumTaps<A>(
        at, k, taps, w, [out](size_t x, A v) { out[x] = v; }, LeadToLine<A>(out));
}

// Into row `line` of the destination, with the library's conversion.
template <typename A, typename O>
QVIP_KERNEL void SumTapsStore(const A* const* at, const A* k, int32_t taps, size_t w, void* destination,
                              size_t line)
{
    typedef O Pixel __attribute__((aligned(1)));
    Pixel* d = static_cast<Pixel*>(destination) + line * w;
    SumTaps<A>(
        at, k, taps, w, [d](size_t x, A v) { d[x] = qvdp::FromDouble<O>(static_cast<double>(v)); },
        LeadToLine<O>(d));
}

// One output row of a separable kernel together with the row pass of its newest source line:
// fresh[x] = sum over j of row[j] * line[x + j - KX / 2] (edges repeated), and the output is the
// sum over i of col[i] * rows[i][x], where rows[KY - 1] is fresh. The same sums in the same order
// as the two passes one after the other, without the padded line and the second read. The tap
// counts are fixed so the compiler unrolls them; the rows, the line, fresh and the destination
// row never overlap.
template <typename T, typename A, typename O, int32_t KX, int32_t KY>
QVIP_KERNEL void FusedRow(const void* source, size_t line, const A* r, const A* const* rows, const A* c,
                          size_t w, A* fresh, void* destination, size_t y)
{
    typedef T Pixel __attribute__((aligned(1)));
    typedef O OutPixel __attribute__((aligned(1)));
    const Pixel* p = static_cast<const Pixel*>(source) + line * w;
    OutPixel* d = static_cast<OutPixel*>(destination) + y * w;
    constexpr size_t left = KX / 2, right = KX - 1 - left;
    A row[KX], col[KY];
    const A* up[KY - 1 > 0 ? KY - 1 : 1];
    for (int32_t j = 0; j < KX; ++j)
        row[j] = r[j];
    for (int32_t i = 0; i < KY; ++i)
        col[i] = c[i];
    for (int32_t i = 0; i + 1 < KY; ++i)
        up[i] = rows[i];
    // The column's sum of output x, the fresh line's value hv last.
    auto finish = [&](size_t x, A hv) __attribute__((always_inline)) {
        fresh[x] = hv;
        A a = 0;
        for (int32_t i = 0; i + 1 < KY; ++i)
            a += col[i] * up[i][x];
        a += col[KY - 1] * hv;
        d[x] = qvdp::FromDouble<O>(static_cast<double>(a));
    };
    auto edge = [&](size_t x) {
        A hv = 0;
        for (int32_t j = 0; j < KX; ++j) {
            const int64_t at = std::clamp<int64_t>(int64_t(x) + j - int64_t(left), 0, int64_t(w) - 1);
            hv += row[j] * static_cast<A>(p[at]);
        }
        finish(x, hv);
    };
    if (w <= KX) {
        for (size_t x = 0; x < w; ++x)
            edge(x);
        return;
    }
    for (size_t x = 0; x < left; ++x)
        edge(x);
    const Pixel* q = p - left;
#pragma GCC ivdep
    for (size_t x = left; x < w - right; ++x) {
        A hv = 0;
        for (int32_t j = 0; j < KX; ++j)
            hv += row[j] * static_cast<A>(q[x + size_t(j)]);
        finish(x, hv);
    }
    for (size_t x = w - right; x < w; ++x)
        edge(x);
}

// The two Sobel row passes over a row padded by one: difference and smoothing.
template <typename A> QVIP_KERNEL void SobelRow(const A* p, size_t w, A* d, A* s)
{
    for (size_t x = 0; x < w; ++x) {
        d[x] = p[x + 2] - p[x];
        s[x] = p[x] + A(2) * p[x + 1] + p[x + 2];
    }
}

template <typename A, typename O>
QVIP_KERNEL void SobelMagnitudeRow(const A* d0, const A* d1, const A* d2, const A* s0, const A* s2, size_t w,
                                   void* destination, size_t line)
{
    typedef O Pixel __attribute__((aligned(1)));
    Pixel* out = static_cast<Pixel*>(destination) + line * w;
    for (size_t x = 0; x < w; ++x) {
        const double gx = static_cast<double>(d0[x] + A(2) * d1[x] + d2[x]);
        const double gy = static_cast<double>(s2[x] - s0[x]);
        out[x] = qvdp::FromDouble<O>(std::sqrt(gx * gx + gy * gy));
    }
}

// The kernel as the accumulator's numbers, split into a column and a row where it is their
// product (col[i] * row[j] equal to the element for every element).
template <typename A> struct Taps
{
    std::vector<A> all, col, row;
    bool separable = false;
};

template <typename A> Taps<A> MakeTaps(const double* k, int32_t kx, int32_t ky)
{
    Taps<A> t;
    const size_t n = size_t(kx) * size_t(ky);
    t.all.assign(k, k + n);
    // The first non-zero element: integer kernels such as [1 2 1] x [1 2 1] keep integer factors.
    size_t pivot = 0;
    while (pivot + 1 < n && k[pivot] == 0.0)
        ++pivot;
    if (k[pivot] == 0.0 || (kx == 1 && ky == 1)) return t;
    const int32_t pr = int32_t(pivot / size_t(kx)), pc = int32_t(pivot % size_t(kx));
    std::vector<double> col(static_cast<size_t>(ky));
    const std::vector<double> row(k + size_t(pr) * size_t(kx), k + size_t(pr + 1) * size_t(kx));
    for (int32_t i = 0; i < ky; ++i) {
        col[size_t(i)] = k[size_t(i) * size_t(kx) + size_t(pc)] / k[pivot];
        if constexpr (std::is_integral_v<A>)
            if (col[size_t(i)] != std::trunc(col[size_t(i)])) return t;
    }
    for (int32_t i = 0; i < ky; ++i)
        for (int32_t j = 0; j < kx; ++j)
            if (col[size_t(i)] * row[size_t(j)] != k[size_t(i) * size_t(kx) + size_t(j)]) return t;
    t.col.assign(col.begin(), col.end());
    t.row.assign(row.begin(), row.end());
    t.separable = true;
    return t;
}

// True when the integer sum of every tap over pixels of the type cannot leave 32 bits.
template <typename T> bool ExactInIntegers(const double* k, size_t n)
{
    if constexpr (!std::is_integral_v<T> || sizeof(T) > 2) {
        return false;
    } else {
        double total = 0.0;
        for (size_t i = 0; i < n; ++i) {
            if (k[i] != std::trunc(k[i]) || std::abs(k[i]) > 32768.0) return false;
            total += std::abs(k[i]);
        }
        const double largest =
            std::max(std::abs(double(std::numeric_limits<T>::min())), double(std::numeric_limits<T>::max()));
        return total * largest < 2147483647.0;
    }
}

// True when float holds every tap, and the column and row of a separable kernel, as normal
// numbers (or zero): a float frame into float then sums in float.
inline bool TapsFitFloat(const double* k, int32_t kx, int32_t ky)
{
    const Taps<double> t = MakeTaps<double>(k, kx, ky);
    auto fits = [](const std::vector<double>& v) {
        return std::all_of(v.begin(), v.end(), [](double x) {
            const double a = std::abs(x);
            return x == 0.0 || (a >= double(std::numeric_limits<float>::min()) &&
                                a <= double(std::numeric_limits<float>::max()));
        });
    };
    return fits(t.all) && fits(t.col) && fits(t.row);
}

// Keeps the padded rows of the source a window of output rows needs: rows[i] is the row of
// source line clamp(y + i - above), loaded once each as y advances.
template <typename T, typename A> class RowRing
{
public:
    RowRing(const void* source, size_t w, size_t h, int32_t taps, int32_t above, int32_t left, int32_t right,
            A* memory, size_t stride)
        : m_source(source), m_w(w), m_h(h), m_taps(taps), m_above(above), m_left(left), m_right(right),
          m_memory(memory), m_stride(stride), m_rows(size_t(taps))
    {
    }

    // The rows for output row y; y goes 0, 1, 2, ...
    const A* const* For(size_t y)
    {
        const int64_t last = std::min<int64_t>(int64_t(m_h) - 1, int64_t(y) + m_taps - 1 - m_above);
        for (; m_loaded <= last; ++m_loaded)
            Prepare(Slot(size_t(m_loaded)), size_t(m_loaded));
        for (int32_t i = 0; i < m_taps; ++i) {
            const int64_t line = std::clamp<int64_t>(int64_t(y) + i - m_above, 0, int64_t(m_h) - 1);
            m_rows[size_t(i)] = Slot(size_t(line));
        }
        return m_rows.data();
    }

protected:
    virtual void Prepare(A* slot, size_t line)
    {
        LoadPadded<T, A>(m_source, m_w, line, slot, m_left, m_right);
    }
    A* Slot(size_t line) const { return m_memory + (line % size_t(m_taps)) * m_stride; }

    const void* m_source;
    size_t m_w, m_h;
    int32_t m_taps, m_above, m_left, m_right;
    A* m_memory;
    size_t m_stride;
    int64_t m_loaded = 0;
    std::vector<const A*> m_rows;
};

template <typename T, typename A, typename O>
void Correlate(Process& p, const void* source, void* destination)
{
    const size_t w = size_t(p.xLength), h = size_t(p.yLength);
    const int32_t kx = p.kernelX, ky = p.kernelY, left = kx / 2, right = kx - 1 - left, above = ky / 2;
    const Taps<A> taps = MakeTaps<A>(p.kernel, kx, ky);
    const size_t padded = w + size_t(kx) - 1;
    auto& work = Work<A>::Of(p);
    if (!taps.separable) {
        work.resize(padded * size_t(ky));
        std::vector<const A*> at(taps.all.size());
        RowRing<T, A> ring(source, w, h, ky, above, left, right, work.data(), padded);
        for (size_t y = 0; y < h; ++y) {
            const A* const* rows = ring.For(y);
            for (size_t t = 0; t < at.size(); ++t)
                at[t] = rows[t / size_t(kx)] + t % size_t(kx);
            SumTapsStore<A, O>(at.data(), taps.all.data(), int32_t(at.size()), w, destination, y);
        }
        return;
    }
    // Each source line is filtered by the row once into a ring of ky lines; the column sums
    // those. In the steady state the newest line's row pass runs in the same loop as the output
    // row that first needs it.
    const int32_t below = ky - 1 - above;
    work.resize(w * size_t(ky) + padded);
    A* padLine = work.data() + w * size_t(ky);
    auto slot = [&](size_t line) { return work.data() + (line % size_t(ky)) * w; };
    std::vector<const A*> at(static_cast<size_t>(kx)), rows(static_cast<size_t>(ky));
    for (size_t j = 0; j < at.size(); ++j)
        at[j] = padLine + j;
    // The sizes the fused loop is built for.
    using Fused =
        void (*)(const void*, size_t, const A*, const A* const*, const A*, size_t, A*, void*, size_t);
    const Fused fused = kx == 3 && ky == 3   ? &FusedRow<T, A, O, 3, 3>
                        : kx == 5 && ky == 5 ? &FusedRow<T, A, O, 5, 5>
                                             : nullptr;
    size_t loaded = 0; // lines [0, loaded) are in the ring
    for (size_t y = 0; y < h; ++y) {
        const size_t last = std::min(h - 1, y + size_t(below));
        // Output row y overwrites source rows up to y only: safe while the newest line is below it.
        const bool fuse =
            fused && loaded == last && last == y + size_t(below) && (below > 0 || source != destination);
        for (; loaded < last + (fuse ? 0 : 1); ++loaded) {
            LoadPadded<T, A>(source, w, loaded, padLine, left, right);
            SumTapsInto<A>(at.data(), taps.row.data(), kx, w, slot(loaded));
        }
        for (int32_t i = 0; i < ky; ++i)
            rows[size_t(i)] = slot(size_t(std::clamp<int64_t>(int64_t(y) + i - above, 0, int64_t(h) - 1)));
        if (fuse) {
            fused(source, last, taps.row.data(), rows.data(), taps.col.data(), w, slot(last), destination, y);
            ++loaded;
        } else {
            SumTapsStore<A, O>(rows.data(), taps.col.data(), ky, w, destination, y);
        }
    }
}

template <typename T, typename A, typename O> void Sobel(Process& p, const void* source, void* destination)
{
    const size_t w = size_t(p.xLength), h = size_t(p.yLength);
    auto& work = Work<A>::Of(p);
    // Three difference rows, three smoothing rows, one padded line.
    work.resize(6 * w + w + 2);
    A* line = work.data() + 6 * w;
    auto d = [&](size_t n) { return work.data() + (n % 3) * w; };
    auto s = [&](size_t n) { return work.data() + (3 + n % 3) * w; };
    size_t loaded = 0;
    for (size_t y = 0; y < h; ++y) {
        for (const size_t last = std::min(h - 1, y + 1); loaded <= last; ++loaded) {
            LoadPadded<T, A>(source, w, loaded, line, 1, 1);
            SobelRow<A>(line, w, d(loaded), s(loaded));
        }
        const size_t up = y > 0 ? y - 1 : 0, down = std::min(h - 1, y + 1);
        SobelMagnitudeRow<A, O>(d(up), d(y), d(down), s(up), s(down), w, destination, y);
    }
}

template <typename T, typename O> void RunTyped(Process& p, const void* source, void* destination)
{
    const size_t taps = size_t(p.kernelX) * size_t(p.kernelY);
    if (p.type == SOBEL) {
        if constexpr (std::is_integral_v<T> && sizeof(T) <= 2)
            Sobel<T, int32_t, O>(p, source, destination);
        else
            Sobel<T, double, O>(p, source, destination);
    } else {
        if constexpr (std::is_integral_v<T> && sizeof(T) <= 2)
            if (ExactInIntegers<T>(p.kernel, taps)) return Correlate<T, int32_t, O>(p, source, destination);
        if constexpr (std::is_same_v<T, float> && std::is_same_v<O, float>)
            if (TapsFitFloat(p.kernel, p.kernelX, p.kernelY))
                return Correlate<T, float, O>(p, source, destination);
        Correlate<T, double, O>(p, source, destination);
    }
}

} // namespace

bool RunNeighbourhood(Process& p, const void* source, int32_t inType, void* destination, int32_t outType)
{
    if (p.type != FILTERING && p.type != SOBEL) return false;
    const size_t pixels = size_t(p.xLength) * size_t(p.yLength);
    // Output row y is written once source rows up to y are read; a wider output pixel would
    // reach rows still to come, so that frame is read from a copy.
    if (source == destination && qvdp::PixelBytes(outType) > qvdp::PixelBytes(inType)) {
        const size_t bytes = pixels * qvdp::PixelBytes(inType);
        p.scratch.resize(bytes);
        std::memcpy(p.scratch.data(), source, bytes);
        source = p.scratch.data();
    }
    return qvdp::DispatchPixel(inType, [&](auto* in) {
        using T = std::remove_pointer_t<decltype(in)>;
        qvdp::DispatchPixel(outType, [&](auto* out) {
            using O = std::remove_pointer_t<decltype(out)>;
            RunTyped<T, O>(p, source, destination);
        });
    });
}

} // namespace qvip
