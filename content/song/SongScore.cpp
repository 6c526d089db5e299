/*
 * Turns the text score into a list of patterns in one pass over its lines. A pattern line opens a
 * new grid of cells, a bar line picks the 16 rows that the following lines fill, and a part line
 * puts its steps on that part's channel, so the order of lines matters. ReadScore splits and
 * checks the lines and remembers which part wrote each row, while WriteStep translates one step
 * into its cell through ParseNote and ParseVelocity. The first mistake ends the reading with a
 * ScoreError that carries the line number.
 */
#include "content/song/SongScore.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>

#include "content/song/SongSynth.h"

namespace tavik::songgen {

namespace {

constexpr int kRowsPerBar = 16;

// A part of the score: its channel, its instrument, and the panning every
// note of it carries (the chord voices and the echoes are spread; the
// others stay where the instrument puts them).
struct Part {
  std::string_view Name;
  int Channel;
  uint8_t Instrument;
  // Empty leaves the effect column free, so a note of such a part can fade on its own row.
  std::optional<uint8_t> Panning;
};

// One channel a part, but the cymbal's, which the crash and the swell share.
constexpr Part kParts[] = {
    {"kick", 0, kKick, {}},          {"snare", 1, kSnare, {}},
    {"hat", 2, kClosedHat, {}},      {"open-hat", 3, kOpenHat, {}},
    {"bass", 4, kBass, {}},          {"pad1", 5, kPad, 0x50},
    {"pad2", 6, kPad, 0x80},         {"pad3", 7, kPad, 0xB0},
    {"lead", 8, kLead, {}},          {"lead-echo", 9, kLead, 0xB8},
    {"bell", 10, kBell, {}},         {"crash", 11, kCrash, {}},
    {"swell", 11, kReverseCrash, {}}, {"stab1", 12, kStab, 0x60},
    {"stab2", 13, kStab, 0x80},      {"stab3", 14, kStab, 0xA0},
    {"bell-echo", 15, kBell, 0x48},
};

class ScoreError : public std::invalid_argument {
 public:
  ScoreError(int line, const std::string& what)
      : std::invalid_argument("score line " + std::to_string(line) + ": " + what) {}
};

// "C-4", "C4" or "C#4" to the module's note number (1 = C-0); 0 if it is
// none of those.
int ParseNote(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G') return 0;
  constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  int semitone = kSemitones[name[0] - 'A'];
  if (name.size() == 3) {
    if (name[1] == '#') ++semitone;
    else if (name[1] != '-') return 0;
  }
  const char octave = name.back();
  if (octave < '0' || octave > '7') return 0;
  // C#4 is semitone 1 of octave 4: 1 + 48 + 1 = 50. B#4 runs over into the next octave and gives
  // 61, the same as C-5; B#7 would come to 97, past the last note, and is refused.
  const int note = 1 + xm::kNotesPerOctave * (octave - '0') + semitone;
  return note <= xm::kMaxNote ? note : 0;
}

// A velocity 0..64, or nothing when the text is not one.
std::optional<int> ParseVelocity(std::string_view text) {
  int value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so the end is compared too: 12x is
  // refused instead of being read as 12.
  if (text.empty() || failure != std::errc() || end != text.data() + text.size() || value < 0 || value > 64) {
    return std::nullopt;
  }
  return value;
}

// One step of a part's line into its cell.
void WriteStep(std::string_view step, const Part& part, std::optional<int> lineVelocity, xm::Cell& cell, int line) {
  const auto bad = [&](const std::string& why) { return ScoreError(line, "\"" + std::string(step) + "\": " + why); };
  std::string_view text = step;
  const bool fade = text.ends_with('~');
  if (fade) text.remove_suffix(1);
  const size_t colon = text.find(':');
  const std::string_view head = text.substr(0, colon);
  std::optional<int> velocity = lineVelocity;
  if (colon != std::string_view::npos) {
    velocity = ParseVelocity(text.substr(colon + 1));
    if (!velocity) throw bad("a velocity is a whole number from 0 to 64");
  }
  if (head.empty()) {
    // The line's velocity is meant for notes: a bare ~ or - leaves the volume column untouched,
    // and needs its own :V to set it.
    if (colon != std::string_view::npos) cell.Volume = xm::VolumeColumn(*velocity);
  } else if (head == "-") {
    cell.Note = xm::kKeyOff;
    if (colon != std::string_view::npos) cell.Volume = xm::VolumeColumn(*velocity);
  } else if (head[0] >= '0' && head[0] <= '9') {
    const std::optional<int> hit = ParseVelocity(head);
    if (!hit || colon != std::string_view::npos) throw bad("a hit is its velocity alone, 0 to 64");
    // A hit names no pitch, so it plays at the reference note and the sample's own tuning decides
    // how it sounds.
    cell.Note = xm::kReferenceNote;
    cell.Instrument = part.Instrument;
    cell.Volume = xm::VolumeColumn(*hit);
  } else {
    const int note = ParseNote(head);
    if (note == 0) throw bad("not a note, a velocity, \"-\", \"~\" or \".\"");
    if (!velocity) throw bad("a note needs a velocity, on the line (vV) or its own (:V)");
    cell.Note = static_cast<uint8_t>(note);
    cell.Instrument = part.Instrument;
    cell.Volume = xm::VolumeColumn(*velocity);
  }
  const bool sounds = cell.Note != 0 && cell.Note != xm::kKeyOff;
  if (sounds && part.Panning) {
    // A cell has a single effect slot, and panning and fading both need it. A panned part can
    // still fade on a later row that starts no note.
    if (fade) throw bad("the notes of " + std::string(part.Name) + " carry their panning and cannot also fade");
    cell.Effect = static_cast<uint8_t>(xm::Effect::kSetPanning);
    cell.Param = *part.Panning;
  }
  if (fade) {
    cell.Effect = static_cast<uint8_t>(xm::Effect::kVolumeSlide);
    // The low half of a volume slide's parameter is its downward speed, here 1.
    cell.Param = 0x01;
  }
}

}  // namespace

std::vector<xm::Pattern> ReadScore(std::string_view score, int rows, int channels) {
  std::vector<xm::Pattern> patterns;
  // Which part wrote each cell of the pattern being read, so two parts on
  // one channel never silently overwrite each other.
  std::vector<const Part*> writer;
  const int bars = rows / kRowsPerBar;
  // 0 means that the current pattern has not named a bar yet; part lines are refused until it
  // does.
  int bar = 0;
  int lineNumber = 0;
  while (!score.empty()) {
    ++lineNumber;
    const size_t end = score.find('\n');
    const std::string_view lineText = score.substr(0, end);
    // The last line may lack a newline; then the rest of the text is used up and the loop ends.
    score.remove_prefix(end == std::string_view::npos ? score.size() : end + 1);

    std::vector<std::string_view> words;
    for (size_t at = 0; at < lineText.size();) {
      if (lineText[at] == ' ' || lineText[at] == '\t' || lineText[at] == '\r') {
        ++at;
        continue;
      }
      // find_first_of returns npos for the last word of a line, which min turns into the line's
      // length.
      const size_t stop = std::min(lineText.find_first_of(" \t\r", at), lineText.size());
      words.push_back(lineText.substr(at, stop - at));
      at = stop;
    }
    if (words.empty() || words[0].starts_with('#')) continue;

    const auto number = [&](size_t i) {
      // Text that is not a number leaves -1 here, which both callers refuse: it matches no pattern
      // count and is below every bar.
      int value = -1;
      if (words.size() != 2) throw ScoreError(lineNumber, std::string(words[0]) + " takes one number");
      std::from_chars(words[i].data(), words[i].data() + words[i].size(), value);
      return value;
    };
    if (words[0] == "pattern") {
      if (number(1) != static_cast<int>(patterns.size())) {
        throw ScoreError(lineNumber, "the next pattern is " + std::to_string(patterns.size()));
      }
      patterns.emplace_back(rows, channels);
      writer.assign(static_cast<size_t>(rows) * static_cast<size_t>(channels), nullptr);
      bar = 0;
      continue;
    }
    if (words[0] == "bar") {
      const int next = number(1);
      if (patterns.empty()) throw ScoreError(lineNumber, "a bar before the first pattern");
      // Bars may be skipped, leaving their rows blank, but not repeated or taken backwards.
      if (next <= bar || next > bars) {
        throw ScoreError(lineNumber, "bars rise from 1 to " + std::to_string(bars) + " in a pattern");
      }
      bar = next;
      continue;
    }

    const Part* part = nullptr;
    for (const Part& p : kParts) {
      if (p.Name == words[0]) part = &p;
    }
    if (part == nullptr) throw ScoreError(lineNumber, "no part is called \"" + std::string(words[0]) + "\"");
    if (bar == 0) throw ScoreError(lineNumber, "a part's line before its bar");
    // Cells are addressed by one flat index, so a channel past the last would land in the next row
    // instead of failing.
    if (part->Channel >= channels) throw ScoreError(lineNumber, "the song has no channel for " + std::string(part->Name));
    size_t first = 1;
    std::optional<int> lineVelocity;
    // Notes use capital letters, so a leading small v cannot be mistaken for a step.
    if (words.size() > 1 && words[1].starts_with('v')) {
      lineVelocity = ParseVelocity(words[1].substr(1));
      if (!lineVelocity) throw ScoreError(lineNumber, "a line's velocity vV is from v0 to v64");
      first = 2;
    }
    if (words.size() - first != kRowsPerBar) {
      throw ScoreError(lineNumber, std::to_string(words.size() - first) + " steps where a bar has " +
                                       std::to_string(kRowsPerBar));
    }
    for (int step = 0; step < kRowsPerBar; ++step) {
      const std::string_view word = words[first + static_cast<size_t>(step)];
      if (word == ".") continue;
      const int row = (bar - 1) * kRowsPerBar + step;
      // Step 4 of bar 2 is row 20; on channel 4 of 16 that is entry 20 * 16 + 4 = 324. A second
      // line of the same part for the same row clashes as well, while "." claims nothing.
      const Part*& owner = writer[static_cast<size_t>(row) * static_cast<size_t>(channels) + part->Channel];
      if (owner != nullptr) {
        throw ScoreError(lineNumber, std::string(part->Name) + " and " + std::string(owner->Name) +
                                         " both play row " + std::to_string(row) + " of their channel");
      }
      owner = part;
      WriteStep(word, *part, lineVelocity, patterns.back().At(row, part->Channel), lineNumber);
    }
  }
  return patterns;
}

}  // namespace tavik::songgen
