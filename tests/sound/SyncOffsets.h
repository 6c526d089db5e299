// Reading the offset between picture and sound: the instant each of the
// show's picture changes reached the window against the instant the sound
// server played the click of the row it belongs to.
//
// The sync song (tavik-syncsong) clicks on rows 4, 12, 20 ... of every
// pattern. The pictures follow the heard song four rows late, so a scene
// that cuts to a new picture on its row 0, 8, 16 ... should reach the
// window while that row's click is heard: within the frame being shown
// then, so between 0 and one frame (16.7 ms at 60 presents a second) after
// the click, never before it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::soundcheck {

inline constexpr int kClickEveryRows = 8;
// One frame at the 60 presents a second of the show's window.
inline constexpr double kFrameMs = 1000.0 / 60.0;
// What the measurement itself can be off by either way: the click's onset
// to a frame of 48 kHz and the recorder's dating of its packets (the wall
// clock at each packet minus the latency the server reports for the
// recording, smoothed over packets) to a millisecond or so; the window's
// side is dated when the event of its drawing arrives, which can only be
// late. So a change more than this before its click is early for certain.
inline constexpr double kMeasureToleranceMs = 3.0;
// A change of the window's middle band by this much on the mean (of 255 a
// channel) is a cut to another picture; the dots and fades of the show move
// the band by far less from one frame to the next.
inline constexpr double kCutChange = 24.0;
// Where a click's picture change is looked for: far wider than any offset
// the show should have, far narrower than the 960 ms between clicks.
inline constexpr double kSearchBeforeMs = 100.0;
inline constexpr double kSearchAfterMs = 400.0;

// True when the show cuts to another picture at that scene position and
// row, a row a click marks (a multiple of kClickEveryRows): a flash's first
// beat row, a white flash's start, a beat pulse, a dot scene's red flash
// (but the first, which falls on a screen already turned red).
[[nodiscard]] bool SceneCutsAt(int32_t position, int32_t row);

struct Click {
  double AtMs = 0;        // when the server played it, wall clock
  int32_t Position = 0;   // the scene position and row it marks
  int32_t Row = 0;
};

// Clicks heard at these wall-clock times (in order) of a show started at
// fromPosition, row 0: each numbered by the rows since the one before, so a
// gap of the stream does not shift the rest.
[[nodiscard]] std::vector<Click> NumberClicks(std::span<const double> onsetsMs, int32_t fromPosition, double rowMs);

struct PictureChange {
  double AtMs = 0;   // when it reached the window, wall clock
  double Change = 0; // how much of the picture changed (0..255)
};

struct Offset {
  Click Of;
  double Ms = 0;      // the picture's time minus the click's
  double Change = 0;  // how much the picture changed
};

struct SyncReading {
  std::vector<Offset> Offsets;         // one per click marking a cut
  std::vector<Click> Missing;          // clicks marking a cut the window never showed near them
  std::vector<PictureChange> Strays;   // cuts between the first and the last click near none that marks one
};

[[nodiscard]] SyncReading MatchChanges(std::span<const Click> clicks, std::span<const PictureChange> changes);

struct SyncFigures {
  size_t Count = 0;
  size_t Early = 0;  // more than kMeasureToleranceMs before their click
  double Median = 0, P5 = 0, P95 = 0, Min = 0, Max = 0;
  // The median within a frame (the tolerance either side) and none early.
  [[nodiscard]] bool Pass() const {
    return Count > 0 && Early == 0 && Median >= -kMeasureToleranceMs && Median <= kFrameMs + kMeasureToleranceMs;
  }
};

[[nodiscard]] SyncFigures Figures(std::span<const Offset> offsets);

}  // namespace tavik::soundcheck
