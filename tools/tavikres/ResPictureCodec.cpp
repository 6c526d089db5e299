// Pictures: JPEG streams stored as blob records.
#include <cstdio>

#include "assets/TavikJPegToRaw.h"
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResFit.h"
#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResSceneNeeds.h"

namespace tavik {

namespace {

// Quality of pictures re-encoded from files that are not JPEG streams when
// the manifest names none.
constexpr int32_t kDefaultJpegQuality = 90;

// The box a picture is fitted into: a screen for one shown whole (fit=width
// keeps its scaled height there), the rows its scenes need for one that
// scrolls. Rows cropped or padded by default are those at the end the
// scroll comes to rest on, so it rests on the picture: the top for an
// upward scroll, the bottom for a downward one.
FitBox PictureBox(int32_t k) {
  const HeightNeed need = HeightNeedOfPicture(k);
  FitAlign align = FitAlign::Centre;
  if (need.Scroll == script::TDirection::Up) align = FitAlign::Top;
  if (need.Scroll == script::TDirection::Down) align = FitAlign::Bottom;
  return {kPictureWidth, need.Rows, need.AtLeast, align};
}

std::vector<uint8_t> PicturePayload(const CatalogueEntry& entry, const ManifestLine& line) {
  const std::string name = line.Path.string();
  const std::vector<uint8_t> bytes = ReadFileBytes(line.Path);
  const auto quality = line.Options.find("quality");
  const std::optional<FitChoice> fit = ParseFitOptions(line);
  const FitBox box = PictureBox(entry.Slot);
  if (quality == line.Options.end() && LooksLikeJpeg(bytes)) {
    // A JPEG named without a quality goes in unchanged when the loader takes
    // it as it is, so unpacked pictures pack back to the same bytes. Without
    // fit= it must be such a JPEG; with fit= one that needs fitting is
    // re-encoded.
    const JpegHeaderInfo header = ProbeJpegHeader(bytes);
    const int32_t orientation = JpegOrientation(bytes);
    const FormatProblem problem =
        orientation != 1 ? "EXIF orientation " + std::to_string(orientation) + ": the show would draw it turned"
                         : ValidateJpegHeader(header);
    if (!fit) {
      if (problem) {
        // Orientations 5 to 8 turn it a quarter: its width is its height.
        const int32_t shownWidth = orientation >= 5 ? header.Height : header.Width;
        throw ResError(name + ": " + *problem + " (a JPEG is stored unchanged unless quality=N asks to re-encode it" +
                       (header.Readable && shownWidth != kPictureWidth ? std::string(", or ") + kFitChoices
                                                                       : std::string()) + ")");
      }
      return bytes;
    }
    if (!problem && PlaceFit(header.Width, header.Height, *fit, box).LeavesAsIs(header.Width, header.Height)) {
      return bytes;
    }
  }
  const int32_t q = quality == line.Options.end()
                        ? kDefaultJpegQuality
                        : static_cast<int32_t>(ParseIntegerOption(quality->second, 1, 100, "quality"));
  RgbaImage image = DecodeImage(bytes, name);
  const std::optional<FitPlacement> placement =
      fit ? std::optional(PlaceFit(image.Width, image.Height, *fit, box)) : std::nullopt;
  // Checked before fitting allocates the picture.
  const int32_t width = placement ? placement->CanvasWidth : image.Width;
  const int32_t rows = placement ? placement->CanvasHeight : image.Height;
  if (width != kPictureWidth) {
    throw ResError(name + ": picture is " + std::to_string(width) + " pixels wide; pictures are " +
                   std::to_string(kPictureWidth) + " wide (" + kFitChoices + ")");
  }
  if (rows > kMaxPictureRows) {
    throw ResError(name + ": picture is " + std::to_string(rows) + " rows high" + (fit ? " when fitted" : "") +
                   "; at most " + std::to_string(kMaxPictureRows));
  }
  if (placement) image = FitImage(image, *placement, FitMixing::Light);
  return EncodeJpeg(ImageToWords(image), image.Width, image.Height, q);
}

class PictureCodecImpl final : public RecordCodec {
 public:
  SlotName Slot(const CatalogueEntry& entry) const override { return {SlotKind::Picture, entry.Slot}; }

  // Every file goes through the picture reader, a .bin too: there is no raw
  // form, the stream itself is the picture.
  std::vector<uint8_t> Pack(const CatalogueEntry& entry, const ManifestLine& line,
                            std::vector<std::string>&) const override {
    return BlobRecord(entry, line, PicturePayload(entry, line));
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
