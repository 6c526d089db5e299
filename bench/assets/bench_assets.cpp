// Speed and memory of the asset side, each against a baseline measured in
// the same run:
//
// - LoadNormalMode: loading the default archive in normal mode (29 pictures
//   decoded, on every core) against decoding the same 29 JPEG streams with
//   bare libjpeg on one thread into a throw-away scanline (counter x_bare_decode: the loader's cost
//   beyond the library's own work is the part above 1), and against the
//   same bare decodes writing into freshly allocated pictures that are kept
//   (x_bare_into_pictures: what is left once first touching the pictures'
//   memory is paid on both sides).
// - PeakMemory: the peak resident memory of a fresh child process that
//   loads the archive in each mode (low-memory mode also after every
//   background decode of the show), less that of a child that loads nothing.
// - Dot players: one full frame, all 8480 cells set, for each player, as a
//   multiple of a screen memcpy, with each player's per-pixel reference twin
//   beside it.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>

#include <jpeglib.h>

#include "assets/TavikArchive.h"
#include "assets/TavikAssets.h"
#include "bench/common/MemcpyRatio.h"
#include "content/archive/ShowContent.h"

namespace tavik {
namespace {

struct NoProgress : LoadingProgress {
  void StepLoading(std::string_view) override {}
};

// The default show's archive, generated once and written to a temporary file.
struct DefaultArchive {
  std::vector<uint8_t> Bytes;
  std::filesystem::path Path;
  std::vector<std::vector<uint8_t>> Jpegs;

