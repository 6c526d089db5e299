// Assembles the default archive: every asset built here, written in
// catalogue order through the archive format's writer.
#include <atomic>
#include <span>
#include <stdexcept>
#include <thread>

#include "assets/TavikArchive.h"
#include "content/archive/ShowContent.h"

namespace tavik {

std::vector<uint8_t> BuildDefaultArchive(const Lettering& font) {
  // The pictures are most of the work and independent of each other, so two
  // workers paint and encode them; each stream lands in its own slot, so the
  // bytes do not depend on which worker took which picture.
  std::array<std::vector<uint8_t>, 32> jpegs;
  std::vector<int32_t> pictures;
  for (const CatalogueEntry& e : kCatalogue)
    if (e.Kind == RecordKind::Jpeg) pictures.push_back(e.Slot);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  const auto work = [&] {
    try {
      for (size_t i = next++; i < pictures.size(); i = next++) {
        const int32_t k = pictures[i];
        const RgbImage image = BuildPicture(k, font);
        jpegs[static_cast<size_t>(k)] = EncodeJpeg(image.Pixels, image.Width, image.Height, kContentJpegQuality);
      }
    } catch (...) {
      failed = true;
    }
  };
  std::thread helper(work);
  work();
  helper.join();
  if (failed) throw std::runtime_error("a picture could not be encoded");

  ArchiveWriter writer;
  for (const CatalogueEntry& e : kCatalogue) {
    switch (e.Kind) {
      case RecordKind::Jpeg:
        writer.AddJpeg(jpegs[static_cast<size_t>(e.Slot)]);
        break;
      case RecordKind::Dot:
        writer.AddDot(BuildDotAnim(e.Slot, font));
        break;
      case RecordKind::Texture: {
        const RgbImage texture = BuildEnvironmentTexture();
        writer.AddTextureImage(std::span<const uint32_t, 65536>(texture.Pixels.data(), 65536));
        break;
      }
      case RecordKind::DotSpr:
        writer.AddSpriteSet(BuildDotSprites());
        break;
      case RecordKind::RedDotSpr:
        writer.AddSpriteSet(BuildRedDotSprites());
        break;
      case RecordKind::V3D:
        writer.AddV3D(BuildDefaultObject());
        break;
    }
  }
  return writer.Bytes();
}

}  // namespace tavik
