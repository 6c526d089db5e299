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

HeardPosition::HeardPosition(int32_t sampleRate, int32_t queuedFrames, MicrosecondClock clock)
    : FSampleRate(std::max(sampleRate, 1)),
      FQueuedFrames(std::max(queuedFrames, 0)),
      FClock(std::move(clock)) {}

void HeardPosition::Restart(SongPlace start) {
  std::lock_guard lock(FMutex);
  FStagedCount = 0;
  FRecordedFrames = 0;
  FHandPending = false;
  FHandedFrames = 0;
  FHandedAt = 0;
  FLastHeard = 0;
  FBlocks[0] = Block{0, start};
  FBlockCount = 1;
}

void HeardPosition::Record(SongPlace at, int32_t frames) {
  // Full only when the main thread held the lock through many hand overs.
  if (FStagedCount == kStaged) Publish(true);
  FStaged[static_cast<size_t>(FStagedCount++)] = Block{FRecordedFrames, at};
  FRecordedFrames += std::max(frames, 0);
}

void HeardPosition::Handed() {
  FPendingFrames = FRecordedFrames;
  FPendingAt = FClock();
  FHandPending = true;
  Publish(false);
}

void HeardPosition::Publish(bool wait) {
  std::unique_lock lock(FMutex, std::defer_lock);
  if (wait) {
    lock.lock();
  } else if (!lock.try_lock()) {
    return;
  }
  for (int32_t i = 0; i < FStagedCount; ++i) {
    FBlocks[static_cast<size_t>(FBlockCount % kHistory)] = FStaged[static_cast<size_t>(i)];
    ++FBlockCount;
  }
  FStagedCount = 0;
  if (FHandPending) {
    FHandedFrames = FPendingFrames;
    FHandedAt = FPendingAt;
    FHandPending = false;
  }
}

HeardPosition::Point HeardPosition::Heard() {
  const int64_t now = FClock();
  std::lock_guard lock(FMutex);
  int64_t frame = 0;
  if (FHandedFrames > 0) {
    // The buffer just handed over is queued behind what plays now (the
    // rest of the one before, a sound server's own queue); from the hand
    // over on, the device moves one frame per sample period.
    const int64_t elapsed = std::max<int64_t>(now - FHandedAt, 0);
    frame = FHandedFrames - FQueuedFrames + elapsed * FSampleRate / 1'000'000;
  }
  return SettleLocked(frame);
}

HeardPosition::Point HeardPosition::HeardAt(int64_t estimate) {
  std::lock_guard lock(FMutex);
  return SettleLocked(estimate);
}

HeardPosition::Point HeardPosition::LastHeard() {
  std::lock_guard lock(FMutex);
  return AtLocked(std::min(FLastHeard - FOffsetFrames, std::max<int64_t>(FHandedFrames - 1, 0)));
}

void HeardPosition::SetAudioOffset(int32_t ms) {
  std::lock_guard lock(FMutex);
  FOffsetFrames = int64_t{ms} * FSampleRate / 1000;
}

HeardPosition::Point HeardPosition::SettleLocked(int64_t estimate) {
  const int64_t frame = std::max(std::min(estimate, FHandedFrames - 1), FLastHeard);
  FLastHeard = frame;
  // The offset is the same for every estimate, so the place it gives never
  // goes back either; looking ahead stops at the last frame handed over.
  return AtLocked(std::min(frame - FOffsetFrames, std::max<int64_t>(FHandedFrames - 1, 0)));
}

HeardPosition::Point HeardPosition::At(int64_t frame) {
  std::lock_guard lock(FMutex);
  return AtLocked(frame);
}

HeardPosition::Point HeardPosition::AtLocked(int64_t frame) const {
  if (FBlockCount == 0) return Point{frame, SongPlace{}};
  const auto block = [this](int64_t i) -> const Block& { return FBlocks[static_cast<size_t>(i % kHistory)]; };
  // Newest first: the frame heard is close behind the newest block. Older
  // than anything remembered (a device far behind its buffer size), the
  // oldest block is the nearest answer.
  const int64_t oldest = std::max<int64_t>(FBlockCount - kHistory, 0);
  int64_t holding = FBlockCount - 1;
  while (holding > oldest && block(holding).Frame > frame) --holding;
  return Point{frame, block(holding).Place};
}

}  // namespace tavik
