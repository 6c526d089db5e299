#include "tools/tavikres/ResCommands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <system_error>

#include "assets/TavikAssets.h"
#include "tools/tavikres/ResDots.h"
#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"
#include "tools/tavikres/ResObject.h"
#include "tools/tavikres/ResSprites.h"

namespace tavik {

namespace {

// ---- What the scenes need of the records ------------------------------------

constexpr int32_t kScreenRows = 480;
// Pictures 2, 24, 25, 27 and 28 scroll through top rows 0..364.
constexpr int32_t kScrolledPictureRows = kScreenRows + 364;  // 844
// Picture 29 scrolls down one row per 24 ms for the whole of its scene, one
// pattern long: 7680 ms at the song's default tempo, so 320 rows.
constexpr int32_t kDownScrollMsPerRow = 24;
constexpr int32_t kPatternMs = 7680;
constexpr int32_t kDownScrollPictureRows = kScreenRows + kPatternMs / kDownScrollMsPerRow;  // 800
// Picture 31 scrolls through top rows 0..1860 and fills DecodeBuffer2.
constexpr int32_t kFinalScrollPictureRows = kScreenRows + 1860;  // 2340
static_assert(kFinalScrollPictureRows == kDecodeBuffer2Rows);

constexpr const char* kManifestName = "manifest.txt";

struct HeightNeed {
  int32_t Rows;
  bool AtLeast;  // false: exactly Rows
  const char* Why;
};

HeightNeed HeightNeedOfPicture(int32_t k) {
  switch (k) {
    case 2:
    case 24:
    case 25:
    case 27:
    case 28: return {kScrolledPictureRows, true, "it scrolls through top rows 0..364"};
    case 29: return {kDownScrollPictureRows, true, "it scrolls one row per 24 ms through a 7680 ms pattern"};
    case 31: return {kFinalScrollPictureRows, true, "it scrolls through top rows 0..1860"};
    default: return {kScreenRows, false, "it is shown whole"};
  }
}

std::string RecordLabel(const CatalogueEntry& entry) {
  return "record " + std::to_string(entry.Step) + " (" + FormatSlotName(SlotOfEntry(entry)) + ")";
}

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, v);
  return text;
}

std::span<const uint8_t> BlobPayload(std::span<const uint8_t> bytes, const RecordInfo& rec) {
  return bytes.subspan(static_cast<size_t>(rec.Offset) + kBlobHeaderBytes, static_cast<size_t>(rec.Length));
}

// The stored packed bytes of each frame of a delimited dot record.
std::vector<std::vector<uint8_t>> DotRecordFrames(std::span<const uint8_t> bytes, const RecordInfo& rec) {
  std::vector<std::vector<uint8_t>> frames;
  size_t pos = static_cast<size_t>(rec.Offset) + 4;
  for (const int32_t length : rec.FrameLengths) {
    const std::span<const uint8_t> packed = bytes.subspan(pos + 4, static_cast<size_t>(length));
    frames.emplace_back(packed.begin(), packed.end());
    pos += 4 + static_cast<size_t>(length);
  }
  // Writing the frames back must give the record's bytes; anything else
  // means the walker and this slicing disagree about the layout.
  std::vector<uint8_t> again;
  AppendDotRecord(again, frames);
  const auto original = bytes.subspan(static_cast<size_t>(rec.Offset), static_cast<size_t>(rec.TotalBytes));
  if (!std::equal(again.begin(), again.end(), original.begin(), original.end())) {
    throw ResError("internal: dot record " + std::to_string(rec.Step) + " could not be sliced into frames");
  }
  return frames;
}

// ---- Building one record's payload from a manifest line ---------------------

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
    throw ResError(name + ": picture is " + std::to_string(image.Width) + " pixels wide; pictures are 640 wide");
  }
  if (image.Height > kMaxPictureRows) {
    throw ResError(name + ": picture is " + std::to_string(image.Height) + " rows high; at most " +
                   std::to_string(kMaxPictureRows));
  }
  return EncodeJpeg(ImageToWords(image), image.Width, image.Height, q);
}

std::vector<uint8_t> TexturePayload(const ManifestLine& line) {
  const RgbaImage image = ReadImageFile(line.Path);
  if (image.Width != kTextureSide || image.Height != kTextureSide) {
    throw ResError(line.Path.string() + ": texture image is " + std::to_string(image.Width) + " x " +
                   std::to_string(image.Height) + "; it must be 256 x 256");
  }
  const std::vector<uint32_t> words = ImageToWords(image);
  return TexturePayloadFromImage(std::span<const uint32_t, 65536>(words.data(), 65536));
}

