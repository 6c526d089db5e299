// The reference family of the filler: the scan converter, which sorts the
// corners, sets up the edges and calls the mode's span filler once a row, and
// the span fillers themselves. The plain form of the behaviour, which the
// other families are held against.
#include <algorithm>
#include <climits>
#include <utility>

#include "polyfill/zelPolyLocal.h"

namespace tavik {

namespace {

using namespace polyfill::local;

// Every call of a span filler ends here, drawn or not; the shade's edge
// value is stepped whether or not the mode reads it.
inline void AdvanceEdges(TPolyFiller& f) {
  StepEdge<true>(f.Left);
  StepEdge<true>(f.Right);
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
    StepEdgeBy<true>(f.Left, to - y);
    StepEdgeBy<true>(f.Right, to - y);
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

}  // namespace

void ScanTriangle(TPolyFiller& f) { Scan<false>(f); }
void ScanTriangleShaded(TPolyFiller& f) { Scan<true>(f); }

// ---- span fillers -------------------------------------------------------------------

void SpanTexture(TPolyFiller& f, int32_t y) { SpanUnclipped(f, y, TexturePixel{f.PolyTexture}); }
void SpanTextureClip(TPolyFiller& f, int32_t y) { SpanClipped(f, y, TexturePixel{f.PolyTexture}); }
void SpanFade(TPolyFiller& f, int32_t y) { SpanUnclipped(f, y, FadeRefPixel{f.PolyTexture, f.PolyFadeStep}); }
void SpanFadeClip(TPolyFiller& f, int32_t y) { SpanClipped(f, y, FadeRefPixel{f.PolyTexture, f.PolyFadeStep}); }
void SpanPicture(TPolyFiller& f, int32_t y) {
  SpanUnclipped(f, y, PicturePixel{reinterpret_cast<const uint8_t*>(f.PolyTexture), f.TextureRowOffset.data()});
}
void SpanPictureClip(TPolyFiller& f, int32_t y) {
  SpanClipped(f, y, PicturePixel{reinterpret_cast<const uint8_t*>(f.PolyTexture), f.TextureRowOffset.data()});
}
void SpanShade(TPolyFiller& f, int32_t y) { SpanUnclipped(f, y, ShadePixel{}); }

}  // namespace tavik
