// The capture: timelines, the frame clock at a fixed rate, and frames that
// are the same on every run in both modes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <png.h>

#include "tests/assets/AssetFixtures.h"
#include "tests/platform/OddSongs.h"
#include "png/PngWrite.h"
#include "tools/capture/ScaledSink.h"
#include "tools/capture/ShowCapture.h"
#include "tools/capture/Timeline.h"
#include "content/song/XmWriter.h"

namespace tavik::testing {
namespace {

using capture::TimerEvent;

// The input has a comment, a blank line, spaces at both ends of a line and a tab before a comment;
// three events are left. A line's three numbers are lag, position and row, so "17 3 12" becomes
// {17, {3, 12}}.
TEST(Timeline, ReadsEventsAndSkipsCommentsAndBlankLines) {
  std::istringstream in("# lag position row\n\n5 0 0\n  17 3 12  \n\t# indented comment\n1 34 63\n");
  std::string error;
  const auto events = capture::ParseTimeline(in, error);
  ASSERT_TRUE(events) << error;
  EXPECT_EQ(*events, (std::vector<TimerEvent>{{5, {0, 0}}, {17, {3, 12}}, {1, {34, 63}}}));
}

TEST(Timeline, RefusesMalformedLinesNamingThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"5 0\n", "line 1"},          {"1 2 3\n5 0 0 9\n", "line 2"}, {"x 0 0\n", "line 1"},
      {"0 1 1\n", "line 1: the lag"}, {"1 -1 0\n", "line 1: position"},
  };
  for (const auto& [text, expected] : cases) {
    std::istringstream in(text);
    std::string error;
    EXPECT_FALSE(capture::ParseTimeline(in, error)) << text;
    EXPECT_NE(error.find(expected), std::string::npos) << text << " -> " << error;
  }
}

// Whole milliseconds cannot express most frame rates, so the lag has to vary to keep time. At 24
// frames a second a frame lasts 41.67 ms: of the 240 frames, 160 get 42 ms and 80 get 41 ms, which
// adds up to 6720 + 3280 = 10000. Rounding each frame alone would drift away from the music.
TEST(Timeline, FixedRateLagsCarryTheFractionOfAMillisecond) {
  for (const double fps : {24.0, 30.0, 60.0, 144.0}) {
    int64_t total = 0;
    // Frames count from 1, and the loop runs through the last one so that the total covers exactly
    // ten seconds.
    for (int64_t k = 1; k <= static_cast<int64_t>(fps) * 10; ++k) {
      const int32_t lag = capture::LagOfFrame(k, fps);
      EXPECT_GE(lag, static_cast<int32_t>(1000 / fps)) << fps;
      EXPECT_LE(lag, static_cast<int32_t>(1000 / fps) + 1) << fps;
      total += lag;
    }
    EXPECT_EQ(total, 10000) << "ten seconds at " << fps << " fps";
  }
}

TEST(WritePng, AFileThatCannotTakeTheBytesIsAFailure) {
  // A 2 x 2 picture stays in the stdio buffer until the file is closed.
  const std::vector<uint32_t> pixels(4, 0x00123456);
  std::string error;
  // /dev/full is a Linux device that opens normally and refuses every write for lack of space. As
  // the bytes are still buffered until then, the error can first appear on closing, so WritePng
  // has to check that step too.
  EXPECT_FALSE(WritePng("/dev/full", pixels, 2, 2, error));
  EXPECT_EQ(error, "cannot write /dev/full");
}

