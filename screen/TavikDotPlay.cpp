// The dot players and their sprite blitters. See TavikDotPlay.h.
#include "screen/TavikDotPlay.h"

#include <algorithm>
#include <cstring>

#include "system/RoutineChoice.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TAVIK_DOTPLAY_SSE2 1
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#define TAVIK_DOTPLAY_AVX2 1
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#define TAVIK_DOTPLAY_NEON 1
#endif

namespace tavik {

void TDotPlay::SetupDotScreen(int32_t /*width*/, int32_t height, int32_t /*bitCount*/, int32_t pitch) {
  // A display taller than the table is drawn on in its first 768 rows only.
  FRows = std::clamp(height, 0, kDotRowOffsetCapacity);
  for (int32_t y = 0; y < FRows; ++y) FRowOffset[static_cast<std::size_t>(y)] = y * pitch;
}

void TDotPlay::SetSprites(const TDotSpriteSet& dots, const TDotSpriteSet& redDots) {
  FDotSpr = dots;
  FRedDotSpr = redDots;
}

namespace {

// One sprite row of width words: the combining rule of each blitter, as a
// plain loop, and (where the processor has SSE2) four words at a time with
// the same result; the tests hold both against the per-pixel reference.

#if TAVIK_DOTPLAY_SSE2
// Runs combine over a row of w (at most 6) words: whole groups of four, then
// a pair, then a single word, so nothing beyond the sprite is touched.
template <class Combine>
inline void RowSse2(uint32_t* d, const uint32_t* s, int32_t w, __m128i k) {
  int32_t x = 0;
  for (; x + 4 <= w; x += 4) {
    auto* dp = reinterpret_cast<__m128i*>(d + x);
    _mm_storeu_si128(dp, Combine::Apply(_mm_loadu_si128(dp), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)), k));
  }
  if (x + 2 <= w) {
    auto* dp = reinterpret_cast<__m128i*>(d + x);
    _mm_storel_epi64(dp, Combine::Apply(_mm_loadl_epi64(dp), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + x)), k));
    x += 2;
  }
  if (x < w) {
    d[x] = static_cast<uint32_t>(_mm_cvtsi128_si32(Combine::Apply(
        _mm_cvtsi32_si128(static_cast<int>(d[x])), _mm_cvtsi32_si128(static_cast<int>(s[x])), k)));
  }
}

struct OpaqueSse2 {
  static __m128i Apply(__m128i, __m128i s, __m128i) { return s; }
};
struct TransparentSse2 {
  static __m128i Apply(__m128i d, __m128i s, __m128i) {
    const __m128i empty = _mm_cmpeq_epi32(s, _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(d, empty), s);  // s is 0 wherever d is kept
  }
};
struct PunchSse2 {
  static __m128i Apply(__m128i d, __m128i s, __m128i) {
    return _mm_and_si128(d, _mm_cmpeq_epi32(s, _mm_setzero_si128()));
  }
};
// Per byte: toward a larger target min(v + k, t) with v + k saturating at
// 255; toward a smaller one max(v - k, t) with v - k saturating at 0. Byte 3
// is kept, and with SkipZero every byte whose target is 0.
template <bool SkipZero>
struct StepSse2 {
  static __m128i Apply(__m128i v, __m128i t, __m128i k) {
    const __m128i up = _mm_min_epu8(_mm_adds_epu8(v, k), t);
    const __m128i down = _mm_max_epu8(_mm_subs_epu8(v, k), t);
    const __m128i vAtLeastT = _mm_cmpeq_epi8(_mm_max_epu8(v, t), v);
    const __m128i stepped = _mm_or_si128(_mm_and_si128(vAtLeastT, down), _mm_andnot_si128(vAtLeastT, up));
    __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    if constexpr (SkipZero) keep = _mm_or_si128(keep, _mm_cmpeq_epi8(t, _mm_setzero_si128()));
    return _mm_or_si128(_mm_and_si128(keep, v), _mm_andnot_si128(keep, stepped));
  }
};
#endif

