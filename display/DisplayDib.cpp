// Display bitmap: palette ramps, intensity tables, frame conversion, banded
// painting and clipboard rendering.
#include "display/DisplayDib.h"

#include "display/PictureGrid.h"
#include "documents/DataBlock.h"
#include "documents/DataType.h"
#include "platform/gdi/DC.h"

#include <QGuiApplication>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTransform>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define LUMETRA_FILL_AVX2 1
#endif

namespace {

// The static colours a palette device keeps at both ends of its palette.
constexpr gdi::PALETTEENTRY kSystemColours[] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},     {128, 128, 0, 0},   {0, 0, 128, 0},
    {128, 0, 128, 0},   {0, 128, 128, 0},   {192, 192, 192, 0}, {192, 220, 192, 0}, {166, 202, 240, 0},
    {255, 251, 240, 0}, {160, 160, 164, 0}, {128, 128, 128, 0}, {255, 0, 0, 0},     {0, 255, 0, 0},
    {255, 255, 0, 0},   {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0},   {255, 255, 255, 0},
};
// Half at each end; the picture's levels take the rest of the 256 entries.
static_assert(std::size(kSystemColours) == 256 - CDisplayDib::kLevels);

uint8_t ToByte(float v)
{
    // Accumulated ramps may end a hair below 0; truncation toward zero keeps them at 0.
    const int i = static_cast<int>(v);
    return static_cast<uint8_t>(std::clamp(i, 0, 255));
}

// Pixels above this many make a 16-bit frame go through a per-value table.
constexpr long kValueMapThreshold = 65536;

// Level of an integer pixel: negative to 0, top 235, rounded to nearest (ties to
// even, as the floating-point unit rounds). NaN from odd gains lands on 0.
inline int IntegerLevel(float level)
{
    level = level > 0.0f ? level : 0.0f;
    level = level < 235.0f ? level : 235.0f;
    constexpr float kRound = 12582912.0f; // 1.5 * 2^23: adding it rounds to an integer
    return static_cast<int>((level + kRound) - kRound);
}

// Level of a floating-point pixel: truncated, below 1 to 0, top 235; NaN and
// infinities land on 0 or 235 instead of an undefined conversion.
inline int FloatLevel(float level)
{
    level = level >= 1.0f ? level : 0.0f;
    level = level < 235.0f ? level : 235.0f;
    return static_cast<int>(level);
}

template <class T> constexpr bool kFloatPixel = std::is_floating_point_v<T>;

// Frames of a native file start 4100 bytes into it, so 8-byte pixels there are not
// 8-byte aligned: pixels are read through memcpy, which compiles to plain (unaligned) moves.
template <class T> inline T PixelAt(const uint8_t* row, int x)
{
    T v;
    std::memcpy(&v, row + static_cast<std::size_t>(x) * sizeof(T), sizeof(T));
    return v;
}

// 1 when the table maps level i to index i + 10, 2 when to 245 - i (the linear
// table, plain or inverted), else 0. Such tables need no lookup per pixel.
int LinearTableKind(const uint8_t* lut)
{
    bool plain = true, inverted = true;
    for (int i = 0; i < CDisplayDib::kLevels; ++i) {
        plain = plain && lut[i] == i + 10;
        inverted = inverted && lut[i] == 245 - i;
    }
    return plain ? 1 : inverted ? 2 : 0;
}

#if defined(__SSE2__)
// The pixels of a row that a vector step leaves, by the scalar rule.
template <class T>
inline void LinearTail16(const T* src, int x, int cols, float gain, float offset, bool inverted, uint8_t* dst)
{
    for (; x < cols; ++x) {
        const int level = IntegerLevel(static_cast<float>(src[x]) * gain - offset);
        dst[x] = static_cast<uint8_t>(inverted ? 245 - level : level + 10);
    }
}

// The linear table for 16-bit frames, eight pixels at a time: the same single-
// precision multiply, subtract, clamp and nearest-even rounding as the scalar path.
template <class T>
void FillLinear16(const T* data, int width, int rows, float gain, float offset, bool inverted, uint8_t* bits,
                  int stride, int cols)
{
    static_assert(sizeof(T) == 2);
    const __m128 g = _mm_set1_ps(gain);
    const __m128 o = _mm_set1_ps(offset);
    const __m128 top = _mm_set1_ps(235.0f);
    const __m128i base = _mm_set1_epi16(inverted ? 245 : 10);
    const __m128i zero = _mm_setzero_si128();
    auto levels = [&](__m128i v32) {
        // min(top, f) keeps a NaN, which converts to the integer minimum and ends at 0
        // below, like negative levels; the top is clamped before the conversion.
        const __m128 f = _mm_min_ps(top, _mm_sub_ps(_mm_mul_ps(_mm_cvtepi32_ps(v32), g), o));
        return _mm_cvtps_epi32(f); // rounds to nearest even
    };
    for (int r = 0; r < rows; ++r) {
        const T* src = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        uint8_t* dst = bits + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(stride);
        int x = 0;
        auto eight = [&](int at) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + at));
            __m128i lo, hi;
            if constexpr (std::is_signed_v<T>) {
                lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
                hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
            } else {
                lo = _mm_unpacklo_epi16(v, zero);
                hi = _mm_unpackhi_epi16(v, zero);
            }
            const __m128i level = _mm_max_epi16(_mm_packs_epi32(levels(lo), levels(hi)), zero);
            return inverted ? _mm_sub_epi16(base, level) : _mm_add_epi16(level, base);
        };
        for (; x + 16 <= cols; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(eight(x), eight(x + 8)));
        for (; x + 8 <= cols; x += 8) {
            const __m128i index = eight(x);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + x), _mm_packus_epi16(index, index));
        }
        LinearTail16(src, x, cols, gain, offset, inverted, dst);
    }
}

#if defined(LUMETRA_FILL_AVX2)
// The same conversion sixteen pixels per 256-bit step, for processors that have AVX2
// (chosen once per frame at run time): identical single-precision arithmetic, rounding
// and clamps, so both paths give the same index for every 16-bit value.
template <class T>
__attribute__((target("avx2"))) void FillLinear16Avx2(const T* data, int width, int rows, float gain, float offset,
                                                       bool inverted, uint8_t* bits, int stride, int cols)
{
    static_assert(sizeof(T) == 2);
    const __m256 g = _mm256_set1_ps(gain);
    const __m256 o = _mm256_set1_ps(offset);
    const __m256 top = _mm256_set1_ps(235.0f);
    const __m256i base = _mm256_set1_epi16(inverted ? 245 : 10);
    const __m256i zero = _mm256_setzero_si256();
    auto levels = [&](__m128i v16) __attribute__((target("avx2"))) {
        const __m256i v32 = std::is_signed_v<T> ? _mm256_cvtepi16_epi32(v16) : _mm256_cvtepu16_epi32(v16);
        const __m256 f = _mm256_min_ps(top, _mm256_sub_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(v32), g), o));
        return _mm256_cvtps_epi32(f); // rounds to nearest even
    };
    for (int r = 0; r < rows; ++r) {
        const T* src = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        uint8_t* dst = bits + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(stride);
        int x = 0;
        for (; x + 16 <= cols; x += 16) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + x));
            // packs works per 128-bit lane; the permute puts the sixteen levels back in order.
            __m256i level = _mm256_packs_epi32(levels(_mm256_castsi256_si128(v)), levels(_mm256_extracti128_si256(v, 1)));
            level = _mm256_max_epi16(_mm256_permute4x64_epi64(level, 0xD8), zero);
            const __m256i index = inverted ? _mm256_sub_epi16(base, level) : _mm256_add_epi16(level, base);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_packus_epi16(_mm256_castsi256_si128(index), _mm256_extracti128_si256(index, 1)));
        }
        LinearTail16(src, x, cols, gain, offset, inverted, dst);
    }
}

