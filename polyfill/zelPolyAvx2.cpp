// The filler's AVX2 lanes: runs of pixels eight at a time, and the texture
// mode's batch set up and stepped eight faces at a time. Compiled for AVX2
// in these functions only; the fused family's AVX2 set, which calls them, is
// chosen only where the processor has it.
#include <algorithm>
#include <array>
#include <climits>

#include "polyfill/zelPolyLocal.h"

#if TAVIK_SPAN_AVX2

namespace tavik::polyfill::local {

namespace {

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
    value = ExchangedStep(value, step);
    eightfold = ExchangedStep(eightfold, step);
  }
  return {_mm256_load_si256(reinterpret_cast<const __m256i*>(lane)), _mm256_set1_epi32(static_cast<int>(eightfold))};
}

// The wrapping modes' texel index of eight exchanged u and v: the low bytes
// of their integer parts, v's above u's.
__attribute__((target("avx2"))) inline __m256i TexelIndex(__m256i u, __m256i v) {
  return _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi32(v, 8), _mm256_set1_epi32(0xFF00)),
                         _mm256_and_si256(u, _mm256_set1_epi32(0xFF)));
}
__attribute__((target("avx2"))) inline __m256i WrappingTexels(const uint32_t* tex, __m256i u, __m256i v) {
  return _mm256_i32gather_epi32(reinterpret_cast<const int*>(tex), TexelIndex(u, v), 4);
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

}  // namespace

// Kept out of line (and out of the fused family's file), so that the span
// loop of the short runs (nearly all of the show's object) keeps its state
// in registers.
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
  if (count > 0) {
    StepRun(dest, count, static_cast<uint32_t>(_mm256_cvtsi256_si32(lu.value)),
            static_cast<uint32_t>(_mm256_cvtsi256_si32(lv.value)), static_cast<uint32_t>(_mm256_cvtsi256_si32(ls.value)),
            du, dv, ds, op);
  }
}

template void RunAvx2(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, TexturePixel);
template void RunAvx2(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, FadeOp);
template void RunAvx2(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, ShadePixel);


namespace {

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

// Where lane k's texels sit in TLaneRow::Texels: the four-by-four
// transposes of the two halves leave lanes k and k + 4 side by side.
constexpr size_t TexelSlot(size_t lane) { return ((lane & 3) * 2 + (lane >> 2)) * TLaneRow::kTexels; }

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
constexpr size_t kFaceStride = TTriangleBatch::kCapacity + 8;

constexpr size_t kRowsField = 20;
static_assert(sizeof(TLaneFaces) == kFaceFields * sizeof(__m256i) &&
              offsetof(TLaneFaces, rows) == kRowsField * sizeof(__m256i));

// Faces from..from+7 of the batch set up as the fused scan sets them up, the
// lanes past Count drawing no row. inside gets a bit for each face that
// needs no clipping.
__attribute__((target("avx2"), noinline)) TLaneFaces SetUpLanes(const TPolyFiller& f, const TTriangleBatch& batch,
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
                                              int32_t rows, TLaneRow* out) {
  // Row numbers of the row table, kept inside it for the lanes that idle.
  const __m256i lastTableRow = _mm256_set1_epi32(static_cast<int32_t>(f.ScreenRowOffset.size()) - 1);
  const int* rowOffset = f.ScreenRowOffset.data();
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
      if (k < TLaneRow::kTexels) t[k] = WrappingTexels(texture, eu, ev);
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
}  // namespace

__attribute__((target("avx2"))) void TextureBatchAvx2(TPolyFiller& f, const uint32_t* texture,
                                                      const TTriangleBatch& batch) {
  f.SetPolyTexture(texture);
  const int32_t count = std::clamp(batch.Count, 0, TTriangleBatch::kCapacity);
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
  alignas(32) std::array<int32_t, TTriangleBatch::kCapacity + 8> order;
  for (size_t i = 0; i < faceTotal; ++i) order[bin[static_cast<size_t>(std::min(rowCount[i], kTallRows))]++] = static_cast<int32_t>(i);

  // Where face i's rows are: record place[i] >> 3 onwards, lane place[i] & 7.
  std::array<int32_t, TTriangleBatch::kCapacity + 8> place;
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
      if (rest >= kVectorRunFrom) {
        RunAvx2(dest, rest, u, v, 0, du, dv, 0, op);
      } else {
        StepRun(dest, rest, u, v, 0, du, dv, 0, op);
      }
    }
  }
}

}  // namespace tavik::polyfill::local

#endif  // TAVIK_SPAN_AVX2
