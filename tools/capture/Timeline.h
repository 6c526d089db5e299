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

#include "music/SongTimeline.h"

namespace tavik::capture {

using TimerEvent = TTimerEvent;
using tavik::LagOfFrame;

// Reads a timeline; blank lines and lines starting with '#' are skipped.
// On a malformed line returns nothing and says which line in error.
[[nodiscard]] std::optional<std::vector<TimerEvent>> ParseTimeline(std::istream& in, std::string& error);

// Writes events as ParseTimeline reads them, after a comment line naming
// the fields. False when the stream failed.
[[nodiscard]] bool WriteTimeline(std::ostream& out, const std::vector<TimerEvent>& events);

}  // namespace tavik::capture
