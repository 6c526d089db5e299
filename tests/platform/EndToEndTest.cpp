// The real start-up path in process, on the dummy video and audio drivers:
// start menu answered with a synthesised Return, the loading window over a
// small generated archive, the display, the song playing, frames drawn, and
// the end by Escape or by the song reaching its last position; and the same
// path with faults while the show runs and with songs nobody wrote for it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/TavikProgram.h"
#include "tests/Environment.h"
#include "tests/assets/AssetFixtures.h"
#include "tests/platform/OddSongs.h"
#include "tests/platform/SdlTestSupport.h"
#include "content/song/XmWriter.h"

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

  void Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(FPath / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

 private:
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
    test::SetEnv("SDL_VIDEODRIVER", "dummy", false);
    test::SetEnv("SDL_AUDIODRIVER", "dummy", false);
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

// Runs the show in a window with the given memory mode, calls `during`
// after every timer event, and returns the exit code; what the program
// wrote to standard error is left in `errors`.
int RunWindowed(const ShowFolder& folder, bool lowMemory, Seen& seen, std::string& errors,
                const std::function<void(int64_t)>& during) {
  TavikRunOptions options = Observe(folder, seen);
  options.Platform.Answers = {false, lowMemory};
  options.Platform.OnTimerEvent = during;
  ::testing::internal::CaptureStderr();
  const int code = RunTavik(options);
  errors = ::testing::internal::GetCapturedStderr();
  return code;
}

// The show never reads the archive again once loaded: cut short in place
// (as an open file would see it) and then replaced by other bytes, the show
// plays to its end in both modes, the low-memory one decoding in the
// background all along.
TEST_F(EndToEnd, TheArchiveChangedOnDiskAfterLoadingChangesNothing) {
  for (const bool lowMemory : {false, true}) {
    SCOPED_TRACE(lowMemory ? "low-memory mode" : "normal mode");
    ShowFolder folder(FastSong(16));
    Seen seen;
    std::string errors;
    const int code = RunWindowed(folder, lowMemory, seen, errors, [&](int64_t events) {
      if (events == 1) std::filesystem::resize_file(folder.Path() / "Tavik.res", 1000);
      if (events == 2) {
        folder.Write("Tavik.res.new", std::vector<uint8_t>(5000, 0xA5));
        std::filesystem::rename(folder.Path() / "Tavik.res.new", folder.Path() / "Tavik.res");
      }
      if (events == 200'000) test::PushKey(SDLK_ESCAPE, seen.DisplayWindow);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(errors, "");
    EXPECT_GT(seen.DisplayFrames, 20) << "the show played to its end";
  }
}

// Closed by its close box at once, a little later, and well into the show,
// while low-memory decodes are under way: a normal end.
TEST_F(EndToEnd, ClosingTheWindowWhileDecodesRunEndsNormally) {
  for (const int64_t closeAt : {1, 3, 40}) {
    SCOPED_TRACE(closeAt);
    ShowFolder folder(FastSong(16));
    Seen seen;
    std::string errors;
    const int code = RunWindowed(folder, true, seen, errors, [&](int64_t events) {
      if (events == closeAt) test::PushWindowEvent(SDL_WINDOWEVENT_CLOSE, seen.DisplayWindow);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(errors, "");
  }
}

// Hidden (no frame can be drawn) and then shown again, and without focus
// for a while: nothing is presented while hidden, the timer stops without
// focus, and the show picks up again and plays to its end.
TEST_F(EndToEnd, AWindowHiddenOrWithoutFocusComesBackAndTheShowGoesOn) {
  ShowFolder folder(FastSong(16));
  Seen seen;
  std::string errors;
  int framesWhenHidden = -1;
  int framesWhenShown = -1;
  auto focusLostAt = std::chrono::steady_clock::time_point{};
  double inactiveSeconds = 0;
  std::thread viewer;
  const int code = RunWindowed(folder, true, seen, errors, [&](int64_t events) {
    SDL_Window* window = SDL_GetWindowFromID(seen.DisplayWindow);
    if (events == 5) {
      framesWhenHidden = seen.DisplayFrames;
      SDL_HideWindow(window);
    } else if (events == 60) {
      framesWhenShown = seen.DisplayFrames;
      SDL_ShowWindow(window);
    } else if (events == 80) {
      focusLostAt = std::chrono::steady_clock::now();
      test::PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, seen.DisplayWindow);
      viewer = std::thread([id = seen.DisplayWindow] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        test::PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, id);
      });
    } else if (events == 81) {
      inactiveSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - focusLostAt).count();
    } else if (events == 200'000) {
      test::PushKey(SDLK_ESCAPE, seen.DisplayWindow);
    }
  });
  if (viewer.joinable()) viewer.join();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(framesWhenShown, framesWhenHidden) << "nothing presented while hidden";
  EXPECT_GE(inactiveSeconds, 0.25) << "no timer event without focus";
  EXPECT_GT(seen.DisplayFrames, framesWhenShown + 20) << "the show went on to its end";
}

class OddSongShow : public ::testing::TestWithParam<test::OddSong> {
 protected:
  void SetUp() override {
    test::SetEnv("SDL_VIDEODRIVER", "dummy", false);
    test::SetEnv("SDL_AUDIODRIVER", "dummy", false);
  }
};

// Each song plays for a second and a half (a song that ends early starts
// again in that time) until Escape: no error, a normal end.
TEST_P(OddSongShow, PlaysUntilEscape) {
  ShowFolder folder(GetParam().Bytes);
  Seen seen;
  std::string errors;
  auto start = std::chrono::steady_clock::time_point{};
  const int code = RunWindowed(folder, false, seen, errors, [&](int64_t events) {
    if (events == 1) start = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(1500)) {
      test::PushKey(SDLK_ESCAPE, seen.DisplayWindow);
    }
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "");
  EXPECT_GT(seen.DisplayFrames, 10);
}

INSTANTIATE_TEST_SUITE_P(Songs, OddSongShow, ::testing::ValuesIn(test::OddSongs()), [](const auto& test) { return test::TestNameOf(test.param); });

}  // namespace
}  // namespace tavik
