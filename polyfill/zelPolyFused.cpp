// The fused family of the filler: the reference scan's corners, edges and
// rows with the span frames inlined into the row loop, drawing the same
// pixels; with AVX2, long runs of the copying, fading and shaded pixels go
// eight at a time, with NEON four at a time.
#include <algorithm>
#include <array>

#include "polyfill/zelPolyLocal.h"

namespace tavik::polyfill::local {

namespace {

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
    return DivideTruncating(ToFixed(WrapSub(to, from)), divisor);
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

// The kits of the sets: runs one pixel at a time, or with AVX2 or NEON
// where they are long.
using PortableKit = TKit<true>;
#if TAVIK_SPAN_AVX2
using Avx2Kit = TKit<true, true>;
#endif
#if TAVIK_SPAN_NEON
using NeonKit = TKit<true, true>;
#endif

template <class Kit>
void TextureWith(TPolyFiller& f) {
  f.SetPolyTexture(f.PolyTriangle.Texture);
  const TexturePixel op{f.PolyTexture};
  ScanFused<Kit, false>(f, op, op);
}
template <class Kit>
void FadeWith(TPolyFiller& f) {
  f.SetPolyTexture(f.PolyTriangle.Texture);
  const FadeOp op(f.PolyTexture, f.PolyFadeStep);
  ScanFused<Kit, false>(f, op, op);
}
// A shaded triangle that needs clipping is drawn as a plain texture copy.
template <class Kit>
void ShadeWith(TPolyFiller& f) {
  f.SetPolyTexture(f.PolyTriangle.Texture);
  ScanFused<Kit, true>(f, ShadePixel{}, TexturePixel{f.PolyTexture});
}

}  // namespace

void TextureFused(TPolyFiller& f) { TextureWith<PortableKit>(f); }
void FadeFused(TPolyFiller& f) { FadeWith<PortableKit>(f); }
// The picture's pixel does not go on vector lanes, so every fused set uses this.
void PictureFused(TPolyFiller& f) {
  f.SetPolyTexture(f.PolyTriangle.Texture);
  const PicturePixel op{reinterpret_cast<const uint8_t*>(f.PolyTexture), f.TextureRowOffset.data()};
  ScanFused<PortableKit, false>(f, op, op);
}
void ShadeFused(TPolyFiller& f) { ShadeWith<PortableKit>(f); }

#if TAVIK_SPAN_AVX2
void TextureFusedAvx2(TPolyFiller& f) { TextureWith<Avx2Kit>(f); }
void FadeFusedAvx2(TPolyFiller& f) { FadeWith<Avx2Kit>(f); }
void ShadeFusedAvx2(TPolyFiller& f) { ShadeWith<Avx2Kit>(f); }
#endif
#if TAVIK_SPAN_NEON
void TextureFusedNeon(TPolyFiller& f) { TextureWith<NeonKit>(f); }
void FadeFusedNeon(TPolyFiller& f) { FadeWith<NeonKit>(f); }
void ShadeFusedNeon(TPolyFiller& f) { ShadeWith<NeonKit>(f); }
#endif

}  // namespace tavik::polyfill::local
