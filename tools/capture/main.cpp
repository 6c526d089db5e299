// tavikcap: captures the show, frame by frame, exactly as the frame routine
// draws it, to PNG pictures or (through ffmpeg) to a video with the song.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/capture/PngWrite.h"
#include "tools/capture/ShowCapture.h"
#include "tools/capture/SongRender.h"
#include "tools/capture/Timeline.h"

extern char** environ;

namespace tavik::capture {
namespace {

constexpr int kExitUsage = 64;
constexpr int kExitFailed = 1;
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

const char* const kUsage =
    "usage: tavikcap --timeline FILE --out DIR [--every N] [--low-memory] [--dir DIR]\n"
    "       tavikcap --fps F --out DIR|FILE.mp4|FILE.mkv [--from P] [--to Q] [--low-memory] [--dir DIR]\n"
    "\n"
    "Runs the show's frame routine off screen and writes its frames.\n"
    "  --timeline FILE  one timer event per line: \"lag position row\" (LagCount, then\n"
    "                   the music's order position and row); '#' starts a comment line.\n"
    "                   Frame i is written as DIR/frame_NNNNN.png when i is a multiple of N,\n"
    "                   and so is the last frame, the first at position 34.\n"
    "  --fps F          plays the song offline at F frames per second; PNG frames to DIR,\n"
    "                   or a video with sound through ffmpeg for a .mp4 or .mkv name.\n"
    "  --from P --to Q  write only the frames whose scene position is P..Q (the earlier\n"
    "                   frames are still computed: scenes carry their timing).\n"
    "  --low-memory     the show's low-memory mode (every decode completes within its frame).\n"
    "  --dir DIR        where Tavik.res and RirudIri.xm are (default: the working folder).\n"
    "Both modes stop after the first frame at position 34.\n";

struct Arguments {
  std::string Timeline;
  double Fps = 0;
  std::filesystem::path Out;
  int32_t Every = 1;
  int32_t From = 0;
  int32_t To = kFinalPosition;
  bool LowMemory = false;
  std::filesystem::path Dir;
};

bool ParseInt(std::string_view text, int32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

std::optional<Arguments> ParseArguments(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (arg == "--low-memory") {
      args.LowMemory = true;
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if ((v = value()) == nullptr) {
      std::cerr << "tavikcap: " << arg << " needs a value\n";
      return std::nullopt;
    }
    bool ok = true;
    if (arg == "--timeline") {
      args.Timeline = v;
    } else if (arg == "--out") {
      args.Out = v;
    } else if (arg == "--dir") {
      args.Dir = v;
    } else if (arg == "--every") {
      ok = ParseInt(v, args.Every) && args.Every >= 1;
    } else if (arg == "--from") {
      ok = ParseInt(v, args.From);
    } else if (arg == "--to") {
      ok = ParseInt(v, args.To);
    } else if (arg == "--fps") {
      char* end = nullptr;
      args.Fps = std::strtod(v, &end);
      ok = end != v && *end == '\0' && args.Fps >= 1 && args.Fps <= 1000;
    } else {
      std::cerr << "tavikcap: unknown option " << arg << "\n";
      return std::nullopt;
    }
    if (!ok) {
      std::cerr << "tavikcap: bad value for " << arg << ": " << v << "\n";
      return std::nullopt;
    }
  }
  if (args.Out.empty() || (args.Timeline.empty() == (args.Fps == 0))) {
    std::cerr << kUsage;
    return std::nullopt;
  }
  return args;
}

std::string FrameName(int64_t number) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%05lld.png", static_cast<long long>(number));
  return name;
}

bool MakeFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) std::cerr << "tavikcap: cannot create " << dir.string() << ": " << ec.message() << "\n";
  return !ec;
}

class Progress {
 public:
  explicit Progress(int64_t total) : FTotal(std::max<int64_t>(total, 1)) {}
  void Show(int64_t done) {
    const int percent = static_cast<int>(done * 100 / FTotal);
    if (percent == FLast) return;
    FLast = percent;
    const int bar = percent * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  frame %lld/%lld", bar, "########################################",
                 40 - bar, "", percent, static_cast<long long>(done), static_cast<long long>(FTotal));
    if (done >= FTotal) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  int64_t FTotal;
  int FLast = -1;
};

int CaptureTimeline(const Arguments& args) {
  std::ifstream file(args.Timeline);
  if (!file) {
    std::cerr << "tavikcap: cannot read " << args.Timeline << "\n";
    return kExitFailed;
  }
  std::string error;
  const auto events = ParseTimeline(file, error);
  if (!events) {
    std::cerr << "tavikcap: " << args.Timeline << ": " << error << "\n";
    return kExitFailed;
  }
  if (!MakeFolder(args.Out)) return kExitFailed;

  ShowCapture show({args.Dir, args.LowMemory});
  for (std::size_t i = 0; i < events->size(); ++i) {
    show.Run((*events)[i]);
    // The last frame, the first at position 34, is written whatever N is.
    const bool last = show.Position() == kFinalPosition;
    if ((last || i % static_cast<std::size_t>(args.Every) == 0) &&
        !WritePng(args.Out / FrameName(static_cast<int64_t>(i)), show.Frame(), kWidth, kHeight, error)) {
      std::cerr << "tavikcap: " << error << "\n";
      return kExitFailed;
    }
    if (last) break;
  }
  return 0;
}

