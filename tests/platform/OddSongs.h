// Songs nobody wrote for this show, all silent and at the fastest tempo
// their format has (one tick a row at 255 BPM: about 9.8 ms a row), so a
// test sees their shape quickly: patterns longer than 64 rows, a song that
// ends early, jumps and breaks, an order naming a pattern that is not
// there, and modules of other trackers under the XM name.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "content/song/XmWriter.h"

namespace tavik::test {

struct OddSong {
  const char* Name;
  std::vector<uint8_t> Bytes;
  int32_t Orders;   // order positions the song plays before it would loop
  int32_t MaxRow;   // the highest row its patterns have
};

// Test names and messages show the song's name, not its bytes.
inline void PrintTo(const OddSong& song, std::ostream* out) { *out << song.Name; }
inline std::string TestNameOf(const OddSong& song) {
  std::string name;
  for (const char c : std::string(song.Name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

// `orders` positions of one empty pattern of `rows` rows.
inline xm::Module FastXm(int rows, int orders) {
  xm::Module song;
  song.Name = "odd";
  song.Channels = 2;
  song.Speed = 1;
  song.Bpm = 255;
  song.Patterns.emplace_back(rows, song.Channels);
  song.Orders.assign(static_cast<std::size_t>(orders), 0);
  return song;
}

inline void PutU16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// A four-channel ProTracker module: no samples, `orders` positions of the
// one 64-row pattern, whose first row sets speed 1 and 255 BPM.
inline std::vector<uint8_t> FastMod(int orders) {
  std::vector<uint8_t> b(1084 + 1024, 0);
  std::memcpy(b.data(), "odd", 3);
  b[950] = static_cast<uint8_t>(orders);
  b[951] = 127;
  std::memcpy(b.data() + 1080, "M.K.", 4);
  // Row 0, channel 0: effect F01 (speed); channel 1: effect FFF (tempo).
  b[1084 + 2] = 0x0F;
  b[1084 + 3] = 0x01;
  b[1084 + 4 + 2] = 0x0F;
  b[1084 + 4 + 3] = 0xFF;
  return b;
}

// A Scream Tracker 3 module: two channels, no instruments, `orders`
// positions of one empty 64-row pattern, speed 1 and 255 BPM.
inline std::vector<uint8_t> FastS3m(int orders) {
  constexpr std::size_t kPattern = 0x100;  // paragraph 0x10
  std::vector<uint8_t> b(kPattern + 2 + 64, 0);
  std::memcpy(b.data(), "odd", 3);
  b[0x1C] = 0x1A;
  b[0x1D] = 16;
  const auto listed = static_cast<uint16_t>(orders + 1 + (orders + 1) % 2);  // even, with end markers
  PutU16(b, 0x20, listed);
  PutU16(b, 0x22, 0);
  PutU16(b, 0x24, 1);
  PutU16(b, 0x28, 0x1320);
  PutU16(b, 0x2A, 2);
  std::memcpy(b.data() + 0x2C, "SCRM", 4);
  b[0x30] = 64;
  b[0x31] = 1;
  b[0x32] = 255;
  b[0x33] = 0xB0;
  std::fill(b.begin() + 0x40, b.begin() + 0x60, 0xFF);
  b[0x40] = 0;
  b[0x41] = 8;
  for (int i = 0; i < listed; ++i) b[0x60 + static_cast<std::size_t>(i)] = i < orders ? 0 : 0xFF;
  PutU16(b, 0x60 + listed, kPattern / 16);
  PutU16(b, kPattern, 2 + 64);  // each of the 64 rows is only its end byte
  return b;
}

// An Impulse Tracker module: no instruments or samples, `orders` positions
// of one empty 64-row pattern, speed 1 and 255 BPM.
inline std::vector<uint8_t> FastIt(int orders) {
  const std::size_t listed = static_cast<std::size_t>(orders) + 1;  // with the end marker
  const std::size_t pattern = 0xC0 + listed + 4;
  std::vector<uint8_t> b(pattern + 8 + 64, 0);
  std::memcpy(b.data(), "IMPModd", 7);
  PutU16(b, 0x20, static_cast<uint16_t>(listed));
  PutU16(b, 0x26, 1);
  PutU16(b, 0x28, 0x0214);
  PutU16(b, 0x2A, 0x0214);
  PutU16(b, 0x2C, 1);  // stereo
  b[0x30] = 128;
  b[0x31] = 48;
  b[0x32] = 1;
  b[0x33] = 255;
  b[0x34] = 128;
  std::fill(b.begin() + 0x40, b.begin() + 0x80, 32);
  std::fill(b.begin() + 0x80, b.begin() + 0xC0, 64);
  for (std::size_t i = 0; i < listed; ++i) b[0xC0 + i] = i + 1 < listed ? 0 : 0xFF;
  b[0xC0 + listed] = static_cast<uint8_t>(pattern);
  b[0xC0 + listed + 1] = static_cast<uint8_t>(pattern >> 8);
  PutU16(b, pattern, 64);
  PutU16(b, pattern + 2, 64);
  return b;
}

inline std::vector<OddSong> OddSongs() {
  std::vector<OddSong> songs;
  songs.push_back({"128-row patterns", xm::WriteModule(FastXm(128, 40)), 40, 127});
  songs.push_back({"ends at position 5", xm::WriteModule(FastXm(16, 6)), 6, 15});

  // Position 0 breaks at row 8 into row 4 of position 1; position 1 jumps
  // at row 12 to position 3; position 2 is never played.
  xm::Module jumps = FastXm(16, 40);
  jumps.Patterns.emplace_back(16, jumps.Channels);
  jumps.Orders[1] = 1;
  jumps.Patterns[0].At(8, 0) = {0, 0, 0, static_cast<uint8_t>(xm::Effect::kPatternBreak), 0x04};
  jumps.Patterns[1].At(12, 0) = {0, 0, 0, static_cast<uint8_t>(xm::Effect::kPositionJump), 3};
  songs.push_back({"position jump and pattern break", xm::WriteModule(jumps), 40, 15});

  // The writer refuses an order naming a missing pattern; the byte is
  // changed afterwards (the order table starts at offset 80).
  std::vector<uint8_t> missing = xm::WriteModule(FastXm(16, 40));
  missing[80 + 2] = 9;
  songs.push_back({"order naming a missing pattern", missing, 40, 63});

  songs.push_back({"MOD", FastMod(40), 40, 63});
  songs.push_back({"S3M", FastS3m(40), 40, 63});
  songs.push_back({"IT", FastIt(40), 40, 63});
  return songs;
}

}  // namespace tavik::test