// GCC 12 takes the undefined pass-through operands of the AVX-512 intrinsics for uninitialised values.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same conversion sixteen pixels per 512-bit step: the levels 0-235 of sixteen 16-bit
// pixels. The multiply and subtract are the rounding forms, which the compiler never fuses
// into one operation, so every 16-bit value still gives the level of the scalar rule.
template <class T>
__attribute__((target("avx512f,avx512bw"), always_inline)) inline __m512i Levels16Avx512(const T* src,
                                                                                         __m512 g, __m512 o)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m512i v32 = std::is_signed_v<T> ? _mm512_cvtepi16_epi32(v) : _mm512_cvtepu16_epi32(v);
    const __m512 product = _mm512_mul_round_ps(_mm512_cvtepi32_ps(v32), g, _MM_FROUND_CUR_DIRECTION);
    // min(top, f) keeps a NaN, which converts to the integer minimum and ends at 0.
    const __m512 f =
        _mm512_min_ps(_mm512_set1_ps(235.0f), _mm512_sub_round_ps(product, o, _MM_FROUND_CUR_DIRECTION));
    return _mm512_max_epi32(_mm512_cvtps_epi32(f), _mm512_setzero_si512());
}

template <class T>
__attribute__((target("avx512f,avx512bw"))) void FillLinear16Avx512(const T* data, int width, int rows,
                                                                    float gain, float offset, bool inverted,
                                                                    uint8_t* bits, int stride, int cols)
{
    static_assert(sizeof(T) == 2);
    const __m512 g = _mm512_set1_ps(gain);
    const __m512 o = _mm512_set1_ps(offset);
    const __m128i base = _mm_set1_epi8(static_cast<char>(inverted ? 245 : 10));
    for (int r = 0; r < rows; ++r) {
        const T* src = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        uint8_t* dst = bits + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(stride);
        int x = 0;
        for (; x + 16 <= cols; x += 16) {
            const __m128i level = _mm512_cvtepi32_epi8(Levels16Avx512(src + x, g, o));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             inverted ? _mm_sub_epi8(base, level) : _mm_add_epi8(level, base));
        }
        LinearTail16(src, x, cols, gain, offset, inverted, dst);
    }
}

// One row of 16-bit pixels through the linear table straight to device colours: the levels
// as above, the colours gathered from the palette sixteen at a time.
template <class T>
__attribute__((target("avx512f,avx512bw"))) void ColourLinear16Avx512(const T* src, int n, float gain,
                                                                      float offset, bool inverted,
                                                                      const QRgb* colours, QRgb* out)
{
    const __m512 g = _mm512_set1_ps(gain);
    const __m512 o = _mm512_set1_ps(offset);
    const __m512i base = _mm512_set1_epi32(inverted ? 245 : 10);
    int x = 0;
    for (; x + 16 <= n; x += 16) {
        const __m512i level = Levels16Avx512(src + x, g, o);
        const __m512i index = inverted ? _mm512_sub_epi32(base, level) : _mm512_add_epi32(level, base);
        _mm512_storeu_si512(out + x, _mm512_i32gather_epi32(index, colours, 4));
    }
    for (; x < n; ++x) {
        const int level = IntegerLevel(static_cast<float>(src[x]) * gain - offset);
        out[x] = colours[inverted ? 245 - level : level + 10];
    }
}

// The same row with byte-wise table look-ups instead of gathers, where the processor has them:
// the palette's blue, green and red as 256-byte planes, sixty-four pixels per step. The
// levels are those above; the colours are the table's, byte for byte.
struct ColourPlanes
{
    alignas(64) uint8_t plane[3][256];
};

ColourPlanes MakeColourPlanes(const QRgb* colours)
{
    ColourPlanes p;
    for (int i = 0; i < 256; ++i) {
        p.plane[0][i] = static_cast<uint8_t>(qBlue(colours[i]));
        p.plane[1][i] = static_cast<uint8_t>(qGreen(colours[i]));
        p.plane[2][i] = static_cast<uint8_t>(qRed(colours[i]));
    }
    return p;
}

// Where the packs leave each of 64 pixels (four groups of sixteen, packed lane by lane) and
// where the unpacks into four runs of sixteen colours want it.
constexpr std::array<uint8_t, 64> kVbmiOrder = [] {
    std::array<uint8_t, 64> order{};
    for (int p = 0; p < 64; ++p) {
        const int group = p / 16, within = p % 16;
        const int packed = 16 * (within / 4) + 4 * group + within % 4;
        order[static_cast<std::size_t>(16 * (within / 4) + 4 * group + p % 4)] = static_cast<uint8_t>(packed);
    }
    return order;
}();

