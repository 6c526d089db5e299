// tavikcap's command line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

inline constexpr int kExitUsage = 64;

extern const char* const kCaptureUsage;

struct CaptureArguments {
  std::string Timeline;  // a timeline file, or empty for the song mode
  double Fps = 0;        // the song mode's frame rate, or 0
  std::filesystem::path Out;
  int32_t Every = 1;
  int32_t From = 0;
  int32_t To = kFinalPosition;
  bool LowMemory = false;
  std::filesystem::path Dir;
  std::filesystem::path SaveTimeline;  // the song mode's timer events go here too
  int32_t Width = 0;                   // --size; 0: the show's own 640 x 480
  int32_t Height = 0;
};

enum class CommandLineAsks { Capture, Help, Version, Mistake };

// Reads the words after the program's name into args. A mistake is
// reported on err (the option at fault, or the usage text).
[[nodiscard]] CommandLineAsks ParseCaptureArguments(std::span<const char* const> words, CaptureArguments& args,
                                                    std::ostream& err);

}  // namespace tavik::capture
