// What puts a sequence's frames into the caller's buffer. The library's own
// thread does it here; a board's bus master can take its place behind the same
// interface. The camera reads progress only through SequenceProgress.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zenlux {

// Published by the writer, read by zl_exp_check_status on any thread. bytes
// counts whole frames and is stored after their pixels (release/acquire).
struct SequenceProgress {
  std::atomic<int16_t> status{0};
  std::atomic<uint32_t> bytes{0};
};

struct SequenceJob {
  uint8_t* buffer = nullptr;
  uint32_t frames = 0;
  size_t frameBytes = 0;
  double exposureMs = 0;
  double readoutMs = 0;
  bool noFrames = false;    // fault: pace the sequence, deliver nothing
  bool failAfterFirst = false; // fault: fail after the first exposure
  // Writes frame k (frameBytes bytes) at dst.
  std::function<void(uint32_t frame, uint8_t* dst)> render;
};

class SequenceWriter {
public:
  virtual ~SequenceWriter() = default;
  // Starts filling job.buffer; progress goes to progress until Stop.
  virtual void Start(const SequenceJob& job, SequenceProgress* progress) = 0;
  // Stops writing and returns only when nothing more touches the buffer.
  virtual void Stop() = 0;
};

std::unique_ptr<SequenceWriter> MakeThreadWriter();

} // namespace zenlux
