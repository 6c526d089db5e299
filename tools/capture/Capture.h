// The two ways tavikcap captures the show: replaying a timeline of timer
// events into PNG frames, or playing the song offline at a fixed frame rate
// into PNG frames or a video. Both run one capture loop that writes to a
// frame sink.
#pragma once

#include "tools/capture/CaptureArguments.h"

namespace tavik::capture {

inline constexpr int kExitFailed = 1;

// Each returns the process's exit code; an archive failure ends the process
// with the show's message and code 2.
[[nodiscard]] int CaptureTimeline(const CaptureArguments& args);
[[nodiscard]] int CaptureSong(const CaptureArguments& args);

}  // namespace tavik::capture
