// Preview images of the generated content, for looking at while working on
// it: PNG files of the pictures, the texture and chosen dot frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "content/archive/ShowContent.h"

namespace tavik {

// A dot frame as the show draws it on black: each cell's sprite at (6x, 6y).
[[nodiscard]] RgbImage RenderDotFrame(const TDotFrame& frame, const TDotSpriteSet& sprites);
// Every picture, the texture and a few frames of each animation into dir.
[[nodiscard]] bool WritePreview(const std::filesystem::path& dir, const Lettering& font);

}  // namespace tavik
