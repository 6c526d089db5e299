/*
 * Click onsets become scene positions and rows in NumberClicks, MatchChanges pairs those rows with
 * picture changes wherever SceneCutsAt expects a cut, and Figures condenses the resulting offsets.
 * The expectation comes from the show's own cue table, so it follows the script. Nothing is kept
 * between calls, but both input lists must be in time order.
 */
#include "tests/sound/SyncOffsets.h"

#include <algorithm>
#include <cmath>

#include "showscript/TavikScript.h"

namespace tavik::soundcheck {

bool SceneCutsAt(int32_t position, int32_t row) {
  using script::TDraw;
  using script::TLook;
  const script::TCue* cue = script::CueAt(position, row);
  if (cue == nullptr) return false;
  const bool beatStarts = cue->Beat.Every != 0 && row % cue->Beat.Every == 0;
  switch (cue->Look) {
    case TLook::Flash:
    case TLook::BeatFlash: return beatStarts;
    case TLook::WhiteFlash: return row == cue->FirstRow;
    case TLook::None: {
      if (!beatStarts || (cue->Dots.Draw != TDraw::Opaque && cue->Dots.Draw != TDraw::Trail)) return false;
      // Only row 0 looks back, at the last row of the previous position; on later rows before
      // stays null and the beat counts as a cut.
      const script::TCue* before = row == 0 ? script::CueAt(position - 1, kRowsPerPattern - 1) : nullptr;
      return before == nullptr || before->Look != TLook::ToRed;
    }
    default: return false;
  }
}

std::vector<Click> NumberClicks(std::span<const double> onsetsMs, int32_t fromPosition, double rowMs) {
  std::vector<Click> clicks;
  const double everyMs = rowMs * kClickEveryRows;
  int64_t k = 0;
  for (size_t i = 0; i < onsetsMs.size(); ++i) {
    // Rounding each interval separately keeps small delays from adding up: with 120 ms rows, 1010
    // ms still counts as one step and 1970 ms as two. The minimum of one keeps two onsets from
    // sharing a row.
    if (i > 0) k += std::max<int64_t>(1, std::llround((onsetsMs[i] - onsetsMs[i - 1]) / everyMs));
    const int64_t songRow = kMusicLagRows + k * kClickEveryRows;
    clicks.push_back({onsetsMs[i], fromPosition + static_cast<int32_t>(songRow / kRowsPerPattern),
                      static_cast<int32_t>(songRow % kRowsPerPattern) - kMusicLagRows});
  }
  return clicks;
}

SyncReading MatchChanges(std::span<const Click> clicks, std::span<const PictureChange> changes) {
  SyncReading reading;
  std::vector<bool> explained(changes.size(), false);
  for (const Click& click : clicks) {
    if (!SceneCutsAt(click.Position, click.Row)) continue;
    bool found = false;
    for (size_t i = 0; i < changes.size(); ++i) {
      const double ms = changes[i].AtMs - click.AtMs;
      if (changes[i].Change < kCutChange || ms < -kSearchBeforeMs || ms > kSearchAfterMs) continue;
      // The first cut near the click is its picture; one following within
      // the window (a flash's next frame, a cut drawn over two frames) is
      // the same change going on.
      if (!found) reading.Offsets.push_back({click, ms, changes[i].Change});
      found = true;
      explained[i] = true;
    }
    if (!found) reading.Missing.push_back(click);
  }
  // Before the first click the show's window is still coming up.
  for (size_t i = 0; i < changes.size(); ++i) {
    // The empty check must come first, since front() and back() need at least one click.
    const bool heard = !clicks.empty() && changes[i].AtMs >= clicks.front().AtMs - kSearchBeforeMs &&
                       changes[i].AtMs <= clicks.back().AtMs + kSearchAfterMs;
    if (heard && changes[i].Change >= kCutChange && !explained[i]) reading.Strays.push_back(changes[i]);
  }
  return reading;
}

SyncFigures Figures(std::span<const Offset> offsets) {
  SyncFigures f;
  f.Count = offsets.size();
  // Returning here keeps ms.size() - 1 from wrapping around below; the zero Count makes Pass()
  // false.
  if (offsets.empty()) return f;
  std::vector<double> ms;
  for (const Offset& o : offsets) {
    ms.push_back(o.Ms);
    if (o.Ms < -kMeasureToleranceMs) ++f.Early;
  }
  std::sort(ms.begin(), ms.end());
  // Nearest rank without interpolation: of 20 offsets, 0.05 gives index 1 and 0.95 index 18.
  const auto at = [&](double q) { return ms[static_cast<size_t>(std::lround(q * static_cast<double>(ms.size() - 1)))]; };
  const size_t n = ms.size();
  f.Median = n % 2 == 1 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  f.P5 = at(0.05);
  f.P95 = at(0.95);
  f.Min = ms.front();
  f.Max = ms.back();
  return f;
}

}  // namespace tavik::soundcheck
