#include "tools/capture/SongRender.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "music/ModuleSong.h"
#include "shell/TavikMain.h"

namespace tavik::capture {

namespace {

// A rendered sample (full scale +-1) as 16 bits: scaled by 2^15, rounded,
// and held to the range, so +1 becomes 32767.
int16_t ToInt16(float sample) {
  const long scaled = std::lround(std::clamp(sample, -1.0f, 1.0f) * 32768.0f);
  return static_cast<int16_t>(std::clamp<long>(scaled, -32768, 32767));
}

}  // namespace

std::optional<SongRender> RenderSong(std::span<const uint8_t> module, double fps, int32_t lastPosition,
                                     std::string& error) {
  // The song the program plays, from the same source, rendered once: the
  // show ends before the song could loop.
  const std::unique_ptr<ModuleSong> song = ModuleSong::Open(std::as_bytes(module), kSampleRate, error);
  if (!song || !song->PlayFrom(0, 0, false, error)) return std::nullopt;
  SongRender render;
  render.Ended = PlaySongFrames(*song, kSampleRate, fps,
                                [&](const TimerEvent& event, std::span<const float> sound, int64_t rendered) {
                                  std::transform(sound.begin(), sound.end(), std::back_inserter(render.Audio), ToInt16);
                                  render.Events.push_back(event);
                                  render.SampleAt.push_back(rendered);
                                  return SceneRowOf(event.Place).Order < lastPosition;
                                });
  return render;
}

}  // namespace tavik::capture
