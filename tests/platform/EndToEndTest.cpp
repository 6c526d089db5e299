// The real start-up path in process, on the dummy video and audio drivers:
// start menu answered with a synthesised Return, the loading window over a
// small generated archive, the display, the song playing, frames drawn, and
// the end by Escape or by the song reaching its last position.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/TavikProgram.h"
#include "tests/assets/AssetFixtures.h"
#include "tests/platform/SdlTestSupport.h"
#include "tools/songgen/XmWriter.h"

namespace tavik {
namespace {

// A folder holding "Tavik.res" and "RirudIri.xm", removed afterwards.
class ShowFolder {
 public:
  explicit ShowFolder(const std::vector<uint8_t>& song) {
    FPath = std::filesystem::temp_directory_path() /
            ("tavik-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++FCount));
    std::filesystem::create_directories(FPath);
    Write("Tavik.res", testing::BuildArchive());
    Write("RirudIri.xm", song);
  }
  ~ShowFolder() { std::filesystem::remove_all(FPath); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(FPath / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static inline int FCount = 0;
  std::filesystem::path FPath;
};

// A silent song of 35 order positions, each a pattern of rowsPerPattern
// rows, at the fastest tempo the format has (one tick per row at 255 BPM:
// about 9.8 ms a row).
std::vector<uint8_t> FastSong(int rowsPerPattern) {
  xm::Module song;
  song.Name = "e2e";
  song.Channels = 2;
  song.Speed = 1;
  song.Bpm = 255;
  song.Patterns.emplace_back(rowsPerPattern, song.Channels);
  song.Orders.assign(35, 0);
  return xm::WriteModule(song);
}

struct Seen {
  int MenuFrames = 0;
  int LoadingFrames = 0;
  int DisplayFrames = 0;
  int TimerEvents = 0;
  uint32_t DisplayWindow = 0;
  int DisplayWidth = 0;
  int DisplayHeight = 0;
};

TavikRunOptions Observe(const ShowFolder& folder, Seen& seen) {
  TavikRunOptions options;
  options.DataDir = folder.Path();
  options.Platform.TotalPhysicalMemory = [] { return uint64_t{8} << 30; };
  options.Platform.OnFrame = [&seen](const DialogFrame& frame) {
    if (frame.Name == "start menu") {
      // The viewer picks the window and confirms.
      if (seen.MenuFrames++ == 0) {
        test::PushKey(SDLK_DOWN, frame.WindowId);
        test::PushKey(SDLK_RETURN, frame.WindowId);
      }
    } else if (frame.Name == "loading") {
      ++seen.LoadingFrames;
    } else if (frame.Name == "display") {
      ++seen.DisplayFrames;
      seen.DisplayWindow = frame.WindowId;
      seen.DisplayWidth = frame.Width;
      seen.DisplayHeight = frame.Height;
    }
  };
  return options;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
  }
};

TEST_F(EndToEnd, StartsDrawsFramesAndEndsOnEscape) {
  ShowFolder folder(FastSong(64));
  Seen seen;
  TavikRunOptions options = Observe(folder, seen);
  options.Platform.OnTimerEvent = [&seen](int64_t events) {
    seen.TimerEvents = static_cast<int>(events);
    if (seen.DisplayFrames == 10) test::PushKey(SDLK_ESCAPE, seen.DisplayWindow);
  };
  EXPECT_EQ(RunTavik(options), 0);
  EXPECT_EQ(seen.MenuFrames, 1);
  // Shown, the maximum set, then one step per picture and dot record.
  EXPECT_EQ(seen.LoadingFrames, 2 + kLoadingSteps);
  EXPECT_EQ(seen.DisplayFrames, 10) << "Escape ends the show before another frame";
  EXPECT_GE(seen.TimerEvents, 10);
  EXPECT_EQ(seen.DisplayWidth, 640);
  EXPECT_EQ(seen.DisplayHeight, 480);
}

// The command line's answers: no start menu, the rest as before.
TEST_F(EndToEnd, AnswersGivenBeforehandSkipTheMenu) {
  ShowFolder folder(FastSong(64));
  Seen seen;
  TavikRunOptions options = Observe(folder, seen);
  options.Platform.Answers = {false, true};
  options.Platform.OnTimerEvent = [&seen](int64_t) {
    if (seen.DisplayFrames == 5) test::PushKey(SDLK_ESCAPE, seen.DisplayWindow);
  };
  EXPECT_EQ(RunTavik(options), 0);
  EXPECT_EQ(seen.MenuFrames, 0);
  EXPECT_EQ(seen.LoadingFrames, 2 + kLoadingSteps);
  EXPECT_EQ(seen.DisplayFrames, 5);
}

TEST_F(EndToEnd, EndsByItselfWhenTheSongReachesPosition34) {
  // Eight-row patterns: position 34 is seen (four rows late) after about
  // 35 * 8 rows of 9.8 ms.
  ShowFolder folder(FastSong(8));
  Seen seen;
  TavikRunOptions options = Observe(folder, seen);
  options.Platform.OnTimerEvent = [&seen](int64_t events) {
    seen.TimerEvents = static_cast<int>(events);
    // A safety net: the song would have ended long before.
    if (events == 200'000) test::PushKey(SDLK_ESCAPE, seen.DisplayWindow);
  };
  EXPECT_EQ(RunTavik(options), 0);
  EXPECT_LT(seen.TimerEvents, 200'000);
  EXPECT_GT(seen.DisplayFrames, 20);
}

}  // namespace
}  // namespace tavik
