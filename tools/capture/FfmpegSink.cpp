#include "tools/capture/FfmpegSink.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "system/Utf8Path.h"
#include "tools/capture/ShowCapture.h"
#include "tools/capture/SongRender.h"

#ifndef _WIN32
extern char** environ;
#endif

namespace tavik::capture {

namespace {

// ffmpeg's arguments: raw frames of width x height from its standard input,
// the sound from the raw file, the video to out in the settings video sites
// take as they are: H.264 High in yuv420p, a key frame every half second
// and the index first (so a page can start playing before the whole file
// is there), AAC at the song's rate.
std::vector<std::string> FfmpegArguments(const std::filesystem::path& out, const std::filesystem::path& audio,
                                         double fps, int32_t width, int32_t height) {
  const std::string rate = std::to_string(fps);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  const std::string keyEvery = std::to_string(std::max(1, static_cast<int>(fps / 2)));
  const std::string sampleRate = std::to_string(kSampleRate);
  return {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
          // pixel words 0x00RRGGBB are the bytes B, G, R, 0
          "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size, "-framerate", rate, "-i", "pipe:0",
          "-f", "s16le", "-ar", sampleRate, "-ac", "2", "-i", Utf8FromPath(audio),
          "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", "-crf", "18",
          "-g", keyEvery, "-bf", "2", "-movflags", "+faststart",
          "-c:a", "aac", "-ar", sampleRate, "-b:a", "384k", "-shortest", Utf8FromPath(out)};
}

#ifdef _WIN32
// One argument as the start-up code of a Windows program splits its command
// line: in quotes, a quote escaped by a backslash, and the backslashes just
// before a quote (or the closing one) doubled.
std::wstring QuotedArgument(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}
#endif

}  // namespace

#ifdef _WIN32

bool FfmpegInstalled() {
  wchar_t found[MAX_PATH];
  return ::SearchPathW(nullptr, L"ffmpeg.exe", nullptr, MAX_PATH, found, nullptr) != 0;
}

#else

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

#endif

bool FfmpegSink::Open(const std::filesystem::path& out, double fps, std::span<const int16_t> audio, int32_t width,
                      int32_t height) {
  FOut = out;
  FAudio = out;
  FAudio += ".audio.raw";
  {
    std::ofstream file(FAudio, std::ios::binary);
    file.write(reinterpret_cast<const char*>(audio.data()), static_cast<std::streamsize>(audio.size_bytes()));
    if (!file) {
      FError = "cannot write " + Utf8FromPath(FAudio);
      return false;
    }
  }

#ifdef _WIN32
  std::wstring command;
  for (const std::string& arg : FfmpegArguments(out, FAudio, fps, width, height)) {
    if (!command.empty()) command += L' ';
    command += QuotedArgument(PathFromUtf8(arg).wstring());
  }
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, &inherit, 0)) {
    FError = "cannot start ffmpeg";
    return false;
  }
  // Only the reading end goes to ffmpeg.
  (void)::SetHandleInformation(write, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read;
  startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                       &startup, &process);
  ::CloseHandle(read);
  if (!started) {
    ::CloseHandle(write);
    FError = "cannot start ffmpeg";
    return false;
  }
  ::CloseHandle(process.hThread);
  FProcess = process.hProcess;
  FWrite = write;
  return true;
#else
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
  std::vector<std::string> argv = FfmpegArguments(out, FAudio, fps, width, height);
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
#endif
}

#ifdef _WIN32

bool FfmpegSink::Write(int64_t, std::span<const uint32_t> frame) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
  std::size_t left = frame.size_bytes();
  while (left > 0) {
    DWORD n = 0;
    if (!::WriteFile(FWrite, bytes, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)), &n, nullptr) ||
        n == 0) {
      FError = "ffmpeg failed to write " + Utf8FromPath(FOut);
      return false;
    }
    bytes += n;
    left -= n;
  }
  return true;
}

bool FfmpegSink::Finish() {
  if (FWrite != nullptr) ::CloseHandle(FWrite);
  FWrite = nullptr;
  DWORD status = 1;
  const bool ok = FProcess != nullptr && ::WaitForSingleObject(FProcess, INFINITE) == WAIT_OBJECT_0 &&
                  ::GetExitCodeProcess(FProcess, &status) && status == 0;
  if (FProcess != nullptr) ::CloseHandle(FProcess);
  FProcess = nullptr;
  std::error_code error;
  std::filesystem::remove(FAudio, error);
  if (!ok) FError = "ffmpeg failed to write " + Utf8FromPath(FOut);
  return ok;
}

#else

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

#endif

}  // namespace tavik::capture
