// Songs nobody wrote for this show, played by the show's music on the SDL
// dummy audio driver: each loads and plays, the heard position stays inside
// the song, rows above 63 come through, jumps and breaks are followed, and
// a song that ends early starts again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "platform/sound/MidasPlayer.h"
#include "tests/platform/OddSongs.h"
#include "tests/platform/sound/Fixtures.h"

namespace tavik {
namespace {

class OddSong : public ::testing::TestWithParam<test::OddSong> {};

TEST_P(OddSong, PlaysInsideTheSongAndLoops) {
  const test::OddSong& song = GetParam();
  test::ScratchDir dir;
  const auto file = dir.Write("RirudIri.xm", song.Bytes);
  test::ScopedEnv dummyDriver("SDL_AUDIODRIVER", "dummy");
  MidasPlayer player;
  player.StartMusic(file.string(), {});
  ASSERT_TRUE(player.MusicPlaying());

  // Watch the song until it has gone past row 63 (where it has such rows)
  // and past its first order, and for a short song until it started again.
  std::set<std::pair<int32_t, int32_t>> seen;  // (position, row)
  int32_t maxRow = 0;
  bool looped = false;
  int32_t previous = 0;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < giveUp) {
    const SongPlace s = player.HeardPlace();
    ASSERT_GE(s.Order, 0);
    ASSERT_LT(s.Order, song.Orders);
    ASSERT_GE(s.Row, 0);
    ASSERT_LE(s.Row, song.MaxRow);
    seen.insert({s.Order, s.Row});
    maxRow = std::max(maxRow, s.Row);
    looped = looped || s.Order < previous;
    previous = s.Order;
    const bool rowsDone = song.MaxRow <= 63 || maxRow > 63;
    const bool loopDone = song.Orders > 34 ? previous >= 2 : looped;
    if (rowsDone && loopDone) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (song.MaxRow > 63) {
    EXPECT_GT(maxRow, 63) << "rows above 63 are heard";
  }
  if (song.Orders > 34) {
    EXPECT_GE(previous, 2) << "the song moves on";
  } else {
    EXPECT_TRUE(looped) << "a song that ends early starts again";
  }
  if (std::string(song.Name) == "position jump and pattern break") {
    for (int32_t row = 9; row < 16; ++row) EXPECT_FALSE(seen.count({0, row})) << "the break leaves at row 8";
    for (int32_t row = 0; row < 4; ++row) EXPECT_FALSE(seen.count({1, row})) << "the break lands in row 4";
    for (int32_t row = 0; row < 16; ++row) EXPECT_FALSE(seen.count({2, row})) << "the jump skips position 2";
  }
  player.StopMusic();
}

INSTANTIATE_TEST_SUITE_P(Songs, OddSong, ::testing::ValuesIn(test::OddSongs()), [](const auto& test) { return test::TestNameOf(test.param); });

}  // namespace
}  // namespace tavik
