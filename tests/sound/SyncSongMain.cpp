// tavik-syncsong OUTPUT.xm: a song of the show's length and timing with one
// click every eight rows, on rows 4, 12, 20 ... of every pattern, and
// nothing else. The pictures follow the heard song four rows late, so the
// scene rows 0, 8, 16 ... where the show cuts to a new picture are drawn
// while these clicks are heard: each click marks the instant one picture
// change belongs to, and eight rows (960 ms) between clicks leave no doubt
// which click a change goes with.
#include <cstdio>
#include <exception>
#include <fstream>

#include "content/song/SongComposer.h"
#include "content/song/XmWriter.h"
#include "showscript/TavikScript.h"
#include "tests/sound/Click.h"
#include "tests/sound/SyncOffsets.h"

namespace {

using tavik::xm::Cell;
using tavik::xm::Module;
using tavik::xm::Pattern;

Module SyncSong() {
  Module song;
  song.Name = "sync clicks";
  song.TrackerName = "tavik-syncsong";
  song.Channels = 2;  // the least the format allows; the second stays silent
  song.Speed = tavik::kSongSpeed;
  song.Bpm = tavik::kSongBpm;
  song.Instruments.push_back(tavik::soundcheck::ClickInstrument());
  Pattern pattern(tavik::kRowsPerPattern, song.Channels);
  for (int row = tavik::kMusicLagRows; row < pattern.Rows; row += tavik::soundcheck::kClickEveryRows)
    pattern.At(row, 0) = Cell{tavik::xm::kReferenceNote, 1, tavik::xm::VolumeColumn(64), 0, 0};
  song.Patterns.push_back(pattern);
  song.Orders.assign(tavik::songgen::kSongOrders, 0);
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavik-syncsong OUTPUT.xm\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> bytes = tavik::xm::WriteModule(SyncSong());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "tavik-syncsong: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavik-syncsong: %s\n", e.what());
    return 1;
  }
  return 0;
}
