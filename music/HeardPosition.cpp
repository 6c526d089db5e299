#include "music/HeardPosition.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

namespace tavik {

MicrosecondClock SteadyMicroseconds() {
  return [] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  };
}

HeardPosition::HeardPosition(int32_t sampleRate, int32_t deviceFrames, MicrosecondClock clock)
    : FSampleRate(std::max(sampleRate, 1)),
      FDeviceFrames(std::max(deviceFrames, 0)),
      FClock(std::move(clock)) {}

void HeardPosition::Restart(SongCursor start) {
  std::lock_guard lock(FMutex);
  FRenderedFrames = 0;
  FHandedFrames = 0;
  FHandedAt = 0;
  FLastHeard = 0;
  FBlocks[0] = Block{0, start};
  FBlockCount = 1;
}

void HeardPosition::Record(SongCursor at, int32_t frames) {
  std::lock_guard lock(FMutex);
  FBlocks[static_cast<size_t>(FBlockCount % kHistory)] = Block{FRenderedFrames, at};
  ++FBlockCount;
  FRenderedFrames += std::max(frames, 0);
}

void HeardPosition::Handed() {
  const int64_t now = FClock();
  std::lock_guard lock(FMutex);
  FHandedFrames = FRenderedFrames;
  FHandedAt = now;
}

HeardPosition::Point HeardPosition::Heard() {
  const int64_t now = FClock();
  std::lock_guard lock(FMutex);
  int64_t frame = 0;
  if (FHandedFrames > 0) {
    // The buffer just handed over is queued behind what plays now; from the
    // hand over on, the device moves one frame per sample period.
    const int64_t elapsed = std::max<int64_t>(now - FHandedAt, 0);
    frame = FHandedFrames - FDeviceFrames + elapsed * FSampleRate / 1'000'000;
    // The last frame handed over is as far as the device can be.
    frame = std::min(frame, FHandedFrames - 1);
  }
  // A hand over that came early, or a clock step, must not replay rows the
  // show has already seen.
  frame = std::max(frame, FLastHeard);
  FLastHeard = frame;

  return AtLocked(frame);
}

HeardPosition::Point HeardPosition::At(int64_t frame) {
  std::lock_guard lock(FMutex);
  return AtLocked(frame);
}

HeardPosition::Point HeardPosition::AtLocked(int64_t frame) const {
  if (FBlockCount == 0) return Point{frame, SongCursor{}, 0};
  const auto block = [this](int64_t i) -> const Block& { return FBlocks[static_cast<size_t>(i % kHistory)]; };
  // Newest first: the frame heard is close behind the newest block. Older
  // than anything remembered (a device far behind its buffer size), the
  // oldest block is the nearest answer.
  const int64_t oldest = std::max<int64_t>(FBlockCount - kHistory, 0);
  int64_t holding = FBlockCount - 1;
  while (holding > oldest && block(holding).Frame > frame) --holding;
  // The row began with the first of the blocks before it that share its
  // cursor, or earlier than the history reaches.
  int64_t first = holding;
  while (first > oldest && block(first - 1).Cursor == block(holding).Cursor) --first;
  return Point{frame, block(holding).Cursor, block(first).Frame};
}

THeardPlace HeardPosition::PlaceOf(const Point& point) const {
  const int64_t ms = std::max<int64_t>(point.Frame - point.RowFrame, 0) * 1000 / FSampleRate;
  return THeardPlace{point.Cursor.Order, point.Cursor.Row, static_cast<int32_t>(std::min<int64_t>(ms, INT32_MAX))};
}

}  // namespace tavik
