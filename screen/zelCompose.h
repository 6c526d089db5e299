// zelCompose: pictures composed onto the screen buffer, as the scenes start
// their frames with them.
//
// A picture is as wide as the screen and may hold fewer rows than the
// screen from the row shown first: the rows it lacks show as black, and a
// fade or a shaded copy treats them as black too (a shaded black whitens
// above level 128 like any other colour). A picture with no pixels (a
// decode still running) clears the screen instead.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/zelDIB.h"

namespace tavik {

// A picture's pixels as the screen reads them: rows as wide as the screen,
// top row first, no gap. Null Bits: no picture yet.
struct TPictureRows {
  const uint32_t* Bits = nullptr;
  int32_t Height = 0;
};

class TzelCompose {
 public:
  // Composes onto `screen`, which must outlive it and keep its geometry.
  explicit TzelCompose(TzelDIB& screen);

  // The picture from its row firstRow on.
  void ShowPicture(const TPictureRows& picture, int32_t firstRow = 0);
  // The screen stepped towards the picture by at most step a colour byte.
  void FadeToPicture(const TPictureRows& picture, uint8_t step);
  // Black stepped towards the picture, in one pass; a step of 0 leaves black.
  void FadeFromBlack(const TPictureRows& picture, uint8_t step);
  // The picture through the shade table at level (0 black, 128 itself).
  void ShowPictureShaded(const TPictureRows& picture, uint8_t level);

 private:
  template <typename Kernel>
  void BlendRows(const TPictureRows& picture, Kernel kernel);
  [[nodiscard]] int32_t RowsAvailable(const TPictureRows& picture, int32_t firstRow) const;

  TzelDIB& FScreen;
  // A black picture the size of the screen: the source for the rows a
  // picture lacks.
  std::vector<uint32_t> FBlack;
};

}  // namespace tavik
