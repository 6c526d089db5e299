/*
 * Feeds small text scores to ReadScore and compares the pattern cells, or the error text, that
 * come back. The helper Steps pads one step out to a full bar line, so a case spells out just the
 * step it is about. Two tests read well-formed scores and look at cells by row and channel. The
 * last one gives broken scores and expects std::invalid_argument with the exact message.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "content/song/SongScore.h"
#include "content/song/SongSynth.h"

namespace tavik::songgen {
namespace {

constexpr int kRows = 32;      // two bars
constexpr int kChannels = 16;  // every part has its channel

// The first argument carries the part name, any line velocity and step one; fifteen copies of the
// second follow, since ReadScore rejects a bar line without exactly 16 steps.
std::string Steps(const std::string& first, const std::string& rest = ".") {
  std::string line = first;
  for (int i = 1; i < 16; ++i) line += " " + rest;
  return line;
}

TEST(SongScore, EachKindOfStepWritesItsCell) {
  struct Case {
    const char* Line;  // a part's line in bar 2; its first step is looked at
    int Channel;
    xm::Cell Cell;
  };
  // Notes count semitones from 1, twelve to an octave: C-4 is 4 * 12 + 1 = 49 and D#5 is 5 * 12 +
  // 3 + 1 = 64. A velocity v is stored as 0x10 + v, so velocity 0 is 0x10, distinct from the 0 of
  // a cell with no volume. A step's own :12 wins over the line's v48.
  const Case cases[] = {
      {"kick 40", 0, {xm::kReferenceNote, kKick, 0x10 + 40, 0, 0}},
      {"kick D#5:52", 0, {64, kKick, 0x10 + 52, 0, 0}},
      {"lead v48 C#4", 8, {50, kLead, 0x10 + 48, 0, 0}},
      {"lead v48 C-4:12", 8, {49, kLead, 0x10 + 12, 0, 0}},
      {"bass -", 4, {xm::kKeyOff, 0, 0, 0, 0}},
      {"pad1 :21", 5, {0, 0, 0x10 + 21, 0, 0}},
      {"pad2 ~", 6, {0, 0, 0, 0x0A, 0x01}},
      {"bell B-7:64~", 10, {96, kBell, 0x10 + 64, 0x0A, 0x01}},
      // Chord voices and echoes carry their panning on every note.
      {"pad3 A4:34", 7, {58, kPad, 0x10 + 34, 0x08, 0xB0}},
      {"lead-echo v8 D-5", 9, {63, kLead, 0x10 + 8, 0x08, 0xB8}},
      {"swell 0", 11, {xm::kReferenceNote, kReverseCrash, 0x10, 0, 0}},
  };
  for (const Case& c : cases) {
    const std::string score = "pattern 0\nbar 2\n" + Steps(c.Line) + "\n";
    const std::vector<xm::Pattern> patterns = ReadScore(score, kRows, kChannels);
    ASSERT_EQ(patterns.size(), 1u) << c.Line;
    // Bar 2 starts at row (2 - 1) * 16 = 16.
    EXPECT_EQ(patterns[0].At(16, c.Channel), c.Cell) << c.Line;
    // Nothing else in the pattern.
    int written = 0;
    // Counting non-empty cells catches a rest that wrote something, or a note that also landed in
    // another row or channel.
    for (const xm::Cell& cell : patterns[0].Cells) written += cell == xm::Cell{} ? 0 : 1;
    EXPECT_EQ(written, 1) << c.Line;
  }
}

TEST(SongScore, CommentsBlankLinesAndSilentBarsAreNothing) {
  const std::string score =
      "# a song\n\npattern 0\n# nothing plays\nbar 1\nbar 2\n\npattern 1\n  bar 2   \n" + Steps("  hat 30", "30") + "\r\n";
  const std::vector<xm::Pattern> patterns = ReadScore(score, kRows, kChannels);
  ASSERT_EQ(patterns.size(), 2u);
  for (const xm::Cell& cell : patterns[0].Cells) EXPECT_EQ(cell, xm::Cell{});
  // Row 15 is the last of the silent bar 1, so the hats must start at row 16 and not earlier.
  EXPECT_EQ(patterns[1].At(15, 2), xm::Cell{});
  for (int row = 16; row < 32; ++row) EXPECT_EQ(patterns[1].At(row, 2).Volume, 0x10 + 30) << row;
}

TEST(SongScore, AMistakeNamesItsLine) {
  struct Case {
    std::string Score;
    const char* Message;
  };
  // Score lines count from 1, with header lines included, while the row in the swell and crash
  // message counts from 0.
  const Case cases[] = {
      {"pattern 1\n", "score line 1: the next pattern is 0"},
      {"bar 1\n", "score line 1: a bar before the first pattern"},
      {"pattern 0\nbar 2\nbar 1\n", "score line 3: bars rise from 1 to 2 in a pattern"},
      {"pattern 0\nbar 3\n", "score line 2: bars rise from 1 to 2 in a pattern"},
      {"pattern 0\n" + Steps("kick 40") + "\n", "score line 2: a part's line before its bar"},
      {"pattern 0\nbar 1\n" + Steps("cowbell 40") + "\n", "score line 3: no part is called \"cowbell\""},
      {"pattern 0\nbar 1\nkick 40 . .\n", "score line 3: 3 steps where a bar has 16"},
      {"pattern 0\nbar 1\n" + Steps("lead C-4") + "\n",
       "score line 3: \"C-4\": a note needs a velocity, on the line (vV) or its own (:V)"},
      {"pattern 0\nbar 1\n" + Steps("lead v65 C-4") + "\n", "score line 3: a line's velocity vV is from v0 to v64"},
      {"pattern 0\nbar 1\n" + Steps("lead H-4:3") + "\n",
       "score line 3: \"H-4:3\": not a note, a velocity, \"-\", \"~\" or \".\""},
      {"pattern 0\nbar 1\n" + Steps("kick 65") + "\n",
       "score line 3: \"65\": a hit is its velocity alone, 0 to 64"},
      {"pattern 0\nbar 1\n" + Steps("snare C-4:99") + "\n",
       "score line 3: \"C-4:99\": a velocity is a whole number from 0 to 64"},
      {"pattern 0\nbar 1\n" + Steps("pad1 C-4:9~") + "\n",
       "score line 3: \"C-4:9~\": the notes of pad1 carry their panning and cannot also fade"},
      {"pattern 0\nbar 1\n" + Steps("crash 40") + "\n" + Steps("swell 30") + "\n",
       "score line 4: swell and crash both play row 0 of their channel"},
  };
  for (const Case& c : cases) {
    try {
      (void)ReadScore(c.Score, kRows, kChannels);
      // Reached only when ReadScore returns normally; the failure is non-fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error for:\n" << c.Score;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

}  // namespace
}  // namespace tavik::songgen
