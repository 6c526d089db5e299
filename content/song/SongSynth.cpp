#include "content/song/SongSynth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace tavik::songgen {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr double kDrumRate = 22050.0;
constexpr double kCymbalRate = 32000.0;
constexpr double kBellRate = 44100.0;
// The pitched loops hold 64 frames per cycle at C-4 (and 256 per cycle for
// the bass at C-2): 261.63 Hz x 64 = 65.41 Hz x 256, about 16.7 kHz.
constexpr int kPadLoopFrames = 8192;
constexpr int kPadCycles = 128;  // cycles of the middle voice in one loop
constexpr int kBassPeriod = 256;
constexpr int kNoteC2 = 25;
constexpr int kNoteC4 = 49;
constexpr int kNoteC5 = 61;

// xorshift32 with a fixed seed per sound: repeatable noise.
class Noise {
 public:
  explicit Noise(uint32_t seed) : FState(seed) {}
  double Next() {  // -1 .. 1
    FState ^= FState << 13;
    FState ^= FState >> 17;
    FState ^= FState << 5;
    return static_cast<double>(FState) / 2147483648.0 - 1.0;
  }

 private:
  uint32_t FState;
};

class HighPass {
 public:
  HighPass(double cutoff, double rate) : FCoefficient(1.0 / (1.0 + kTwoPi * cutoff / rate)) {}
  double operator()(double x) {
    FLastOut = FCoefficient * (FLastOut + x - FLastIn);
    FLastIn = x;
    return FLastOut;
  }

 private:
  double FCoefficient;
  double FLastIn = 0.0;
  double FLastOut = 0.0;
};

class LowPass {
 public:
  LowPass(double cutoff, double rate) : FCoefficient(1.0 - std::exp(-kTwoPi * cutoff / rate)) {}
  double operator()(double x) { return FLastOut += FCoefficient * (x - FLastOut); }

 private:
  double FCoefficient;
  double FLastOut = 0.0;
};

// Scales to the given peak (fraction of full scale) and rounds to 16 bits.
std::vector<int16_t> ToPcm(const std::vector<double>& signal, double peak) {
  double largest = 1e-9;
  for (double v : signal) largest = std::max(largest, std::abs(v));
  std::vector<int16_t> out(signal.size());
  const double scale = peak * 32767.0 / largest;
  for (size_t i = 0; i < signal.size(); ++i) {
    out[i] = static_cast<int16_t>(std::lround(std::clamp(signal[i] * scale, -32767.0, 32767.0)));
  }
  return out;
}

// Short linear ramps at both ends so a one-shot never starts or stops with
// a click (the kick keeps its attack: its first value is 0 anyway).
void FadeEdges(std::vector<double>& s, size_t in, size_t out) {
  for (size_t i = 0; i < in && i < s.size(); ++i) s[i] *= static_cast<double>(i) / static_cast<double>(in);
  for (size_t i = 0; i < out && i < s.size(); ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / static_cast<double>(out);
}

xm::Instrument OneSampleInstrument(const char* name, xm::Sample sample) {
  xm::Instrument ins;
  ins.Name = name;
  sample.Name = name;
  ins.Samples.push_back(std::move(sample));
  return ins;
}

xm::Sample OneShot(std::vector<double> signal, double rate, uint8_t volume, uint8_t panning, double peak = 0.95) {
  xm::Sample s;
  s.Frames = ToPcm(signal, peak);
  s.Volume = volume;
  s.Panning = panning;
  TuneSample(s, rate, kNoteC4);
  return s;
}

// The six square oscillators of classic analogue cymbals: inharmonic
// partials that read as metal once the low end is filtered away.
double Metal(double t) {
  constexpr double kPartials[] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
  double sum = 0.0;
  for (double f : kPartials) sum += std::fmod(t * f * 1.7, 1.0) < 0.5 ? 1.0 : -1.0;
  return sum / 6.0;
}

std::vector<double> Cymbal(double seconds, double decay, double metal, double cutoff, uint32_t seed) {
  const size_t n = static_cast<size_t>(seconds * kCymbalRate);
  std::vector<double> s(n);
  Noise noise(seed);
  HighPass hp1(cutoff, kCymbalRate), hp2(cutoff, kCymbalRate);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kCymbalRate;
    const double x = metal * Metal(t) + (1.0 - metal) * noise.Next();
    s[i] = hp2(hp1(x)) * std::exp(-t / decay);
  }
  return s;
}

