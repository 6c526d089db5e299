// tavik-clickgaps RATE < RECORDING: reads a sound server's recording of the
// click song (raw signed 16-bit mono frames at RATE) and checks that the
// clicks came one row apart all the way through (ClickGaps.h says why that
// finds the stream's gaps).
//
// Prints one line per gap (where in the recording, how long) and a summary;
// exits 1 when a gap was found or fewer than two clicks were heard.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "showscript/TavikScript.h"
#include "tests/sound/ClickGaps.h"

namespace {

std::vector<int16_t> ReadFrames(std::FILE* in) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  std::vector<int16_t> frames(bytes.size() / 2);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
  return frames;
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
  const std::vector<int16_t> frames = ReadFrames(stdin);
  const tavik::soundcheck::ClickReading reading = tavik::soundcheck::ReadClicks(frames, rate, tavik::kSongRowMs);
  if (reading.Onsets.size() < 2) {
    std::printf("clicks %zu: the recording holds no song\n", reading.Onsets.size());
    return 1;
  }
  double gapMs = 0, longest = 0, lossMs = 0;
  for (const auto& gap : reading.Gaps) {
    std::printf("gap at %.3f s: the click came %.1f ms late\n", gap.AtSeconds, gap.Ms);
    gapMs += gap.Ms;
    longest = std::max(longest, gap.Ms);
  }
  for (const auto& loss : reading.Losses) {
    std::printf("recording lost %.1f ms at %.3f s\n", loss.Ms, loss.AtSeconds);
    lossMs += loss.Ms;
  }
  std::vector<double> sorted = reading.IntervalsMs;
  std::sort(sorted.begin(), sorted.end());
  std::printf("clicks %zu over %.1f s; interval min %.2f median %.2f max %.2f ms; gaps %zu (%.1f ms, longest %.1f ms); "
              "recording losses %zu (%.1f ms)\n",
              reading.Onsets.size(), static_cast<double>(reading.Onsets.back() - reading.Onsets.front()) / rate,
              sorted.front(), sorted[sorted.size() / 2], sorted.back(), reading.Gaps.size(), gapMs, longest,
              reading.Losses.size(), lossMs);
  return reading.Gaps.empty() ? 0 : 1;
}
