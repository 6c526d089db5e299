/*
 * Picks the codec for a record kind and holds the helpers that codecs share for blob records. When
 * packing, BlobRecord puts a header with a tag around a payload; when unpacking, TagOption writes
 * that tag into the manifest line only if it differs from the step's usual one, which BlobRecord
 * fills in by itself.
 */
#include "tools/tavikres/ResCodec.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>

#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

namespace {

std::string Hex32(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08" PRIx32, v);
  return text;
}

}  // namespace

// Call only after Whole() holds: subspan does not check that the range lies inside the archive.
std::span<const uint8_t> WalkedRecord::Payload() const {
  return Archive.subspan(static_cast<size_t>(Info.Offset) + kBlobHeaderBytes, static_cast<size_t>(Info.Length));
}

// The sum is made in 64 bits so a length near INT32_MAX cannot overflow. The sign needs its own
// test, since a length of -4 could still match a total 4 bytes short of the header.
bool WalkedRecord::Whole() const {
  return Info.TotalBytes == kBlobHeaderBytes + static_cast<int64_t>(Info.Length) && Info.Length >= 0;
}

// The kind's value is the index and is not checked, so a new kind needs its codec at the matching
// place in the table.
const RecordCodec& CodecOf(RecordKind kind) {
  // In the order of RecordKind's values.
  static const std::array<const RecordCodec*, 6> codecs{&PictureCodec(),    &DotsCodec(),       &TextureCodec(),
                                                        &DotSpritesCodec(), &RedSpritesCodec(), &ObjectCodec()};
  return *codecs[static_cast<size_t>(kind)];
}

SlotName SlotOfEntry(const CatalogueEntry& entry) { return CodecOf(entry.Kind).Slot(entry); }

std::string RecordLabel(const CatalogueEntry& entry) {
  return "record " + std::to_string(entry.Step) + " (" + FormatSlotName(SlotOfEntry(entry)) + ")";
}

// The file's extension is lowered but the given ones are not, so callers must pass them in lower
// case.
bool HasExtension(const ManifestLine& line, std::initializer_list<std::string_view> extensions) {
  const std::string ext = LowerExtension(line.Path);
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

std::vector<uint8_t> BlobRecord(const CatalogueEntry& entry, const ManifestLine& line,
                                std::span<const uint8_t> payload) {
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

std::string DescribeBlob(const WalkedRecord& record) {
  return "tag " + Hex32(static_cast<uint32_t>(record.Info.Tag)) + ", " + std::to_string(record.Info.Length) +
         " bytes";
}

// The unsigned cast prints the tag's bit pattern: -1 becomes 0xffffffff, which BlobRecord's cast
// to int32_t turns back into -1.
std::string TagOption(const WalkedRecord& record) {
  return record.Info.Tag == ArchiveWriter::TagFor(record.Entry.Step)
             ? std::string()
             : " tag=" + Hex32(static_cast<uint32_t>(record.Info.Tag));
}

}  // namespace tavik
