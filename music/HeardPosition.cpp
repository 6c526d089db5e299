#include "music/HeardPosition.h"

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
    : sampleRate_(std::max(sampleRate, 1)),
      deviceFrames_(std::max(deviceFrames, 0)),
      clock_(std::move(clock)) {}

void HeardPosition::Restart(SongCursor start) {
  std::lock_guard lock(mutex_);
  renderedFrames_ = 0;
  handedFrames_ = 0;
  handedAt_ = 0;
  lastHeard_ = 0;
  blocks_[0] = Block{0, start};
  blockCount_ = 1;
}

void HeardPosition::Record(SongCursor at, int32_t frames) {
  std::lock_guard lock(mutex_);
  blocks_[static_cast<size_t>(blockCount_ % kHistory)] = Block{renderedFrames_, at};
  ++blockCount_;
  renderedFrames_ += std::max(frames, 0);
}

void HeardPosition::Handed() {
  const int64_t now = clock_();
  std::lock_guard lock(mutex_);
  handedFrames_ = renderedFrames_;
  handedAt_ = now;
}

HeardPosition::Point HeardPosition::Heard() {
  const int64_t now = clock_();
  std::lock_guard lock(mutex_);
  int64_t frame = 0;
  if (handedFrames_ > 0) {
    // The buffer just handed over is queued behind what plays now; from the
    // hand over on, the device moves one frame per sample period.
    const int64_t elapsed = std::max<int64_t>(now - handedAt_, 0);
    frame = handedFrames_ - deviceFrames_ + elapsed * sampleRate_ / 1'000'000;
    // The last frame handed over is as far as the device can be.
    frame = std::min(frame, handedFrames_ - 1);
  }
  // A hand over that came early, or a clock step, must not replay rows the
  // show has already seen.
  frame = std::max(frame, lastHeard_);
  lastHeard_ = frame;

  return Point{frame, CursorAtLocked(frame)};
}

SongCursor HeardPosition::CursorAt(int64_t frame) {
  std::lock_guard lock(mutex_);
  return CursorAtLocked(frame);
}

SongCursor HeardPosition::CursorAtLocked(int64_t frame) const {
  if (blockCount_ == 0) return SongCursor{};
  // Newest first: the frame heard is close behind the newest block.
  const int64_t oldest = std::max<int64_t>(blockCount_ - kHistory, 0);
  for (int64_t i = blockCount_ - 1; i >= oldest; --i) {
    const Block& block = blocks_[static_cast<size_t>(i % kHistory)];
    if (block.frame <= frame) return block.cursor;
  }
  // Older than anything remembered (a device far behind its buffer size):
  // the oldest block is the nearest answer.
  return blocks_[static_cast<size_t>(oldest % kHistory)].cursor;
}

}  // namespace tavik
