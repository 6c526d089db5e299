// The four commands of the archive tool, callable from main() and from the
// tests. Each returns the process exit code and writes its report to `out`
// and its warnings to `err`; bad input throws ResError.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "assets/TavikArchive.h"
#include "tools/tavikres/ResManifest.h"

namespace tavik {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBroken = 1;  // check found breaks, or bad input
inline constexpr int kExitUsage = 2;

// Quality of pictures re-encoded from files that are not JPEG streams when
// the manifest names none.
inline constexpr int32_t kDefaultJpegQuality = 90;

// The manifest's name for the slot of a catalogue entry.
[[nodiscard]] SlotName SlotOfEntry(const CatalogueEntry& entry);

// One break found by CheckArchive: Loader breaks are what the loader
// refuses; scene breaks are records the loader takes but the show cannot
// use as it stands (a picture too short to scroll, too few frames, a mesh
// that leaves the depth window).
struct ArchiveBreak {
  bool SceneNeed = false;
  std::string Line;  // "record 3 (dots 1): frame 4: ..."
};
[[nodiscard]] std::vector<ArchiveBreak> CheckArchive(std::span<const uint8_t> bytes);

// Builds the archive bytes a manifest describes (nothing written). notes
// receives remarks for the user (scaling applied, scene needs unmet).
[[nodiscard]] std::vector<uint8_t> BuildArchive(const std::filesystem::path& manifest,
                                                std::vector<std::string>& notes);

int RunPack(const std::filesystem::path& manifest, const std::filesystem::path& archive, std::ostream& out,
            std::ostream& err);
int RunInfo(const std::filesystem::path& archive, std::ostream& out);
int RunCheck(const std::filesystem::path& archive, std::ostream& out);
int RunUnpack(const std::filesystem::path& archive, const std::filesystem::path& folder, std::ostream& out,
              std::ostream& err);

}  // namespace tavik
