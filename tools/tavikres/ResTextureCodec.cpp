// The texture: 256 x 256 texels as a blob record. It goes in from an image
// or a raw .bin payload and comes out as an exact PNG, or as the raw payload
// when its length is not the texture's.
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

namespace {

constexpr size_t kTexels = static_cast<size_t>(kTextureSide) * kTextureSide;

std::vector<uint8_t> TexturePayload(const ManifestLine& line) {
  const RgbaImage image = ReadImageFile(line.Path);
  if (image.Width != kTextureSide || image.Height != kTextureSide) {
    throw ResError(line.Path.string() + ": texture image is " + std::to_string(image.Width) + " x " +
                   std::to_string(image.Height) + "; it must be 256 x 256");
  }
  const std::vector<uint32_t> words = ImageToWords(image);
  return TexturePayloadFromImage(std::span<const uint32_t, kTexels>(words.data(), kTexels));
}

class TextureCodecImpl final : public RecordCodec {
 public:
  SlotName Slot(const CatalogueEntry&) const override { return {SlotKind::Texture, 0}; }

  std::vector<uint8_t> Pack(const CatalogueEntry& entry, const ManifestLine& line,
                            std::vector<std::string>&) const override {
    return BlobRecord(entry, line, HasExtension(line, {".bin"}) ? ReadFileBytes(line.Path) : TexturePayload(line));
  }

  std::string Describe(const WalkedRecord& record) const override { return DescribeBlob(record); }

  // The walker checks the payload's length, which is all the loader needs.
  std::optional<ArchiveBreak> Check(const WalkedRecord&) const override { return std::nullopt; }

  std::string Needs(const CatalogueEntry&) const override {
    return std::to_string(kTextureSide) + " x " + std::to_string(kTextureSide) + " texels";
  }

  UnpackedFile Unpack(const WalkedRecord& record, const std::filesystem::path& folder) const override {
    const auto payload = record.Payload();
    if (payload.size() != static_cast<size_t>(kTexturePayloadBytes)) {
      WriteFileBytes(folder / "texture.bin", payload);
      return {"texture.bin", TagOption(record)};
    }
    std::vector<uint32_t> texels(kTexels);
    TextureFromPayload(payload, std::span<uint32_t, kTexels>(texels.data(), kTexels));
    std::vector<uint8_t> rgb(texels.size() * 3);
    for (size_t i = 0; i < texels.size(); ++i) {
      rgb[i * 3] = static_cast<uint8_t>(texels[i] >> 16);
      rgb[i * 3 + 1] = static_cast<uint8_t>(texels[i] >> 8);
      rgb[i * 3 + 2] = static_cast<uint8_t>(texels[i]);
    }
    WriteFileBytes(folder / "texture.png", EncodePngRgb(kTextureSide, kTextureSide, rgb));
    return {"texture.png", TagOption(record)};
  }
};

}  // namespace

const RecordCodec& TextureCodec() {
  static const TextureCodecImpl codec;
  return codec;
}

}  // namespace tavik
