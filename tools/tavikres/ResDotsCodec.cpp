// Dot animations: a frame count and the packed frames, no tag. They go in
// from the text form or a folder of frame images and come out in the text
// form, which keeps every stored byte.
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "showscript/TavikScript.h"
#include "tools/tavikres/ResCodec.h"
#include "tools/tavikres/ResDots.h"
#include "tools/tavikres/ResError.h"

namespace tavik {

namespace {

// The stored packed bytes of each frame of a delimited dot record.
PackedFrames RecordFrames(const WalkedRecord& record) {
  const RecordInfo& rec = record.Info;
  PackedFrames frames;
  size_t pos = static_cast<size_t>(rec.Offset) + 4;
  for (const int32_t length : rec.FrameLengths) {
    const std::span<const uint8_t> packed = record.Archive.subspan(pos + 4, static_cast<size_t>(length));
    frames.emplace_back(packed.begin(), packed.end());
    pos += 4 + static_cast<size_t>(length);
  }
  // Writing the frames back must give the record's bytes; anything else
  // means the walker and this slicing disagree about the layout.
  std::vector<uint8_t> again;
  AppendDotRecord(again, frames);
  const auto original = record.Archive.subspan(static_cast<size_t>(rec.Offset), static_cast<size_t>(rec.TotalBytes));
  if (!std::equal(again.begin(), again.end(), original.begin(), original.end())) {
    throw ResError("internal: dot record " + std::to_string(rec.Step) + " could not be sliced into frames");
  }
  return frames;
}

class DotsCodecImpl final : public RecordCodec {
 public:
  SlotName Slot(const CatalogueEntry& entry) const override { return {SlotKind::Dots, entry.Slot}; }

  std::vector<uint8_t> Pack(const CatalogueEntry&, const ManifestLine& line,
                            std::vector<std::string>&) const override {
    if (IsFrameImageFile(line.Path)) {
      throw ResError(line.Path.string() + ": a dot animation is a folder of frame images or a text file,"
                     " not a single image");
    }
    std::error_code ec;
    const std::optional<FitChoice> fit = ParseFitOptions(line);
    PackedFrames frames;
    if (std::filesystem::is_directory(line.Path, ec)) {
      frames = ReadDotFolder(line.Path, fit);
    } else {
      if (fit) throw ResError(line.Path.string() + ": fit= is for a folder of frame images, not the text form");
      const std::vector<uint8_t> text = ReadFileBytes(line.Path);
      frames = ReadDotText(std::string(text.begin(), text.end()), line.Path.string());
    }
    std::vector<uint8_t> record;
    AppendDotRecord(record, frames);
    return record;
  }

  std::string Describe(const WalkedRecord& record) const override {
    int64_t packed = 0;
    for (const int32_t length : record.Info.FrameLengths) packed += length;
    return std::to_string(record.Info.FrameCount) + " frames, " + std::to_string(packed) + " packed bytes";
  }

  // The walker checks every frame and notes an animation shorter than its
  // scenes draw; nothing is left to look at.
  std::optional<ArchiveBreak> Check(const WalkedRecord&) const override { return std::nullopt; }

  std::string Needs(const CatalogueEntry& entry) const override {
    const int32_t frames = script::FramesNeeded(entry.Slot);
    return "at least " + std::to_string(frames) + " frames: its scenes draw frames 0.." + std::to_string(frames - 1);
  }

  UnpackedFile Unpack(const WalkedRecord& record, const std::filesystem::path& folder) const override {
    char name[32];
    std::snprintf(name, sizeof name, "dots/dots%02d.txt", record.Entry.Slot);
    WriteFileText(folder / name, WriteDotText(RecordFrames(record), FormatSlotName(Slot(record.Entry))));
    return {name, ""};
  }
};

}  // namespace

const RecordCodec& DotsCodec() {
  static const DotsCodecImpl codec;
  return codec;
}

}  // namespace tavik
