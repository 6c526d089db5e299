// The filler's private face: what the families of fill routines share (the
// pixel operations, the run of pixels along a span, the frame of one row,
// the edges' set-up and steps) and the routines each family's file
// provides. zelPolyFiller.cpp puts the families into the table it chooses
// from; nothing outside polyfill/ includes this.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "polyfill/zelPolyFiller.h"

// The fading pixel uses SSE2 where every processor of the build has it
// (x86-64, and WebAssembly built with its 128-bit vectors).
#if defined(__SSE2__)
#define TAVIK_FADE_SSE2 1
#include <emmintrin.h>
#else
#define TAVIK_FADE_SSE2 0
#endif
// Every 64-bit ARM processor has NEON, which does the same with its own
// saturating byte operations.
#if defined(__aarch64__)
#define TAVIK_FADE_NEON 1
#include <arm_neon.h>
#else
#define TAVIK_FADE_NEON 0
#endif

// Long spans and batches of faces run eight at a time with AVX2 where the
// processor has it.
#if defined(__x86_64__)
#define TAVIK_SPAN_AVX2 1
#include <immintrin.h>
#else
#define TAVIK_SPAN_AVX2 0
#endif
// And four at a time with NEON on every 64-bit ARM processor.
#if defined(__aarch64__)
#define TAVIK_SPAN_NEON 1
#else
#define TAVIK_SPAN_NEON 0
#endif

namespace tavik::polyfill::local {

// value * 65536, low 32 bits kept.
constexpr int32_t ToFixed(int32_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value) << kFracBits);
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

// ---- pixel operations -------------------------------------------------------
// u, v and s arrive exchanged (integer part in the low 16 bits). kUsesShade
// tells the span whether s is worth stepping at all, kVectorises whether long
// runs of the pixel are worth doing on vector lanes (read only by the kits
// that hand runs to AVX2 or NEON).

struct TexturePixel {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = true;
  const uint32_t* tex;
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    *dest = tex[((v & 255u) << 8) | (u & 255u)];
  }
};

