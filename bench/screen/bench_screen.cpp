// Speed of the screen buffer's primitives at 640 x 480, each as a multiple of
// a plain memcpy of the same 1,228,800 bytes timed in the same process (the
// counter x_memcpy, a ratio of median call times), so the figures compare
// across machines and loads. Every
// kernel set the processor supports is timed too, the reference loops among
// them, so the gain of the vector versions shows.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/common/MemcpyRatio.h"
#include "screen/zelDIB.h"

namespace tavik {
namespace {

constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr std::size_t kWords = std::size_t{kWidth} * kHeight;
constexpr std::size_t kBytes = kWords * 4;  // 1,228,800
static_assert(kBytes == bench::kScreenBytes, "the baseline memcpy copies the screen's bytes");
// The scroll scenes copy a window out of a picture taller than the screen.
constexpr int32_t kExtraRows = 240;

std::vector<uint32_t> RandomPicture(std::size_t words, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> picture(words);
  for (auto& w : picture) w = rng() & 0x00FFFFFF;
  return picture;
}

// Everything the primitives work on, made once: two pictures to alternate
// between (so a fade never settles into doing nothing), a tall picture, and
// an off-screen buffer.
struct Scene {
  std::vector<uint32_t> PictureA = RandomPicture(kWords, 1);
  std::vector<uint32_t> PictureB = RandomPicture(kWords, 2);
  std::vector<uint32_t> Tall = RandomPicture(kWords + std::size_t{kExtraRows} * kWidth, 3);
  TzelDIB Screen{nullptr, kWidth, kHeight, 32, {}};

  const uint32_t* Picture(std::size_t i) const { return (i & 1) ? PictureB.data() : PictureA.data(); }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// Every primitive covers the whole screen, so its bytes per second count the
// screen's bytes; DoNotOptimize keeps the compiler from dropping the writes.
template <typename Body>
void Measure(benchmark::State& state, Body body) {
  bench::MeasureAgainstMemcpy(
      state,
      [&](std::size_t i) {
        body(i);
        benchmark::DoNotOptimize(TheScene().Screen.Bits);
      },
      kBytes);
}

// What the copies and fades should cost: a copy or fill no more than the
// memcpy itself, a fade (a few byte operations a vector) a tenth more. The
// shade multiplies and has no goal of its own.
constexpr const char* kCopyGoal = "goal: x_memcpy <= 1.0";
constexpr const char* kFadeGoal = "goal: x_memcpy <= 1.1";

void BM_Memcpy(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t i) { std::memcpy(s.Screen.Bits, s.Picture(i), kBytes); });
}

void BM_Clear(benchmark::State& state) {
  Measure(state, [&](std::size_t) { TheScene().Screen.Clear(); });
  state.SetLabel(kCopyGoal);
}

void BM_CopyPicture(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t i) { s.Screen.CopyPicture(s.Picture(i)); });
  state.SetLabel(kCopyGoal);
}

void BM_CopyPictureAt(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t i) {
    const auto row = static_cast<int32_t>(i % (kExtraRows + 1));
    s.Screen.CopyPictureAt(row * kWidth * 4, s.Tall.data());
  });
  state.SetLabel(kCopyGoal);
}

void BM_FadeTowards(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t i) {
    s.Screen.FadeTowards(static_cast<uint8_t>(1 + i % 255), s.Picture(i));
  });
  state.SetLabel(kFadeGoal);
}

void BM_FadeFromBlack(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t i) {
    dib::FadeFromBlack(s.Screen.Bits, s.Picture(i), kWords, static_cast<uint8_t>(1 + i % 255));
  });
  state.SetLabel(kFadeGoal);
}

void BM_CopyShaded(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t i) { s.Screen.CopyShaded(static_cast<uint8_t>(i), s.Picture(i)); });
}

void BM_FillDWords(benchmark::State& state) {
  Scene& s = TheScene();
  Measure(state, [&](std::size_t) { FillDWords(0x00FF0000, static_cast<int32_t>(kBytes), s.Screen.Bits); });
  state.SetLabel(kCopyGoal);
}

BENCHMARK(BM_Memcpy);
BENCHMARK(BM_Clear);
BENCHMARK(BM_CopyPicture);
BENCHMARK(BM_CopyPictureAt);
BENCHMARK(BM_FadeTowards);
BENCHMARK(BM_FadeFromBlack);
BENCHMARK(BM_CopyShaded);
BENCHMARK(BM_FillDWords);

// The kernels of every supported set over the whole screen, the reference
// twins among them.
void RegisterKernelSets() {
  for (const dib::KernelSet& set : dib::SupportedKernelSets()) {
    const std::string name = set.Name;
    benchmark::RegisterBenchmark(("Kernel_FadeTowards/" + name).c_str(), [set](benchmark::State& state) {
      Scene& s = TheScene();
      Measure(state, [&](std::size_t i) {
        set.FadeTowards(s.Screen.Bits, s.Picture(i), kWords, static_cast<uint8_t>(1 + i % 255));
      });
    });
    benchmark::RegisterBenchmark(("Kernel_FadeFromBlack/" + name).c_str(), [set](benchmark::State& state) {
      Scene& s = TheScene();
      Measure(state, [&](std::size_t i) {
        set.FadeFromBlack(s.Screen.Bits, s.Picture(i), kWords, static_cast<uint8_t>(1 + i % 255));
      });
    });
    benchmark::RegisterBenchmark(("Kernel_CopyShaded/" + name).c_str(), [set](benchmark::State& state) {
      Scene& s = TheScene();
      Measure(state, [&](std::size_t i) {
        set.CopyShaded(s.Screen.Bits, s.Picture(i), kWords, static_cast<uint8_t>(i));
      });
    });
    benchmark::RegisterBenchmark(("Kernel_Fill/" + name).c_str(), [set](benchmark::State& state) {
      Scene& s = TheScene();
      Measure(state, [&](std::size_t) { set.Fill(s.Screen.Bits, kWords, 0x00FF0000); });
    });
  }
}

}  // namespace
}  // namespace tavik

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::AddCustomContext("screen_kernels", tavik::dib::KernelName());
  tavik::RegisterKernelSets();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
