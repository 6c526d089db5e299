// Every scene of the show on the default archive, as the frame routine runs
// it (scene, object overlay and present into memory), one benchmark per song
// position in the show's order so the time marks carry from scene to scene.
// Each reports its median time per frame against a memcpy of the screen.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench/common/BenchShow.h"
#include "bench/common/MemcpyRatio.h"
#include "tools/capture/ShowCapture.h"

namespace tavik {
namespace {

// The scenes a position runs, as the show script names them.
std::string ScenesOfPosition(int32_t position) {
  std::string names;
  for (const script::TCue& cue : script::kShow) {
    if (!script::Covers(cue, position)) continue;
    const std::string_view name = script::SceneName(cue.Scene);
    if (names.find(name) != std::string::npos) continue;
    if (!names.empty()) names += "+";
    names += name;
  }
  return names;
}

// The default show, generated into a folder of its own and loaded once.
capture::ShowCapture& Show() {
  static std::unique_ptr<capture::ShowCapture> show = [] {
    const std::vector<uint8_t>& archive = bench::ShowArchive();
    const auto dir = std::filesystem::temp_directory_path() / ("tavik-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / kArchiveFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    auto loaded = std::make_unique<capture::ShowCapture>(capture::CaptureOptions{dir, false});
    std::filesystem::remove_all(dir);
    return loaded;
  }();
  return *show;
}

// A frame every 15 ms: 8 frames a row at the show's tempo.
constexpr int32_t kLag = 15;
constexpr int32_t kFramesPerRow = kSongRowMs / kLag;

void BM_Scene(benchmark::State& state, int32_t position) {
  capture::ShowCapture& show = Show();
  bench::MeasureAgainstMemcpy(state, [&](std::size_t i) {
    // The scenes see the music 4 rows late: scene row r of this position is
    // status row r + 4, or one of the next pattern's first rows.
    const auto row = static_cast<int32_t>((i / kFramesPerRow) % kRowsPerPattern);
    const int32_t status = row + kMusicLagRows;
    show.Run(status < kRowsPerPattern ? capture::TimerEvent{kLag, {position, status}}
                                      : capture::TimerEvent{kLag, {position + 1, status - kRowsPerPattern}});
  });
  state.SetLabel(position >= kObjectFirstPosition ? "goal: x_memcpy <= 6 (with the object)"
                                                          : "goal: x_memcpy <= 3");
}

void RegisterScenes() {
  for (int32_t position = 0; position < kFinalPosition; ++position) {
    char name[96];
    std::snprintf(name, sizeof name, "Position%02d/%s", position, ScenesOfPosition(position).c_str());
    benchmark::RegisterBenchmark(name, BM_Scene, position)->MinTime(0.2);
  }
}

}  // namespace
}  // namespace tavik

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  tavik::RegisterScenes();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
