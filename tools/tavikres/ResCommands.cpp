/*
 * Carries out the archive tool's commands by walking the records or the catalogue and leaving the
 * work on each record to the codec of its kind. Packing goes from manifest lines through the
 * codecs to one run of bytes, which must pass CheckArchive before it is written to disk. The
 * reading commands load the whole archive, let WalkArchive delimit its records, and then describe,
 * check or unpack them.
 */
#include "tools/tavikres/ResCommands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <new>
#include <system_error>

#include "tools/tavikres/ResError.h"
#include "tools/tavikres/ResImage.h"

namespace tavik {

namespace {

constexpr const char* kManifestName = "manifest.txt";

// Steps count from 1 while the catalogue is indexed from 0, so step 3 is entry 2. The result
// refers to rec and the bytes without owning them, so both must outlive it.
WalkedRecord Walked(const RecordInfo& rec, std::span<const uint8_t> bytes) {
  return {kCatalogue[static_cast<size_t>(rec.Step - 1)], rec, bytes};
}

}  // namespace

std::vector<ArchiveBreak> CheckArchive(std::span<const uint8_t> bytes) {
  std::vector<ArchiveBreak> breaks;
  const ArchiveWalk walk = WalkArchive(bytes);
  for (const RecordInfo& rec : walk.Records) {
    const WalkedRecord record = Walked(rec, bytes);
    const std::string label = RecordLabel(record.Entry);
    for (const std::string& problem : rec.Problems) breaks.push_back({false, label + ": " + problem});
    // A codec's Check expects a record without problems, so a broken one is reported by its
    // problems alone and its notes are dropped.
    if (!rec.Problems.empty()) continue;
    for (const std::string& note : rec.Notes) breaks.push_back({true, label + ": " + note});
    if (auto found = CodecOf(record.Entry.Kind).Check(record)) {
      breaks.push_back({found->SceneNeed, label + ": " + found->Line});
    }
  }
  // Walked records match the catalogue from its start, so if the walk delivered 3 records, the
  // entries from index 3 on are reported missing.
  for (size_t i = walk.Records.size(); i < kCatalogue.size(); ++i) {
    breaks.push_back(
        {false, RecordLabel(kCatalogue[i]) + ": missing, the archive ends at byte " + std::to_string(bytes.size())});
  }
  return breaks;
}

// Records are laid down in catalogue order, whatever the order of the manifest's lines. The result
// has no loader breaks; unmet scene needs are let through as warnings in notes.
std::vector<uint8_t> BuildArchive(const std::filesystem::path& manifest, std::vector<std::string>& notes) {
  const std::vector<uint8_t> text = ReadFileBytes(manifest);
  const std::vector<ManifestLine> lines =
      ParseManifest(std::string(text.begin(), text.end()), manifest.parent_path(), manifest.string());
  // Gathered over the whole loop so that one error can name every slot without a line. A codec
  // failure on an earlier or later slot is thrown first.
  std::vector<std::string> missing;
  std::vector<uint8_t> archive;
  for (const CatalogueEntry& entry : kCatalogue) {
    const SlotName slot = SlotOfEntry(entry);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const ManifestLine& l) { return l.Slot == slot; });
    if (line == lines.end()) {
      missing.push_back(FormatSlotName(slot));
      continue;
    }
    // Running out of memory says nothing about a manifest line, so it passes through unchanged;
    // other exceptions are rethrown with the line number and slot in front.
    try {
      const std::vector<uint8_t> record = CodecOf(entry.Kind).Pack(entry, *line, notes);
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
  // The finished bytes get the same check as an archive read from disk. Loader breaks are
  // collected so the refusal lists them all at once.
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
  // Reached only if BuildArchive did not throw, so a refused manifest leaves an existing archive
  // file as it was.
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
    const WalkedRecord record = Walked(rec, bytes);
    char head[96];
    std::snprintf(head, sizeof head, "%4d %-12s %-9s %8" PRId64 "  ", rec.Step,
                  FormatSlotName(SlotOfEntry(record.Entry)).c_str(),
                  std::string(RecordKindName(record.Entry.Kind)).c_str(), rec.Offset);
    // Describe is called for records with problems too, so a codec must not assume here that the
    // payload is whole.
    std::string details = CodecOf(record.Entry.Kind).Describe(record);
    if (!rec.Problems.empty()) details += "  [breaks the format: see check]";
    out << head << details << '\n';
  }
  // With fewer records the walk stopped early, and what follows the last one cannot be called
  // trailing bytes.
  if (walk.Records.size() == kCatalogue.size()) {
    out << "bytes after the last record: " << walk.TrailingBytes << '\n';
  }
  return kExitOk;
}

int RunCheck(const std::filesystem::path& archive, std::ostream& out) {
  const std::vector<uint8_t> bytes = ReadFileBytes(archive);
  const std::vector<ArchiveBreak> breaks = CheckArchive(bytes);
  for (const ArchiveBreak& b : breaks) out << b.Line << '\n';
  // An unmet scene need alone is enough for kExitBroken, although pack accepts the same archive
  // with a warning.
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
  // Unpacking is all or nothing: if the walk stopped early, the error names the last record it
  // returned and that record's first problem, and no folder or file has been created yet.
  if (walk.Records.size() < kCatalogue.size()) {
    const RecordInfo& last = walk.Records.back();
    const std::string problem = last.Problems.empty() ? std::string("cannot be read") : last.Problems.front();
    throw ResError(archive.string() + ": cannot unpack: " +
                   RecordLabel(kCatalogue[static_cast<size_t>(last.Step - 1)]) + ": " + problem);
  }
  // Made up front because the codecs write their files below these folders. A folder that already
  // exists is not an error.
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
    const WalkedRecord record = Walked(rec, bytes);
    // Problems do not stop the unpacking as long as every record was delimited; the flag only
    // leads to one warning at the end.
    brokenRecords = brokenRecords || !rec.Problems.empty();
    const UnpackedFile written = CodecOf(record.Entry.Kind).Unpack(record, folder);
    // The file name is quoted as a single token, while Options is appended as it is because it
    // brings its own leading space.
    manifest += FormatSlotName(SlotOfEntry(record.Entry)) + " " + QuoteManifestToken(written.File) + written.Options +
                "\n";
  }
  // Written after all record files, so if a codec throws, no manifest is written that names files
  // never made.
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

// Needs no archive: the answers come from the catalogue and the codecs alone.
int RunNeeds(std::ostream& out) {
  for (const CatalogueEntry& entry : kCatalogue) {
    out << RecordLabel(entry) << ": " << CodecOf(entry.Kind).Needs(entry) << "\n";
  }
  return kExitOk;
}

}  // namespace tavik
