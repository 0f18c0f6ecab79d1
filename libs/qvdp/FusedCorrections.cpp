// The one-pass corrections. A stage that is off takes its neutral value, which leaves every
// value as the skipped stage would, to the bit: subtracting +0.0 (x - 0 is x, -0 stays -0),
// multiplying by 1.0, limits at the infinities (NaN passes them as it passes the compare).
// So one loop per pixel-type triple serves every mode, and the compiler vectorises it.
#include "libs/qvdp/FusedCorrections.h"

#include "libs/qvdp/PixelIo.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <limits>
#include <type_traits>

// The pass is bound by its arithmetic once the frame streams in: built for AVX-512 as well.
#if defined(__x86_64__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) &&                          \
    !defined(__SANITIZE_THREAD__)
#define QVDP_PASS_KERNEL __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define QVDP_PASS_KERNEL
#endif

namespace qvdp {

namespace {

// Both values exact in 32 bits and their difference too: subtract as integers, convert once
// (the same double as converting both and subtracting).
template <typename S, typename B>
constexpr bool kIntegerDifference = std::is_integral_v<S> && std::is_integral_v<B> && sizeof(S) <= 2 && sizeof(B) <= 2;

constexpr auto kOnes = [] {
    std::array<float, kChunk> a{};
    for (float& x : a)
        x = 1.0f;
    return a;
}();

// Pixels through types of alignment 1, as in PixelIo.h: a native file's frames sit 4100 bytes
// in, so Double frames are not 8-byte aligned. The loop still vectorises (unaligned moves).
template <typename S, typename B, typename D, bool Adds>
[[gnu::always_inline]] inline void CorrectBlock(const void* source, const void* back, const float* f, void* dest,
                                                size_t k, double lo, double hi)
{
    typedef S SPixel __attribute__((aligned(1)));
    typedef B BPixel __attribute__((aligned(1)));
    typedef D DPixel __attribute__((aligned(1)));
    const SPixel* s = static_cast<const SPixel*>(source);
    const BPixel* b = static_cast<const BPixel*>(back);
    DPixel* d = static_cast<DPixel*>(dest);
    for (size_t i = 0; i < k; ++i) {
        double v;
        if constexpr (kIntegerDifference<S, B>) {
            v = static_cast<double>(static_cast<int32_t>(s[i]) - static_cast<int32_t>(b[i]));
        } else {
            v = static_cast<double>(s[i]);
            v -= static_cast<double>(b[i]);
        }
        v *= static_cast<double>(f[i]);
        v = v < lo ? lo : v;
        v = v > hi ? hi : v;
        if constexpr (Adds) v += static_cast<double>(d[i]);
        d[i] = FromDouble<D>(v);
    }
}

// Background of the frame's own type, of the sum's type, or (any other type) converted block
// by block into doubles first.
template <typename S, typename B, typename D, bool Adds>
QVDP_PASS_KERNEL void CorrectFrameAs(const CorrectionPass& p, double lo, double hi)
{
    static const B kZeros[kChunk] = {};
    const auto* s = static_cast<const unsigned char*>(p.source);
    auto* d = static_cast<unsigned char*>(p.dest);
    const auto* back = static_cast<const unsigned char*>(p.back);
    double converted[std::is_same_v<B, double> ? kChunk : 1];
    const LoadFn load = std::is_same_v<B, double> && p.back ? LoaderFor(p.backType) : nullptr;
    for (size_t first = 0; first < p.n; first += kChunk) {
        const size_t k = p.n - first < kChunk ? p.n - first : kChunk;
        const void* b = kZeros;
        if (load) {
            load(p.back, first, converted, k);
            b = converted;
        } else if (back) {
            b = back + first * sizeof(B);
        }
        const float* f = p.factors ? p.factors + first : kOnes.data();
        CorrectBlock<S, B, D, Adds>(s + first * sizeof(S), b, f, d + first * sizeof(D), k, lo, hi);
    }
}

template <typename S, typename D> void CorrectWith(const CorrectionPass& p, double lo, double hi)
{
    const int32_t s = PixelTraits<S>::type, d = PixelTraits<D>::type;
    const bool asSource = !p.back || p.backType == s;
    const bool asDest = !asSource && p.backType == d;
    if (p.adds) {
        if (asSource)
            CorrectFrameAs<S, S, D, true>(p, lo, hi);
        else if (asDest)
            CorrectFrameAs<S, D, D, true>(p, lo, hi);
        else
            CorrectFrameAs<S, double, D, true>(p, lo, hi);
    } else {
        if (asSource)
            CorrectFrameAs<S, S, D, false>(p, lo, hi);
        else if (asDest)
            CorrectFrameAs<S, D, D, false>(p, lo, hi);
        else
            CorrectFrameAs<S, double, D, false>(p, lo, hi);
    }
}

using PassFn = void (*)(const CorrectionPass&, double, double);

// Helpers that share a large frame's pass: one core alone cannot draw the frame, the
// correction buffers and the sum through memory as fast as the camera delivers. Made once,
// kept for the life of the program; one pass at a time.
class StripePool
{
public:
    static StripePool& Get()
    {
        static StripePool* pool = new StripePool; // never destroyed: helpers may outlive static destruction
        return *pool;
    }
    int Stripes() const { return m_helpers + 1; }

