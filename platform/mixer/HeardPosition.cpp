#include "platform/mixer/HeardPosition.h"

#include <algorithm>
#include <chrono>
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

  return Point{frame, CursorAtLocked(frame)};
}

SongCursor HeardPosition::CursorAt(int64_t frame) {
  std::lock_guard lock(FMutex);
  return CursorAtLocked(frame);
}

SongCursor HeardPosition::CursorAtLocked(int64_t frame) const {
  if (FBlockCount == 0) return SongCursor{};
  // Newest first: the frame heard is close behind the newest block.
  const int64_t oldest = std::max<int64_t>(FBlockCount - kHistory, 0);
  for (int64_t i = FBlockCount - 1; i >= oldest; --i) {
    const Block& block = FBlocks[static_cast<size_t>(i % kHistory)];
    if (block.Frame <= frame) return block.Cursor;
  }
  // Older than anything remembered (a device far behind its buffer size):
  // the oldest block is the nearest answer.
  return FBlocks[static_cast<size_t>(oldest % kHistory)].Cursor;
}

}  // namespace tavik
