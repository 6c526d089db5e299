// The SDL platform under the dummy video driver: the start menu answered by
// synthesised input, the loading window read back pixel by pixel, the
// display, message boxes and the message loop with its frame timer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/SdlPlatform.h"
#include "platform/TavikLoad.h"
#include "platform/TavikStartMenu.h"
#include "system/System.h"
#include "tests/platform/SdlTestSupport.h"

namespace tavik {
namespace {

using test::PushKey;
using test::PushWindowEvent;

class Platform : public test::SdlTest {
 protected:
  // A member of the fixture, so it outlasts each platform that a test body builds on it.
  test::SilentMusic FMusic;
};

// The menu answered on its first frame with the given input.
struct MenuRun {
  bool FullScreen = false;
  bool LowMemory = false;
  int Frames = 0;
};

// Runs one menu from start to end. The answer is a callable taking the window's id, because input
// can only be addressed to the menu once its window exists, and that is first known inside the
// frame hook. The two results come back by different ways: full screen as the return value, low
// memory through the reference argument.
template <typename Answer>
MenuRun RunMenu(uint64_t memory, Answer answer) {
  MenuRun run;
  test::SilentMusic music;
  SdlPlatformOptions options;
  options.TotalPhysicalMemory = [memory] { return memory; };
  options.OnFrame = [&](const DialogFrame& frame) {
    // A failed ASSERT here leaves only the hook, not the test, so on a wrong frame no answer is
    // pushed.
    ASSERT_EQ(frame.Name, "start menu");
    EXPECT_EQ(frame.Width, startmenu::kClientWidth);
    EXPECT_EQ(frame.Height, startmenu::kClientHeight);
    // The counter is tested and raised in one step, so the input goes in on frame 0 only; later
    // frames are just counted.
    if (run.Frames++ == 0) answer(frame.WindowId);
  };
  SdlPlatform platform(music, options);
  run.FullScreen = platform.RunStartMenu(run.LowMemory);
  return run;
}

TEST_F(Platform, StartMenuPresetsLowMemoryBelow65MiBAndTheCloseBoxActsAsOk) {
  struct Case {
    uint64_t Bytes;
    bool LowMemory;
  };
  // The limit is 65 * 1024 * 1024 = 68,157,440 bytes and belongs to the upper side: exactly that
  // much memory leaves the box clear, one byte less sets it.
  const Case cases[] = {
      {68'157'439, true},   // one byte below 65 MiB
      {68'157'440, false},  // exactly 65 MiB
      {16ull << 20, true},
      {uint64_t{24} << 30, false},
  };
  for (const Case& c : cases) {
    const MenuRun run =
        RunMenu(c.Bytes, [](uint32_t id) { PushWindowEvent(SDL_WINDOWEVENT_CLOSE, id); });
    EXPECT_EQ(run.LowMemory, c.LowMemory) << c.Bytes;
    EXPECT_TRUE(run.FullScreen) << "item 0 is selected at the start";
    // The event is pushed during the first frame, so a few frames may still be drawn before the
    // menu takes it, but no more than three in all.
    EXPECT_LE(run.Frames, 3) << "the close box ends the menu at once";
  }
  // Dear ImGui by default saves its settings as imgui.ini in the working directory, which is where
  // this relative path looks.
  EXPECT_FALSE(std::filesystem::exists("imgui.ini")) << "no settings file";
}

TEST_F(Platform, StartMenuKeys) {
  struct Case {
    const char* Name;
    std::vector<SDL_Keycode> Keys;
    bool FullScreen;
    bool LowMemory;  // from a preset of false
  };
  // The memory is 1 GiB in each case, well over the 65 MiB limit, so the box starts clear and only
  // the space key can set it. The left key between two spaces, and the down key after them, show
  // that moving the selection does not touch the box.
  const Case cases[] = {
      {"Return alone", {SDLK_RETURN}, true, false},
      {"down picks the window", {SDLK_DOWN, SDLK_RETURN}, false, false},
      {"right, then up again", {SDLK_RIGHT, SDLK_UP, SDLK_KP_ENTER}, true, false},
      {"space toggles the box", {SDLK_SPACE, SDLK_RETURN}, true, true},
      {"twice is off again", {SDLK_SPACE, SDLK_LEFT, SDLK_SPACE, SDLK_DOWN, SDLK_RETURN}, false,
       false},
      {"Escape is no answer", {SDLK_ESCAPE, SDLK_DOWN, SDLK_RETURN}, false, false},
  };
  for (const Case& c : cases) {
    // The whole sequence is queued during one frame, so the menu has to take the keys in order and
    // lose none, even when several wait at once.
    const MenuRun run = RunMenu(uint64_t{1} << 30, [&](uint32_t id) {
      for (SDL_Keycode key : c.Keys) PushKey(key, id);
    });
    EXPECT_EQ(run.FullScreen, c.FullScreen) << c.Name;
    EXPECT_EQ(run.LowMemory, c.LowMemory) << c.Name;
  }
}

// Answers from the command line skip the menu; a question left open takes
// the menu's pre-set.
TEST_F(Platform, StartMenuAnsweredBeforehandIsNotShown) {
  struct Case {
    const char* name;
    StartAnswers given;
    uint64_t memory;
    bool fullScreen;
    bool lowMemory;
  };
  // The answers are given as window first, memory second, and {} leaves a question open. 32 MiB
  // lies under the 65 MiB limit and would pre-set low memory, 8 GiB would not; so the second case
  // shows a given answer winning over the pre-set, and the open ones show the pre-set filling in.
  // An open window question gives full screen.
  const Case cases[] = {
      {"both", {false, true}, uint64_t{8} << 30, false, true},
      {"both, against the preset", {true, false}, 32ull << 20, true, false},
      {"window only, big machine", {false, {}}, uint64_t{8} << 30, false, false},
      {"window only, small machine", {false, {}}, 32ull << 20, false, true},
      {"memory only", {{}, false}, 32ull << 20, true, false},
  };
  for (const Case& c : cases) {
    SdlPlatformOptions options;
    options.TotalPhysicalMemory = [&c] { return c.memory; };
    options.Answers = c.given;
    int frames = 0;
    options.OnFrame = [&frames](const DialogFrame&) { ++frames; };
    SdlPlatform platform(FMusic, options);
    // Starts as the opposite of the expected value, so a call that leaves the argument unwritten
    // fails the test.
    bool lowMemory = !c.lowMemory;
    EXPECT_EQ(platform.RunStartMenu(lowMemory), c.fullScreen) << c.name;
    EXPECT_EQ(lowMemory, c.lowMemory) << c.name;
    EXPECT_EQ(frames, 0) << c.name << ": no menu shown";
  }
}

// Counts a box of pixels by colour class.
struct Bounds {
  // The minima start above and the maxima below every pixel position, so the first Add sets all
  // four. With no pixel added MinX stays greater than MaxX, and a loop from one to the other runs
  // zero times.
  int MinX = 1 << 30, MinY = 1 << 30, MaxX = -1, MaxY = -1, Count = 0;
  void Add(int x, int y) {
    MinX = std::min(MinX, x);
    MinY = std::min(MinY, y);
    MaxX = std::max(MaxX, x);
    MaxY = std::max(MaxY, y);
    ++Count;
  }
};

TEST_F(Platform, LoadingGaugeEndsAt41Of43WithTheTitleInRedOverItsShadow) {
  std::vector<uint32_t> last;
  int frames = 0;
  SdlPlatformOptions options;
  options.OnFrame = [&](const DialogFrame& frame) {
    ASSERT_EQ(frame.Name, "loading");
    ASSERT_EQ(frame.Width, loading::kClientWidth);
    ASSERT_EQ(frame.Height, loading::kClientHeight);
    // Each frame overwrites the last one, so after the steps this holds the picture of the final
    // gauge position.
    last = ReadRendererPixels(frame.Renderer, frame.Width, frame.Height);
    ++frames;
  };
  SdlPlatform platform(FMusic, options);
  // Steps before the window exists, and after it is gone, do nothing.
  platform.StepLoading("");
  platform.ShowLoadingWindow();
  EXPECT_EQ(frames, 1) << "painted when shown";
  platform.SetLoadingMax(43);
  // What the archive loader does: one step per picture and dot record.
  for (int record = 0; record < 41; ++record) platform.StepLoading("");
  EXPECT_EQ(platform.LastLoadingGauge(), (LoadingGauge{41, 43}));
  // Copied before the window closes, so nothing painted later can change what is examined below.
  const std::vector<uint32_t> shown = last;
  platform.CloseLoadingWindow();
  platform.StepLoading("");
  EXPECT_EQ(platform.LastLoadingGauge(), (LoadingGauge{41, 43})) << "as it closed";
  // Must hold before the lookups below, which index the picture without a bounds check.
  ASSERT_EQ(shown.size(), size_t{loading::kClientWidth * loading::kClientHeight});

  // Pixels lie row by row from the top left, each as 0xRRGGBB.
  const auto at = [&](int x, int y) { return shown[size_t(y * loading::kClientWidth + x)]; };
  // A row of the gauge above its percentage: border, 375 * 41 / 43 = 357
  // red pixels, then the white rest.
  const int row = loading::kGaugeTop + 2;
  // The frame's two border columns are 0 and 376, which leaves columns 1 to 375 for the bar.
  EXPECT_EQ(at(0, row), 0x000000u);
  EXPECT_EQ(at(376, row), 0x000000u);
  int red = 0;
  while (1 + red < 376 && at(1 + red, row) == 0xFF0000u) ++red;
  // 375 * 41 = 15,375, and divided by 43 that is 357.56, cut down to 357. Rounding to the nearest
  // pixel would give 358 and fail here.
  EXPECT_EQ(red, 357);
  for (int x = 1 + red; x < 376; ++x) ASSERT_EQ(at(x, row), 0xFFFFFFu) << x;
  for (int y = loading::kGaugeTop; y < loading::kClientHeight; ++y) {
    EXPECT_EQ(at(0, y), 0x000000u) << "border at row " << y;
  }

  // The title: pure red glyphs with a black copy one pixel right and down,
  // so the shadow shows along the bottom and right edges.
  Bounds redText, blackText;
  // Stops above the gauge, whose red bar and black border would otherwise be counted as title and
  // shadow.
  for (int y = 30; y < loading::kGaugeTop; ++y) {
    for (int x = 0; x < loading::kClientWidth; ++x) {
      const uint32_t p = at(x, y);
      // Only the pure colours count; the blended pixels at a letter's antialiased edge fall in
      // neither class.
      if (p == 0xFF0000u) redText.Add(x, y);
      if (p == 0x000000u) blackText.Add(x, y);
    }
  }
  EXPECT_GT(redText.Count, 400);
  EXPECT_GT(blackText.Count, 60);
  // Under-right of every fully red pixel lies the shadow: red or black, but
  // no trace of the grey face (green and blue near zero).
  int unshadowed = 0;
  for (int y = redText.MinY; y <= redText.MaxY; ++y) {
    for (int x = redText.MinX; x <= redText.MaxX; ++x) {
      if (at(x, y) != 0xFF0000u) continue;
      // The row below is still inside the picture: the scan above ended before the gauge's first
      // row, so y + 1 is at most that row.
      const uint32_t below = at(x + 1, y + 1);
      // Looks at green and blue only, since red may have any value where letter and shadow blend.
      // 0x280000 passes, while a grey such as 0xC0C0C0 has 192 in both and is counted. The limit
      // of 40 leaves room for antialiasing.
      if (((below >> 8) & 0xFF) > 40 || (below & 0xFF) > 40) ++unshadowed;
    }
  }
  EXPECT_EQ(unshadowed, 0);
  EXPECT_EQ(blackText.MaxX, redText.MaxX + 1) << "the shadow reaches one pixel further right";
  EXPECT_GE(redText.MinY, loading::kTextTop);
  // Centred across the window.
  EXPECT_LE(std::abs((redText.MinX) - (loading::kClientWidth - 1 - redText.MaxX)), 3);
}

// Unless a test says otherwise, the pre-set asks the machine itself.
TEST(SdlPlatformOptions, DefaultMemoryQueryAsksTheMachine) {
  const SdlPlatformOptions options;
  ASSERT_TRUE(options.TotalPhysicalMemory);
  EXPECT_EQ(options.TotalPhysicalMemory(), sys::TotalPhysicalMemory());
  EXPECT_GT(sys::TotalPhysicalMemory(), 0u);
}

// Progress past the maximum fills the bar, negative progress leaves it empty, and a maximum of 0,
// by which nothing can be divided, also gives an empty bar.
TEST(GaugeBarWidth, HoldsOutOfRangeProgressToTheEnds) {
  EXPECT_EQ(GaugeBarWidth({41, 43}, 375), 357);
  EXPECT_EQ(GaugeBarWidth({43, 43}, 375), 375);
  EXPECT_EQ(GaugeBarWidth({50, 43}, 375), 375);
  EXPECT_EQ(GaugeBarWidth({-1, 43}, 375), 0);
  EXPECT_EQ(GaugeBarWidth({5, 0}, 375), 0);
}

TEST_F(Platform, DisplayShowsTheWordsAsTheyAreAndCanDrawFollowsTheWindow) {
  std::vector<uint32_t> seen;
  SdlPlatformOptions options;
  options.OnFrame = [&](const DialogFrame& frame) {
    ASSERT_EQ(frame.Name, "display");
    seen = ReadFramePixels(frame);
  };
  SdlPlatform platform(FMusic, options);
  // Taken before the window exists and used throughout, so the same target has to work across the
  // window's creation.
  PresentTarget& display = *platform.DisplayHandle();
  // The order matters: without a window a surface is refused with its own code, and CanDraw stays
  // false until both the window and a 32-bit surface are there.
  EXPECT_EQ(display.CreateSurface(640, 480, 32), kSurfaceNoWindow);
  EXPECT_FALSE(platform.CanDraw()) << "not initialised";

  platform.SetFullScreen(false);
  ASSERT_TRUE(platform.ShowMainWindow());
  int w = 0, h = 0;
  SDL_GetWindowSize(platform.MainWindow(), &w, &h);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  EXPECT_STREQ(SDL_GetWindowTitle(platform.MainWindow()), "Tavik");
  EXPECT_EQ(SDL_GetWindowFlags(platform.MainWindow()) & SDL_WINDOW_RESIZABLE, 0u);
  EXPECT_EQ(display.CreateSurface(640, 480, 24), kSurfaceBadGeometry);
  EXPECT_FALSE(platform.CanDraw());
  ASSERT_EQ(display.CreateSurface(640, 480, 32), 0);
  EXPECT_TRUE(platform.CanDraw());

  // Byte 3 of a word is not significant and must not leak into the picture.
  std::vector<uint32_t> frame(640 * 480);
  for (size_t i = 0; i < frame.size(); ++i) {
    // The multiplier is odd, so the low 24 bits differ for all 307,200 words and a moved or
    // swapped pixel shows up. For i = 1 the product is 0x9E3779B1, the word becomes 0xAB3779B1,
    // and the picture must read 0x3779B1.
    frame[i] = (static_cast<uint32_t>(i * 2654435761u) & 0x00FFFFFFu) | 0xAB000000u;
  }
  EXPECT_TRUE(display.PresentFrame(frame.data()));
  ASSERT_EQ(seen.size(), frame.size());
  // ASSERT stops at the first wrong pixel instead of reporting each of them.
  for (size_t i = 0; i < frame.size(); ++i) ASSERT_EQ(seen[i], frame[i] & 0x00FFFFFFu) << i;

  SDL_HideWindow(platform.MainWindow());
  EXPECT_FALSE(platform.CanDraw()) << "hidden";
  SDL_ShowWindow(platform.MainWindow());
  EXPECT_TRUE(platform.CanDraw());
  platform.CloseMainWindow();
  EXPECT_FALSE(platform.CanDraw());
}

// A preview's notice: over the frame's top left, on whichever path the
// display took, and gone again when emptied; the strip likewise at the
// bottom.
TEST_F(Platform, ANoticeLiesOverTheFramesTopLeftUntilItIsEmptied) {
  std::vector<uint32_t> seen;
  SdlPlatformOptions options;
  options.OnFrame = [&](const DialogFrame& frame) { seen = ReadFramePixels(frame); };
  SdlPlatform platform(FMusic, options);
  platform.SetFullScreen(false);
  ASSERT_TRUE(platform.ShowMainWindow());
  PresentTarget& display = *platform.DisplayHandle();
  ASSERT_EQ(display.CreateSurface(640, 480, 32), 0);
  const std::vector<uint32_t> frame(640 * 480, 0x00123456u);
  platform.ShowNotice("Resource (jpeg) load error");
  ASSERT_TRUE(display.PresentFrame(frame.data()));
  ASSERT_EQ(seen.size(), frame.size());
  EXPECT_NE(seen[2 * 640 + 2], frame[0]) << "the panel's corner";
  EXPECT_EQ(seen[470 * 640 + 630], frame[0]) << "the rest of the frame";
  platform.ShowNotice("");
  ASSERT_TRUE(display.PresentFrame(frame.data()));
  EXPECT_EQ(seen, frame);

  // The timeline strip along the bottom, the frame itself untouched.
  TTimelineStrip strip;
  platform.ShowStrip(&strip);
  const std::vector<uint32_t> before = frame;
  ASSERT_TRUE(display.PresentFrame(frame.data()));
  EXPECT_EQ(frame, before);
  EXPECT_NE(seen[static_cast<size_t>(strip::kTop + 1) * 640 + 320], frame[0]) << "the strip";
  EXPECT_EQ(seen[static_cast<size_t>(strip::kTop - 1) * 640 + 320], frame[0]) << "above it";
  platform.ShowStrip(nullptr);
  ASSERT_TRUE(display.PresentFrame(frame.data()));
  EXPECT_EQ(seen, frame);
  platform.CloseMainWindow();
}

// A catch-up's gauge, once the catch-up has lasted long enough to be seen:
// the frame shown last again with the gauge over it (whatever the screen
// buffer holds meanwhile), and no gauge once it ends.
TEST_F(Platform, ACatchUpsGaugeLiesOverTheFrameShownLast) {
  std::vector<uint32_t> seen;
  int shown = 0;
  SdlPlatformOptions options;
  options.OnFrame = [&](const DialogFrame& frame) {
    seen = ReadFramePixels(frame);
    ++shown;
  };
  SdlPlatform platform(FMusic, options);
  platform.SetFullScreen(false);
  ASSERT_TRUE(platform.ShowMainWindow());
  PresentTarget& display = *platform.DisplayHandle();
  ASSERT_EQ(display.CreateSurface(640, 480, 32), 0);
  std::vector<uint32_t> frame(640 * 480, 0x00123456u);
  ASSERT_TRUE(display.PresentFrame(frame.data()));
  const std::vector<uint32_t> last = seen;

  platform.ShowCatchUp("Playing to position 3, row 0", 0, 50);
  std::fill(frame.begin(), frame.end(), 0x00FFFFFFu);  // the replay draws
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  platform.ShowCatchUp("Playing to position 3, row 0", 25, 50);
  ASSERT_EQ(shown, 2);
  EXPECT_EQ(platform.CatchUpGaugesShown(), 1);
  ASSERT_EQ(seen.size(), last.size());
  EXPECT_EQ(seen[10 * 640 + 10], last[10 * 640 + 10]) << "the frame shown last, not the replay's";
  const auto changed = std::count_if(seen.begin(), seen.end(), [&](uint32_t p) { return p != last[0]; });
  EXPECT_GT(changed, 320 * 20) << "the gauge over it";
  platform.EndCatchUp();
  ASSERT_TRUE(display.PresentFrame(frame.data()));
  EXPECT_EQ(seen, frame);
  platform.CloseMainWindow();
}

TEST_F(Platform, FullScreenCoversTheDesktopAndHidesTheCursorWhenAsked) {
  SdlPlatform platform(FMusic);
  platform.SetFullScreen(true);
  platform.ShowCursor(false);
  ASSERT_TRUE(platform.ShowMainWindow());
  EXPECT_NE(SDL_GetWindowFlags(platform.MainWindow()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
  // SDL_QUERY returns the cursor's state without changing it.
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  ASSERT_EQ(platform.DisplayHandle()->CreateSurface(640, 480, 32), 0);
  std::vector<uint32_t> frame(640 * 480, 0x123456);
  EXPECT_TRUE(platform.DisplayHandle()->PresentFrame(frame.data()));
  platform.ShowCursor(true);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(Platform, MessagesGoToStandardErrorAsOneLineWhereNoBoxCanShow) {
  SdlPlatform platform(FMusic);
  ::testing::internal::CaptureStderr();
  platform.ShowErrorBox("Cannot open Tavik.res");
  platform.ShowMessage("DIB screen create error! Code: 3");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Cannot open Tavik.res\nDIB screen create error! Code: 3\n");
}

TEST_F(Platform, HaltEndsTheProcessWithItsCode) {
  // This style starts the test program afresh for each death test instead of only forking, which
  // matters where threads may be running. Halt runs in that child process, so the platform here
  // survives the first check and can be used for the second.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SdlPlatform platform(FMusic);
  EXPECT_EXIT(platform.Halt(2), ::testing::ExitedWithCode(2), "");
  EXPECT_EXIT(platform.Halt(0), ::testing::ExitedWithCode(0), "");
}

// A main form that records what the loop raises and closes on Escape.
class RecordingForm : public MainFormEvents {
 public:
  // The lag is stored before the hook runs, so a hook that reads Lags.size() counts the event it
  // is in.
  void TimerEvent(int32_t lagCount) override {
    Lags.push_back(lagCount);
    if (OnTimer) OnTimer();
  }
  void KeyDown(int32_t key) override {
    Keys.push_back(key);
    if (key == 27) Close();
  }
  // Only sets the flag; ending is up to the message loop, which has to ask Closed().
  void Close() override { FClosed = true; }
  bool Closed() const override { return FClosed; }
  std::vector<int32_t> Lags;
  std::vector<int32_t> Keys;
  std::function<void()> OnTimer;

 private:
  bool FClosed = false;
};

TEST_F(Platform, MessageLoopRunsTimerEventsUntilEscapeAndPassesOtherKeys) {
  SdlPlatformOptions options;
  // The options are handed over when the platform is built, so the hook cannot name the platform
  // itself. The pointer is filled in before the loop runs, and the hook is called only from there.
  SdlPlatform* self = nullptr;
  options.OnTimerEvent = [&](int64_t events) {
    // A few frames in, the viewer types "a", then Escape.
    if (events == 5) {
      PushKey(SDLK_a, SDL_GetWindowID(self->MainWindow()));
      PushKey(SDLK_ESCAPE, SDL_GetWindowID(self->MainWindow()));
    }
  };
  SdlPlatform platform(FMusic, options);
  self = &platform;
  ASSERT_TRUE(platform.ShowMainWindow());
  ASSERT_EQ(platform.DisplayHandle()->CreateSurface(640, 480, 32), 0);
  RecordingForm form;
  platform.EnableTimer(true);
  const auto start = std::chrono::steady_clock::now();
  platform.RunMessageLoop(form);
  const auto wall = std::chrono::steady_clock::now() - start;
  // SDLK_a is the lower-case code 97, but the form receives 65, the key code of the letter. Escape
  // arrives as 27, on which the form closes itself.
  EXPECT_EQ(form.Keys, (std::vector<int32_t>{'A', 27}));
  EXPECT_EQ(form.Lags.size(), 5u) << "no timer event after the close";
  int64_t total = 0;
  for (int32_t lag : form.Lags) {
    EXPECT_GE(lag, 1);
    total += lag;
  }
  // Each lag is at least 1 ms, and together they may not exceed the time the loop really took, so
  // no stretch of time is reported twice.
  EXPECT_LE(total, std::chrono::duration_cast<std::chrono::milliseconds>(wall).count());
}

TEST_F(Platform, MessageLoopEndsOnTheCloseBox) {
  SdlPlatform platform(FMusic);
  ASSERT_TRUE(platform.ShowMainWindow());
  // Queued before the loop starts, so the loop must take waiting events before its first timer
  // event; that is why no lag may be recorded although the timer is on.
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE, SDL_GetWindowID(platform.MainWindow()));
  RecordingForm form;
  platform.EnableTimer(true);
  platform.RunMessageLoop(form);
  EXPECT_TRUE(form.Closed());
  EXPECT_TRUE(form.Lags.empty());
}

// SDL by default posts a quit when the last window closes, so one from an earlier window can still
// be waiting in the queue. If the loop took it as its end, fewer than three timer events would be
// counted.
TEST_F(Platform, AQuitLeftOverFromAClosedFormDoesNotEndTheShow) {
  SdlPlatform platform(FMusic);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  ASSERT_TRUE(platform.ShowMainWindow());
  RecordingForm form;
  form.OnTimer = [&] {
    if (form.Lags.size() == 3) form.Close();
  };
  platform.EnableTimer(true);
  platform.RunMessageLoop(form);
  EXPECT_EQ(form.Lags.size(), 3u);
}

TEST_F(Platform, NoTimerEventsWhileTheWindowHasNoFocus) {
  SdlPlatform platform(FMusic);
  ASSERT_TRUE(platform.ShowMainWindow());
  const uint32_t id = SDL_GetWindowID(platform.MainWindow());
  // Another window in front from the start; focus comes back after a while.
  PushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST, id);
  // Written by the viewer's thread and read in the loop's, hence atomic.
  std::atomic<bool> regained{false};
  std::thread viewer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Set before the event is pushed; the other way round, the loop could wake and run a timer
    // event while this still reads false.
    regained = true;
    PushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED, id);
  });
  RecordingForm form;
  form.OnTimer = [&] {
    ASSERT_TRUE(regained) << "a timer event while inactive";
    if (form.Lags.size() == 3) form.Close();
  };
  platform.EnableTimer(true);
  platform.RunMessageLoop(form);
  // Joined before the ASSERT below, which returns from the test on failure: destroying a thread
  // that is still joinable ends the whole process.
  viewer.join();
  ASSERT_EQ(form.Lags.size(), 3u);
  // The clock restarted at re-activation: the inactive stretch is not in it.
  EXPECT_LT(form.Lags[0], 150);
}

// Letters come out as their capitals and digits as themselves. The arrow and function keys cannot
// be passed through as they are, because SDL marks their codes with a high bit, so they need a
// translation of their own.
TEST(VirtualKeyFromSdl, MapsToTheKeyCodesTheFormExpects) {
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_ESCAPE), 27);
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_q), 'Q');
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_7), '7');
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_RETURN), 13);
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_LEFT), 37);
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_DOWN), 40);
  EXPECT_EQ(VirtualKeyFromSdl(SDLK_F1), 112);
}

}  // namespace
}  // namespace tavik
