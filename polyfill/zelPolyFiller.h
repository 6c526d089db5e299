// zelPolyFiller: draws screen-space triangles into a 32-bit pixel buffer, one
// triangle per call, with no depth buffer (a later triangle simply overwrites
// an earlier one, so the caller hands faces over far to near).
//
// Usage: build the row tables and the clip rectangle once (BuildRowTables,
// SetPolyClip), point the filler at the pixels (SetPolyScreen), then for each
// triangle copy a whole TPolyTriangle into PolyTriangle and call its FillProc
// (or hand up to 64 triangles of the texture mode to FillTriTextureBatch at
// once, which draws them in the same order with the same pixels).
// The fill-mode entry point picks two span fillers, one for triangles inside
// the clip rectangle and one for triangles that need clipping, and runs the
// scan converter, which sorts the corners by row, sets up the edges in 16.16
// fixed point and calls the chosen span filler once per row.
//
// All of the filler's state lives in one TPolyFiller; nothing is allocated per
// triangle. Not re-entrant: one thread draws through one filler at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavik {

// Signed 16.16 fixed point: integer part in the upper 16 bits.
using fixed16_t = int32_t;
inline constexpr int kFracBits = 16;
inline constexpr fixed16_t kOne = 1 << kFracBits;

// Sums, differences and products that may wrap, taken through uint32_t: the
// filler's and the engine's per-frame arithmetic is 32-bit two's complement,
// and out-of-range input must give wrong pixels, not undefined behaviour.
[[nodiscard]] constexpr int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
[[nodiscard]] constexpr int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
[[nodiscard]] constexpr int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

// One corner of a triangle: eight signed 32-bit words.
struct TPolyVertex {
  int32_t X = 0;          // screen column
  int32_t Y = 0;          // screen row
  int32_t Z = 0;          // depth; carried for the engine, never read here
  int32_t U = 0;          // texel column
  int32_t V = 0;          // texel row
  int32_t Shade = 0;      // 0..255, read by the shaded mode only
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
};
static_assert(sizeof(TPolyVertex) == 32);
static_assert(offsetof(TPolyVertex, X) == 0 && offsetof(TPolyVertex, Y) == 4 &&
              offsetof(TPolyVertex, Z) == 8 && offsetof(TPolyVertex, U) == 12 &&
              offsetof(TPolyVertex, V) == 16 && offsetof(TPolyVertex, Shade) == 20 &&
              offsetof(TPolyVertex, Reserved1) == 24 && offsetof(TPolyVertex, Reserved2) == 28);

class TPolyFiller;

// A fill-mode entry point: reads the filler's PolyTriangle and draws it.
using FillProc = void (*)(TPolyFiller&);
// A span filler: draws row y between the current edges, then advances them.
using SpanProcFn = void (*)(TPolyFiller&, int32_t y);

// The filler's input record. With 32-bit addresses it is 27 consecutive
// words (108 bytes): three corners, the texture address, the tag and the
// entry point. On x86-64 the two addresses are 8 bytes each, so Texture takes
// two words and FillProc is padded to an 8-byte boundary (120 bytes in all);
// the field order and the 32-byte corners are what other code relies on, and
// those are pinned below. The record is only ever copied whole in memory,
// never read from a file.
struct TPolyTriangle {
  std::array<TPolyVertex, 3> Corners{};  // in any order
  // 256 x 256 texels for the wrapping modes; a picture with the screen's
  // row length for FillTriPicture.
  const uint32_t* Texture = nullptr;
  int32_t Tag = 0;                         // 0 from the engine; never read here
  tavik::FillProc FillProc = nullptr;      // the engine calls through it
};
static_assert(offsetof(TPolyTriangle, Corners) == 0);
static_assert(offsetof(TPolyTriangle, Texture) == 3 * sizeof(TPolyVertex));
static_assert(offsetof(TPolyTriangle, Tag) == offsetof(TPolyTriangle, Texture) + sizeof(void*));
static_assert(offsetof(TPolyTriangle, FillProc) > offsetof(TPolyTriangle, Tag));
static_assert(sizeof(void*) != 4 || sizeof(TPolyTriangle) == 108);

// One edge of the triangle being scanned: current values and per-row steps,
// all 16.16. S (the shade) is carried only by the shaded mode and stays 0
// otherwise.
struct TPolyEdge {
  fixed16_t X = 0, U = 0, V = 0, S = 0;
  fixed16_t DX = 0, DU = 0, DV = 0, DS = 0;
};