// A folder holding the small synthetic archive as "Tavik.res".
class CaptureFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folder.
    // Tests within one process use the same name in turn, which works because TearDown removes the
    // folder.
    FDir = std::filesystem::temp_directory_path() / ("tavik-capture-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    const std::vector<uint8_t> bytes = BuildArchive();
    // The stream is a temporary, destroyed at the end of the statement, so the archive is flushed
    // and closed before a test opens it.
    std::ofstream(FDir / "Tavik.res", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }

  // A few events in every position of the show, ending at 34.
  static std::vector<TimerEvent> WholeShow() {
    std::vector<TimerEvent> events;
    // 35 positions of six rows make 210 events.
    for (int32_t position = 0; position <= 34; ++position)
      for (int32_t row : {0, 5, 20, 37, 52, 63}) events.push_back({97, {position, row}});
    return events;
  }

  // A digest of every frame of a run.
  std::vector<uint64_t> Run(bool lowMemory) {
    // A new show for each run, so nothing is carried over from an earlier one and two runs can
    // differ only through what happens inside them.
    capture::ShowCapture show({FDir, lowMemory});
    std::vector<uint64_t> digests;
    for (const TimerEvent& e : WholeShow()) {
      show.Run(e);
      uint64_t h = 1469598103934665603ull;
      // Folds each pixel into a 64-bit hash in order, so moved pixels change the digest as well as
      // changed ones. The top byte is masked off because it is not part of the colour.
      for (const uint32_t word : show.Frame()) h = (h ^ (word & 0x00FFFFFF)) * 1099511628211ull;
      digests.push_back(h);
      // Checked after the digest is stored, so the first frame at the final position is still part
      // of the result.
      if (show.Position() == kFinalPosition) break;
    }
    return digests;
  }

  // 36 empty patterns at the fastest tempo: position 34 after about 21 s,
  // 64 rows (627 ms) per position.
  void WriteFastSong() const {
    xm::Module song;
    song.Channels = 2;
    // A tick lasts 2.5 / tempo seconds, here 2.5 / 255 = 9.8 ms, and with speed 1 a row is one
    // tick. 64 rows make 627 ms, and 34 positions of that about 21.3 s.
    song.Speed = 1;
    song.Bpm = 255;
    song.Patterns.emplace_back(64, song.Channels);
    // One pattern is stored and all 36 orders name it. The positions run from 0 to 35, so the song
    // does not run out before it reaches 34.
    song.Orders.assign(36, 0);
    const std::vector<uint8_t> module = xm::WriteModule(song);
    std::ofstream(FDir / "RirudIri.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()), static_cast<std::streamsize>(module.size()));
  }

  // Tests put everything they write below this folder, which is what lets TearDown clean up with
  // one call.
  std::filesystem::path FDir;
};

// Low-memory mode decodes on a worker thread, so equal digests there also show that the timing of
// the worker does not reach the picture.
TEST_F(CaptureFolder, TheSameFramesOnEveryRunInBothModes) {
  for (const bool lowMemory : {false, true}) {
    const auto first = Run(lowMemory);
    const auto second = Run(lowMemory);
    EXPECT_EQ(first, second) << (lowMemory ? "low-memory mode" : "normal mode");
    // Guards against two runs that agree because both stopped early. Positions 0 to 33 give 34 * 6
    // = 204 frames, and at least one more follows at 34.
    EXPECT_GT(first.size(), 200u);
  }
}

TEST_F(CaptureFolder, LowMemoryModeDecodesOnRequestAndReleasesAfterUse) {
  capture::ShowCapture show({FDir, true});
  // Refers to the form inside `show`, so each check below sees its state after the latest Run.
  const TfrmTavik& form = show.Form();
  EXPECT_NE(form.Assets().Picture(0), nullptr) << "picture 0 is decoded at the end of loading";
  EXPECT_EQ(form.Assets().Picture(1), nullptr);
  show.Run({10, {0, 0}});
  EXPECT_EQ(form.View().LastDecode, 1);
  EXPECT_NE(form.Assets().Picture(1), nullptr) << "request 1 finished within its frame";

  for (const int32_t k : {20, 21, 22, 23, 26}) EXPECT_NE(form.Assets().Picture(k), nullptr) << k;
  // Jumps from position 0 straight to 15. The release has to come from having reached the
  // position, not from passing through each one before it.
  show.Run({10, {15, 4}});
  for (const int32_t k : {20, 21, 22, 23}) EXPECT_EQ(form.Assets().Picture(k), nullptr) << "after position 15 begins: " << k;
  EXPECT_NE(form.Assets().Picture(26), nullptr);
  show.Run({10, {22, 4}});
  EXPECT_EQ(form.Assets().Picture(26), nullptr) << "after position 22 begins";

  capture::ShowCapture normal({FDir, false});
  normal.Run({10, {22, 4}});
  for (const int32_t k : {1, 20, 26, 31}) EXPECT_NE(normal.Form().Assets().Picture(k), nullptr) << "normal mode keeps " << k;
  // Normal mode has its pictures from the load, so it has made no decode request.
  EXPECT_EQ(normal.Form().View().LastDecode, 0);
}

// `status` is the raw value from pclose, not an exit code: WIFEXITED and WEXITSTATUS have to take
// it apart. It stays -1 if the command could not be started.
struct CommandResult {
  int status = -1;
  std::string output;  // standard output and error
};

// Runs a shell command and waits for it. The redirection is added to the end of the text, so it
// applies to the last command in it. The pipe is read to its end before pclose, so a program with
// a lot to say does not block on a full pipe.
CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  std::array<char, 256> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) result.output += buffer.data();
  result.status = ::pclose(pipe);
  return result;
}

