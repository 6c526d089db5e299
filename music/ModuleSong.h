// A song module as the module library reads and renders it: the one song
// source behind the sound card's mixer, the web page's audio, the capture's
// offline render and the song's fuzz target.
//
// Declared here, in the core, so that all of them reach the module library
// through this header alone; defined by the platform's song library
// (tavik_song, platform/song), the only code that includes the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "music/SongMixer.h"
#include "music/SongTimeline.h"

namespace tavik {

class ModuleSong final : public SongSource {
 public:
  // Reads a module (XM, MOD, S3M, IT, anything the library knows) from its
  // bytes, to be rendered at sampleRate frames a second; it is then at its
  // start, to be played once (the library's default). Nil when the library refuses the bytes, with the
  // library's own words in error. The library's warnings are dropped: the
  // show keeps no log.
  [[nodiscard]] static std::unique_ptr<ModuleSong> Open(std::span<const std::byte> module, int32_t sampleRate,
                                                        std::string& error);
  ~ModuleSong() override;
  ModuleSong(const ModuleSong&) = delete;
  ModuleSong& operator=(const ModuleSong&) = delete;

  SongPlace Place() override;
  // 32-bit float, interleaved left/right; returns fewer frames than asked
  // only when a song played once has ended.
  size_t Render(std::span<float> interleavedStereo) override;

  // The rate Render gives its frames at from now on (the device's, where
  // the device is known only after the module was read).
  void SetSampleRate(int32_t sampleRate) { FSampleRate = sampleRate; }

  // Goes to order position `order`, row `row`; from there the song plays
  // once (rendering ends with it) or, with loop, starts over at its end for
  // ever. False when the library refuses, with its words in error.
  [[nodiscard]] bool PlayFrom(int32_t order, int32_t row, bool loop, std::string& error);

 private:
  class Module;
  ModuleSong(std::unique_ptr<Module> module, int32_t sampleRate);

  std::unique_ptr<Module> FModule;
  int32_t FSampleRate;
  bool FAtStart = true;  // nothing rendered and nowhere sent since it was read
};

// The timer events of the module in these bytes played once from its start
// at `fps` frames a second until it reaches `until` (SongTimeline.h's
// EventsBefore), rendered at kTimelineSampleRate. Empty with reached false
// when the library refuses the bytes.
[[nodiscard]] std::vector<TTimerEvent> ModuleEventsBefore(std::span<const std::byte> module, const SongPlace& until,
                                                          double fps, bool& reached);

}  // namespace tavik
