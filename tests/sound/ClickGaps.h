// Reading a sound server's recording of the click song: where each click
// begins, and every interval between two clicks that is not one row long.
//
// The click song sounds once at the start of every row, so between the
// first and the last click every interval is one row long to within a frame
// or two of resampling. A stream that ran dry makes the server play silence
// and then go on where it stopped: the click after it comes late by the
// length of the gap. An interval shorter than a row means the recording
// itself lost frames (the recorder fell behind), not the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavik::soundcheck {

// Resampling puts an onset up to a frame of the song's sample rate either
// way; anything beyond this is a slip of the stream or of the recording.
inline constexpr double kToleranceMs = 2.0;

struct Slip {
  double AtSeconds = 0;  // the onset of the click that came late or early
  double Ms = 0;         // by how much
};

struct ClickReading {
  std::vector<size_t> Onsets;       // in frames
  std::vector<double> IntervalsMs;  // between consecutive onsets, in order
  std::vector<Slip> Gaps;           // clicks that came late: the stream ran dry
  std::vector<Slip> Losses;         // clicks that came early: the recording lost frames
};

// frames: mono PCM at rate frames a second; rowMs: the song's row.
[[nodiscard]] ClickReading ReadClicks(std::span<const int16_t> frames, double rate, double rowMs);

}  // namespace tavik::soundcheck
