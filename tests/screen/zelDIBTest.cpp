// The screen buffer: shade table, primitives, creation and its failures, and
// every vector kernel set against the reference loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "screen/zelDIB.h"
#include "system/RoutineChoice.h"

namespace tavik {
namespace dib {
// Test names and failures show the set by name, not as raw bytes.
void PrintTo(const KernelSet& set, std::ostream* os) { *os << set.Name; }
}  // namespace dib

namespace {

// A window that records what the buffer asks of it.
class FakeTarget : public PresentTarget {
 public:
  explicit FakeTarget(int32_t result) : FResult(result) {}
  int32_t CreateSurface(int32_t width, int32_t height, int32_t bitCount) override {
    ++CreateCalls;
    Created = {width, height, bitCount};
    return FResult;
  }
  bool PresentFrame(const uint32_t* pixels) override {
    Presented = pixels;
    return true;
  }
  int CreateCalls = 0;
  std::vector<int32_t> Created;
  const uint32_t* Presented = nullptr;

 private:
  int32_t FResult;
};

std::vector<uint32_t> RandomWords(std::size_t count, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> words(count);
  for (auto& w : words) w = rng();
  return words;
}

uint8_t Shade(int value, int level) { return ShadeTable[value * 256 + level]; }

TEST(ShadeTable, TellingEntries) {
  struct Case {
    int Value, Level, Expected;
  };
  for (const Case& c : {Case{100, 64, 50}, Case{255, 127, 253}, Case{0, 255, 253},
                        Case{200, 255, 254}, Case{255, 255, 255}}) {
    EXPECT_EQ(Shade(c.Value, c.Level), c.Expected) << "[" << c.Value << "][" << c.Level << "]";
  }
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(Shade(v, 128), v);
    EXPECT_EQ(Shade(v, 0), 0);
  }
}

TEST(ShadeTable, MatchesClosedFormsEverywhere) {
  for (int v = 0; v < 256; ++v) {
    for (int l = 0; l < 256; ++l) {
      const int expected = l < 128 ? v * l / 128 : v + (l - 128) * (255 - v) / 128;
      ASSERT_EQ(Shade(v, l), expected) << "[" << v << "][" << l << "]";
    }
  }
}

// An off-screen buffer of a few rows; 19 words per row so every kernel runs
// both its vector loop and its tail.
class ScreenTest : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 19;
  static constexpr int32_t kHeight = 3;
  static constexpr std::size_t kWords = kWidth * kHeight;
  TzelDIB FScreen{nullptr, kWidth, kHeight, 32, {}};
};

TEST_F(ScreenTest, FadeTowardsMovesEachColourByteByAtMostStep) {
  // Red 250 -> 255 stops at the target, green 30 -> 0 stops at 0, blue 100
  // stays, byte 3 (0xAB) is kept although the picture's is 0.
  std::vector<uint32_t> picture(kWords, 0x00FF0064);
  FillDWords(0xABFA1E64, static_cast<int32_t>(kWords * 4), FScreen.Bits);
  FScreen.FadeTowards(50, picture.data());
  for (std::size_t i = 0; i < kWords; ++i) ASSERT_EQ(FScreen.Bits[i], 0xABFF0064u) << i;

  // Not reaching the target: 10 -> 60 of 200, 200 -> 150 of 10, 7 -> 0 of 0.
  picture.assign(kWords, 0x00C80A00);
  FillDWords(0x120AC807, static_cast<int32_t>(kWords * 4), FScreen.Bits);
  FScreen.FadeTowards(50, picture.data());
  for (std::size_t i = 0; i < kWords; ++i) ASSERT_EQ(FScreen.Bits[i], 0x123C9600u) << i;
}

TEST_F(ScreenTest, FadeTowardsStepExtremes) {
  const auto picture = RandomWords(kWords, 1);
  const auto start = RandomWords(kWords, 2);
  std::memcpy(FScreen.Bits, start.data(), kWords * 4);
  FScreen.FadeTowards(0, picture.data());
  EXPECT_EQ(std::vector<uint32_t>(FScreen.Bits, FScreen.Bits + kWords), start);

  FScreen.FadeTowards(255, picture.data());
  for (std::size_t i = 0; i < kWords; ++i) {
    ASSERT_EQ(FScreen.Bits[i], (start[i] & 0xFF000000) | (picture[i] & 0x00FFFFFF)) << i;
  }
}

