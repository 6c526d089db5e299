// tavik-syncsong OUTPUT.xm: a song of the show's length and timing with one
// click every eight rows, on rows 4, 12, 20 ... of every pattern, and
// nothing else. The pictures follow the heard song four rows late, so the
// scene rows 0, 8, 16 ... where the show cuts to a new picture are drawn
// while these clicks are heard: each click marks the instant one picture
// change belongs to, and eight rows (960 ms) between clicks leave no doubt
// which click a change goes with.
#include "tests/sound/Click.h"
#include "tests/sound/SyncOffsets.h"

int main(int argc, char** argv) {
  using namespace tavik::soundcheck;
  const auto marks = [](int row) { return row >= tavik::kMusicLagRows && (row - tavik::kMusicLagRows) % kClickEveryRows == 0; };
  return WriteSongTool(argc, argv, "tavik-syncsong", ClickSong("sync clicks", "tavik-syncsong", marks));
}
