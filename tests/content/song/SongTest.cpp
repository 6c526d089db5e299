#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <string>
#include <unistd.h>

#include "content/song/SongComposer.h"
#include "content/song/SongSynth.h"

namespace tavik::songgen {
namespace {

// Generating takes a moment; every test reads the same bytes.
const std::vector<uint8_t>& Song() {
  static const std::vector<uint8_t> bytes = GenerateSongFile();
  return bytes;
}

TEST(Song, LoadsWithoutAnyLibopenmptComplaint) {
  std::ostringstream log;
  openmpt::module mod(Song(), log);
  EXPECT_EQ(log.str(), "") << "libopenmpt logged while loading";
  EXPECT_GE(mod.get_num_channels(), 4);
  EXPECT_EQ(mod.get_num_instruments(), 11);
  EXPECT_LT(Song().size(), 2u * 1024 * 1024);
}

TEST(Song, HasTheOrdersAndRowsTheShowFollows) {
  openmpt::module mod(Song());
  ASSERT_GE(mod.get_num_orders(), kFinalPosition + 2);
  for (int32_t order = 0; order < mod.get_num_orders(); ++order) {
    const int32_t pattern = mod.get_order_pattern(order);
    ASSERT_GE(pattern, 0) << "order " << order;
    EXPECT_EQ(mod.get_pattern_num_rows(pattern), 64) << "order " << order;
  }
}

TEST(Song, ReachesTheShowsEndBetweenThreeAndFiveMinutes) {
  openmpt::module mod(Song());
  // Speed 6 at 125 BPM: 120 ms a row, 7.68 s a pattern.
  const double showEnd = mod.set_position_order_row(kFinalPosition, 0);
  EXPECT_GE(showEnd, 180.0);
  EXPECT_LE(showEnd, 300.0);
  EXPECT_NEAR(showEnd, kFinalPosition * 7.68, 0.01);
  EXPECT_NEAR(mod.get_duration_seconds(), mod.get_num_orders() * 7.68, 0.01);
  // A row in the middle of the show lands where the pictures expect it.
  EXPECT_NEAR(mod.set_position_order_row(12, 16), 12 * 7.68 + 16 * 0.12, 0.01);
}

// The pictures follow the song four rows late and change on the bars of
// their scenes, so the song's accents (its crashes) sound four rows into a
// bar, with the picture they belong to; only the ending's chord comes
// earlier, on position 34's first row, to ring out before the show ends.
TEST(Song, AccentsSoundFourRowsIntoTheirBars) {
  openmpt::module mod(Song());
  int crashes = 0;
  for (int32_t order = 0; order <= kFinalPosition; ++order) {
    const int32_t pattern = mod.get_order_pattern(order);
    for (int32_t row = 0; row < mod.get_pattern_num_rows(pattern); ++row) {
      for (int32_t channel = 0; channel < mod.get_num_channels(); ++channel) {
        if (mod.get_pattern_row_channel_command(pattern, row, channel, openmpt::module::command_instrument) !=
            kCrash) {
          continue;
        }
        ++crashes;
        const bool withItsPicture = order == kFinalPosition ? row == 0 : row % 16 == kMusicLagRows;
        EXPECT_TRUE(withItsPicture) << "a crash at position " << order << " row " << row;
      }
    }
  }
  EXPECT_GT(crashes, kFinalPosition / 2);
}

// The whole show rendered: never clipped, and no order position before the
// end silent or weak (the breakdown and fade sit lower than the rest).
TEST(Song, PlaysAtASensibleLevelWithoutClipping) {
  openmpt::module mod(Song());
  constexpr int kRate = 22050;
  const size_t framesPerPattern = static_cast<size_t>(7.68 * kRate);
  std::vector<float> buffer(2 * framesPerPattern);
  double loudest = 0.0;
  for (int position = 0; position < kFinalPosition; ++position) {
    size_t got = 0;
    while (got < framesPerPattern) {
      const size_t n = mod.read_interleaved_stereo(kRate, framesPerPattern - got, buffer.data() + 2 * got);
      ASSERT_GT(n, 0u);
      got += n;
    }
    double sum = 0.0;
    for (float v : buffer) {
      sum += static_cast<double>(v) * v;
      loudest = std::max(loudest, static_cast<double>(std::fabs(v)));
    }
    const double rmsDb = 10.0 * std::log10(sum / static_cast<double>(buffer.size()));
    EXPECT_GT(rmsDb, -32.0) << "position " << position << " is nearly silent";
    EXPECT_LT(rmsDb, -10.0) << "position " << position << " is too loud";
  }
  EXPECT_LT(loudest, 0.9) << "the mix has too little headroom";
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Song, GeneratorWritesTheSameBytesOnEveryRun) {
  const auto dir = std::filesystem::temp_directory_path() / ("tavik-songgen-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto first = dir / "first.xm";
  const auto second = dir / "second.xm";
  for (const auto& out : {first, second}) {
    const std::string command = std::string(TAVIK_TEST_RUN "\"") + TAVIK_SONGGEN_PROGRAM + "\" \"" + out.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  const std::vector<uint8_t> a = ReadFile(first);
  EXPECT_EQ(a, Song()) << "the program and the library disagree";
  EXPECT_EQ(a, ReadFile(second));
  EXPECT_EQ(GenerateSongFile(), Song());
  std::filesystem::remove_all(dir);
}

// The score is the song: reading it must give the very bytes the show was
// timed and tested with, from g++ and clang alike (the synthesis is floating
// point, held to one rounding by -ffp-contract=off).
TEST(Song, IsTheSongTheShowWasMadeWith) {
  const auto path = std::filesystem::temp_directory_path() / ("tavik-song-" + std::to_string(::getpid()) + ".xm");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(Song().data()), static_cast<std::streamsize>(Song().size()));
  const std::string command = "sha256sum \"" + path.string() + "\"";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
  ASSERT_NE(pipe, nullptr);
  char digest[65] = {};
  ASSERT_EQ(std::fread(digest, 1, 64, pipe.get()), 64u) << command;
  std::filesystem::remove(path);
  EXPECT_STREQ(digest, "3b508e04229f4b47d8053ac3923664510dca0ddcd39762f1d87b7b859fed252e");
}

TEST(Song, GeneratorWithoutAnOutputNameFails) {
  const std::string command = std::string(TAVIK_TEST_RUN "\"") + TAVIK_SONGGEN_PROGRAM + "\" 2>/dev/null";
  EXPECT_NE(std::system(command.c_str()), 0);
}

}  // namespace
}  // namespace tavik::songgen