TEST_F(CaptureFolder, AMissingArchiveEndsTheCaptureWithTheShowsMessageAndCodeTwo) {
  // A subfolder, because the fixture's own folder does hold an archive.
  const std::filesystem::path empty = FDir / "empty";
  std::filesystem::create_directories(empty);
  const CommandResult run = RunCommand(std::string(TAVIK_TEST_RUN TAVIKCAP_PATH) + " --timeline /dev/null --out " +
                                       (FDir / "out").string() + " --dir " + empty.string());
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 2);
  // Compares the complete output, so an extra line from the capture would fail the test too.
  EXPECT_EQ(run.output, "Resource file (Tavik.res) open error: 2\n");
}

TEST_F(CaptureFolder, ATimelineWritesEveryNthFrameAndTheLastAtPosition34) {
  // Six events, frames 0 to 5. Every third gives 0 and 3; frame 4 is the first at position 34, so
  // it is written although 4 is no multiple of 3, and the sixth event yields no file.
  std::ofstream(FDir / "events.txt") << "10 0 0\n10 0 1\n10 0 2\n10 0 3\n10 34 4\n10 34 5\n";
  const std::filesystem::path out = FDir / "frames";
  const CommandResult run = RunCommand(std::string(TAVIK_TEST_RUN TAVIKCAP_PATH) + " --timeline " + (FDir / "events.txt").string() +
                                       " --every 3 --out " + out.string() + " --dir " + FDir.string());
  ASSERT_TRUE(WIFEXITED(run.status));
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(out)) written.push_back(entry.path().filename());
  // A directory is listed in no particular order, so the names are sorted before they are
  // compared.
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"frame_00000.png", "frame_00003.png", "frame_00004.png"}));
}

TEST_F(CaptureFolder, AnFfmpegThatDiesIsReportedAndTheCaptureEndsWithOne) {
  WriteFastSong();
  // An ffmpeg that quits before reading a single frame.
  const std::filesystem::path bin = FDir / "bin";
  std::filesystem::create_directories(bin);
  // The temporary stream closes the script at the end of the statement; Linux refuses to run a
  // file that is still open for writing.
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nexit 1\n";
  std::filesystem::permissions(bin / "ffmpeg", std::filesystem::perms::owner_all);

  const std::filesystem::path video = FDir / "show.mp4";
  const CommandResult run = RunCommand("PATH=" + bin.string() + ":\"$PATH\" " TAVIK_TEST_RUN TAVIKCAP_PATH + " --fps 1 --out " +
                                       video.string() + " --dir " + FDir.string());
  // Writing to a pipe whose reader has gone raises SIGPIPE, which by default kills the writer. The
  // capture has to survive that and end by itself, or it could not print its message.
  ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
  EXPECT_EQ(WEXITSTATUS(run.status), 1) << run.output;
  EXPECT_NE(run.output.find("tavikcap: ffmpeg failed to write " + video.string() + "\n"), std::string::npos)
      << run.output;
  // The sound is kept in a file beside the video while the capture works; it must not stay behind
  // after a failure.
  EXPECT_FALSE(std::filesystem::exists(video.string() + ".audio.raw"));
}

// Only the frames of the positions asked for are written, numbered from 0.
TEST_F(CaptureFolder, TheSongModeWritesThePositionsAskedForNumberedFromZero) {
  WriteFastSong();
  const std::filesystem::path out = FDir / "frames";
  const CommandResult run = RunCommand(std::string(TAVIK_TEST_RUN TAVIKCAP_PATH) + " --fps 5 --from 2 --to 3 --out " + out.string() +
                                       " --dir " + FDir.string());
  ASSERT_TRUE(WIFEXITED(run.status));
  ASSERT_EQ(WEXITSTATUS(run.status), 0) << run.output;
  std::vector<std::string> written;
  for (const auto& entry : std::filesystem::directory_iterator(out)) written.push_back(entry.path().filename());
  // The numbers are padded to five digits, so sorting by name also sorts by number.
  std::sort(written.begin(), written.end());
  // Two positions of 627 ms at 5 frames per second.
  ASSERT_GE(written.size(), 5u);
  // 2 * 627 ms at 5 frames a second is 6.27 frames; the limits leave room for where the first and
  // last frame fall within their positions.
  ASSERT_LE(written.size(), 7u);
  // Checks each name against its index, so a gap or a count that starts at the song's own frame
  // number fails at once.
  for (std::size_t i = 0; i < written.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%05zu.png", i);
    EXPECT_EQ(written[i], name);
  }
  EXPECT_NE(run.output.find("tavikcap: wrote " + std::to_string(written.size()) + " frames to " + out.string() + "\n"),
            std::string::npos)
      << run.output;
}