TEST_F(ScreenTest, CopyShadedAtTellingLevels) {
  const auto picture = RandomWords(kWords, 3);
  FScreen.CopyShaded(128, picture.data());
  for (std::size_t i = 0; i < kWords; ++i) ASSERT_EQ(FScreen.Bits[i], picture[i] & 0x00FFFFFF) << i;

  FScreen.CopyShaded(0, picture.data());
  for (std::size_t i = 0; i < kWords; ++i) ASSERT_EQ(FScreen.Bits[i], 0u) << i;

  const std::vector<uint32_t> black(kWords, 0xFF000000);
  FScreen.CopyShaded(255, black.data());
  for (std::size_t i = 0; i < kWords; ++i) ASSERT_EQ(FScreen.Bits[i], 0x00FDFDFDu) << i;
}

TEST_F(ScreenTest, ClearAndCopies) {
  const auto tall = RandomWords(kWords + 2 * kWidth, 4);
  FScreen.CopyPicture(tall.data());
  EXPECT_EQ(std::vector<uint32_t>(FScreen.Bits, FScreen.Bits + kWords),
            std::vector<uint32_t>(tall.begin(), tall.begin() + kWords));

  FScreen.Clear();
  FScreen.CopyPictureAt(0, tall.data());
  EXPECT_EQ(std::vector<uint32_t>(FScreen.Bits, FScreen.Bits + kWords),
            std::vector<uint32_t>(tall.begin(), tall.begin() + kWords));

  FScreen.CopyPictureAt(2 * kWidth * 4, tall.data());
  EXPECT_EQ(std::vector<uint32_t>(FScreen.Bits, FScreen.Bits + kWords),
            std::vector<uint32_t>(tall.begin() + 2 * kWidth, tall.end()));

  FScreen.Clear();
  EXPECT_EQ(std::vector<uint32_t>(FScreen.Bits, FScreen.Bits + kWords), std::vector<uint32_t>(kWords, 0));
}

TEST(FillDWords, WritesWholeWordsOnly) {
  struct Case {
    int32_t ByteCount;
    std::size_t WordsWritten;
  };
  for (const Case& c : {Case{1228800, 307200}, Case{6, 1}, Case{0, 0}, Case{3, 0}, Case{-4, 0},
                        Case{4 * 37 + 2, 37}}) {
    const std::size_t bytes = c.WordsWritten * 4 + 16;
    std::vector<uint8_t> block(bytes, 0x5A);
    FillDWords(0x00FF0000, c.ByteCount, block.data());
    for (std::size_t i = 0; i < bytes; ++i) {
      const uint8_t expected = i < c.WordsWritten * 4 ? (i % 4 == 2 ? 0xFF : 0x00) : 0x5A;
      ASSERT_EQ(block[i], expected) << "byte count " << c.ByteCount << ", byte " << i;
    }
  }
}

TEST(TzelDIB, CreatesAlignedBufferAndPresentsIt) {
  ScreenBits = nullptr;
  FakeTarget target(0);
  int messages = 0;
  {
    TzelDIB screen(&target, 640, 480, 32, [&](std::string_view) { ++messages; });
    EXPECT_EQ(screen.ErrorCode, 0);
    EXPECT_EQ(target.Created, (std::vector<int32_t>{640, 480, 32}));
    EXPECT_EQ(screen.FByteSize, 1228800);
    EXPECT_EQ(screen.FDWordCount, 307200);
    ASSERT_NE(screen.Bits, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(screen.Bits) % 64, 0u);
    EXPECT_EQ(ScreenBits, screen.Bits);
    EXPECT_TRUE(screen.Present());
    EXPECT_EQ(target.Presented, screen.Bits);
  }
  EXPECT_EQ(messages, 0);
  // The memory is gone, and so is the address everyone draws through.
  EXPECT_EQ(ScreenBits, nullptr);
}

