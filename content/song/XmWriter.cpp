/*
 * Serialises a Module into the bytes of an XM file and provides the delta coding its samples use.
 * WriteModule checks the song-wide limits, then appends the file header, the patterns and the
 * instruments to one growing buffer, in that order. Patterns and instruments are checked just
 * before they are written, so bad input can surface halfway through; the exception then discards
 * the buffer and the caller gets no partial file. Bad input raises std::invalid_argument, while a
 * header of the wrong length raises std::logic_error. The two decoders reverse the encoders and
 * take no part in writing.
 */
#include "content/song/XmWriter.h"

#include <stdexcept>

namespace tavik::xm {

namespace {

// The fixed records as lists of field widths in file order. Summing them at
// compile time pins each record's size; the writer then checks, record by
// record, that it emitted exactly that many bytes.
constexpr auto kFileHeaderFields = std::to_array<size_t>({
    17,   // "Extended Module: "
    20,   // module name
    1,    // 0x1A
    20,   // tracker name
    2,    // version
    4,    // header size
    2,    // song length
    2,    // restart position
    2,    // channels
    2,    // patterns
    2,    // instruments
    2,    // flags
    2,    // default speed
    2,    // default BPM
    256,  // order table
});
// Header length, packing type, row count and packed size: 9 bytes.
constexpr auto kPatternHeaderFields = std::to_array<size_t>({4, 1, 2, 2});
constexpr auto kInstrumentHeaderFields = std::to_array<size_t>({
    4,   // header size
    22,  // name
    1,   // type
    2,   // sample count
    4,   // sample header size
    96,  // note to sample map
    48,  // volume envelope points
    48,  // panning envelope points
    1, 1,     // point counts
    1, 1, 1,  // volume sustain, loop start, loop end
    1, 1, 1,  // panning sustain, loop start, loop end
    1, 1,     // volume type, panning type
    1, 1, 1, 1,  // vibrato type, sweep, depth, rate
    2,   // fadeout
    22,  // reserved
});
// Length, loop start and loop length, then volume, finetune, type, panning, relative note and a
// reserved byte, then the name: 40 bytes.
constexpr auto kSampleHeaderFields = std::to_array<size_t>({4, 4, 4, 1, 1, 1, 1, 1, 1, 22});

constexpr size_t Sum(std::span<const size_t> fields) {
  size_t total = 0;
  for (size_t f : fields) total += f;
  return total;
}

// A change to a field list that alters its sum stops the build here, before a file with shifted
// fields can be written.
static_assert(Sum(kFileHeaderFields) == kFileHeaderSize);
// The header size field counts from its own offset (60): everything but the
// first five fields.
static_assert(kFileHeaderSize - (17 + 20 + 1 + 20 + 2) == kHeaderSizeField);
static_assert(Sum(kPatternHeaderFields) == kPatternHeaderSize);
static_assert(Sum(kInstrumentHeaderFields) == kInstrumentHeaderSize);
static_assert(Sum(kSampleHeaderFields) == kSampleHeaderSize);

// Twelve points of two 16-bit values fill the 48 bytes each envelope has in the instrument header.
constexpr int kMaxEnvelopePoints = 12;
constexpr int kMaxSamplesPerInstrument = 16;
constexpr uint16_t kVersion = 0x0104;
// Shares the sample's type byte with the loop kind, which sits in the low bits.
constexpr uint8_t kSampleType16Bit = 0x10;

// Appends to a vector owned by the caller, which must outlive the writer. Numbers go out low byte
// first, and Size counts the whole buffer, so a record is measured as the difference between two
// calls.
class ByteWriter {
 public:
  explicit ByteWriter(std::vector<uint8_t>& out) : FOut(out) {}
  void U8(uint8_t v) { FOut.push_back(v); }
  void U16(uint16_t v) {
    FOut.push_back(static_cast<uint8_t>(v));
    FOut.push_back(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    // 276 is 0x114 and becomes the bytes 14 01 00 00.
    for (int shift = 0; shift < 32; shift += 8) FOut.push_back(static_cast<uint8_t>(v >> shift));
  }
  // Fixed-width text, zero padded; the caller has checked the length.
  void Text(const std::string& s, size_t width) {
    // A name that fills the width gets no terminating zero, and a longer one would be cut without
    // an error.
    for (size_t i = 0; i < width; ++i) FOut.push_back(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
  }
  void Zeros(size_t n) { FOut.insert(FOut.end(), n, 0); }
  void Bytes(std::span<const uint8_t> b) { FOut.insert(FOut.end(), b.begin(), b.end()); }
  size_t Size() const { return FOut.size(); }

 private:
  std::vector<uint8_t>& FOut;
};

[[noreturn]] void Reject(const std::string& what) { throw std::invalid_argument("xm: " + what); }

void Require(bool ok, const std::string& what) {
  if (!ok) Reject(what);
}

// Guards the pinned record sizes against a slip in the writing code.
void CheckRecord(size_t start, size_t end, size_t expected, const char* record) {
  if (end - start != expected) throw std::logic_error(std::string("xm: wrong size written for ") + record);
}

// Points are checked even when the envelope is disabled, because they are written either way.
void CheckEnvelope(const Envelope& e, const std::string& where) {
  Require(e.Points.size() <= kMaxEnvelopePoints, where + ": more than 12 envelope points");
  for (size_t i = 0; i < e.Points.size(); ++i) {
    Require(e.Points[i].Value <= 64, where + ": envelope value above 64");
    // Two points on the same tick are refused too.
    Require(i == 0 || e.Points[i].Tick > e.Points[i - 1].Tick, where + ": envelope ticks not rising");
  }
  Require(!e.Enabled || !e.Points.empty(), where + ": enabled envelope without points");
  const auto n = e.Points.size();
  // With no points n is 0, so a sustain flag on an empty envelope fails here as well.
  Require(!e.Sustain || e.SustainPoint < n, where + ": sustain point past the last point");
  Require(!e.Loop || (e.LoopStart <= e.LoopEnd && e.LoopEnd < n), where + ": bad envelope loop");
}

void CheckSample(const Sample& s, const std::string& where) {
  Require(s.Name.size() <= 22, where + ": name longer than 22");
  Require(s.Volume <= 64, where + ": volume above 64");
  // Lengths are stored in bytes in 32 bits.
  const uint64_t bytesPerFrame = s.SixteenBit ? 2 : 1;
  // bytesPerFrame is 64 bits wide, so the product cannot wrap before it is compared.
  Require(s.Frames.size() * bytesPerFrame <= UINT32_MAX, where + ": too long");
  if (s.Loop != LoopType::kNone) {
    Require(s.LoopLength > 0, where + ": empty loop");
    // Widening keeps a large start plus a large length from wrapping to a small sum. A loop may
    // end exactly at the last frame, so start 0 with the full length passes.
    Require(uint64_t{s.LoopStart} + s.LoopLength <= s.Frames.size(), where + ": loop past the end");
  }
}

void WriteEnvelopePoints(ByteWriter& w, const Envelope& e) {
  // Twelve pairs are written whatever the count, with zeros after the last real point, to keep the
  // header's size fixed; the real counts follow in bytes of their own.
  for (int i = 0; i < kMaxEnvelopePoints; ++i) {
    const EnvelopePoint p = i < static_cast<int>(e.Points.size()) ? e.Points[i] : EnvelopePoint{};
    w.U16(p.Tick);
    w.U16(p.Value);
  }
}

uint8_t EnvelopeType(const Envelope& e) {
  // One bit per property: an envelope that is enabled and has a sustain point, but no loop, gives
  // 1 + 2 = 3.
  return static_cast<uint8_t>((e.Enabled ? 1 : 0) | (e.Sustain ? 2 : 0) | (e.Loop ? 4 : 0));
}

std::vector<uint8_t> SampleBytes(const Sample& s) {
  if (s.SixteenBit) return DeltaEncode16(s.Frames);
  std::vector<int8_t> narrow(s.Frames.size());
  // Keeps the high byte, so 0x12FF becomes 0x12. Narrowing comes before the delta coding because
  // the differences must be between 8-bit values.
  for (size_t i = 0; i < narrow.size(); ++i) narrow[i] = static_cast<int8_t>(s.Frames[i] >> 8);
  return DeltaEncode8(narrow);
}

// Writes the instrument header, then the headers of its samples, then their data. The order of the
// writes must match the field lists above: the size check notices a missing byte, but not two
// swapped fields of equal width.
void WriteInstrument(ByteWriter& w, const Instrument& ins, const std::string& where) {
  Require(ins.Name.size() <= 22, where + ": name longer than 22");
  Require(!ins.Samples.empty() && ins.Samples.size() <= kMaxSamplesPerInstrument,
          where + ": needs 1 to 16 samples");
  for (uint8_t s : ins.NoteSample) Require(s < ins.Samples.size(), where + ": note mapped to a missing sample");
  CheckEnvelope(ins.VolumeEnvelope, where + " volume");
  CheckEnvelope(ins.PanningEnvelope, where + " panning");
  Require(ins.VibratoType <= 3 && ins.VibratoDepth <= 15 && ins.VibratoRate <= 63, where + ": bad vibrato");
  Require(ins.Fadeout <= 0xFFF, where + ": fadeout above 0xFFF");

  const size_t start = w.Size();
  // The stored size includes these four bytes themselves.
  w.U32(kInstrumentHeaderSize);
  w.Text(ins.Name, 22);
  w.U8(0);
  w.U16(static_cast<uint16_t>(ins.Samples.size()));
  w.U32(kSampleHeaderSize);
  for (uint8_t s : ins.NoteSample) w.U8(s);
  WriteEnvelopePoints(w, ins.VolumeEnvelope);
  WriteEnvelopePoints(w, ins.PanningEnvelope);
  w.U8(static_cast<uint8_t>(ins.VolumeEnvelope.Points.size()));
  w.U8(static_cast<uint8_t>(ins.PanningEnvelope.Points.size()));
  // Volume's three position bytes come before panning's three; the loop keeps that grouping.
  for (const Envelope* e : {&ins.VolumeEnvelope, &ins.PanningEnvelope}) {
    w.U8(e->SustainPoint);
    w.U8(e->LoopStart);
    w.U8(e->LoopEnd);
  }
  w.U8(EnvelopeType(ins.VolumeEnvelope));
  w.U8(EnvelopeType(ins.PanningEnvelope));
  w.U8(ins.VibratoType);
  w.U8(ins.VibratoSweep);
  w.U8(ins.VibratoDepth);
  w.U8(ins.VibratoRate);
  w.U16(ins.Fadeout);
  w.Zeros(22);
  CheckRecord(start, w.Size(), kInstrumentHeaderSize, "instrument header");

  // The format puts the sample headers together ahead of any sample data, so the encoded bytes
  // wait here until the last header is out.
  std::vector<std::vector<uint8_t>> data;
  for (size_t i = 0; i < ins.Samples.size(); ++i) {
    const Sample& s = ins.Samples[i];
    // Must precede the lines below: it guarantees that the byte length and the loop offsets fit in
    // 32 bits once multiplied by the frame size.
    CheckSample(s, where + " sample " + std::to_string(i));
    data.push_back(SampleBytes(s));
    const uint32_t bytesPerFrame = s.SixteenBit ? 2 : 1;
    const size_t sampleStart = w.Size();
    w.U32(static_cast<uint32_t>(data.back().size()));
    // Loop positions are held in frames but stored in bytes: a loop of 8192 16-bit frames is
    // written as 16384.
    w.U32(s.Loop == LoopType::kNone ? 0 : s.LoopStart * bytesPerFrame);
    w.U32(s.Loop == LoopType::kNone ? 0 : s.LoopLength * bytesPerFrame);
    w.U8(s.Volume);
    // Signed values go out as their two's complement byte, so -12 is stored as 0xF4.
    w.U8(static_cast<uint8_t>(s.Finetune));
    w.U8(static_cast<uint8_t>(static_cast<uint8_t>(s.Loop) | (s.SixteenBit ? kSampleType16Bit : 0)));
    w.U8(s.Panning);
    w.U8(static_cast<uint8_t>(s.RelativeNote));
    w.U8(0);
    w.Text(s.Name, 22);
    CheckRecord(sampleStart, w.Size(), kSampleHeaderSize, "sample header");
  }
  for (const auto& d : data) w.Bytes(d);
}

}  // namespace

// A negative count gives an empty grid instead of a huge allocation. Rows and Channels keep the
// values passed in, so WriteModule still rejects such a pattern.
Pattern::Pattern(int rowCount, int channelCount)
    : Rows(rowCount), Channels(channelCount),
      Cells(static_cast<size_t>(rowCount > 0 ? rowCount : 0) * static_cast<size_t>(channelCount > 0 ? channelCount : 0)) {}

// Cells lie row after row. An index past the whole grid throws std::out_of_range, but a channel
// that is too large on an earlier row reaches a cell of a following row, so callers must keep the
// channel in range.
Cell& Pattern::At(int row, int channel) {
  return Cells.at(static_cast<size_t>(row) * static_cast<size_t>(Channels) + static_cast<size_t>(channel));
}

const Cell& Pattern::At(int row, int channel) const {
  return Cells.at(static_cast<size_t>(row) * static_cast<size_t>(Channels) + static_cast<size_t>(channel));
}

// Each cell becomes a mask byte, with bit 7 set, and the fields that are not zero. Note 49 with
// instrument 1 and volume 0x50 has mask 0x07 and packs to 87 31 01 50; a blank cell is the single
// byte 80.
std::vector<uint8_t> PackPattern(const Pattern& pattern) {
  std::vector<uint8_t> out;
  out.reserve(pattern.Cells.size());
  for (const Cell& c : pattern.Cells) {
    const uint8_t mask = static_cast<uint8_t>((c.Note ? 0x01 : 0) | (c.Instrument ? 0x02 : 0) | (c.Volume ? 0x04 : 0) |
                                              (c.Effect ? 0x08 : 0) | (c.Param ? 0x10 : 0));
    // A full cell is one byte shorter unpacked; its note (at most 97) has
    // bit 7 clear, which is how a reader tells the two forms apart.
    if (mask == 0x1F) {
      out.insert(out.end(), {c.Note, c.Instrument, c.Volume, c.Effect, c.Param});
      continue;
    }
    out.push_back(static_cast<uint8_t>(0x80 | mask));
    // The fields must follow in the order of their mask bits, since a reader has nothing else to
    // tell them apart.
    if (c.Note) out.push_back(c.Note);
    if (c.Instrument) out.push_back(c.Instrument);
    if (c.Volume) out.push_back(c.Volume);
    if (c.Effect) out.push_back(c.Effect);
    if (c.Param) out.push_back(c.Param);
  }
  return out;
}

// Stores each frame as its difference from the one before, starting from 0, low byte first. Frames
// 100, 300, -200 give the differences 100, 200, -500 and the bytes 64 00 C8 00 0C FE.
std::vector<uint8_t> DeltaEncode16(std::span<const int16_t> frames) {
  std::vector<uint8_t> out;
  out.reserve(frames.size() * 2);
  uint16_t previous = 0;
  for (int16_t f : frames) {
    // Unsigned arithmetic wraps by definition, which is what the format wants.
    const uint16_t value = static_cast<uint16_t>(f);
    const uint16_t delta = static_cast<uint16_t>(value - previous);
    out.push_back(static_cast<uint8_t>(delta));
    out.push_back(static_cast<uint8_t>(delta >> 8));
    previous = value;
  }
  return out;
}

std::vector<uint8_t> DeltaEncode8(std::span<const int8_t> frames) {
  std::vector<uint8_t> out;
  out.reserve(frames.size());
  uint8_t previous = 0;
  for (int8_t f : frames) {
    const uint8_t value = static_cast<uint8_t>(f);
    // The cast wraps the difference to 8 bits: going from 100 to -100 stores 56, and 100 + 56 =
    // 156 reads back as -100.
    out.push_back(static_cast<uint8_t>(value - previous));
    previous = value;
  }
  return out;
}

// Keeps a running sum that wraps at 16 bits, so a step from 30000 by 5536 arrives at -30000. An
// odd byte at the end is ignored.
std::vector<int16_t> DeltaDecode16(std::span<const uint8_t> bytes) {
  std::vector<int16_t> out;
  out.reserve(bytes.size() / 2);
  uint16_t value = 0;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    value = static_cast<uint16_t>(value + (bytes[i] | (bytes[i + 1] << 8)));
    out.push_back(static_cast<int16_t>(value));
  }
  return out;
}

std::vector<int8_t> DeltaDecode8(std::span<const uint8_t> bytes) {
  std::vector<int8_t> out;
  out.reserve(bytes.size());
  uint8_t value = 0;
  for (uint8_t b : bytes) {
    // Wraps at 8 bits, mirroring the encoder.
    value = static_cast<uint8_t>(value + b);
    out.push_back(static_cast<int8_t>(value));
  }
  return out;
}

std::vector<uint8_t> WriteModule(const Module& m) {
  Require(m.Name.size() <= 20, "module name longer than 20");
  Require(m.TrackerName.size() <= 20, "tracker name longer than 20");
  Require(m.Channels >= 2 && m.Channels <= 32 && m.Channels % 2 == 0, "channels must be even, 2..32");
  Require(m.Speed >= 1 && m.Speed <= 31, "speed must be 1..31");
  Require(m.Bpm >= 32 && m.Bpm <= 255, "BPM must be 32..255");
  Require(!m.Orders.empty() && m.Orders.size() <= 256, "needs 1 to 256 order entries");
  Require(m.RestartPosition >= 0 && m.RestartPosition < static_cast<int>(m.Orders.size()),
          "restart position past the order list");
  Require(!m.Patterns.empty() && m.Patterns.size() <= 256, "needs 1 to 256 patterns");
  Require(m.Instruments.size() <= 128, "more than 128 instruments");
  // Orders are pattern indexes counted from 0, so an entry must be below the pattern count.
  for (uint8_t o : m.Orders) Require(o < m.Patterns.size(), "order entry names a missing pattern");

  std::vector<uint8_t> out;
  ByteWriter w(out);
  w.Text("Extended Module: ", 17);
  w.Text(m.Name, 20);
  w.U8(0x1A);
  w.Text(m.TrackerName, 20);
  w.U16(kVersion);
  w.U32(kHeaderSizeField);
  w.U16(static_cast<uint16_t>(m.Orders.size()));
  w.U16(static_cast<uint16_t>(m.RestartPosition));
  w.U16(static_cast<uint16_t>(m.Channels));
  w.U16(static_cast<uint16_t>(m.Patterns.size()));
  w.U16(static_cast<uint16_t>(m.Instruments.size()));
  w.U16(m.LinearFrequencies ? 1 : 0);
  w.U16(static_cast<uint16_t>(m.Speed));
  w.U16(static_cast<uint16_t>(m.Bpm));
  // The table has 256 slots in every file. Unused ones are zero, which is also a valid pattern
  // index, so the song length written above tells a reader where to stop.
  for (int i = 0; i < 256; ++i) w.U8(i < static_cast<int>(m.Orders.size()) ? m.Orders[i] : 0);
  CheckRecord(0, w.Size(), kFileHeaderSize, "file header");

  for (size_t p = 0; p < m.Patterns.size(); ++p) {
    const Pattern& pat = m.Patterns[p];
    const std::string where = "pattern " + std::to_string(p);
    Require(pat.Rows >= 1 && pat.Rows <= 256, where + ": rows must be 1..256");
    // The pattern header has no channel field: a reader splits the cells into rows by the module's
    // count, and a different one would shift the notes.
    Require(pat.Channels == m.Channels, where + ": channel count differs from the module's");
    Require(pat.Cells.size() == static_cast<size_t>(pat.Rows) * static_cast<size_t>(pat.Channels),
            where + ": cell count is not rows x channels");
    for (const Cell& c : pat.Cells) {
      Require(c.Note <= kKeyOff, where + ": note above key off");
      // Instrument numbers start at 1, so the count itself is valid, and 0 means that the cell
      // names none.
      Require(c.Instrument <= m.Instruments.size(), where + ": missing instrument");
    }
    // Packed before the header is written, because the header holds the packed size.
    const std::vector<uint8_t> packed = PackPattern(pat);
    // At most 256 rows x 32 channels x 5 bytes, so it always fits 16 bits.
    Require(packed.size() <= UINT16_MAX, where + ": packed data too large");
    const size_t start = w.Size();
    w.U32(kPatternHeaderSize);
    w.U8(0);
    w.U16(static_cast<uint16_t>(pat.Rows));
    w.U16(static_cast<uint16_t>(packed.size()));
    CheckRecord(start, w.Size(), kPatternHeaderSize, "pattern header");
    w.Bytes(packed);
  }

  for (size_t i = 0; i < m.Instruments.size(); ++i) {
    // Counted from 1, so an error message names the instrument by the number the patterns use.
    WriteInstrument(w, m.Instruments[i], "instrument " + std::to_string(i + 1));
  }
  return out;
}

}  // namespace tavik::xm
