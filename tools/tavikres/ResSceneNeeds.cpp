/*
 * Turns the show script's use of a picture into the rows it must have: a minimum and a direction
 * for scrolled ones, an exact height otherwise.
 */
#include "tools/tavikres/ResSceneNeeds.h"

namespace tavik {

HeightNeed HeightNeedOfPicture(int32_t k) {
  const script::TPictureUse use = script::UseOfPicture(k);
  switch (use.Kind) {
    case script::TPictureUse::Scrolled:
      return {use.Rows(), true, "it scrolls through top rows 0.." + std::to_string(use.ScrollRows), use.Direction};
    case script::TPictureUse::ToItsEnd:
      return {use.Rows(), true,
              "it scrolls one row per " + std::to_string(use.MsPerRow) + " ms through a " +
                  std::to_string(use.ScrollMs) + " ms pattern",
              use.Direction};
    case script::TPictureUse::Whole:
    case script::TPictureUse::Unused: break;
  }
  // Unused pictures end here too and must also have exactly kScreenHeight rows; Scroll stays None.
  return {kScreenHeight, false, "it is shown whole"};
}

}  // namespace tavik
