// Frames as a video with the song's sound: ffmpeg reads the frames from a
// pipe and the sound from a raw file beside the output, removed at the end.
// No shell is involved, so the output name is passed as it is (on Windows
// quoted by the rules the programs' start-up code reads a command line by).
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <cstdint>
#include <filesystem>

#include "tools/capture/FrameSink.h"

namespace tavik::capture {

// Whether an executable "ffmpeg" is on the PATH.
[[nodiscard]] bool FfmpegInstalled();

class FfmpegSink final : public FrameSink {
 public:
  // Writes audio (interleaved stereo at kSampleRate) to OUT.audio.raw and
  // starts ffmpeg encoding frames at fps to out; false when either fails.
  [[nodiscard]] bool Open(const std::filesystem::path& out, double fps, std::span<const int16_t> audio);

  bool Write(int64_t number, std::span<const uint32_t> frame) override;
  // Closes the pipe, waits for ffmpeg and removes the sound file; true when
  // ffmpeg succeeded.
  bool Finish() override;
  const std::string& Error() const override { return FError; }

 private:
  std::filesystem::path FOut;
  std::filesystem::path FAudio;
#ifdef _WIN32
  void* FProcess = nullptr;  // HANDLEs
  void* FWrite = nullptr;
#else
  pid_t FPid = -1;
  int FWrite = -1;
#endif
  std::string FError;
};

}  // namespace tavik::capture
