#include "polyfill/zelPolyFiller.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "screen/zelDIB.h"

#include "system/RoutineChoice.h"

// The fading pixel uses SSE2 where every processor of the build has it
// (x86-64, and WebAssembly built with its 128-bit vectors).
#if defined(__SSE2__)
#define TAVIK_FADE_SSE2 1
#include <emmintrin.h>
#else
#define TAVIK_FADE_SSE2 0
#endif

// Long spans and batches of faces run eight at a time with AVX2 where the
// processor has it.
#if defined(__x86_64__)
#define TAVIK_SPAN_AVX2 1
#include <immintrin.h>
#else
#define TAVIK_SPAN_AVX2 0
#endif

namespace tavik {

namespace {

// value * 65536, low 32 bits kept.
constexpr int32_t ToFixed(int32_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) << kFracBits);
}

int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("row table offset overflows 32 bits");
  return r;
}

// What a row needs of the filler, copied out of it: the pixel stores may
// alias the filler's words, and values held in locals need no reload after
// each store.
struct TTarget {
  uint32_t* screen;
  const int32_t* rowOffset;
  int32_t clipTop, clipLeft, clipRight;

  explicit TTarget(const TPolyFiller& f)
      : screen(f.PolyScreen), rowOffset(f.ScreenRowOffset.data()), clipTop(f.PolyClipTop),
        clipLeft(f.PolyClipLeft), clipRight(f.PolyClipRight) {}
  uint32_t* Row(int32_t y) const {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(screen) + rowOffset[static_cast<size_t>(y)]);
  }
};

// Every call of a span filler ends here, drawn or not.
inline void AdvanceEdges(TPolyFiller& f) {
  for (TPolyEdge* e : {&f.Left, &f.Right}) {
    e->X = WrapAdd(e->X, e->DX);
    e->U = WrapAdd(e->U, e->DU);
    e->V = WrapAdd(e->V, e->DV);
    e->S = WrapAdd(e->S, e->DS);
  }
}

// n calls of AdvanceEdges at once: the wrapping sums only depend on n modulo
// 2^32.
void AdvanceEdgesBy(TPolyFiller& f, int64_t n) {
  const auto rows = static_cast<int32_t>(static_cast<uint32_t>(n));
  for (TPolyEdge* e : {&f.Left, &f.Right}) {
    e->X = WrapAdd(e->X, WrapMul(e->DX, rows));
    e->U = WrapAdd(e->U, WrapMul(e->DU, rows));
    e->V = WrapAdd(e->V, WrapMul(e->DV, rows));
    e->S = WrapAdd(e->S, WrapMul(e->DS, rows));
  }
}

// ---- pixel operations -------------------------------------------------------
// u, v and s arrive exchanged (integer part in the low 16 bits). kUsesShade
// tells the span whether s is worth stepping at all, kVectorises whether long
// runs of the pixel are worth doing eight at a time (read only where the
// AVX2 spans are built).

struct TexturePixel {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = true;
  const uint32_t* tex;
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    *dest = tex[((v & 255u) << 8) | (u & 255u)];
  }
};

#if TAVIK_FADE_SSE2
// Moving d towards t by at most s, never past t, is clamping t into
// [d - s, d + s]; the saturating ends change nothing because t itself lies
// in 0..255. Byte 3 gets a step of 0, which pins it to d.
struct FadeOp {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = true;
  const uint32_t* tex;
  __m128i step;
  explicit FadeOp(const uint32_t* t, uint32_t s)
      : tex(t), step(_mm_cvtsi32_si128(static_cast<int>(s * 0x010101u))) {}
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    const __m128i t = _mm_cvtsi32_si128(static_cast<int>(tex[((v & 255u) << 8) | (u & 255u)]));
    const __m128i d = _mm_cvtsi32_si128(static_cast<int>(*dest));
    const __m128i r = _mm_min_epu8(_mm_max_epu8(t, _mm_subs_epu8(d, step)), _mm_adds_epu8(d, step));
    *dest = static_cast<uint32_t>(_mm_cvtsi128_si32(r));
  }
};
#else
struct FadeOp {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = true;
  const uint32_t* tex;
  uint32_t step;
  FadeOp(const uint32_t* t, uint32_t s) : tex(t), step(s) {}
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    *dest = polyfill::FadePixelRef(*dest, tex[((v & 255u) << 8) | (u & 255u)], step);
  }
};
#endif

// Eight at a time it would take two gathers, the second waiting on the
// first, which cost more than the scalar loads.
struct PicturePixel {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = false;
  const uint8_t* tex;
  const int32_t* rowOffset;  // 65536 entries
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    // No wrap: the row comes from the table, the column from the full 16-bit
    // integer part. The copy is a single unaligned-safe load.
    uint32_t texel;
    std::memcpy(&texel, tex + rowOffset[v & 0xFFFFu] + static_cast<ptrdiff_t>(u & 0xFFFFu) * 4, 4);
    *dest = texel;
  }
};

// The shaded pixel is a grey ramp: the integer part of s in blue, green and
// red alike, byte 3 kept. The texel plays no part and PolyShadeBias is not
// applied; no object of the show uses this mode, so a texel-and-shade blend
// would change nothing anyone sees.
struct ShadePixel {
  static constexpr bool kUsesShade = true;
  [[maybe_unused]] static constexpr bool kVectorises = true;
  void operator()(uint32_t* dest, uint32_t, uint32_t, uint32_t s) const {
    *dest = (*dest & 0xFF000000u) | ((s & 255u) * 0x010101u);
  }
};

// The one loop every span filler runs: loads, a store and three steps.
template <class Op>
inline void DrawRun(uint32_t* dest, int32_t count, fixed16_t u16, fixed16_t v16, fixed16_t s16,
                    fixed16_t du16, fixed16_t dv16, fixed16_t ds16, const Op op) {
  uint32_t u = polyfill::Exchange(static_cast<uint32_t>(u16));
  uint32_t v = polyfill::Exchange(static_cast<uint32_t>(v16));
  uint32_t s = polyfill::Exchange(static_cast<uint32_t>(s16));
  const uint32_t du = polyfill::Exchange(static_cast<uint32_t>(du16));
  const uint32_t dv = polyfill::Exchange(static_cast<uint32_t>(dv16));
  const uint32_t ds = polyfill::Exchange(static_cast<uint32_t>(ds16));
  do {
    op(dest, u, v, s);
    ++dest;
    u = polyfill::ExchangedStep(u, du);
    v = polyfill::ExchangedStep(v, dv);
    s = polyfill::ExchangedStep(s, ds);
  } while (--count);
}

// ---- the two ways of doing a span's arithmetic ---------------------------------
// A kit divides and draws runs, and the two kits give the same bits. The
// reference kit divides with the integer divide and runs the plain loop; the
// fast kit divides through double and steps s only where the pixel uses it.

struct ReferenceKit {
  static fixed16_t Divide(fixed16_t n, int32_t d) { return n / d; }
  template <class Op>
  static void Run(uint32_t* dest, int32_t count, fixed16_t u, fixed16_t v, fixed16_t s, fixed16_t du,
                  fixed16_t dv, fixed16_t ds, const Op op) {
    DrawRun(dest, count, u, v, s, du, dv, ds, op);
  }
};

#if TAVIK_SPAN_AVX2
// ---- eight pixels at a time ---------------------------------------------------------
// The exchanged step adds the step and then the carry out of bit 31: that is
// addition modulo 2^32 - 1 (ones' complement addition), with 0xFFFFFFFF
// standing for that modulus's zero. From a step other than 0 every result
// lies in 1..2^32 - 1, one value per residue, so the value after k more steps
// is the value now advanced once by the k-fold sum of the step (computed the
// same way from 0); with a step of 0 both sides stay put. Eight lanes hold
// pixels k = 0..7 of a run and advance by the eight-fold step together, which
// gives each pixel exactly the bits the one-at-a-time loop gives it.

