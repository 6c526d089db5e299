// The timer events a show gets from a song played at a fixed frame rate: for
// every frame the milliseconds since the previous one and the place the song
// is at. The capture renders its videos and frames this way, and a show that
// starts anywhere plays the same events up to its start without showing
// them, so its first frames are those of a show played from the beginning.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "music/SongMixer.h"
#include "music/TavikMusic.h"

namespace tavik {

// One timer event: its LagCount, then the place the music reports (before
// the show's four-row lag).
struct TTimerEvent {
  int32_t Lag = 1;
  SongPlace Place;
  bool operator==(const TTimerEvent&) const = default;
};

// The rate a show that starts anywhere plays its way there at: the display's
// usual refresh, the rate the frame routine runs at on screen.
inline constexpr double kCatchUpFps = 60.0;
// The sample rate a song's events are worked out at: the capture's, so the
// events a show plays its way through are those the capture writes.
inline constexpr int32_t kTimelineSampleRate = 48000;

// The whole milliseconds from the previous frame to frame k (k >= 1) at a
// fixed frame rate, the remainder carried: frame k is at k / fps seconds.
[[nodiscard]] int32_t LagOfFrame(int64_t k, double fps);

// True once a song at `at` has reached `place`: a later order position, or
// the same one at or past its row.
[[nodiscard]] constexpr bool Reached(const SongPlace& at, const SongPlace& place) {
  return at.Order > place.Order || (at.Order == place.Order && at.Row >= place.Row);
}

// Plays `song` from where it stands at `fps` frames a second, rendering at
// sampleRate, and hands each frame's event to `frame` together with the sound
// rendered since the previous frame (interleaved stereo) and the frames
// rendered in all. Stops when `frame` returns false (true: the frame wanted
// more) or the song ends; returns true when the song ended.
using SongFrame = std::function<bool(const TTimerEvent& event, std::span<const float> sound, int64_t rendered)>;
bool PlaySongFrames(SongSource& song, int32_t sampleRate, double fps, const SongFrame& frame);

// The events of a song played from where it stands until it reaches
// `place`, that event left out: what a show gets before the song is there.
// reached tells whether it got there before its end.
[[nodiscard]] std::vector<TTimerEvent> EventsBefore(SongSource& song, int32_t sampleRate, double fps,
                                                    const SongPlace& place, bool& reached);

}  // namespace tavik
