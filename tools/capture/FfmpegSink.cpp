#include "tools/capture/FfmpegSink.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "tools/capture/ShowCapture.h"
#include "tools/capture/SongRender.h"

extern char** environ;

namespace tavik::capture {

bool FfmpegInstalled() {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (!dirs.empty()) {
    const auto colon = dirs.find(':');
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / "ffmpeg";
    if (access(candidate.c_str(), X_OK) == 0) return true;
    dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
  }
  return false;
}

bool FfmpegSink::Open(const std::filesystem::path& out, double fps, std::span<const int16_t> audio, int32_t width,
                      int32_t height) {
  FOut = out;
  FAudio = out;
  FAudio += ".audio.raw";
  {
    std::ofstream file(FAudio, std::ios::binary);
    file.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size_bytes()));
    if (!file) {
      FError = "cannot write " + FAudio.string();
      return false;
    }
  }

  int fds[2];
  if (pipe(fds) != 0) {
    FError = "cannot start ffmpeg";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  // A write into the pipe after ffmpeg has died must come back as an error
  // so the capture can say so; by default SIGPIPE would end it silently.
  // ffmpeg itself starts with the default action.
  std::signal(SIGPIPE, SIG_IGN);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const std::string rate = std::to_string(fps);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string keyEvery = std::to_string(std::max(1, static_cast<int>(fps / 2)));
  const std::string sampleRate = std::to_string(kSampleRate);
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                   // pixel words 0x00RRGGBB are the bytes B, G, R, 0
                                   "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size, "-framerate", rate, "-i", "pipe:0",
                                   "-f", "s16le", "-ar", sampleRate, "-ac", "2", "-i", FAudio.string(),
                                   "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-crf", "18",
                                   "-g", keyEvery, "-bf", "2", "-movflags", "+faststart",
                                   "-c:a", "aac", "-ar", sampleRate, "-b:a", "384k", "-shortest", out.string()};
  std::vector<char*> raw;
  for (auto& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);
  const int rc = posix_spawnp(&FPid, "ffmpeg", &actions, &attributes, raw.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    FError = "cannot start ffmpeg";
    return false;
  }
  FWrite = fds[1];
  return true;
}

bool FfmpegSink::Write(int64_t, std::span<const uint32_t> frame) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  std::size_t left = frame.size_bytes();
  while (left > 0) {
    const ssize_t n = write(FWrite, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      FError = "ffmpeg failed to write " + FOut.string();
      return false;
    }
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

bool FfmpegSink::Finish() {
  if (FWrite >= 0) close(FWrite);
  FWrite = -1;
  int status = 0;
  const bool ok = FPid > 0 && waitpid(FPid, &status, 0) == FPid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::filesystem::remove(FAudio);
  if (!ok) FError = "ffmpeg failed to write " + FOut.string();
  return ok;
}

}  // namespace tavik::capture
