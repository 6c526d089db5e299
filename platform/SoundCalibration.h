// tavik --calibrate-sound: finds the audio offset of an output that adds a
// delay of its own (Bluetooth headphones, a television), which no system
// call reports. A click sounds every half second and the window flashes
// white where the heard position, less the offset, says the click is heard;
// Left and Right move the flashes earlier and later until the viewer sees
// them land with the clicks. The clicks go through the very sound layer
// and heard position the show uses, so the offset found is the one the show
// needs.
#pragma once

#include <cstdint>
#include <span>

#include "music/SongMixer.h"

namespace tavik {

// The calibration's song: a short click at the start of every tenth row of
// 50 ms, the rows counted as order positions of ten rows each, so the place
// heard says when a click is heard (row 0).
class ClickSong final : public SongSource {
 public:
  static constexpr int32_t kRowMs = 50;
  static constexpr int32_t kRowsPerClick = 10;

  explicit ClickSong(int32_t sampleRate);
  SongPlace Place() override;
  size_t Render(std::span<float> interleavedStereo) override;

 private:
  const int32_t FSampleRate;
  const int64_t FFramesPerRow;
  int64_t FFrame = 0;
};

// The step of one arrow key, in milliseconds.
inline constexpr int32_t kCalibrationStepMs = 5;

// Runs the calibration from `offsetMs` (--audio-offset's value) and prints
// "--audio-offset MS" on standard output when the viewer ends it. Returns
// the process exit code: 0, or 1 when no window can be opened, or 3 when
// the sound layer fails ("MIDAS error: ..." on standard output, as the show
// reports it).
int CalibrateSound(int32_t offsetMs);

}  // namespace tavik
