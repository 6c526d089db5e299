// Fitting images of any size to the sizes the archive holds: a photograph
// from a camera made into a 640-wide picture, a drawing of any size into a
// 106 x 80 dot frame.
//
// A manifest line asks for it with fit= (and, optionally, align=):
//
//   fit=cover     scale so the image fills the whole box, then crop what
//                 sticks out (the columns evenly from both sides)
//   fit=contain   scale so the whole image fits in the box; the rest of the
//                 box is black (bars left and right, or above and below)
//   fit=width     scale to the box's width; where the box has a fixed
//                 height the rows are padded with black or cropped to it,
//                 otherwise the scaled height is kept
//   align=top|centre|bottom
//                 which rows are kept when rows are cropped, and where the
//                 image sits when rows are padded; columns are always
//                 centred. Without align= the caller's default holds.
//
// Resampling is stb's resizer (Mitchell filter when shrinking, Catmull-Rom
// when enlarging, edges clamped); an image the fit leaves at its own size
// is copied pixel for pixel. Transparent pixels are laid over black first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResManifest.h"

namespace tavik {

enum class FitMode : uint8_t { Cover, Contain, Width };
enum class FitAlign : uint8_t { Top, Centre, Bottom };

struct FitChoice {
  FitMode Mode = FitMode::Cover;
  std::optional<FitAlign> Align;  // none: the box's default
};

// The line's fit= and align= options; none without fit=. Unknown values,
// and align= without fit=, are errors (ResError).
[[nodiscard]] std::optional<FitChoice> ParseFitOptions(const ManifestLine& line);

// What an image is fitted into.
struct FitBox {
  int32_t Width = 0;
  int32_t Height = 0;
  bool HeightFixed = true;  // false: fit=width keeps the scaled height
  FitAlign Align = FitAlign::Centre;
};

// Where the scaled image lies on the canvas (the fitted result). Left and
// Top are negative where the image is cropped, positive where it is padded.
struct FitPlacement {
  int32_t CanvasWidth = 0;
  int32_t CanvasHeight = 0;
  int32_t ScaledWidth = 0;
  int32_t ScaledHeight = 0;
  int32_t Left = 0;
  int32_t Top = 0;

  // The fit would hand back a w x h image unchanged.
  [[nodiscard]] bool LeavesAsIs(int32_t w, int32_t h) const {
    return CanvasWidth == w && CanvasHeight == h && ScaledWidth == w && ScaledHeight == h && Left == 0 && Top == 0;
  }
};

// The placement of a width x height image (both at least 1).
[[nodiscard]] FitPlacement PlaceFit(int32_t width, int32_t height, const FitChoice& choice, const FitBox& box);

// How the resampler mixes values. Light: pictures, averaged as light (the
// sRGB curve undone and redone), so fine detail keeps its brightness.
// Levels: values that code something (a dot frame's brightness quarters),
// averaged as they stand, like the mean of a 6 x 6 block of a full-size
// frame.
enum class FitMixing : uint8_t { Light, Levels };

// The fitted image, opaque, black where nothing of the image lies. The
// caller bounds the canvas before asking.
[[nodiscard]] RgbaImage FitImage(const RgbaImage& image, const FitPlacement& placement, FitMixing mixing);

// Named in messages about images of the wrong size.
inline constexpr const char* kFitChoices = "fit=cover, fit=contain or fit=width scales it";

}  // namespace tavik
