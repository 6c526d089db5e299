// The program's icon for desktop menus, made from one of the show's own
// pictures rather than drawn apart from it.
#pragma once

#include <cstdint>

#include "content/archive/ShowContent.h"

namespace tavik {

// The sunset over the grid: its centre square reads well down to 16 pixels.
inline constexpr int32_t kIconPicture = 6;

// A size x size icon (size at least 1): the centre square of picture
// kIconPicture, resampled as light so small sizes keep their brightness.
// Throws std::runtime_error if the resampling fails.
[[nodiscard]] RgbImage BuildIcon(int32_t size, const Lettering& font);

}  // namespace tavik
