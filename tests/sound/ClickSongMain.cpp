// tavik-clicksong OUTPUT.xm: a song of the show's length and timing that
// plays one sharp click at the start of every row and nothing else, so that
// a recording of what a sound server played can be read row by row: every
// onset unambiguous, every gap or slip of the stream visible as an interval
// that is not one row long.
#include <cstdio>
#include <exception>
#include <fstream>

#include "content/song/SongComposer.h"
#include "content/song/XmWriter.h"
#include "showscript/TavikScript.h"

namespace {

using tavik::xm::Cell;
using tavik::xm::Module;
using tavik::xm::Pattern;

// The click: a few milliseconds of full-scale square wave. Played at the
// reference note it runs at 8363 frames a second, so 48 frames last 5.7 ms,
// far shorter than a row, and the first frame already stands well above any
// noise of the path.
tavik::xm::Instrument ClickInstrument() {
  tavik::xm::Sample click;
  click.Name = "click";
  for (int i = 0; i < 48; ++i) click.Frames.push_back(static_cast<int16_t>((i / 4) % 2 == 0 ? 30000 : -30000));
  tavik::xm::Instrument instrument;
  instrument.Name = "click";
  instrument.Samples.push_back(click);
  return instrument;
}

Module ClickSong() {
  Module song;
  song.Name = "clicks";
  song.TrackerName = "tavik-clicksong";
  song.Channels = 2;
  song.Speed = tavik::kSongSpeed;
  song.Bpm = tavik::kSongBpm;
  song.Instruments.push_back(ClickInstrument());
  Pattern pattern(tavik::kRowsPerPattern, song.Channels);
  // Two channels take turns, so a click never cuts the previous one short.
  for (int row = 0; row < pattern.Rows; ++row)
    pattern.At(row, row % 2) = Cell{tavik::xm::kReferenceNote, 1, tavik::xm::VolumeColumn(64), 0, 0};
  song.Patterns.push_back(pattern);
  // As many positions as the default song, so that the show runs its whole
  // course and closes itself at its final position.
  song.Orders.assign(tavik::songgen::kSongOrders, 0);
  return song;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavik-clicksong OUTPUT.xm\n");
    return 2;
  }
  try {
    const std::vector<uint8_t> bytes = tavik::xm::WriteModule(ClickSong());
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "tavik-clicksong: cannot write %s\n", argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tavik-clicksong: %s\n", e.what());
    return 1;
  }
  return 0;
}
