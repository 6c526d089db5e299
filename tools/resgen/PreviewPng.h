// Preview images of the generated content, for looking at while working on
// it: PNG files of the pictures, the texture and chosen dot frames.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "tools/resgen/ShowContent.h"

namespace tavik {

// Writes width x height words 0x00RRGGBB as an 8-bit RGB PNG; false on failure.
[[nodiscard]] bool WritePng(const std::filesystem::path& path, std::span<const uint32_t> pixels, int32_t width,
                            int32_t height);
// A dot frame as the show draws it on black: each cell's sprite at (6x, 6y).
[[nodiscard]] RgbImage RenderDotFrame(const TDotFrame& frame, const TDotSpriteSet& sprites);
// Every picture, the texture and a few frames of each animation into dir.
[[nodiscard]] bool WritePreview(const std::filesystem::path& dir, const Lettering& font);

}  // namespace tavik
