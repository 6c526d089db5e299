// What the two archive targets share: the load of the input as an archive
// file, and what a load promises, in either mode, once it has succeeded or
// failed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets/TavikAssets.h"
#include "fuzz/FuzzSupport.h"

namespace tavik::fuzz {

// Counts the loader's progress steps and nothing else.
class StepCounter final : public LoadingProgress {
 public:
  void StepLoading(std::string_view) override { ++FSteps; }
  [[nodiscard]] int32_t Steps() const { return FSteps; }

 private:
  int32_t FSteps = 0;
};

// A refused archive is refused with a record kind and a code the message
// can carry: the file opened (it is in memory), so an open error or a code
// of 0 would be a failure dressed as something else.
inline void CheckRefusal(const LoadFailure& failure) {
  if (!failure.Kind) Broken("an archive in memory failed to open");
  if (failure.Code != kReadPastEndCode && failure.Code != kFormatBreakCode) Broken("a refusal with an unknown code");
  if (failure.Message().empty()) Broken("a refusal without a message");
}

// The archive walker promises to check everything the loader checks but
// the full decode of the pictures (the archive tool's check and pack rely
// on it): an archive it passes loads in either mode unless a picture does
// not decode, and in low-memory mode, where every one of its rules
// applies, an archive that loads passes it.
inline void CheckAgainstWalker(std::span<const uint8_t> archive, const std::optional<LoadFailure>& failure,
                               bool lowMemory) {
  const bool walked = WalkArchive(archive).Ok();
  if (walked && failure && failure->Kind != RecordKind::Jpeg) Broken("the loader refuses an archive the walker passes");
  if (!walked && !failure && lowMemory) Broken("the loader takes an archive the walker refuses");
}

// Loads the input as an archive file through the loader's own file code
// and holds the verdict against the walker's. True when the archive
// loaded; a refusal has been checked by then.
[[nodiscard]] inline bool LoadArchive(TavikAssets& assets, std::span<const uint8_t> archive, bool lowMemory) {
  static MemoryFile file;
  file.Hold(archive);
  assets.ClearPictureSlots();
  StepCounter progress;
  const auto failure = assets.LoadAssets(file.Path(), lowMemory, progress);
  CheckAgainstWalker(archive, failure, lowMemory);
  if (failure) {
    CheckRefusal(*failure);
    return false;
  }
  if (progress.Steps() != kLoadingSteps) Broken("a load that did not step once per picture and dot record");
  return true;
}

// Reads every word of every picture the slots hold, so that a picture whose
// height promises more rows than its memory has shows up under
// AddressSanitizer; and the texture, which the 3D object is drawn with.
inline uint32_t ReadEveryPicture(const TavikAssets& assets) {
  uint32_t sum = 0;
  for (int32_t k = 0; k < kPictureCount; ++k) {
    const TRawPicture* p = assets.Picture(k);
    if (p == nullptr) continue;
    if (p->Bits == nullptr || p->Height < 1) Broken("a picture slot without rows");
    const std::size_t words = static_cast<std::size_t>(kPictureWidth) * static_cast<std::size_t>(p->Height);
    for (std::size_t i = 0; i < words; ++i) sum += p->Bits[i];
  }
  const uint32_t* texture = assets.Texture();
  if (texture == nullptr) Broken("a loaded archive without its texture");
  for (std::size_t i = 0; i < 65536; ++i) sum += texture[i];
  return sum;
}

}  // namespace tavik::fuzz
