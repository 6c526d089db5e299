// tavik-syncoffsets RATE FROM RECORDING PACKETS CHANGES: the offset of every
// picture change of the show against the click of its row (SyncOffsets.h),
// from
//   RECORDING  what the sound server played: raw signed 16-bit mono frames
//              at RATE, the sync song from position FROM, row 0;
//   PACKETS    the recorder's packets in order, "WALLCLOCK_US BYTES" a line:
//              when the server played each packet's first frame;
//   CHANGES    tavik-windowchanges' lines.
// Prints every offset, the figures and what was missing; exits 0 when the
// median lies within a frame and no change came early, 1 otherwise.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "showscript/TavikScript.h"
#include "tests/sound/ClickGaps.h"
#include "tests/sound/SyncOffsets.h"

namespace {

using namespace tavik::soundcheck;

std::vector<int16_t> ReadFrames(const char* path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<int16_t> frames(bytes.size() / 2);
  for (size_t i = 0; i < frames.size(); ++i)
    frames[i] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                           static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  return frames;
}

struct Packet {
  size_t FirstFrame = 0;
  double AtMs = 0;
};

std::vector<Packet> ReadPackets(const char* path) {
  std::vector<Packet> packets;
  std::ifstream in(path);
  long long us = 0, bytes = 0;
  size_t frame = 0;
  while (in >> us >> bytes) {
    packets.push_back({frame, static_cast<double>(us) / 1000.0});
    frame += static_cast<size_t>(bytes / 2);
  }
  return packets;
}

// A frame's time: its packet's, plus the frames before it in the packet.
double FrameMs(const std::vector<Packet>& packets, size_t frame, double rate) {
  auto after = std::upper_bound(packets.begin(), packets.end(), frame,
                                [](size_t f, const Packet& p) { return f < p.FirstFrame; });
  const Packet& p = *std::prev(after);
  return p.AtMs + static_cast<double>(frame - p.FirstFrame) * 1000.0 / rate;
}

// skipped: the drawings that came too fast to be grabbed one by one; a cut
// among them is dated by the later drawing, so late, never early.
std::vector<PictureChange> ReadChanges(const char* path, long long& skipped) {
  std::vector<PictureChange> changes;
  std::ifstream in(path);
  long long us = 0, more = 0;
  double change = 0;
  skipped = 0;
  while (in >> us >> change >> more) {
    changes.push_back({static_cast<double>(us) / 1000.0, change});
    skipped += more;
  }
  return changes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: tavik-syncoffsets RATE FROM RECORDING PACKETS CHANGES\n");
    return 2;
  }
  const double rate = std::atof(argv[1]);
  const int from = std::atoi(argv[2]);
  const std::vector<int16_t> frames = ReadFrames(argv[3]);
  const std::vector<Packet> packets = ReadPackets(argv[4]);
  long long skipped = 0;
  const std::vector<PictureChange> changes = ReadChanges(argv[5], skipped);
  if (rate <= 0 || packets.empty() || packets.front().FirstFrame != 0) {
    std::printf("sync: no recording to read\n");
    return 1;
  }
  const ClickReading heard = ReadClicks(frames, rate, tavik::kSongRowMs * kClickEveryRows);
  std::vector<double> onsetsMs;
  for (const size_t onset : heard.Onsets) onsetsMs.push_back(FrameMs(packets, onset, rate));
  const std::vector<Click> clicks = NumberClicks(onsetsMs, from, tavik::kSongRowMs);
  const SyncReading reading = MatchChanges(clicks, changes);
  for (const Offset& o : reading.Offsets)
    std::printf("position %2d row %2d: the picture %+6.1f ms after its click (change %3.0f)\n", o.Of.Position,
                o.Of.Row, o.Ms, o.Change);
  for (const Click& c : reading.Missing)
    std::printf("position %2d row %2d: no picture change near its click\n", c.Position, c.Row);
  for (const PictureChange& s : reading.Strays)
    std::printf("a cut (%.0f) %.1f s after the first click, near no click that marks one\n", s.Change,
                (s.AtMs - onsetsMs.front()) / 1000.0);
  const SyncFigures f = Figures(reading.Offsets);
  std::printf("sync: %zu picture changes against %zu clicks (%zu gaps in the sound); offset median %+.1f ms, "
              "5-95 %% %+.1f..%+.1f ms, min %+.1f, max %+.1f; early (over %.0f ms before) %zu; missing %zu; "
              "%zu window pictures (%lld more not grabbed apart)\n",
              f.Count, clicks.size(), heard.Gaps.size(), f.Median, f.P5, f.P95, f.Min, f.Max, kMeasureToleranceMs, f.Early,
              reading.Missing.size(), changes.size(), skipped);
  const bool pass = f.Pass() && reading.Missing.empty();
  std::printf("sync: %s (the median within 0..%.1f ms, %.0f ms either way for the measurement, none early, "
              "none missing)\n",
              pass ? "pass" : "FAIL", kFrameMs, kMeasureToleranceMs);
  return pass ? 0 : 1;
}
