// zelDIB: the screen buffer, the shade table and FillDWords.
#include "screen/zelDIB.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

namespace tavik {

namespace {

// Error codes of a failed creation that do not come from the window surface
// (the C library's numbers for them).
constexpr int32_t kErrorOutOfMemory = 12;
constexpr int32_t kErrorInvalidGeometry = 22;

// The pixel memory is aligned to a cache line so that no vector load or
// store of the kernels is split between two lines more than it must be.
constexpr std::size_t kPixelAlignment = 64;

using ShadeBlock = std::array<uint8_t, 256 * 256>;

// Built the incremental way: a 16-bit accumulator per value whose high byte
// is the entry. Below level 128 it starts at 0 and grows by 2v per level
// (high byte = v * l / 128); from 128 it starts at v * 256 and grows by
// 2 * (255 - v) (high byte = v + (l - 128) * (255 - v) / 128). The
// accumulator never passes 65280, so it never wraps. Level 255 therefore
// stops short of white: 253 for v = 0, 254 for v = 200.
constexpr ShadeBlock BuildShadeTable() {
  ShadeBlock table{};
  for (int v = 0; v < 256; ++v) {
    uint16_t dark = 0;
    uint16_t light = static_cast<uint16_t>(v * 256);
    for (int l = 0; l < 128; ++l) {
      table[v * 256 + l] = static_cast<uint8_t>(dark >> 8);
      table[v * 256 + 128 + l] = static_cast<uint8_t>(light >> 8);
      dark = static_cast<uint16_t>(dark + 2 * v);
      light = static_cast<uint16_t>(light + 2 * (255 - v));
    }
  }
  return table;
}

constexpr ShadeBlock kShadeTable = BuildShadeTable();
static_assert(kShadeTable[100 * 256 + 64] == 50 && kShadeTable[255 * 256 + 127] == 253 &&
              kShadeTable[0 * 256 + 255] == 253 && kShadeTable[200 * 256 + 255] == 254 &&
              kShadeTable[255 * 256 + 255] == 255 && kShadeTable[77 * 256 + 128] == 77);

}  // namespace

constinit const uint8_t* const ShadeTable = kShadeTable.data();

constinit uint32_t* ScreenBits = nullptr;

void FillDWords(uint32_t value, int32_t byteCount, void* dest) {
  // A negative count writes nothing; the bytes past the last whole word are
  // left alone.
  if (byteCount <= 0) return;
  dib::Fill(static_cast<uint32_t*>(dest), static_cast<std::size_t>(byteCount) / 4, value);
}

void TzelDIB::AlignedFree::operator()(uint32_t* p) const { ::operator delete(p, std::align_val_t{kPixelAlignment}); }

TzelDIB::TzelDIB(PresentTarget* handle, int32_t width, int32_t height, int32_t bitCount,
                 const ShowMessageFn& showMessage)
    : Width(width), Height(height), BitCount(bitCount), FWindow(handle) {
  int32_t pixelCount = 0;
  if (__builtin_mul_overflow(width, height, &pixelCount) ||
      __builtin_mul_overflow(pixelCount, bitCount / 8, &FByteSize)) {
    throw std::overflow_error("screen buffer byte size overflows 32 bits");
  }
  // A negative geometry has no memory to give; it fails like any other
  // creation instead of turning into a huge word count. Each dimension is
  // tested on its own: two negatives multiply into a plausible size.
  const bool validGeometry = width >= 0 && height >= 0 && bitCount >= 0;
  FDWordCount = validGeometry ? FByteSize / 4 : 0;

  if (!validGeometry) {
    ErrorCode = kErrorInvalidGeometry;
  } else {
    // A whole number of alignment units, and at least one. The aligned
    // operator new rather than aligned_alloc, which Windows' C library lacks.
    const std::size_t bytes =
        (std::max<std::size_t>(static_cast<std::size_t>(FByteSize), 1) + kPixelAlignment - 1) &
        ~(kPixelAlignment - 1);
    FMemory.reset(
        static_cast<uint32_t*>(::operator new(bytes, std::align_val_t{kPixelAlignment}, std::nothrow)));
    if (!FMemory) {
      ErrorCode = kErrorOutOfMemory;
    } else if (FWindow != nullptr) {
      ErrorCode = FWindow->CreateSurface(width, height, bitCount);
    }
  }

  if (ErrorCode != 0) {
    FMemory.reset();
    if (showMessage) {
      showMessage("Error on creating DIB screen! Error code: " + std::to_string(ErrorCode));
    }
    return;
  }
  Bits = FMemory.get();
  ScreenBits = Bits;
}

TzelDIB::~TzelDIB() {
  // Nothing may keep drawing into memory that is about to be freed.
  if (ScreenBits == Bits) ScreenBits = nullptr;
}

// The primitives work on the flat run of FDWordCount words. A buffer whose
// creation failed has no memory, and they leave it alone.

void TzelDIB::Clear() {
  if (Bits != nullptr) dib::Fill(Bits, static_cast<std::size_t>(FDWordCount), 0);
}

void TzelDIB::CopyPicture(const uint32_t* src) {
  if (Bits != nullptr) dib::Copy(Bits, src, static_cast<std::size_t>(FDWordCount));
}

void TzelDIB::CopyPictureAt(int32_t offset, const uint32_t* src) {
  if (Bits == nullptr) return;
  // The offset is in bytes; callers pass whole rows, so the source stays
  // word-aligned, but the byte copy does not depend on it.
  const auto* from = reinterpret_cast<const unsigned char*>(src) + offset;
  std::memcpy(Bits, from, static_cast<std::size_t>(FDWordCount) * sizeof(uint32_t));
}

void TzelDIB::FadeTowards(uint8_t step, const uint32_t* src) {
  if (Bits != nullptr) dib::FadeTowards(Bits, src, static_cast<std::size_t>(FDWordCount), step);
}

void TzelDIB::CopyShaded(uint8_t level, const uint32_t* src) {
  if (Bits != nullptr) dib::CopyShaded(Bits, src, static_cast<std::size_t>(FDWordCount), level);
}

bool TzelDIB::Present() {
  if (Bits == nullptr || FWindow == nullptr) return false;
  return FWindow->PresentFrame(Bits);
}

}  // namespace tavik
