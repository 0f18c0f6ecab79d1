// Frame rendering of the simulated controllers; the hot path of the simulation,
// dispatched once per frame on the pixel type and vectorisable per row.
#include "drivers/vmm/FrameGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel {

namespace {
constexpr uint32_t kNoiseSize = 4096;
constexpr int32_t kBasePeriod = 32; // rows after which the pattern repeats

// Words of storage for n pixels of the given width (tables are kept in uint32_t words).
size_t WordsFor(size_t n, int32_t bytes) { return (n * size_t(bytes) + 3) / 4; }

// 16 bytes of pixels of one type.
template <typename Pixel> struct VectorOf;
template <> struct VectorOf<uint8_t> {
  typedef uint8_t type __attribute__((vector_size(16)));
};
template <> struct VectorOf<uint16_t> {
  typedef uint16_t type __attribute__((vector_size(16)));
};
template <> struct VectorOf<uint32_t> {
  typedef uint32_t type __attribute__((vector_size(16)));
};
} // namespace

template <typename Pixel>
void FrameGenerator::Fill(const std::vector<uint32_t>& base, const std::vector<uint32_t>& noise) {
  base_.assign(WordsFor(base.size(), sizeof(Pixel)), 0);
  noise_.assign(WordsFor(noise.size(), sizeof(Pixel)), 0);
  Pixel* b = reinterpret_cast<Pixel*>(base_.data());
  Pixel* n = reinterpret_cast<Pixel*>(noise_.data());
  for (size_t i = 0; i < base.size(); ++i)
    b[i] = Pixel(base[i]);
  for (size_t i = 0; i < noise.size(); ++i)
    n[i] = Pixel(noise[i]);
}

void FrameGenerator::Configure(int32_t width, int32_t height, int32_t bytesPerPixel, double exposureMs,
                               uint32_t seed, double darkCounts, bool dark) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bytes_ = bytesPerPixel == 1 || bytesPerPixel == 4 ? bytesPerPixel : 2;
  seed_ = seed;
  baseRows_ = std::min(height_, kBasePeriod);
  const uint32_t maxValue = bytes_ == 1 ? 255u : bytes_ == 2 ? 65535u : 0x7FFFFFFFu;
  const double gain = 1.0 + std::floor(std::max(exposureMs, 0.0) / 10.0);
  std::vector<uint32_t> base(size_t(width_) * size_t(baseRows_));
  for (int32_t y = 0; y < baseRows_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      const double pattern = dark ? 0.0 : (3 * (x % 64) + 5 * (y % 32)) * gain;
      const double v = 1000.0 + std::max(darkCounts, 0.0) + pattern;
      base[size_t(y) * width_ + x] = uint32_t(std::min(v, double(maxValue - 16)));
    }
  std::vector<uint32_t> noise(kNoiseSize + size_t(width_));
  uint32_t s = 0x2545F491u ^ seed;
  if (s == 0)
    s = 1;
  for (uint32_t i = 0; i < kNoiseSize; ++i) {
    s = XorShift(s);
    noise[i] = (s >> 16) & 15u;
  }
  for (size_t i = kNoiseSize; i < noise.size(); ++i)
    noise[i] = noise[i % kNoiseSize];
  // base + noise stays below maxValue, so the sum never wraps in the pixel type.
  switch (bytes_) {
  case 1: Fill<uint8_t>(base, noise); break;
  case 4: Fill<uint32_t>(base, noise); break;
  default: Fill<uint16_t>(base, noise); break;
  }
}