__attribute__((target("avx2"))) inline __m256i AddEndAround(__m256i value, __m256i step) {
  const __m256i sum = _mm256_add_epi32(value, step);
  const __m256i bias = _mm256_set1_epi32(INT32_MIN);
  // All ones where the unsigned sum wrapped, i.e. where a carry came out.
  const __m256i carry = _mm256_cmpgt_epi32(_mm256_xor_si256(value, bias), _mm256_xor_si256(sum, bias));
  return _mm256_sub_epi32(sum, carry);
}

// The eight lanes of pixels 0..7 from value, and the eight-fold step.
struct TLanes {
  __m256i value;
  __m256i step8;
};
__attribute__((target("avx2"))) inline TLanes StartLanes(uint32_t value, uint32_t step) {
  alignas(32) uint32_t lane[8];
  uint32_t eightfold = 0;
  for (uint32_t& l : lane) {
    l = value;
    value = polyfill::ExchangedStep(value, step);
    eightfold = polyfill::ExchangedStep(eightfold, step);
  }
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(lane)), _mm256_set1_epi32(static_cast<int>(eightfold))};
}

__attribute__((target("avx2"))) inline __m256i WrappingTexels(const uint32_t* tex, __m256i u, __m256i v) {
  const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(v, 8), _mm256_set1_epi32(0xFF00)),
                                        _mm256_and_si256(u, _mm256_set1_epi32(0xFF)));
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex), index, 4);
}

// The pixels of each mode on eight lanes, as the scalar operations above.
__attribute__((target("avx2"))) inline __m256i Pixels8(const TexturePixel& op, __m256i, __m256i u, __m256i v, __m256i) {
  return WrappingTexels(op.tex, u, v);
}
__attribute__((target("avx2"))) inline __m256i Pixels8(const FadeOp& op, __m256i d, __m256i u, __m256i v, __m256i) {
  const __m256i t = WrappingTexels(op.tex, u, v);
  const __m256i step = _mm256_set1_epi32(_mm_cvtsi128_si32(op.step));
  return _mm256_min_epu8(_mm256_max_epu8(t, _mm256_subs_epu8(d, step)), _mm256_adds_epu8(d, step));
}
__attribute__((target("avx2"))) inline __m256i Pixels8(const ShadePixel&, __m256i d, __m256i, __m256i, __m256i s) {
  const __m256i grey = _mm256_mullo_epi32(_mm256_and_si256(s, _mm256_set1_epi32(0xFF)), _mm256_set1_epi32(0x010101));
  return _mm256_or_si256(_mm256_and_si256(d, _mm256_set1_epi32(static_cast<int>(0xFF000000u))), grey);
}

// A whole run of count pixels: its groups of eight on the lanes, the rest
// one at a time. Kept out of line, so that the span loop of the short runs
// (nearly all of the show's object) keeps its state in registers.
template <class Op>
__attribute__((target("avx2"), noinline)) void RunAvx2(uint32_t* dest, int32_t count, uint32_t u, uint32_t v,
                                                       uint32_t s, uint32_t du, uint32_t dv, uint32_t ds,
                                                       const Op op) {
  TLanes lu = StartLanes(u, du);
  TLanes lv = StartLanes(v, dv);
  TLanes ls = StartLanes(s, ds);
  for (; count >= 8; count -= 8, dest += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dest));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dest), Pixels8(op, d, lu.value, lv.value, ls.value));
    lu.value = AddEndAround(lu.value, lu.step8);
    lv.value = AddEndAround(lv.value, lv.step8);
    ls.value = AddEndAround(ls.value, ls.step8);
  }
  u = static_cast<uint32_t>(_mm256_cvtsi256_si32(lu.value));
  v = static_cast<uint32_t>(_mm256_cvtsi256_si32(lv.value));
  s = static_cast<uint32_t>(_mm256_cvtsi256_si32(ls.value));
  for (; count > 0; --count, ++dest) {
    op(dest, u, v, s);
    u = polyfill::ExchangedStep(u, du);
    v = polyfill::ExchangedStep(v, dv);
    s = polyfill::ExchangedStep(s, ds);
  }
}

#endif  // TAVIK_SPAN_AVX2

// kVector: runs of kVectorFrom pixels or more draw their whole groups of
// eight with AVX2 (the set using it exists only where the processor has it).
template <bool kVector>
struct FastKit {
  static constexpr int32_t kVectorFrom = 16;

  static fixed16_t Divide(fixed16_t n, int32_t d) { return polyfill::DivideTruncating(n, d); }
  // The reference loop without the shade's step where the pixel ignores it.
  template <class Op>
  [[gnu::always_inline]] static void Run(uint32_t* dest, int32_t count, fixed16_t u16, fixed16_t v16,
                                         fixed16_t s16, fixed16_t du16, fixed16_t dv16, fixed16_t ds16,
                                         const Op op) {
    uint32_t u = polyfill::Exchange(static_cast<uint32_t>(u16));
    uint32_t v = polyfill::Exchange(static_cast<uint32_t>(v16));
    uint32_t s = Op::kUsesShade ? polyfill::Exchange(static_cast<uint32_t>(s16)) : 0;
    const uint32_t du = polyfill::Exchange(static_cast<uint32_t>(du16));
    const uint32_t dv = polyfill::Exchange(static_cast<uint32_t>(dv16));
    const uint32_t ds = Op::kUsesShade ? polyfill::Exchange(static_cast<uint32_t>(ds16)) : 0;
#if TAVIK_SPAN_AVX2
    if constexpr (kVector && Op::kVectorises) {
      if (count >= kVectorFrom) {
        RunAvx2(dest, count, u, v, s, du, dv, ds, op);
        return;
      }
    }
#endif
    do {
      op(dest, u, v, s);
      ++dest;
      u = polyfill::ExchangedStep(u, du);
      v = polyfill::ExchangedStep(v, dv);
      if constexpr (Op::kUsesShade) s = polyfill::ExchangedStep(s, ds);
    } while (--count);
  }
};

// ---- one row between two edges ---------------------------------------------------

// Unclipped frame: the triangle lies inside the clip rectangle.
template <class Kit, class Op>
inline void RowUnclipped(uint32_t* row, const TPolyEdge& l, const TPolyEdge& r, const Op op) {
  const int32_t xl = l.X >> kFracBits;
  const int32_t xr = r.X >> kFracBits;
  const int32_t w = xr - xl;
  if (w > 0) {
    const fixed16_t du = Kit::Divide(WrapSub(r.U, l.U), w);
    const fixed16_t dv = Kit::Divide(WrapSub(r.V, l.V), w);
    const fixed16_t ds = Op::kUsesShade ? Kit::Divide(WrapSub(r.S, l.S), w) : 0;
    Kit::Run(row + xl, w, l.U, l.V, l.S, du, dv, ds, op);
  }
}

// Clipped frame: rows above the top are skipped (the converter stops below
// the bottom), and the span is cut to the clip columns once, before the loop.
// The per-pixel steps come from the whole unclipped width, so a cut span
// shows exactly the texels it would have had unclipped.
template <class Kit, class Op>
inline void RowClipped(const TTarget t, int32_t y, const TPolyEdge& l, const TPolyEdge& r, const Op op) {
  if (y < t.clipTop) return;
  const int32_t xl = l.X >> kFracBits;
  const int32_t xr = r.X >> kFracBits;
  int32_t w = xr - xl;
  if (w <= 0 || xr < t.clipLeft || xl > t.clipRight) return;
  const fixed16_t du = Kit::Divide(WrapSub(r.U, l.U), w);
  const fixed16_t dv = Kit::Divide(WrapSub(r.V, l.V), w);
  const fixed16_t ds = Op::kUsesShade ? Kit::Divide(WrapSub(r.S, l.S), w) : 0;
  int32_t xs = xl;
  fixed16_t u = l.U;
  fixed16_t v = l.V;
  fixed16_t s = l.S;
  if (xl < t.clipLeft) {
    const int32_t n = t.clipLeft - xl;
    w -= n;
    u = WrapAdd(u, WrapMul(du, n));
    v = WrapAdd(v, WrapMul(dv, n));
    s = WrapAdd(s, WrapMul(ds, n));
    xs = t.clipLeft;
  }
  if (xs + w - 1 > t.clipRight) w = t.clipRight - xs + 1;
  if (w > 0) Kit::Run(t.Row(y) + xs, w, u, v, s, du, dv, ds, op);
}

