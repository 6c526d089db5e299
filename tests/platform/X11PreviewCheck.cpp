// test_platform_x11_preview: a preview's catch-up on a real X server without
// a window manager (run by the X11 test under xvfb-run). Keys go in as a
// desktop sends them (XTEST, through xdotool, to whichever window has the
// focus, the pointer moved off the show's window): End plays the whole show
// off screen to the last position, then Space must pause the show without
// the window being focused again, and Escape end it. Meanwhile a second
// connection counts the top-level windows shown, which must stay one: the
// gauge is drawn in the show's window. Then T shows the timeline strip and
// a click on position 9's cell moves the show there. Exits 0 when every check holds;
// otherwise prints what failed.
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "content/song/XmWriter.h"
#include "platform/SdlPlatform.h"
#include "platform/X11Errors.h"
#include "platform/sound/MidasPlayer.h"
#include "shell/TavikLifeCycle.h"
#include "tests/assets/AssetFixtures.h"

// After the project's headers: X11's macros collide with ordinary names.
#include <X11/Xlib.h>

namespace {

using namespace tavik;
using Clock = std::chrono::steady_clock;

constexpr int32_t kClicked = 9;

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// A silent song of 312 ms rows (20 s a position), long enough for the
// catch-up's gauge to be seen, its last show position four patterns long,
// so that the keys after the move find the show still there.
std::vector<uint8_t> Song() {
  xm::Module song;
  song.Name = "x11 preview";
  song.Channels = 2;
  song.Speed = 4;
  song.Bpm = 32;
  song.Patterns.emplace_back(64, song.Channels);
  song.Patterns.emplace_back(256, song.Channels);
  song.Orders.assign(35, 0);
  song.Orders[kFinalPosition - 1] = 1;
  return xm::WriteModule(song);
}

// The most top-level windows viewable at once while counting, seen through
// a connection of its own.
class WindowCounter {
 public:
  WindowCounter() : FThread([this] { Count(); }) {}
  ~WindowCounter() {
    FStop = true;
    FThread.join();
  }
  void Arm() { FArmed = true; }
  [[nodiscard]] int Most() const { return FMost; }
  [[nodiscard]] int Looks() const { return FLooks; }

 private:
  void Count() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    while (!FStop) {
      if (FArmed) {
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        int viewable = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
          for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                attributes.c_class == InputOutput) {
              ++viewable;
            }
          }
          if (children != nullptr) XFree(children);
        }
        if (viewable > FMost) FMost = viewable;
        ++FLooks;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    XCloseDisplay(display);
  }

  std::atomic<bool> FStop{false};
  std::atomic<bool> FArmed{false};
  std::atomic<int> FMost{0};
  std::atomic<int> FLooks{0};
  std::thread FThread;
};

void Keys(const std::string& keys) {
  const std::string command = "xdotool " + keys;
  Check(std::system(command.c_str()) == 0, command);
}

}  // namespace

int main() {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tavik-x11-preview-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  Write(dir / "Tavik.res", tavik::testing::BuildArchive());
  Write(dir / "RirudIri.xm", Song());

  // The window counter's connection lives on a thread of its own.
  XInitThreads();
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  TolerateLateWakeups();
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "FAILED: SDL video: %s\n", SDL_GetError());
    return 1;
  }
  Check(std::string(SDL_GetCurrentVideoDriver()) == "x11", "the x11 driver");

  enum class TStage : uint8_t { Started, Moving, Pausing, Clicking, Ending };
  TStage stage = TStage::Started;
  Clock::time_point since = Clock::now();
  double moveMs = 0;
  double pauseMs = 0;
  int64_t gauges = 0;
  int mostWindows = 0;
  int looks = 0;
  {
    WindowCounter windows;
    MidasPlayer music;
    SdlPlatformOptions options;
    options.Answers.FullScreen = false;
    options.Answers.LowMemory = false;
    TShowOptions show;
    show.Preview = true;
    TavikLifeCycle* life = nullptr;
    SdlPlatform* platform = nullptr;
    options.OnTimerEvent = [&](int64_t events) {
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - since).count();
      switch (stage) {
        case TStage::Started:
          if (events < 3) return;
          // The show's window is up and the loading window gone.
          windows.Arm();
          Keys("mousemove 0 0 key End");
          stage = TStage::Moving;
          since = Clock::now();
          return;
        case TStage::Moving:
          if (life->Form().Heard().Order == kFinalPosition - 1) {
            moveMs = ms;
            Keys("key space");
            stage = TStage::Pausing;
            since = Clock::now();
            return;
          }
          break;
        case TStage::Pausing:
          if (life->Paused()) {
            pauseMs = ms;
            const strip::TRect cell = strip::CellOf(kClicked);
            Keys("key t getwindowfocus mousemove --window %1 " + std::to_string(cell.X + cell.Width / 2) + " " +
                 std::to_string(cell.Y + cell.Height / 2) + " click 1");
            stage = TStage::Clicking;
            since = Clock::now();
            return;
          }
          break;
        case TStage::Clicking:
          if (life->Form().Heard().Order == kClicked && life->StripShown()) {
            Keys("key Escape");
            stage = TStage::Ending;
            since = Clock::now();
            return;
          }
          break;
        case TStage::Ending: break;
      }
      if (ms > 30000) {
        Check(false, stage == TStage::Moving    ? "End reached the show (no move to the last position)"
                     : stage == TStage::Pausing  ? "Space after the move reached the show without refocusing"
                     : stage == TStage::Clicking ? "T and a click on the strip's cell of position 9 moved the show"
                                                 : "Escape ended the show");
        life->Close();
      }
    };
    SdlPlatform sdl(music, options);
    platform = &sdl;
    TavikLifeCycle lifeCycle(sdl, dir, show);
    life = &lifeCycle;
    lifeCycle.Run(sdl);
    gauges = platform->CatchUpGaugesShown();
    mostWindows = windows.Most();
    looks = windows.Looks();
  }
  SDL_Quit();
  std::filesystem::remove_all(dir);

  std::printf("the move to the last position: %.0f ms, its gauge drawn %lld times; Space acted after %.0f ms; "
              "at most %d top-level window(s) in %d looks\n",
              moveMs, static_cast<long long>(gauges), pauseMs, mostWindows, looks);
  Check(stage == TStage::Ending, "every key reached the show");
  Check(gauges > 0, "the catch-up's gauge was drawn in the show's window");
  Check(looks > 0 && mostWindows == 1, "one top-level window throughout, not " + std::to_string(mostWindows));
  return failures == 0 ? 0 : 1;
}
