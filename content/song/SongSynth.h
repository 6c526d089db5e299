// The song's instruments, synthesised from formulas: drums from swept sines
// and filtered noise, the pitched instruments from sums of harmonics whose
// cycles fit their loops exactly, so every loop is seamless. No randomness
// but a fixed-seed generator: the same samples come out on every run.
#pragma once

#include <vector>

#include "content/song/XmWriter.h"

namespace tavik::songgen {

// Instrument numbers as the patterns use them (the file counts from 1).
enum Instrument : uint8_t {
  kKick = 1,
  kSnare,
  kClosedHat,
  kOpenHat,
  kCrash,
  kReverseCrash,
  kBass,
  kPad,
  kLead,
  kBell,
  kStab,
  kInstrumentCount = kStab,
};

// Frequency of a note (1 = C-0) in equal temperament with A-4 at 440 Hz.
[[nodiscard]] double NoteFrequency(int note);

// Relative note and finetune that make `baseNote` play the sample at
// `rate` frames per second.
void TuneSample(xm::Sample& sample, double rate, int baseNote);

// All instruments in the order of the enumeration above.
[[nodiscard]] std::vector<xm::Instrument> MakeInstruments();

}  // namespace tavik::songgen
