/*
 * Converts timer events to and from text; parsing stops at the first bad line and drops the events
 * already read, so a caller gets a whole timeline or none.
 */
#include "tools/capture/Timeline.h"

#include <sstream>

namespace tavik::capture {

std::optional<std::vector<TimerEvent>> ParseTimeline(std::istream& in, std::string& error) {
  std::vector<TimerEvent> events;
  std::string line;
  // Skipped lines count too, so a message's number matches the file.
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    TimerEvent event;
    std::string rest;
    // The second read has to fail: a fourth word, as in "20 3 16 x", makes the line malformed.
    if (!(fields >> event.Lag >> event.Place.Order >> event.Place.Row) || (fields >> rest)) {
      error = "line " + std::to_string(lineNumber) + ": expected three integers \"lag position row\"";
      return std::nullopt;
    }
    if (event.Lag < 1) {
      error = "line " + std::to_string(lineNumber) + ": the lag must be at least 1 millisecond";
      return std::nullopt;
    }
    if (event.Place.Order < 0 || event.Place.Row < 0) {
      error = "line " + std::to_string(lineNumber) + ": position and row are never negative";
      return std::nullopt;
    }
    events.push_back(event);
  }
  return events;
}

bool WriteTimeline(std::ostream& out, const std::vector<TimerEvent>& events) {
  out << "# lag position row\n";
  for (const TimerEvent& e : events) out << e.Lag << ' ' << e.Place.Order << ' ' << e.Place.Row << '\n';
  // Flushing first lets a failure in buffered output show in the result.
  out.flush();
  return static_cast<bool>(out);
}

}  // namespace tavik::capture