// Songs nobody wrote for the show, captured whole: rows above 63 reach the
// scenes, and a song that ends before position 34 ends the capture there,
// which the capture says.
TEST_F(CaptureFolder, SongsOfOtherShapesAreCapturedWhole) {
  for (const test::OddSong& song : test::OddSongs()) {
    SCOPED_TRACE(song.Name);
    std::ofstream(FDir / "RirudIri.xm", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.Bytes.data()), static_cast<std::streamsize>(song.Bytes.size()));
    const std::filesystem::path out = FDir / "frames";
    // All songs share this folder. Without the removal, frames of a longer song would stay among
    // those of a shorter one.
    std::filesystem::remove_all(out);
    const CommandResult run =
        RunCommand(std::string(TAVIK_TEST_RUN TAVIKCAP_PATH) + " --fps 2 --out " + out.string() + " --dir " + FDir.string());
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    const bool endsEarly = run.output.find("tavikcap: the song ends before position 34\n") !=
                           std::string::npos;
    // Positions count from 0, so a song needs at least 35 orders to reach 34. The notice has to
    // appear for the shorter songs and be absent for the others.
    EXPECT_EQ(endsEarly, song.Orders < 35) << run.output;
    EXPECT_NE(run.output.find("tavikcap: wrote "), std::string::npos) << run.output;
  }
}

// Rows of a 128-row pattern at every position of the show, in both modes:
// the scenes see them as they are (and the sanitizer builds watch what they
// make of them).
TEST_F(CaptureFolder, RowsAbove63ReachTheScenesInEveryPosition) {
  for (const bool lowMemory : {false, true}) {
    capture::ShowCapture show({FDir, lowMemory});
    for (int32_t position = 0; position < kFinalPosition; ++position) {
      // Every third row, 0 to 126, makes 43 events a position and crosses the usual end of a
      // pattern at 63 each time.
      for (int32_t row = 0; row < 128; row += 3) {
        show.Run({20, {position, row}});
        // Of the rows visited, 66 is run without a check and 69 is the first one checked.
        if (row >= 68) {
          ASSERT_GT(show.Form().View().Row, 63) << position << ":" << row;
        }
      }
    }
  }
}

// The song's timeline, saved and replayed, gives the song mode's frames byte
// for byte: what lets another build of the capture be compared with this one.
TEST_F(CaptureFolder, ASavedSongTimelineReplaysToTheSameFrames) {
  WriteFastSong();
  const std::filesystem::path timeline = FDir / "song.timeline";
  // The order matters: the first command plays the song and saves the timeline that the second one
  // reads.
  for (const std::string& run : {" --fps 2 --out " + (FDir / "song").string() + " --save-timeline " + timeline.string(),
                                 " --timeline " + timeline.string() + " --out " + (FDir / "replay").string()}) {
    const CommandResult result = RunCommand(std::string(TAVIK_TEST_RUN TAVIKCAP_PATH) + run + " --dir " + FDir.string());
    ASSERT_TRUE(WIFEXITED(result.status));
    ASSERT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  }

  // Every file of a folder by name, with its bytes.
  const auto files = [](const std::filesystem::path& folder) {
    // A map, so the order in which the directory is listed does not matter, and a file missing on
    // one side makes the two unequal.
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      std::ifstream in(entry.path(), std::ios::binary);
      contents[entry.path().filename()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    return contents;
  };
  const auto song = files(FDir / "song");
  // Two empty folders would compare equal, so the count is checked first; 21 s at 2 frames a
  // second is about 42 files.
  EXPECT_GT(song.size(), 30u);  // about 21 s at 2 frames a second
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print the bytes of every image on a
  // mismatch.
  EXPECT_TRUE(song == files(FDir / "replay"));
}

}  // namespace
}  // namespace tavik::testing

