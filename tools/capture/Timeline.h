// The timer events a capture replays: one per line, "lag position row"
// (the event's LagCount, then the music status's order position and row as
// the music library reports them, before the show's four-row lag).
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

namespace tavik::capture {

struct TimerEvent {
  int32_t Lag = 1;
  int32_t Position = 0;
  int32_t Row = 0;
  bool operator==(const TimerEvent&) const = default;
};

// Reads a timeline; blank lines and lines starting with '#' are skipped.
// On a malformed line returns nothing and says which line in error.
[[nodiscard]] std::optional<std::vector<TimerEvent>> ParseTimeline(std::istream& in, std::string& error);

// Writes events as ParseTimeline reads them, after a comment line naming
// the fields. False when the stream failed.
[[nodiscard]] bool WriteTimeline(std::ostream& out, const std::vector<TimerEvent>& events);

// The whole milliseconds from the previous frame to frame k (k >= 1) at a
// fixed frame rate, the remainder carried: frame k is at k / fps seconds.
[[nodiscard]] int32_t LagOfFrame(int64_t k, double fps);

}  // namespace tavik::capture
