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
#include <span>
#include <string>

#include "tools/capture/FrameSink.h"

namespace tavik::capture {

// Whether an executable "ffmpeg" is on the PATH.
[[nodiscard]] bool FfmpegInstalled();

class FfmpegSink final : public FrameSink {
 public:
  // Writes audio (interleaved stereo at kSampleRate) to OUT.audio.raw and
  // starts ffmpeg encoding frames of width x height at fps to out; false
  // when either fails. The video is what video sites take as it is: H.264
  // High profile in yuv420p (the one chroma layout every player decodes),
  // nearly transparent quality (CRF 18), a key frame every half second and
  // two B-frames, the index at the front for playing while downloading;
  // the sound AAC at the song's own rate, 384 kbit/s stereo.
  [[nodiscard]] bool Open(const std::filesystem::path& out, double fps, std::span<const int16_t> audio, int32_t width,
                          int32_t height);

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
