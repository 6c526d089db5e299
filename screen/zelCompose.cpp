/*
 * Composes a picture onto the screen buffer by splitting the buffer into the rows the picture has
 * and the rows it lacks. ShowPicture copies the first part and zeroes the rest, while the fades
 * and the shaded copy pass their kernel to BlendRows, which runs it over both parts.
 */
#include "screen/zelCompose.h"

#include <algorithm>

namespace tavik {

TzelCompose::TzelCompose(TzelDIB& screen)
    : FScreen(screen), FBlack(static_cast<std::size_t>(std::max(screen.FDWordCount, 0)), 0) {}

// A picture of 500 rows shown from row 100 on a 480-row screen gives 400, leaving 80 black; a
// firstRow past the picture's end gives 0.
int32_t TzelCompose::RowsAvailable(const TPictureRows& picture, int32_t firstRow) const {
  return std::clamp(picture.Height - firstRow, 0, FScreen.Height);
}

void TzelCompose::ShowPicture(const TPictureRows& picture, int32_t firstRow) {
  if (picture.Bits == nullptr) {
    FScreen.Clear();
    return;
  }
  const int32_t rows = RowsAvailable(picture, firstRow);
  const int32_t rowWords = FScreen.Width;
  if (rows == FScreen.Height) {
    FScreen.CopyPictureAt(firstRow * rowWords * 4, picture.Bits);
    return;
  }
  const std::size_t words = static_cast<std::size_t>(rows) * static_cast<std::size_t>(rowWords);
  dib::Copy(FScreen.Bits, picture.Bits + static_cast<std::size_t>(firstRow) * static_cast<std::size_t>(rowWords), words);
  dib::Fill(FScreen.Bits + words, static_cast<std::size_t>(FScreen.FDWordCount) - words, 0);
}

// Runs a pixel kernel over the picture's rows and, for the rows it lacks,
// over black, so a short picture blends like one with black rows below.
template <typename Kernel>
void TzelCompose::BlendRows(const TPictureRows& picture, Kernel kernel) {
  if (picture.Bits == nullptr) {
    FScreen.Clear();
    return;
  }
  const std::size_t words = static_cast<std::size_t>(RowsAvailable(picture, 0)) * static_cast<std::size_t>(FScreen.Width);
  kernel(FScreen.Bits, picture.Bits, words);
  // The missing rows go through the kernel too, because a fade must approach black gradually: with
  // step 16 a byte of 40 goes to 24, 8, then 0, where a plain fill would cut to black at once.
  kernel(FScreen.Bits + words, FBlack.data(), FBlack.size() - words);
}

void TzelCompose::FadeToPicture(const TPictureRows& picture, uint8_t step) {
  BlendRows(picture, [step](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::FadeTowards(dst, src, n, step); });
}

void TzelCompose::FadeFromBlack(const TPictureRows& picture, uint8_t step) {
  BlendRows(picture, [step](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::FadeFromBlack(dst, src, n, step); });
}

void TzelCompose::ShowPictureShaded(const TPictureRows& picture, uint8_t level) {
  BlendRows(picture, [level](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::CopyShaded(dst, src, n, level); });
}

}  // namespace tavik