  DefaultArchive() {
    std::string error;
    auto font = Lettering::Load(kDefaultFontPath, error);
    if (!font) {
      std::cerr << error << "\n";
      std::exit(1);
    }
    Bytes = BuildDefaultArchive(*font);
    Path = std::filesystem::temp_directory_path() / ("tavik-bench-" + std::to_string(::getpid()) + ".res");
    std::FILE* f = std::fopen(Path.c_str(), "wb");
    std::fwrite(Bytes.data(), 1, Bytes.size(), f);
    std::fclose(f);
    MemorySource src(Bytes);
    for (const CatalogueEntry& e : kCatalogue) {
      if (e.Kind == RecordKind::Dot) {
        TDotAnim skip;
        (void)ReadDotRecord(src, skip);
        continue;
      }
      BlobHeader h;
      std::vector<uint8_t> payload;
      (void)ReadBlobHeader(src, h);
      (void)ReadBlobPayload(src, h, payload);
      if (e.Kind == RecordKind::Jpeg) Jpegs.push_back(std::move(payload));
    }
  }
  ~DefaultArchive() { std::filesystem::remove(Path); }
};

DefaultArchive& Archive() {
  static DefaultArchive archive;
  return archive;
}

// Decodes with the loader's settings into one reused scanline: the library's
// work alone, no picture allocated, no conversion. With intoPicture, each
// row goes to its place in a freshly allocated picture instead, so the cost
// of first touching the pictures' memory is counted too.
std::unique_ptr<uint8_t[]> BareDecode(const std::vector<uint8_t>& stream, bool intoPicture) {
  static std::vector<uint8_t> row(640 * 3);
  std::unique_ptr<uint8_t[]> picture;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, stream.data(), static_cast<unsigned long>(stream.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = TRUE;
  cinfo.do_block_smoothing = TRUE;
  jpeg_start_decompress(&cinfo);
  if (intoPicture) picture.reset(new uint8_t[std::size_t{640} * 3 * cinfo.output_height]);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = intoPicture ? picture.get() + std::size_t{640} * 3 * cinfo.output_scanline : row.data();
    jpeg_read_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  benchmark::DoNotOptimize(row.data());
  return picture;
}

void BM_LoadNormalMode(benchmark::State& state) {
  DefaultArchive& archive = Archive();
  std::vector<double> load, bare, bareInto;
  for (auto _ : state) {
    auto start = bench::Clock::now();
    {
      TavikAssets assets;
      NoProgress progress;
      if (assets.LoadAssets(archive.Path, false, progress, static_cast<int32_t>(state.range(0)))) {
        state.SkipWithError("the default archive did not load");
      }
    }
    load.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
    start = bench::Clock::now();
    for (const auto& jpeg : archive.Jpegs) (void)BareDecode(jpeg, false);
    bare.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
    start = bench::Clock::now();
    {
      std::vector<std::unique_ptr<uint8_t[]>> keep;
      for (const auto& jpeg : archive.Jpegs) keep.push_back(BareDecode(jpeg, true));
    }
    bareInto.push_back(std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count());
  }
  const double l = bench::MedianNs(load);
  const double b = bench::MedianNs(bare);
  state.counters["load_ms"] = l;
  state.counters["bare_decode_ms"] = b;
  state.counters["x_bare_decode"] = l / b;
  state.counters["x_bare_into_pictures"] = l / bench::MedianNs(bareInto);
  state.counters["archive_MB"] = static_cast<double>(archive.Bytes.size()) / 1e6;
  state.SetLabel(state.range(0) == 1 ? "one thread, for comparison" : "goal: x_bare_decode <= 1.0");
}
// Argument: the decode threads (0: one per core, as the program loads; 1:
// one picture after the other, for comparison).
BENCHMARK(BM_LoadNormalMode)->Arg(0)->Arg(1)->Iterations(8)->Unit(benchmark::kMillisecond);

enum class MemoryRun { Nothing, Normal, LowMemory, LowMemoryAllDecodes };

// Peak resident kilobytes of a child that does `run` and exits.
long ChildPeakKb(MemoryRun run, const std::filesystem::path& path) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int status = 0;
    if (run != MemoryRun::Nothing) {
      TavikAssets assets;
      NoProgress progress;
      if (assets.LoadAssets(path, run != MemoryRun::Normal, progress)) status = 1;
      if (run == MemoryRun::LowMemoryAllDecodes) {
        for (int32_t n = 1; n <= 23; ++n) {
          for (const CatalogueEntry& e : kCatalogue) {
            if (e.Kind == RecordKind::Jpeg && e.Request == n) assets.StartJpegToRaw(e.Slot);
          }
          // The scenes free the load-time pictures on the way: 20 to 23
          // after request 17's scene, 26 after request 20's.
          if (n == 17) {
            for (int32_t k : {20, 21, 22, 23}) assets.ReleasePicture(k);
          }
          if (n == 20) assets.ReleasePicture(26);
          assets.WaitForDecodes();
        }
      }
    }
    ::_exit(status);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

void BM_PeakMemory(benchmark::State& state) {
  DefaultArchive& archive = Archive();
  long base = 0, normal = 0, low = 0, lowAll = 0;
  for (auto _ : state) {
    base = ChildPeakKb(MemoryRun::Nothing, archive.Path);
    normal = ChildPeakKb(MemoryRun::Normal, archive.Path);
    low = ChildPeakKb(MemoryRun::LowMemory, archive.Path);
    lowAll = ChildPeakKb(MemoryRun::LowMemoryAllDecodes, archive.Path);
  }
  if (base < 0 || normal < 0 || low < 0 || lowAll < 0) state.SkipWithError("a child failed");
  state.counters["normal_MB"] = static_cast<double>(normal - base) / 1024.0;
  state.counters["low_MB"] = static_cast<double>(low - base) / 1024.0;
  state.counters["low_all_decodes_MB"] = static_cast<double>(lowAll - base) / 1024.0;
  state.counters["x_low_of_normal"] = static_cast<double>(low - base) / static_cast<double>(normal - base);
}
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- Dot players --------------------------------------------------------------

struct DotScene {
  TDotPlay Play;
  TDotAnim Anim;
  std::vector<uint32_t> Screen = std::vector<uint32_t>(640 * 480);

  DotScene() {
    Play.SetupDotScreen(640, 480, 32, 2560);
    std::mt19937 rng(3);
    TDotSpriteSet dots;
    TDotSpriteSet red;
    for (int32_t s = 1; s <= 3; ++s) {
      for (TDotSpriteSet* set : {&dots, &red}) {
        TDotSprite& sp = set->Sprite(s);
        sp.Width = 6;
        sp.Height = 6;
        for (uint32_t& p : sp.Pixels) p = (rng() % 5 == 0) ? 0 : (rng() & 0x00FFFFFF);
      }
    }
    Play.SetSprites(dots, red);
    TDotFrame frame;
    for (uint8_t& c : frame.Cells) c = static_cast<uint8_t>(1 + rng() % 3);  // all 8480 cells set
    Anim = TDotAnim(std::vector<TDotFrame>{frame});
    for (uint32_t& p : Screen) p = rng() & 0x00FFFFFF;
  }
};

DotScene& Dots() {
  static DotScene scene;
  return scene;
}

template <dotplay_ref::Mode M, bool Reference>
void BM_DotPlayer(benchmark::State& state) {
  DotScene& d = Dots();
  bench::MeasureAgainstMemcpy(state, [&](std::size_t i) {
    // Alternate the step so the stepping players never settle.
    const auto step = static_cast<uint8_t>(i & 1 ? 127 : 60);
    if constexpr (Reference) {
      dotplay_ref::DrawFrame(d.Play, d.Anim, d.Screen.data(), 0, M, step);
    } else {
      switch (M) {
        case dotplay_ref::Mode::Opaque: d.Play.DrawDotFrameOpaque(d.Anim, d.Screen.data(), 0); break;
        case dotplay_ref::Mode::Transparent: d.Play.DrawDotFrame(d.Anim, d.Screen.data(), 0); break;
        case dotplay_ref::Mode::Punch: d.Play.PunchDotFrame(d.Anim, d.Screen.data(), 0); break;
        case dotplay_ref::Mode::Step: d.Play.FadeDotFrame(d.Anim, d.Screen.data(), 0, step); break;
        case dotplay_ref::Mode::StepAll: d.Play.FadeRedDotFrame(d.Anim, d.Screen.data(), 0, step); break;
      }
    }
    benchmark::DoNotOptimize(d.Screen.data());
  });
}

using dotplay_ref::Mode;
BENCHMARK(BM_DotPlayer<Mode::Opaque, false>)->Name("DrawDotFrameOpaque");
BENCHMARK(BM_DotPlayer<Mode::Opaque, true>)->Name("DrawDotFrameOpaque/reference");
BENCHMARK(BM_DotPlayer<Mode::Transparent, false>)->Name("DrawDotFrame");
BENCHMARK(BM_DotPlayer<Mode::Transparent, true>)->Name("DrawDotFrame/reference");
BENCHMARK(BM_DotPlayer<Mode::Punch, false>)->Name("PunchDotFrame");
BENCHMARK(BM_DotPlayer<Mode::Punch, true>)->Name("PunchDotFrame/reference");
BENCHMARK(BM_DotPlayer<Mode::Step, false>)->Name("FadeDotFrame");
BENCHMARK(BM_DotPlayer<Mode::Step, true>)->Name("FadeDotFrame/reference");
BENCHMARK(BM_DotPlayer<Mode::StepAll, false>)->Name("FadeRedDotFrame");
BENCHMARK(BM_DotPlayer<Mode::StepAll, true>)->Name("FadeRedDotFrame/reference");

}  // namespace
}  // namespace tavik

int main(int argc, char** argv) {
  // A freed picture-sized block would raise glibc's mmap threshold and come
  // back to the next load already faulted in. The program loads once, into
  // fresh pages; a fixed threshold keeps every iteration like that.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
