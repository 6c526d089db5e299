// Where the listener is in the song, as opposed to where the mixer is.
//
// The mixer renders ahead of the loudspeaker by the device's buffer and what
// the system still holds ahead of it, and the show must follow what is
// heard. The audio thread therefore records, for
// every small block it renders, the place in the song at which that block
// starts and the running frame count; when it hands a buffer to the device it
// notes the time. The main thread estimates the frame the device plays now
// (frames handed over, less what is still queued, plus the time since the
// hand over) and looks up the block that contains it. The estimate, wherever it
// comes from, goes through one rule: never ahead of the frames handed over,
// never back behind a place already reported.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "music/TavikMusic.h"

namespace tavik {

// Monotonic time in microseconds. Injected so that tests can drive the
// estimate with a fake device clock.
using MicrosecondClock = std::function<int64_t()>;
[[nodiscard]] MicrosecondClock SteadyMicroseconds();

class HeardPosition {
 public:
  // Blocks remembered. Must cover the device's buffer many times over: at
  // 256 frames a block this is 2.7 s at 48 kHz.
  static constexpr int32_t kHistory = 512;

  struct Point {
    int64_t Frame = 0;  // frame the device plays, counted from the song start
    SongPlace Place;    // where the block that holds that frame began
  };

  // queuedFrames: frames still to be heard right after a hand over, the
  // buffer just handed counted (at least the device's buffer size).
  HeardPosition(int32_t sampleRate, int32_t queuedFrames, MicrosecondClock clock);

  // Forgets everything: a song starts at frame 0 at this place. Called
  // while nothing renders (under the mixer's lock).
  void Restart(SongPlace start);

  // Audio thread: the next `frames` rendered frames begin at `at`.
  void Record(SongPlace at, int32_t frames);
  // Audio thread: everything recorded so far is now with the device. What
  // was recorded reaches the main thread's side only when the lock is free
  // at once; otherwise it waits for the next hand over, so the audio thread
  // never waits for a main thread that was preempted holding the lock.
  void Handed();

  // The listener hears the sound `ms` later than the device reports (a
  // Bluetooth headset, a television): the place heard is then the one
  // played that long before the device's estimate. A negative value looks
  // ahead instead, as far as the frames handed over reach. Kept across
  // Restart.
  void SetAudioOffset(int32_t ms);

  // Main thread: the estimate for this moment from the device clock.
  [[nodiscard]] Point Heard();
  // Main thread: the same from a frame a front end with an audio clock of
  // its own estimated.
  [[nodiscard]] Point HeardAt(int64_t estimate);
  // The last point Heard or HeardAt reported (the start before any).
  [[nodiscard]] Point LastHeard();
  // The recorded block that holds `frame`, whether heard yet or not; a
  // frame older than everything remembered gets the oldest block.
  [[nodiscard]] Point At(int64_t frame);

  [[nodiscard]] int32_t SampleRate() const { return FSampleRate; }
  [[nodiscard]] int32_t QueuedFrames() const { return FQueuedFrames; }

 private:
  struct Block {
    int64_t Frame = 0;
    SongPlace Place;
  };

  const int32_t FSampleRate;
  const int32_t FQueuedFrames;
  const MicrosecondClock FClock;

  // Audio thread: passes the staged blocks and the last hand over to the
  // main thread's side; when `wait` is false, only if the lock is free.
  void Publish(bool wait);
  // The lookup of At; the caller holds FMutex.
  [[nodiscard]] Point AtLocked(int64_t frame) const;
  // The one rule every estimate goes through: the last frame handed over
  // is as far as the device can be, and a hand over that came early, a
  // clock step or a rounding must not replay what the show has seen. The
  // caller holds FMutex.
  [[nodiscard]] Point SettleLocked(int64_t estimate);

  // One small lock between the audio thread and the main thread; each side
  // holds it only for a few stores or a short search.
  std::mutex FMutex;

  // The audio thread's side, touched by no one else but Restart (called
  // while nothing renders): blocks recorded since the last publish, the
  // frames recorded in all, and the hand over not yet published.
  static constexpr int32_t kStaged = 256;
  std::array<Block, kStaged> FStaged{};
  int32_t FStagedCount = 0;
  int64_t FRecordedFrames = 0;
  bool FHandPending = false;
  int64_t FPendingFrames = 0;
  int64_t FPendingAt = 0;

  // The main thread's side, under FMutex.
  std::array<Block, kHistory> FBlocks{};
  int64_t FBlockCount = 0;      // blocks ever published; ring slot = count % kHistory
  int64_t FHandedFrames = 0;    // frames with the device at the last hand over
  int64_t FHandedAt = 0;        // clock at the last hand over
  int64_t FLastHeard = 0;       // keeps the estimate from moving backwards
  int64_t FOffsetFrames = 0;    // SetAudioOffset in frames
};

}  // namespace tavik