struct OpaqueRow {
  static void Row(uint32_t* d, const uint32_t* s, int32_t w, uint32_t) {
    for (int32_t x = 0; x < w; ++x) d[x] = s[x];
  }
};
struct TransparentRow {
  static void Row(uint32_t* d, const uint32_t* s, int32_t w, uint32_t) {
    for (int32_t x = 0; x < w; ++x) {
      if (s[x] != 0) d[x] = s[x];
    }
  }
};
struct PunchRow {
  static void Row(uint32_t* d, const uint32_t* s, int32_t w, uint32_t) {
    for (int32_t x = 0; x < w; ++x) {
      if (s[x] != 0) d[x] = 0;
    }
  }
};

// Steps the colour byte at `shift` of v toward t's by k; the others stay.
template <bool SkipZero>
inline uint32_t StepChannel(uint32_t v, uint32_t t, uint8_t k, int shift) {
  const auto vb = static_cast<uint8_t>(v >> shift);
  const auto tb = static_cast<uint8_t>(t >> shift);
  if (SkipZero && tb == 0) return v;
  return (v & ~(0xFFu << shift)) | (static_cast<uint32_t>(StepByteToward(vb, tb, k)) << shift);
}

template <bool SkipZero>
struct StepRow {
  static void Row(uint32_t* d, const uint32_t* s, int32_t w, uint32_t k) {
    const auto step = static_cast<uint8_t>(k);
    for (int32_t x = 0; x < w; ++x) {
      uint32_t v = d[x];
      const uint32_t t = s[x];
      v = StepChannel<SkipZero>(v, t, step, 0);
      v = StepChannel<SkipZero>(v, t, step, 8);
      v = StepChannel<SkipZero>(v, t, step, 16);
      d[x] = v;
    }
  }
};

#if TAVIK_DOTPLAY_NEON
// NEON: the SSE2 combining rules on four words, the same byte operations.
// A row's last words (fewer than four) go through a four-word copy, so
// nothing beyond the sprite is read or written.
struct OpaqueNeon {
  static uint8x16_t Apply(uint8x16_t, uint8x16_t s, uint8x16_t) { return s; }
};
struct TransparentNeon {
  static uint8x16_t Apply(uint8x16_t d, uint8x16_t s, uint8x16_t) {
    const uint32x4_t empty = vceqzq_u32(vreinterpretq_u32_u8(s));
    return vbslq_u8(vreinterpretq_u8_u32(empty), d, s);
  }
};
struct PunchNeon {
  static uint8x16_t Apply(uint8x16_t d, uint8x16_t s, uint8x16_t) {
    return vandq_u8(d, vreinterpretq_u8_u32(vceqzq_u32(vreinterpretq_u32_u8(s))));
  }
};
template <bool SkipZero>
struct StepNeon {
  static uint8x16_t Apply(uint8x16_t v, uint8x16_t t, uint8x16_t k) {
    const uint8x16_t up = vminq_u8(vqaddq_u8(v, k), t);
    const uint8x16_t down = vmaxq_u8(vqsubq_u8(v, k), t);
    const uint8x16_t stepped = vbslq_u8(vcgeq_u8(v, t), down, up);
    uint8x16_t keep = vreinterpretq_u8_u32(vdupq_n_u32(0xFF000000u));
    if constexpr (SkipZero) keep = vorrq_u8(keep, vceqzq_u8(t));
    return vbslq_u8(keep, v, stepped);
  }
};

template <class Combine>
struct NeonRow {
  static void Row(uint32_t* d, const uint32_t* s, int32_t w, uint32_t k) {
    const uint8x16_t step = vdupq_n_u8(static_cast<uint8_t>(k));
    int32_t x = 0;
    for (; x + 4 <= w; x += 4) {
      const uint8x16_t r = Combine::Apply(vreinterpretq_u8_u32(vld1q_u32(d + x)),
                                          vreinterpretq_u8_u32(vld1q_u32(s + x)), step);
      vst1q_u32(d + x, vreinterpretq_u32_u8(r));
    }
    if (x < w) {
      const auto rest = static_cast<std::size_t>(w - x) * sizeof(uint32_t);
      uint32_t dw[4] = {}, sw[4] = {};
      std::memcpy(dw, d + x, rest);
      std::memcpy(sw, s + x, rest);
      const uint8x16_t r = Combine::Apply(vreinterpretq_u8_u32(vld1q_u32(dw)), vreinterpretq_u8_u32(vld1q_u32(sw)), step);
      vst1q_u32(dw, vreinterpretq_u32_u8(r));
      std::memcpy(d + x, dw, rest);
    }
  }
};
#endif

