// The library's writer thread: exposure, then readout, then the frame's bytes
// are published; a stop wakes it at once from either wait.
#include "libs/zenlux/SequenceWriter.h"

#include "libs/zenlux/ZenluxApi.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zenlux {

namespace {

// Runs a sequence on a background thread: each frame waits out the exposure, is rendered into its
// own slot of the buffer, waits out the readout and only then has its size added to the shared
// progress. Stop raises a flag under the mutex, wakes the thread and joins it, so neither buffer
// nor progress is touched once it returns.
class ThreadWriter final : public SequenceWriter {
public:
  ~ThreadWriter() override { Stop(); }

  void Start(const SequenceJob& job, SequenceProgress* progress) override {
    // The join lets stop_ be reset without the lock; assigning over a joinable std::thread would
    // also terminate the process.
    Stop();
    stop_ = false;
    thread_ = std::thread([this, job, progress] { Run(job, *progress); });
  }

  void Stop() override {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

private:
  // False when stopped during the wait.
  bool Wait(double ms) {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, std::chrono::duration<double, std::milli>(ms), [this] { return stop_; });
  }

  void Run(const SequenceJob& job, SequenceProgress& progress) {
    for (uint32_t k = 0; k < job.frames; ++k) {
      progress.status.store(ZL_STATUS_EXPOSING, std::memory_order_release);
      if (!Wait(job.exposureMs)) return;
      if (job.failAfterFirst) {
        progress.status.store(ZL_STATUS_FAILED, std::memory_order_release);
        return;
      }
      progress.status.store(ZL_STATUS_READING, std::memory_order_release);
      if (!job.noFrames) job.render(k, job.buffer + size_t(k) * job.frameBytes);
      if (!Wait(job.readoutMs)) return;
      // Without frames the cycle runs on but counts no bytes, and the status ends at READING
      // instead of COMPLETE.
      if (job.noFrames) continue;
      progress.bytes.fetch_add(uint32_t(job.frameBytes), std::memory_order_release);
    }
    if (!job.noFrames) progress.status.store(ZL_STATUS_COMPLETE, std::memory_order_release);
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

} // namespace

std::unique_ptr<SequenceWriter> MakeThreadWriter() { return std::make_unique<ThreadWriter>(); }

} // namespace zenlux
