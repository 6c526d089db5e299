// Pictures in the show's pixel format written as PNG files: the capture's
// frames and the archive generator's previews.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace tavik {

// Writes width x height words 0x00RRGGBB as an 8-bit RGB PNG. On failure
// returns false with the reason in error.
[[nodiscard]] bool WritePng(const std::filesystem::path& path, std::span<const uint32_t> pixels, int32_t width,
                            int32_t height, std::string& error);

}  // namespace tavik