xm::Instrument MakeKick() {
  const size_t n = static_cast<size_t>(0.45 * kDrumRate);
  std::vector<double> s(n);
  Noise noise(0x4B1C);
  LowPass clickFilter(3000.0, kDrumRate);
  double phase = 0.0;
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    // The pitch falls from ~170 Hz to 48 Hz in a few tens of milliseconds:
    // the fall is the punch, the settled tone the body.
    const double f = 48.0 + 122.0 * std::exp(-t / 0.03);
    const double body = std::tanh(1.8 * std::sin(phase)) * std::exp(-t / 0.22);
    const double click = clickFilter(noise.Next()) * std::exp(-t / 0.004) * 0.8;
    s[i] = body + click;
    phase += kTwoPi * f / kDrumRate;
  }
  FadeEdges(s, 0, 400);
  return OneSampleInstrument("kick", OneShot(std::move(s), kDrumRate, 64, 128));
}

xm::Instrument MakeSnare() {
  const size_t n = static_cast<size_t>(0.35 * kDrumRate);
  std::vector<double> s(n);
  Noise noise(0x5A4E);
  HighPass hp(1200.0, kDrumRate);
  LowPass lp(8000.0, kDrumRate);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    const double tone = (std::sin(kTwoPi * 185.0 * t) + 0.5 * std::sin(kTwoPi * 330.0 * t)) * std::exp(-t / 0.045);
    const double rattle = lp(hp(noise.Next())) * std::exp(-t / 0.1);
    s[i] = 0.55 * tone + 1.4 * rattle;
  }
  FadeEdges(s, 8, 400);
  return OneSampleInstrument("snare", OneShot(std::move(s), kDrumRate, 52, 128));
}

xm::Instrument MakeClosedHat() {
  auto s = Cymbal(0.12, 0.022, 0.55, 7000.0, 0xC105);
  FadeEdges(s, 4, 200);
  return OneSampleInstrument("closed hat", OneShot(std::move(s), kCymbalRate, 40, 150));
}

xm::Instrument MakeOpenHat() {
  auto s = Cymbal(0.5, 0.14, 0.55, 6500.0, 0x09E7);
  FadeEdges(s, 4, 800);
  return OneSampleInstrument("open hat", OneShot(std::move(s), kCymbalRate, 36, 150));
}

xm::Instrument MakeCrash() {
  auto s = Cymbal(2.2, 0.7, 0.35, 3500.0, 0xC2A5);
  FadeEdges(s, 16, 3000);
  return OneSampleInstrument("crash", OneShot(std::move(s), kCymbalRate, 36, 110));
}

// A cymbal swelling towards its end, exactly 16 rows (1.92 s) long at C-4,
// so a note 16 rows before a section lands its peak on the downbeat.
xm::Instrument MakeReverseCrash() {
  const double seconds = 16 * 0.120;
  auto s = Cymbal(seconds, 0.55, 0.35, 3000.0, 0x7EC5);
  std::reverse(s.begin(), s.end());
  FadeEdges(s, 64, 96);
  return OneSampleInstrument("reverse crash", OneShot(std::move(s), kCymbalRate, 34, 150));
}

// One looped voice set: oscillators with a whole number of cycles in the
// loop, each a sum of harmonics with the given amplitudes.
struct Oscillator {
  int Cycles;                  // whole cycles of the fundamental in the loop
  double Gain;
  double (*Harmonic)(int h);   // amplitude of harmonic h (1-based)
  int Harmonics;
};

