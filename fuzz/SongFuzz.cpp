// Fuzz target: the song file through the sound layer's load path. The input
// is a module file; the layer reads it by name, hands it to the module
// library and, when that accepts it, starts it, asks where it is, stops it
// and frees it, as the show does at its start and end. A file refused is
// refused with a reason.
//
// The module library is the system's, built without coverage: the search
// is guided by our layer's code only, and the sanitizers see the library's
// memory use only where it passes through intercepted calls.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.h"
#include "platform/sound/SoundSystem.h"

using namespace tavik;

namespace {

// The silent device: no sound card, and no audio thread until background
// play starts, which this target never asks for.
SoundSystem& Sound() {
  static SoundSystem sound(SoundOptions{.SilentDevice = true});
  static const bool ready = [] {
    sound.Startup();
    return sound.Init();
  }();
  if (!ready) fuzz::Broken("the silent device did not start");
  return sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  file.Hold({data, size});
  SoundSystem& sound = Sound();
  const ModuleHandle module = sound.LoadModule(file.Path().c_str());
  if (module == 0) {
    const SoundError error = sound.LastError();
    if (error != SoundError::kModuleLoad && error != SoundError::kFileRead) fuzz::Broken("a refused module with an unexpected reason");
    if (sound.ErrorMessage(error)[0] == '\0') fuzz::Broken("a refused module without a message");
    return 0;
  }
  const PlayHandle play = sound.PlayModule(module, true);
  if (play != 0) {
    TMusicStatus status;
    if (!sound.GetPlayStatus(play, &status)) fuzz::Broken("a playing module without a status");
    if (status.Position < 0 || status.Row < 0) fuzz::Broken("a negative position or row");
    if (!sound.StopModule(play)) fuzz::Broken("a playing module that would not stop");
  }
  if (!sound.FreeModule(module)) fuzz::Broken("a loaded module that would not be freed");
  return 0;
}
