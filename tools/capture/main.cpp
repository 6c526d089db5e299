// tavikcap: captures the show, frame by frame, exactly as the frame routine
// draws it, to PNG pictures or (through ffmpeg) to a video with the song.
#include <iostream>
#include <string>
#include <vector>

#include "system/Utf8Path.h"
#include "tools/capture/Capture.h"
#include "tools/capture/CaptureArguments.h"
#if TAVIK_CAPTURE_INSTALLED_SHOW
#include "platform/TavikCommandLine.h"
#endif

int main(int argc, char** argv) {
  using namespace tavik::capture;
  const std::vector<std::string> arguments = tavik::Utf8Arguments(argc, argv);
  std::vector<const char*> words;
  for (const std::string& argument : arguments) words.push_back(argument.c_str());
  CaptureArguments args;
  switch (ParseCaptureArguments(words, args, std::cerr)) {
    case CommandLineAsks::Help: std::cout << kCaptureUsage; return 0;
    case CommandLineAsks::Version: std::cout << "tavikcap " << TAVIK_VERSION << "\n"; return 0;
    case CommandLineAsks::Mistake: return kExitUsage;
    case CommandLineAsks::Capture: break;
  }
#if TAVIK_CAPTURE_INSTALLED_SHOW
  args.Dir = tavik::ShowFolder(args.Dir, tavik::InstalledShowFolder());
#endif
  return args.Timeline.empty() ? CaptureSong(args) : CaptureTimeline(args);
}
