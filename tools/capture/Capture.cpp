#include "tools/capture/Capture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "system/Utf8Path.h"
#if TAVIK_CAPTURE_VIDEO
#include "tools/capture/FfmpegSink.h"
#endif
#include "tools/capture/PngFolderSink.h"
#include "tools/capture/ScaledSink.h"
#include "tools/capture/ShowCapture.h"
#include "tools/capture/SongRender.h"
#include "tools/capture/Timeline.h"

namespace tavik::capture {

namespace {

// One timer event of a capture and what becomes of its frame.
struct CaptureStep {
  TimerEvent Event;
  bool Write = false;  // the frame goes to the sink...
  int64_t Frame = 0;   // ...as this frame number
};

// A bar redrawn in place on a terminal; in a log, a line at every tenth.
class Progress {
 public:
  explicit Progress(int64_t total) : FTotal(std::max<int64_t>(total, 1)), FTerminal(isatty(STDERR_FILENO) != 0) {}
  void Show(int64_t done) {
    const int percent = static_cast<int>(done * 100 / FTotal);
    if (percent == FLast) return;
    FLast = percent;
    if (!FTerminal) {
      if (percent % 10 != 0) return;
      std::fprintf(stderr, "tavikcap: %3d%%  frame %lld/%lld\n", percent, static_cast<long long>(done),
                   static_cast<long long>(FTotal));
      std::fflush(stderr);
      return;
    }
    const int bar = percent * 40 / 100;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%  frame %lld/%lld", bar, "########################################",
                 40 - bar, "", percent, static_cast<long long>(done), static_cast<long long>(FTotal));
    if (done >= FTotal) std::fputc('\n', stderr);
    std::fflush(stderr);
  }

 private:
  int64_t FTotal;
  bool FTerminal;
  int FLast = -1;
};

// Runs the steps through the show in order and hands the frames they pick
// to the sink, which is finished in any case. The first frame at the final
// position ends the capture and is written whatever its step says. False
// when the sink failed; written counts the frames handed over.
bool RunCapture(ShowCapture& show, const std::vector<CaptureStep>& steps, FrameSink& sink, bool showProgress,
                int64_t& written) {
  std::optional<Progress> progress;
  if (showProgress) progress.emplace(static_cast<int64_t>(steps.size()));
  bool ok = true;
  for (std::size_t i = 0; i < steps.size() && ok; ++i) {
    show.Run(steps[i].Event);
    const bool last = show.Position() == kFinalPosition;
    if (steps[i].Write || last) {
      ok = sink.Write(steps[i].Frame, show.Frame());
      ++written;
    }
    if (progress) progress->Show(static_cast<int64_t>(i + 1));
    if (last) break;
  }
  return sink.Finish() && ok;
}

// Why no video can be written to a file of this extension, or empty. The
// Node.js build starts no programs and writes PNG frames only.
std::string NoVideo(const std::string& extension) {
#if TAVIK_CAPTURE_VIDEO
  if (FfmpegInstalled()) return {};
  return "writing " + extension +
         " needs the ffmpeg command, which is not installed (Debian package ffmpeg);"
         " give a folder instead to write PNG frames";
#else
  return "this tavikcap writes PNG frames only; give a folder instead of a " + extension + " file";
#endif
}

// The video sink with its sound, open; null with the reason in error.
std::unique_ptr<FrameSink> OpenVideo(const std::filesystem::path& out, double fps, std::span<const int16_t> audio,
                                     const FrameSize& size, std::string& error) {
#if TAVIK_CAPTURE_VIDEO
  auto ffmpeg = std::make_unique<FfmpegSink>();
  if (ffmpeg->Open(out, fps, audio, size.Width, size.Height)) return ffmpeg;
  error = ffmpeg->Error();
#else
  (void)fps, (void)audio, (void)size;
  error = NoVideo(out.extension().string());
#endif
  return nullptr;
}

int Failed(const std::string& message) {
  std::cerr << "tavikcap: " << message << "\n";
  return kExitFailed;
}

// The frames' size: --size's, or the show's own.
FrameSize SizeOf(const CaptureArguments& args) {
  if (args.Width == 0) return FrameSize{kFrameWidth, kFrameHeight};
  return FrameSize{args.Width, args.Height};
}

// The sink enlarging frames to --size in front of `sink`, or `sink` itself.
std::unique_ptr<FrameSink> Scaled(std::unique_ptr<FrameSink> sink, const CaptureArguments& args) {
  if (args.Width == 0) return sink;
  return std::make_unique<ScaledSink>(std::move(sink), SizeOf(args));
}

}  // namespace

