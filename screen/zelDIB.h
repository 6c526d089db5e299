// zelDIB: the 32-bit screen buffer every frame is composed in, its
// whole-screen primitives and the present.
//
// Pixel words are 0x00RRGGBB (byte 0 blue, 1 green, 2 red, byte 3 not
// significant), rows top-down with no gap. The scenes, the dot player and the
// polygon filler all draw through Bits; the primitives below start a frame
// (clear, copy, scroll copy, fade towards a picture, shaded copy) and Present
// ends it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tavik {

// The window a finished frame is shown in. The display control implements
// it; tests and the capture program implement it off screen.
class PresentTarget {
 public:
  virtual ~PresentTarget() = default;
  // Prepares the surface frames of this geometry are shown on. Returns 0, or
  // the error code of the failed creation.
  [[nodiscard]] virtual int32_t CreateSurface(int32_t width, int32_t height, int32_t bitCount) = 0;
  // Shows Width x Height words 0x00RRGGBB, top row first, with the top-left
  // pixel at (0, 0) of the client area. False when the copy failed.
  virtual bool PresentFrame(const uint32_t* pixels) = 0;
};

// A modal message box with one text; the platform supplies it.
using ShowMessageFn = std::function<void(std::string_view)>;

// ShadeTable[value][level] as one 64 KB block (byte address value * 256 + level).
// level < 128: value * level / 128; level >= 128: value + (level - 128) * (255 - value) / 128.
extern const uint8_t* const ShadeTable;

// The pixel address of the most recently created screen buffer (null until
// one exists, and null again once that buffer is destroyed). The program
// creates exactly one, so it equals its Bits.
extern uint32_t* ScreenBits;

// Stores Value into ByteCount / 4 consecutive words at Dest; the last
// ByteCount % 4 bytes are left alone.
void FillDWords(uint32_t value, int32_t byteCount, void* dest);

class TzelDIB {
 public:
  // Builds the buffer for the given window (null: an off-screen buffer with no
  // window, whose Present does nothing). On failure ErrorCode is set,
  // "Error on creating DIB screen! Error code: <n>" is shown through
  // showMessage, and Bits stays null. A byte size that overflows 32 bits
  // throws std::overflow_error (nothing catches it).
  TzelDIB(PresentTarget* handle, int32_t width, int32_t height, int32_t bitCount,
          const ShowMessageFn& showMessage);
  ~TzelDIB();
  TzelDIB(const TzelDIB&) = delete;
  TzelDIB& operator=(const TzelDIB&) = delete;

  // The primitives process FDWordCount words of Bits; on a buffer whose
  // creation failed they do nothing.
  void Clear();
  void CopyPicture(const uint32_t* src);
  // Copies the words from src + offset bytes; offset is a whole number of rows.
  void CopyPictureAt(int32_t offset, const uint32_t* src);
  // Moves every colour byte towards the picture's by at most step; byte 3 kept.
  void FadeTowards(uint8_t step, const uint32_t* src);
  // The picture through ShadeTable at level (0 black, 128 itself, 255 near white).
  void CopyShaded(uint8_t level, const uint32_t* src);
  // False when there is no pixel memory or no window, or the copy failed.
  bool Present();

  int32_t ErrorCode = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 0;
  int32_t FByteSize = 0;
  int32_t FDWordCount = 0;
  uint32_t* Bits = nullptr;

 private:
  struct AlignedFree {
    void operator()(uint32_t* p) const;
  };
  std::unique_ptr<uint32_t, AlignedFree> FMemory;
  PresentTarget* FWindow = nullptr;
};

// The pixel kernels behind the primitives, over count words. Each has a plain
// reference twin; the fast versions (SSE2, AVX2, NEON, chosen per processor)
// give bit-identical results, which the tests check.
//
// CopyShaded writes byte 3 of every word as 0 (all kernel sets agree). The
// scenes also run these kernels over a part of the screen, e.g. to show a
// picture shorter than the screen with black below it.
namespace dib {
void FadeTowardsRef(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step);
void FadeFromBlackRef(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step);
void CopyShadedRef(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level);
void FillRef(uint32_t* dst, std::size_t count, uint32_t value);
void FadeTowards(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step);
// What Fill with 0 and then FadeTowards give, in one pass that does not read
// dst: the fades out of and into black.
void FadeFromBlack(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step);
void CopyShaded(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level);
void Fill(uint32_t* dst, std::size_t count, uint32_t value);
// count words from src to dst; the two blocks must not overlap.
void Copy(uint32_t* dst, const uint32_t* src, std::size_t count);
// Name of the kernel set in use ("avx2", "sse2", "neon" or "reference").
const char* KernelName();

// One complete set of kernels. The set in use is the best one the processor
// runs within the routine limit (system/RoutineChoice.h), looked up once.
struct KernelSet {
  const char* Name;
  void (*FadeTowards)(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step);
  void (*FadeFromBlack)(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step);
  void (*CopyShaded)(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level);
  void (*Fill)(uint32_t* dst, std::size_t count, uint32_t value);
};
// Every set this processor can run, the reference set first, so the tests
// can hold each one against the reference.
std::span<const KernelSet> SupportedKernelSets();
}  // namespace dib

}  // namespace tavik