#if TAVIK_DOTPLAY_SSE2
template <class Combine>
struct Sse2Row {
  static void Row(uint32_t* d, const uint32_t* s, int32_t w, uint32_t k) {
    RowSse2<Combine>(d, s, w, _mm_set1_epi8(static_cast<char>(k)));
  }
};
#endif

// Width and height as drawn: a sprite set filled by hand may hold sides
// beyond 6, which would read past its 36 pixels.
inline int32_t Side(uint16_t v) { return std::min<int32_t>(v, kDotSpriteMaxSide); }

template <class Op>
inline void Blit(uint32_t* dst, const TDotSprite& sprite, uint32_t step) {
  const int32_t w = Side(sprite.Width);
  const int32_t h = Side(sprite.Height);
  const uint32_t* src = sprite.Pixels.data();
  for (int32_t r = 0; r < h; ++r) {
    Op::Row(dst, src, w, step);
    dst += kDotScreenStrideWords;
    src += w;
  }
}

inline uint32_t* SpriteAddress(const TDotPlay& play, uint32_t* bits, int32_t row, int32_t column) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) +
                                     play.RowOffset(row)) +
         column;
}

// Cell rows that fit in the rows set up: cell row y covers pixel rows 6y to
// 6y + 5.
inline int32_t DrawableCellRows(const TDotPlay& play) {
  return std::min(kDotRows, play.ScreenRows() / kDotCellPixels);
}

template <class Op>
void DrawFrame(const TDotPlay& play, const TDotSpriteSet& set, const TDotAnim& anim, uint32_t* bits, int32_t index,
               uint32_t step) {
  const TDotFrame* frame = anim.Frame(index);
  if (frame == nullptr || bits == nullptr) return;
  const uint8_t* cells = frame->Cells.data();
  const int32_t cellRows = DrawableCellRows(play);
  for (int32_t y = 0; y < cellRows; ++y) {
    uint32_t* rowStart = SpriteAddress(play, bits, y * kDotCellPixels, 0);
    const uint8_t* cell = cells + y;
    for (int32_t x = 0; x < kDotColumns; ++x, cell += kDotRows) {
      const uint8_t c = *cell;
      // Cells above 3 cannot come from the loader; a hand-made frame's are
      // skipped rather than read past the set.
      if (c == 0 || c > kDotMaxSprite) continue;
      Blit<Op>(rowStart + x * kDotCellPixels, set.Sprites[c - 1u], step);
    }
  }
}

#if TAVIK_DOTPLAY_AVX2
// AVX2: a whole sprite row (at most 6 words) in one masked eight-word load,
// combine and store. The masked lanes are neither read nor written, so the
// words beside the sprite, and memory past a short screen or past the
// sprite's pixels, are never touched. The same combining rules as the SSE2
// ones above, on 32 bytes.
struct OpaqueAvx2 {
  __attribute__((target("avx2"))) static __m256i Apply(__m256i, __m256i s, __m256i) { return s; }
};
struct TransparentAvx2 {
  __attribute__((target("avx2"))) static __m256i Apply(__m256i d, __m256i s, __m256i) {
    const __m256i empty = _mm256_cmpeq_epi32(s, _mm256_setzero_si256());
    return _mm256_or_si256(_mm256_and_si256(d, empty), s);
  }
};
struct PunchAvx2 {
  __attribute__((target("avx2"))) static __m256i Apply(__m256i d, __m256i s, __m256i) {
    return _mm256_and_si256(d, _mm256_cmpeq_epi32(s, _mm256_setzero_si256()));
  }
};
template <bool SkipZero>
struct StepAvx2 {
  __attribute__((target("avx2"))) static __m256i Apply(__m256i v, __m256i t, __m256i k) {
    const __m256i up = _mm256_min_epu8(_mm256_adds_epu8(v, k), t);
    const __m256i down = _mm256_max_epu8(_mm256_subs_epu8(v, k), t);
    const __m256i vAtLeastT = _mm256_cmpeq_epi8(_mm256_max_epu8(v, t), v);
    const __m256i stepped = _mm256_or_si256(_mm256_and_si256(vAtLeastT, down), _mm256_andnot_si256(vAtLeastT, up));
    __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    if constexpr (SkipZero) keep = _mm256_or_si256(keep, _mm256_cmpeq_epi8(t, _mm256_setzero_si256()));
    return _mm256_or_si256(_mm256_and_si256(keep, v), _mm256_andnot_si256(keep, stepped));
  }
};

