#include "content/song/SongComposer.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

#include "content/song/SongSynth.h"

namespace tavik::songgen {

namespace {

// Channel layout: one channel per drum and per melodic part, three for the
// pad chord and three for the stab chord so neither cuts the other.
enum Channel : int {
  kChKick,
  kChSnare,
  kChHat,
  kChOpenHat,
  kChBass,
  kChPad,      // three channels from here
  kChLead = kChPad + 3,
  kChEcho,
  kChBell,
  kChCymbal,
  kChStab,     // three channels from here
  kChBellEcho = kChStab + 3,
  kChannelsUsed,
};
static_assert(kChannelsUsed == kSongChannels);

constexpr int kRowsPerBar = 16;
constexpr int kBars = kSongRows / kRowsPerBar;
constexpr int kHold = 0;
constexpr int kEchoDelay = 3;

// "C-4", "C4", "C#4" to the module's note number (1 = C-0).
constexpr int ParseNote(std::string_view name) {
  if (name.size() < 2 || name.size() > 3) throw std::logic_error("songgen: bad note");
  constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (name[0] < 'A' || name[0] > 'G') throw std::logic_error("songgen: bad note letter");
  int semitone = kSemitones[name[0] - 'A'];
  if (name.size() == 3) {
    if (name[1] == '#') ++semitone;
    else if (name[1] != '-') throw std::logic_error("songgen: bad accidental");
  }
  const char octave = name.back();
  if (octave < '0' || octave > '7') throw std::logic_error("songgen: bad octave");
  return 1 + xm::kNotesPerOctave * (octave - '0') + semitone;
}
static_assert(ParseNote("C-4") == xm::kReferenceNote);
static_assert(ParseNote("A4") == 58);

using Line = std::array<int, kSongRows>;

// A part written one token per row, like a tracker column: a note, "." to
// let the last note ring, "-" to release it.
Line ParseLine(std::string_view text) {
  Line line{};
  size_t row = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = text.substr(i, end - i);
    if (row >= line.size()) throw std::logic_error("songgen: line longer than a pattern");
    line[row++] = token == "." ? kHold : token == "-" ? xm::kKeyOff : ParseNote(token);
    i = end;
  }
  if (row != line.size()) throw std::logic_error("songgen: line shorter than a pattern");
  return line;
}

struct Chord {
  int Bass;
  std::array<int, 3> Pad;  // close voicing around middle C
  std::array<int, 4> Arp;  // chord tones, low to high, an octave above
};

constexpr Chord MakeChord(std::string_view bass, std::string_view p0, std::string_view p1, std::string_view p2,
                          std::string_view a0, std::string_view a1, std::string_view a2, std::string_view a3) {
  return {ParseNote(bass), {ParseNote(p0), ParseNote(p1), ParseNote(p2)},
          {ParseNote(a0), ParseNote(a1), ParseNote(a2), ParseNote(a3)}};
}

// D minor. Voicings chosen so the pad's voices move by a step or stay.
constexpr Chord kDm = MakeChord("D2", "D4", "F4", "A4", "D5", "F5", "A5", "D6");
constexpr Chord kBb = MakeChord("A#1", "D4", "F4", "A#4", "D5", "F5", "A#5", "D6");
constexpr Chord kF = MakeChord("F2", "C4", "F4", "A4", "C5", "F5", "A5", "C6");
constexpr Chord kC = MakeChord("C2", "C4", "E4", "G4", "C5", "E5", "G5", "C6");
constexpr Chord kAm = MakeChord("A1", "C4", "E4", "A4", "C5", "E5", "A5", "C6");
constexpr Chord kA = MakeChord("A1", "C#4", "E4", "A4", "C#5", "E5", "A5", "C#6");

using Progression = std::array<Chord, kBars>;  // one chord per bar
constexpr Progression kMain = {kDm, kBb, kF, kC};
constexpr Progression kAnswer = {kBb, kC, kAm, kDm};
constexpr Progression kTension = {kDm, kDm, kBb, kA};
constexpr Progression kHome = {kDm, kDm, kDm, kDm};

// The tunes, one bar per source line.
constexpr std::string_view kThemeA =
    "D5 . . A4 . . D5 . E5 . . . F5 . E5 . "
    "D5 . . . . . - . D5 . C5 . D5 . F5 . "
    "A5 . . G5 . . F5 . E5 . . . F5 . G5 . "
    "E5 . . . . . C5 . . . . . - . . . ";
constexpr std::string_view kThemeA2 =  // the answering ending leads home
    "D5 . . A4 . . D5 . E5 . . . F5 . E5 . "
    "D5 . . . . . - . D5 . C5 . D5 . F5 . "
    "A5 . . G5 . . F5 . E5 . . . F5 . G5 . "
    "E5 . . . C5 . . . D5 . . . . . - . ";
constexpr std::string_view kThemeB =
    "F5 . . D5 . . F5 . G5 . . F5 . . D5 . "
    "E5 . . C5 . . E5 . G5 . . . E5 . . . "
    "A5 . . . G5 . E5 . C5 . . . E5 . . . "
    "D5 . . . . . . . . . . . - . . . ";
constexpr std::string_view kThemeB2 =
    "F5 . . D5 . . F5 . G5 . . F5 . . D5 . "
    "E5 . . C5 . . E5 . G5 . . . E5 . . . "
    "A5 . . . G5 . E5 . C5 . . . E5 . . . "
    "D5 . . . . . A4 . C5 . D5 . . . - . ";
// Short calls in the first half of every bar, silent in the second half.
constexpr std::string_view kRiff =
    "A5 . - A5 . G5 F5 . - . . . . . . . "
    "F5 . - F5 . D5 F5 . - . . . . . . . "
    "A5 . - A5 . C6 A5 . - . . . . . . . "
    "G5 . - G5 . E5 G5 . - . . . . . . . ";
constexpr std::string_view kClosing =
    "A4 . . . . . . . F4 . . . E4 . D4 . "
    "D4 . . . . . . . F4 . . . A4 . . . "
    "C5 . . . . . . . A4 . . . F4 . A4 . "
    "G4 . . . . . . . . . . . - . . . ";
constexpr std::string_view kClosing2 =
    "D5 . . . . . . . C5 . . . A#4 . A4 . "
    "G4 . . . . . . . E4 . . . G4 . . . "
    "A4 . . . . . . . E5 . . . C5 . . . "
    "D5 . . . . . . . . . . . - . . . ";
constexpr std::string_view kLastNote =
    "D5 . . . . . . . . . . . . . . . "
    ". . . . . . . . . . . . . . . . "
    "- . . . . . . . . . . . . . . . "
    ". . . . . . . . . . . . . . . . ";

// Pad voices spread left, centre and right.
constexpr std::array<uint8_t, 3> kPadPanning = {0x50, 0x80, 0xB0};
constexpr std::array<uint8_t, 3> kStabPanning = {0x60, 0x80, 0xA0};

// Writes the parts of one pattern.
class PatternWriter {
 public:
  explicit PatternWriter(xm::Pattern& pattern) : FPattern(pattern) {}

