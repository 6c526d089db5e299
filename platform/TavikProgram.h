// The program: SDL up, the main form created on the SDL platform, its life
// cycle run from the start menu to the end of the message loop.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/SdlPlatform.h"

namespace tavik {

struct TavikRunOptions {
  // Where "Tavik.res" and "RirudIri.xm" are; empty: the working folder.
  std::filesystem::path DataDir;
  SdlPlatformOptions Platform;
  // Where the show starts, and the preview.
  TShowOptions Show;
  // How much later the viewer hears the sound than the system reports.
  int32_t AudioOffsetMs = 0;
};

// Runs the show and returns the process exit code (0 after a normal end).
// Fatal start-up failures end the process from inside with their own codes.
int RunTavik(const TavikRunOptions& options = {});

}  // namespace tavik
