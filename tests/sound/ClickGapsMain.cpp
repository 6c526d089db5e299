// tavik-clickgaps RATE < RECORDING: reads a sound server's recording
// of the click song (raw signed 16-bit mono frames at RATE) and checks that
// the clicks came one row apart all the way through.
//
// The click song sounds once at the start of every row, so between the
// first and the last click every interval is one row long to within a frame
// or two of resampling. A stream that ran dry makes the server play silence
// and then go on where it stopped: the click after it comes late by the
// length of the gap. An interval shorter than a row means the recording
// itself lost frames (the recorder fell behind), not the program.
//
// Prints one line per gap (where in the recording, how long) and a summary;
// exits 1 when a gap was found or fewer than two clicks were heard.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "showscript/TavikScript.h"

namespace {

// An onset is the first frame above the threshold after this much quiet; a
// click lasts under 6 ms, a row 120 ms.
constexpr double kQuietBeforeOnsetMs = 30.0;
// Resampling puts an onset up to a frame of the song's sample rate either
// way; anything beyond this is a slip of the stream or of the recording.
constexpr double kToleranceMs = 2.0;

std::vector<int16_t> ReadFrames(std::FILE* in) {
  std::vector<int16_t> frames;
  uint8_t buffer[65536];
  size_t got = 0;
  uint8_t carry = 0;
  bool carried = false;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
    for (size_t i = 0; i < got; ++i) {
      if (!carried) {
        carry = buffer[i];
        carried = true;
      } else {
        frames.push_back(static_cast<int16_t>(static_cast<uint16_t>(carry | buffer[i] << 8)));
        carried = false;
      }
    }
  }
  return frames;
}

// Onsets in frames. The threshold is a quarter of the loudest frame, so the
// server's and the program's volumes do not matter.
std::vector<size_t> Onsets(const std::vector<int16_t>& frames, double rate) {
  int peak = 0;
  for (const int16_t f : frames) peak = std::max(peak, std::abs(static_cast<int>(f)));
  const int threshold = std::max(peak / 4, 64);
  const auto quiet = static_cast<size_t>(kQuietBeforeOnsetMs * rate / 1000.0);
  std::vector<size_t> onsets;
  size_t lastLoud = 0;
  bool heardAny = false;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (std::abs(static_cast<int>(frames[i])) < threshold) continue;
    if (!heardAny || i - lastLoud > quiet) onsets.push_back(i);
    heardAny = true;
    lastLoud = i;
  }
  return onsets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavik-clickgaps RATE < RECORDING\n");
    return 2;
  }
  const double rate = std::atof(argv[1]);
  if (rate <= 0) {
    std::fprintf(stderr, "tavik-clickgaps: RATE must be positive\n");
    return 2;
  }
  constexpr double rowMs = tavik::kSongRowMs;
  const std::vector<int16_t> frames = ReadFrames(stdin);
  const std::vector<size_t> onsets = Onsets(frames, rate);
  if (onsets.size() < 2) {
    std::printf("clicks %zu: the recording holds no song\n", onsets.size());
    return 1;
  }
  int gaps = 0, losses = 0;
  double gapMs = 0, lossMs = 0, longest = 0;
  std::vector<double> intervals;
  for (size_t i = 1; i < onsets.size(); ++i) {
    const double ms = static_cast<double>(onsets[i] - onsets[i - 1]) * 1000.0 / rate;
    intervals.push_back(ms);
    const double off = ms - rowMs;
    if (off > kToleranceMs) {
      ++gaps;
      gapMs += off;
      longest = std::max(longest, off);
      std::printf("gap at %.3f s: the click came %.1f ms late\n", static_cast<double>(onsets[i]) / rate, off);
    } else if (off < -kToleranceMs) {
      ++losses;
      lossMs -= off;
      std::printf("recording lost %.1f ms at %.3f s\n", -off, static_cast<double>(onsets[i]) / rate);
    }
  }
  std::sort(intervals.begin(), intervals.end());
  std::printf("clicks %zu over %.1f s; interval min %.2f median %.2f max %.2f ms; gaps %d (%.1f ms, longest %.1f ms); "
              "recording losses %d (%.1f ms)\n",
              onsets.size(), static_cast<double>(onsets.back() - onsets.front()) / rate, intervals.front(),
              intervals[intervals.size() / 2], intervals.back(), gaps, gapMs, longest, losses, lossMs);
  return gaps == 0 ? 0 : 1;
}
