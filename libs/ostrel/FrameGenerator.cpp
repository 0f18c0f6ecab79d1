// Frame rendering of the simulated controllers; the hot path of the simulation,
// dispatched once per frame on the pixel type and vectorisable per row.
#include "libs/ostrel/FrameGenerator.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {
constexpr uint32_t kNoiseSize = 4096;
}

void FrameGenerator::Configure(int32_t width, int32_t height, int32_t bytesPerPixel, double exposureMs,
                               uint32_t seed) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  bytes_ = bytesPerPixel == 1 || bytesPerPixel == 4 ? bytesPerPixel : 2;
  seed_ = seed;
  const uint32_t maxValue = bytes_ == 1 ? 255u : bytes_ == 2 ? 65535u : 0x7FFFFFFFu;
  const double gain = 1.0 + std::floor(std::max(exposureMs, 0.0) / 10.0);
  base_.resize(size_t(width_) * size_t(height_));
  for (int32_t y = 0; y < height_; ++y)
    for (int32_t x = 0; x < width_; ++x) {
      const double v = 1000.0 + (3 * (x % 64) + 5 * (y % 32)) * gain;
      base_[size_t(y) * width_ + x] = uint32_t(std::min(v, double(maxValue - 16)));
    }
  // The table is extended by one row so a row never wraps inside the hot loop.
  noise_.resize(kNoiseSize + size_t(width_));
  uint32_t s = 0x2545F491u ^ seed;
  if (s == 0)
    s = 1;
  for (uint32_t i = 0; i < kNoiseSize; ++i) {
    s = XorShift(s);
    noise_[i] = (s >> 16) & 15u;
  }
  for (size_t i = kNoiseSize; i < noise_.size(); ++i)
    noise_[i] = noise_[i % kNoiseSize];
}

template <typename Pixel> void FrameGenerator::RenderAs(uint32_t frame, Pixel* dst) const {
  uint32_t r = (seed_ * 0x9E3779B9u) ^ ((frame + 1u) * 0x85EBCA6Bu);
  if (r == 0)
    r = 1;
  for (int32_t y = 0; y < height_; ++y) {
    r = XorShift(r);
    const uint32_t* noise = noise_.data() + (r & (kNoiseSize - 1));
    const uint32_t* base = base_.data() + size_t(y) * width_;
    Pixel* out = dst + size_t(y) * width_;
    for (int32_t x = 0; x < width_; ++x)
      out[x] = Pixel(base[x] + noise[x]);
  }
}

void FrameGenerator::Render(uint32_t frame, void* dst) const {
  switch (bytes_) {
  case 1: RenderAs(frame, static_cast<uint8_t*>(dst)); break;
  case 4: RenderAs(frame, static_cast<uint32_t*>(dst)); break;
  default: RenderAs(frame, static_cast<uint16_t*>(dst)); break;
  }
}

} // namespace ostrel