namespace polyfill {

// Up to 64 triangles of the texture mode, triangle i's corner k at [k][i]:
// what a batched fill reads in place of PolyTriangle records.
struct TTriangleBatch {
  static constexpr int32_t kCapacity = 64;
  alignas(32) std::array<std::array<int32_t, kCapacity>, 3> X{}, Y{}, U{}, V{};
  int32_t Count = 0;  // triangles 0..Count-1, painted in that order
};

// One row of eight triangles as the batched fill sets it up: where each
// lane's span starts (a byte offset from PolyScreen) and how many pixels it
// has after clipping (0 or less: none), its first four texels, lane by lane
// in the order 0, 4, 1, 5, 2, 6, 3, 7, and for longer spans the texture
// coordinates of the fifth pixel and the steps, in the span loop's
// exchanged form.
struct alignas(32) TLaneRow {
  static constexpr int kTexels = 4;
  std::array<int32_t, 8> Offset, Width;
  std::array<uint32_t, 8> NextU, NextV, DU, DV;
  std::array<uint32_t, 8 * kTexels> Texels;
};

}  // namespace polyfill

// The row tables hold at least this many rows; taller displays grow them.
inline constexpr int32_t kMinRowTableRows = 768;

class TPolyFiller {
 public:
  TPolyFiller();

  // ScreenRowOffset[i] := i * Pitch and TextureRowOffset[i] := i * TexWidth *
  // (BitCount div 8) for i in 0..Rows-1, with overflow detection (throws
  // std::overflow_error). Rows <= 0 does nothing.
  void BuildRowTables(int32_t texWidth, int32_t rows, int32_t bitCount, int32_t pitch);
  // Inclusive clip limits.
  void SetPolyClip(int32_t top, int32_t bottom, int32_t left, int32_t right);
  void SetPolyScreen(uint32_t* screen) { PolyScreen = screen; }
  void SetPolyTexture(const uint32_t* texture) { PolyTexture = texture; }

  // The input record of the next triangle.
  TPolyTriangle PolyTriangle{};

  uint32_t* PolyScreen = nullptr;          // top-left pixel of the target
  const uint32_t* PolyTexture = nullptr;   // texels of the triangle being drawn

  int32_t PolyClipTop = 0;
  int32_t PolyClipBottom = 199;
  int32_t PolyClipLeft = 0;
  int32_t PolyClipRight = 319;

  uint8_t PolyFadeStep = 50;   // per-draw step of the fading mode
  int32_t PolyShadeBias = 50;  // shade offset of the shaded mode

  // Byte offset of each screen row from PolyScreen (at least 768 rows).
  std::vector<int32_t> ScreenRowOffset;
  // Byte offset of each row of a picture texture, indexed by the low 16 bits
  // of the texel row: 65536 entries, so a texel row that strays off the
  // picture reads a wrong row of memory at worst, never outside this table.
  std::vector<int32_t> TextureRowOffset;

  // Span fillers of the current mode for unclipped and clipped triangles.
  SpanProcFn SpanProc = nullptr;
  SpanProcFn ClipSpanProc = nullptr;

  // Scan state, rebuilt for every triangle.
  TPolyTriangle Work{};      // working copy whose corners get sorted
  uint8_t NeedsClip = 0;     // the triangle touches or crosses the clip edges
  TPolyEdge Left{};
  TPolyEdge Right{};

  // Scratch of the batched fill: each triangle's set-up, and a record per
  // row of eight triangles; grown when a taller batch comes, never shrunk.
  std::vector<int32_t> LaneFaces;
  std::vector<polyfill::TLaneRow> LaneRows;
};

// Fill-mode entry points. Each stores its two span fillers and runs its scan
// converter on PolyTriangle; FillTriNone returns at once.
void FillTriTexture(TPolyFiller& f);
void FillTriFade(TPolyFiller& f);
void FillTriPicture(TPolyFiller& f);
void FillTriShade(TPolyFiller& f);
void FillTriNone(TPolyFiller& f);
// The texture mode for a batch of up to 64 triangles (FillSet::TextureBatch
// of the set the entry points use).
void FillTriTextureBatch(TPolyFiller& f, const uint32_t* texture, const polyfill::TTriangleBatch& lanes);

// Scan converters: X, U and V interpolated (ScanTriangle), and S as well
// (ScanTriangleShaded).
void ScanTriangle(TPolyFiller& f);
void ScanTriangleShaded(TPolyFiller& f);

// True when any corner of Work lies above, below, on or beyond the left or
// right clip limit (columns count as "outside" already when equal to a limit).
[[nodiscard]] bool TriangleNeedsClip(const TPolyFiller& f);

