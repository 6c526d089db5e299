// What the scenes need of the archive's records beyond what the loader
// checks, as far as check tests it here: the rows each picture needs, from
// the show script. (The frames each dot animation needs are tested by the
// archive walker, which notes a short animation in RecordInfo::Notes.)
#pragma once

#include <cstdint>
#include <string>

#include "showscript/TavikScript.h"

namespace tavik {

struct HeightNeed {
  int32_t Rows;
  bool AtLeast;  // false: exactly Rows
  std::string Why;
  script::TDirection Scroll = script::TDirection::None;  // a scrolled picture's way
};

// The rows picture k must have for the scenes that show it.
[[nodiscard]] HeightNeed HeightNeedOfPicture(int32_t k);

}  // namespace tavik