// One byte plane's entries of 64 indices: the low and the high 128 entries, chosen by the top bit.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i
LookUp(const __m512i* plane, __m512i index)
{
    const __m512i low = _mm512_permutex2var_epi8(plane[0], index, plane[1]);
    const __m512i high = _mm512_permutex2var_epi8(plane[2], index, plane[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

template <class T>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
ColourLinear16Vbmi(const T* src, int n, float gain, float offset, bool inverted, const QRgb* colours,
                   const ColourPlanes& planes, QRgb* out)
{
    const __m512 g = _mm512_set1_ps(gain);
    const __m512 o = _mm512_set1_ps(offset);
    const __m512i base = _mm512_set1_epi8(static_cast<char>(inverted ? 245 : 10));
    const __m512i order = _mm512_loadu_si512(kVbmiOrder.data());
    __m512i table[3][4];
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            table[c][k] = _mm512_load_si512(planes.plane[c] + 64 * k);
    const __m512i opaque = _mm512_set1_epi8(static_cast<char>(0xFF));
    int x = 0;
    for (; x + 64 <= n; x += 64) {
        // Levels 0-235 survive both saturating packs.
        const __m512i ab =
            _mm512_packs_epi32(Levels16Avx512(src + x, g, o), Levels16Avx512(src + x + 16, g, o));
        const __m512i cd =
            _mm512_packs_epi32(Levels16Avx512(src + x + 32, g, o), Levels16Avx512(src + x + 48, g, o));
        const __m512i level = _mm512_permutexvar_epi8(order, _mm512_packus_epi16(ab, cd));
        const __m512i index = inverted ? _mm512_sub_epi8(base, level) : _mm512_add_epi8(level, base);
        const __m512i blue = LookUp(table[0], index), green = LookUp(table[1], index);
        const __m512i red = LookUp(table[2], index);
        const __m512i bgLow = _mm512_unpacklo_epi8(blue, green), bgHigh = _mm512_unpackhi_epi8(blue, green);
        const __m512i raLow = _mm512_unpacklo_epi8(red, opaque), raHigh = _mm512_unpackhi_epi8(red, opaque);
        _mm512_storeu_si512(out + x, _mm512_unpacklo_epi16(bgLow, raLow));
        _mm512_storeu_si512(out + x + 16, _mm512_unpackhi_epi16(bgLow, raLow));
        _mm512_storeu_si512(out + x + 32, _mm512_unpacklo_epi16(bgHigh, raHigh));
        _mm512_storeu_si512(out + x + 48, _mm512_unpackhi_epi16(bgHigh, raHigh));
    }
    ColourLinear16Avx512(src + x, n - x, gain, offset, inverted, colours, out + x);
}

#pragma GCC diagnostic pop

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

bool HasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}

bool HasAvx512Vbmi()
{
    static const bool has = HasAvx512() && __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

template <class T>
using Linear16Fn = void (*)(const T*, int width, int rows, float gain, float offset, bool inverted,
                            uint8_t* bits, int stride, int cols);

// The widest linear 16-bit conversion the processor has, chosen once per frame.
template <class T> Linear16Fn<T> Linear16Kernel()
{
#if defined(LUMETRA_FILL_AVX2)
    if (HasAvx512()) return FillLinear16Avx512<T>;
    if (HasAvx2()) return FillLinear16Avx2<T>;
#endif
    return FillLinear16<T>;
}

// The linear table for float frames, sixteen pixels at a time: truncation toward
// zero, levels below 1 to 0, NaN to 0 and the top clamped first, as the scalar rule.
void FillLinearFloat(const float* data, int width, int rows, float gain, float offset, bool inverted,
                     uint8_t* bits, int stride, int cols)
{
    const __m128 g = _mm_set1_ps(gain);
    const __m128 o = _mm_set1_ps(offset);
    const __m128 top = _mm_set1_ps(235.0f);
    const __m128i base = _mm_set1_epi16(inverted ? 245 : 10);
    const __m128i zero = _mm_setzero_si128();
    auto four = [&](const float* p) {
        const __m128 f = _mm_min_ps(top, _mm_sub_ps(_mm_mul_ps(_mm_loadu_ps(p), g), o));
        return _mm_cvttps_epi32(f); // NaN and huge negatives give the integer minimum
    };
    auto eight = [&](const float* p) {
        const __m128i level = _mm_max_epi16(_mm_packs_epi32(four(p), four(p + 4)), zero);
        return inverted ? _mm_sub_epi16(base, level) : _mm_add_epi16(level, base);
    };
    for (int r = 0; r < rows; ++r) {
        const float* src = data + static_cast<std::size_t>(r) * static_cast<std::size_t>(width);
        uint8_t* dst = bits + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(stride);
        int x = 0;
        for (; x + 16 <= cols; x += 16)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                             _mm_packus_epi16(eight(src + x), eight(src + x + 8)));
        for (; x < cols; ++x) {
            const int level =
                FloatLevel(PixelAt<float>(reinterpret_cast<const uint8_t*>(src), x) * gain - offset);
            dst[x] = static_cast<uint8_t>(inverted ? 245 - level : level + 10);
        }
    }
}
#endif

// Gain and offset of the conversion, in single precision: level = value x gain - offset.
std::pair<float, float> LevelMapping(double levelScale, double brightness, double contrast, double low)
{
    const float c = static_cast<float>(contrast) * 0.02f;
    const float gain = static_cast<float>(levelScale) * c * c;
    const float b = static_cast<float>(brightness) * 0.02f;
    return {gain, static_cast<float>(low) * gain + (245.0f - 245.0f * b)};
}

// Histogram of the region's pixels over bins 10-245.
template <class T> void Histogram(const LutRegion& r, double offset, double k, std::array<double, 236>& count)
{
    const auto* row = static_cast<const uint8_t*>(r.first);
    const std::size_t rowBytes = static_cast<std::size_t>(r.rowLength) * sizeof(T);
    for (int y = 0; y < r.height; ++y, row += rowBytes) {
        for (int x = 0; x < r.width; ++x) {
            const double d = (static_cast<double>(PixelAt<T>(row, x)) - offset) * k;
            int bin;
            if (!(d >= 10.0))
                bin = 10;
            else if (d >= 245.0)
                bin = 245;
            else
                bin = static_cast<int>(d);
            count[static_cast<std::size_t>(bin - 10)] += 1.0;
        }
    }
}

int SaturatingInt(double v)
{
    if (!(v == v)) return 0;
    return static_cast<int>(std::clamp(v, -2147483648.0, 2147483647.0));
}

} // namespace

CDisplayDib::CDisplayDib(gdi::CDC* dc, int width, int rows, int paletteType)
{
    for (int i = 0; i < kLutBytes; ++i)
        m_lut[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i % 256);
    if (width > 0 && rows > 0) {
        m_stride = gdi::PackedDib::StrideFor(width);
        m_rows = rows;
        try {
            m_dib = gdi::PackedDib(m_stride, rows, kGapBytes);
        } catch (const std::bad_alloc&) {
            m_dib = gdi::PackedDib();
        }
    }
    if (m_dib.IsNull()) {
        m_stride = m_rows = 0;
        return;
    }
    m_dib.SetHeaderField(gdi::dibheader::biClrImportant, kLevels);

    std::array<gdi::PALETTEENTRY, 256> entries{};
    if (dc) {
        for (int i = 0; i < 10; ++i) {
            entries[static_cast<std::size_t>(i)] = kSystemColours[i];
            entries[static_cast<std::size_t>(246 + i)] = kSystemColours[10 + i];
        }
    }
    BuildRamp(paletteType, entries);
    m_palette = gdi::CPalette(std::vector<gdi::PALETTEENTRY>(entries.begin(), entries.end()), 0x300);
    for (int i = kFirstRamp; i <= kLastRamp; ++i) {
        const auto& e = entries[static_cast<std::size_t>(i)];
        m_dib.SetColor(i, gdi::RGB(e.peRed, e.peGreen, e.peBlue));
    }
}

CDisplayDib::~CDisplayDib()
{
    // Formats still announced are rendered while the pixels exist.
    if (m_clipAnnounced) gdi::Clipboard::RenderAllFormats();
    m_alive.reset();
    m_palette.Unrealize();
}

void CDisplayDib::BuildRamp(int paletteType, std::array<gdi::PALETTEENTRY, 256>& entries) const
{
    auto put = [&](int i, uint8_t r, uint8_t g, uint8_t b) {
        entries[static_cast<std::size_t>(i)] = gdi::PALETTEENTRY{r, g, b, gdi::PC_RESERVED};
    };
    if (paletteType != 1) {
        const float scale = 256.0f / 236.0f;
        for (int i = kFirstRamp; i <= kLastRamp; ++i) {
            const uint8_t v = ToByte(static_cast<float>(i - kFirstRamp) * scale);
            put(i, v, v, v);
        }
        return;
    }
    // Black, blue, cyan, green, yellow, red, white in six runs of 39 entries.
    const float s = 255.0f / 39.0f;
    put(10, 0, 0, 0);
    float c = 0.0f;
    for (int i = 11; i <= 49; ++i) {
        c += s;
        put(i, 0, 0, ToByte(c));
    }
    c = 0.0f;
    for (int i = 50; i <= 88; ++i) {
        c += s;
        put(i, 0, ToByte(c), 255);
    }
    c = 255.0f;
    for (int i = 89; i <= 127; ++i) {
        c -= s;
        put(i, 0, 255, ToByte(c));
    }
    c = 0.0f;
    for (int i = 128; i <= 166; ++i) {
        c += s;
        put(i, ToByte(c), 255, 0);
    }
    c = 255.0f;
    for (int i = 167; i <= 205; ++i) {
        c -= s;
        put(i, 255, ToByte(c), 0);
    }
    c = 0.0f;
    for (int i = 206; i <= 244; ++i) {
        c += s;
        put(i, 255, ToByte(c), ToByte(c));
    }
    put(245, 255, 255, 255);
}

bool CDisplayDib::SetPaletteType(int paletteType)
{
    if (m_dib.IsNull() || m_palette.IsNull()) return false;
    std::array<gdi::PALETTEENTRY, 256> entries{};
    m_palette.GetPaletteEntries(0, 256, entries.data());
    BuildRamp(paletteType, entries);
    m_palette.SetPaletteEntries(kFirstRamp, kLevels, entries.data() + kFirstRamp);
    for (int i = kFirstRamp; i <= kLastRamp; ++i) {
        const auto& e = entries[static_cast<std::size_t>(i)];
        m_dib.SetColor(i, gdi::RGB(e.peRed, e.peGreen, e.peBlue));
    }
    return true;
}

int CDisplayDib::BuildLut(const LutRegion* region, int dataType, double low, double high, double brightness,
                          double contrast, int shape, int invert)
{
    const double span = high - low;
    if (!(span > 0.0)) {
        m_levelScale = 1.0;
        return 0;
    }
    m_levelScale = kLevels / span;

    if (shape != SHAPE_EQUALISED && shape != SHAPE_GAUSSIAN) {
        const double logTop = std::log(236.0);
        const double sqrtTop = std::sqrt(236.0);
        for (int i = 0; i < kLevels; ++i) {
            int t = i;
            if (shape == SHAPE_LOG)
                t = static_cast<int>(std::log(static_cast<double>(std::max(i, 1))) / logTop * 236.0);
            else if (shape == SHAPE_SQRT)
                t = static_cast<int>(sqrtTop * std::sqrt(static_cast<double>(i)));
            t = invert ? 245 - t : (t + 10) % 256;
            m_lut[static_cast<std::size_t>(i)] = static_cast<uint8_t>(t);
        }
        return span >= 244.0 ? 0 : -2;
    }

    const double b = brightness * 0.02;
    const double k = contrast * 0.02 * 236.0 / span;
    const double offset = (245.0 - 245.0 * b) / k + low;
    std::array<double, 236> count{};
    if (region && region->first && region->width > 0 && region->height > 0 &&
        region->rowLength >= region->width)
        VisitPixelType(dataType, [&](auto pixel) { Histogram<decltype(pixel)>(*region, offset, k, count); });
    for (std::size_t i = 1; i < count.size(); ++i)
        count[i] += count[i - 1];
    const double m = count[0] - 10.0;
    const double e = 235.0 / (count[235] - m);
    std::array<int, 236> equal{};
    for (std::size_t i = 0; i < equal.size(); ++i)
        equal[i] = SaturatingInt((count[i] - static_cast<int>(m)) * e);

    std::array<double, 236> gauss{};
    if (shape == SHAPE_GAUSSIAN) {
        const double sigma = 236.0 / 6.0;
        for (int j = 0; j < kLevels; ++j) {
            const double y = std::exp(-(j - 117.5) * (j - 117.5) / (2.0 * sigma * sigma));
            gauss[static_cast<std::size_t>(std::min(static_cast<int>(y * 236.0), 235))] = j;
        }
        for (std::size_t j = 1; j < gauss.size(); ++j)
            gauss[j] += gauss[j - 1];
        const double g = 235.0 / (gauss[235] - m);
        for (auto& v : gauss)
            v = (v - m) * g;
    }
    for (int i = 0; i < kLevels; ++i) {
        const int level = equal[static_cast<std::size_t>(i)];
        int t = shape == SHAPE_GAUSSIAN
                    ? SaturatingInt(gauss[static_cast<std::size_t>(std::clamp(level, 0, 235))])
                    : (level & 0xFF);
        t = invert ? static_cast<uint8_t>(245 - t) : (t + 10) & 0xFF;
        m_lut[static_cast<std::size_t>(i)] = static_cast<uint8_t>(std::min(t, 245));
    }
    return span >= 244.0 ? 0 : -2;
}

template <class T>
void CDisplayDib::FillFrame(const void* data, int width, int rows, float gain, float offset)
{
    const uint8_t* lut = m_lut.data();
    const int cols = std::min(width, m_stride);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src =
            static_cast<const uint8_t*>(data) + static_cast<std::size_t>(r) * width * sizeof(T);
        uint8_t* dst =
            m_dib.Bits() + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(m_stride);
        for (int x = 0; x < cols; ++x) {
            const float level = static_cast<float>(PixelAt<T>(src, x)) * gain - offset;
            if constexpr (kFloatPixel<T>)
                dst[x] = lut[FloatLevel(level)];
            else
                dst[x] = lut[IntegerLevel(level)];
        }
    }
}

