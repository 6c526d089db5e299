// Fuzz target: the whole archive loader in normal mode. The input is an
// archive file; the loader opens and reads it through its own file code and
// decodes every picture at load. Its verdict is held against the archive
// walker's, which the archive tool's check and pack rely on.
#include <cstddef>
#include <cstdint>

#include "assets/TavikAssets.h"
#include "fuzz/ArchiveChecks.h"
#include "fuzz/FuzzSupport.h"

using namespace tavik;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static fuzz::MemoryFile file;
  file.Hold({data, size});
  TavikAssets assets;
  assets.ClearPictureSlots();
  fuzz::StepCounter progress;
  const auto failure = assets.LoadAssets(file.Path(), false, progress);
  fuzz::CheckAgainstWalker({data, size}, failure, false);
  if (failure) {
    fuzz::CheckRefusal(*failure);
    return 0;
  }
  if (progress.Steps() != kLoadingSteps) fuzz::Broken("a load that did not step once per picture and dot record");
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Kind == RecordKind::Jpeg && assets.Picture(e.Slot) == nullptr) fuzz::Broken("a picture left undecoded");
  }
  volatile uint32_t sink = fuzz::ReadEveryPicture(assets);
  (void)sink;
  return 0;
}