template <class Op>
inline void SpanUnclipped(TPolyFiller& f, int32_t y, const Op op) {
  RowUnclipped<ReferenceKit>(TTarget(f).Row(y), f.Left, f.Right, op);
  AdvanceEdges(f);
}

template <class Op>
inline void SpanClipped(TPolyFiller& f, int32_t y, const Op op) {
  RowClipped<ReferenceKit>(TTarget(f), y, f.Left, f.Right, op);
  AdvanceEdges(f);
}

// ---- scan conversion -------------------------------------------------------

// Per-row steps of the edge from a to b; zero for an edge of zero height,
// whose steps are never used for drawing.
template <bool kShaded>
TPolyEdge EdgeSteps(const TPolyVertex& a, const TPolyVertex& b) {
  TPolyEdge e;
  const int64_t dy = static_cast<int64_t>(b.Y) - a.Y;
  if (dy == 0) return e;
  // Rows within 32 bits (all that the coordinate range allows) divide in
  // 32 bits; only wilder corners take the wide division.
  auto step = [dy](int32_t from, int32_t to) {
    const int32_t num = ToFixed(WrapSub(to, from));
    if (dy <= INT32_MAX) return static_cast<fixed16_t>(num / static_cast<int32_t>(dy));
    return static_cast<fixed16_t>(num / dy);
  };
  e.DX = step(a.X, b.X);
  e.DU = step(a.U, b.U);
  e.DV = step(a.V, b.V);
  if constexpr (kShaded) e.DS = step(a.Shade, b.Shade);
  return e;
}

void CopySteps(TPolyEdge& dst, const TPolyEdge& steps) {
  dst.DX = steps.DX;
  dst.DU = steps.DU;
  dst.DV = steps.DV;
  dst.DS = steps.DS;
}

// Edge start at a corner. The 655 (0x28F, about 0.01 pixel) nudges X only,
// so that an edge landing exactly on a pixel boundary does not fall short of
// it through the truncating step divisions.
constexpr int32_t kEdgeNudge = 655;

template <bool kShaded>
void StartEdge(TPolyEdge& e, const TPolyVertex& c) {
  e.X = WrapAdd(ToFixed(c.X), kEdgeNudge);
  e.U = ToFixed(c.U);
  e.V = ToFixed(c.V);
  e.S = kShaded ? ToFixed(c.Shade) : 0;
}

// Which side the middle corner lies on, from the corners sorted by row and
// the X steps of the edges from the top corner to the middle (a) and to the
// bottom (b). Written with & and | so that it compiles to flag arithmetic.
bool MiddleOnRight(const TPolyVertex& c0, const TPolyVertex& c1, const TPolyVertex& c2, fixed16_t dxA,
                   fixed16_t dxB) {
  const bool rightOfTop = c1.X > c0.X;
  const bool rightOfBottom = c1.X > c2.X;
  if (c0.Y == c1.Y) return rightOfTop;
  return rightOfTop ? (rightOfBottom | (dxA > dxB)) : (rightOfBottom & (dxA >= dxB));
}

template <bool kShaded>
void Scan(TPolyFiller& f) {
  f.Work = f.PolyTriangle;
  f.NeedsClip = TriangleNeedsClip(f) ? 1 : 0;
  f.SetPolyTexture(f.Work.Texture);

  // Three compare-and-exchange steps; equal rows keep the order passed in.
  auto& c = f.Work.Corners;
  auto order = [&c](int a, int b) {
    if (c[b].Y < c[a].Y) std::swap(c[a], c[b]);
  };
  order(1, 2);
  order(0, 1);
  order(1, 2);
  const TPolyVertex& c0 = c[0];
  const TPolyVertex& c1 = c[1];
  const TPolyVertex& c2 = c[2];

  const TPolyEdge edgeA = EdgeSteps<kShaded>(c0, c1);
  const TPolyEdge edgeB = EdgeSteps<kShaded>(c0, c2);
  const bool middleRight = MiddleOnRight(c0, c1, c2, edgeA.DX, edgeB.DX);
  CopySteps(f.Left, middleRight ? edgeB : edgeA);
  CopySteps(f.Right, middleRight ? edgeA : edgeB);
  StartEdge<kShaded>(f.Left, c0);
  StartEdge<kShaded>(f.Right, c0);

  // The clip test is per row: once a clipped triangle passes the bottom
  // limit, neither half draws any further row. Above the top limit a
  // clipped span only steps the edges, so those rows are stepped over at
  // once: a corner millions of rows above the screen (an object face close
  // to the eye) would otherwise cost a call per row.
  const bool clip = f.NeedsClip != 0;
  const SpanProcFn span = clip ? f.ClipSpanProc : f.SpanProc;
  auto skipAboveTop = [&f, clip](int64_t& y, int64_t end) {
    if (!clip || y >= f.PolyClipTop) return;
    const int64_t to = std::min<int64_t>(f.PolyClipTop, end);
    AdvanceEdgesBy(f, to - y);
    y = to;
  };
  const int64_t y0 = c0.Y;
  const int64_t y1 = c1.Y;
  const int64_t y2 = c2.Y;
  int64_t y = y0;
  skipAboveTop(y, y1);
  for (; y < y1; ++y) {
    if (clip && y > f.PolyClipBottom) return;
    span(f, static_cast<int32_t>(y));
  }

  TPolyEdge& middle = middleRight ? f.Right : f.Left;
  CopySteps(middle, EdgeSteps<kShaded>(c1, c2));
  if (y0 == y1) StartEdge<kShaded>(middle, c1);

  // The lower half runs at least once, so a flat-bottomed triangle also
  // draws its last row.
  y = y1;
  const int64_t end = std::max(y2, y1 + 1);
  skipAboveTop(y, end);
  for (; y < end; ++y) {
    if (clip && y > f.PolyClipBottom) return;
    span(f, static_cast<int32_t>(y));
  }
}

// ---- the fused scan -----------------------------------------------------------
// The same corners, edges and rows as Scan, but with the span frames inlined
// into the row loop, the edges in locals, the corners sorted by pointer, and
// the per-triangle decisions taken as flag arithmetic rather than jumps: a
// face of the show's object covers six rows of two pixels on average, so the
// set-up and the row loop cost far more than the pixels.

// EdgeSteps without a jump: the wide rows need no division of their own (the
// double one is exact for them too), and an edge of zero height divides by 1,
// since the scan never draws with the steps of such an edge.
template <bool kShaded>
inline TPolyEdge FusedEdgeSteps(const TPolyVertex& a, const TPolyVertex& b) {
  const int64_t dy = static_cast<int64_t>(b.Y) - a.Y;
  const int64_t divisor = dy == 0 ? 1 : dy;
  auto step = [divisor](int32_t from, int32_t to) {
    return polyfill::DivideTruncating(ToFixed(WrapSub(to, from)), divisor);
  };
  TPolyEdge e;
  e.DX = step(a.X, b.X);
  e.DU = step(a.U, b.U);
  e.DV = step(a.V, b.V);
  if constexpr (kShaded) e.DS = step(a.Shade, b.Shade);
  return e;
}

// e with the steps of steps.
inline TPolyEdge WithSteps(TPolyEdge e, const TPolyEdge& steps) {
  CopySteps(e, steps);
  return e;
}

template <bool kShaded>
inline void StepEdge(TPolyEdge& e) {
  e.X = WrapAdd(e.X, e.DX);
  e.U = WrapAdd(e.U, e.DU);
  e.V = WrapAdd(e.V, e.DV);
  if constexpr (kShaded) e.S = WrapAdd(e.S, e.DS);
}

