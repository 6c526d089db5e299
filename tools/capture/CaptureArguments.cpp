/*
 * Turns the command line into a CaptureArguments that selects one of two modes, replaying a
 * timeline or playing the song. One pass over the words stores each value and checks its range on
 * the spot; rules that span several options wait until the pass is over. The result says what the
 * caller is to do next, and a mistake has by then been reported on the stream given. Fields of
 * options not given keep the defaults they came with.
 */
#include "tools/capture/CaptureArguments.h"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "system/Utf8Path.h"

namespace tavik::capture {

// The limits are spelled out as plain text, so a change to the checks in ParseCaptureArguments
// needs the same change here.
const char* const kCaptureUsage =
    "usage: tavikcap --timeline FILE --out DIR [--every N] [--size WxH] [--low-memory] [--dir DIR]\n"
    "       tavikcap --fps F --out DIR|FILE.mp4|FILE.mkv [--from P] [--to Q] [--size WxH] [--low-memory]\n"
    "                [--dir DIR] [--save-timeline FILE]\n"
    "       tavikcap --help | --version\n"
    "\n"
    "Runs the show's frame routine off screen and writes its frames.\n"
    "  --timeline FILE  one timer event per line: \"lag position row\" (LagCount, then\n"
    "                   the music's order position and row); '#' starts a comment line.\n"
    "                   Frame i is written as DIR/frame_NNNNN.png when i is a multiple of N,\n"
    "                   and so is the last frame, the first at position 34.\n"
    "  --fps F          plays the song offline at F frames per second; PNG frames to DIR,\n"
    "                   or a video with sound through ffmpeg for a .mp4 or .mkv name.\n"
    "  --save-timeline FILE  with --fps: writes the song's timer events at that rate to FILE,\n"
    "                   from its start to position 34, for --timeline to replay.\n"
    "  --from P --to Q  write only the frames whose scene position is P..Q (the earlier\n"
    "                   frames are still computed: scenes carry their timing).\n"
    "  --size WxH       frames of W x H pixels: the show enlarged by the largest whole factor\n"
    "                   that fits, pixels kept square and sharp, centred on black (1920x1080:\n"
    "                   1280 x 960, a factor of 2). W and H even, at least 640 and 480.\n"
    "                   Videos are H.264 High, yuv420p, with AAC sound at the song's rate.\n"
    "  --low-memory     the show's low-memory mode (every decode completes within its frame).\n"
    "  --dir DIR        where Tavik.res and RirudIri.xm are (default: the working folder, or\n"
    "                   the installed show when the working folder holds no Tavik.res).\n"
    "  --version        print the version and exit.\n"
    "Both modes stop after the first frame at position 34; --fps stops earlier at the\n"
    "end of a song that ends before position 34 (the program would loop it) and says so.\n";

namespace {

// The whole text must be one decimal number: "12a" fails because parsing stops before the "a",
// though value is 12 by then. Empty text, a leading space or plus sign, and numbers beyond 32 bits
// fail too.
bool ParseInt(std::string_view text, int32_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

CommandLineAsks ParseCaptureArguments(std::span<const char* const> words, CaptureArguments& args, std::ostream& err) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view arg = words[i];
    if (arg == "--low-memory") {
      args.LowMemory = true;
      continue;
    }
    // Answers at once, so later words go unchecked and --out may be missing.
    if (arg == "--help" || arg == "-h") return CommandLineAsks::Help;
    if (arg == "--version") return CommandLineAsks::Version;
    // Every other word takes a value, checked before the option's name.
    if (i + 1 == words.size()) {
      err << "tavikcap: " << arg << " needs a value\n";
      return CommandLineAsks::Mistake;
    }
    // Takes the next word whatever it looks like: "--out --help" names a folder "--help".
    const char* v = words[++i];
    bool ok = true;
    if (arg == "--timeline") {
      args.Timeline = v;
    } else if (arg == "--out") {
      args.Out = PathFromUtf8(v);
    } else if (arg == "--dir") {
      args.Dir = PathFromUtf8(v);
    } else if (arg == "--save-timeline") {
      args.SaveTimeline = PathFromUtf8(v);
    } else if (arg == "--every") {
      // CaptureTimeline divides by this number, so 0 must not get through.
      ok = ParseInt(v, args.Every) && args.Every >= 1;
    } else if (arg == "--from") {
      ok = ParseInt(v, args.From);
    } else if (arg == "--to") {
      ok = ParseInt(v, args.To);
    } else if (arg == "--size") {
      const std::string_view size = v;
      const std::size_t x = size.find('x');
      // "1920x1080" splits at index 4 into 1920 and 1080; in "640x480x2" the rest, "480x2", is no
      // number and fails. Even sides suit yuv420p, which halves the colour planes both ways.
      ok = x != std::string_view::npos && ParseInt(size.substr(0, x), args.Width) &&
           ParseInt(size.substr(x + 1), args.Height) && args.Width >= kFrameWidth && args.Height >= kFrameHeight &&
           args.Width <= 16384 && args.Height <= 16384 && args.Width % 2 == 0 && args.Height % 2 == 0;
    } else if (arg == "--fps") {
      char* end = nullptr;
      args.Fps = std::strtod(v, &end);
      // The lower bound also keeps 0 free to mean that --fps was not given; a NaN fails both
      // comparisons.
      ok = end != v && *end == '\0' && args.Fps >= 1 && args.Fps <= 1000;
    } else {
      err << "tavikcap: unknown option " << arg << "\n";
      return CommandLineAsks::Mistake;
    }
    if (!ok) {
      err << "tavikcap: bad value for " << arg << ": " << v << "\n";
      return CommandLineAsks::Mistake;
    }
  }
  // Equal truth values mean that neither mode was chosen or both were. --save-timeline goes only
  // with --fps.
  if (args.Out.empty() || (args.Timeline.empty() == (args.Fps == 0)) ||
      (!args.SaveTimeline.empty() && !args.Timeline.empty())) {
    err << kCaptureUsage;
    return CommandLineAsks::Mistake;
  }
  return CommandLineAsks::Capture;
}

}  // namespace tavik::capture
