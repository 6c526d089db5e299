#include "assets/PictureMemory.h"

#include <algorithm>
#include <new>

#include "system/System.h"

namespace tavik {

namespace {

// AddressSanitizer sees an overrun only at the end of a block it allocated.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMappings = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMappings = false;
#else
constexpr bool kMappings = true;
#endif
#else
constexpr bool kMappings = true;
#endif

// One mapping holds the default show's 29 pictures (46 MB) with room to
// spare; a larger archive takes a second one.
constexpr std::size_t kMappingBytes = std::size_t{64} << 20;
// Each picture starts on a cache line.
constexpr std::size_t kAlignment = 64;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

PictureMemory::~PictureMemory() {
  for (const Mapping& m : FMappings) sys::UnmapLargePages(m.Base, m.Bytes);
}

uint32_t* PictureMemory::Allocate(std::size_t words) {
  const std::size_t bytes = RoundUp(words * sizeof(uint32_t), kAlignment);
  if (kMappings && (FMappings.empty() || FMappings.back().Bytes - FUsed < bytes)) {
    const std::size_t mappingBytes = std::max(kMappingBytes, RoundUp(bytes, sys::kLargePageBytes));
    FMappings.reserve(FMappings.size() + 1);
    if (void* base = sys::MapLargePages(mappingBytes)) {
      FMappings.push_back(Mapping{base, mappingBytes});
      FUsed = 0;
    }
  }
  if (!FMappings.empty() && FMappings.back().Bytes - FUsed >= bytes) {
    auto* bits = reinterpret_cast<uint32_t*>(static_cast<std::byte*>(FMappings.back().Base) + FUsed);
    FUsed += bytes;
    return bits;
  }
  FBlocks.emplace_back(new uint32_t[words]);
  return FBlocks.back().get();
}

}  // namespace tavik
