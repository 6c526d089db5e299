#include "tools/capture/Timeline.h"

#include <cmath>
#include <sstream>

namespace tavik::capture {

std::optional<std::vector<TimerEvent>> ParseTimeline(std::istream& in, std::string& error) {
  std::vector<TimerEvent> events;
  std::string line;
  for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::istringstream fields(line);
    TimerEvent event;
    std::string rest;
    if (!(fields >> event.Lag >> event.Position >> event.Row) || (fields >> rest)) {
      error = "line " + std::to_string(lineNumber) + ": expected three integers \"lag position row\"";
      return std::nullopt;
    }
    if (event.Lag < 1) {
      error = "line " + std::to_string(lineNumber) + ": the lag must be at least 1 millisecond";
      return std::nullopt;
    }
    if (event.Position < 0 || event.Row < 0) {
      error = "line " + std::to_string(lineNumber) + ": position and row are never negative";
      return std::nullopt;
    }
    events.push_back(event);
  }
  return events;
}

bool WriteTimeline(std::ostream& out, const std::vector<TimerEvent>& events) {
  out << "# lag position row\n";
  for (const TimerEvent& e : events) out << e.Lag << ' ' << e.Position << ' ' << e.Row << '\n';
  out.flush();
  return static_cast<bool>(out);
}

int32_t LagOfFrame(int64_t k, double fps) {
  // Whole milliseconds of the frame's time minus those of the previous one:
  // the fractions are carried instead of dropped, so the clock keeps step.
  auto ms = [fps](int64_t frame) { return static_cast<int64_t>(std::floor(static_cast<double>(frame) * 1000.0 / fps + 1e-9)); };
  return static_cast<int32_t>(ms(k) - ms(k - 1));
}

}  // namespace tavik::capture
