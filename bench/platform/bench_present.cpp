// The cost of showing one frame: the display control's present of a 640 x
// 480 frame into a window of its size, and into a full-screen window (the
// frame scaled), on a real (virtual) X server, through each path this
// machine can make, in CPU time of this process (the
// accelerated renderer's driver threads included; the X server's own work
// is not). The counters: cpu_us per present, x_memcpy (that time against a
// memcpy of the screen in the same run), and core_pct (a core's share at 60
// presents a second, what presenting adds to the show's cost while playing).
//
// Needs an X display: xvfb-run -a -s '-screen 0 1280x1024x24' bench_present
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/common/MemcpyRatio.h"
#include "platform/SdlDisplay.h"

namespace tavik {
namespace {

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_Present(benchmark::State& state, PresentPath path, bool fullScreen) {
  if (path == PresentPath::Software) KeepWindowSurfacesInSoftware();
  SDL_Window* window = SDL_CreateWindow("Tavik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                        SDL_WINDOW_SHOWN | (fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (window == nullptr) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SdlDisplay display;
  display.Attach(window);
  display.SetPath(path);
  if (display.CreateSurface(640, 480, 32) != 0 || display.Path() != path) {
    state.SkipWithError("this machine makes no surface on this path");
    display.Attach(nullptr);
    SDL_DestroyWindow(window);
    return;
  }
  // Two frames in turn, as the show's change every time.
  std::vector<uint32_t> frames[2] = {std::vector<uint32_t>(640 * 480, 0x00336699),
                                     std::vector<uint32_t>(640 * 480, 0x00996633)};
  for (int i = 0; i < 10; ++i) display.PresentFrame(frames[i & 1].data());  // warm-up

  std::vector<double> memcpys;
  bench::TimeScreenMemcpys(400, memcpys);
  double cpu = 0;
  int64_t presents = 0;
  for (auto _ : state) {
    // The show presents the frame it has just drawn: written over, it is
    // in the cache as the show's is.
    std::vector<uint32_t>& frame = frames[presents & 1];
    std::fill(frame.begin(), frame.end(), static_cast<uint32_t>(presents) * 0x010203u);
    const double before = ProcessCpuSeconds();
    display.PresentFrame(frame.data());
    SDL_PumpEvents();
    cpu += ProcessCpuSeconds() - before;
    ++presents;
  }
  bench::TimeScreenMemcpys(400, memcpys);
  const double perPresent = cpu / static_cast<double>(presents);
  state.counters["cpu_us"] = perPresent * 1e6;
  state.counters["x_memcpy"] = perPresent * 1e9 / bench::MedianNs(memcpys);
  state.counters["core_pct"] = perPresent * 60 * 100;
  // The goal is the whole low-memory show's (composing and presenting) on
  // the software path; presenting is this part of it.
  state.SetLabel(path == PresentPath::Software ? "software renderer; show's goal: core_pct <= 10 in all"
                                               : "accelerated renderer");
  display.Attach(nullptr);
  SDL_DestroyWindow(window);
}

// The accelerated path first: the software path's hint must not be set
// before it, or SDL would not offer it the same window surface handling.
BENCHMARK_CAPTURE(BM_Present, Accelerated, PresentPath::Accelerated, false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, Software, PresentPath::Software, false)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(BM_Present, SoftwareFullScreen, PresentPath::Software, true)->MinTime(2.0)->UseRealTime();

}  // namespace
}  // namespace tavik

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || std::strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0) {
    std::fprintf(stderr, "bench_present needs an X display (run it under xvfb-run)\n");
    return 0;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SDL_Quit();
  return 0;
}
