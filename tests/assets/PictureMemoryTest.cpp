#include "assets/PictureMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace tavik {
namespace {

// Pictures of the sizes an archive can hold (a screen, a tall scroll
// picture, the tallest allowed), enough of them to need more than one large
// mapping: every picture is writable from its first word to its last and
// overlaps no other.
TEST(PictureMemory, PicturesAreDisjointAcrossMappings) {
  const std::vector<std::size_t> rows = {480, 2340, 4096, 480, 4096, 4096, 850, 4096, 4096, 4096, 4096, 1};
  PictureMemory memory;
  std::vector<std::pair<uint32_t*, std::size_t>> pictures;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t words = 640 * rows[i];
    uint32_t* bits = memory.Allocate(words);
    ASSERT_NE(bits, nullptr);
    std::fill_n(bits, words, static_cast<uint32_t>(i));
    pictures.emplace_back(bits, words);
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const auto [bits, words] = pictures[i];
    EXPECT_EQ(bits[0], i);
    EXPECT_EQ(bits[words - 1], i);
  }
  std::sort(pictures.begin(), pictures.end());
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    EXPECT_GE(pictures[i].first, pictures[i - 1].first + pictures[i - 1].second);
  }
}

}  // namespace
}  // namespace tavik