template <class T> const uint8_t* CDisplayDib::ValueMap(float gain, float offset)
{
    // The same conversion, done once per possible value instead of once per pixel.
    ValueMapKey key{std::is_signed_v<T> ? X_SHORT : X_UINT16, gain, offset, {}};
    std::copy_n(m_lut.begin(), kLevels, key.lut.begin());
    if (m_valueMap.size() == 65536 && key == m_valueMapKey) return m_valueMap.data();
    m_valueMap.resize(65536);
    uint8_t* map = m_valueMap.data();
    for (int v = std::numeric_limits<T>::min(); v <= std::numeric_limits<T>::max(); ++v)
        map[static_cast<uint16_t>(v)] =
            m_lut[static_cast<std::size_t>(IntegerLevel(static_cast<float>(v) * gain - offset))];
    m_valueMapKey = key;
    return map;
}

template <class T>
void CDisplayDib::FillThroughValueMap(const void* data, int width, int rows, float gain, float offset)
{
    const uint8_t* map = ValueMap<T>(gain, offset);
    const int cols = std::min(width, m_stride);
    for (int r = 0; r < rows; ++r) {
        const uint8_t* src =
            static_cast<const uint8_t*>(data) + static_cast<std::size_t>(r) * width * sizeof(T);
        uint8_t* dst =
            m_dib.Bits() + static_cast<std::size_t>(rows - 1 - r) * static_cast<std::size_t>(m_stride);
        for (int x = 0; x < cols; ++x)
            dst[x] = map[static_cast<uint16_t>(PixelAt<T>(src, x))];
    }
}

void CDisplayDib::Fill(const void* data, int dataType, int width, int rows, double brightness,
                       double contrast, double low)
{
    if (m_dib.IsNull() || !data || width <= 0 || rows <= 0) return;
    // A frame taller than the bitmap shows its first rows; wider, its first columns.
    rows = std::min(rows, m_rows);
    const auto [gain, offset] = LevelMapping(m_levelScale, brightness, contrast, low);
    const long pixels = static_cast<long>(width) * rows;
#if defined(__SSE2__)
    if (dataType == X_SHORT || dataType == X_UINT16) {
        if (const int kind = LinearTableKind(m_lut.data())) {
            if (dataType == X_SHORT)
                Linear16Kernel<int16_t>()(static_cast<const int16_t*>(data), width, rows, gain, offset,
                                          kind == 2, m_dib.Bits(), m_stride, std::min(width, m_stride));
            else
                Linear16Kernel<uint16_t>()(static_cast<const uint16_t*>(data), width, rows, gain, offset,
                                           kind == 2, m_dib.Bits(), m_stride, std::min(width, m_stride));
            return;
        }
    }
    if (dataType == X_FLOAT) {
        if (const int kind = LinearTableKind(m_lut.data())) {
            FillLinearFloat(static_cast<const float*>(data), width, rows, gain, offset, kind == 2,
                            m_dib.Bits(), m_stride, std::min(width, m_stride));
            return;
        }
    }
#endif
    switch (dataType) {
    case X_SHORT:
        if (pixels >= kValueMapThreshold)
            FillThroughValueMap<int16_t>(data, width, rows, gain, offset);
        else
            FillFrame<int16_t>(data, width, rows, gain, offset);
        break;
    case X_UINT16:
        if (pixels >= kValueMapThreshold)
            FillThroughValueMap<uint16_t>(data, width, rows, gain, offset);
        else
            FillFrame<uint16_t>(data, width, rows, gain, offset);
        break;
    case X_LONG:
        FillFrame<int32_t>(data, width, rows, gain, offset);
        break;
    case X_FLOAT:
        FillFrame<float>(data, width, rows, gain, offset);
        break;
    case X_DOUBLE:
        FillFrame<double>(data, width, rows, gain, offset);
        break;
    case X_BYTE:
        FillFrame<uint8_t>(data, width, rows, gain, offset);
        break;
    case X_ULONG:
        FillFrame<uint32_t>(data, width, rows, gain, offset);
        break;
    default:
        break;
    }
}