bool IsRawPayloadFile(const ManifestLine& line) {
  const std::string ext = LowerExtension(line.Path);
  return ext == ".bin" || (line.Slot.Kind == SlotKind::Object && ext == ".v3d");
}

std::vector<uint8_t> RecordBytes(const CatalogueEntry& entry, const ManifestLine& line,
                                 std::vector<std::string>& notes) {
  std::vector<uint8_t> payload;
  if (entry.Kind == RecordKind::Dot) {
    if (IsFrameImageFile(line.Path)) {
      throw ResError(line.Path.string() + ": a dot animation is a folder of frame images or a text file,"
                     " not a single image");
    }
    std::error_code ec;
    const PackedFrames frames = std::filesystem::is_directory(line.Path, ec)
                                    ? ReadDotFolder(line.Path)
                                    : [&] {
                                        const std::vector<uint8_t> text = ReadFileBytes(line.Path);
                                        return ReadDotText(std::string(text.begin(), text.end()), line.Path.string());
                                      }();
    std::vector<uint8_t> record;
    AppendDotRecord(record, frames);
    return record;
  }
  if (entry.Kind != RecordKind::Jpeg && IsRawPayloadFile(line)) {
    payload = ReadFileBytes(line.Path);
  } else {
    switch (entry.Kind) {
      case RecordKind::Jpeg: payload = PicturePayload(line); break;
      case RecordKind::Texture: payload = TexturePayload(line); break;
      case RecordKind::DotSpr:
      case RecordKind::RedDotSpr: {
        const auto size = line.Options.find("size");
        payload = EncodeSpriteSet(SpriteSetFromImage(ReadImageFile(line.Path),
                                                     size == line.Options.end() ? std::string() : size->second,
                                                     line.Path.string()));
        break;
      }
      case RecordKind::V3D: {
        const auto scale = line.Options.find("scale");
        payload = EncodeV3DBody(
            ReadObjFile(line.Path, scale == line.Options.end() ? std::string() : scale->second, notes));
        break;
      }
      case RecordKind::Dot: break;
    }
  }
  if (payload.size() > static_cast<size_t>(INT32_MAX)) {
    throw ResError(line.Path.string() + ": too large for one record");
  }
  const auto tag = line.Options.find("tag");
  const uint32_t tagValue = tag == line.Options.end() ? static_cast<uint32_t>(ArchiveWriter::TagFor(entry.Step))
                                                      : ParseTagOption(tag->second, "tag");
  std::vector<uint8_t> record;
  AppendBlobRecord(record, payload, static_cast<int32_t>(tagValue));
  return record;
}

}  // namespace

SlotName SlotOfEntry(const CatalogueEntry& entry) {
  switch (entry.Kind) {
    case RecordKind::Jpeg: return {SlotKind::Picture, entry.Slot};
    case RecordKind::Dot: return {SlotKind::Dots, entry.Slot};
    case RecordKind::Texture: return {SlotKind::Texture, 0};
    case RecordKind::DotSpr: return {SlotKind::Sprites, 0};
    case RecordKind::RedDotSpr: return {SlotKind::Sprites, 1};
    case RecordKind::V3D: return {SlotKind::Object, 0};
  }
  return {};
}