std::vector<double> LoopedWave(int loopFrames, std::span<const Oscillator> oscillators, uint32_t seed) {
  std::vector<double> s(static_cast<size_t>(loopFrames), 0.0);
  Noise phases(seed);
  for (const Oscillator& o : oscillators) {
    // Nothing may reach the loop's Nyquist limit.
    if (o.Cycles * o.Harmonics * 2 >= loopFrames) throw std::logic_error("songgen: harmonic above Nyquist");
    for (int h = 1; h <= o.Harmonics; ++h) {
      // Random phases keep a stack of detuned saws from lining up into one
      // tall spike, which would eat the headroom.
      const double phase = phases.Next() * std::numbers::pi;
      const double a = o.Gain * o.Harmonic(h);
      const double step = kTwoPi * o.Cycles * h / loopFrames;
      for (int i = 0; i < loopFrames; ++i) s[static_cast<size_t>(i)] += a * std::sin(step * i + phase);
    }
  }
  return s;
}

xm::Sample LoopedSample(std::vector<double> wave, uint8_t volume, uint8_t panning) {
  xm::Sample s;
  s.Frames = ToPcm(wave, 0.9);
  s.Loop = xm::LoopType::kForward;
  s.LoopStart = 0;
  s.LoopLength = static_cast<uint32_t>(s.Frames.size());
  s.Volume = volume;
  s.Panning = panning;
  // kPadCycles cycles in kPadLoopFrames frames sound as C-4 at this rate.
  TuneSample(s, NoteFrequency(kNoteC4) * kPadLoopFrames / kPadCycles, kNoteC4);
  return s;
}

double WarmSaw(int h) { return 1.0 / h / (1.0 + (h / 7.0) * (h / 7.0)); }
double BrightSaw(int h) { return 1.0 / h / (1.0 + (h / 12.0) * (h / 12.0)); }
double Pulse(int h) {  // 25 % duty
  return std::sin(std::numbers::pi * h * 0.25) / h / (1.0 + (h / 12.0) * (h / 12.0));
}

xm::Instrument MakePad() {
  // Three saws a few cents apart plus a soft octave: the slow beating
  // between them is the chorus a pad needs.
  const Oscillator voices[] = {{kPadCycles - 1, 1.0, WarmSaw, 24},
                               {kPadCycles, 1.0, WarmSaw, 24},
                               {kPadCycles + 1, 1.0, WarmSaw, 24},
                               {2 * kPadCycles + 1, 0.35, WarmSaw, 12}};
  xm::Instrument ins = OneSampleInstrument("pad", LoopedSample(LoopedWave(kPadLoopFrames, voices, 0x9AD), 30, 128));
  // Ticks last 20 ms: a 0.6 s swell, a gentle sag, and a long release.
  ins.VolumeEnvelope = {{{0, 0}, {30, 64}, {80, 52}}, true, true, false, 2, 0, 0};
  ins.Fadeout = 0x120;
  return ins;
}

xm::Instrument MakeStab() {
  const Oscillator voices[] = {{kPadCycles - 1, 1.0, BrightSaw, 24},
                               {kPadCycles, 1.0, BrightSaw, 24},
                               {kPadCycles + 1, 1.0, BrightSaw, 24}};
  xm::Instrument ins = OneSampleInstrument("stab", LoopedSample(LoopedWave(kPadLoopFrames, voices, 0x57AB), 34, 128));
  ins.VolumeEnvelope = {{{0, 64}, {4, 48}, {14, 20}, {40, 0}}, true, false, false, 0, 0, 0};
  return ins;
}

xm::Instrument MakeLead() {
  const Oscillator voices[] = {{kPadCycles, 1.0, Pulse, 24}, {kPadCycles + 1, 0.55, BrightSaw, 24}};
  xm::Instrument ins = OneSampleInstrument("lead", LoopedSample(LoopedWave(kPadLoopFrames, voices, 0x1EAD), 40, 128));
  ins.VolumeEnvelope = {{{0, 0}, {2, 64}, {12, 46}}, true, true, false, 2, 0, 0};
  ins.Fadeout = 0x500;
  // A vibrato that creeps in on held notes, as a player would add it.
  ins.VibratoType = 0;
  ins.VibratoSweep = 60;
  ins.VibratoDepth = 3;
  ins.VibratoRate = 10;
  return ins;
}

