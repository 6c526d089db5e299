// The show's song: the instruments synthesised in code and the patterns read
// from the score (content/song/SongScore.txt), one 64-row pattern per order
// position at the show's tempo (120 ms a row, four 16-row bars a pattern),
// shaped to the pictures: a calm intro, a build, energetic sections with hits
// where the pictures flash (rows 0, 8, 16 ... and the pattern boundaries), a
// breakdown, a closing theme and an ending. The show stops when the song
// reaches its final position; the song itself loops to 0.
#pragma once

#include <cstdint>
#include <vector>

#include "showscript/TavikScript.h"
#include "content/song/XmWriter.h"

namespace tavik::songgen {

inline constexpr int kSongChannels = 16;
// The pattern length, tempo, file name and the position where the show ends
// are the show script's (kRowsPerPattern, kSongSpeed, kSongBpm, kSongFileName,
// kFinalPosition); the song runs two orders past the end.
inline constexpr int kSongRows = kRowsPerPattern;
inline constexpr int kSongOrders = kFinalPosition + 2;

// The complete module, instruments included.
[[nodiscard]] xm::Module ComposeSong();

// ComposeSong written out: the bytes of "RirudIri.xm".
[[nodiscard]] std::vector<uint8_t> GenerateSongFile();

}  // namespace tavik::songgen
