// Fuzz target: the whole archive loader in low-memory mode, and then the
// background decodes the scenes ask for. The input is an archive file; the
// loader's verdict is held against the archive walker's.
//
// After a successful load the target does what the show does with the
// pictures over its run: requests 1 to 23 in rising order (each decoded on
// a worker into one of the two buffers, in turn) and the releases of the
// pictures decoded at load; every picture is then read whole.
#include <cstddef>
#include <cstdint>

#include "assets/TavikAssets.h"
#include "fuzz/ArchiveChecks.h"
#include "fuzz/FuzzSupport.h"

using namespace tavik;

namespace {

constexpr int32_t kLastRequest = 23;

const CatalogueEntry* EntryOfRequest(int32_t request) {
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.LowMemory == LowMemoryUse::KeptCompressed && e.Request == request) return &e;
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TavikAssets assets;
  if (!fuzz::LoadArchive(assets, {data, size}, true)) return 0;
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Kind != RecordKind::Jpeg) continue;
    const bool shown = assets.Picture(e.Slot) != nullptr;
    if (shown != (e.LowMemory != LowMemoryUse::KeptCompressed)) {
      fuzz::Broken("after a low-memory load a picture slot is set that should be empty, or the other way round");
    }
  }
  volatile uint32_t sink = fuzz::ReadEveryPicture(assets);

  for (int32_t request = 1; request <= kLastRequest; ++request) {
    const CatalogueEntry* e = EntryOfRequest(request);
    if (e == nullptr) fuzz::Broken("a request number without its picture");
    assets.StartJpegToRaw(e->Slot);
  }
  assets.WaitForDecodes();
  for (const CatalogueEntry& e : kCatalogue) {
    if (e.Kind == RecordKind::Jpeg && assets.Picture(e.Slot) == nullptr) fuzz::Broken("a request left its slot empty");
    if (e.LowMemory == LowMemoryUse::Decoded) assets.ReleasePicture(e.Slot);
  }
  sink = sink + fuzz::ReadEveryPicture(assets);
  (void)sink;
  return 0;
}
