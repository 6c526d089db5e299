// Memory for the pictures decoded at load in normal mode: some 46 MB that
// lives exactly as long as the assets and is never given back piece by
// piece.
//
// Asked for picture by picture, each 1.2 MB picture is a mapping of its own
// that the kernel fills in 4 KiB page by page as the decoder first writes
// it: about 11,000 page faults for the default archive, which on this kind
// of machine cost more than decoding the pictures. Here the pictures are
// carved, in the order they are asked for, out of a few large mappings that
// the kernel is asked to back with 2 MiB pages (transparent huge pages,
// where the system enables them for programs that ask): about twenty faults.
// Nothing is resident before it is written, so the unused tail of a mapping
// costs address space only. On Windows the mappings are committed virtual
// memory, which is likewise given page by page as it is first written;
// large pages there need a privilege a program started by a user lacks, so
// the pages stay 4 KiB.
//
// Builds under AddressSanitizer take one heap block per picture instead, so
// an overrun of one picture is still caught at its end; so do systems
// without anonymous mappings (WebAssembly), where there is nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tavik {

class PictureMemory {
 public:
  PictureMemory() = default;
  ~PictureMemory();
  PictureMemory(const PictureMemory&) = delete;
  PictureMemory& operator=(const PictureMemory&) = delete;

  // `words` uninitialised words, valid until this memory is destroyed.
  // Throws std::bad_alloc when the system has no more.
  [[nodiscard]] uint32_t* Allocate(std::size_t words);

 private:
  struct Mapping {
    void* Base = nullptr;
    std::size_t Bytes = 0;
  };
  std::vector<Mapping> FMappings;
  std::size_t FUsed = 0;  // bytes handed out of the last mapping
  std::vector<std::unique_ptr<uint32_t[]>> FBlocks;
};

}  // namespace tavik