  void Note(int row, int channel, int note, int instrument, int volume) {
    xm::Cell& c = FPattern.At(row, channel);
    c.Note = static_cast<uint8_t>(note);
    c.Instrument = static_cast<uint8_t>(instrument);
    c.Volume = xm::VolumeColumn(volume);
  }
  void Off(int row, int channel) {
    xm::Cell& c = FPattern.At(row, channel);
    c.Note = xm::kKeyOff;
    c.Instrument = 0;
    c.Volume = 0;
  }
  void Fx(int row, int channel, uint8_t effect, uint8_t param) {
    xm::Cell& c = FPattern.At(row, channel);
    c.Effect = effect;
    c.Param = param;
  }

  // --- drums -------------------------------------------------------------
  void Kicks(int from, int to, int every, int volume) {
    for (int r = from; r < to; ++r)
      if (r % every == 0) Note(r, kChKick, xm::kReferenceNote, kKick, volume);
  }
  // Snare on beats two and four.
  void Backbeat(int from, int to, int volume) {
    for (int r = from; r < to; ++r)
      if (r % 8 == 4) Note(r, kChSnare, xm::kReferenceNote, kSnare, volume);
  }
  // Snare on beat three only: half-time.
  void HalfBackbeat(int from, int to, int volume) {
    for (int r = from; r < to; ++r)
      if (r % kRowsPerBar == 8) Note(r, kChSnare, xm::kReferenceNote, kSnare, volume);
  }
  // A snare every `step` rows, swelling from one volume to another.
  void Roll(int from, int to, int step, int volumeFrom, int volumeTo) {
    for (int r = from; r < to; r += step) {
      const int v = volumeFrom + (volumeTo - volumeFrom) * (r - from) / std::max(1, to - from - 1);
      Note(r, kChSnare, xm::kReferenceNote, kSnare, v);
    }
  }
  // Closed hats between the kicks.
  void OffbeatHats(int from, int to, int volume) {
    for (int r = from; r < to; ++r)
      if (r % 4 == 2) Note(r, kChHat, xm::kReferenceNote, kClosedHat, volume);
  }
  // Closed hats on every row, accented like a hand would play them.
  void SixteenthHats(int from, int to, int volume) {
    constexpr int kAccent[] = {10, 5, 16, 6};  // in 16ths of the volume
    for (int r = from; r < to; ++r) Note(r, kChHat, xm::kReferenceNote, kClosedHat, volume * kAccent[r % 4] / 16);
  }
  void OpenHat(int row, int volume) { Note(row, kChOpenHat, xm::kReferenceNote, kOpenHat, volume); }
  void Crash(int row, int volume) { Note(row, kChCymbal, xm::kReferenceNote, kCrash, volume); }
  // Swells for 16 rows into the row after.
  void ReverseCrash(int row, int volume) { Note(row, kChCymbal, xm::kReferenceNote, kReverseCrash, volume); }
  // A short snare fill over the pattern's last six rows, into the next
  // section.
  void Fill() {
    constexpr int kRows[] = {58, 60, 61, 62, 63};
    constexpr int kVolumes[] = {40, 46, 50, 56, 62};
    for (int i = 0; i < 5; ++i) Note(kRows[i], kChSnare, xm::kReferenceNote, kSnare, kVolumes[i]);
  }
  // The kick played higher sounds as a tom; a falling run of them fills.
  void TomFill(int from, int to, int step) {
    int note = xm::kReferenceNote + 15;
    for (int r = from; r < to; r += step, note -= 2) Note(r, kChKick, note, kKick, 52);
  }

