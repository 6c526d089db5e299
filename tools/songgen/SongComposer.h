// The show's song, composed in code: 36 order positions of 64-row patterns
// at speed 6 and 125 BPM (120 ms a row, 7.68 s a pattern, four 16-row bars
// each), shaped to the pictures: a calm intro, a build, energetic sections
// with hits where the pictures flash (rows 0, 8, 16 ... and the pattern
// boundaries), a breakdown, a closing theme and an ending. The show stops
// when the song reaches order position 34; the song itself loops to 0.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/songgen/XmWriter.h"

namespace tavik::songgen {

inline constexpr int kSongChannels = 16;
inline constexpr int kSongRows = 64;
inline constexpr int kSongOrders = 36;
inline constexpr int kSongSpeed = 6;
inline constexpr int kSongBpm = 125;
inline constexpr int kShowEndPosition = 34;
inline constexpr const char* kSongFileName = "RirudIri.xm";

// The complete module, instruments included.
[[nodiscard]] xm::Module ComposeSong();

// ComposeSong written out: the bytes of "RirudIri.xm".
[[nodiscard]] std::vector<uint8_t> GenerateSongFile();

}  // namespace tavik::songgen
