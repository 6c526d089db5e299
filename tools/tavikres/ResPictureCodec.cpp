// Pictures: JPEG streams stored as blob records.
#include <cstdio>

#include "assets/TavikJPegToRaw.h"
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResSceneNeeds.h"

namespace tavik {

namespace {

// Quality of pictures re-encoded from files that are not JPEG streams when
// the manifest names none.
constexpr int32_t kDefaultJpegQuality = 90;

std::vector<uint8_t> PicturePayload(const ManifestLine& line) {
  const std::string name = line.Path.string();
  const std::vector<uint8_t> bytes = ReadFileBytes(line.Path);
  const auto quality = line.Options.find("quality");
  const bool isJpeg = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8;
  if (quality == line.Options.end() && isJpeg) {
    // A JPEG named without a quality goes in unchanged, so unpacked pictures
    // pack back to the same bytes; it must already be one the loader takes.
    const JpegHeaderInfo header = ProbeJpegHeader(bytes);
    if (auto problem = ValidateJpegHeader(header)) {
      throw ResError(name + ": " + *problem + " (a JPEG is stored unchanged unless quality=N asks to re-encode it)");
    }
    return bytes;
  }
  const int32_t q = quality == line.Options.end()
                        ? kDefaultJpegQuality
                        : static_cast<int32_t>(ParseIntegerOption(quality->second, 1, 100, "quality"));
  const RgbaImage image = DecodeImage(bytes, name);
  if (image.Width != kPictureWidth) {
    throw ResError(name + ": picture is " + std::to_string(image.Width) + " pixels wide; pictures are " + std::to_string(kPictureWidth) + " wide");
  }
  if (image.Height > kMaxPictureRows) {
    throw ResError(name + ": picture is " + std::to_string(image.Height) + " rows high; at most " +
                   std::to_string(kMaxPictureRows));
  }
  return EncodeJpeg(ImageToWords(image), image.Width, image.Height, q);
}

class PictureCodecImpl final : public RecordCodec {
 public:
  SlotName Slot(const CatalogueEntry& entry) const override { return {SlotKind::Picture, entry.Slot}; }

  // Every file goes through the picture reader, a .bin too: there is no raw
  // form, the stream itself is the picture.
  std::vector<uint8_t> Pack(const CatalogueEntry& entry, const ManifestLine& line,
                            std::vector<std::string>&) const override {
    return BlobRecord(entry, line, PicturePayload(line));
  }

  std::string Describe(const WalkedRecord& record) const override {
    std::string details = DescribeBlob(record);
    const auto& jpeg = record.Info.Jpeg;
    if (jpeg && jpeg->Readable) {
      details += ", " + std::to_string(jpeg->Width) + " x " + std::to_string(jpeg->Height) + " " + jpeg->ColorSpace;
    }
    return details;
  }

  // The walker reads only the header; the whole stream must decode too.
  std::optional<ArchiveBreak> Check(const WalkedRecord& record) const override {
    const int32_t height = record.Info.Jpeg->Height;
    std::vector<uint32_t> pixels(static_cast<size_t>(kPictureWidth) * static_cast<size_t>(height));
    int32_t rows = 0;
    if (auto problem = DecodeJpegToWords(record.Payload(), pixels.data(), height, rows)) {
      return ArchiveBreak{false, *problem};
    }
    const HeightNeed need = HeightNeedOfPicture(record.Entry.Slot);
    if (need.AtLeast ? height < need.Rows : height != need.Rows) {
      return ArchiveBreak{true, std::to_string(height) + " rows; needs " + (need.AtLeast ? "at least " : "") +
                                    std::to_string(need.Rows) + " because " + need.Why};
    }
    return std::nullopt;
  }

  std::string Needs(const CatalogueEntry& entry) const override {
    const HeightNeed need = HeightNeedOfPicture(entry.Slot);
    return std::string(need.AtLeast ? "at least " : "exactly ") + std::to_string(need.Rows) + " rows of " +
           std::to_string(kPictureWidth) + " pixels: " + need.Why;
  }

  UnpackedFile Unpack(const WalkedRecord& record, const std::filesystem::path& folder) const override {
    char name[32];
    std::snprintf(name, sizeof name, "pictures/picture%02d.jpg", record.Entry.Slot);
    WriteFileBytes(folder / name, record.Payload());
    return {name, TagOption(record)};
  }
};

}  // namespace

const RecordCodec& PictureCodec() {
  static const PictureCodecImpl codec;
  return codec;
}

}  // namespace tavik