// n calls of StepEdge at once: the wrapping sums only depend on n modulo 2^32.
template <bool kShaded>
inline void StepEdgeBy(TPolyEdge& e, int64_t n) {
  const auto rows = static_cast<int32_t>(static_cast<uint32_t>(n));
  e.X = WrapAdd(e.X, WrapMul(e.DX, rows));
  e.U = WrapAdd(e.U, WrapMul(e.DU, rows));
  e.V = WrapAdd(e.V, WrapMul(e.DV, rows));
  if constexpr (kShaded) e.S = WrapAdd(e.S, WrapMul(e.DS, rows));
}

// Rows from..to-1 (at least one) between left and right, stepping both; false
// when a clipped triangle passed the bottom limit and must end. A clipped
// row above the top limit draws nothing, so those rows are stepped over at
// once, as the reference scan does.
template <class Kit, bool kShaded, bool kClip, class Op>
[[gnu::always_inline]] inline bool FusedRows(const TTarget target, int64_t clipTop, int64_t clipBottom, int64_t from,
                                             int64_t to, TPolyEdge& left, TPolyEdge& right, const Op op) {
  int64_t y = from;
  const int64_t end = std::max(to, from + 1);
  if constexpr (kClip) {
    if (y < clipTop) {
      const int64_t below = std::min(clipTop, end);
      StepEdgeBy<kShaded>(left, below - y);
      StepEdgeBy<kShaded>(right, below - y);
      y = below;
    }
  }
  for (; y < end; ++y) {
    if constexpr (kClip) {
      if (y > clipBottom) return false;
      RowClipped<Kit>(target, static_cast<int32_t>(y), left, right, op);
    } else {
      RowUnclipped<Kit>(target.Row(static_cast<int32_t>(y)), left, right, op);
    }
    StepEdge<kShaded>(left);
    StepEdge<kShaded>(right);
  }
  return true;
}

// The corners sorted by row: the edges set up and both halves drawn.
template <class Kit, bool kShaded, bool kClip, class Op>
[[gnu::always_inline]] inline void FusedHalves(const TTarget target, int64_t clipTop, int64_t clipBottom,
                                               const TPolyVertex& c0,
                                               const TPolyVertex& c1, const TPolyVertex& c2, const Op op) {
  // With a flat top the upper half draws nothing and the middle corner's
  // edge starts at the middle corner on the third edge's steps.
  const bool flatTop = c0.Y == c1.Y;
  const TPolyEdge edgeA = FusedEdgeSteps<kShaded>(c0, c1);
  const TPolyEdge edgeB = FusedEdgeSteps<kShaded>(c0, c2);
  const TPolyEdge edgeC = FusedEdgeSteps<kShaded>(c1, c2);
  const bool middleRight = MiddleOnRight(c0, c1, c2, edgeA.DX, edgeB.DX);
  TPolyEdge longEdge = edgeB;
  StartEdge<kShaded>(longEdge, c0);
  TPolyEdge middleEdge = flatTop ? edgeC : edgeA;
  StartEdge<kShaded>(middleEdge, flatTop ? c1 : c0);
  TPolyEdge left = middleRight ? longEdge : middleEdge;
  TPolyEdge right = middleRight ? middleEdge : longEdge;
  if (!flatTop) {
    if (!FusedRows<Kit, kShaded, kClip>(target, clipTop, clipBottom, c0.Y, c1.Y, left, right, op)) return;
    left = middleRight ? left : WithSteps(left, edgeC);
    right = middleRight ? WithSteps(right, edgeC) : right;
  }
  // The lower half runs at least once, so a flat-bottomed triangle also
  // draws its last row.
  FusedRows<Kit, kShaded, kClip>(target, clipTop, clipBottom, c1.Y, c2.Y, left, right, op);
}

template <class Kit, bool kShaded, class Op, class ClipOp>
void ScanFused(TPolyFiller& f, const Op op, const ClipOp clipOp) {
  const std::array<TPolyVertex, 3>& c = f.PolyTriangle.Corners;
  const bool clip = std::min({c[0].Y, c[1].Y, c[2].Y}) < f.PolyClipTop ||
                    std::max({c[0].Y, c[1].Y, c[2].Y}) > f.PolyClipBottom ||
                    std::min({c[0].X, c[1].X, c[2].X}) <= f.PolyClipLeft ||
                    std::max({c[0].X, c[1].X, c[2].X}) >= f.PolyClipRight;
  f.NeedsClip = clip ? 1 : 0;

  // Three compare-and-exchange steps on pointers; equal rows keep the order
  // passed in.
  const TPolyVertex* p0 = &c[0];
  const TPolyVertex* p1 = &c[1];
  const TPolyVertex* p2 = &c[2];
  auto order = [](const TPolyVertex*& a, const TPolyVertex*& b) {
    const bool swap = b->Y < a->Y;
    const TPolyVertex* first = swap ? b : a;
    b = swap ? a : b;
    a = first;
  };
  order(p1, p2);
  order(p0, p1);
  order(p1, p2);
  const TTarget target(f);
  if (clip) {
    FusedHalves<Kit, kShaded, true>(target, f.PolyClipTop, f.PolyClipBottom, *p0, *p1, *p2, clipOp);
  } else {
    FusedHalves<Kit, kShaded, false>(target, f.PolyClipTop, f.PolyClipBottom, *p0, *p1, *p2, op);
  }
}

// ---- fill-mode routines of each set -------------------------------------------

void TextureRef(TPolyFiller& f) {
  f.SpanProc = SpanTexture;
  f.ClipSpanProc = SpanTextureClip;
  ScanTriangle(f);
}
void FadeRef(TPolyFiller& f) {
  f.SpanProc = SpanFade;
  f.ClipSpanProc = SpanFadeClip;
  ScanTriangle(f);
}
void PictureRef(TPolyFiller& f) {
  f.SpanProc = SpanPicture;
  f.ClipSpanProc = SpanPictureClip;
  ScanTriangle(f);
}
// A shaded triangle that needs clipping is drawn as a plain texture copy.
void ShadeRef(TPolyFiller& f) {
  f.SpanProc = SpanShade;
  f.ClipSpanProc = SpanTextureClip;
  ScanTriangleShaded(f);
}

template <class Kit>
void TextureFused(TPolyFiller& f) {
  f.SpanProc = SpanTexture;
  f.ClipSpanProc = SpanTextureClip;
  f.SetPolyTexture(f.PolyTriangle.Texture);
  const TexturePixel op{f.PolyTexture};
  ScanFused<Kit, false>(f, op, op);
}
template <class Kit>
void FadeFused(TPolyFiller& f) {
  f.SpanProc = SpanFade;
  f.ClipSpanProc = SpanFadeClip;
  f.SetPolyTexture(f.PolyTriangle.Texture);
  const FadeOp op(f.PolyTexture, f.PolyFadeStep);
  ScanFused<Kit, false>(f, op, op);
}
template <class Kit>
void PictureFused(TPolyFiller& f) {
  f.SpanProc = SpanPicture;
  f.ClipSpanProc = SpanPictureClip;
  f.SetPolyTexture(f.PolyTriangle.Texture);
  const PicturePixel op{reinterpret_cast<const uint8_t*>(f.PolyTexture), f.TextureRowOffset.data()};
  ScanFused<Kit, false>(f, op, op);
}
template <class Kit>
void ShadeFused(TPolyFiller& f) {
  f.SpanProc = SpanShade;
  f.ClipSpanProc = SpanTextureClip;
  f.SetPolyTexture(f.PolyTriangle.Texture);
  ScanFused<Kit, true>(f, ShadePixel{}, TexturePixel{f.PolyTexture});
}

// A batch one triangle at a time, through a set's own texture routine.
template <FillProc kTexture>
void TextureBatchEach(TPolyFiller& f, const uint32_t* texture, const polyfill::TTriangleBatch& lanes) {
  const int32_t count = std::clamp(lanes.Count, 0, polyfill::TTriangleBatch::kCapacity);
  for (size_t lane = 0; lane < static_cast<size_t>(count); ++lane) {
    TPolyTriangle t{};
    for (size_t k = 0; k < 3; ++k) {
      t.Corners[k].X = lanes.X[k][lane];
      t.Corners[k].Y = lanes.Y[k][lane];
      t.Corners[k].U = lanes.U[k][lane];
      t.Corners[k].V = lanes.V[k][lane];
    }
    t.Texture = texture;
    t.FillProc = FillTriTexture;
    f.PolyTriangle = t;
    kTexture(f);
  }
}

