#include "music/ModuleSong.h"

#include <libopenmpt/libopenmpt.hpp>

#include <exception>
#include <new>
#include <ostream>
#include <streambuf>
#include <utility>

namespace tavik {

namespace {

class DiscardBuffer : public std::streambuf {
 protected:
  // Any result but end-of-file counts as success, so dropping a character does not put the stream
  // into a failed state.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

// The library's module with the stream its warnings go to, which must live
// as long as the module.
class ModuleSong::Module {
 public:
  explicit Module(std::span<const std::byte> bytes) : FModule(bytes.data(), bytes.size(), FQuiet) {}
  openmpt::module& Get() { return FModule; }

 private:
  // Members are built top to bottom and destroyed in reverse, so the buffer and the stream exist
  // before the module can warn and outlast it.
  DiscardBuffer FDiscard;
  std::ostream FQuiet{&FDiscard};
  openmpt::module FModule;
};

std::unique_ptr<ModuleSong> ModuleSong::Open(std::span<const std::byte> module, int32_t sampleRate,
                                             std::string& error) {
  try {
    auto opened = std::make_unique<Module>(module);
    return std::unique_ptr<ModuleSong>(new ModuleSong(std::move(opened), sampleRate));
  } catch (const std::bad_alloc&) {
    // Caught ahead of its base, std::exception, which would otherwise take it.
    error = "out of memory loading the module";
  } catch (const std::exception& e) {
    error = e.what();
  }
  return nullptr;
}

ModuleSong::ModuleSong(std::unique_ptr<Module> module, int32_t sampleRate)
    : FModule(std::move(module)), FSampleRate(sampleRate) {}

ModuleSong::~ModuleSong() = default;

SongPlace ModuleSong::Place() {
  openmpt::module& module = FModule->Get();
  return SongPlace{module.get_current_order(), module.get_current_row()};
}

size_t ModuleSong::Render(std::span<float> interleavedStereo) {
  FAtStart = false;
  // The span counts floats, the library frames: 1024 floats ask for 512 frames. The result is the
  // frames rendered, 0 once the song has ended.
  return FModule->Get().read_interleaved_stereo(FSampleRate, interleavedStereo.size() / 2, interleavedStereo.data());
}

bool ModuleSong::PlayFrom(int32_t order, int32_t row, bool loop, std::string& error) {
  try {
    openmpt::module& module = FModule->Get();
    // -1 repeats forever, 0 plays once.
    module.set_repeat_count(loop ? -1 : 0);
    // A module that has not moved since it was read is at its start
    // already; it is left as the library loaded it rather than sought to
    // where it is.
    if (!FAtStart || order != 0 || row != 0) {
      module.set_position_order_row(order, row);
      FAtStart = false;
    }
    return true;
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
}

std::vector<TTimerEvent> ModuleEventsBefore(std::span<const std::byte> module, const SongPlace& until, double fps,
                                            bool& reached) {
  reached = false;
  std::string error;
  const std::unique_ptr<ModuleSong> song = ModuleSong::Open(module, kTimelineSampleRate, error);
  if (!song || !song->PlayFrom(0, 0, false, error)) return {};
  return EventsBefore(*song, kTimelineSampleRate, fps, until, reached);
}

}  // namespace tavik
