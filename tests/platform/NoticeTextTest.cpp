// The preview's notice as a picture: its letters where the text's measure
// puts them, inside the panel.
#include "platform/NoticeText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace tavik {
namespace {

TEST(NoticeText, LettersStayInsideThePanelsMargins) {
  for (const std::string text :
       {"W", "Resource (jpeg) load error: 100", "MIDAS error: x\nThe song ends before position 7 row 0"}) {
    SCOPED_TRACE(text);
    const NoticePicture picture = RenderNotice(text, 640);
    ASSERT_GT(picture.Width, 12);
    int32_t first = picture.Width;
    int32_t last = -1;
    for (int32_t y = 0; y < picture.Height; ++y) {
      for (int32_t x = 0; x < picture.Width; ++x) {
        if (picture.Pixels[static_cast<std::size_t>(y * picture.Width + x)] == picture.Pixels[0]) continue;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    // Margins of 6 pixels, a letter's antialiased edge leaning into the left
    // one; the letters fill the width the line measures.
    EXPECT_GE(first, 4);
    EXPECT_LE(last, picture.Width - 6);
    EXPECT_GE((last - first + 1) * 10, (picture.Width - 12) * 9);
  }
  EXPECT_EQ(RenderNotice("", 640).Width, 0);
}

}  // namespace
}  // namespace tavik