namespace {

// Device colour of each palette index, from the bitmap's colour table (scripts change it).
std::array<QRgb, 256> DeviceColours(const gdi::PackedDib& dib)
{
    std::array<QRgb, 256> table;
    const uint8_t* quad = dib.Data() + gdi::PackedDib::kHeaderSize;
    for (std::size_t i = 0; i < table.size(); ++i, quad += 4)
        table[i] = qRgb(quad[2], quad[1], quad[0]);
    return table;
}

// The vertical bands of a stretch of sw source columns onto w destination columns from x:
// about 900 destination pixels each when a wide picture is enlarged more than four times.
template <class F> void ForEachBand(int x, int w, int sourceLeft, int sw, F band)
{
    int n = 1;
    const float r = static_cast<float>(w) / static_cast<float>(sw);
    if (w > 1000 && r > 4.0f) {
        n = w / 900;
        if (sw < n) --n;
        n = std::max(n, 1);
    }
    const int bandSource = sw / n;
    const int bandDest = static_cast<int>(static_cast<float>(bandSource) * r);
    for (int i = 0; i < n; ++i) {
        int bw = bandDest, bsw = bandSource;
        if (i == n - 1) {
            bw += w - n * bandDest;
            bsw += sw % n;
        }
        band(x + i * bandDest, bw, sourceLeft + i * bandSource, bsw);
    }
}

// One-to-one paint of the source rectangle of an 8-bit bitmap at logical (x, y).
bool PaintOneToOne(gdi::CDC& dc, const gdi::PackedDib& dib, int stride, int rows, int x, int y, const DRECT32& source)
{
    QPainter* painter = dc.Painter();
    if (!painter || !painter->isActive()) return false;
    // Only where logical units are device pixels (the image view's scrolling mapping).
    const QPoint origin = dc.LPtoDP(QPoint(x, y));
    if (dc.LPtoDP(QPoint(x + 64, y + 64)) - origin != QPoint(64, 64)) return false;
    const int w = source.Width(), h = source.Height();
    if (source.left < 0 || source.top < 0 || w <= 0 || h <= 0 || source.right > stride || source.bottom > rows)
        return false;
    // The live view repaints every frame: the palette lookup and the upright flip are done
    // here in one pass into a true-colour image kept between paints, which the painter
    // then copies unscaled, instead of a generic indexed-image conversion and transform.
    static QImage converted;
    if (converted.width() < w || converted.height() < h)
        converted = QImage(std::max(w, converted.width()), std::max(h, converted.height()), QImage::Format_RGB32);
    if (converted.isNull()) return false;
    const std::array<QRgb, 256> table = DeviceColours(dib);
    const uint8_t* bits = dib.Bits();
    for (int j = 0; j < h; ++j) {
        const uint8_t* in = bits + static_cast<std::size_t>(rows - 1 - (source.top + j)) * stride + source.left;
        auto* out = reinterpret_cast<QRgb*>(converted.scanLine(j));
        for (int i = 0; i < w; ++i) out[i] = table[in[i]];
    }
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(origin, converted, QRect(0, 0, w, h));
    painter->restore();
    return true;
}

// The device pixels a paint on the picture's grid covers within bounds, and the frame column
// and row each shows (rows counted from the top). The painter must map logical pixels one to
// one onto whole device pixels (world); dest holds the logical pixels of the source's frame
// pixels from the picture's top-left corner at logical (0, 0). False when none is covered.
bool GridOf(const QTransform& world, const DRECT32& dest, const DRECT32& source, double zx, double zy,
            const QRect& bounds, QRect& covered, std::vector<int32_t>& columns, std::vector<int32_t>& rows)
{
    if (world.type() > QTransform::TxTranslate || world.dx() != std::round(world.dx()) ||
        world.dy() != std::round(world.dy()) || source.IsEmpty())
        return false;
    const int dx = static_cast<int>(world.dx()), dy = static_cast<int>(world.dy());
    covered =
        QRect(QPoint(dest.left + dx, dest.top + dy), QPoint(dest.right - 1 + dx, dest.bottom - 1 + dy)) &
        bounds;
    if (covered.isEmpty()) return false;
    columns.clear();
    rows.clear();
    for (int xd = covered.left(); xd <= covered.right(); ++xd)
        columns.push_back(std::clamp(picture_grid::PixelAt(xd - dx, zx), source.left, source.right - 1));
    for (int yd = covered.top(); yd <= covered.bottom(); ++yd)
        rows.push_back(std::clamp(picture_grid::PixelAt(yd - dy, zy), source.top, source.bottom - 1));
    return true;
}

} // namespace

void CDisplayDib::Paint(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, int mirrorX, int upright)
{
    if (m_dib.IsNull()) return;
    int x = dest.left, w = dest.Width();
    if (mirrorX == 1) {
        x = dest.left + dest.Width();
        w = -dest.Width();
    }
    int y = dest.top, h = dest.Height();
    if (upright == 0) {
        y = dest.top + dest.Height();
        h = -dest.Height();
    }
    const int sw = source.Width(), sh = source.Height();
    const gdi::CPalette* old = dc.SelectPalette(&m_palette, false);
    dc.RealizePalette();
    const int sy = m_rows - sh - source.top;
    if (sw == w && sh == h && PaintOneToOne(dc, m_dib, m_stride, m_rows, dest.left, source.top, source)) {
        // Done: converted straight into device pixels.
    } else if (sw == w && sh == h) {
        // Exactly the source rows: one row more would shift the picture down by a row.
        dc.SetDIBitsToDevice(dest.left, source.top, w, h, source.left, sy, m_dib);
    } else if (sw > 0 && sh > 0) {
        ForEachBand(x, w, source.left, sw, [&](int bx, int bw, int bsx, int bsw) {
            dc.StretchDIBits(bx, y, bw, h, bsx, sy, bsw, sh, m_dib);
        });
    }
    if (old) dc.SelectPalette(old, true);
}

