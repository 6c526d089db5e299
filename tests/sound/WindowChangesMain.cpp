// tavik-windowchanges OUTPUT: watches the show's window on the X server
// named by DISPLAY and writes one line for every picture the window was
// given: when the server drew it and how much it differs from the picture
// before, until it is killed (SIGTERM or SIGINT) or the display goes.
//
// Each line is "REALTIME_US CHANGE SKIPPED": the wall clock
// (CLOCK_REALTIME, the clock ffmpeg dates its recording of the sound by) at
// which the event telling of the drawing reached this program, the mean
// difference of the picture from the one before (0..255 a channel, over a
// band of the window's middle rows, where every scene cut of the show
// changes most of the screen), and how many drawings were not looked at
// separately because they followed too fast (0 normally).
//
// The X Damage extension sends an event when the window's contents change.
// The grab that follows shows the window as the server had it at the grab,
// which may already be a later drawing than the event's: events carry the
// serial of the last request of ours the server had handled, so the
// drawings before the grab are exactly those whose events carry a serial
// below the grab's own, and the grab is dated by the last of those. A
// picture is so never dated earlier than it was drawn.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <vector>

namespace {

volatile std::sig_atomic_t gStop = 0;
void Stop(int) { gStop = 1; }

int64_t RealtimeUs() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The show's window is the newest mapped top-level window of its size; the
// loading window comes and goes before it.
constexpr int kShowWidth = 640;
constexpr int kShowHeight = 480;
constexpr int kBandTop = 180;
constexpr int kBandRows = 120;

Window FindShowWindow(Display* display) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(display, children[i], &a) == 0) continue;
    if (a.map_state == IsViewable && a.width == kShowWidth && a.height == kShowHeight) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

// A window can go between finding it and asking about it.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

struct Drawing {
  unsigned long Serial = 0;
  int64_t AtUs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavik-windowchanges OUTPUT\n");
    return 2;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "tavik-windowchanges: cannot write %s\n", argv[1]);
    return 1;
  }
  std::signal(SIGTERM, Stop);
  std::signal(SIGINT, Stop);
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "tavik-windowchanges: cannot open the display\n");
    return 1;
  }
  int damageEvent = 0, damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
    std::fprintf(stderr, "tavik-windowchanges: the X server has no Damage extension\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

  Window window = 0;
  Damage damage = 0;
  std::vector<uint8_t> previous;
  std::deque<Drawing> drawings;
  int64_t lines = 0;
  while (!gStop) {
    // Without a window yet, or when a new one appeared, look again; the
    // root's notifications say when.
    if (window == 0) {
      window = FindShowWindow(display);
      if (window != 0) {
        damage = XDamageCreate(display, window, XDamageReportNonEmpty);
        previous.clear();
        drawings.clear();
      }
    }
    // Wait for an event without blocking the signal for ever: the
    // connection's descriptor with a timeout.
    if (XPending(display) == 0) {
      timeval timeout{0, 100000};
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(ConnectionNumber(display), &fds);
      select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
      if (XPending(display) == 0) continue;
    }
    while (XPending(display) != 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageEvent + XDamageNotify) {
        const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
        if (notify.drawable == window) drawings.push_back({notify.serial, RealtimeUs()});
      } else if (event.type == MapNotify || event.type == DestroyNotify || event.type == UnmapNotify) {
        const Window now = FindShowWindow(display);
        if (now != window) {
          if (damage != 0 && window != 0) XDamageDestroy(display, damage);
          damage = 0;
          window = 0;
        }
      }
    }
    if (window == 0 || drawings.empty()) continue;

    XDamageSubtract(display, damage, None, None);
    const unsigned long grabSerial = NextRequest(display);
    XImage* image = XGetImage(display, window, 0, kBandTop, kShowWidth, kBandRows, AllPlanes, ZPixmap);
    if (image == nullptr) continue;
    // The events that arrived while the grab was on its way: those the
    // server sent before handling the grab belong to it.
    while (XEventsQueued(display, QueuedAlready) != 0) {
      XEvent event;
      XPeekEvent(display, &event);
      if (event.type != damageEvent + XDamageNotify) break;
      const auto& notify = reinterpret_cast<const XDamageNotifyEvent&>(event);
      if (notify.serial >= grabSerial) break;
      XNextEvent(display, &event);
      if (notify.drawable == window) drawings.push_back({notify.serial, RealtimeUs()});
    }
    const int64_t skipped = static_cast<int64_t>(drawings.size()) - 1;
    const int64_t atUs = drawings.back().AtUs;
    drawings.clear();

    std::vector<uint8_t> band;
    band.reserve(static_cast<size_t>(kShowWidth) * kBandRows * 3);
    for (int y = 0; y < kBandRows; ++y) {
      for (int x = 0; x < kShowWidth; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        band.push_back(static_cast<uint8_t>(pixel >> 16));
        band.push_back(static_cast<uint8_t>(pixel >> 8));
        band.push_back(static_cast<uint8_t>(pixel));
      }
    }
    XDestroyImage(image);
    if (!previous.empty()) {
      int64_t sum = 0;
      for (size_t i = 0; i < band.size(); ++i) sum += std::abs(static_cast<int>(band[i]) - previous[i]);
      std::fprintf(out, "%lld %.2f %lld\n", static_cast<long long>(atUs),
                   static_cast<double>(sum) / static_cast<double>(band.size()), static_cast<long long>(skipped));
      ++lines;
    }
    previous = std::move(band);
  }
  std::fclose(out);
  XCloseDisplay(display);
  std::fprintf(stderr, "tavik-windowchanges: %lld pictures\n", static_cast<long long>(lines));
  return 0;
}
