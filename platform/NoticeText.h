// A notice as a picture: lines of text in the dialogs' regular face, light
// on a dark, slightly see-through panel, for the display to lay over the
// show's frames (a preview's message about a broken file).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "shell/TimelineStrip.h"

namespace tavik {

struct NoticePicture {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;  // 0xAARRGGBB, top row first
};

// The panel for these lines ('\n' between them), at most maxWidth pixels
// wide (longer lines are cut) and at least minWidth. Empty for an empty
// text.
[[nodiscard]] NoticePicture RenderNotice(std::string_view text, int32_t maxWidth, int32_t minWidth = 0);

// A gauge on the same panel: the label, and under it a bar filled done of
// total, width pixels wide.
[[nodiscard]] NoticePicture RenderGauge(std::string_view label, int32_t done, int32_t total, int32_t width);

// The preview's timeline strip, as wide as the picture and strip::kHeight
// high, its cells where strip::CellOf puts them (less strip::kTop): each
// with its position and scene, the heard one filled, the loop's framed.
[[nodiscard]] NoticePicture RenderStrip(const TTimelineStrip& strip);

}  // namespace tavik