void CDisplayDib::PaintZoomed(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, double zx, double zy)
{
    if (m_dib.IsNull()) return;
    QPainter* painter = dc.Painter();
    QPaintEngine* engine = painter && painter->isActive() ? painter->paintEngine() : nullptr;
    QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    const QTransform world = painter ? painter->deviceTransform() : QTransform();
    const QTransform widget = painter ? painter->combinedTransform() : QTransform();
    QRect covered;
    std::vector<int32_t> columns, rows;
    const bool oneToOne = target && !dc.IsPrinting() && target->devicePixelRatio() == 1.0 &&
                          world.type() <= QTransform::TxTranslate &&
                          widget.type() <= QTransform::TxTranslate && world.dx() == std::round(world.dx()) &&
                          world.dy() == std::round(world.dy());
    if (!oneToOne || !(zx > 0.0 && zy > 0.0) || source.left < 0 || source.top < 0 ||
        source.right > m_stride || source.bottom > m_rows) {
        Paint(dc, dest, source, 0, 1);
        return;
    }
    QRect bounds(QPoint(0, 0), QSize(target->width(), target->height()));
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) bounds &= system.boundingRect();
    if (painter->hasClipping()) bounds &= world.mapRect(painter->clipBoundingRect()).toAlignedRect();
    if (!GridOf(world, dest, source, zx, zy, bounds, covered, columns, rows)) return; // none of it is seen
    QImage colours(covered.size(), QImage::Format_RGB32);
    if (colours.isNull()) return;
    const std::array<QRgb, 256> table = DeviceColours(m_dib);
    const uint8_t* bits = m_dib.Bits();
    for (int j = 0; j < covered.height(); ++j) {
        const uint8_t* in = bits + static_cast<std::size_t>(m_rows - 1 - rows[std::size_t(j)]) * m_stride;
        auto* out = reinterpret_cast<QRgb*>(colours.scanLine(j));
        for (int i = 0; i < covered.width(); ++i)
            out[i] = table[in[columns[std::size_t(i)]]];
    }
    const gdi::CPalette* old = dc.SelectPalette(&m_palette, false);
    dc.RealizePalette();
    // Device coordinates are the surface's; the painter's own start where the widget sits in it.
    const QPoint redirect(static_cast<int>(world.dx() - widget.dx()),
                          static_cast<int>(world.dy() - widget.dy()));
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(covered.topLeft() - redirect, colours);
    painter->restore();
    if (old) dc.SelectPalette(old, true);
}

// The pixels of the last direct paint: where they land on the device, what they were
// taken for, the frame pixels themselves and the colours painted from them.
struct CDisplayDib::Sample
{
    QTransform mapping;
    double zoomX = 0.0, zoomY = 0.0; // the picture's grid, when painted on it
    QSize deviceSize;
    DRECT32 dest, source;
    QRect device;
    int32_t dataType = 0;
    int32_t bytes = 0;
    std::vector<int32_t> columns; // frame column of each device column
    std::vector<int32_t> rows;    // frame row of each device row
    bool straight = false;        // the columns follow one another
    std::vector<uint8_t> pixels;  // device.width() x device.height() frame pixels, when copied
    const uint8_t* frame = nullptr; // else the frame itself, until PaintSample
    QPoint redirect;                // device position of the painter's own origin
    QImage* surface = nullptr;      // written directly, when the frame is read in place
    std::size_t frameRowBytes = 0;
    std::vector<uint8_t> row;     // one row of pixels gathered from the frame
    std::vector<uint8_t> indices; // one row of palette indices
    QImage colours;
    bool painted = false;
};

namespace {

// The raster engine's nearest-neighbour fetch works in 16.16 fixed point from the inverse
// mapping nudged by 1/65536, advances by a truncated step per pixel and starts again every
// kFetchRun pixels of a span. The direct paint takes the same source pixels, so its picture
// is the one Fill followed by Paint gives, pixel for pixel.
constexpr int kFetchRun = 2048;
constexpr double kFixed = 65536.0;

// Copies the pixels of one frame row at the given columns, contiguously.
void GatherRow(const uint8_t* in, const std::vector<int32_t>& columns, bool straight, int bytes, uint8_t* out)
{
    if (straight) {
        std::memcpy(out, in + static_cast<std::size_t>(columns.front()) * bytes, columns.size() * bytes);
        return;
    }
    auto gather = [&](auto size) {
        constexpr std::size_t n = decltype(size)::value;
        for (std::size_t i = 0; i < columns.size(); ++i)
            std::memcpy(out + i * n, in + static_cast<std::size_t>(columns[i]) * n, n);
    };
    switch (bytes) {
    case 1:
        gather(std::integral_constant<std::size_t, 1>{});
        break;
    case 2:
        gather(std::integral_constant<std::size_t, 2>{});
        break;
    case 4:
        gather(std::integral_constant<std::size_t, 4>{});
        break;
    default:
        gather(std::integral_constant<std::size_t, 8>{});
        break;
    }
}

template <class T>
void ColourPixels(const uint8_t* in, std::size_t count, float gain, float offset, const uint8_t* lut,
                  const QRgb* colours, QRgb* out)
{
    for (std::size_t i = 0; i < count; ++i) {
        const float level = static_cast<float>(PixelAt<T>(in, static_cast<int>(i))) * gain - offset;
        if constexpr (kFloatPixel<T>)
            out[i] = colours[lut[FloatLevel(level)]];
        else
            out[i] = colours[lut[IntegerLevel(level)]];
    }
}

} // namespace

bool CDisplayDib::StretchGrid(const QTransform& world, const DRECT32& dest, const DRECT32& source,
                              const QRect& bounds, QRect& covered, std::vector<int32_t>& columns,
                              std::vector<int32_t>& rows) const
{
    const int w = dest.Width(), h = dest.Height(), sw = source.Width(), sh = source.Height();
    covered = QRect();
    columns.clear();
    // The blits Paint makes: one unscaled at (dest left, source top), else the bands at dest top.
    struct Band
    {
        int x, w, sx, sw;
    };
    std::vector<Band> bands;
    int y = dest.top;
    if (sw == w && sh == h) {
        bands.push_back({dest.left, w, source.left, sw});
        y = source.top;
    } else {
        ForEachBand(dest.left, w, source.left, sw, [&](int bx, int bw, int bsx, int bsw) {
            if (bw != 0) bands.push_back({bx, bw, bsx, bsw});
        });
    }
    const int sy = m_rows - sh - source.top; // the bitmap stores the last row first
    const double ky = static_cast<double>(h) / sh;
    auto first = [](double edge) {
        return static_cast<int>(std::ceil(edge - 0.5));
    }; // pixel centre at or after
    for (const Band& b : bands) {
        const double kx = static_cast<double>(b.w) / b.sw;
        const QTransform m = QTransform(kx, 0, 0, -ky, b.x - b.sx * kx, y + h + sy * ky) * world;
        const QTransform inverse = (QTransform::fromTranslate(1.0 / kFixed, 1.0 / kFixed) * m).inverted();
        const QRectF area = m.mapRect(QRectF(b.sx, sy, b.sw, sh));
        const int left = std::max(first(area.left()), bounds.left());
        const int right = std::min(first(area.right()) - 1, bounds.right());
        const int top = std::max(first(area.top()), bounds.top());
        const int bottom = std::min(first(area.bottom()) - 1, bounds.bottom());
        if (left > right || top > bottom) continue;
        if (covered.isNull()) {
            covered = QRect(QPoint(left, top), QPoint(right, bottom));
            rows.clear();
            for (int yd = top; yd <= bottom; ++yd) {
                const int fy = static_cast<int>((inverse.m22() * (yd + 0.5) + inverse.dy()) * kFixed);
                rows.push_back(m_rows - 1 - std::clamp(fy >> 16, sy, sy + sh - 1));
            }
        } else if (left != covered.right() + 1 || top != covered.top() || bottom != covered.bottom()) {
            return false; // bands that leave a gap: the bitmap paints it
        } else {
            covered.setRight(right);
        }
        const int step = static_cast<int>(inverse.m11() * kFixed);
        for (int run = left; run <= right; run += kFetchRun) {
            int fx = static_cast<int>((inverse.m11() * (run + 0.5) + inverse.dx()) * kFixed);
            for (int xd = run; xd <= std::min(right, run + kFetchRun - 1); ++xd, fx += step)
                columns.push_back(std::clamp(fx >> 16, b.sx, b.sx + b.sw - 1));
        }
    }
    return !covered.isNull();
}