std::vector<ArchiveBreak> CheckArchive(std::span<const uint8_t> bytes) {
  std::vector<ArchiveBreak> breaks;
  const ArchiveWalk walk = WalkArchive(bytes);
  // One picture buffer, grown to the tallest picture, serves every decode.
  std::vector<uint32_t> pixels;
  for (const RecordInfo& rec : walk.Records) {
    const CatalogueEntry& entry = kCatalogue[static_cast<size_t>(rec.Step - 1)];
    const std::string label = RecordLabel(entry);
    bool readable = true;
    for (const std::string& problem : rec.Problems) {
      breaks.push_back({false, label + ": " + problem});
      readable = false;
    }
    if (!readable) continue;
    for (const std::string& note : rec.Notes) breaks.push_back({true, label + ": " + note});

    switch (entry.Kind) {
      case RecordKind::Jpeg: {
        const int32_t height = rec.Jpeg->Height;
        pixels.resize(std::max(pixels.size(), static_cast<size_t>(kPictureWidth) * static_cast<size_t>(height)));
        int32_t rows = 0;
        if (auto problem = DecodeJpegToWords(BlobPayload(bytes, rec), pixels.data(), height, rows)) {
          breaks.push_back({false, label + ": " + *problem});
          break;
        }
        const HeightNeed need = HeightNeedOfPicture(entry.Slot);
        if (need.AtLeast ? height < need.Rows : height != need.Rows) {
          breaks.push_back({true, label + ": " + std::to_string(height) + " rows; needs " +
                                      (need.AtLeast ? "at least " : "") + std::to_string(need.Rows) +
                                      " because " + need.Why});
        }
        break;
      }
      case RecordKind::V3D: {
        const DepthReach reach = MeasureDepthReach(DecodeV3DBody(BlobPayload(bytes, rec)));
        if (!reach.Inside) {
          char angle[32];
          std::snprintf(angle, sizeof angle, "%d.%02d", reach.Angle / 100, reach.Angle % 100);
          breaks.push_back({true, label + ": vertex " + std::to_string(reach.Vertex) + " reaches depth " +
                                      std::to_string(reach.Depth) + " at " + angle +
                                      " degrees (drawn at half scale, faces outside depth -400..999 are dropped)"});
        }
        break;
      }
      default: break;
    }
  }
  if (walk.Records.size() < kCatalogue.size()) {
    for (size_t i = walk.Records.size(); i < kCatalogue.size(); ++i) {
      breaks.push_back({false, RecordLabel(kCatalogue[i]) + ": missing, the archive ends at byte " +
                                   std::to_string(bytes.size())});
    }
  }
  return breaks;
}

std::vector<uint8_t> BuildArchive(const std::filesystem::path& manifest, std::vector<std::string>& notes) {
  const std::vector<uint8_t> text = ReadFileBytes(manifest);
  const std::vector<ManifestLine> lines =
      ParseManifest(std::string(text.begin(), text.end()), manifest.parent_path(), manifest.string());
  std::vector<std::string> missing;
  std::vector<uint8_t> archive;
  for (const CatalogueEntry& entry : kCatalogue) {
    const SlotName slot = SlotOfEntry(entry);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const ManifestLine& l) { return l.Slot == slot; });
    if (line == lines.end()) {
      missing.push_back(FormatSlotName(slot));
      continue;
    }
    try {
      const std::vector<uint8_t> record = RecordBytes(entry, *line, notes);
      archive.insert(archive.end(), record.begin(), record.end());
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception& e) {
      // Library failures (an encoder refusing an image) get the same
      // pointer to the manifest line as our own messages.
      throw ResError(manifest.string() + ":" + std::to_string(line->LineNumber) + ": " + FormatSlotName(slot) +
                     ": " + e.what());
    }
  }
  if (!missing.empty()) {
    std::string list;
    for (const std::string& m : missing) list += (list.empty() ? "" : ", ") + m;
    throw ResError(manifest.string() + ": no line for " + list + " (every slot needs one)");
  }
  std::string refused;
  for (const ArchiveBreak& b : CheckArchive(archive)) {
    if (b.SceneNeed) {
      notes.push_back("warning: " + b.Line);
    } else {
      refused += "\n  " + b.Line;
    }
  }
  if (!refused.empty()) throw ResError(manifest.string() + ": the archive would break the loader's rules:" + refused);
  return archive;
}

int RunPack(const std::filesystem::path& manifest, const std::filesystem::path& archive, std::ostream& out,
            std::ostream& err) {
  std::vector<std::string> notes;
  const std::vector<uint8_t> bytes = BuildArchive(manifest, notes);
  for (const std::string& note : notes) err << note << '\n';
  WriteFileBytes(archive, bytes);
  out << archive.string() << ": " << bytes.size() << " bytes, " << kArchiveRecordCount << " records\n";
  return kExitOk;
}

