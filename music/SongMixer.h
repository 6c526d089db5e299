// The audio side of the mixer: render a song into a device buffer in small
// blocks and record, for each block, where in the song it starts. Shared by
// the sound card's callback and the silent device's thread, and driven by a
// fake song in the tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>

#include "music/HeardPosition.h"

namespace tavik {

// A song that can be rendered: where it is now and its next frames.
class SongSource {
 public:
  virtual ~SongSource() = default;
  // The place at which the next rendered frame starts.
  [[nodiscard]] virtual SongPlace Place() = 0;
  // Renders up to interleavedStereo.size() / 2 frames of left/right pairs;
  // returns the frames written (fewer only when a song that does not loop
  // has ended).
  virtual size_t Render(std::span<float> interleavedStereo) = 0;
};

// How long `frames` frames play at `sampleRate`, truncated to whole
// nanoseconds. Whole seconds are split off first: the plain product of
// frames and 10^9 leaves 64 bits after some 50 hours of sound at 48 kHz.
[[nodiscard]] std::chrono::nanoseconds FramesToTime(int64_t frames, int32_t sampleRate);

// Frames per recorded block: 5.3 ms at 48 kHz, finer than a tracker row at
// any usual tempo (a row at speed 1 and 255 BPM lasts 9.8 ms).
inline constexpr int32_t kSubBlockFrames = 256;

// Fills the interleaved stereo buffer from the song (silence past its end),
// records every block's starting place in `heard`, then reports the whole
// buffer as handed over.
void MixSong(SongSource& song, HeardPosition& heard, std::span<float> interleavedStereo);

}  // namespace tavik