#if TAVIK_SPAN_AVX2
// ---- eight triangles at a time ---------------------------------------------------------
// The show's object is 1,792 faces of about six rows of two pixels: per face,
// the set-up (corner order, nine divisions, the middle corner's side) and per
// row the frame (two divisions, the clip, the first texels) cost far more
// than the pixels. Both are done here for eight faces in the lanes of one
// register, with each lane's arithmetic exactly that of the fused scan:
// the same 32-bit wrapping sums, the same divisions through double, the
// same comparisons. The painting stays one face after the other, in the
// order given, so the later face covers the earlier one as before.
//
// A lane runs from its first row on the clip rectangle to the last one the
// fused scan draws; lanes whose faces have fewer rows idle while the tallest
// face of the batch goes on. Where the fused scan steps an edge row by row,
// a lane's edge at row r past the top corner is, the sums wrapping, the start
// plus min(r, up) upper steps plus (r - min(r, up)) lower steps, up being
// the upper half's rows; that is how a lane starts below the clip's top.

// Swaps the 16-bit halves of each lane: the exchanged form of the span loops.
__attribute__((target("avx2"))) inline __m256i ExchangeLanes(__m256i a) {
  const __m256i halves = _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13,  //
                                          2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13);
  return _mm256_shuffle_epi8(a, halves);
}

// Eight divisors as two halves of four doubles.
struct TLaneDivisor {
  __m256d lo, hi;
};
__attribute__((target("avx2"))) inline TLaneDivisor LaneDivisor(__m256i d) {
  return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(d)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(d, 1))};
}
// DivideTruncating on eight lanes: the same double quotient, truncated the
// same way. A zero divisor (a lane whose row draws nothing) gives a value
// that is never used.
__attribute__((target("avx2"))) inline __m256i DivideLanes(__m256i n, const TLaneDivisor& d) {
  const __m128i lo = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(n)), d.lo));
  const __m128i hi = _mm256_cvttpd_epi32(_mm256_div_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(n, 1)), d.hi));
  return _mm256_set_m128i(hi, lo);
}

struct TLaneCorner {
  __m256i x, y, u, v;
};
struct TLaneEdge {
  __m256i x, u, v;
};

// The compare-and-exchange of the fused scan's corner order: b goes first
// only when its row is smaller, so equal rows keep their order.
__attribute__((target("avx2"))) inline void OrderLanes(TLaneCorner& a, TLaneCorner& b) {
  const __m256i swap = _mm256_cmpgt_epi32(a.y, b.y);
  const TLaneCorner first = {_mm256_blendv_epi8(a.x, b.x, swap), _mm256_blendv_epi8(a.y, b.y, swap),
                             _mm256_blendv_epi8(a.u, b.u, swap), _mm256_blendv_epi8(a.v, b.v, swap)};
  b = {_mm256_blendv_epi8(b.x, a.x, swap), _mm256_blendv_epi8(b.y, a.y, swap), _mm256_blendv_epi8(b.u, a.u, swap),
       _mm256_blendv_epi8(b.v, a.v, swap)};
  a = first;
}

// FusedEdgeSteps on eight lanes; dy is the edge's height in double (exact for
// any two rows), at least 1.
__attribute__((target("avx2"))) inline TLaneEdge LaneEdgeSteps(const TLaneCorner& a, const TLaneCorner& b,
                                                               const TLaneDivisor& dy) {
  return {DivideLanes(_mm256_slli_epi32(_mm256_sub_epi32(b.x, a.x), kFracBits), dy),
          DivideLanes(_mm256_slli_epi32(_mm256_sub_epi32(b.u, a.u), kFracBits), dy),
          DivideLanes(_mm256_slli_epi32(_mm256_sub_epi32(b.v, a.v), kFracBits), dy)};
}
__attribute__((target("avx2"))) inline TLaneDivisor LaneHeight(const TLaneDivisor& yFrom, const TLaneDivisor& yTo) {
  const __m256d one = _mm256_set1_pd(1.0);
  return {_mm256_max_pd(_mm256_sub_pd(yTo.lo, yFrom.lo), one), _mm256_max_pd(_mm256_sub_pd(yTo.hi, yFrom.hi), one)};
}

__attribute__((target("avx2"))) inline TLaneEdge StartLaneEdge(const TLaneCorner& c) {
  return {_mm256_add_epi32(_mm256_slli_epi32(c.x, kFracBits), _mm256_set1_epi32(kEdgeNudge)),
          _mm256_slli_epi32(c.u, kFracBits), _mm256_slli_epi32(c.v, kFracBits)};
}
__attribute__((target("avx2"))) inline TLaneEdge PickLanes(const TLaneEdge& ifClear, const TLaneEdge& ifSet,
                                                           __m256i mask) {
  return {_mm256_blendv_epi8(ifClear.x, ifSet.x, mask), _mm256_blendv_epi8(ifClear.u, ifSet.u, mask),
          _mm256_blendv_epi8(ifClear.v, ifSet.v, mask)};
}
// value advanced by `upper` rows of one step and `lower` rows of another.
__attribute__((target("avx2"))) inline __m256i AdvanceLane(__m256i value, __m256i upperStep, __m256i upper,
                                                           __m256i lowerStep, __m256i lower) {
  return _mm256_add_epi32(_mm256_add_epi32(value, _mm256_mullo_epi32(upperStep, upper)),
                          _mm256_mullo_epi32(lowerStep, lower));
}
__attribute__((target("avx2"))) inline TLaneEdge AdvanceLanes(const TLaneEdge& e, const TLaneEdge& upperStep,
                                                              __m256i upper, const TLaneEdge& lowerStep,
                                                              __m256i lower) {
  return {AdvanceLane(e.x, upperStep.x, upper, lowerStep.x, lower), AdvanceLane(e.u, upperStep.u, upper, lowerStep.u, lower),
          AdvanceLane(e.v, upperStep.v, upper, lowerStep.v, lower)};
}
__attribute__((target("avx2"))) inline void StepLanes(TLaneEdge& e, const TLaneEdge& step) {
  e.x = _mm256_add_epi32(e.x, step.x);
  e.u = _mm256_add_epi32(e.u, step.u);
  e.v = _mm256_add_epi32(e.v, step.v);
}
__attribute__((target("avx2"))) inline __m256i TexelIndex(__m256i u, __m256i v) {
  return _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(v, 8), _mm256_set1_epi32(0xFF00)),
                         _mm256_and_si256(u, _mm256_set1_epi32(0xFF)));
}

// Where lane k's texels sit in TLaneRow::Texels: the four-by-four
// transposes of the two halves leave lanes k and k + 4 side by side.
constexpr size_t TexelSlot(size_t lane) { return ((lane & 3) * 2 + (lane >> 2)) * polyfill::TLaneRow::kTexels; }

// What the rows of eight faces need of their set-up: both edges at the first
// row drawn and their steps above and below the middle corner's row, the
// rows left before that turn (unsigned: a corner may lie 2^32 - 1 rows from
// another), the first row drawn, how many rows are drawn, and the columns
// the spans are cut to.
struct TLaneFaces {
  TLaneEdge left, right, leftUpper, leftLower, rightUpper, rightLower;
  __m256i upperRows, firstRow, rows, spanLeft, spanEnd;
};
// The same, face by face: field after field (in the order above), each one
// word a face, so that eight faces in any order are one gather a field.
constexpr size_t kFaceFields = 23;
constexpr size_t kFaceStride = polyfill::TTriangleBatch::kCapacity + 8;

constexpr size_t kRowsField = 20;
static_assert(sizeof(TLaneFaces) == kFaceFields * sizeof(__m256i) &&
              offsetof(TLaneFaces, rows) == kRowsField * sizeof(__m256i));

