// tavikcap-soak: renders the whole show again and again in one process by
// the capture's path (the song played offline, every frame drawn and then
// dropped) and prints the resident memory and its peak after each show,
// so a leak or a growing cache shows as a rising figure.
//
//   tavikcap-soak SHOWS FPS [--low-memory] [--dir DIR]
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/capture/ShowCapture.h"
#include "tools/capture/SongRender.h"

namespace {

struct MemoryFigures {
  long ResidentKiB = 0;
  long PeakKiB = 0;
};

// The process's resident memory now and at its peak (the working set, on
// Windows).
MemoryFigures Memory() {
  MemoryFigures figures;
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  if (::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters)) {
    figures.ResidentKiB = static_cast<long>(counters.WorkingSetSize / 1024);
    figures.PeakKiB = static_cast<long>(counters.PeakWorkingSetSize / 1024);
  }
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  long pages = 0, resident = 0;
  std::ifstream("/proc/self/statm") >> pages >> resident;
  figures.ResidentKiB = resident * (sysconf(_SC_PAGESIZE) / 1024);
  figures.PeakKiB = usage.ru_maxrss;
#endif
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tavik::capture;
  if (argc < 3) {
    std::fprintf(stderr, "usage: tavikcap-soak SHOWS FPS [--low-memory] [--dir DIR]\n");
    return 64;
  }
  const int shows = std::atoi(argv[1]);
  const double fps = std::atof(argv[2]);
  CaptureOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--low-memory") {
      options.LowMemory = true;
    } else if (arg == "--dir" && i + 1 < argc) {
      options.DataDir = argv[++i];
    } else {
      std::fprintf(stderr, "tavikcap-soak: unknown argument %s\n", arg.c_str());
      return 64;
    }
  }
  std::ifstream file(options.DataDir / tavik::kSongFileName, std::ios::binary);
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (int show = 1; show <= shows; ++show) {
    std::string error;
    const auto song = RenderSong(module, fps, tavik::kFinalPosition, error);
    if (!song) {
      std::fprintf(stderr, "tavikcap-soak: %s\n", error.c_str());
      return 1;
    }
    ShowCapture capture(options);
    std::size_t frames = 0;
    for (const TimerEvent& event : song->Events) {
      capture.Run(event);
      ++frames;
      if (capture.Position() == tavik::kFinalPosition) break;
    }
    const MemoryFigures memory = Memory();
    std::printf("show %d: %zu frames, resident %ld KiB, peak %ld KiB\n", show, frames, memory.ResidentKiB,
                memory.PeakKiB);
    std::fflush(stdout);
  }
  return 0;
}