// The fading pixel of the reference spans (and of the others where neither
// SSE2 nor NEON is built in): the rule as the screen's fade loop has it, one byte at a
// time.
struct FadeRefPixel {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = false;
  const uint32_t* tex;
  uint32_t step;
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    *dest = FadePixelRef(*dest, tex[((v & 255u) << 8) | (u & 255u)], step);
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
#elif TAVIK_FADE_NEON
// The same clamp of t into [d - s, d + s] on the bytes of one word.
struct FadeOp {
  static constexpr bool kUsesShade = false;
  [[maybe_unused]] static constexpr bool kVectorises = true;
  const uint32_t* tex;
  uint8x8_t step;
  explicit FadeOp(const uint32_t* t, uint32_t s) : tex(t), step(vreinterpret_u8_u32(vdup_n_u32(s * 0x010101u))) {}
  void operator()(uint32_t* dest, uint32_t u, uint32_t v, uint32_t) const {
    const uint8x8_t t = vreinterpret_u8_u32(vdup_n_u32(tex[((v & 255u) << 8) | (u & 255u)]));
    const uint8x8_t d = vreinterpret_u8_u32(vdup_n_u32(*dest));
    const uint8x8_t r = vmin_u8(vmax_u8(t, vqsub_u8(d, step)), vqadd_u8(d, step));
    *dest = vget_lane_u32(vreinterpret_u32_u8(r), 0);
  }
};
#else
using FadeOp = FadeRefPixel;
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


// ---- the run of pixels along a span ----------------------------------------------
// The one loop every span runs, on u, v and s in the exchanged form: a load,
// a store and the steps, s stepped only where the pixel reads it. count is
// at least 1.
template <class Op>
[[gnu::always_inline]] inline void StepRun(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t s,
                                           uint32_t du, uint32_t dv, uint32_t ds, const Op op) {
  do {
    op(dest, u, v, s);
    ++dest;
    u = ExchangedStep(u, du);
    v = ExchangedStep(v, dv);
    if constexpr (Op::kUsesShade) s = ExchangedStep(s, ds);
  } while (--count);
}

// Runs this long or longer draw their whole groups of eight with AVX2 in the
// sets that have it.
inline constexpr int32_t kVectorRunFrom = 16;
// NEON's lanes start from four scalar steps a value (AVX2's from eight), so
// they pay from two groups of four on.
inline constexpr int32_t kNeonRunFrom = 8;

#if TAVIK_SPAN_AVX2
// A whole run of count pixels with its groups of eight on AVX2's lanes and
// the rest through StepRun; defined for TexturePixel, FadeOp and ShadePixel.
template <class Op>
__attribute__((target("avx2"))) void RunAvx2(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t s,
                                             uint32_t du, uint32_t dv, uint32_t ds, const Op op);
#endif
#if TAVIK_SPAN_NEON
// The same with groups of four on NEON's lanes (zelPolyNeon.cpp).
template <class Op>
void RunNeon(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t s, uint32_t du, uint32_t dv,
             uint32_t ds, const Op op);
#endif

// How a span's arithmetic is done; every kit gives the same bits. The
// reference divides with the integer divide; the fast kits divide through
// double (DivideTruncating, one form for every divisor), and with kVector
// hand long runs to the vector lanes: kVectorRunFrom pixels or more to
// RunAvx2 on x86 (only the sets of processors with AVX2 use it),
// kNeonRunFrom or more to RunNeon on 64-bit ARM.
template <bool kFast, bool kVector = false>
struct TKit {
  static fixed16_t Divide(fixed16_t n, int32_t d) {
    if constexpr (kFast) return DivideTruncating(n, d);
    return n / d;
  }
  template <class Op>
  [[gnu::always_inline]] static void Run(uint32_t* dest, int32_t count, fixed16_t u16, fixed16_t v16,
                                         fixed16_t s16, fixed16_t du16, fixed16_t dv16, fixed16_t ds16,
                                         const Op op) {
    const uint32_t u = Exchange(static_cast<uint32_t>(u16));
    const uint32_t v = Exchange(static_cast<uint32_t>(v16));
    const uint32_t s = Op::kUsesShade ? Exchange(static_cast<uint32_t>(s16)) : 0;
    const uint32_t du = Exchange(static_cast<uint32_t>(du16));
    const uint32_t dv = Exchange(static_cast<uint32_t>(dv16));
    const uint32_t ds = Op::kUsesShade ? Exchange(static_cast<uint32_t>(ds16)) : 0;
#if TAVIK_SPAN_AVX2
    if constexpr (kVector && Op::kVectorises) {
      if (count >= kVectorRunFrom) {
        RunAvx2(dest, count, u, v, s, du, dv, ds, op);
        return;
      }
    }
#endif
#if TAVIK_SPAN_NEON
    if constexpr (kVector && Op::kVectorises) {
      if (count >= kNeonRunFrom) {
        RunNeon(dest, count, u, v, s, du, dv, ds, op);
        return;
      }
    }
#endif
    StepRun(dest, count, u, v, s, du, dv, ds, op);
  }
};
using ReferenceKit = TKit<false>;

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

// ---- edges ---------------------------------------------------------------------------

inline void CopySteps(TPolyEdge& dst, const TPolyEdge& steps) {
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
inline void StartEdge(TPolyEdge& e, const TPolyVertex& c) {
  e.X = WrapAdd(ToFixed(c.X), kEdgeNudge);
  e.U = ToFixed(c.U);
  e.V = ToFixed(c.V);
  e.S = kShaded ? ToFixed(c.Shade) : 0;
}

// Which side the middle corner lies on, from the corners sorted by row and
// the X steps of the edges from the top corner to the middle (a) and to the
// bottom (b). Written with & and | so that it compiles to flag arithmetic.
inline bool MiddleOnRight(const TPolyVertex& c0, const TPolyVertex& c1, const TPolyVertex& c2, fixed16_t dxA,
                   fixed16_t dxB) {
  const bool rightOfTop = c1.X > c0.X;
  const bool rightOfBottom = c1.X > c2.X;
  if (c0.Y == c1.Y) return rightOfTop;
  return rightOfTop ? (rightOfBottom | (dxA > dxB)) : (rightOfBottom & (dxA >= dxB));
}

// One row down an edge. S is stepped only where the scan carries it.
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

// ---- the families' fill routines ------------------------------------------------------
// Each does what an entry point does for its mode once the span fillers are
// stored: draws PolyTriangle.

// The span fillers each entry point stores for the scan converter, whichever
// family then draws the triangle. A shaded triangle that needs clipping is
// drawn as a plain texture copy.
struct TModeSpans {
  SpanProcFn Span;
  SpanProcFn ClipSpan;
};
inline constexpr TModeSpans kTextureSpans{SpanTexture, SpanTextureClip};
inline constexpr TModeSpans kFadeSpans{SpanFade, SpanFadeClip};
inline constexpr TModeSpans kPictureSpans{SpanPicture, SpanPictureClip};
inline constexpr TModeSpans kShadeSpans{SpanShade, SpanTextureClip};
inline void StoreSpans(TPolyFiller& f, const TModeSpans& spans) {
  f.SpanProc = spans.Span;
  f.ClipSpanProc = spans.ClipSpan;
}

// The reference: the scan converter (zelPolyReference.cpp) through the span
// fillers, which it stores itself so that the set works alone.
template <const TModeSpans& kSpans, bool kShaded>
void ScanRef(TPolyFiller& f) {
  StoreSpans(f, kSpans);
  if constexpr (kShaded) {
    ScanTriangleShaded(f);
  } else {
    ScanTriangle(f);
  }
}

// zelPolyFused.cpp: the scan with the span frames inlined (Portable), and
// the same with long runs on AVX2's lanes.
void TextureFused(TPolyFiller& f);
void FadeFused(TPolyFiller& f);
void PictureFused(TPolyFiller& f);
void ShadeFused(TPolyFiller& f);
#if TAVIK_SPAN_AVX2
void TextureFusedAvx2(TPolyFiller& f);
void FadeFusedAvx2(TPolyFiller& f);
void ShadeFusedAvx2(TPolyFiller& f);

// zelPolyAvx2.cpp: eight faces of a batch at a time.
__attribute__((target("avx2"))) void TextureBatchAvx2(TPolyFiller& f, const uint32_t* texture,
                                                      const TTriangleBatch& batch);
#endif
#if TAVIK_SPAN_NEON
// The fused scan with long runs on NEON's lanes.
void TextureFusedNeon(TPolyFiller& f);
void FadeFusedNeon(TPolyFiller& f);
void ShadeFusedNeon(TPolyFiller& f);
#endif

template <FillProc kTexture>
void TextureBatchEach(TPolyFiller& f, const uint32_t* texture, const TTriangleBatch& lanes) {
  const int32_t count = std::clamp(lanes.Count, 0, TTriangleBatch::kCapacity);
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

}  // namespace tavik::polyfill::local