template <typename Pixel>
void FrameGenerator::RenderAs(uint32_t frame, int32_t firstRow, int32_t rows, Pixel* dst) const {
  uint32_t r = (seed_ * 0x9E3779B9u) ^ ((frame + 1u) * 0x85EBCA6Bu);
  if (r == 0)
    r = 1;
  for (int32_t y = 0; y < firstRow; ++y)
    r = XorShift(r);
  const Pixel* baseRows = reinterpret_cast<const Pixel*>(base_.data());
  const Pixel* noiseTable = reinterpret_cast<const Pixel*>(noise_.data());
  for (int32_t y = firstRow; y < firstRow + rows; ++y) {
    r = XorShift(r);
    const Pixel* __restrict noise = noiseTable + (r & (kNoiseSize - 1));
    const Pixel* __restrict base = baseRows + size_t(y % kBasePeriod) * width_;
    Pixel* __restrict out = dst + size_t(y - firstRow) * width_;
    // 16 bytes at a time (the build's -O2 leaves the plain loop scalar).
    using Vector = typename VectorOf<Pixel>::type;
    constexpr int32_t kLanes = int32_t(sizeof(Vector) / sizeof(Pixel));
    int32_t x = 0;
#if defined(__SSE2__)
    // Streaming stores where the row is aligned: the frame goes out to memory
    // without first reading the lines its last reader still holds.
    if ((reinterpret_cast<uintptr_t>(out) & 15) == 0) {
      for (; x + kLanes <= width_; x += kLanes) {
        Vector a, b;
        std::memcpy(&a, base + x, sizeof a);
        std::memcpy(&b, noise + x, sizeof b);
        a += b;
        __m128i v;
        std::memcpy(&v, &a, sizeof v);
        _mm_stream_si128(reinterpret_cast<__m128i*>(out + x), v);
      }
    }
#endif
    for (; x + kLanes <= width_; x += kLanes) {
      Vector a, b;
      std::memcpy(&a, base + x, sizeof a);
      std::memcpy(&b, noise + x, sizeof b);
      a += b;
      std::memcpy(out + x, &a, sizeof a);
    }
    for (; x < width_; ++x)
      out[x] = Pixel(base[x] + noise[x]);
  }
}

void FrameGenerator::RenderRows(uint32_t frame, int32_t firstRow, int32_t rows, void* dst) const {
  switch (bytes_) {
  case 1: RenderAs(frame, firstRow, rows, static_cast<uint8_t*>(dst)); break;
  case 4: RenderAs(frame, firstRow, rows, static_cast<uint32_t*>(dst)); break;
  default: RenderAs(frame, firstRow, rows, static_cast<uint16_t*>(dst)); break;
  }
}

void FrameGenerator::Render(uint32_t frame, void* dst) const {
  RenderRows(frame, 0, height_, dst);
#if defined(__SSE2__)
  _mm_sfence(); // the streamed frame is complete before it is handed out
#endif
}

void FrameGenerator::RenderBytes(uint32_t frame, size_t offset, size_t bytes, void* dst) const {
  const size_t rowBytes = size_t(width_) * size_t(bytes_);
  if (rowBytes == 0 || offset >= FrameBytes())
    return;
  bytes = std::min(bytes, FrameBytes() - offset);
  auto* out = static_cast<uint8_t*>(dst);
  std::vector<uint8_t> row;
  // A row cut by the block's edges goes through a row buffer; whole rows are rendered in place.
  auto partRow = [&](int32_t y, size_t from, size_t count) {
    row.resize(rowBytes);
    RenderRows(frame, y, 1, row.data());
    std::memcpy(out, row.data() + from, count);
    out += count;
  };
  int32_t y = int32_t(offset / rowBytes);
  const size_t head = offset % rowBytes;
  if (head) {
    const size_t n = std::min(bytes, rowBytes - head);
    partRow(y++, head, n);
    bytes -= n;
  }
  const int32_t whole = int32_t(bytes / rowBytes);
  if (whole > 0) {
    RenderRows(frame, y, whole, out);
    out += size_t(whole) * rowBytes;
    y += whole;
    bytes -= size_t(whole) * rowBytes;
  }
  if (bytes)
    partRow(y, 0, bytes);
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

} // namespace ostrel
