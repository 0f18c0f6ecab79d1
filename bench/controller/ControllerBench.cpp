// Frames the simulated controller delivers at 1024 x 1024 x 16 bits with zero
// exposure and no readout delay, beside a plain copy of one such frame.
#include "libs/ostrel/OstrelApi.h"
#include "platform/win32/Kernel.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
void* Create_controllermanager_export(void);
void Destroy_controllermanager_export(void);
ControllerFunctionTable* Create_controller_export(int32_t);
int32_t OstrelSim_SetFault(ControllerFunctionTable*, int32_t, int32_t);
}

namespace {

void BM_Memcpy(benchmark::State& state) {
  const size_t side = size_t(state.range(0));
  std::vector<uint16_t> src(side * side, 1000), dst(side * side);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size() * sizeof(uint16_t));
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size() * sizeof(uint16_t)));
}
BENCHMARK(BM_Memcpy)->Arg(1024);

// Each iteration waits for the next frame event, locks the frame, reads one
// pixel and unlocks it: the frame path's side of the controller.
void BM_SimController(benchmark::State& state) {
  const int32_t side = int32_t(state.range(0));
  Create_controllermanager_export();
  ControllerFunctionTable* c = Create_controller_export(10);
  OstrelSim_SetFault(c, OSTREL_FAULT_REALTIME, 0);
  c->BeginRoiDownload(c);
  c->SetUseRoiX(c, 1);
  c->SetUseRoiY(c, 1);
  c->AddRoi(c, 1, 1, side, side);
  c->EndRoiDownload(c);
  c->SetExposureTime(c, 0.0);
  c->SetAcquireMode(c, 1); // focus: frames until stopped
  c->SetFrameReadyEvent(c, 0, 0, 0, "BENCHFRAMEREADY", 1);
  const win32::HANDLE ready = win32::CreateEvent(0, 0, "BENCHFRAMEREADY");
  c->SetupExperiment(c);
  c->StartAcquisition(c);
  int64_t frames = 0;
  uint64_t sink = 0;
  for (auto _ : state) {
    void* frame = nullptr;
    int32_t bytes = 0;
    while (!c->LockCurrentFrame(c, &frame, &bytes, nullptr))
      win32::WaitForSingleObject(ready, 100);
    sink += static_cast<const uint16_t*>(frame)[bytes / 4];
    c->UnlockCurrentFrame(c);
    ++frames;
  }
  benchmark::DoNotOptimize(sink);
  c->StopAcquisition(c);
  win32::CloseHandle(ready);
  Destroy_controllermanager_export();
  state.SetBytesProcessed(frames * int64_t(side) * side * 2);
  state.counters["frames_per_s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SimController)->Arg(1024)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