// Faces from..from+7 of the batch set up as the fused scan sets them up, the
// lanes past Count drawing no row. inside gets a bit for each face that
// needs no clipping.
__attribute__((target("avx2"), noinline)) TLaneFaces SetUpLanes(const TPolyFiller& f, const polyfill::TTriangleBatch& batch,
                                                      size_t from, uint32_t& inside) {
  std::array<TLaneCorner, 3> c;
  for (size_t k = 0; k < 3; ++k) {
    c[k] = {_mm256_load_si256(reinterpret_cast<const __m256i*>(batch.X[k].data() + from)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.Y[k].data() + from)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.U[k].data() + from)),
            _mm256_load_si256(reinterpret_cast<const __m256i*>(batch.V[k].data() + from))};
  }

  // The fused scan's clip test, on the corners as given.
  const __m256i clipTop = _mm256_set1_epi32(f.PolyClipTop);
  const __m256i clipBottom = _mm256_set1_epi32(f.PolyClipBottom);
  const __m256i clipLeft = _mm256_set1_epi32(f.PolyClipLeft);
  const __m256i clipRight = _mm256_set1_epi32(f.PolyClipRight);
  const __m256i minY = _mm256_min_epi32(_mm256_min_epi32(c[0].y, c[1].y), c[2].y);
  const __m256i maxY = _mm256_max_epi32(_mm256_max_epi32(c[0].y, c[1].y), c[2].y);
  const __m256i minX = _mm256_min_epi32(_mm256_min_epi32(c[0].x, c[1].x), c[2].x);
  const __m256i maxX = _mm256_max_epi32(_mm256_max_epi32(c[0].x, c[1].x), c[2].x);
  const __m256i unclipped = _mm256_andnot_si256(
      _mm256_or_si256(_mm256_cmpgt_epi32(clipTop, minY), _mm256_cmpgt_epi32(maxY, clipBottom)),
      _mm256_and_si256(_mm256_cmpgt_epi32(minX, clipLeft), _mm256_cmpgt_epi32(clipRight, maxX)));
  inside = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(unclipped)));

  OrderLanes(c[1], c[2]);
  OrderLanes(c[0], c[1]);
  OrderLanes(c[1], c[2]);

  const std::array<TLaneDivisor, 3> y = {LaneDivisor(c[0].y), LaneDivisor(c[1].y), LaneDivisor(c[2].y)};
  const TLaneEdge edgeA = LaneEdgeSteps(c[0], c[1], LaneHeight(y[0], y[1]));
  const TLaneEdge edgeB = LaneEdgeSteps(c[0], c[2], LaneHeight(y[0], y[2]));
  const TLaneEdge edgeC = LaneEdgeSteps(c[1], c[2], LaneHeight(y[1], y[2]));

  // MiddleOnRight, lane by lane.
  const __m256i flatTop = _mm256_cmpeq_epi32(c[0].y, c[1].y);
  const __m256i rightOfTop = _mm256_cmpgt_epi32(c[1].x, c[0].x);
  const __m256i rightOfBottom = _mm256_cmpgt_epi32(c[1].x, c[2].x);
  const __m256i aAboveB = _mm256_cmpgt_epi32(edgeA.x, edgeB.x);
  const __m256i bAboveA = _mm256_cmpgt_epi32(edgeB.x, edgeA.x);
  const __m256i slanted = _mm256_blendv_epi8(_mm256_andnot_si256(bAboveA, rightOfBottom),
                                             _mm256_or_si256(rightOfBottom, aAboveB), rightOfTop);
  const __m256i middleRight = _mm256_blendv_epi8(slanted, rightOfTop, flatTop);

  // The long edge from the top corner; the middle corner's edge from the top
  // corner on A's steps and then C's, or with a flat top from the middle
  // corner on C's steps alone.
  const TLaneEdge longStart = StartLaneEdge(c[0]);
  TLaneCorner middleFrom = c[0];
  middleFrom.x = _mm256_blendv_epi8(c[0].x, c[1].x, flatTop);
  middleFrom.u = _mm256_blendv_epi8(c[0].u, c[1].u, flatTop);
  middleFrom.v = _mm256_blendv_epi8(c[0].v, c[1].v, flatTop);
  const TLaneEdge middleStart = StartLaneEdge(middleFrom);
  TLaneFaces faces;
  faces.leftUpper = PickLanes(edgeA, edgeB, middleRight);
  faces.leftLower = PickLanes(edgeC, edgeB, middleRight);
  faces.rightUpper = PickLanes(edgeB, edgeA, middleRight);
  faces.rightLower = PickLanes(edgeB, edgeC, middleRight);

  // Rows drawn: from the top corner or the clip's top, whichever is lower,
  // to the last row of the lower half (at least its first) or the clip's
  // bottom, whichever comes first.
  const __m256i one = _mm256_set1_epi32(1);
  faces.firstRow = _mm256_max_epi32(c[0].y, clipTop);
  const __m256i end = _mm256_min_epi32(_mm256_max_epi32(c[2].y, _mm256_add_epi32(c[1].y, one)),
                                       _mm256_add_epi32(clipBottom, one));
  const __m256i used = _mm256_cmpgt_epi32(_mm256_set1_epi32(batch.Count - static_cast<int32_t>(from)),
                                          _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  faces.rows = _mm256_and_si256(_mm256_max_epi32(_mm256_sub_epi32(end, faces.firstRow), _mm256_setzero_si256()), used);
  const __m256i up = _mm256_sub_epi32(c[1].y, c[0].y);
  const __m256i past = _mm256_sub_epi32(faces.firstRow, c[0].y);
  const __m256i upperPast = _mm256_min_epu32(past, up);
  const __m256i lowerPast = _mm256_sub_epi32(past, upperPast);
  faces.upperRows = _mm256_sub_epi32(up, upperPast);
  faces.left = AdvanceLanes(PickLanes(middleStart, longStart, middleRight), faces.leftUpper, upperPast,
                            faces.leftLower, lowerPast);
  faces.right = AdvanceLanes(PickLanes(longStart, middleStart, middleRight), faces.rightUpper, upperPast,
                             faces.rightLower, lowerPast);
  // A clipped face cuts its spans to the clip columns; the others are given
  // limits no column reaches, so that the same arithmetic leaves them whole.
  faces.spanLeft = _mm256_blendv_epi8(clipLeft, _mm256_set1_epi32(INT32_MIN), unclipped);
  faces.spanEnd = _mm256_blendv_epi8(_mm256_add_epi32(clipRight, one), _mm256_set1_epi32(INT32_MAX), unclipped);
  return faces;
}