bool CDisplayDib::SampleFrame(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, const void* data,
                              int dataType, int width, int rows, bool copy, double zx, double zy)
{
    if (!m_sample) m_sample = std::make_unique<Sample>();
    Sample& s = *m_sample;
    s.painted = false;
    const int bytes = dataType >= 1 && dataType <= 7 ? GetElementSize(dataType) : 0;
    if (m_dib.IsNull() || !data || bytes <= 0 || width <= 0 || width > m_stride || rows != m_rows)
        return false;
    QPainter* painter = dc.Painter();
    QPaintEngine* engine = painter && painter->isActive() ? painter->paintEngine() : nullptr;
    QPaintDevice* target = engine ? engine->paintDevice() : nullptr;
    // Screens and images only (a printer takes the bitmap at its own resolution).
    const int type = painter && painter->device() ? painter->device()->devType() : 0;
    if (!target || (type != QInternal::Widget && type != QInternal::Image && type != QInternal::Pixmap) ||
        target->devicePixelRatio() != 1.0 || painter->device()->devicePixelRatio() != 1.0)
        return false;
    // Device coordinates are those of the surface the engine paints (a window's backing
    // store), into which a widget's painter is redirected by its place in the window.
    const QTransform world = painter->deviceTransform();
    const QTransform widget = painter->combinedTransform();
    if (world.type() > QTransform::TxScale || world.m11() <= 0.0 || world.m22() <= 0.0 ||
        world.m11() != widget.m11() || world.m22() != widget.m22())
        return false;
    const QPointF redirect(world.dx() - widget.dx(), world.dy() - widget.dy());
    if (redirect != QPointF(redirect.toPoint())) return false;
    const int w = dest.Width(), h = dest.Height(), sw = source.Width(), sh = source.Height();
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0 || source.left < 0 || source.top < 0 || source.right > width ||
        source.bottom > rows)
        return false;

    // The device pixels that may be painted: the surface, within the clip of this paint.
    QRect bounds(QPoint(0, 0), QSize(target->width(), target->height()));
    const QRegion system = engine->systemClip();
    if (!system.isEmpty()) bounds &= system.boundingRect();
    if (painter->hasClipping()) bounds &= world.mapRect(painter->clipBoundingRect()).toAlignedRect();
    // Colours may be written into the surface itself where it is a true-colour image and
    // the clip is one rectangle; else they are blitted through the painter.
    QImage* surface = target->devType() == QInternal::Image ? static_cast<QImage*>(target) : nullptr;
    if (surface && surface->format() != QImage::Format_RGB32 && surface->format() != QImage::Format_ARGB32 &&
        surface->format() != QImage::Format_ARGB32_Premultiplied)
        surface = nullptr;
    if (system.rectCount() > 1 || (painter->hasClipping() && painter->clipRegion().rectCount() > 1))
        surface = nullptr;

    QRect covered;
    std::vector<int32_t> columns;
    if (zx > 0.0 && zy > 0.0) {
        if (!GridOf(world, dest, source, zx, zy, bounds, covered, columns, s.rows)) return false;
    } else if (!StretchGrid(world, dest, source, bounds, covered, columns, s.rows)) {
        return false;
    }
    s.columns = std::move(columns);
    s.mapping = world;
    s.zoomX = zx > 0.0 && zy > 0.0 ? zx : 0.0;
    s.zoomY = zx > 0.0 && zy > 0.0 ? zy : 0.0;
    s.deviceSize = QSize(target->width(), target->height());
    s.redirect = redirect.toPoint();
    s.surface = copy ? nullptr : surface;
    s.dest = dest;
    s.source = source;
    s.device = covered;
    s.dataType = dataType;
    s.bytes = bytes;
    s.straight = s.columns.back() - s.columns.front() == static_cast<int32_t>(s.columns.size()) - 1 &&
                 std::is_sorted(s.columns.begin(), s.columns.end());
    s.frame = static_cast<const uint8_t*>(data);
    s.frameRowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytes);
    if (copy) {
        const std::size_t rowBytes = s.columns.size() * static_cast<std::size_t>(bytes);
        s.pixels.resize(rowBytes * s.rows.size());
        for (std::size_t j = 0; j < s.rows.size(); ++j)
            GatherRow(s.frame + static_cast<std::size_t>(s.rows[j]) * s.frameRowBytes, s.columns, s.straight,
                      bytes, s.pixels.data() + j * rowBytes);
        s.frame = nullptr;
    }
    return true;
}

void CDisplayDib::PaintSample(gdi::CDC& dc, double brightness, double contrast, double low)
{
    if (!m_sample || m_sample->columns.empty() || m_sample->rows.empty()) return;
    Sample& s = *m_sample;
    const int w = s.device.width(), h = s.device.height();
    if (!s.surface && (s.colours.width() < w || s.colours.height() < h))
        s.colours =
            QImage(std::max(w, s.colours.width()), std::max(h, s.colours.height()), QImage::Format_RGB32);
    if (!s.surface && s.colours.isNull()) return;
    // Plain names, not a structured binding: the lambdas below capture them (clang 14 cannot).
    const std::pair<float, float> mapping = LevelMapping(m_levelScale, brightness, contrast, low);
    const float gain = mapping.first, offset = mapping.second;
    const std::array<QRgb, 256> colours = DeviceColours(m_dib);
    const std::size_t rowBytes = static_cast<std::size_t>(w) * static_cast<std::size_t>(s.bytes);
    s.row.resize(rowBytes);
    s.indices.resize(static_cast<std::size_t>(w));
    // The pixels of device row j: copied, straight from the frame, or gathered from it.
    auto rowIn = [&](int j) -> const uint8_t* {
        if (!s.frame) return s.pixels.data() + static_cast<std::size_t>(j) * rowBytes;
        const uint8_t* in =
            s.frame + static_cast<std::size_t>(s.rows[static_cast<std::size_t>(j)]) * s.frameRowBytes;
        if (s.straight) return in + static_cast<std::size_t>(s.columns.front()) * s.bytes;
        GatherRow(in, s.columns, false, s.bytes, s.row.data());
        return s.row.data();
    };
    // Device row j: in the surface itself (the engine paints nothing meanwhile; constScanLine
    // never detaches the surface it paints into), or in the image blitted afterwards.
    auto rowOut = [&](int j) {
        if (s.surface)
            return reinterpret_cast<QRgb*>(const_cast<uchar*>(s.surface->constScanLine(s.device.top() + j))) +
                   s.device.left();
        return reinterpret_cast<QRgb*>(s.colours.scanLine(j));
    };
    auto throughIndices = [&](auto pixel, auto indicesOf) {
        using T = decltype(pixel);
        uint8_t* indices = s.indices.data();
        const QRgb* table = colours.data();
        for (int j = 0; j < h; ++j) {
            indicesOf(reinterpret_cast<const T*>(rowIn(j)), indices);
            QRgb* out = rowOut(j);
            for (int i = 0; i < w; ++i)
                out[i] = table[indices[i]];
        }
    };
    const int kind = LinearTableKind(m_lut.data());
#if defined(LUMETRA_FILL_AVX2)
    if ((s.dataType == X_SHORT || s.dataType == X_UINT16) && kind && HasAvx512()) {
        auto linear = [&](auto pixel) {
            using T = decltype(pixel);
            if (HasAvx512Vbmi()) {
                const ColourPlanes planes = MakeColourPlanes(colours.data());
                for (int j = 0; j < h; ++j)
                    ColourLinear16Vbmi(reinterpret_cast<const T*>(rowIn(j)), w, gain, offset, kind == 2,
                                       colours.data(), planes, rowOut(j));
                return;
            }
            for (int j = 0; j < h; ++j)
                ColourLinear16Avx512(reinterpret_cast<const T*>(rowIn(j)), w, gain, offset, kind == 2,
                                     colours.data(), rowOut(j));
        };
        if (s.dataType == X_SHORT)
            linear(int16_t{});
        else
            linear(uint16_t{});
    } else
#endif
        if ((s.dataType == X_SHORT || s.dataType == X_UINT16) && kind) {
        // The linear table: the frame conversion's own kernel, one row at a time.
        auto linear = [&](auto pixel) {
            const auto kernel = Linear16Kernel<decltype(pixel)>();
            throughIndices(pixel, [&](const decltype(pixel)* in, uint8_t* out) {
                kernel(in, w, 1, gain, offset, kind == 2, out, w, w);
            });
        };
        if (s.dataType == X_SHORT)
            linear(int16_t{});
        else
            linear(uint16_t{});
    } else if (s.dataType == X_SHORT || s.dataType == X_UINT16) {
        const uint8_t* map =
            s.dataType == X_SHORT ? ValueMap<int16_t>(gain, offset) : ValueMap<uint16_t>(gain, offset);
        throughIndices(uint16_t{}, [&](const uint16_t* in, uint8_t* out) {
            for (int i = 0; i < w; ++i)
                out[i] = map[PixelAt<uint16_t>(reinterpret_cast<const uint8_t*>(in), i)];
        });
    } else {
        VisitPixelType(s.dataType, [&](auto pixel) {
            for (int j = 0; j < h; ++j)
                ColourPixels<decltype(pixel)>(rowIn(j), w, gain, offset, m_lut.data(), colours.data(),
                                              rowOut(j));
        });
    }
    s.frame = nullptr; // valid for this paint only
    if (s.surface) {
        s.surface = nullptr; // nothing kept to paint again
        // As Paint does, though a true-colour surface has no palette to realise.
        const gdi::CPalette* old = dc.SelectPalette(&m_palette, false);
        dc.RealizePalette();
        if (old) dc.SelectPalette(old, true);
        return;
    }
    s.painted = true;
    RepaintSample(dc, s.dest, s.source, s.zoomX, s.zoomY);
}

