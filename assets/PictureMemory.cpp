#include "assets/PictureMemory.h"

#include <algorithm>
#include <new>

#ifdef TAVIK_PICTURE_MAPPINGS
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif
#endif

namespace tavik {

#ifdef TAVIK_PICTURE_MAPPINGS

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// One mapping holds the default show's 29 pictures (46 MB) with room to
// spare; a larger archive takes a second one.
constexpr std::size_t kMappingBytes = std::size_t{64} << 20;
// Each picture starts on a cache line.
constexpr std::size_t kAlignment = 64;

constexpr std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

#ifdef _WIN32

void* MapAligned(std::size_t bytes) {
  void* base = ::VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (base == nullptr) throw std::bad_alloc();
  return base;
}

void Unmap(void* base, std::size_t) { (void)::VirtualFree(base, 0, MEM_RELEASE); }

#else

// A mapping of `bytes` (a multiple of kHugePage) that starts on a 2 MiB
// boundary, so that every 2 MiB of it can be one huge page: a larger one is
// asked for and the ragged ends are given back.
void* MapAligned(std::size_t bytes) {
  const std::size_t asked = bytes + kHugePage;
  void* raw = ::mmap(nullptr, asked, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = RoundUp(start, kHugePage);
  if (aligned > start) ::munmap(raw, aligned - start);
  if (const std::size_t tail = start + asked - (aligned + bytes); tail > 0) {
    ::munmap(reinterpret_cast<void*>(aligned + bytes), tail);
  }
  void* base = reinterpret_cast<void*>(aligned);
  // Only advice: where the system does not give huge pages, 4 KiB pages
  // serve as before.
  (void)::madvise(base, bytes, MADV_HUGEPAGE);
  return base;
}

void Unmap(void* base, std::size_t bytes) { ::munmap(base, bytes); }

#endif

}  // namespace

PictureMemory::~PictureMemory() {
  for (const Mapping& m : FMappings) Unmap(m.Base, m.Bytes);
}

uint32_t* PictureMemory::Allocate(std::size_t words) {
  const std::size_t bytes = RoundUp(words * sizeof(uint32_t), kAlignment);
  if (FMappings.empty() || FMappings.back().Bytes - FUsed < bytes) {
    const std::size_t mappingBytes = std::max(kMappingBytes, RoundUp(bytes, kHugePage));
    FMappings.reserve(FMappings.size() + 1);
    FMappings.push_back(Mapping{MapAligned(mappingBytes), mappingBytes});
    FUsed = 0;
  }
  auto* bits = reinterpret_cast<uint32_t*>(static_cast<std::byte*>(FMappings.back().Base) + FUsed);
  FUsed += bytes;
  return bits;
}

#else

PictureMemory::~PictureMemory() = default;

uint32_t* PictureMemory::Allocate(std::size_t words) {
  FBlocks.emplace_back(new uint32_t[words]);
  return FBlocks.back().get();
}

#endif

}  // namespace tavik