// Rows 0..rows-1 of eight faces into out[0..rows-1]. Kept out of line, as the
// set-up is: alone, each keeps more of its vectors in registers.
__attribute__((target("avx2"), noinline)) void StepLaneRows(const TPolyFiller& f, const uint32_t* texture, TLaneFaces& faces,
                                              int32_t rows, polyfill::TLaneRow* out) {
  using polyfill::TLaneRow;
  // Row numbers of the row table, kept inside it for the lanes that idle.
  const __m256i lastTableRow = _mm256_set1_epi32(static_cast<int32_t>(f.ScreenRowOffset.size()) - 1);
  const int* rowOffset = f.ScreenRowOffset.data();
  const auto* tex = reinterpret_cast<const int*>(texture);
  const __m256i one = _mm256_set1_epi32(1);
  TLaneEdge& left = faces.left;
  TLaneEdge& right = faces.right;
  __m256i rowY = faces.firstRow;
  __m256i r = _mm256_setzero_si256();
  for (TLaneRow* row = out; row != out + rows; ++row) {
    // The middle corner's edge turns onto C's steps after the upper rows.
    const __m256i lower = _mm256_cmpeq_epi32(_mm256_max_epu32(r, faces.upperRows), r);
    const TLaneEdge leftStep = PickLanes(faces.leftUpper, faces.leftLower, lower);
    const TLaneEdge rightStep = PickLanes(faces.rightUpper, faces.rightLower, lower);

    const __m256i xl = _mm256_srai_epi32(left.x, kFracBits);
    const __m256i xr = _mm256_srai_epi32(right.x, kFracBits);
    const TLaneDivisor w = LaneDivisor(_mm256_sub_epi32(xr, xl));
    const __m256i du = DivideLanes(_mm256_sub_epi32(right.u, left.u), w);
    const __m256i dv = DivideLanes(_mm256_sub_epi32(right.v, left.v), w);
    // RowClipped's cut: start at the clip's left column with the texels the
    // uncut span has there, end at its right column.
    const __m256i xs = _mm256_max_epi32(xl, faces.spanLeft);
    const __m256i cut = _mm256_sub_epi32(xs, xl);
    const __m256i width = _mm256_sub_epi32(_mm256_min_epi32(xr, faces.spanEnd), xs);
    const __m256i u = _mm256_add_epi32(left.u, _mm256_mullo_epi32(du, cut));
    const __m256i v = _mm256_add_epi32(left.v, _mm256_mullo_epi32(dv, cut));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row->Width.data()), width);
    const __m256i tableRow = _mm256_min_epi32(_mm256_max_epi32(rowY, _mm256_setzero_si256()), lastTableRow);
    const __m256i offset = _mm256_add_epi32(_mm256_i32gather_epi32(rowOffset, tableRow, 4), _mm256_slli_epi32(xs, 2));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row->Offset.data()), offset);

    // The first four texels of every span, stepped as the span loop steps.
    // The exchanged values are kept biased by 2^31 (bit 31 flipped, the
    // texel bits untouched): a biased sum is the biased value plus the step,
    // and the unsigned carry out of the sum is then a signed comparison.
    const __m256i bias = _mm256_set1_epi32(INT32_MIN);
    __m256i eu = _mm256_xor_si256(ExchangeLanes(u), bias);
    __m256i ev = _mm256_xor_si256(ExchangeLanes(v), bias);
    const __m256i edu = ExchangeLanes(du);
    const __m256i edv = ExchangeLanes(dv);
    __m256i t[TLaneRow::kTexels];
    for (size_t k = 0; k <= TLaneRow::kTexels; ++k) {
      if (k > 0) {
        const __m256i su = _mm256_add_epi32(eu, edu);
        const __m256i sv = _mm256_add_epi32(ev, edv);
        eu = _mm256_sub_epi32(su, _mm256_cmpgt_epi32(eu, su));
        ev = _mm256_sub_epi32(sv, _mm256_cmpgt_epi32(ev, sv));
      }
      if (k < TLaneRow::kTexels) t[k] = _mm256_i32gather_epi32(tex, TexelIndex(eu, ev), 4);
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(row->NextU.data()), _mm256_xor_si256(eu, bias));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row->NextV.data()), _mm256_xor_si256(ev, bias));
    _mm256_store_si256(reinterpret_cast<__m256i*>(row->DU.data()), edu);
    _mm256_store_si256(reinterpret_cast<__m256i*>(row->DV.data()), edv);
    const __m256i t01lo = _mm256_unpacklo_epi32(t[0], t[1]);
    const __m256i t01hi = _mm256_unpackhi_epi32(t[0], t[1]);
    const __m256i t23lo = _mm256_unpacklo_epi32(t[2], t[3]);
    const __m256i t23hi = _mm256_unpackhi_epi32(t[2], t[3]);
    auto* texels = reinterpret_cast<__m256i*>(row->Texels.data());
    _mm256_store_si256(texels + 0, _mm256_unpacklo_epi64(t01lo, t23lo));
    _mm256_store_si256(texels + 1, _mm256_unpackhi_epi64(t01lo, t23lo));
    _mm256_store_si256(texels + 2, _mm256_unpacklo_epi64(t01hi, t23hi));
    _mm256_store_si256(texels + 3, _mm256_unpackhi_epi64(t01hi, t23hi));

    StepLanes(left, leftStep);
    StepLanes(right, rightStep);
    r = _mm256_add_epi32(r, one);
    rowY = _mm256_add_epi32(rowY, one);
  }
}

// The batch in three passes. Set-up, eight faces at a time in batch order.
// Stepping: the faces regrouped eight at a time by the number of rows they
// draw, so that the lanes of a group end at about the same row instead of
// idling while the tallest face of the group goes on (grouped in batch
// order, the show's object kept only a third of its lanes busy). Painting:
// face after face in batch order.
__attribute__((target("avx2"))) void TextureBatchAvx2(TPolyFiller& f, const uint32_t* texture,
                                                      const polyfill::TTriangleBatch& batch) {
  using polyfill::TLaneRow;
  f.SpanProc = SpanTexture;
  f.ClipSpanProc = SpanTextureClip;
  f.SetPolyTexture(texture);
  const int32_t count = std::clamp(batch.Count, 0, polyfill::TTriangleBatch::kCapacity);
  if (count == 0) return;
  const auto groups = static_cast<size_t>(count + 7) / 8;

  if (f.LaneFaces.size() < kFaceFields * kFaceStride) f.LaneFaces.resize(kFaceFields * kFaceStride);
  int32_t* const faceField = f.LaneFaces.data();
  uint64_t inside = 0;
  for (size_t g = 0; g < groups; ++g) {
    uint32_t groupInside = 0;
    TLaneFaces faces = SetUpLanes(f, batch, g * 8, groupInside);
    inside |= uint64_t{groupInside} << (g * 8);
    // __m256i may alias anything, so the fields are read straight out of faces.
    const auto* fields = reinterpret_cast<const __m256i*>(&faces);
    for (size_t field = 0; field < kFaceFields; ++field) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(faceField + field * kFaceStride + g * 8), fields[field]);
    }
  }
  f.NeedsClip = (inside >> (count - 1) & 1u) ? 0 : 1;

  // The faces by the rows they draw, fewest first (a counting sort; the few
  // faces of kTallRows rows or more share one bin, in batch order). The lanes
  // past Count draw no row and fill the last group.
  constexpr int32_t kTallRows = 31;
  const int32_t* const rowCount = faceField + kRowsField * kFaceStride;
  const size_t faceTotal = groups * 8;
  std::array<uint8_t, kTallRows + 2> bin{};
  for (size_t i = 0; i < faceTotal; ++i) ++bin[static_cast<size_t>(std::min(rowCount[i], kTallRows)) + 1];
  for (size_t b = 1; b < bin.size(); ++b) bin[b] = static_cast<uint8_t>(bin[b] + bin[b - 1]);
  alignas(32) std::array<int32_t, polyfill::TTriangleBatch::kCapacity + 8> order;
  for (size_t i = 0; i < faceTotal; ++i) order[bin[static_cast<size_t>(std::min(rowCount[i], kTallRows))]++] = static_cast<int32_t>(i);

  // Where face i's rows are: record place[i] >> 3 onwards, lane place[i] & 7.
  std::array<int32_t, polyfill::TTriangleBatch::kCapacity + 8> place;
  size_t used = 0;
  for (size_t g = 0; g < groups; ++g) {
    const int32_t* const member = order.data() + g * 8;
    int32_t rows = 0;
    for (size_t lane = 0; lane < 8; ++lane) {
      place[static_cast<size_t>(member[lane])] = static_cast<int32_t>(used << 3 | lane);
      rows = std::max(rows, rowCount[member[lane]]);
    }
    const __m256i index = _mm256_load_si256(reinterpret_cast<const __m256i*>(member));
    TLaneFaces faces;
    auto* fields = reinterpret_cast<__m256i*>(&faces);
    for (size_t field = 0; field < kFaceFields; ++field) {
      fields[field] = _mm256_i32gather_epi32(faceField + field * kFaceStride, index, 4);
    }
    if (f.LaneRows.size() < used + static_cast<size_t>(rows)) f.LaneRows.resize(used + static_cast<size_t>(rows));
    StepLaneRows(f, texture, faces, rows, f.LaneRows.data() + used);
    used += static_cast<size_t>(rows);
  }

  // The spans, face after face: their first four pixels are the texels
  // above, stored under a mask; a longer span goes on from its fifth pixel
  // with the span loop.
  uint8_t* const screen = reinterpret_cast<uint8_t*>(f.PolyScreen);
  const __m128i column = _mm_setr_epi32(0, 1, 2, 3);
  const TexturePixel op{texture};
  constexpr int32_t kVectorFrom = FastKit<true>::kVectorFrom;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    const auto lane = static_cast<size_t>(place[i] & 7);
    const size_t slot = TexelSlot(lane);
    const TLaneRow* row = f.LaneRows.data() + (place[i] >> 3);
    for (const TLaneRow* end = row + rowCount[i]; row != end; ++row) {
      const int32_t width = row->Width[lane];
      if (width <= 0) continue;
      auto* dest = reinterpret_cast<uint32_t*>(screen + row->Offset[lane]);
      const __m128i mask = _mm_cmpgt_epi32(_mm_set1_epi32(width), column);
      _mm_maskstore_epi32(reinterpret_cast<int*>(dest), mask,
                          _mm_load_si128(reinterpret_cast<const __m128i*>(row->Texels.data() + slot)));
      int32_t rest = width - TLaneRow::kTexels;
      if (rest <= 0) continue;
      dest += TLaneRow::kTexels;
      uint32_t u = row->NextU[lane];
      uint32_t v = row->NextV[lane];
      const uint32_t du = row->DU[lane];
      const uint32_t dv = row->DV[lane];
      if (rest >= kVectorFrom) {
        RunAvx2(dest, rest, u, v, 0, du, dv, 0, op);
        continue;
      }
      do {
        op(dest, u, v, 0);
        ++dest;
        u = polyfill::ExchangedStep(u, du);
        v = polyfill::ExchangedStep(v, dv);
      } while (--rest);
    }
  }
}
#endif  // TAVIK_SPAN_AVX2

