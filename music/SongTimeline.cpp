#include "music/SongTimeline.h"

#include <algorithm>
#include <cmath>

namespace tavik {

int32_t LagOfFrame(int64_t k, double fps) {
  // Whole milliseconds of the frame's time minus those of the previous one:
  // the fractions are carried instead of dropped, so the clock keeps step.
  auto ms = [fps](int64_t n) { return static_cast<int64_t>(std::floor(static_cast<double>(n) * 1000.0 / fps + 1e-9)); };
  return static_cast<int32_t>(ms(k) - ms(k - 1));
}

bool PlaySongFrames(SongSource& song, int32_t sampleRate, double fps, const SongFrame& frame) {
  int64_t rendered = 0;
  std::vector<float> sound;
  for (int64_t k = 1;; ++k) {
    // Frame k is at the first sample frame at or after k / fps seconds.
    const auto target = static_cast<int64_t>(std::floor(static_cast<double>(k) * sampleRate / fps + 1e-9));
    sound.clear();
    while (rendered < target) {
      const std::size_t have = sound.size();
      const auto want = static_cast<std::size_t>(std::min<int64_t>(target - rendered, 4096));
      sound.resize(have + want * 2);
      const std::size_t got = song.Render(std::span<float>(sound).subspan(have));
      sound.resize(have + got * 2);
      rendered += static_cast<int64_t>(got);
      if (got == 0) return true;
    }
    if (!frame(TTimerEvent{LagOfFrame(k, fps), song.Place()}, sound, rendered)) return false;
  }
}

std::vector<TTimerEvent> EventsBefore(SongSource& song, int32_t sampleRate, double fps, const SongPlace& place,
                                      bool& reached) {
  std::vector<TTimerEvent> events;
  reached = false;
  PlaySongFrames(song, sampleRate, fps, [&](const TTimerEvent& event, std::span<const float>, int64_t) {
    reached = Reached(event.Place, place);
    if (!reached) events.push_back(event);
    return !reached;
  });
  return events;
}

}  // namespace tavik
