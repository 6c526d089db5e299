// The filler's NEON lanes: runs of pixels four at a time for the fused
// family's NEON set. Every 64-bit ARM processor has NEON; elsewhere this
// file compiles to nothing.
#include "polyfill/zelPolyLocal.h"

#if TAVIK_SPAN_NEON

namespace tavik::polyfill::local {

namespace {

// The exchanged step adds the step and then the carry out of bit 31, which
// is addition modulo 2^32 - 1 (ones' complement addition, 0xFFFFFFFF standing
// for its zero). From a step other than 0 the value after k more steps is
// the value now advanced once by the k-fold sum of the step, that sum
// computed the same way from 0; with a step of 0 both sides stay put. So
// four lanes holding pixels k = 0..3 of a run and advancing together by the
// four-fold step give each pixel exactly the bits of the one-at-a-time loop.
inline uint32x4_t AddEndAround(uint32x4_t value, uint32x4_t step) {
  const uint32x4_t sum = vaddq_u32(value, step);
  // All ones (that is, -1) where the unsigned sum wrapped.
  return vsubq_u32(sum, vcltq_u32(sum, value));
}

// The four lanes of pixels 0..3 from value, and the four-fold step.
struct TLanes {
  uint32x4_t value;
  uint32x4_t step4;
};
inline TLanes StartLanes(uint32_t value, uint32_t step) {
  uint32_t lane[4];
  uint32_t fourfold = 0;
  for (uint32_t& l : lane) {
    l = value;
    value = ExchangedStep(value, step);
    fourfold = ExchangedStep(fourfold, step);
  }
  return {vld1q_u32(lane), vdupq_n_u32(fourfold)};
}

// The wrapping modes' four texels: the index (v's low byte above u's) on the
// lanes, the loads one by one, since NEON has no gather.
inline uint32x4_t WrappingTexels(const uint32_t* tex, uint32x4_t u, uint32x4_t v) {
  const uint32x4_t index = vandq_u32(vsliq_n_u32(u, v, 8), vdupq_n_u32(0xFFFF));
  uint32x4_t t = vdupq_n_u32(tex[vgetq_lane_u32(index, 0)]);
  t = vsetq_lane_u32(tex[vgetq_lane_u32(index, 1)], t, 1);
  t = vsetq_lane_u32(tex[vgetq_lane_u32(index, 2)], t, 2);
  return vsetq_lane_u32(tex[vgetq_lane_u32(index, 3)], t, 3);
}

// The pixels of each mode on four lanes, as the scalar operations.
inline uint32x4_t Pixels4(const TexturePixel& op, uint32x4_t, uint32x4_t u, uint32x4_t v, uint32x4_t) {
  return WrappingTexels(op.tex, u, v);
}
inline uint32x4_t Pixels4(const FadeOp& op, uint32x4_t d, uint32x4_t u, uint32x4_t v, uint32x4_t) {
  const uint8x16_t t = vreinterpretq_u8_u32(WrappingTexels(op.tex, u, v));
  const uint8x16_t dest = vreinterpretq_u8_u32(d);
  const uint8x16_t step = vcombine_u8(op.step, op.step);
  return vreinterpretq_u32_u8(vminq_u8(vmaxq_u8(t, vqsubq_u8(dest, step)), vqaddq_u8(dest, step)));
}
inline uint32x4_t Pixels4(const ShadePixel&, uint32x4_t d, uint32x4_t, uint32x4_t, uint32x4_t s) {
  const uint32x4_t grey = vmulq_u32(vandq_u32(s, vdupq_n_u32(0xFF)), vdupq_n_u32(0x010101));
  return vbslq_u32(vdupq_n_u32(0xFF000000u), d, grey);
}

}  // namespace

// Out of line, as the AVX2 runs, so that the span loop of the short runs
// keeps its state in registers.
template <class Op>
[[gnu::noinline]] void RunNeon(uint32_t* dest, int32_t count, uint32_t u, uint32_t v, uint32_t s, uint32_t du,
                               uint32_t dv, uint32_t ds, const Op op) {
  TLanes lu = StartLanes(u, du);
  TLanes lv = StartLanes(v, dv);
  TLanes ls = Op::kUsesShade ? StartLanes(s, ds) : TLanes{vdupq_n_u32(0), vdupq_n_u32(0)};
  for (; count >= 4; count -= 4, dest += 4) {
    const uint32x4_t d = vld1q_u32(dest);
    vst1q_u32(dest, Pixels4(op, d, lu.value, lv.value, ls.value));
    lu.value = AddEndAround(lu.value, lu.step4);
    lv.value = AddEndAround(lv.value, lv.step4);
    if constexpr (Op::kUsesShade) ls.value = AddEndAround(ls.value, ls.step4);
  }
  if (count > 0) {
    StepRun(dest, count, vgetq_lane_u32(lu.value, 0), vgetq_lane_u32(lv.value, 0), vgetq_lane_u32(ls.value, 0), du,
            dv, ds, op);
  }
}

template void RunNeon(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, TexturePixel);
template void RunNeon(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, FadeOp);
template void RunNeon(uint32_t*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, ShadePixel);

}  // namespace tavik::polyfill::local

#endif