TEST(TzelDIB, FailedSurfaceReportsItsCodeOnce) {
  ScreenBits = nullptr;
  FakeTarget target(8);
  std::vector<std::string> messages;
  TzelDIB screen(&target, 640, 480, 32, [&](std::string_view text) { messages.emplace_back(text); });
  EXPECT_EQ(screen.ErrorCode, 8);
  EXPECT_EQ(screen.Bits, nullptr);
  EXPECT_EQ(ScreenBits, nullptr);
  EXPECT_EQ(messages, std::vector<std::string>{"Error on creating DIB screen! Error code: 8"});
  // Nothing to draw into or show; the primitives must not touch null.
  screen.Clear();
  EXPECT_FALSE(screen.Present());
  EXPECT_EQ(target.Presented, nullptr);
}

TEST(TzelDIB, InvalidGeometryFailsWithoutAskingTheWindow) {
  struct Case {
    int32_t Width, Height, BitCount;
  };
  // Two negative dimensions multiply into a plausible byte size; they must
  // fail all the same, on screen and off screen.
  for (const Case& c : {Case{-640, 480, 32}, Case{-640, -480, 32}, Case{640, 480, -32}}) {
    for (bool withWindow : {true, false}) {
      ScreenBits = nullptr;
      FakeTarget target(0);
      std::vector<std::string> messages;
      TzelDIB screen(withWindow ? &target : nullptr, c.Width, c.Height, c.BitCount,
                     [&](std::string_view text) { messages.emplace_back(text); });
      const std::string what = std::to_string(c.Width) + " x " + std::to_string(c.Height) + " x " +
                               std::to_string(c.BitCount) + (withWindow ? " on screen" : " off screen");
      EXPECT_EQ(screen.ErrorCode, 22) << what;
      EXPECT_EQ(screen.Bits, nullptr) << what;
      EXPECT_EQ(ScreenBits, nullptr) << what;
      EXPECT_EQ(screen.FDWordCount, 0) << what;
      EXPECT_EQ(target.CreateCalls, 0) << what;
      EXPECT_EQ(messages, std::vector<std::string>{"Error on creating DIB screen! Error code: 22"}) << what;
    }
  }
}

TEST(TzelDIB, ByteSizeOverflowThrows) {
  FakeTarget target(0);
  // 46341^2 overflows before the bytes per pixel; 32768 x 16384 x 4 only at them.
  EXPECT_THROW(TzelDIB(&target, 46341, 46341, 32, {}), std::overflow_error);
  EXPECT_THROW(TzelDIB(&target, 32768, 16384, 32, {}), std::overflow_error);
  EXPECT_EQ(target.CreateCalls, 0);
}

// Each vector set against the reference, on random pixels, at every step and
// level, over lengths that leave every possible tail and from a source that is
// not vector-aligned.
class KernelSetTest : public ::testing::TestWithParam<dib::KernelSet> {};

TEST_P(KernelSetTest, FadeTowardsMatchesReference) {
  const dib::KernelSet& set = GetParam();
  const auto picture = RandomWords(1100, 5);
  const auto start = RandomWords(1100, 6);
  for (int step = 0; step < 256; ++step) {
    const std::size_t count = 1000 + static_cast<std::size_t>(step % 17);
    std::vector<uint32_t> expected(start.begin() + 1, start.begin() + 1 + count);
    std::vector<uint32_t> actual = expected;
    dib::FadeTowardsRef(expected.data(), picture.data() + 3, count, static_cast<uint8_t>(step));
    set.FadeTowards(actual.data(), picture.data() + 3, count, static_cast<uint8_t>(step));
    ASSERT_EQ(actual, expected) << set.Name << " step " << step;
  }
}

TEST_P(KernelSetTest, FadeTowardsMatchesReferenceNearTheTarget) {
  // Random bytes rarely sit within a small step of their target; here every
  // byte is within 3 of it on either side, so both clamps fire.
  const dib::KernelSet& set = GetParam();
  const auto picture = RandomWords(1024, 7);
  const auto noise = RandomWords(1024, 8);
  std::vector<uint32_t> start(1024);
  for (std::size_t i = 0; i < start.size(); ++i) {
    uint32_t word = noise[i] & 0xFF000000;
    for (int c = 0; c < 3; ++c) {
      const int target = (picture[i] >> (8 * c)) & 0xFF;
      const int delta = static_cast<int>((noise[i] >> (8 * c)) % 7) - 3;
      word |= static_cast<uint32_t>(std::clamp(target + delta, 0, 255)) << (8 * c);
    }
    start[i] = word;
  }
  for (uint8_t step : {0, 1, 2, 3, 4}) {
    std::vector<uint32_t> expected = start;
    std::vector<uint32_t> actual = start;
    dib::FadeTowardsRef(expected.data(), picture.data(), 1021, step);
    set.FadeTowards(actual.data(), picture.data(), 1021, step);
    ASSERT_EQ(actual, expected) << set.Name << " step " << int(step);
  }
}