template <class Kit, polyfill::BatchProc kBatch = TextureBatchEach<TextureFused<Kit>>>
constexpr polyfill::FillSet FusedFills(const char* name) {
  return {name, TextureFused<Kit>, FadeFused<Kit>, PictureFused<Kit>, ShadeFused<Kit>, kBatch};
}

// The sets, reference first and the rest in the order of their families.
constexpr TRoutineEntry<polyfill::FillSet> kFillTable[] = {
    {RoutineFamily::Reference, {"reference", TextureRef, FadeRef, PictureRef, ShadeRef, TextureBatchEach<TextureRef>}},
    {RoutineFamily::Portable, FusedFills<FastKit<false>>("fused")},
#if TAVIK_SPAN_AVX2
    {RoutineFamily::Avx2, FusedFills<FastKit<true>, TextureBatchAvx2>("fused+avx2")},
#endif
};

const TRoutineChoice<polyfill::FillSet>& Fills() {
  static const TRoutineChoice<polyfill::FillSet> choice(kFillTable);
  return choice;
}

const polyfill::FillSet& Active() { return Fills().Best(); }

}  // namespace

// ---- set-up -------------------------------------------------------------------

// The batched fill's rows: room for a window of the show's object, whose
// faces draw up to about fifteen rows.
TPolyFiller::TPolyFiller()
    : ScreenRowOffset(kMinRowTableRows, 0), TextureRowOffset(65536, 0), LaneRows(256) {}

void TPolyFiller::BuildRowTables(int32_t texWidth, int32_t rows, int32_t bitCount, int32_t pitch) {
  if (rows <= 0) return;
  // Offsets grow with the row, so checking the last row checks them all, and
  // a failure leaves the tables as they were.
  const int32_t last = rows - 1;
  (void)CheckedMul(last, pitch);
  (void)CheckedMul(CheckedMul(last, texWidth), bitCount / 8);
  const auto count = static_cast<size_t>(rows);
  if (ScreenRowOffset.size() < count) ScreenRowOffset.resize(count, 0);
  if (TextureRowOffset.size() < count) TextureRowOffset.resize(count, 0);
  for (int32_t i = 0; i < rows; ++i) {
    ScreenRowOffset[static_cast<size_t>(i)] = i * pitch;
    TextureRowOffset[static_cast<size_t>(i)] = i * texWidth * (bitCount / 8);
  }
}

void TPolyFiller::SetPolyClip(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  PolyClipTop = top;
  PolyClipBottom = bottom;
  PolyClipLeft = left;
  PolyClipRight = right;
}

// ---- entry points ---------------------------------------------------------------

void FillTriTexture(TPolyFiller& f) { Active().Texture(f); }
void FillTriFade(TPolyFiller& f) { Active().Fade(f); }
void FillTriPicture(TPolyFiller& f) { Active().Picture(f); }
void FillTriShade(TPolyFiller& f) { Active().Shade(f); }
void FillTriNone(TPolyFiller&) {}
void FillTriTextureBatch(TPolyFiller& f, const uint32_t* texture, const polyfill::TTriangleBatch& lanes) {
  Active().TextureBatch(f, texture, lanes);
}

void ScanTriangle(TPolyFiller& f) { Scan<false>(f); }
void ScanTriangleShaded(TPolyFiller& f) { Scan<true>(f); }

bool TriangleNeedsClip(const TPolyFiller& f) {
  uint32_t code = 0;
  for (const TPolyVertex& c : f.Work.Corners) {
    if (c.Y < f.PolyClipTop) code |= 1;
    if (c.Y > f.PolyClipBottom) code |= 2;
    // Columns count as outside already on the limit: the clipped path then
    // draws the same pixels, so nothing is lost by the stricter test.
    if (c.X <= f.PolyClipLeft) code |= 4;
    if (c.X >= f.PolyClipRight) code |= 8;
  }
  return code != 0;
}

// ---- span fillers -------------------------------------------------------------------

void SpanTexture(TPolyFiller& f, int32_t y) { SpanUnclipped(f, y, TexturePixel{f.PolyTexture}); }
void SpanTextureClip(TPolyFiller& f, int32_t y) { SpanClipped(f, y, TexturePixel{f.PolyTexture}); }
void SpanFade(TPolyFiller& f, int32_t y) { SpanUnclipped(f, y, FadeOp(f.PolyTexture, f.PolyFadeStep)); }
void SpanFadeClip(TPolyFiller& f, int32_t y) { SpanClipped(f, y, FadeOp(f.PolyTexture, f.PolyFadeStep)); }
void SpanPicture(TPolyFiller& f, int32_t y) {
  SpanUnclipped(f, y, PicturePixel{reinterpret_cast<const uint8_t*>(f.PolyTexture), f.TextureRowOffset.data()});
}
void SpanPictureClip(TPolyFiller& f, int32_t y) {
  SpanClipped(f, y, PicturePixel{reinterpret_cast<const uint8_t*>(f.PolyTexture), f.TextureRowOffset.data()});
}
void SpanShade(TPolyFiller& f, int32_t y) { SpanUnclipped(f, y, ShadePixel{}); }

namespace polyfill {

uint32_t FadePixelRef(uint32_t d, uint32_t texel, uint32_t step) {
  dib::FadeTowardsRef(&d, &texel, 1, static_cast<uint8_t>(step));
  return d;
}

uint32_t FadePixel(uint32_t d, uint32_t texel, uint32_t step) {
  uint32_t pixel = d;
  FadeOp(&texel, step)(&pixel, 0, 0, 0);
  return pixel;
}

std::span<const FillSet> SupportedFillSets() { return Fills().Supported(); }
const char* FillSetName() { return Active().Name; }

uint32_t ExchangedStepRef16(uint32_t value16, uint32_t step16) {
  const uint32_t valueInt = value16 >> 16;
  const uint32_t stepInt = step16 >> 16;
  const uint32_t fractionCarry = ((value16 & 0xFFFFu) + (step16 & 0xFFFFu)) >> 16;
  const uint32_t extra = (valueInt + stepInt + fractionCarry) >= 65536u ? 1u : 0u;
  return value16 + step16 + extra;
}

}  // namespace polyfill

}  // namespace tavik