int RunInfo(const std::filesystem::path& archive, std::ostream& out) {
  const std::vector<uint8_t> bytes = ReadFileBytes(archive);
  const ArchiveWalk walk = WalkArchive(bytes);
  out << archive.string() << ": " << bytes.size() << " bytes, " << walk.Records.size() << " of "
      << kArchiveRecordCount << " records\n";
  out << "step slot         kind       offset  details\n";
  for (const RecordInfo& rec : walk.Records) {
    const CatalogueEntry& entry = kCatalogue[static_cast<size_t>(rec.Step - 1)];
    char head[96];
    std::snprintf(head, sizeof head, "%4d %-12s %-9s %8" PRId64 "  ", rec.Step,
                  FormatSlotName(SlotOfEntry(entry)).c_str(), std::string(RecordKindName(entry.Kind)).c_str(),
                  rec.Offset);
    std::string details;
    const bool broken = !rec.Problems.empty();
    if (entry.Kind == RecordKind::Dot) {
      int64_t packed = 0;
      for (int32_t l : rec.FrameLengths) packed += l;
      details = std::to_string(rec.FrameCount) + " frames, " + std::to_string(packed) + " packed bytes";
    } else {
      details = "tag " + Hex32(static_cast<uint32_t>(rec.Tag)) + ", " + std::to_string(rec.Length) + " bytes";
      const bool whole = rec.TotalBytes == kBlobHeaderBytes + static_cast<int64_t>(rec.Length) && rec.Length >= 0;
      if (entry.Kind == RecordKind::Jpeg && rec.Jpeg && rec.Jpeg->Readable) {
        details += ", " + std::to_string(rec.Jpeg->Width) + " x " + std::to_string(rec.Jpeg->Height) + " " +
                   rec.Jpeg->ColorSpace;
      } else if ((entry.Kind == RecordKind::DotSpr || entry.Kind == RecordKind::RedDotSpr) && whole &&
                 !ValidateSpriteSet(BlobPayload(bytes, rec))) {
        const TDotSpriteSet set = DecodeSpriteSet(BlobPayload(bytes, rec).first<kSpriteSetBytes>());
        details += ", sprites";
        for (int32_t i = 1; i <= kDotMaxSprite; ++i) {
          details += " " + std::to_string(set.Sprite(i).Width) + "x" + std::to_string(set.Sprite(i).Height);
        }
      } else if (entry.Kind == RecordKind::V3D && whole && !ValidateV3DBody(BlobPayload(bytes, rec))) {
        bool exact = false;
        const V3DMesh mesh = DecodeV3DBody(BlobPayload(bytes, rec), &exact);
        details += ", " + std::to_string(mesh.Vertices.size()) + " vertices, " +
                   std::to_string(mesh.Faces.size()) + " faces";
        if (!exact) details += " (and bytes after the faces)";
        details += ", xz-radius " + std::to_string(MeasureDepthReach(mesh).MaxRadius) + " at half scale";
      }
    }
    if (broken) details += "  [breaks the format: see check]";
    out << head << details << '\n';
  }
  if (walk.Records.size() == kCatalogue.size()) {
    out << "bytes after the last record: " << walk.TrailingBytes << '\n';
  }
  return kExitOk;
}

int RunCheck(const std::filesystem::path& archive, std::ostream& out) {
  const std::vector<uint8_t> bytes = ReadFileBytes(archive);
  const std::vector<ArchiveBreak> breaks = CheckArchive(bytes);
  for (const ArchiveBreak& b : breaks) out << b.Line << '\n';
  if (breaks.empty()) {
    out << archive.string() << ": all " << kArchiveRecordCount << " records pass\n";
    return kExitOk;
  }
  return kExitBroken;
}