  // --- bass --------------------------------------------------------------
  enum class BassStyle { kHeld, kOffbeat, kRolling, kEighths, kBeats };
  void Bass(const Progression& prog, BassStyle style, int from, int to, int volume) {
    for (int r = from; r < to; ++r) {
      const int root = prog[r / kRowsPerBar].Bass;
      const int inBar = r % kRowsPerBar;
      switch (style) {
        case BassStyle::kHeld:
          if (inBar == 0 || r == from) Note(r, kChBass, root, kBass, volume);
          break;
        case BassStyle::kOffbeat:
          if (r % 4 == 2) Note(r, kChBass, root + (r % 8 == 6 ? 12 : 0), kBass, volume);
          break;
        case BassStyle::kRolling:
          // Every sixteenth but the kick's, the middle one up an octave.
          if (r % 4 != 0) Note(r, kChBass, root + (r % 4 == 2 ? 12 : 0), kBass, r % 4 == 2 ? volume : volume * 13 / 16);
          break;
        case BassStyle::kEighths:
          if (r % 2 == 0) Note(r, kChBass, root + (r % 8 == 6 ? 12 : 0), kBass, r % 4 == 0 ? volume : volume * 13 / 16);
          break;
        case BassStyle::kBeats:
          if (r % 8 == 0) Note(r, kChBass, root, kBass, volume);
          break;
      }
    }
  }
  void BassOff(int row) { Off(row, kChBass); }

