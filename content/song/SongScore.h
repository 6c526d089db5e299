// The song's score: its patterns as text, one line per part and bar, a step
// a row, the way a musician reads a tracker's columns turned on their side
// (the notation is described at the top of content/song/SongScore.txt).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "content/song/XmWriter.h"

namespace tavik::songgen {

// The score the show's song is made of, built into the program.
[[nodiscard]] std::string SongScore();

// The patterns a score writes, each of `rows` rows on `channels` channels, in
// the order the score numbers them. Throws std::invalid_argument naming the
// line and what is wrong with it.
[[nodiscard]] std::vector<xm::Pattern> ReadScore(std::string_view score, int rows, int channels);

}  // namespace tavik::songgen