int RunUnpack(const std::filesystem::path& archive, const std::filesystem::path& folder, std::ostream& out,
              std::ostream& err) {
  const std::vector<uint8_t> bytes = ReadFileBytes(archive);
  const ArchiveWalk walk = WalkArchive(bytes);
  if (walk.Records.size() < kCatalogue.size()) {
    const RecordInfo& last = walk.Records.back();
    const std::string problem = last.Problems.empty() ? std::string("cannot be read") : last.Problems.front();
    throw ResError(archive.string() + ": cannot unpack: " +
                   RecordLabel(kCatalogue[static_cast<size_t>(last.Step - 1)]) + ": " + problem);
  }
  std::error_code ec;
  for (const char* sub : {"pictures", "dots", "sprites"}) {
    std::filesystem::create_directories(folder / sub, ec);
    if (ec) throw ResError((folder / sub).string() + ": cannot create: " + ec.message());
  }

  std::string manifest =
      "# Unpacked from " + archive.filename().string() +
      " by tavikres. \"tavikres pack\" turns this manifest back into the same bytes.\n"
      "# Pictures are the stored JPEG streams (copied unchanged when no quality is given),\n"
      "# dot animations are in the text form, sprites and texture are exact PNGs, the\n"
      "# object keeps its whole-number coordinates (scale=1). Records that an image\n"
      "# cannot hold exactly are kept as raw .bin/.v3d payloads.\n";
  bool brokenRecords = false;
  for (const RecordInfo& rec : walk.Records) {
    const CatalogueEntry& entry = kCatalogue[static_cast<size_t>(rec.Step - 1)];
    const SlotName slot = SlotOfEntry(entry);
    brokenRecords = brokenRecords || !rec.Problems.empty();
    std::string file;
    std::string options;
    if (entry.Kind != RecordKind::Dot && rec.Tag != ArchiveWriter::TagFor(entry.Step)) {
      options += " tag=" + Hex32(static_cast<uint32_t>(rec.Tag));
    }
    char number[8];
    std::snprintf(number, sizeof number, "%02d", entry.Slot);
    switch (entry.Kind) {
      case RecordKind::Jpeg:
        file = std::string("pictures/picture") + number + ".jpg";
        WriteFileBytes(folder / file, BlobPayload(bytes, rec));
        break;
      case RecordKind::Dot:
        file = std::string("dots/dots") + number + ".txt";
        WriteFileText(folder / file, WriteDotText(DotRecordFrames(bytes, rec), FormatSlotName(slot)));
        break;
      case RecordKind::Texture: {
        const auto payload = BlobPayload(bytes, rec);
        if (payload.size() == static_cast<size_t>(kTexturePayloadBytes)) {
          std::vector<uint32_t> texels(65536);
          TextureFromPayload(payload, std::span<uint32_t, 65536>(texels.data(), 65536));
          std::vector<uint8_t> rgb(texels.size() * 3);
          for (size_t i = 0; i < texels.size(); ++i) {
            rgb[i * 3] = static_cast<uint8_t>(texels[i] >> 16);
            rgb[i * 3 + 1] = static_cast<uint8_t>(texels[i] >> 8);
            rgb[i * 3 + 2] = static_cast<uint8_t>(texels[i]);
          }
          file = "texture.png";
          WriteFileBytes(folder / file, EncodePngRgb(kTextureSide, kTextureSide, rgb));
        } else {
          file = "texture.bin";
          WriteFileBytes(folder / file, payload);
        }
        break;
      }
      case RecordKind::DotSpr:
      case RecordKind::RedDotSpr: {
        const std::string base = entry.Kind == RecordKind::DotSpr ? "sprites/dot" : "sprites/red";
        if (const auto image = SpriteSetToImage(BlobPayload(bytes, rec))) {
          file = base + ".png";
          WriteFileBytes(folder / file, image->Png);
          if (!image->SizeOption.empty()) options = " size=" + image->SizeOption + options;
        } else {
          file = base + ".bin";
          WriteFileBytes(folder / file, BlobPayload(bytes, rec));
        }
        break;
      }
      case RecordKind::V3D: {
        const auto body = BlobPayload(bytes, rec);
        bool exact = false;
        std::optional<V3DMesh> mesh;
        if (!ValidateV3DBody(body)) mesh = DecodeV3DBody(body, &exact);
        // An OBJ says only vertices and faces; an empty mesh or extra bytes
        // after the faces stay as the raw body.
        if (mesh && exact && !mesh->Vertices.empty() && !mesh->Faces.empty()) {
          file = "object.obj";
          WriteFileText(folder / file, WriteObjText(*mesh, "object"));
          options = " scale=1" + options;
        } else {
          file = "object.v3d";
          WriteFileBytes(folder / file, body);
        }
        break;
      }
    }
    manifest += FormatSlotName(slot) + " " + QuoteManifestToken(file) + options + "\n";
  }
  WriteFileText(folder / kManifestName, manifest);
  if (walk.TrailingBytes > 0) {
    err << "warning: " << walk.TrailingBytes << " bytes after the last record are not kept\n";
  }
  if (brokenRecords) {
    err << "warning: the archive breaks the loader's rules (see check); pack refuses the manifest until the"
           " files are fixed\n";
  }
  out << "unpacked " << kArchiveRecordCount << " records into " << folder.string() << " (manifest "
      << (folder / kManifestName).string() << ")\n";
  return kExitOk;
}

}  // namespace tavik