xm::Instrument MakeBass() {
  // A plucked saw whose upper harmonics die away faster than the low ones,
  // the way a closing filter sounds; after the attack the spectrum is held,
  // and those last periods form the loop.
  constexpr int kAttackPeriods = 40;
  constexpr int kLoopPeriods = 4;
  const double rate = NoteFrequency(kNoteC2) * kBassPeriod;
  const int frames = kBassPeriod * (kAttackPeriods + kLoopPeriods);
  std::vector<double> s(static_cast<size_t>(frames), 0.0);
  for (int h = 1; h <= 48; ++h) {
    const double sustain = 1.0 / (1.0 + (h / 3.5) * (h / 3.5));
    const double base = (h == 1 ? 1.6 : 1.0) / h;
    for (int i = 0; i < frames; ++i) {
      const int held = std::min(i, kBassPeriod * kAttackPeriods);
      const double t = held / rate;
      const double amp = base * (sustain + (1.0 - sustain) * std::exp(-t * (h - 1) / 0.12));
      s[static_cast<size_t>(i)] += amp * std::sin(kTwoPi * h * i / kBassPeriod);
    }
  }
  xm::Sample sample;
  sample.Frames = ToPcm(s, 0.9);
  sample.Loop = xm::LoopType::kForward;
  sample.LoopStart = static_cast<uint32_t>(kBassPeriod * kAttackPeriods);
  sample.LoopLength = static_cast<uint32_t>(kBassPeriod * kLoopPeriods);
  sample.Volume = 46;
  sample.Panning = 128;
  TuneSample(sample, rate, kNoteC2);
  xm::Instrument ins = OneSampleInstrument("bass", std::move(sample));
  ins.VolumeEnvelope = {{{0, 64}, {6, 50}, {20, 40}}, true, true, false, 2, 0, 0};
  ins.Fadeout = 0x900;
  return ins;
}

xm::Instrument MakeBell() {
  // Two-operator FM: the modulation index falls quickly, so the note starts
  // bright and mellows to a near sine; a quiet high partial adds the tine.
  const double f = NoteFrequency(kNoteC5);
  const size_t n = static_cast<size_t>(1.1 * kBellRate);
  std::vector<double> s(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kBellRate;
    const double index = 0.3 + 2.2 * std::exp(-t / 0.12);
    const double body = std::sin(kTwoPi * f * t + index * std::sin(kTwoPi * 2.0 * f * t)) * std::exp(-t / 0.45);
    const double tine = 0.22 * std::sin(kTwoPi * 7.0 * f * t) * std::exp(-t / 0.05);
    s[i] = body + tine;
  }
  FadeEdges(s, 24, 2000);
  xm::Sample sample = OneShot(std::move(s), kBellRate, 36, 100, 0.9);
  TuneSample(sample, kBellRate, kNoteC5);
  return OneSampleInstrument("bell", std::move(sample));
}

}  // namespace

double NoteFrequency(int note) { return 440.0 * std::pow(2.0, (note - 58) / 12.0); }

void TuneSample(xm::Sample& sample, double rate, int baseNote) {
  const double semitones = 12.0 * std::log2(rate / xm::kReferenceRate) - (baseNote - xm::kReferenceNote);
  int relative = static_cast<int>(std::floor(semitones));
  int finetune = static_cast<int>(std::lround((semitones - relative) * 128.0));
  if (finetune == 128) {
    ++relative;
    finetune = 0;
  }
  if (relative < -96 || relative > 95) throw std::logic_error("songgen: sample rate out of tuning range");
  sample.RelativeNote = static_cast<int8_t>(relative);
  sample.Finetune = static_cast<int8_t>(finetune);
}

std::vector<xm::Instrument> MakeInstruments() {
  std::vector<xm::Instrument> all;
  all.push_back(MakeKick());
  all.push_back(MakeSnare());
  all.push_back(MakeClosedHat());
  all.push_back(MakeOpenHat());
  all.push_back(MakeCrash());
  all.push_back(MakeReverseCrash());
  all.push_back(MakeBass());
  all.push_back(MakePad());
  all.push_back(MakeLead());
  all.push_back(MakeBell());
  all.push_back(MakeStab());
  if (all.size() != kInstrumentCount) throw std::logic_error("songgen: instrument table out of step");
  return all;
}

}  // namespace tavik::songgen
