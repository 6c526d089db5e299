// Fuzz target: the song file through the song source every front end plays
// it with. The input is a module file; the source hands it to the module
// library and, when that accepts it, plays it looping from its start as
// the show does, asks where it is and renders its first blocks the way the
// sound card's mixer does. A file refused is refused with a reason.
//
// The module library is the system's, built without coverage: the search
// is guided by our code only, and the sanitizers see the library's memory
// use only where it passes through intercepted calls.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "music/HeardPosition.h"
#include "music/ModuleSong.h"
#include "music/SongMixer.h"

using namespace tavik;

namespace {

constexpr int32_t kRate = 48000;
// Four device buffers of the mixer's blocks: enough to start every channel
// the first rows set off, little enough to keep runs fast.
constexpr std::size_t kFrames = 4 * 4 * kSubBlockFrames;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string error;
  const auto song = ModuleSong::Open(std::as_bytes(std::span(data, size)), kRate, error);
  if (!song) {
    if (error.empty()) fuzz::Broken("a refused module without a reason");
    return 0;
  }
  if (!song->PlayFrom(0, 0, true, error)) {
    if (error.empty()) fuzz::Broken("a module that would not play, without a reason");
    return 0;
  }
  // A device clock that stands still: the place heard is the oldest block.
  HeardPosition heard(kRate, 4 * kSubBlockFrames, [] { return int64_t{0}; });
  heard.Restart(song->Place());
  static std::vector<float> buffer(kFrames * 2);
  MixSong(*song, heard, buffer);
  for (const float sample : buffer) {
    if (!std::isfinite(sample)) fuzz::Broken("a rendered sample that is not a number");
  }
  const SongPlace place = heard.Heard().Place;
  if (place.Order < 0 || place.Row < 0) fuzz::Broken("a negative place heard");
  return 0;
}
