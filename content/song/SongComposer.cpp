#include "content/song/SongComposer.h"

#include <stdexcept>
#include <string>

#include "content/song/SongScore.h"
#include "content/song/SongSynth.h"

namespace tavik::songgen {

xm::Module ComposeSong() {
  xm::Module song;
  song.Name = "RirudIri";
  song.TrackerName = "tavik-songgen";
  song.Channels = kSongChannels;
  song.Speed = kSongSpeed;
  song.Bpm = kSongBpm;
  song.RestartPosition = 0;
  song.LinearFrequencies = true;
  song.Instruments = MakeInstruments();
  // One pattern per order position: the show's timeline reads the position,
  // and every position has music of its own.
  song.Patterns = ReadScore(SongScore(), kSongRows, kSongChannels);
  if (song.Patterns.size() != kSongOrders) {
    throw std::logic_error("songgen: the score has " + std::to_string(song.Patterns.size()) + " patterns, the song " +
                           std::to_string(kSongOrders) + " order positions");
  }
  for (int position = 0; position < kSongOrders; ++position) song.Orders.push_back(static_cast<uint8_t>(position));
  return song;
}

std::vector<uint8_t> GenerateSongFile() { return xm::WriteModule(ComposeSong()); }

}  // namespace tavik::songgen
