// Sprite sets (the dot sprites and the red ones): 444 bytes as a blob
// record. They go in from an image of three cells or a raw .bin payload and
// come out as an exact PNG, or as the raw payload when an image cannot say
// every byte.
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResSprites.h"

namespace tavik {

namespace {

class SpritesCodecImpl final : public RecordCodec {
 public:
  // set: the manifest's index (0 dot, 1 red); fileBase: unpack's name
  // without the extension.
  SpritesCodecImpl(int32_t set, const char* fileBase) : FSet(set), FFileBase(fileBase) {}

  SlotName Slot(const CatalogueEntry&) const override { return {SlotKind::Sprites, FSet}; }

  std::vector<uint8_t> Pack(const CatalogueEntry& entry, const ManifestLine& line,
                            std::vector<std::string>&) const override {
    if (HasExtension(line, {".bin"})) return BlobRecord(entry, line, ReadFileBytes(line.Path));
    const auto size = line.Options.find("size");
    const TDotSpriteSet set = SpriteSetFromImage(
        ReadImageFile(line.Path), size == line.Options.end() ? std::string() : size->second, line.Path.string());
    return BlobRecord(entry, line, EncodeSpriteSet(set));
  }

  std::string Describe(const WalkedRecord& record) const override {
    std::string details = DescribeBlob(record);
    if (record.Whole() && !ValidateSpriteSet(record.Payload())) {
      const TDotSpriteSet set = DecodeSpriteSet(record.Payload().first<kSpriteSetBytes>());
      details += ", sprites";
      for (int32_t i = 1; i <= kDotMaxSprite; ++i) {
        details += " " + std::to_string(set.Sprite(i).Width) + "x" + std::to_string(set.Sprite(i).Height);
      }
    }
    return details;
  }

  // The walker checks the length and every sprite's size, which is all the
  // loader and the players need.
  std::optional<ArchiveBreak> Check(const WalkedRecord&) const override { return std::nullopt; }

  std::string Needs(const CatalogueEntry&) const override {
    return "three sprites of 1.." + std::to_string(kDotSpriteMaxSide) + " pixels a side";
  }

  UnpackedFile Unpack(const WalkedRecord& record, const std::filesystem::path& folder) const override {
    if (const auto image = SpriteSetToImage(record.Payload())) {
      const std::string file = FFileBase + ".png";
      WriteFileBytes(folder / file, image->Png);
      const std::string size = image->SizeOption.empty() ? std::string() : " size=" + image->SizeOption;
      return {file, size + TagOption(record)};
    }
    const std::string file = FFileBase + ".bin";
    WriteFileBytes(folder / file, record.Payload());
    return {file, TagOption(record)};
  }

 private:
  int32_t FSet;
  std::string FFileBase;
};

}  // namespace

const RecordCodec& DotSpritesCodec() {
  static const SpritesCodecImpl codec(0, "sprites/dot");
  return codec;
}

const RecordCodec& RedSpritesCodec() {
  static const SpritesCodecImpl codec(1, "sprites/red");
  return codec;
}

}  // namespace tavik
