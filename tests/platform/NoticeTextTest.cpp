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

// The strip's cells are drawn where a click finds them: the heard one
// filled, the loop's framed in its own colour, the others neither.
TEST(NoticeText, TheStripMarksTheHeardAndTheLoopedCellsWhereAClickFindsThem) {
  TTimelineStrip strip;
  strip.Cells.fill("Scene");
  strip.Figures = "position 7 | composition 1.0 ms | 60 fps";
  strip.Heard = 7;
  strip.Loop = 20;
  const NoticePicture picture = RenderStrip(strip);
  ASSERT_EQ(picture.Width, kScreenWidth);
  ASSERT_EQ(picture.Height, strip::kHeight);
  const auto at = [&](int32_t x, int32_t y) {
    return picture.Pixels[static_cast<std::size_t>((y - strip::kTop) * picture.Width + x)];
  };
  // A cell's lower right, clear of its letters.
  const auto inner = [&](int32_t p) {
    const strip::TRect cell = strip::CellOf(p);
    EXPECT_EQ(strip::CellAt(cell.X + cell.Width - 3, cell.Y + cell.Height - 3), p);
    return at(cell.X + cell.Width - 3, cell.Y + cell.Height - 3);
  };
  const auto border = [&](int32_t p) { return at(strip::CellOf(p).X, strip::CellOf(p).Y + 5); };
  const uint32_t plain = inner(0);
  EXPECT_NE(inner(7), plain);
  for (const int32_t p : {6, 8, 7 + strip::kColumns, 20, 33}) EXPECT_EQ(inner(p), plain) << p;
  EXPECT_NE(border(20), border(0));
  EXPECT_EQ(border(21), border(0));
}

}  // namespace
}  // namespace tavik
