// tavik-clicksong OUTPUT.xm: a song of the show's length and timing that
// plays one sharp click at the start of every row and nothing else, so that
// a recording of what a sound server played can be read row by row: every
// onset unambiguous, every gap or slip of the stream visible as an interval
// that is not one row long.
#include "tests/sound/Click.h"

int main(int argc, char** argv) {
  using namespace tavik::soundcheck;
  return WriteSongTool(argc, argv, "tavik-clicksong", ClickSong("clicks", "tavik-clicksong", [](int) { return true; }));
}
