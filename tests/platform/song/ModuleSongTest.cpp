// The module song, the one source every front end renders the song from:
// what it refuses, where it starts, and how it ends played once or looped.
#include "music/ModuleSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "content/song/XmWriter.h"

namespace tavik {
namespace {

constexpr int32_t kRate = 48000;

// Orders 0, 1, 2 play patterns 2, 0, 1 of four silent rows each, at one
// tick a row and 125 BPM: 20 ms, 960 frames a row, 11,520 frames in all.
std::vector<uint8_t> ThreeOrders() {
  xm::Module song;
  song.Name = "module song test";
  song.Channels = 2;
  song.Speed = 1;
  song.Bpm = 125;
  song.Orders = {2, 0, 1};
  for (int p = 0; p < 3; ++p) song.Patterns.emplace_back(4, song.Channels);
  return xm::WriteModule(song);
}

std::unique_ptr<ModuleSong> Open(const std::vector<uint8_t>& bytes, std::string& error) {
  return ModuleSong::Open(std::as_bytes(std::span(bytes)), kRate, error);
}

// Renders up to `frames` frames in blocks of at most 960 and returns how
// many came.
size_t RenderFrames(ModuleSong& song, size_t frames) {
  std::vector<float> block;
  size_t done = 0;
  while (done < frames) {
    block.resize(std::min<size_t>(frames - done, 960) * 2);
    const size_t got = song.Render(block);
    done += got;
    if (got < block.size() / 2) break;
  }
  return done;
}

TEST(ModuleSong, RefusesWhatIsNoModuleWithTheLibrarysWords) {
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{}, std::vector<uint8_t>(300, 0x5A)}) {
    std::string error;
    EXPECT_EQ(Open(bytes, error), nullptr) << bytes.size() << " bytes";
    EXPECT_FALSE(error.empty()) << bytes.size() << " bytes";
  }
}

TEST(ModuleSong, StartsWhereItIsSentAndFollowsTheOrderList) {
  std::string error;
  const auto song = Open(ThreeOrders(), error);
  ASSERT_NE(song, nullptr) << error;
  EXPECT_EQ(song->Place(), (SongPlace{0, 0}));
  // Halfway through the sixth row: order 1 (pattern 0), its row 1.
  ASSERT_EQ(RenderFrames(*song, 5 * 960 + 480), 5 * 960u + 480);
  EXPECT_EQ(song->Place(), (SongPlace{1, 1}));

  ASSERT_TRUE(song->PlayFrom(2, 3, false, error)) << error;
  EXPECT_EQ(song->Place(), (SongPlace{2, 3}));
  ASSERT_TRUE(song->PlayFrom(0, 0, false, error)) << error;
  EXPECT_EQ(song->Place(), (SongPlace{0, 0})) << "sent back after rendering";
}

TEST(ModuleSong, PlayedOnceItEndsAndLoopedItStartsOver) {
  std::string error;
  const auto once = Open(ThreeOrders(), error);
  ASSERT_NE(once, nullptr) << error;
  ASSERT_TRUE(once->PlayFrom(0, 0, false, error));
  // The library may let the end ring out a little past the twelfth row.
  const size_t played = RenderFrames(*once, 40 * 960);
  EXPECT_GE(played, 12 * 960u);
  EXPECT_LT(played, 40 * 960u) << "the song ends";
  std::vector<float> more(512);
  EXPECT_EQ(once->Render(more), 0u);

  const auto looped = Open(ThreeOrders(), error);
  ASSERT_TRUE(looped->PlayFrom(0, 0, true, error));
  EXPECT_EQ(RenderFrames(*looped, 40 * 960 + 480), 40 * 960u + 480);
  EXPECT_EQ(looped->Place(), (SongPlace{1, 0})) << "row 40 is the fourth time round's fifth";
}

}  // namespace
}  // namespace tavik