bool CDisplayDib::RepaintSample(gdi::CDC& dc, const DRECT32& dest, const DRECT32& source, double zx,
                                double zy)
{
    if (!m_sample || !m_sample->painted) return false;
    const Sample& s = *m_sample;
    QPainter* painter = dc.Painter();
    QPaintDevice* target = painter && painter->isActive() && painter->paintEngine()
                               ? painter->paintEngine()->paintDevice()
                               : nullptr;
    if (!target || painter->deviceTransform() != s.mapping ||
        QSize(target->width(), target->height()) != s.deviceSize || !(dest == s.dest) ||
        !(source == s.source) || (zx > 0.0 && zy > 0.0 ? zx : 0.0) != s.zoomX ||
        (zx > 0.0 && zy > 0.0 ? zy : 0.0) != s.zoomY)
        return false;
    const gdi::CPalette* old = dc.SelectPalette(&m_palette, false);
    dc.RealizePalette();
    painter->save();
    painter->resetTransform();
    painter->setCompositionMode(QPainter::CompositionMode_Source);
    painter->drawImage(s.device.topLeft() - s.redirect, s.colours, QRect(QPoint(0, 0), s.device.size()));
    painter->restore();
    if (old) dc.SelectPalette(old, true);
    return true;
}

int CDisplayDib::RealizePalette(QWidget* window, bool foreground)
{
    (void)foreground;
    if (m_dib.IsNull() || m_palette.IsNull()) return 0;
    const int changed = m_palette.Realize();
    if (changed > 0 && window) window->update();
    return changed;
}

void CDisplayDib::UnrealizePalette()
{
    m_palette.Unrealize();
}

void CDisplayDib::CopyToClipboard(QWidget* window, int pictureWidth, int pictureHeight, DRECT32 source)
{
    if (m_dib.IsNull()) return;
    m_clipOwner = window;
    m_clipAnnounced = true;
    // The right edge lies just outside the rectangle, so the padded width is copied whole.
    source.right = source.left + gdi::PackedDib::StrideFor(source.Width());
    m_clipSource = source;
    m_clipPictureWidth = gdi::PackedDib::StrideFor(pictureWidth);
    m_clipPictureHeight = pictureHeight;
    std::weak_ptr<int> alive = m_alive;
    gdi::Clipboard::SetDelayed({gdi::CF_DIB, gdi::CF_BITMAP, gdi::CF_PALETTE},
                               [this, alive](unsigned format) -> gdi::ClipboardData {
                                   if (alive.expired()) return {};
                                   return RenderFormat(format);
                               });
}

gdi::PackedDib CDisplayDib::RenderRectangle() const
{
    const int bw = m_stride, bh = m_rows;
    const int pw = m_clipPictureWidth > 0 ? m_clipPictureWidth : bw;
    const int ph = m_clipPictureHeight > 0 ? m_clipPictureHeight : bh;
    DRECT32 src = m_clipSource;
    if (src.IsEmpty()) src = DRECT32{0, 0, pw, ph};
    const int dw = src.Width(), dh = src.Height();
    gdi::PackedDib out(dw, dh, 0);
    if (out.IsNull()) return out;
    out.SetHeaderField(gdi::dibheader::biClrImportant, kLevels);
    out.SetColors(m_palette);
    // The rectangle's part of the bitmap, at least one pixel, scaled onto dw x dh.
    const double sx = static_cast<double>(src.left) * bw / pw;
    const double sy = static_cast<double>(src.top) * bh / ph;
    const double sw = std::max(1.0, static_cast<double>(dw) * bw / pw);
    const double sh = std::max(1.0, static_cast<double>(dh) * bh / ph);
    for (int y = 0; y < dh; ++y) {
        const int by = std::clamp(static_cast<int>(sy + (y + 0.5) * sh / dh), 0, bh - 1);
        const uint8_t* from = m_dib.ScanLine(by);
        uint8_t* to = out.ScanLine(y);
        for (int x = 0; x < dw; ++x)
            to[x] = from[std::clamp(static_cast<int>(sx + (x + 0.5) * sw / dw), 0, bw - 1)];
    }
    return out;
}

gdi::ClipboardData CDisplayDib::RenderFormat(unsigned format)
{
    gdi::ClipboardData data;
    if (m_dib.IsNull()) return data;
    const bool wait = QGuiApplication::instance() != nullptr;
    if (wait) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    if (format == gdi::CF_BITMAP || format == gdi::CF_DIB) {
        const gdi::PackedDib part = RenderRectangle();
        if (!part.IsNull()) {
            if (format == gdi::CF_BITMAP)
                data.image = part.ToImage();
            else
                data.bytes = QByteArray(reinterpret_cast<const char*>(part.Data()),
                                        static_cast<qsizetype>(part.Size()));
        }
    } else if (format == gdi::CF_PALETTE) {
        const gdi::CPalette copy = m_palette.CopyWithoutFlags();
        for (int i = 0; i < copy.GetEntryCount(); ++i) {
            const auto& e = copy.Entry(i);
            data.bytes.append(static_cast<char>(e.peRed));
            data.bytes.append(static_cast<char>(e.peGreen));
            data.bytes.append(static_cast<char>(e.peBlue));
            data.bytes.append(static_cast<char>(e.peFlags));
        }
    }
    if (wait) QGuiApplication::restoreOverrideCursor();
    return data;
}
