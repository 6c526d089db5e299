// The default show's content, built from code alone: the pictures, the dot
// animations, the two sprite sets, the environment texture and the rotating
// object. Every builder is a pure function of its arguments (fixed seeds, no
// clock), so two runs give the same bytes. Lettering is the only outside
// input: a TrueType font from a Debian font package.
//
// Usage:
//   std::string error;
//   auto font = tavik::Lettering::Load(tavik::kDefaultFontPath, error);
//   if (!font) { report error; }
//   tavik::RgbImage p0 = tavik::BuildPicture(0, *font);
//   std::vector<uint8_t> v3d = tavik::BuildDefaultObject();
//   std::vector<uint8_t> archive = tavik::BuildDefaultArchive(*font);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/TavikDotPlay.h"
#include "showscript/TavikScript.h"

namespace tavik {

// The lettering face, DejaVu Sans Bold, as found when the build is
// configured (cmake/TavikFonts.cmake).
inline constexpr std::string_view kDefaultFontPath = TAVIK_FONT_BOLD_PATH;

// A picture in the show's pixel format: words 0x00RRGGBB, top row first, no
// gap between rows.
struct RgbImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;
};

// A coverage mask: one byte per pixel, 0 empty, 255 fully inside a glyph.
struct CoverageMask {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Alpha;
  [[nodiscard]] uint8_t At(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= Width || y >= Height) return 0;
    return Alpha[static_cast<size_t>(y) * Width + x];
  }
};

// Text rendering through stb_truetype. Owns the font file's bytes.
class Lettering {
 public:
  // Reads and parses the font. On failure returns nullptr and sets error to a
  // sentence naming the file and what went wrong (and, for a missing file,
  // the Debian package that provides it).
  [[nodiscard]] static std::unique_ptr<Lettering> Load(std::string_view path, std::string& error);
  ~Lettering();
  Lettering(const Lettering&) = delete;
  Lettering& operator=(const Lettering&) = delete;

  // One line of text whose capital letters are about capHeight pixels tall,
  // with `tracking` extra pixels between letters. The mask is cropped to the
  // ink with `pad` empty pixels around it (room for outlines and glows).
  [[nodiscard]] CoverageMask RenderLine(std::string_view text, float capHeight, float tracking = 0.0f,
                                        int32_t pad = 0) const;

 private:
  Lettering();
  struct Impl;
  std::unique_ptr<Impl> FImpl;
};

// Pictures ---------------------------------------------------------------

// The pictures the show uses: 0..16 and 20..31.
[[nodiscard]] bool IsShowPicture(int32_t k);
// Rows of picture k: a screen for the pictures shown whole, and for the
// scrolled ones what their scroll travels and a little more (the show
// script says how much each needs).
[[nodiscard]] int32_t ShowPictureHeight(int32_t k);
// Picture k (IsShowPicture(k) must hold), 640 x ShowPictureHeight(k).
[[nodiscard]] RgbImage BuildPicture(int32_t k, const Lettering& font);

// Dot animations -----------------------------------------------------------

// Animation d, 0..11: cells 0 (empty) or sprite numbers 1..3, as many frames
// as the scenes show of it.
[[nodiscard]] TDotAnim BuildDotAnim(int32_t d, const Lettering& font);

// The dot sprites (white, ice blue, violet: near to far) and the red ones for
// the trails. Every colour byte of a sprite pixel is non-zero, so a stepping
// draw moves all three channels; the corners are 0 (transparent) to round
// the dots off.
[[nodiscard]] TDotSpriteSet BuildDotSprites();
[[nodiscard]] TDotSpriteSet BuildRedDotSprites();

// Texture and object -------------------------------------------------------

// 256 x 256 chrome environment: sky above the middle row, a bright horizon,
// dark ground below. Top row first.
[[nodiscard]] RgbImage BuildEnvironmentTexture();
// The rotating object as a V3D body (little-endian 16-bit words: vertex
// count, face count, X Y Z per vertex, three 1-based vertex numbers per face;
// no texture coordinates). A trefoil knot tube of 896 vertices and 1792
// faces, about +-250 model units wide: about 150 pixels across at the
// engine's scale of one half and projection scale of 250.
[[nodiscard]] std::vector<uint8_t> BuildDefaultObject();

// The archive ----------------------------------------------------------------

inline constexpr int32_t kContentJpegQuality = 90;
// The whole default archive, 45 records in catalogue order; pictures as
// baseline colour JPEG (4:2:0) at kContentJpegQuality. Throws
// std::runtime_error if a picture cannot be encoded.
[[nodiscard]] std::vector<uint8_t> BuildDefaultArchive(const Lettering& font);

}  // namespace tavik
