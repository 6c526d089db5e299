// tavik for the web page: the show's life cycle (TavikLifeCycle), driven by
// the page's events.
//
// WebStart starts it, at the place of the song the page's address names
// (#from=POSITION[:ROW], read as tavik's --from): the form's creation (start
// menu, loading) and the display's initialisation; it suspends while the page waits for the viewer
// or paints, so the page calls it asynchronously. Then the page calls
// WebTimerTick once per display refresh until it reports that the form
// closed, and WebFinish finishes the life cycle. A halt on the way (a bad
// archive, a song that does not load) ends the program where it stands.
#include <emscripten.h>

#include <cstdio>
#include <memory>

#include "shell/TavikLifeCycle.h"
#include "web/WebMusic.h"
#include "web/WebPlatform.h"

namespace tavik::web {
namespace {

EM_JS(int, PageStartSound, (int framesPerBuffer), { return Module.page.StartSound(framesPerBuffer); });
EM_JS(double, PageHeardTime, (), { return Module.page.HeardTime(); });

TShowOptions StartingAt(const THeardPlace& from) {
  TShowOptions options;
  options.From = from;
  return options;
}

// The program's one run; the page makes a new module instance for the next.
struct Program {
  WebMusic Music;
  WebPlatform Platform;
  TavikLifeCycle Show;

  explicit Program(const THeardPlace& from)
      : Music([](int32_t framesPerBuffer) { return PageStartSound(framesPerBuffer); },
              [] { return PageHeardTime(); }, [this](int32_t exitCode) { Platform.Halt(exitCode); }),
        Platform(Music),
        Show(Platform, {}, StartingAt(from)) {}
};

std::unique_ptr<Program> TheProgram;

}  // namespace
}  // namespace tavik::web

using tavik::web::TheProgram;

extern "C" {

// from: the address's "from" value, empty for the song's start. A wrong
// one ends the program as a wrong argument does.
EMSCRIPTEN_KEEPALIVE void WebStart(const char* from) {
  tavik::THeardPlace place;
  const std::string mistake = tavik::ParseSongPlace(from, place);
  TheProgram = std::make_unique<tavik::web::Program>(place);
  if (!mistake.empty()) {
    std::fprintf(stderr, "tavik: #from=%s: %s\n", from, mistake.c_str());
    TheProgram->Platform.Halt(tavik::kExitStartPlaceMissing);
  }
  TheProgram->Show.Start();
}

// Runs the frame routine when a timer event is due; 1 once the form asked to
// close.
EMSCRIPTEN_KEEPALIVE int WebTimerTick() {
  if (const int32_t lag = TheProgram->Platform.TimerTick(); lag > 0) TheProgram->Show.TimerEvent(lag);
  return TheProgram->Show.Closed() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void WebKeyDown(int key) { TheProgram->Show.KeyDown(key); }

EMSCRIPTEN_KEEPALIVE void WebSetActive(int active) { TheProgram->Platform.SetActive(active != 0); }

EMSCRIPTEN_KEEPALIVE const float* WebMixAudio(int frames, double playbackTime) {
  return TheProgram->Music.Mix(frames, playbackTime);
}

EMSCRIPTEN_KEEPALIVE void WebFinish() { TheProgram->Show.Finish(); }

}  // extern "C"