template <class Combine>
__attribute__((target("avx2"))) void DrawFrameAvx2(const TDotPlay& play, const TDotSpriteSet& set,
                                                   const TDotAnim& anim, uint32_t* bits, int32_t index,
                                                   uint32_t step) {
  const TDotFrame* frame = anim.Frame(index);
  if (frame == nullptr || bits == nullptr) return;
  // Per sprite: the lanes of its width and its height. (A plain array: the
  // vector type's alignment attribute does not survive as a template
  // argument.)
  __m256i lanes[kDotMaxSprite];
  std::array<int32_t, kDotMaxSprite> heights{};
  for (std::size_t i = 0; i < heights.size(); ++i) {
    lanes[i] = _mm256_cmpgt_epi32(_mm256_set1_epi32(Side(set.Sprites[i].Width)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    heights[i] = Side(set.Sprites[i].Height);
  }
  const __m256i k = _mm256_set1_epi8(static_cast<char>(step));
  const uint8_t* cells = frame->Cells.data();
  const int32_t cellRows = DrawableCellRows(play);
  for (int32_t y = 0; y < cellRows; ++y) {
    uint32_t* rowStart = SpriteAddress(play, bits, y * kDotCellPixels, 0);
    const uint8_t* cell = cells + y;
    for (int32_t x = 0; x < kDotColumns; ++x, cell += kDotRows) {
      const uint8_t c = *cell;
      if (c == 0 || c > kDotMaxSprite) continue;
      const std::size_t i = c - 1u;
      const __m256i mask = lanes[i];
      const int32_t width = Side(set.Sprites[i].Width);
      auto* d = reinterpret_cast<int*>(rowStart + x * kDotCellPixels);
      const auto* s = reinterpret_cast<const int*>(set.Sprites[i].Pixels.data());
      for (int32_t r = 0; r < heights[i]; ++r, d += kDotScreenStrideWords, s += width) {
        const __m256i v = _mm256_maskload_epi32(d, mask);
        _mm256_maskstore_epi32(d, mask, Combine::Apply(v, _mm256_maskload_epi32(s, mask), k));
      }
    }
  }
}
#endif

// The sets, reference first and the rest in the order of their families.
constexpr TRoutineEntry<TDotDrawers> kDrawerTable[] = {
    {RoutineFamily::Reference,
     {"reference", DrawFrame<OpaqueRow>, DrawFrame<TransparentRow>, DrawFrame<PunchRow>, DrawFrame<StepRow<true>>,
      DrawFrame<StepRow<false>>}},
#if TAVIK_DOTPLAY_SSE2
    {RoutineFamily::Sse2,
     {"sse2", DrawFrame<Sse2Row<OpaqueSse2>>, DrawFrame<Sse2Row<TransparentSse2>>, DrawFrame<Sse2Row<PunchSse2>>,
      DrawFrame<Sse2Row<StepSse2<true>>>, DrawFrame<Sse2Row<StepSse2<false>>>}},
#endif
#if TAVIK_DOTPLAY_NEON
    {RoutineFamily::Neon,
     {"neon", DrawFrame<NeonRow<OpaqueNeon>>, DrawFrame<NeonRow<TransparentNeon>>, DrawFrame<NeonRow<PunchNeon>>,
      DrawFrame<NeonRow<StepNeon<true>>>, DrawFrame<NeonRow<StepNeon<false>>>}},
#endif
#if TAVIK_DOTPLAY_AVX2
    {RoutineFamily::Avx2,
     {"avx2", DrawFrameAvx2<OpaqueAvx2>, DrawFrameAvx2<TransparentAvx2>, DrawFrameAvx2<PunchAvx2>,
      DrawFrameAvx2<StepAvx2<true>>, DrawFrameAvx2<StepAvx2<false>>}},
#endif
};

const TRoutineChoice<TDotDrawers>& Drawers() {
  static const TRoutineChoice<TDotDrawers> choice(kDrawerTable);
  return choice;
}

}  // namespace

std::span<const TDotDrawers> SupportedDotDrawers() { return Drawers().Supported(); }

const TDotDrawers& ActiveDotDrawers() { return Drawers().Best(); }

const TDotDrawers& TDotPlay::DrawersInUse() const { return FDrawers != nullptr ? *FDrawers : ActiveDotDrawers(); }

void TDotPlay::DrawDotFrameOpaque(const TDotAnim& anim, uint32_t* bits, int32_t frame) const {
  DrawersInUse().Opaque(*this, FDotSpr, anim, bits, frame, 0);
}
void TDotPlay::DrawDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame) const {
  DrawersInUse().Transparent(*this, FDotSpr, anim, bits, frame, 0);
}
void TDotPlay::PunchDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame) const {
  DrawersInUse().Punch(*this, FDotSpr, anim, bits, frame, 0);
}
void TDotPlay::FadeDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame, uint8_t step) const {
  DrawersInUse().Step(*this, FDotSpr, anim, bits, frame, step);
}
void TDotPlay::FadeRedDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame, uint8_t step) const {
  DrawersInUse().StepAll(*this, FRedDotSpr, anim, bits, frame, step);
}

