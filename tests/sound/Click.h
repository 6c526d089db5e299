// The click the sound checks' songs are made of, and the songs themselves.
// The click: a few milliseconds of full-scale square wave. Played at the
// reference note it runs at 8363 frames a second, so 48 frames last 5.7 ms,
// far shorter than a row, and its first frame already stands well above
// any noise of the path, so that its onset in a recording is exact to a
// frame.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "content/song/SongComposer.h"
#include "content/song/XmWriter.h"
#include "showscript/TavikScript.h"

namespace tavik::soundcheck {

inline xm::Instrument ClickInstrument() {
  xm::Sample click;
  click.Name = "click";
  for (int i = 0; i < 48; ++i) click.Frames.push_back(static_cast<int16_t>((i / 4) % 2 == 0 ? 30000 : -30000));
  xm::Instrument instrument;
  instrument.Name = "click";
  instrument.Samples.push_back(click);
  return instrument;
}

// A song of the show's length and timing (as many positions as the default
// song, so that the show runs its whole course and closes itself) that
// clicks on the rows of every pattern `clicks(row)` picks, and plays
// nothing else. Two channels take turns, so a click never cuts the one
// before it short.
template <class RowPicker>
xm::Module ClickSong(std::string name, std::string tracker, RowPicker clicks) {
  xm::Module song;
  song.Name = std::move(name);
  song.TrackerName = std::move(tracker);
  song.Channels = 2;
  song.Speed = kSongSpeed;
  song.Bpm = kSongBpm;
  song.Instruments.push_back(ClickInstrument());
  xm::Pattern pattern(kRowsPerPattern, song.Channels);
  int32_t played = 0;
  for (int row = 0; row < pattern.Rows; ++row) {
    if (clicks(row)) pattern.At(row, played++ % 2) = xm::Cell{xm::kReferenceNote, 1, xm::VolumeColumn(64), 0, 0};
  }
  song.Patterns.push_back(pattern);
  song.Orders.assign(songgen::kSongOrders, 0);
  return song;
}

// The main of a tool that writes such a song: `tool OUTPUT.xm`.
inline int WriteSongTool(int argc, char** argv, const char* tool, const xm::Module& song) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.xm\n", tool);
    return 2;
  }
  try {
    const std::vector<uint8_t> bytes = xm::WriteModule(song);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", tool, argv[1]);
      return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
    return 1;
  }
  return 0;
}

}  // namespace tavik::soundcheck
