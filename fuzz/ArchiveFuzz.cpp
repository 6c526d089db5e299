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
  TavikAssets assets;
  if (!fuzz::LoadArchive(assets, {data, size}, false)) return 0;
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Kind == RecordKind::Jpeg && assets.Picture(e.Slot) == nullptr) fuzz::Broken("a picture left undecoded");
  }
  volatile uint32_t sink = fuzz::ReadEveryPicture(assets);
  (void)sink;
  return 0;
}
