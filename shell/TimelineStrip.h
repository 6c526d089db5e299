// The preview's timeline strip: the show's order positions as cells over
// the bottom of the picture, each named by the scene it starts with, the
// position heard marked, the loop if one is set, and a line of figures
// above them (the place heard, the frame's composition time, the frames a
// second). The life cycle says what the strip holds; the platform draws it
// over the frames as it draws the notice, never into them; the layout here
// is the one both the drawing and a click's cell go by.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "showscript/TavikScript.h"
#include "screen/zelDIB.h"

namespace tavik {

struct TTimelineStrip {
  // Each position's scene at its start (the scene's short name).
  std::array<std::string, kFinalPosition> Cells;
  int32_t Heard = 0;
  std::optional<int32_t> Loop;
  // The figures line.
  std::string Figures;
};

// The strip's layout in the picture's pixels: two rows of cells under the
// figures line, along the bottom edge.
namespace strip {
inline constexpr int32_t kColumns = (kFinalPosition + 1) / 2;
inline constexpr int32_t kRows = 2;
inline constexpr int32_t kCellWidth = kScreenWidth / kColumns;
inline constexpr int32_t kCellHeight = 30;
inline constexpr int32_t kFiguresHeight = 20;
inline constexpr int32_t kHeight = kFiguresHeight + kRows * kCellHeight + 4;
inline constexpr int32_t kTop = kScreenHeight - kHeight;
inline constexpr int32_t kCellsLeft = (kScreenWidth - kColumns * kCellWidth) / 2;
inline constexpr int32_t kCellsTop = kTop + kFiguresHeight;

struct TRect {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// Position p's cell, in the picture.
[[nodiscard]] constexpr TRect CellOf(int32_t position) {
  return {kCellsLeft + (position % kColumns) * kCellWidth, kCellsTop + (position / kColumns) * kCellHeight,
          kCellWidth, kCellHeight};
}

// The position whose cell holds the picture's pixel (x, y); -1: none.
[[nodiscard]] constexpr int32_t CellAt(int32_t x, int32_t y) {
  if (x < kCellsLeft || y < kCellsTop) return -1;
  const int32_t column = (x - kCellsLeft) / kCellWidth;
  const int32_t row = (y - kCellsTop) / kCellHeight;
  if (column >= kColumns || row >= kRows) return -1;
  const int32_t position = row * kColumns + column;
  return position < kFinalPosition ? position : -1;
}

static_assert(CellAt(CellOf(0).X, CellOf(0).Y) == 0 && CellAt(CellOf(33).X + kCellWidth - 1, kScreenHeight - 5) == 33);
static_assert(kCellsTop + kRows * kCellHeight <= kScreenHeight);
}  // namespace strip

}  // namespace tavik
