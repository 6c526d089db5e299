#include "music/SongMixer.h"

#include <algorithm>

namespace tavik {

std::chrono::nanoseconds FramesToTime(int64_t frames, int32_t sampleRate) {
  const int64_t seconds = frames / sampleRate;
  const int64_t rest = frames % sampleRate;
  return std::chrono::seconds(seconds) + std::chrono::nanoseconds(rest * 1'000'000'000 / sampleRate);
}

void MixSong(SongSource& song, HeardPosition& heard, std::span<float> interleavedStereo) {
  const size_t frames = interleavedStereo.size() / 2;
  for (size_t first = 0; first < frames; first += kSubBlockFrames) {
    const size_t count = std::min<size_t>(kSubBlockFrames, frames - first);
    // The place is read before rendering: it is where this block begins.
    heard.Record(song.Place(), static_cast<int32_t>(count));
    const std::span<float> block = interleavedStereo.subspan(first * 2, count * 2);
    const size_t written = std::min(song.Render(block), count);
    std::fill(block.begin() + static_cast<ptrdiff_t>(written * 2), block.end(), 0.0f);
  }
  // An odd trailing sample (never with whole frames) is silence too.
  std::fill(interleavedStereo.begin() + static_cast<ptrdiff_t>(frames * 2), interleavedStereo.end(),
            0.0f);
  heard.Handed();
}

}  // namespace tavik