void TDotPlay::BlitSpriteOpaque(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column) const {
  Blit<OpaqueRow>(SpriteAddress(*this, bits, row, column), sprite, 0);
}
void TDotPlay::BlitSpriteTransparent(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column) const {
  Blit<TransparentRow>(SpriteAddress(*this, bits, row, column), sprite, 0);
}
void TDotPlay::BlitSpritePunch(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column) const {
  Blit<PunchRow>(SpriteAddress(*this, bits, row, column), sprite, 0);
}
void TDotPlay::BlitSpriteStep(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column,
                              uint8_t step) const {
  Blit<StepRow<true>>(SpriteAddress(*this, bits, row, column), sprite, step);
}
void TDotPlay::BlitSpriteStepAll(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column,
                                 uint8_t step) const {
  Blit<StepRow<false>>(SpriteAddress(*this, bits, row, column), sprite, step);
}

namespace dotplay_ref {

void DrawFrame(const TDotPlay& play, const TDotAnim& anim, uint32_t* bits, int32_t frame, Mode mode, uint8_t step) {
  const TDotFrame* f = anim.Frame(frame);
  if (f == nullptr) return;
  const TDotSpriteSet& set = mode == Mode::StepAll ? play.RedDotSprites() : play.DotSprites();
  for (int32_t y = 0; y < kDotRows; ++y) {
    if (y * kDotCellPixels + kDotCellPixels > play.ScreenRows()) break;
    for (int32_t x = 0; x < kDotColumns; ++x) {
      const uint8_t c = f->At(x, y);
      if (c == 0 || c > kDotMaxSprite) continue;
      const TDotSprite& sp = set.Sprite(c);
      const int32_t w = std::min<int32_t>(sp.Width, kDotSpriteMaxSide);
      const int32_t h = std::min<int32_t>(sp.Height, kDotSpriteMaxSide);
      for (int32_t sy = 0; sy < h; ++sy) {
        for (int32_t sx = 0; sx < w; ++sx) {
          const uint32_t s = sp.Pixels[static_cast<std::size_t>(sy * w + sx)];
          const int32_t px = x * kDotCellPixels + sx;
          const int32_t offset = play.RowOffset(y * kDotCellPixels) +
                                 sy * kDotScreenStrideWords * 4 + 4 * px;
          uint32_t& d = *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(bits) + offset);
          switch (mode) {
            case Mode::Opaque: d = s; break;
            case Mode::Transparent:
              if (s != 0) d = s;
              break;
            case Mode::Punch:
              if (s != 0) d = 0;
              break;
            case Mode::Step:
            case Mode::StepAll: {
              uint32_t out = d & 0xFF000000u;
              for (int b = 0; b < 3; ++b) {
                const auto v = static_cast<uint8_t>(d >> (8 * b));
                const auto t = static_cast<uint8_t>(s >> (8 * b));
                const uint8_t n = (mode == Mode::Step && t == 0) ? v : StepByteToward(v, t, step);
                out |= static_cast<uint32_t>(n) << (8 * b);
              }
              d = out;
              break;
            }
          }
        }
      }
    }
  }
}

}  // namespace dotplay_ref

}  // namespace tavik
