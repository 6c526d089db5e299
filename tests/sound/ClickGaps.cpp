#include "tests/sound/ClickGaps.h"

#include <algorithm>
#include <cstdlib>

namespace tavik::soundcheck {

namespace {

// An onset is the first frame above the threshold after this much quiet; a
// click lasts under 6 ms, a row 120 ms.
constexpr double kQuietBeforeOnsetMs = 30.0;

}  // namespace

ClickReading ReadClicks(std::span<const int16_t> frames, double rate, double rowMs) {
  ClickReading reading;
  // A quarter of the loudest frame, so that neither the server's nor the
  // program's volume matters.
  int peak = 0;
  for (const int16_t f : frames) peak = std::max(peak, std::abs(static_cast<int>(f)));
  const int threshold = std::max(peak / 4, 64);
  const auto quiet = static_cast<size_t>(kQuietBeforeOnsetMs * rate / 1000.0);
  size_t lastLoud = 0;
  bool heardAny = false;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (std::abs(static_cast<int>(frames[i])) < threshold) continue;
    if (!heardAny || i - lastLoud > quiet) reading.Onsets.push_back(i);
    heardAny = true;
    lastLoud = i;
  }
  for (size_t i = 1; i < reading.Onsets.size(); ++i) {
    const double ms = static_cast<double>(reading.Onsets[i] - reading.Onsets[i - 1]) * 1000.0 / rate;
    reading.IntervalsMs.push_back(ms);
    const Slip slip{static_cast<double>(reading.Onsets[i]) / rate, ms - rowMs};
    if (slip.Ms > kToleranceMs) reading.Gaps.push_back(slip);
    if (slip.Ms < -kToleranceMs) reading.Losses.push_back({slip.AtSeconds, -slip.Ms});
  }
  return reading;
}

}  // namespace tavik::soundcheck
