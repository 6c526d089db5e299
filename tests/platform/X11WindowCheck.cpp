// test_platform_x11_helper [SCREENSHOT_DIR]: the platform's windows on a real X
// server (run by the X11 test under xvfb). Exits 0 when every check holds;
// otherwise prints what failed. With a folder given, each window's first
// frame is saved there as a BMP for looking at.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <vector>

#include "platform/SdlPlatform.h"
#include "platform/TavikLoad.h"
#include "platform/TavikStartMenu.h"
#include "tests/platform/SdlTestSupport.h"

namespace {

using namespace tavik;

int failures = 0;

void Check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    ++failures;
  }
}

// True when a shared object whose path contains name is mapped into this
// process.
bool Mapped(const std::string& name) {
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) found = std::string(line).find(name) != std::string::npos;
  std::fclose(maps);
  return found;
}

void Save(const DialogFrame& frame, const std::string& dir) {
  if (dir.empty()) return;
  std::vector<uint32_t> pixels = ReadFramePixels(frame);
  if (pixels.empty()) return;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      pixels.data(), frame.Width, frame.Height, 32, frame.Width * 4, SDL_PIXELFORMAT_XRGB8888);
  const std::string path = dir + "/" + std::string(frame.Name) + ".bmp";
  SDL_SaveBMP(surface, path.c_str());
  SDL_FreeSurface(surface);
}

void CheckWindow(SDL_Window* window, int width, int height, const std::string& what) {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window, &w, &h);
  Check(w == width && h == height, what + ": client " + std::to_string(w) + "x" + std::to_string(h));
  Check(std::string(SDL_GetWindowTitle(window)) == "Tavik", what + ": caption");
  Check((SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) == 0, what + ": fixed size");
}

