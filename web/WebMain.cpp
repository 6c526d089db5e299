// tavik for the web page: the show's life cycle (TavikLifeCycle), driven by
// its worker (program.js).
//
// WebFacts tells the page what it needs to know of the program: the files
// it reads, its screen, the start menu's texts and pre-set, the bits of the
// menu's answer and the keys it knows. WebStart starts the life cycle: the
// form's creation (with the answer the page collected, then the loading)
// and the display's initialisation, at the place of the song the page's
// address names (#from=POSITION[:ROW], read as tavik's --from). Then the
// worker calls WebTimerTick once per display refresh until it reports that
// the form closed, and WebFinish finishes the life cycle. A halt on the way (a bad archive, a song that
// does not load) ends the program where it stands.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "showscript/TavikScript.h"
#include "shell/TavikLifeCycle.h"
#include "web/WebMusic.h"
#include "web/WebPlatform.h"

namespace tavik::web {
namespace {

EM_JS(double, PageHeardTime, (), { return Module.page.HeardTime(); });
EM_JS(void, PageComposed, (double milliseconds), { Module.page.Composed(milliseconds); });

TShowOptions StartingAt(const SongPlace& from) {
  TShowOptions options;
  options.From = from;
  return options;
}

// The program's one run; the page makes a new worker for the next.
struct Program {
  WebMusic Music;
  WebPlatform Platform;
  TavikLifeCycle Show;

  Program(int32_t answers, int32_t sampleRate, const SongPlace& from)
      : Music(sampleRate, [] { return PageHeardTime(); }, [this](int32_t exitCode) { Platform.Halt(exitCode); }),
        Platform(Music, answers),
        Show(Platform, {}, StartingAt(from)) {}
};

std::unique_ptr<Program> TheProgram;

// A JSON object, written field by field.
class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view value) { return Field(name, Quoted(value)); }
  JsonObject& Number(std::string_view name, int64_t value) { return Field(name, std::to_string(value)); }
  JsonObject& Flag(std::string_view name, bool value) { return Field(name, value ? "true" : "false"); }
  JsonObject& Object(std::string_view name, const JsonObject& value) { return Field(name, value.Json()); }
  [[nodiscard]] std::string Json() const { return "{" + FFields + "}"; }

 private:
  JsonObject& Field(std::string_view name, const std::string& value) {
    if (!FFields.empty()) FFields += ',';
    FFields += Quoted(name) + ':' + value;
    return *this;
  }

  static std::string Quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\u00";
        out += kHex[(c >> 4) & 0xF];
        out += kHex[c & 0xF];
      } else {
        out += c;
      }
    }
    return out + '"';
  }

  std::string FFields;
};

std::string Facts(double memoryBytes) {
  using namespace startmenu;
  // Browsers tell the memory in coarse steps, and some not at all; a
  // browser that does not tell runs on a machine far above 64 MiB.
  const bool preset = memoryBytes > 0 && LowMemoryPreset(static_cast<uint64_t>(memoryBytes));
  return JsonObject()
      .Text("title", kApplicationTitle)
      .Text("archive", kArchiveFileName)
      .Text("song", kSongFileName)
      .Number("width", kScreenWidth)
      .Number("height", kScreenHeight)
      .Object("answers", JsonObject().Number("fullScreen", kAnswerFullScreen).Number("lowMemory", kAnswerLowMemory))
      .Object("keys", JsonObject().Number("Escape", kKeyEscape))
      .Object("menu", JsonObject()
                          .Text("fullScreen", kFullScreenItem)
                          .Text("window", kWindowItem)
                          .Text("lowMemory", kLowMemoryText)
                          .Text("ok", kOkText)
                          .Text("version", kVersionText)
                          .Flag("lowMemoryPreset", preset))
      .Json();
}

}  // namespace
}  // namespace tavik::web

using tavik::web::TheProgram;

extern "C" {

// What the page needs to know of the program, as JSON; memoryBytes is the
// machine's memory as the browser tells it (0 when it does not). The text
// lives until the next call.
EMSCRIPTEN_KEEPALIVE const char* WebFacts(double memoryBytes) {
  static std::string facts;
  facts = tavik::web::Facts(memoryBytes);
  return facts.c_str();
}

// answers: the start menu's answer (the bits WebFacts names); sampleRate:
// the page's audio rate, 0 without sound; from: the address's "from" value,
// empty for the song's start (a wrong one ends the program as a wrong
// argument does).
EMSCRIPTEN_KEEPALIVE void WebStart(int answers, int sampleRate, const char* from) {
  tavik::SongPlace place;
  const std::string mistake = tavik::ParseSongPlace(from, place);
  TheProgram = std::make_unique<tavik::web::Program>(answers, sampleRate, place);
  if (!mistake.empty()) {
    std::fprintf(stderr, "tavik: #from=%s: %s\n", from, mistake.c_str());
    TheProgram->Platform.Halt(tavik::kExitStartPlaceMissing);
  }
  TheProgram->Show.Start();
}

// Runs the frame routine when a timer event is due, and tells the worker
// how long that frame took to compose and present (the canvas's copy of the
// pixels included); 1 once the form asked to close.
EMSCRIPTEN_KEEPALIVE int WebTimerTick() {
  if (const int32_t lag = TheProgram->Platform.TimerTick(); lag > 0) {
    const double start = emscripten_get_now();
    TheProgram->Show.TimerEvent(lag);
    tavik::web::PageComposed(emscripten_get_now() - start);
  }
  return TheProgram->Show.Closed() ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void WebKeyDown(int key) { TheProgram->Show.KeyDown(key); }

EMSCRIPTEN_KEEPALIVE void WebSetActive(int active) { TheProgram->Platform.SetActive(active != 0); }

// The next `frames` frames of sound for the worklet (interleaved stereo), or
// 0 while none is audible.
EMSCRIPTEN_KEEPALIVE const float* WebRenderSound(int frames) { return TheProgram->Music.Render(frames); }

// Song frames rendered so far.
EMSCRIPTEN_KEEPALIVE double WebRenderedFrames() { return static_cast<double>(TheProgram->Music.RenderedFrames()); }

// The worklet began to play song frame songFrame at context time contextTime.
EMSCRIPTEN_KEEPALIVE void WebSoundPlayed(double songFrame, double contextTime) {
  TheProgram->Music.Played(static_cast<int64_t>(songFrame), contextTime);
}

// The page's sound did not start: the silent clock keeps the song's time.
EMSCRIPTEN_KEEPALIVE void WebSilence() { TheProgram->Music.Silence(); }

EMSCRIPTEN_KEEPALIVE void WebFinish() { TheProgram->Show.Finish(); }

}  // extern "C"
