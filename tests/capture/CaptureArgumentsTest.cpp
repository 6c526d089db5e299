// tavikcap's command line: what it accepts, and the message and outcome of
// each mistake.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tools/capture/CaptureArguments.h"

namespace tavik::testing {
namespace {

using capture::CaptureArguments;
using capture::CommandLineAsks;

// Runs the parser on words that leave out the program name and returns its answer. The error text
// is replaced on each call, so it holds what the last call printed and nothing from earlier ones.
CommandLineAsks Parse(std::vector<const char*> words, CaptureArguments& args, std::string& err) {
  std::ostringstream stream;
  const CommandLineAsks asks = capture::ParseCaptureArguments(words, args, stream);
  err = stream.str();
  return asks;
}

TEST(CaptureArguments, ReadsBothModes) {
  CaptureArguments timeline;
  std::string err;
  ASSERT_EQ(Parse({"--timeline", "t.txt", "--out", "dir", "--every", "3", "--low-memory", "--dir", "data"}, timeline,
                  err),
            CommandLineAsks::Capture)
      << err;
  EXPECT_EQ(timeline.Timeline, "t.txt");
  EXPECT_EQ(timeline.Out, "dir");
  EXPECT_EQ(timeline.Every, 3);
  EXPECT_TRUE(timeline.LowMemory);
  EXPECT_EQ(timeline.Dir, "data");

  // A fresh object, so that LowMemory being false and Timeline being empty are the defaults and
  // not left over from the first command line.
  CaptureArguments song;
  ASSERT_EQ(Parse({"--fps", "29.97", "--out", "v.mp4", "--from", "10", "--to", "12", "--save-timeline", "s.txt"},
                  song, err),
            CommandLineAsks::Capture)
      << err;
  EXPECT_EQ(song.SaveTimeline, "s.txt");
  EXPECT_DOUBLE_EQ(song.Fps, 29.97);
  EXPECT_EQ(song.From, 10);
  EXPECT_EQ(song.To, 12);
  EXPECT_FALSE(song.LowMemory);
  EXPECT_TRUE(song.Timeline.empty());
}

// Words are taken from left to right and -h ends the reading, so --bogus after it is not reported,
// though by itself it is a mistake.
TEST(CaptureArguments, HelpWinsOverWhatFollows) {
  CaptureArguments args;
  std::string err;
  EXPECT_EQ(Parse({"--fps", "5", "-h", "--bogus"}, args, err), CommandLineAsks::Help);
  EXPECT_EQ(Parse({"--help"}, args, err), CommandLineAsks::Help);
  EXPECT_EQ(err, "");
}

TEST(CaptureArguments, MistakesAreNamed) {
  const std::string usage = capture::kCaptureUsage;
  // A word that is wrong by itself is answered with one line naming the option. Words that are
  // each right but do not make a whole command get the usage text: no --out, no mode, both modes,
  // or --save-timeline beside --timeline. For --fps both 0.5 and 1001 are out of range, and
  // trailing letters spoil a number.
  const std::pair<std::vector<const char*>, std::string> cases[] = {
      {{"--out"}, "tavikcap: --out needs a value\n"},
      {{"--bogus", "x"}, "tavikcap: unknown option --bogus\n"},
      {{"--every", "0"}, "tavikcap: bad value for --every: 0\n"},
      {{"--from", "1x"}, "tavikcap: bad value for --from: 1x\n"},
      {{"--fps", "0.5"}, "tavikcap: bad value for --fps: 0.5\n"},
      {{"--fps", "1001"}, "tavikcap: bad value for --fps: 1001\n"},
      {{"--fps", "30fps"}, "tavikcap: bad value for --fps: 30fps\n"},
      {{}, usage},
      {{"--fps", "30"}, usage},
      {{"--timeline", "t.txt", "--fps", "30", "--out", "dir"}, usage},
      {{"--timeline", "t.txt", "--save-timeline", "s.txt", "--out", "dir"}, usage},
      {{"--out", "dir"}, usage},
  };
  for (const auto& [words, message] : cases) {
    CaptureArguments args;
    std::string err;
    EXPECT_EQ(Parse(words, args, err), CommandLineAsks::Mistake) << message;
    EXPECT_EQ(err, message);
  }
}

}  // namespace
}  // namespace tavik::testing
