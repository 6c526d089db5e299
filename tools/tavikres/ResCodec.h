// The archive tool's record codecs: one per record kind, each in its own
// file, each knowing how to build its record from a manifest line, describe
// it for info, check what the scenes need of it and write it back out as
// files. The commands walk the catalogue and ask CodecOf(kind) for the
// codec once per record; nothing outside the codecs branches on the kind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assets/TavikArchive.h"
#include "tools/tavikres/ResManifest.h"

namespace tavik {

// One record as the archive walker delimited it, with the bytes it is in.
struct WalkedRecord {
  const CatalogueEntry& Entry;
  const RecordInfo& Info;
  std::span<const uint8_t> Archive;  // the whole archive

  // Blob records: the payload. Only for a record that was read whole.
  [[nodiscard]] std::span<const uint8_t> Payload() const;
  // Blob records: the header's length is not negative and every payload
  // byte is there.
  [[nodiscard]] bool Whole() const;
};

// One break found by check. Loader breaks are what the loader refuses;
// scene breaks are records the loader takes but the show cannot use as they
// stand (a picture too short to scroll, too few frames, a mesh that leaves
// the depth window).
struct ArchiveBreak {
  bool SceneNeed = false;
  std::string Line;  // "record 3 (dots 1): frame 4: ..."
};

// The file unpack wrote for a record: its name relative to the folder and
// the options its manifest line needs (" size=3x3,2x1,1x3 tag=0x...").
struct UnpackedFile {
  std::string File;
  std::string Options;
};

class RecordCodec {
 public:
  virtual ~RecordCodec() = default;

  // The manifest's name for the entry's slot.
  [[nodiscard]] virtual SlotName Slot(const CatalogueEntry& entry) const = 0;
  // The record's bytes as the archive stores them, built from the file the
  // line names. notes receives remarks for the user (scaling applied).
  [[nodiscard]] virtual std::vector<uint8_t> Pack(const CatalogueEntry& entry, const ManifestLine& line,
                                                  std::vector<std::string>& notes) const = 0;
  // info's details column.
  [[nodiscard]] virtual std::string Describe(const WalkedRecord& record) const = 0;
  // For a record the walker found no problem in: what it cannot see (a
  // picture that does not decode) or a scene need unmet. The Line is without
  // the record's label, which the caller puts in front.
  [[nodiscard]] virtual std::optional<ArchiveBreak> Check(const WalkedRecord& record) const = 0;
  // What the show needs of the slot's record beyond the loader's rules, as
  // needs prints it (without the label).
  [[nodiscard]] virtual std::string Needs(const CatalogueEntry& entry) const = 0;
  // Writes the record under folder in a form pack reads back to the same
  // bytes. Called only when the whole archive could be delimited.
  [[nodiscard]] virtual UnpackedFile Unpack(const WalkedRecord& record, const std::filesystem::path& folder) const = 0;
};

// The codec of a record kind.
[[nodiscard]] const RecordCodec& CodecOf(RecordKind kind);

// The manifest's name for the slot of a catalogue entry.
[[nodiscard]] SlotName SlotOfEntry(const CatalogueEntry& entry);
// "record 3 (dots 1)", as every message about a record starts.
[[nodiscard]] std::string RecordLabel(const CatalogueEntry& entry);

// ---- Shared by the codecs ---------------------------------------------------

const RecordCodec& PictureCodec();
const RecordCodec& DotsCodec();
const RecordCodec& TextureCodec();
const RecordCodec& DotSpritesCodec();
const RecordCodec& RedSpritesCodec();
const RecordCodec& ObjectCodec();

// Whether the line's file has one of the extensions (lower case, with the
// dot): the kinds that take a raw payload recognise it this way.
[[nodiscard]] bool HasExtension(const ManifestLine& line, std::initializer_list<std::string_view> extensions);
// A blob record around payload: the line's tag= or the step's usual tag.
[[nodiscard]] std::vector<uint8_t> BlobRecord(const CatalogueEntry& entry, const ManifestLine& line,
                                              std::span<const uint8_t> payload);
// info's common start for a blob record: "tag 0x12345678, 1000 bytes".
[[nodiscard]] std::string DescribeBlob(const WalkedRecord& record);
// " tag=0x..." when the record's tag is not the step's usual one, else "".
[[nodiscard]] std::string TagOption(const WalkedRecord& record);

}  // namespace tavik
