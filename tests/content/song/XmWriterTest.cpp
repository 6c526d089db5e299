/*
 * These tests check an XM module writer at three levels: packed pattern cells, delta-coded sample
 * data, and whole files. One helper builds a small valid module, and the whole-file tests
 * serialize it and then read the bytes at fixed offsets, decode them again, load them with
 * libopenmpt, or spoil one part and expect an exception. The offset tests walk forward block by
 * block, so the pattern's packed size decides where the instrument, sample header and sample data
 * are looked for.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>
#include <stdexcept>

#include "content/song/XmWriter.h"

namespace tavik::xm {
namespace {

// Reads are little-endian, low byte first: bytes 0x04, 0x01 give 0x0104. The at() calls throw on
// an offset past the end, so output that is too short fails the test instead of reading stray
// memory.
uint16_t U16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8)); }
// The high half is widened to 32 bits before the shift, which keeps the shift out of a signed int.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) { return U16(b, at) | (uint32_t{U16(b, at + 2)} << 16); }

// A first byte with bit 7 set is a mask: bits 0 to 4 say which of note, instrument, volume, effect
// and parameter follow. Four fields cost five bytes with their mask, but all five would cost six,
// so the full cell is shorter unmasked.
TEST(XmPackPattern, EachCellTakesTheShortestForm) {
  struct Case {
    const char* What;
    Cell Input;
    std::vector<uint8_t> Packed;
  };
  const Case cases[] = {
      {"empty", {}, {0x80}},
      {"note only", {49, 0, 0, 0, 0}, {0x81, 49}},
      {"note, instrument, volume", {49, 3, 0x50, 0, 0}, {0x87, 49, 3, 0x50}},
      {"effect with zero parameter", {0, 0, 0, 0x0C, 0}, {0x88, 0x0C}},
      {"parameter of effect 0 (arpeggio)", {0, 0, 0, 0, 0x37}, {0x90, 0x37}},
      {"key off", {kKeyOff, 0, 0, 0, 0}, {0x81, kKeyOff}},
      // All five fields: written whole, the note's clear bit 7 marks it.
      {"full cell", {61, 2, 0x40, 0x0F, 0x7D}, {61, 2, 0x40, 0x0F, 0x7D}},
  };
  for (const Case& c : cases) {
    // One row of two channels, so a wrong length for the first cell also shifts the byte of the
    // second.
    Pattern p(1, 2);
    p.At(0, 0) = c.Input;
    std::vector<uint8_t> expected = c.Packed;
    expected.push_back(0x80);  // the second, empty channel
    EXPECT_EQ(PackPattern(p), expected) << c.What;
  }
}

TEST(XmDelta, EncodesDifferencesAndRoundTripsAcrossTheWrap) {
  // The extremes sit next to each other in both directions, so the differences leave the 16-bit
  // range and must wrap: -32768 to 32767 is +65535, stored as -1.
  const std::vector<int16_t> frames = {1, 3, 0, 32767, -32768, -1, 0, -32768, 32767};
  const std::vector<uint8_t> bytes = DeltaEncode16(frames);
  ASSERT_EQ(bytes.size(), frames.size() * 2);
  // 1, +2, -3 as little-endian 16-bit differences.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6), (std::vector<uint8_t>{1, 0, 2, 0, 0xFD, 0xFF}));
  // 32767 -> -32768 is a difference of +1 once wrapped.
  EXPECT_EQ(U16(bytes, 8), 1);
  EXPECT_EQ(DeltaDecode16(bytes), frames);

  const std::vector<int8_t> narrow = {0, 127, -128, -1, 5, -128, 127};
  EXPECT_EQ(DeltaDecode8(DeltaEncode8(narrow)), narrow);
  EXPECT_EQ(DeltaEncode8(narrow)[2], 1);  // 127 -> -128
}

// One pattern, one instrument with a looped 16-bit sample.
Module TinyModule() {
  Module m;
  m.Name = "tiny";
  m.TrackerName = "test";
  m.Channels = 4;
  // A tick lasts 2.5 / Bpm seconds, here 20 ms, so six ticks make a row of 120 ms. The duration
  // check in the libopenmpt test depends on this, on the 64 rows and on the three orders.
  m.Speed = 6;
  m.Bpm = 125;
  m.Orders = {0, 0, 0};
  m.RestartPosition = 1;
  m.Patterns.emplace_back(64, 4);
  m.Patterns[0].At(0, 0) = {49, 1, VolumeColumn(48), 0, 0};
  m.Patterns[0].At(32, 1) = {kKeyOff, 0, 0, 0, 0};
  Instrument ins;
  ins.Name = "saw";
  Sample s;
  s.Name = "saw";
  // A ramp from -30000 to 29400, which stays inside 16 bits and gives every frame its own value.
  for (int i = 0; i < 100; ++i) s.Frames.push_back(static_cast<int16_t>(i * 600 - 30000));
  s.Loop = LoopType::kForward;
  s.LoopStart = 10;
  // 10 + 90 is exactly the 100 frames, the longest loop allowed from this start; the rejection
  // test uses 91 to go one past it.
  s.LoopLength = 90;
  s.Volume = 40;
  s.RelativeNote = -3;
  s.Finetune = 17;
  s.Panning = 100;
  ins.Samples.push_back(s);
  ins.VolumeEnvelope = {{{0, 0}, {10, 64}, {40, 32}}, true, true, false, 1, 0, 0};
  ins.Fadeout = 0x200;
  m.Instruments.push_back(ins);
  return m;
}

TEST(XmWriteModule, PutsEveryFieldAtItsOffset) {
  const Module m = TinyModule();
  const std::vector<uint8_t> b = WriteModule(m);
  // 17 characters of signature and the 4 of the name. The name field is 20 bytes wide, which puts
  // the 0x1A marker at 17 + 20 = 37.
  EXPECT_EQ(std::memcmp(b.data(), "Extended Module: tiny", 21), 0);
  EXPECT_EQ(b[37], 0x1A);
  EXPECT_EQ(U16(b, 58), 0x0104);
  EXPECT_EQ(U32(b, 60), kHeaderSizeField);
  EXPECT_EQ(U16(b, 64), 3);   // song length
  EXPECT_EQ(U16(b, 66), 1);   // restart
  EXPECT_EQ(U16(b, 68), 4);   // channels
  EXPECT_EQ(U16(b, 70), 1);   // patterns
  EXPECT_EQ(U16(b, 72), 1);   // instruments
  EXPECT_EQ(U16(b, 74), 1);   // linear frequencies
  EXPECT_EQ(U16(b, 76), 6);
  EXPECT_EQ(U16(b, 78), 125);

  size_t at = kFileHeaderSize;
  const std::vector<uint8_t> packed = PackPattern(m.Patterns[0]);
  EXPECT_EQ(U32(b, at), kPatternHeaderSize);
  EXPECT_EQ(U16(b, at + 5), 64);
  EXPECT_EQ(U16(b, at + 7), packed.size());
  EXPECT_TRUE(std::equal(packed.begin(), packed.end(), b.begin() + static_cast<long>(at + 9)));
  // The packed data has no fixed length, so the next block can only be found by adding its size.
  at += kPatternHeaderSize + packed.size();

  EXPECT_EQ(U32(b, at), kInstrumentHeaderSize);
  EXPECT_EQ(U16(b, at + 27), 1);                  // sample count
  EXPECT_EQ(U32(b, at + 29), kSampleHeaderSize);
  // The points start at 129 and take four bytes each, a 16-bit tick and a 16-bit value, so the
  // second begins 4 bytes on.
  EXPECT_EQ(U16(b, at + 129 + 4), 10);            // second volume point's tick
  EXPECT_EQ(b[at + 225], 3);                      // volume points
  EXPECT_EQ(b[at + 227], 1);                      // sustain point
  EXPECT_EQ(b[at + 233], 3);                      // volume type: on + sustain
  EXPECT_EQ(U16(b, at + 239), 0x200);             // fadeout
  at += kInstrumentHeaderSize;

  // Sample header: lengths in bytes for 16-bit data.
  EXPECT_EQ(U32(b, at), 200u);
  EXPECT_EQ(U32(b, at + 4), 20u);
  EXPECT_EQ(U32(b, at + 8), 180u);
  EXPECT_EQ(b[at + 12], 40);
  EXPECT_EQ(static_cast<int8_t>(b[at + 13]), 17);
  EXPECT_EQ(b[at + 14], 0x11);  // forward loop, 16-bit
  EXPECT_EQ(b[at + 15], 100);
  EXPECT_EQ(static_cast<int8_t>(b[at + 16]), -3);
  at += kSampleHeaderSize;
  // With a single sample its data runs to the end of the file, so the comparison below would also
  // notice trailing bytes.
  const std::vector<uint8_t> data(b.begin() + static_cast<long>(at), b.end());
  EXPECT_EQ(DeltaDecode16(data), m.Instruments[0].Samples[0].Frames);
}

TEST(XmWriteModule, EightBitSamplesKeepTheTopByteAndCountFrames) {
  Module m = TinyModule();
  // A reference into m, so clearing the flag changes the module that gets written. The frames
  // themselves stay 16-bit in memory.
  Sample& s = m.Instruments[0].Samples[0];
  s.SixteenBit = false;
  const std::vector<uint8_t> b = WriteModule(m);
  const size_t header = kFileHeaderSize + kPatternHeaderSize + PackPattern(m.Patterns[0]).size() + kInstrumentHeaderSize;
  EXPECT_EQ(U32(b, header), 100u);      // one byte per frame
  EXPECT_EQ(U32(b, header + 4), 10u);
  EXPECT_EQ(U32(b, header + 8), 90u);
  EXPECT_EQ(b[header + 14], 0x01);      // forward loop, 8-bit
  const std::vector<uint8_t> data(b.begin() + static_cast<long>(header + kSampleHeaderSize), b.end());
  const std::vector<int8_t> decoded = DeltaDecode8(data);
  ASSERT_EQ(decoded.size(), s.Frames.size());
  // The shift rounds towards minus infinity: -30000 becomes -118, where a division by 256 would
  // give -117.
  for (size_t i = 0; i < decoded.size(); ++i) EXPECT_EQ(decoded[i], s.Frames[i] >> 8) << i;
}

TEST(XmWriteModule, LibopenmptReadsWhatWasWritten) {
  const std::vector<uint8_t> bytes = WriteModule(TinyModule());
  std::ostringstream log;
  openmpt::module mod(bytes, log);
  // An empty log means the library loaded the file without reporting a warning.
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(mod.get_num_orders(), 3);
  EXPECT_EQ(mod.get_num_channels(), 4);
  EXPECT_EQ(mod.get_pattern_num_rows(0), 64);
  EXPECT_EQ(mod.get_instrument_names().at(0), "saw");
  EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, openmpt::module::command_instrument), 1);
  EXPECT_EQ(mod.get_pattern_row_channel_command(0, 0, 0, openmpt::module::command_volume), 48);
  EXPECT_NE(mod.get_pattern_row_channel_command(0, 0, 0, openmpt::module::command_note), 0);
  EXPECT_EQ(mod.get_pattern_row_channel_command(0, 1, 0, openmpt::module::command_note), 0);
  // 64 rows at 120 ms, three times.
  EXPECT_NEAR(mod.get_duration_seconds(), 3 * 7.68, 1e-6);
}

TEST(XmWriteModule, RejectsWhatTheFormatCannotHold) {
  struct Case {
    const char* What;
    // A plain function pointer is enough because the lambdas capture nothing.
    void (*Spoil)(Module&);
  };
  const Case cases[] = {
      {"odd channel count", [](Module& m) { m.Channels = 3; }},
      {"order names a missing pattern", [](Module& m) { m.Orders[1] = 1; }},
      {"restart past the order list", [](Module& m) { m.RestartPosition = 3; }},
      {"speed 0", [](Module& m) { m.Speed = 0; }},
      {"BPM above 255", [](Module& m) { m.Bpm = 256; }},
      {"name longer than 20", [](Module& m) { m.Name = "a name that is far too long"; }},
      {"note above key off", [](Module& m) { m.Patterns[0].At(1, 1).Note = 98; }},
      {"missing instrument", [](Module& m) { m.Patterns[0].At(1, 1).Instrument = 2; }},
      {"loop past the sample's end", [](Module& m) { m.Instruments[0].Samples[0].LoopLength = 91; }},
      {"sample volume above 64", [](Module& m) { m.Instruments[0].Samples[0].Volume = 65; }},
      {"note mapped to a missing sample", [](Module& m) { m.Instruments[0].NoteSample[5] = 1; }},
      {"sustain point past the last point", [](Module& m) { m.Instruments[0].VolumeEnvelope.SustainPoint = 3; }},
      {"13 envelope points",
       [](Module& m) {
         auto& e = m.Instruments[0].VolumeEnvelope;
         e.Points.clear();
         // Ticks still rise and sustain point 1 still exists, so the count, one above the format's
         // 12, is what is wrong here.
         for (uint16_t i = 0; i < 13; ++i) e.Points.push_back({i, 10});
       }},
      {"pattern of 257 rows", [](Module& m) { m.Patterns[0] = Pattern(257, 4); }},
      {"pattern channel count differs", [](Module& m) { m.Patterns[0] = Pattern(64, 2); }},
  };
  for (const Case& c : cases) {
    // Built afresh for each case, so damage from one cannot cause the throw expected of the next.
    Module m = TinyModule();
    c.Spoil(m);
    EXPECT_THROW((void)WriteModule(m), std::invalid_argument) << c.What;
  }
}

}  // namespace
}  // namespace tavik::xm
