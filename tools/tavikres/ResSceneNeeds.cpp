#include "tools/tavikres/ResSceneNeeds.h"

#include "assets/TavikArchive.h"

namespace tavik {

namespace {

constexpr int32_t kScreenRows = 480;
// Pictures 2, 24, 25, 27 and 28 scroll through top rows 0..364.
constexpr int32_t kScrolledPictureRows = kScreenRows + 364;  // 844
// Picture 29 scrolls down one row per 24 ms for the whole of its scene, one
// pattern long: 7680 ms at the song's default tempo, so 320 rows.
constexpr int32_t kDownScrollMsPerRow = 24;
constexpr int32_t kPatternMs = 7680;
constexpr int32_t kDownScrollPictureRows = kScreenRows + kPatternMs / kDownScrollMsPerRow;  // 800
// Picture 31 scrolls through top rows 0..1860 and fills DecodeBuffer2.
constexpr int32_t kFinalScrollPictureRows = kScreenRows + 1860;  // 2340
static_assert(kFinalScrollPictureRows == kDecodeBuffer2Rows);

}  // namespace

HeightNeed HeightNeedOfPicture(int32_t k) {
  switch (k) {
    case 2:
    case 24:
    case 25:
    case 27:
    case 28: return {kScrolledPictureRows, true, "it scrolls through top rows 0..364"};
    case 29: return {kDownScrollPictureRows, true, "it scrolls one row per 24 ms through a 7680 ms pattern"};
    case 31: return {kFinalScrollPictureRows, true, "it scrolls through top rows 0..1860"};
    default: return {kScreenRows, false, "it is shown whole"};
  }
}

}  // namespace tavik