// The one-pass fade from black must give what clearing and then fading gave,
// byte 3 included, at every step: in every set, the reference too.
TEST(KernelSets, FadeFromBlackIsClearThenFadeTowards) {
  auto picture = RandomWords(1100, 10);
  picture[10] = 0xFFFFFFFF;
  picture[11] = 0x00000000;
  for (const dib::KernelSet& set : dib::SupportedKernelSets()) {
    for (int step = 0; step < 256; ++step) {
      const std::size_t count = 1000 + static_cast<std::size_t>(step % 17);
      std::vector<uint32_t> expected(count, 0);
      std::vector<uint32_t> actual(count, 0x5A5A5A5A);
      dib::FadeTowardsRef(expected.data(), picture.data() + 1, count, static_cast<uint8_t>(step));
      set.FadeFromBlack(actual.data(), picture.data() + 1, count, static_cast<uint8_t>(step));
      ASSERT_EQ(actual, expected) << set.Name << " step " << step;
    }
  }
}

TEST_P(KernelSetTest, CopyShadedMatchesReference) {
  const dib::KernelSet& set = GetParam();
  auto picture = RandomWords(1100, 9);
  // Make sure the extreme byte values are all present.
  picture[10] = 0xFFFFFFFF;
  picture[11] = 0x00000000;
  for (int level = 0; level < 256; ++level) {
    const std::size_t count = 1000 + static_cast<std::size_t>(level % 19);
    std::vector<uint32_t> expected(count, 0x11111111);
    std::vector<uint32_t> actual(count, 0x22222222);
    dib::CopyShadedRef(expected.data(), picture.data() + 1, count, static_cast<uint8_t>(level));
    set.CopyShaded(actual.data(), picture.data() + 1, count, static_cast<uint8_t>(level));
    ASSERT_EQ(actual, expected) << set.Name << " level " << level;
  }
}

TEST_P(KernelSetTest, FillMatchesReference) {
  const dib::KernelSet& set = GetParam();
  for (uint32_t value : {0x00000000u, 0x00FF0000u, 0x7F7F7F7Fu, 0x12345678u}) {
    for (std::size_t count = 0; count < 40; ++count) {
      std::vector<uint32_t> expected(41, 0xDEADBEEF);
      std::vector<uint32_t> actual = expected;
      dib::FillRef(expected.data() + 1, count, value);
      set.Fill(actual.data() + 1, count, value);
      ASSERT_EQ(actual, expected) << set.Name << " value " << value << " count " << count;
    }
  }
}

// The reference set comes first and is what the others are held against.
INSTANTIATE_TEST_SUITE_P(Supported, KernelSetTest,
                         ::testing::ValuesIn(dib::SupportedKernelSets().subspan(1).begin(),
                                             dib::SupportedKernelSets().subspan(1).end()),
                         [](const auto& test) { return std::string(test.param.Name); });
// A processor without vector sets leaves nothing to compare.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelSetTest);

TEST(Kernels, ActiveSetIsTheBestSupported) {
  const auto sets = dib::SupportedKernelSets();
  ASSERT_FALSE(sets.empty());
  EXPECT_STREQ(sets.front().Name, "reference");
#if defined(TAVIK_REFERENCE_PATHS) && TAVIK_REFERENCE_PATHS
  EXPECT_STREQ(dib::KernelName(), "reference");
#else
  EXPECT_STREQ(dib::KernelName(), sets.back().Name);
#endif
  // The process-wide limit reaches a choice already made.
  LimitRoutines(RoutineFamily::Reference);
  EXPECT_STREQ(dib::KernelName(), "reference");
  ResetRoutineLimit();
}

}  // namespace
}  // namespace tavik
