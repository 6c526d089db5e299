// A small writer for the extended-module (XM) format: the song is described
// as plain records (patterns of cells, instruments with their samples) and
// written in one go into the file's byte layout, little-endian throughout.
//
// Usage:
//   xm::Module song;                       // fill name, channels, speed ...
//   song.patterns.emplace_back(64, song.channels);
//   song.patterns[0].At(0, 0) = {49, 1, 0x50, 0, 0};   // C-4, instrument 1
//   std::vector<uint8_t> bytes = xm::WriteModule(song);
//
// WriteModule checks every field against the range the format can store and
// throws std::invalid_argument naming the first one that does not fit, so a
// mistake in a generator never becomes a file a player has to guess about.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tavik::xm {

inline constexpr int kMaxNote = 96;     // B-7; notes count from 1 = C-0
inline constexpr uint8_t kKeyOff = 97;  // the note value that releases a key
inline constexpr int kNotesPerOctave = 12;
// The note at which a sample with relative note 0 and finetune 0 plays at
// its reference rate kReferenceRate.
inline constexpr int kReferenceNote = 49;  // C-4
inline constexpr double kReferenceRate = 8363.0;

// Volume column codes: 0x10 + v sets the volume v (0..64).
inline constexpr uint8_t VolumeColumn(int volume) {
  return static_cast<uint8_t>(0x10 + (volume < 0 ? 0 : volume > 64 ? 64 : volume));
}

// Effect numbers of the effect column.
enum class Effect : uint8_t {
  kNone = 0x00,
  kSetPanning = 0x08,
  kVolumeSlide = 0x0A,
  kPositionJump = 0x0B,
  kSetVolume = 0x0C,
  kPatternBreak = 0x0D,
  kExtended = 0x0E,
  kSetSpeed = 0x0F,
  kSetGlobalVolume = 0x10,
};

struct Cell {
  uint8_t note = 0;        // 0 none, 1..96 C-0..B-7, 97 key off
  uint8_t instrument = 0;  // 0 none, 1..128
  uint8_t volume = 0;      // volume column, 0 none
  uint8_t effect = 0;      // effect type
  uint8_t param = 0;       // effect parameter
  bool operator==(const Cell&) const = default;
};

struct Pattern {
  Pattern(int rowCount, int channelCount);
  Cell& At(int row, int channel);
  const Cell& At(int row, int channel) const;

  int rows;
  int channels;
  std::vector<Cell> cells;  // rows x channels, row by row
};

enum class LoopType : uint8_t { kNone = 0, kForward = 1, kPingPong = 2 };

struct Sample {
  std::string name;              // up to 22 characters
  std::vector<int16_t> frames;   // mono PCM
  bool sixteenBit = true;        // false: stored as 8 bits, the top byte of each frame
  LoopType loop = LoopType::kNone;
  uint32_t loopStart = 0;        // in frames
  uint32_t loopLength = 0;       // in frames
  uint8_t volume = 64;           // 0..64
  int8_t finetune = 0;           // 1/128 semitone
  uint8_t panning = 128;         // 0 left .. 255 right
  int8_t relativeNote = 0;       // semitones
};

struct EnvelopePoint {
  uint16_t tick = 0;
  uint16_t value = 0;  // 0..64
};

struct Envelope {
  std::vector<EnvelopePoint> points;  // up to 12, ticks rising
  bool enabled = false;
  bool sustain = false;
  bool loop = false;
  uint8_t sustainPoint = 0;
  uint8_t loopStart = 0;
  uint8_t loopEnd = 0;
};

struct Instrument {
  std::string name;                   // up to 22 characters
  std::vector<Sample> samples;        // 1..16
  std::array<uint8_t, kMaxNote> noteSample{};  // sample index for each note
  Envelope volumeEnvelope;
  Envelope panningEnvelope;
  uint8_t vibratoType = 0;   // 0 sine, 1 square, 2 ramp down, 3 ramp up
  uint8_t vibratoSweep = 0;
  uint8_t vibratoDepth = 0;  // 0..15
  uint8_t vibratoRate = 0;   // 0..63
  uint16_t fadeout = 0;      // 0..0xFFF, volume lost per tick after key off
};

struct Module {
  std::string name;          // up to 20 characters
  std::string trackerName;   // up to 20 characters
  int channels = 8;          // even, 2..32
  int speed = 6;             // ticks per row, 1..31
  int bpm = 125;             // 32..255
  int restartPosition = 0;   // order index the song loops to
  bool linearFrequencies = true;
  std::vector<uint8_t> orders;  // pattern number per order position, 1..256 entries
  std::vector<Pattern> patterns;
  std::vector<Instrument> instruments;
};

// Field widths of the fixed records, summed and pinned in XmWriter.cpp.
inline constexpr size_t kFileHeaderSize = 336;        // up to the end of the order table
inline constexpr uint32_t kHeaderSizeField = 276;     // counted from offset 60
inline constexpr uint32_t kPatternHeaderSize = 9;
inline constexpr uint32_t kInstrumentHeaderSize = 263;  // with samples
inline constexpr uint32_t kSampleHeaderSize = 40;

// The packed cell stream of one pattern (row by row, channel by channel).
[[nodiscard]] std::vector<uint8_t> PackPattern(const Pattern& pattern);

// Sample data as stored: each value is the wrapped difference from the one
// before it (the first from 0); 16-bit values little-endian.
[[nodiscard]] std::vector<uint8_t> DeltaEncode16(std::span<const int16_t> frames);
[[nodiscard]] std::vector<uint8_t> DeltaEncode8(std::span<const int8_t> frames);
// The inverse, for checking what was written.
[[nodiscard]] std::vector<int16_t> DeltaDecode16(std::span<const uint8_t> bytes);
[[nodiscard]] std::vector<int8_t> DeltaDecode8(std::span<const uint8_t> bytes);

// The whole file. Throws std::invalid_argument when a field is out of range.
[[nodiscard]] std::vector<uint8_t> WriteModule(const Module& module);

}  // namespace tavik::xm
