// Dot animations for the archive tool: the text form (read and written) and
// folders of frame images (read).
//
// Text form. '#' lines are comments, blank lines are ignored. Each frame
// starts with a line "frame N" (N = 0, 1, 2, ... in order) and is one of:
//
//   frame N           then up to 80 rows of up to 106 characters, one per
//                     cell from the left: '.' or '0' empty, '1' '2' '3' a
//                     sprite. Missing rows and the ends of short rows are
//                     empty; an empty row that has rows after it is ".".
//   frame N same      the previous frame again.
//   frame N packed    then the frame's packed bytes as hexadecimal pairs
//                     ("ff 04 02 01 ..."), stored exactly as written.
//
// Drawn frames are packed the one standard way (PackDotFrame); "packed"
// keeps frames whose stored bytes differ from that, so unpacking an archive
// and packing it again reproduces it byte for byte.
//
// Frame folders. Every image file in the folder (png, jpg, jpeg, bmp, gif,
// tga, ppm, pgm) is one frame, in file-name order with digit runs compared
// as numbers (frame2 before frame10). An image is 106 x 80 (one pixel per
// cell) or 636 x 480 (one 6 x 6 block per cell, its mean brightness). A
// cell's brightness 0..255 (Rec. 601, transparent pixels over black) picks
// its sprite by quarters: 0..63 empty, 64..127 sprite 1, 128..191 sprite 2,
// 192..255 sprite 3. An image of another size needs fit= on the manifest
// line (ResFit.h): it is fitted to 106 x 80, one pixel a cell, with its
// rows centred by default.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "screen/TavikDotPlay.h"
#include "tools/tavikres/ResFit.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

// Packed frames in animation order.
using PackedFrames = std::vector<std::vector<uint8_t>>;

[[nodiscard]] PackedFrames ReadDotText(const std::string& text, const std::string& name);
// `title` goes into the leading comment.
[[nodiscard]] std::string WriteDotText(std::span<const std::vector<uint8_t>> frames,
                                       const std::string& title);

// Whether a file's extension makes it a frame image of a folder (png, jpg,
// jpeg, bmp, gif, tga, ppm, pgm, in any case).
[[nodiscard]] bool IsFrameImageFile(const std::filesystem::path& path);
[[nodiscard]] TDotFrame DotFrameFromImage(const RgbaImage& image, const std::string& name,
                                          const std::optional<FitChoice>& fit = std::nullopt);
[[nodiscard]] PackedFrames ReadDotFolder(const std::filesystem::path& folder,
                                         const std::optional<FitChoice>& fit = std::nullopt);

// "frame2.png" < "frame10.png": digit runs compare by value.
[[nodiscard]] bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace tavik
