// The song rendered offline at a fixed frame rate: for every video frame the
// timer event the show would see (lag, order position, row) and the sound.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/capture/Timeline.h"

namespace tavik::capture {

inline constexpr int32_t kSampleRate = kTimelineSampleRate;

struct SongRender {
  // Frame k + 1 of the song, at (k + 1) / fps seconds.
  std::vector<TimerEvent> Events;
  // Stereo sample frame at which each event happens.
  std::vector<int64_t> SampleAt;
  // Interleaved stereo 16-bit samples at kSampleRate, from the song's start
  // to the last event.
  std::vector<int16_t> Audio;
  // The song ended before the scenes reached the last position.
  bool Ended = false;
};

// Plays the module from its start until the scenes reach position
// `lastPosition` (the event that gets there is the last one) or the song
// ends. Nothing on failure, with the reason in error.
[[nodiscard]] std::optional<SongRender> RenderSong(std::span<const uint8_t> module, double fps, int32_t lastPosition,
                                                   std::string& error);

}  // namespace tavik::capture