    // work(context, stripe) for every stripe below stripes; stripe 0 on the caller.
    void Run(int stripes, void (*work)(void*, int), void* context)
    {
        std::lock_guard one(m_passMutex);
        {
            std::lock_guard lock(m_mutex);
            m_work = work;
            m_context = context;
            m_stripes = stripes;
            m_pending = stripes - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        work(context, 0);
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    StripePool()
    {
        const unsigned cores = std::thread::hardware_concurrency();
        // Cores left for the run thread, the camera and the user interface.
        m_helpers = cores >= 4 ? std::min(5, int(cores) - 3) : 0;
        for (int i = 1; i <= m_helpers; ++i)
            std::thread([this, i] { Serve(i); }).detach();
    }
    void Serve(int stripe)
    {
        uint64_t seen = 0;
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_generation != seen; });
            seen = m_generation;
            if (stripe >= m_stripes) continue;
            void (*work)(void*, int) = m_work;
            void* context = m_context;
            lock.unlock();
            work(context, stripe);
            lock.lock();
            if (--m_pending == 0) m_done.notify_one();
        }
    }

    int m_helpers = 0;
    std::mutex m_passMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    uint64_t m_generation = 0;
    void (*m_work)(void*, int) = nullptr;
    void* m_context = nullptr;
    int m_stripes = 0;
    int m_pending = 0;
};

constexpr size_t kStripeMinimum = size_t(256) * 1024; // pixels: below this a helper costs more than it saves

// The frame is cut into more pieces than there are threads and each thread takes the next
// piece until none is left, so a helper the system keeps waiting delays one piece, not a
// quarter of the frame.
constexpr size_t kPiecePixels = size_t(64) * 1024;

struct StripedPass
{
    const CorrectionPass* pass;
    PassFn run;
    double lo, hi;
    std::atomic<size_t> next{0};
};

const void* Advance(const void* p, size_t pixels, int32_t type)
{
    return p ? static_cast<const unsigned char*>(p) + pixels * PixelBytes(type) : nullptr;
}

void RunPieces(void* context, int)
{
    StripedPass& j = *static_cast<StripedPass*>(context);
    for (;;) {
        const size_t first = j.next.fetch_add(1) * kPiecePixels;
        if (first >= j.pass->n) return;
        CorrectionPass p = *j.pass;
        p.n = std::min(kPiecePixels, p.n - first);
        p.source = Advance(p.source, first, p.sourceType);
        p.dest = const_cast<void*>(Advance(p.dest, first, p.destType));
        p.back = Advance(p.back, first, p.backType);
        p.factors = p.factors ? p.factors + first : nullptr;
        j.run(p, j.lo, j.hi);
    }
}

} // namespace

bool CorrectInOnePass(const CorrectionPass& p)
{
    if (!IsPixelType(p.sourceType) || !IsPixelType(p.destType) || (p.back && !IsPixelType(p.backType))) return false;
    const double lo = p.useMin ? p.lo : -std::numeric_limits<double>::infinity();
    const double hi = p.useMax ? p.hi : std::numeric_limits<double>::infinity();
    PassFn run = nullptr;
    DispatchPixel(p.sourceType, [&](auto* sourceTag) {
        using S = std::remove_pointer_t<decltype(sourceTag)>;
        DispatchPixel(p.destType, [&](auto* destTag) {
            using D = std::remove_pointer_t<decltype(destTag)>;
            run = &CorrectWith<S, D>;
        });
    });
    // Stripes only where no stripe can overwrite pixels another has yet to read.
    const bool apart = !Overlap(p.source, p.n * PixelBytes(p.sourceType), p.dest, p.n * PixelBytes(p.destType));
    if (p.n < 2 * kStripeMinimum || !apart) {
        run(p, lo, hi);
        return true;
    }
    StripePool& pool = StripePool::Get();
    const int stripes = int(std::min<size_t>(size_t(pool.Stripes()), p.n / kStripeMinimum));
    if (stripes < 2) {
        run(p, lo, hi);
        return true;
    }
    StripedPass job{&p, run, lo, hi};
    pool.Run(stripes, &RunPieces, &job);
    return true;
}

} // namespace qvdp
