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

#include "tools/tavikres/ResCodec.h"

namespace tavik {

inline constexpr int kExitOk = 0;
inline constexpr int kExitBroken = 1;  // check found breaks, or bad input
inline constexpr int kExitUsage = 2;

// Every break of an archive, in record order.
[[nodiscard]] std::vector<ArchiveBreak> CheckArchive(std::span<const uint8_t> bytes);

// Builds the archive bytes a manifest describes (nothing written). notes
// receives remarks for the user (scaling applied, scene needs unmet).
[[nodiscard]] std::vector<uint8_t> BuildArchive(const std::filesystem::path& manifest,
                                                std::vector<std::string>& notes);

int RunPack(const std::filesystem::path& manifest, const std::filesystem::path& archive, std::ostream& out,
            std::ostream& err);
int RunInfo(const std::filesystem::path& archive, std::ostream& out);
int RunCheck(const std::filesystem::path& archive, std::ostream& out);
// Lists what the show needs of every slot's record, one line a record.
int RunNeeds(std::ostream& out);
int RunUnpack(const std::filesystem::path& archive, const std::filesystem::path& folder, std::ostream& out,
              std::ostream& err);

}  // namespace tavik