// Span fillers. The unclipped ones test nothing per pixel; the clipped ones
// skip rows above the clip rectangle and cut the span once before the loop.
// Every call advances both edges by one row, also when nothing is drawn.
void SpanTexture(TPolyFiller& f, int32_t y);
void SpanTextureClip(TPolyFiller& f, int32_t y);
void SpanFade(TPolyFiller& f, int32_t y);
void SpanFadeClip(TPolyFiller& f, int32_t y);
void SpanPicture(TPolyFiller& f, int32_t y);
void SpanPictureClip(TPolyFiller& f, int32_t y);
void SpanShade(TPolyFiller& f, int32_t y);

namespace polyfill {

// The span loops keep u, v and s with their 16-bit halves exchanged (integer
// part low, fraction high) so the integer part is an index without a shift.
[[nodiscard]] constexpr uint32_t Exchange(uint32_t value) {
  return (value << 16) | (value >> 16);
}

// One step in the exchanged form: add, then add the carry out of bit 31 back
// in. Because the integer halves sit below the fractions, a carry out of the
// integer addition lands in the fraction: the result is the 16.16 sum (integer
// part modulo 65536) plus 1/65536 whenever the two integer parts, read as
// unsigned 16-bit numbers, and the fraction carry together reach 65536 - with
// a step between -1 and 0 that is at every pixel whose running integer part is
// 1 or more. The drawn texels depend on this, so it is kept as it is.
[[nodiscard]] constexpr uint32_t ExchangedStep(uint32_t value, uint32_t step) {
  const uint32_t sum = value + step;
  return sum + static_cast<uint32_t>(sum < value);
}

// Reference twin of ExchangedStep on the ordinary 16.16 form, written from the
// rule in words rather than from the carry trick; the tests compare the two.
[[nodiscard]] uint32_t ExchangedStepRef16(uint32_t value16, uint32_t step16);

// One pixel of the fading span: bytes 0..2 of d moved towards the texel's by
// at most step, never past it, byte 3 of d kept. It is the screen's
// whole-screen fade applied to one word, so FadePixelRef is that fade's
// reference loop (dib::FadeTowardsRef) over a single word; FadePixel is the
// same rule as one clamp of the texel into [d - step, d + step] on four bytes
// at once (SSE2), which the tests check against the reference for every byte
// pair and step.
[[nodiscard]] uint32_t FadePixelRef(uint32_t d, uint32_t texel, uint32_t step);
[[nodiscard]] uint32_t FadePixel(uint32_t d, uint32_t texel, uint32_t step);

// n / d truncated towards zero, as the integer division gives it, for d != 0
// and any n and d of at most 53 bits (but not -2^31 / -1 into 32 bits): the
// quotient is taken in double, which rounds it correctly, and a quotient that
// is not a whole number lies at least 1/|d| from one, more than the rounding
// can move it, so truncating the double is exact. One form serves the 32-bit
// and the wider divisors of the edges, so the fast scan needs no jump there.
[[nodiscard]] inline int32_t DivideTruncating(int32_t n, int64_t d) {
  return static_cast<int32_t>(static_cast<double>(n) / static_cast<double>(d));
}

// One complete set of fill-mode routines, each drawing PolyTriangle as an
// entry point does (the entry points store the mode's span fillers first,
// whichever set draws). The reference set stores them too and runs the scan
// converter through them, one call a row; the fused set
// draws the same pixels with the span frames inlined into the scan loop and
// the edges in registers, and sets NeedsClip but not Work, Left and Right;
// the fused+avx2 set (where the processor has AVX2) also draws long runs of
// the copying, fading and shaded pixels eight at a time. The entry points
// use the best set this processor runs within the routine limit
// (system/RoutineChoice.h). Either way the texture must not overlap the
// target pixels.
// TextureBatch draws the triangles of a TTriangleBatch with the texture mode
// and the given texels, one after the other, each exactly as Texture draws it
// from a PolyTriangle with those corners; NeedsClip is left as the last one
// sets it. The reference and fused sets run their Texture per triangle; the
// fused+avx2 set sets up eight triangles at a time and steps their edges row
// by row in the eight lanes of one register, then paints the spans triangle
// by triangle, in order.
using BatchProc = void (*)(TPolyFiller&, const uint32_t* texture, const TTriangleBatch&);
struct FillSet {
  const char* Name;
  FillProc Texture;
  FillProc Fade;
  FillProc Picture;
  FillProc Shade;
  BatchProc TextureBatch;
};
// Every set, the reference first, so the tests can hold each against it.
[[nodiscard]] std::span<const FillSet> SupportedFillSets();
// Name of the set the entry points use.
[[nodiscard]] const char* FillSetName();

}  // namespace polyfill

}  // namespace tavik