  // --- chords ------------------------------------------------------------
  // Held chords; a voice whose note stays from one chord to the next keeps
  // sounding instead of restarting its swell.
  void Pad(const Progression& prog, int from, int to, int volume) {
    std::array<int, 3> sounding{};
    for (int r = from; r < to; ++r) {
      if (r != from && r % kRowsPerBar != 0) continue;
      const Chord& chord = prog[r / kRowsPerBar];
      for (int v = 0; v < 3; ++v) {
        if (chord.Pad[v] == sounding[v]) continue;
        Note(r, kChPad + v, chord.Pad[v], kPad, volume);
        Fx(r, kChPad + v, static_cast<uint8_t>(xm::Effect::kSetPanning), kPadPanning[v]);
        sounding[v] = chord.Pad[v];
      }
    }
  }
  // Ducks the pad under every kick and lets it swell back within the beat,
  // the breathing that four-on-the-floor music leans on. Only the volume
  // column changes, so held chords keep sounding.
  void Pump(int from, int to, int volume) {
    constexpr int kShape[] = {7, 11, 16, 16};  // in 16ths of the volume, by row in the beat
    for (int r = from; r < to; ++r)
      for (int v = 0; v < 3; ++v) FPattern.At(r, kChPad + v).Volume = xm::VolumeColumn(volume * kShape[r % 4] / 16);
  }
  void PadOff(int row) {
    for (int v = 0; v < 3; ++v) Off(row, kChPad + v);
  }
  // A slow fade of whatever the pad holds: volume slide down by 1 a tick.
  void PadFade(int from, int to, int every) {
    for (int r = from; r < to; r += every)
      for (int v = 0; v < 3; ++v) Fx(r, kChPad + v, static_cast<uint8_t>(xm::Effect::kVolumeSlide), 0x01);
  }
  void Stab(const Progression& prog, int row, int volume) {
    const Chord& chord = prog[row / kRowsPerBar];
    for (int v = 0; v < 3; ++v) {
      Note(row, kChStab + v, chord.Pad[v] + 12, kStab, volume);
      Fx(row, kChStab + v, static_cast<uint8_t>(xm::Effect::kSetPanning), kStabPanning[v]);
    }
  }

  // --- tunes -------------------------------------------------------------
  void Melody(int channel, int instrument, std::string_view text, int volume, int transpose, int from = 0,
              int to = kSongRows) {
    const Line line = ParseLine(text);
    for (int r = from; r < to; ++r) {
      const int n = line[r];
      if (n == kHold) continue;
      if (n == xm::kKeyOff) Off(r, channel);
      else Note(r, channel, n + transpose, instrument, volume);
    }
  }
  // The lead with its echo: the same line a dotted eighth (3 rows, 360 ms)
  // later, quieter and off to the right; what would fall past the pattern's
  // end is left out.
  void Lead(std::string_view text, int volume, int transpose = 0, int from = 0, int to = kSongRows) {
    Melody(kChLead, kLead, text, volume, transpose, from, to);
    const Line line = ParseLine(text);
    for (int r = from; r < to && r + kEchoDelay < kSongRows; ++r) {
      const int n = line[r];
      if (n == kHold) continue;
      if (n == xm::kKeyOff) {
        Off(r + kEchoDelay, kChEcho);
        continue;
      }
      Note(r + kEchoDelay, kChEcho, n + transpose, kLead, volume * 2 / 5);
      Fx(r + kEchoDelay, kChEcho, static_cast<uint8_t>(xm::Effect::kSetPanning), 0xB8);
    }
  }
  void LeadOff(int row) {
    Off(row, kChLead);
    if (row + kEchoDelay < kSongRows) Off(row + kEchoDelay, kChEcho);
  }

