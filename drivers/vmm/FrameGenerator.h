// Deterministic frames of a simulated controller: a precomputed pattern that
// scales with exposure plus seeded noise rows. Configured under the controller's
// lock, rendered on its acquisition thread into a free ring buffer.
//
// Pixel (x, y) of frame k (0-based within an acquisition), for a width w:
//   pattern(x, y) = 3 * (x % 64) + 5 * (y % 32)
//   base(x, y)    = min(1000 + dark + pattern * (1 + floor(exposure_ms / 10)), maxValue - 16)
//                   dark: the avalanche head's dark counts (0 on other heads); a closed-shutter
//                   frame of that head has no pattern term
//   noise table N[i], i < 4096: s = 0x2545F491 ^ seed (1 when 0), s = xorshift32(s), N[i] = (s >> 16) & 15
//   row state r  = (seed * 0x9E3779B9) ^ ((k + 1) * 0x85EBCA6B) (1 when 0); per row y in order:
//                  r = xorshift32(r), offset = r & 4095
//   value        = base(x, y) + N[(offset + x) & 4095]
// maxValue is 255, 65535 or 2^31-1 for 1, 2 or 4 bytes per pixel.
//
// The base repeats every 32 rows, so only 32 rows of it are kept, in the pixel
// type, beside the noise table: a frame is rendered from a few hundred kilobytes
// that stay in cache, at about the speed of writing the frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ostrel {

class FrameGenerator {
public:
  // darkCounts is added to every pixel's base; a dark frame (closed shutter) has no pattern.
  void Configure(int32_t width, int32_t height, int32_t bytesPerPixel, double exposureMs, uint32_t seed,
                 double darkCounts = 0.0, bool dark = false);
  // Writes frame k into dst (width * height * bytesPerPixel bytes).
  void Render(uint32_t frame, void* dst) const;
  // Writes bytes of frame k from byte offset on into dst: a card's DMA block
  // of the frame, rendered in place.
  void RenderBytes(uint32_t frame, size_t offset, size_t bytes, void* dst) const;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t BytesPerPixel() const { return bytes_; }
  size_t FrameBytes() const { return size_t(width_) * size_t(height_) * size_t(bytes_); }

  static uint32_t XorShift(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }

private:
  template <typename Pixel> void Fill(const std::vector<uint32_t>& base, const std::vector<uint32_t>& noise);
  template <typename Pixel> void RenderAs(uint32_t frame, int32_t firstRow, int32_t rows, Pixel* dst) const;
  void RenderRows(uint32_t frame, int32_t firstRow, int32_t rows, void* dst) const;

  int32_t width_ = 0, height_ = 0, bytes_ = 2;
  uint32_t seed_ = 1;
  int32_t baseRows_ = 0;
  // Both in the pixel type: the base's 32 distinct rows (width each), then the
  // noise table of 4096 entries extended by one row so a row never wraps.
  std::vector<uint32_t> base_;
  std::vector<uint32_t> noise_;
};

} // namespace ostrel