int CaptureTimeline(const CaptureArguments& args) {
  std::ifstream file(PathFromUtf8(args.Timeline));
  if (!file) return Failed("cannot read " + args.Timeline);
  std::string error;
  const auto events = ParseTimeline(file, error);
  if (!events) return Failed(args.Timeline + ": " + error);
  auto folder = std::make_unique<PngFolderSink>();
  if (!folder->Open(args.Out, SizeOf(args).Width, SizeOf(args).Height)) return Failed(folder->Error());
  const std::unique_ptr<FrameSink> sink = Scaled(std::move(folder), args);

  ShowCapture show({args.Dir, args.LowMemory});
  std::vector<CaptureStep> steps;
  for (std::size_t i = 0; i < events->size(); ++i) {
    steps.push_back({(*events)[i], i % static_cast<std::size_t>(args.Every) == 0, static_cast<int64_t>(i)});
  }
  int64_t written = 0;
  if (!RunCapture(show, steps, *sink, false, written)) return Failed(sink->Error());
  return 0;
}

int CaptureSong(const CaptureArguments& args) {
  const std::string extension = args.Out.extension().string();
  const bool video = extension == ".mp4" || extension == ".mkv";
  if (video) {
    if (const std::string why = NoVideo(extension); !why.empty()) return Failed(why);
  }

  // The archive first: its failures end the capture like the show.
  ShowCapture show({args.Dir, args.LowMemory});

  const std::filesystem::path songPath = args.Dir / kSongFileName;
  std::ifstream songFile(songPath, std::ios::binary);
  if (!songFile) return Failed("cannot read " + Utf8FromPath(songPath));
  const std::vector<uint8_t> module((std::istreambuf_iterator<char>(songFile)), std::istreambuf_iterator<char>());
  std::string error;
  const auto song = RenderSong(module, args.Fps, kFinalPosition, error);
  if (!song) return Failed(Utf8FromPath(songPath) + ": " + error);
  if (!args.SaveTimeline.empty()) {
    std::ofstream saved(args.SaveTimeline);
    if (!WriteTimeline(saved, song->Events)) return Failed("cannot write " + Utf8FromPath(args.SaveTimeline));
  }

  // The frames to write: those whose scene position lies in From..To,
  // numbered from 0; the run ends with the last of them.
  std::vector<CaptureStep> steps;
  int64_t wanted = 0;
  std::size_t first = song->Events.size();
  for (std::size_t i = 0; i < song->Events.size(); ++i) {
    const TimerEvent& e = song->Events[i];
    const int32_t position = SceneRowOf(e.Position, e.Row).Position;
    const bool write = position >= args.From && position <= args.To;
    steps.push_back({e, write, wanted});
    if (!write) continue;
    first = std::min(first, i);
    ++wanted;
  }
  if (wanted == 0) {
    return Failed("no frame of the song lies in positions " + std::to_string(args.From) + " to " +
                  std::to_string(args.To));
  }
  while (!steps.back().Write) steps.pop_back();
  const std::size_t last = steps.size() - 1;

  std::unique_ptr<FrameSink> sink;
  if (video) {
    // The sound of the written frames: from the frame before the first one
    // up to the last one.
    const int64_t from = first == 0 ? 0 : song->SampleAt[first - 1];
    const int64_t to = song->SampleAt[last];
    const std::span<const int16_t> audio(song->Audio);
    sink = OpenVideo(args.Out, args.Fps,
                     audio.subspan(static_cast<std::size_t>(from) * 2, static_cast<std::size_t>(to - from) * 2),
                     SizeOf(args), error);
    if (!sink) return Failed(error);
  } else {
    auto folder = std::make_unique<PngFolderSink>();
    if (!folder->Open(args.Out, SizeOf(args).Width, SizeOf(args).Height)) return Failed(folder->Error());
    sink = std::move(folder);
  }
  sink = Scaled(std::move(sink), args);

  int64_t written = 0;
  if (!RunCapture(show, steps, *sink, true, written)) return Failed(sink->Error());
  // The program would loop such a song; played once, it ends the capture.
  if (song->Ended) {
    std::cerr << "tavikcap: the song ends before position " << kFinalPosition << "\n";
  }
  std::cerr << "tavikcap: wrote " << written << " frames to " << Utf8FromPath(args.Out) << "\n";
  return 0;
}

}  // namespace tavik::capture