namespace tavik::testing {
namespace {

// The factor is the smaller of the whole multiples that fit across and down. With a 640 by 480
// screen, 1920x1080 has room for 3 across but 2 down, so the factor is 2 and the margins are 320
// pixels at each side and 60 above and below.
TEST(ScaledFrames, TheLargestWholeFactorNearestNeighbourCentredOnBlack) {
  struct Case {
    capture::FrameSize Size;
    int32_t Factor;
  };
  const Case cases[] = {{{1920, 1080}, 2}, {{3840, 2160}, 4}, {{1280, 720}, 1}, {{640, 480}, 1}, {{1280, 960}, 2},
                        {{2560, 1440}, 3}};
  // Every pixel of the frame different.
  std::vector<uint32_t> frame(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
  // Each pixel holds its own index, so a word taken from the wrong place is noticed. The bit in
  // the top byte keeps pixel 0 from looking like the black border.
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint32_t>(i) | 0x01000000u;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Size.Width << "x" << c.Size.Height);
    const int32_t f = capture::ScaleFactor(c.Size);
    ASSERT_EQ(f, c.Factor);
    // Filled with a value that is neither black nor in the frame, so the border counts as black
    // only if ScaleFrame wrote it.
    std::vector<uint32_t> out(static_cast<std::size_t>(c.Size.Width) * c.Size.Height, 0xDEADBEEF);
    capture::ScaleFrame(frame, c.Size, f, out);
    const int32_t left = (c.Size.Width - kScreenWidth * f) / 2;
    const int32_t top = (c.Size.Height - kScreenHeight * f) / 2;
    int64_t black = 0;
    for (int32_t y = 0; y < c.Size.Height; ++y) {
      for (int32_t x = 0; x < c.Size.Width; ++x) {
        const uint32_t got = out[static_cast<std::size_t>(y) * c.Size.Width + x];
        const bool inside = x >= left && x < left + kScreenWidth * f && y >= top && y < top + kScreenHeight * f;
        const uint32_t want =
            inside ? frame[static_cast<std::size_t>((y - top) / f) * kScreenWidth + (x - left) / f] : 0u;
        // FAIL leaves the test at the first wrong pixel; an EXPECT here could print millions of
        // them.
        if (got != want) FAIL() << "pixel " << x << "," << y << ": " << got << " not " << want;
        black += inside ? 0 : 1;
      }
    }
    // The border's area worked out from the sizes alone. It is done in 64 bits, as a check on the
    // `inside` test used in the loop.
    EXPECT_EQ(black, int64_t{c.Size.Width} * c.Size.Height - int64_t{kScreenWidth} * kScreenHeight * f * f);
  }
}

struct PngPicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // 0x00RRGGBB
};

// Reads through libpng's simplified interface, which needs a zeroed image with its version set
// before the first call, and the format set between that call and the second. A file that cannot
// be opened gives a picture of size 0 by 0.
PngPicture ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  PngPicture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  // Bytes in the order blue, green, red, alpha read as 0xAARRGGBB on a little-endian machine;
  // clearing the alpha below leaves the form the show's frames have.
  image.format = PNG_FORMAT_BGRA;
  picture.Width = static_cast<int32_t>(image.width);
  picture.Height = static_cast<int32_t>(image.height);
  picture.Pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  png_image_finish_read(&image, nullptr, picture.Pixels.data(), 0, nullptr);
  for (uint32_t& word : picture.Pixels) word &= 0x00FFFFFF;
  return picture;
}

TEST_F(CaptureFolder, ASizedCaptureWritesTheShowsFramesEnlarged) {
  WriteFastSong();
  // One position of 627 ms at 5 frames a second gives about three frames, the number compared
  // below.
  const std::string tavikcap = std::string(TAVIK_TEST_RUN TAVIKCAP_PATH) + " --dir " + FDir.string() + " --fps 5 --from 2 --to 2";
  for (const std::string& run : {tavikcap + " --out " + (FDir / "small").string(),
                                 tavikcap + " --size 1920x1080 --out " + (FDir / "large").string()}) {
    const CommandResult result = RunCommand(run);
    ASSERT_TRUE(WIFEXITED(result.status));
    ASSERT_EQ(WEXITSTATUS(result.status), 0) << result.output;
  }
  int32_t compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FDir / "small")) {
    if (compared == 3) break;
    const PngPicture small = ReadPng(entry.path());
    const PngPicture large = ReadPng(FDir / "large" / entry.path().filename());
    ASSERT_EQ(large.Width, 1920);
    ASSERT_EQ(large.Height, 1080);
    // The expected picture is made from the small file by ScaleFrame, whose own result is tested
    // above. This test is about the command: that it picks factor 2 and writes the enlarged frame
    // under the same name.
    std::vector<uint32_t> want(1920 * 1080);
    capture::ScaleFrame(small.Pixels, {1920, 1080}, 2, want);
    EXPECT_EQ(large.Pixels, want) << entry.path().filename();
    ++compared;
  }
  // Makes the test fail if the small folder held too few files, when the loop would have compared
  // little or nothing.
  EXPECT_EQ(compared, 3);
}

}  // namespace
}  // namespace tavik::testing