// Runs ffmpeg with the frames on its standard input and the sound from a
// file; no shell is involved, so the output name is passed as it is.
class FfmpegPipe {
 public:
  bool Start(const std::filesystem::path& audio, const std::filesystem::path& out, double fps) {
    int fds[2];
    if (pipe(fds) != 0) return false;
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
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    const std::string sampleRate = std::to_string(kSampleRate);
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y",
                                     // pixel words 0x00RRGGBB are the bytes B, G, R, 0
                                     "-f", "rawvideo", "-pix_fmt", "bgr0", "-s", size, "-framerate", rate, "-i", "pipe:0",
                                     "-f", "s16le", "-ar", sampleRate, "-ac", "2", "-i", audio.string(),
                                     "-c:v", "libx264", "-pix_fmt", "yuv420p", "-crf", "18", "-c:a", "aac", "-b:a",
                                     "192k", "-shortest", out.string()};
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const int rc = posix_spawnp(&FPid, "ffmpeg", &actions, &attributes, raw.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[0]);
    if (rc != 0) {
      close(fds[1]);
      return false;
    }
    FWrite = fds[1];
    return true;
  }
  bool Write(std::span<const uint32_t> frame) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(frame.data());
    std::size_t left = frame.size_bytes();
    while (left > 0) {
      const ssize_t n = write(FWrite, bytes, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      bytes += n;
      left -= static_cast<std::size_t>(n);
    }
    return true;
  }
  // Closes the pipe and waits; true when ffmpeg succeeded.
  bool Finish() {
    if (FWrite >= 0) close(FWrite);
    FWrite = -1;
    int status = 0;
    if (FPid <= 0 || waitpid(FPid, &status, 0) != FPid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  pid_t FPid = -1;
  int FWrite = -1;
};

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

int CaptureSong(const Arguments& args) {
  const std::string extension = args.Out.extension().string();
  const bool video = extension == ".mp4" || extension == ".mkv";
  if (video && !FfmpegInstalled()) {
    std::cerr << "tavikcap: writing " << extension
              << " needs the ffmpeg command, which is not installed (Debian package ffmpeg);"
                 " give a folder instead to write PNG frames\n";
    return kExitFailed;
  }

  // The archive first: its failures end the capture like the show.
  ShowCapture show({args.Dir, args.LowMemory});

  const std::filesystem::path songPath = args.Dir / "RirudIri.xm";
  std::ifstream songFile(songPath, std::ios::binary);
  if (!songFile) {
    std::cerr << "tavikcap: cannot read " << songPath.string() << "\n";
    return kExitFailed;
  }
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(songFile)), std::istreambuf_iterator<char>());
  std::string error;
  const auto song = RenderSong(module, args.Fps, kFinalPosition, error);
  if (!song) {
    std::cerr << "tavikcap: " << songPath.string() << ": " << error << "\n";
    return kExitFailed;
  }

  // The frames to write: those whose scene position lies in From..To.
  auto wanted = [&](const TimerEvent& e) {
    const int32_t position = SceneRowOf(e.Position, e.Row).Position;
    return position >= args.From && position <= args.To;
  };
  std::size_t first = song->Events.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < song->Events.size(); ++i) {
    if (!wanted(song->Events[i])) continue;
    first = std::min(first, i);
    last = i;
  }
  if (first == song->Events.size()) {
    std::cerr << "tavikcap: no frame of the song lies in positions " << args.From << " to " << args.To << "\n";
    return kExitFailed;
  }

  FfmpegPipe ffmpeg;
  std::filesystem::path audioPath;
  if (video) {
    // The sound of the written frames: from the frame before the first one
    // up to the last one.
    audioPath = args.Out;
    audioPath += ".audio.raw";
    const int64_t from = first == 0 ? 0 : song->SampleAt[first - 1];
    const int64_t to = song->SampleAt[last];
    std::ofstream audio(audioPath, std::ios::binary);
    audio.write(reinterpret_cast<const char*>(song->Audio.data() + from * 2),
                static_cast<std::streamsize>((to - from) * 2 * sizeof(int16_t)));
    if (!audio) {
      std::cerr << "tavikcap: cannot write " << audioPath.string() << "\n";
      return kExitFailed;
    }
    audio.close();
    if (!ffmpeg.Start(audioPath, args.Out, args.Fps)) {
      std::cerr << "tavikcap: cannot start ffmpeg\n";
      return kExitFailed;
    }
  } else if (!MakeFolder(args.Out)) {
    return kExitFailed;
  }

  Progress progress(static_cast<int64_t>(last + 1));
  bool ok = true;
  int64_t written = 0;
  for (std::size_t i = 0; i <= last && ok; ++i) {
    show.Run(song->Events[i]);
    if (i >= first && wanted(song->Events[i])) {
      ok = video ? ffmpeg.Write(show.Frame()) : WritePng(args.Out / FrameName(written), show.Frame(), kWidth, kHeight, error);
      ++written;
    }
    progress.Show(static_cast<int64_t>(i + 1));
  }
  if (video) {
    ok = ffmpeg.Finish() && ok;
    std::filesystem::remove(audioPath);
    if (!ok) {
      std::cerr << "tavikcap: ffmpeg failed to write " << args.Out.string() << "\n";
      return kExitFailed;
    }
  } else if (!ok) {
    std::cerr << "tavikcap: " << error << "\n";
    return kExitFailed;
  }
  std::cerr << "tavikcap: wrote " << written << " frames to " << args.Out.string() << "\n";
  return 0;
}

}  // namespace
}  // namespace tavik::capture

int main(int argc, char** argv) {
  using namespace tavik::capture;
  const auto args = ParseArguments(argc, argv);
  if (!args) return kExitUsage;
  return args->Timeline.empty() ? CaptureSong(*args) : CaptureTimeline(*args);
}