  // Bell arpeggio over the chords: one note every `step` rows, the volume
  // moving from one value to another across the range. Slow arpeggios get
  // an echo on the left, as the lead has on the right; a fast one would
  // only blur.
  void Arp(const Progression& prog, int from, int to, int step, int volumeFrom, int volumeTo) {
    constexpr int kOrder[] = {0, 1, 2, 3, 2, 1, 2, 3};
    int i = 0;
    for (int r = from; r < to; r += step, ++i) {
      const Chord& chord = prog[r / kRowsPerBar];
      const int v = volumeFrom + (volumeTo - volumeFrom) * (r - from) / std::max(1, to - from - 1);
      // The note on each beat a little louder than those between.
      const int note = chord.Arp[kOrder[i % 8]];
      Note(r, kChBell, note, kBell, r % 4 == 0 ? v : v * 13 / 16);
      if (step >= 2 && r + kEchoDelay < kSongRows) {
        Note(r + kEchoDelay, kChBellEcho, note, kBell, v * 2 / 5);
        Fx(r + kEchoDelay, kChBellEcho, static_cast<uint8_t>(xm::Effect::kSetPanning), 0x48);
      }
    }
  }

 private:
  xm::Pattern& FPattern;
};

using BassStyle = PatternWriter::BassStyle;

// The full groove of the energetic sections.
void FullBeat(PatternWriter& w, int from, int to, bool sixteenths) {
  w.Kicks(from, to, 4, 64);
  w.Backbeat(from, to, 62);
  if (sixteenths) w.SixteenthHats(from, to, 56);
  else w.OffbeatHats(from, to, 52);
}

void ComposePosition(int position, xm::Pattern& pattern) {
  PatternWriter w(pattern);
  switch (position) {
    // Calm intro: the first pictures fade in and out.
    case 0:
      w.Pad(kMain, 0, 64, 34);
      w.Arp(kMain, 0, 64, 4, 18, 30);
      break;
    case 1:
      w.Pad(kMain, 0, 64, 36);
      w.Bass(kMain, BassStyle::kHeld, 0, 64, 34);
      w.Arp(kMain, 0, 32, 2, 28, 30);
      w.Arp(kMain, 32, 64, 4, 28, 22);  // thins out while the screen is black
      break;
    case 2:
      w.Pad(kAnswer, 0, 64, 38);
      w.Bass(kAnswer, BassStyle::kHeld, 0, 64, 38);
      w.Arp(kAnswer, 0, 64, 2, 26, 32);
      w.OffbeatHats(32, 64, 30);
      break;
    case 3:
      w.Pad(kMain, 0, 64, 38);
      w.Bass(kMain, BassStyle::kHeld, 0, 32, 40);
      w.Bass(kMain, BassStyle::kOffbeat, 32, 64, 40);
      w.Arp(kMain, 0, 64, 1, 20, 30);
      w.OffbeatHats(0, 64, 34);
      w.Kicks(32, 64, 8, 46);  // the first dots arrive with the first kicks
      w.ReverseCrash(48, 28);
      break;

    // Build, under the first scroll.
    case 4:
      w.Crash(0, 40);
      w.Kicks(0, 64, 4, 60);
      w.HalfBackbeat(0, 64, 54);
      w.OffbeatHats(0, 64, 46);
      w.Bass(kMain, BassStyle::kOffbeat, 0, 64, 46);
      w.Pad(kMain, 0, 64, 34);
      w.Pump(0, 64, 40);
      w.Arp(kMain, 0, 64, 2, 24, 30);
      break;
    case 5:
      w.Kicks(0, 56, 4, 60);
      w.Backbeat(0, 32, 54);
      w.Roll(32, 48, 4, 40, 48);
      w.Roll(48, 56, 2, 48, 54);
      w.Roll(56, 64, 1, 54, 64);
      w.OffbeatHats(0, 56, 46);
      w.Bass(kTension, BassStyle::kOffbeat, 0, 56, 48);
      w.BassOff(56);
      w.Pad(kTension, 0, 64, 36);
      w.Arp(kTension, 0, 64, 1, 18, 34);
      w.ReverseCrash(48, 36);
      break;

    // Energetic: a new picture every half pattern, then every quarter.
    case 6:
    case 7:
      w.Crash(0, 42);
      w.Crash(32, 34);
      FullBeat(w, 0, 64, false);
      w.Bass(kMain, BassStyle::kRolling, 0, 64, 44);
      w.Pad(kMain, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(position == 6 ? kThemeA : kThemeA2, 48);
      if (position == 7) w.Fill();
      break;
    case 8:
    case 9:
      w.Crash(0, 40);
      for (int r = 16; r < 64; r += 16) w.OpenHat(r, 36);
      FullBeat(w, 0, 64, position == 9);
      w.Bass(kAnswer, BassStyle::kRolling, 0, 64, 44);
      w.Pad(kAnswer, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(position == 8 ? kThemeB : kThemeB2, 48);
      w.Arp(kAnswer, 0, 64, 2, 20, 26);
      if (position == 9) w.ReverseCrash(48, 34);
      break;

    // Big hits at the start of each half, where the picture flashes white.
    case 10:
    case 11:
      for (int r : {0, 32}) {
        w.Crash(r, 46);
        w.Stab(kMain, r, 52);
      }
      FullBeat(w, 0, 64, true);
      w.Bass(kMain, BassStyle::kEighths, 0, 64, 52);
      w.Pad(kMain, 0, 64, 30);
      w.Pump(0, 64, 36);
      w.Lead(position == 10 ? kThemeA : kThemeA2, 48);
      if (position == 11) w.Fill();
      break;
    // A pulse on every eighth row, then a roll as the picture turns red.
    case 12:
      for (int r = 0; r < 56; r += 8) {
        w.Note(r, kChKick, xm::kReferenceNote, kKick, 64);
        w.Note(r, kChSnare, xm::kReferenceNote, kSnare, 50);
        w.Stab(kTension, r, r % 32 == 0 ? 52 : 40);
        if (r % 32 == 0) w.Crash(r, 44);
        else w.OpenHat(r, 34);
      }
      w.Bass(kTension, BassStyle::kBeats, 0, 56, 54);
      w.BassOff(56);
      w.Pad(kTension, 0, 64, 32);
      w.Arp(kTension, 0, 56, 1, 20, 30);
      w.Roll(56, 64, 1, 40, 64);
      w.ReverseCrash(48, 36);
      break;

    // Driving, with accents in the first half of every bar where the dots
    // flash red.
    case 13:
    case 14: {
      const int grooveEnd = position == 14 ? 48 : 64;
      w.Crash(0, 44);
      w.Kicks(0, grooveEnd, 4, 64);
      w.Backbeat(0, grooveEnd, 62);
      w.SixteenthHats(0, grooveEnd, 52);
      w.Bass(kMain, BassStyle::kRolling, 0, grooveEnd, 44);
      for (int bar = 0; bar < grooveEnd / kRowsPerBar; ++bar) {
        const int r = bar * kRowsPerBar;
        w.Stab(kMain, r, 50);
        w.Stab(kMain, r + 3, 40);
        w.Stab(kMain, r + 6, 44);
        if (r > 0) w.OpenHat(r, 34);
      }
      w.Lead(kRiff, 46, 0, 0, grooveEnd);
      w.Arp(kMain, 8, 16, 1, 24, 24);
      w.Arp(kMain, 24, 32, 1, 24, 24);
      w.Arp(kMain, 40, 48, 1, 24, 24);
      if (position == 13) {
        w.Arp(kMain, 56, 64, 1, 24, 24);
      } else {
        // A picture every four rows: a fill of toms and snares under them.
        w.Lead("G5 . . . . . . . . . . . . . . . "
               ". . . . . . . . . . . . . . . . "
               ". . . . . . . . . . . . . . . . "
               ". . . . . . . . . . . . - . . . ",
               44, 0, 48, 64);
        w.BassOff(48);
        w.TomFill(48, 64, 2);
        w.Roll(49, 64, 2, 36, 56);
        w.ReverseCrash(48, 34);
      }
      w.Pad(kMain, 0, 64, 26);
      w.Pump(0, grooveEnd, 34);
      break;
    }

    // The main body, with variations from section to section.
    case 15:
    case 16:
      w.Crash(0, position == 15 ? 46 : 38);
      FullBeat(w, 0, 64, false);
      w.Bass(kMain, BassStyle::kRolling, 0, 64, 44);
      w.Pad(kMain, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(position == 15 ? kThemeA : kThemeA2, 48);
      if (position == 16) w.Fill();
      w.Arp(kMain, 0, 64, 2, 20, 24);
      break;
    case 17:
    case 18:
      for (int r : {0, 32}) {
        w.Crash(r, 42);
        w.Stab(kAnswer, r, 48);
      }
      FullBeat(w, 0, 64, position == 18);
      w.Bass(kAnswer, BassStyle::kRolling, 0, 64, 44);
      w.Pad(kAnswer, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(position == 17 ? kThemeB : kThemeB2, 48);
      if (position == 18) w.Fill();
      break;
    case 19:
      // The bell takes the tune for a while; the lead rests.
      w.Crash(0, 40);
      FullBeat(w, 0, 64, false);
      w.Bass(kMain, BassStyle::kOffbeat, 0, 64, 50);
      w.Pad(kMain, 0, 64, 36);
      w.Pump(0, 64, 42);
      w.Melody(kChBell, kBell, kThemeA, 40, 12);
      break;
    case 20:
      w.Crash(0, 40);
      FullBeat(w, 0, 48, false);
      w.Bass(kMain, BassStyle::kOffbeat, 0, 48, 50);
      w.BassOff(48);
      w.Pad(kMain, 0, 64, 36);
      w.Pump(0, 48, 42);
      w.Lead(kThemeA2, 48, 0, 0, 48);
      w.LeadOff(48);
      // A break while a still picture holds: only a roll and the swell.
      w.Roll(48, 64, 2, 30, 56);
      w.Roll(60, 64, 1, 56, 62);
      w.Arp(kMain, 48, 64, 1, 20, 32);
      w.ReverseCrash(48, 36);
      break;
    case 21:
    case 22:
      w.Crash(0, 44);
      FullBeat(w, 0, 64, true);
      w.Bass(kAnswer, BassStyle::kRolling, 0, 64, 44);
      w.Pad(kAnswer, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(position == 21 ? kThemeB : kThemeB2, 48);
      if (position == 22) w.Fill();
      w.Arp(kAnswer, 0, 64, 2, 18, 24);
      break;
    case 23:
      // The fast scroll: everything at once, the bell doubling the tune.
      w.Crash(0, 46);
      w.Crash(32, 38);
      FullBeat(w, 0, 64, true);
      w.Bass(kMain, BassStyle::kRolling, 0, 64, 46);
      w.Pad(kMain, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(kThemeA, 48);
      w.Melody(kChBell, kBell, kThemeA, 26, 12);
      w.Fill();
      break;
    case 24:
      w.Crash(0, 42);
      FullBeat(w, 0, 64, true);
      w.Bass(kAnswer, BassStyle::kRolling, 0, 64, 44);
      w.Pad(kAnswer, 0, 64, 32);
      w.Pump(0, 64, 38);
      w.Lead(kThemeB2, 48);
      w.Arp(kAnswer, 0, 64, 2, 18, 24);
      w.ReverseCrash(48, 34);
      break;

    // Breakdown: a pulse each quarter pattern, then everything fades.
    case 25:
    case 26: {
      const Progression& prog = position == 25 ? kMain : kAnswer;
      const int firstPulse = position == 25 ? 16 : 0;
      const int lastPulse = position == 25 ? 48 : 32;
      if (position == 25) w.Crash(0, 34);
      for (int r = firstPulse; r <= lastPulse; r += 16) {
        w.Note(r, kChKick, xm::kReferenceNote, kKick, 60);
        w.OpenHat(r, 30);
      }
      w.Pad(prog, 0, 64, 40);
      w.Bass(prog, BassStyle::kHeld, 0, 64, 40);
      w.Arp(prog, 0, 64, 2, 24, 24);
      if (position == 26) w.Lead(kClosing2, 32, 0, 0, 48);
      if (position == 26) w.LeadOff(48);
      break;
    }
    case 27:
      w.Pad(kHome, 0, 64, 40);
      w.PadFade(4, 60, 8);
      w.PadOff(56);
      w.Bass(kHome, BassStyle::kHeld, 0, 1, 36);
      w.BassOff(32);
      w.Arp(kHome, 0, 48, 4, 26, 10);
      break;

    // The closing theme under the long final scroll.
    case 28:
      w.Pad(kMain, 0, 64, 36);
      w.Arp(kMain, 0, 64, 4, 18, 26);
      w.Lead(kClosing, 36, 12);
      break;
    case 29:
      w.Pad(kAnswer, 0, 64, 36);
      w.Bass(kAnswer, BassStyle::kHeld, 0, 64, 38);
      w.Arp(kAnswer, 0, 64, 2, 22, 26);
      w.Lead(kClosing2, 38);
      break;
    case 30:
    case 31: {
      const Progression& prog = position == 30 ? kMain : kAnswer;
      w.Kicks(0, 64, 8, 54);
      w.HalfBackbeat(0, 64, position == 30 ? 46 : 54);
      w.OffbeatHats(0, 64, 38);
      w.Bass(prog, BassStyle::kOffbeat, 0, 64, 42);
      w.Pad(prog, 0, 64, 34);
      w.Arp(prog, 0, 64, 2, 22, 22);
      w.Lead(position == 30 ? kClosing : kClosing2, 40, position == 30 ? 12 : 0);
      break;
    }
    case 32:
    case 33: {
      // The main tune once more, as a farewell, over a half-time groove.
      const Progression& prog = position == 32 ? kMain : kAnswer;
      w.Crash(0, 38);
      w.Kicks(0, 64, 8, 58);
      w.HalfBackbeat(0, 64, 58);
      w.OffbeatHats(0, 64, 40);
      w.Bass(prog, BassStyle::kEighths, 0, 64, 44);
      w.Pad(prog, 0, 64, 34);
      w.Arp(prog, 0, 64, 2, 20, 22);
      w.Lead(position == 32 ? kThemeA : kThemeB2, 40);
      if (position == 33) w.ReverseCrash(48, 30);
      break;
    }

    // Ending: one last chord rings out, then silence before the song loops.
    case 34:
      w.Crash(0, 44);
      w.Note(0, kChKick, xm::kReferenceNote, kKick, 60);
      w.Stab(kHome, 0, 44);
      w.Pad(kHome, 0, 64, 40);
      w.PadFade(8, 60, 4);
      w.PadOff(60);
      w.Bass(kHome, BassStyle::kHeld, 0, 1, 44);
      w.BassOff(32);
      w.Lead(kLastNote, 38);
      w.Arp(kHome, 0, 32, 4, 26, 14);
      break;
    case 35:
      w.Note(0, kChBell, ParseNote("D5"), kBell, 16);
      break;
    default:
      throw std::logic_error("songgen: no music for this order position");
  }
}

}  // namespace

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
  for (int position = 0; position < kSongOrders; ++position) {
    song.Patterns.emplace_back(kSongRows, kSongChannels);
    ComposePosition(position, song.Patterns.back());
    song.Orders.push_back(static_cast<uint8_t>(position));
  }
  return song;
}

std::vector<uint8_t> GenerateSongFile() { return xm::WriteModule(ComposeSong()); }

}  // namespace tavik::songgen