// What the X server shows, grabbed by ffmpeg: the picture's height fills
// the screen, its width follows the aspect, black bars at the sides. The
// screen's centre is left out: the virtual server may paint its pointer
// there (the hidden cursor is checked through SDL instead).
void CheckScreen(int width, int height, const std::string& dir) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || std::system("command -v ffmpeg >/dev/null 2>&1") != 0) {
    std::printf("no ffmpeg: the full-screen picture is not looked at\n");
    return;
  }
  const std::string path = (dir.empty() ? std::string("/tmp") : dir) + "/fullscreen-" +
                           std::to_string(::getpid()) + ".bmp";
  const std::string grab = "ffmpeg -loglevel error -y -f x11grab -video_size " +
                           std::to_string(width) + "x" + std::to_string(height) + " -i " +
                           display + " -draw_mouse 0 -frames:v 1 -pix_fmt bgr24 '" + path + "'";
  // Let the server catch up with the window's cursor and contents.
  for (int i = 0; i < 10; ++i) {
    SDL_PumpEvents();
    SDL_Delay(20);
  }
  Check(std::system(grab.c_str()) == 0, "screen grab");
  SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
  if (dir.empty()) std::remove(path.c_str());
  Check(loaded != nullptr, "grabbed screen readable");
  if (loaded == nullptr) return;
  SDL_Surface* screen = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_XRGB8888, 0);
  SDL_FreeSurface(loaded);
  const auto at = [&](int x, int y) {
    const auto* row = static_cast<const uint8_t*>(screen->pixels) + size_t(y) * size_t(screen->pitch);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0x00FFFFFFu;
  };
  Check(screen->w == width && screen->h == height, "grab size");
  const int pictureWidth = height * 640 / 480;
  const int left = (width - pictureWidth) / 2;
  for (int y : {0, height / 2, height - 1}) {
    if (left > 1) {
      Check(at(left - 2, y) == 0 && at(width - left + 1, y) == 0, "black bars, row " + std::to_string(y));
    }
    Check(at(left + 2, y) == 0xFFFFFF && at(width / 2 - 100, y) == 0xFFFFFF &&
              at(width - left - 3, y) == 0xFFFFFF,
          "picture scaled to the height, row " + std::to_string(y));
  }
  SDL_FreeSurface(screen);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "";
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "no X display: %s\n", SDL_GetError());
    return 2;
  }
  Check(std::string(SDL_GetCurrentVideoDriver()) == "x11", "the x11 driver");
  SDL_DisplayMode desktop{};
  SDL_GetDesktopDisplayMode(0, &desktop);

  test::SilentMusic music;
  SdlPlatformOptions options;
  options.TotalPhysicalMemory = [] { return uint64_t{48} << 20; };
  std::vector<uint32_t> shown;
  bool saveDisplay = true;
  int menuFrames = 0;
  options.OnFrame = [&](const DialogFrame& frame) {
    SDL_Window* window = SDL_GetWindowFromID(frame.WindowId);
    if (frame.Name == "start menu") {
      // Answered with the mouse: a click on "In window", on the low-memory
      // box and on "Ok". Each click takes frames of its own: the pointer
      // moves there (the server reports the motion), the button goes down
      // (ImGui sees the press), and on the next frame it is up again, which
      // completes the click.
      struct Click {
        int X;
        int Y;
      };
      static constexpr Click kClicks[] = {{120, 75}, {60, startmenu::kCheckTop + 8},
                                          {startmenu::kOkLeft + 37, startmenu::kOkTop + 12}};
      const int step = menuFrames++;
      if (step == 0) {
        CheckWindow(window, startmenu::kClientWidth, startmenu::kClientHeight, "start menu");
        Save(frame, dir);
      }
      const int click = step / 3;
      if (click < 3 && step % 3 == 0) {
        SDL_WarpMouseInWindow(window, kClicks[click].X, kClicks[click].Y);
      } else if (click < 3 && step % 3 == 1) {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONDOWN;
        event.button.windowID = frame.WindowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        event.button.x = kClicks[click].X;
        event.button.y = kClicks[click].Y;
        SDL_PushEvent(&event);
      } else if (step > 40) {
        Check(false, "the mouse clicks did not end the menu");
        test::PushWindowEvent(SDL_WINDOWEVENT_CLOSE, frame.WindowId);
      }
    } else if (frame.Name == "loading") {
      CheckWindow(window, loading::kClientWidth, loading::kClientHeight, "loading window");
      Save(frame, dir);
    } else if (frame.Name == "display") {
      shown = ReadFramePixels(frame);
      if (saveDisplay) Save(frame, dir);
    }
  };
  SdlPlatform platform(music, options);

  bool lowMemory = false;
  const bool fullScreen = platform.RunStartMenu(lowMemory);
  Check(!fullScreen, "a click on \"In window\"");
  Check(!lowMemory, "a click on the ticked low-memory box");
  platform.ShowLoadingWindow();
  platform.SetLoadingMax(43);
  for (int i = 0; i < 41; ++i) platform.StepLoading("");
  platform.CloseLoadingWindow();

  // In a window: 640 x 480, the frame shown as it is.
  std::vector<uint32_t> frame(640 * 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      frame[size_t(y * 640 + x)] = uint32_t(x * 255 / 639) << 16 | uint32_t(y * 255 / 479) << 8 | 0x40;
    }
  }
  platform.SetFullScreen(false);
  Check(platform.ShowMainWindow(), "main window");
  platform.SetClientSize(640, 480);
  CheckWindow(platform.MainWindow(), 640, 480, "main window");
  Check(platform.DisplayHandle()->CreateSurface(640, 480, 32) == 0, "display surface");
  Check(platform.CanDraw(), "can draw");
  const auto start = SDL_GetTicks64();
  for (int i = 0; i < 30; ++i) platform.DisplayHandle()->PresentFrame(frame.data());
  const auto took = SDL_GetTicks64() - start;
  std::printf("30 presents in %llu ms (desktop %d Hz)\n", static_cast<unsigned long long>(took),
              desktop.refresh_rate);
  Check(shown == frame, "window shows the frame unchanged");
  platform.CloseMainWindow();

  // Full screen: the desktop's own size, the picture scaled with its aspect
  // kept, black bars at the sides of a wide screen, no cursor.
  saveDisplay = false;
  platform.SetFullScreen(true);
  platform.ShowCursor(false);
  Check(platform.ShowMainWindow(), "full-screen window");
  SDL_PumpEvents();
  SDL_Delay(100);
  SDL_PumpEvents();
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(platform.MainWindow(), &w, &h);
  Check(w == desktop.w && h == desktop.h, "full screen covers the desktop: " + std::to_string(w) +
                                              "x" + std::to_string(h));
  Check(SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE, "cursor hidden");
  Check(platform.DisplayHandle()->CreateSurface(640, 480, 32) == 0, "full-screen surface");
  std::vector<uint32_t> white(640 * 480, 0xFFFFFF);
  for (int i = 0; i < 3; ++i) platform.DisplayHandle()->PresentFrame(white.data());
  CheckScreen(desktop.w, desktop.h, dir);
  // A virtual X server renders OpenGL in software only: the dialogs and the
  // show present through SDL's software path, and no OpenGL driver (tens of
  // megabytes with its compiler) ever enters the process.
  Check(platform.Display().Path() == PresentPath::Software, "the software path on a virtual X server");
  Check(!Mapped("_dri.so") && !Mapped("libLLVM") && !Mapped("libGLX_mesa"), "no OpenGL driver mapped");
  platform.CloseMainWindow();
  SDL_Quit();
  if (failures == 0) std::printf("all checks passed\n");
  return failures == 0 ? 0 : 1;
}
