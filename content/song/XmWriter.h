// A small writer for the extended-module (XM) format: the song is described
// as plain records (patterns of cells, instruments with their samples) and
// written in one go into the file's byte layout, little-endian throughout.
//
// Usage:
//   xm::Module song;                       // fill Name, Channels, Speed ...
//   song.Patterns.emplace_back(64, song.Channels);
//   song.Patterns[0].At(0, 0) = {49, 1, 0x50, 0, 0};   // C-4, instrument 1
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
  uint8_t Note = 0;        // 0 none, 1..96 C-0..B-7, 97 key off
  uint8_t Instrument = 0;  // 0 none, 1..128
  uint8_t Volume = 0;      // volume column, 0 none
  uint8_t Effect = 0;      // effect type
  uint8_t Param = 0;       // effect parameter
  bool operator==(const Cell&) const = default;
};

struct Pattern {
  Pattern(int rowCount, int channelCount);
  Cell& At(int row, int channel);
  const Cell& At(int row, int channel) const;

  int Rows;
  int Channels;
  std::vector<Cell> Cells;  // rows x channels, row by row
};

enum class LoopType : uint8_t { kNone = 0, kForward = 1, kPingPong = 2 };

struct Sample {
  std::string Name;              // up to 22 characters
  std::vector<int16_t> Frames;   // mono PCM
  bool SixteenBit = true;        // false: stored as 8 bits, the top byte of each frame
  LoopType Loop = LoopType::kNone;
  uint32_t LoopStart = 0;        // in frames
  uint32_t LoopLength = 0;       // in frames
  uint8_t Volume = 64;           // 0..64
  int8_t Finetune = 0;           // 1/128 semitone
  uint8_t Panning = 128;         // 0 left .. 255 right
  int8_t RelativeNote = 0;       // semitones
};

struct EnvelopePoint {
  uint16_t Tick = 0;
  uint16_t Value = 0;  // 0..64
};

struct Envelope {
  std::vector<EnvelopePoint> Points;  // up to 12, ticks rising
  bool Enabled = false;
  bool Sustain = false;
  bool Loop = false;
  uint8_t SustainPoint = 0;
  uint8_t LoopStart = 0;
  uint8_t LoopEnd = 0;
};

struct Instrument {
  std::string Name;                   // up to 22 characters
  std::vector<Sample> Samples;        // 1..16
  std::array<uint8_t, kMaxNote> NoteSample{};  // sample index for each note
  Envelope VolumeEnvelope;
  Envelope PanningEnvelope;
  uint8_t VibratoType = 0;   // 0 sine, 1 square, 2 ramp down, 3 ramp up
  uint8_t VibratoSweep = 0;
  uint8_t VibratoDepth = 0;  // 0..15
  uint8_t VibratoRate = 0;   // 0..63
  uint16_t Fadeout = 0;      // 0..0xFFF, volume lost per tick after key off
};

struct Module {
  std::string Name;          // up to 20 characters
  std::string TrackerName;   // up to 20 characters
  int Channels = 8;          // even, 2..32
  int Speed = 6;             // ticks per row, 1..31
  int Bpm = 125;             // 32..255
  int RestartPosition = 0;   // order index the song loops to
  bool LinearFrequencies = true;
  std::vector<uint8_t> Orders;  // pattern number per order position, 1..256 entries
  std::vector<Pattern> Patterns;
  std::vector<Instrument> Instruments;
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
