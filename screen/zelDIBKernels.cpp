// The whole-screen pixel kernels: plain reference loops, SSE2, AVX2 and NEON
// versions, and the table that picks one set per processor.
//
// The vector loops handle whole vectors and hand the remaining words (fewer
// than one vector) to the reference loop, so every length gives the same
// bytes as the reference.
#include <algorithm>
#include <cstring>

#include "screen/zelDIB.h"
#include "system/RoutineChoice.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TAVIK_DIB_X86 1
#else
#define TAVIK_DIB_X86 0
#endif
// WebAssembly with its 128-bit vectors: emscripten maps each SSE2 intrinsic
// used here onto one vector instruction of the same arithmetic, so the SSE2
// kernels run there as they are. A module built so loads only where the
// vectors exist, so no check is needed.
#if TAVIK_DIB_X86 || (defined(__wasm_simd128__) && defined(__SSE2__))
#include <emmintrin.h>
#define TAVIK_DIB_SSE2 1
#else
#define TAVIK_DIB_SSE2 0
#endif
// Every 64-bit ARM processor has NEON.
#if defined(__aarch64__)
#include <arm_neon.h>
#define TAVIK_DIB_NEON 1
#else
#define TAVIK_DIB_NEON 0
#endif

namespace tavik::dib {

// ---------------------------------------------------------------------------
// Reference twins: the behaviour, one byte at a time.

void FadeTowardsRef(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  auto* d = reinterpret_cast<uint8_t*>(dst);
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  for (std::size_t i = 0; i < count; ++i, d += 4, s += 4) {
    // Bytes 0..2 are blue, green, red; byte 3 is kept as it was.
    for (int c = 0; c < 3; ++c) {
      const int dv = d[c];
      const int sv = s[c];
      if (dv < sv) {
        d[c] = static_cast<uint8_t>(std::min(dv + step, sv));
      } else {
        d[c] = static_cast<uint8_t>(std::max(dv - step, sv));
      }
    }
  }
}

void FadeFromBlackRef(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  // From black every colour byte is below or at its target, so one step
  // takes it to min(step, target); byte 3 stays black's 0.
  const auto* s = reinterpret_cast<const uint8_t*>(src);
  for (std::size_t i = 0; i < count; ++i, s += 4) {
    dst[i] = static_cast<uint32_t>(std::min(s[0], step)) | static_cast<uint32_t>(std::min(s[1], step)) << 8 |
             static_cast<uint32_t>(std::min(s[2], step)) << 16;
  }
}

void CopyShadedRef(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level) {
  const uint8_t* column = ShadeTable + level;  // entry [v][level] is column[v * 256]
  for (std::size_t i = 0; i < count; ++i) {
    const uint32_t p = src[i];
    dst[i] = static_cast<uint32_t>(column[(p & 0xFF) << 8]) |
             static_cast<uint32_t>(column[p & 0xFF00]) << 8 |
             static_cast<uint32_t>(column[(p >> 8) & 0xFF00]) << 16;
  }
}

void FillRef(uint32_t* dst, std::size_t count, uint32_t value) {
  for (std::size_t i = 0; i < count; ++i) dst[i] = value;
}

void Copy(uint32_t* dst, const uint32_t* src, std::size_t count) {
  // The C library's copy already runs at memory speed on every processor.
  if (count != 0) std::memcpy(dst, src, count * sizeof(uint32_t));
}

namespace {

#if TAVIK_DIB_SSE2

// A byte whose four copies make the word: then the C library's byte fill does
// the job (it is as fast as any vector loop and picks its own store width).
bool IsByteRepeated(uint32_t value) { return value == (value & 0xFF) * 0x01010101u; }

// ---------------------------------------------------------------------------
// SSE2 (every x86-64 processor has it).
//
// FadeTowards without compares: with saturating byte arithmetic,
//   max(min(d + step, s), d - step)
// is min(d + step, s) when d < s (d - step <= d < s) and max(d - step, s)
// when d >= s (min(d + step, s) = s). A step of 0 in byte 3 turns the same
// expression into max(min(d, s), d) = d, which keeps byte 3.

void FadeTowardsSse2(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  const __m128i stepV = _mm_set1_epi32(static_cast<int>(step * 0x00010101u));
  const std::size_t whole = count & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i up = _mm_min_epu8(_mm_adds_epu8(d, stepV), s);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_max_epu8(up, _mm_subs_epu8(d, stepV)));
  }
  FadeTowardsRef(dst + whole, src + whole, count - whole, step);
}

// FadeFromBlack: the step's 0 in byte 3 makes min() give that byte 0 too.
void FadeFromBlackSse2(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  const __m128i stepV = _mm_set1_epi32(static_cast<int>(step * 0x00010101u));
  const std::size_t whole = count & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_min_epu8(s, stepV));
  }
  FadeFromBlackRef(dst + whole, src + whole, count - whole, step);
}

// CopyShaded by arithmetic instead of table loads. Blue and red sit in the
// low bytes of the two 16-bit halves of a word (mask 0x00FF00FF), green is
// moved to the low byte of the lower half; byte 3 is dropped, so it comes out
// 0. Below level 128 a byte becomes v * level / 128; from 128 up it becomes
// v + (255 - v) * (level - 128) / 128. Both products stay below 2^15, so
// 16-bit multiplies hold them, and the shift by 7 is the division by 128
// rounding down, exactly as the table was built.

void CopyShadedSse2(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level) {
  const __m128i blueRed = _mm_set1_epi32(0x00FF00FF);
  const __m128i greenOnly = _mm_set1_epi32(0x000000FF);
  const std::size_t whole = count & ~std::size_t{3};
  if (level < 128) {
    const __m128i factor = _mm_set1_epi16(level);
    for (std::size_t i = 0; i < whole; i += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i br = _mm_and_si128(p, blueRed);
      const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), greenOnly);
      const __m128i brS = _mm_srli_epi16(_mm_mullo_epi16(br, factor), 7);
      const __m128i gS = _mm_srli_epi16(_mm_mullo_epi16(g, factor), 7);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(brS, _mm_slli_epi32(gS, 8)));
    }
  } else {
    const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(level - 128));
    for (std::size_t i = 0; i < whole; i += 4) {
      const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      const __m128i br = _mm_and_si128(p, blueRed);
      const __m128i g = _mm_and_si128(_mm_srli_epi32(p, 8), greenOnly);
      // 255 - v in the significant halves; the dropped byte 3 stays 0 - 0.
      const __m128i brUp = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(blueRed, br), factor), 7);
      const __m128i gUp = _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(greenOnly, g), factor), 7);
      const __m128i brS = _mm_add_epi16(br, brUp);
      const __m128i gS = _mm_add_epi16(g, gUp);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(brS, _mm_slli_epi32(gS, 8)));
    }
  }
  CopyShadedRef(dst + whole, src + whole, count - whole, level);
}

void FillSse2(uint32_t* dst, std::size_t count, uint32_t value) {
  if (IsByteRepeated(value)) {
    if (count != 0) std::memset(dst, static_cast<int>(value & 0xFF), count * sizeof(uint32_t));
    return;
  }
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  const std::size_t whole = count & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
  }
  FillRef(dst + whole, count - whole, value);
}

#endif  // TAVIK_DIB_SSE2

#if TAVIK_DIB_X86

// ---------------------------------------------------------------------------
// AVX2: the same arithmetic on 8 words at a time. Compiled for AVX2 only in
// these functions, so the program still runs where the processor lacks it.

__attribute__((target("avx2"))) void FadeTowardsAvx2(uint32_t* dst, const uint32_t* src,
                                                     std::size_t count, uint8_t step) {
  const __m256i stepV = _mm256_set1_epi32(static_cast<int>(step * 0x00010101u));
  const std::size_t whole = count & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i up = _mm256_min_epu8(_mm256_adds_epu8(d, stepV), s);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_max_epu8(up, _mm256_subs_epu8(d, stepV)));
  }
  FadeTowardsRef(dst + whole, src + whole, count - whole, step);
}

__attribute__((target("avx2"))) void FadeFromBlackAvx2(uint32_t* dst, const uint32_t* src,
                                                       std::size_t count, uint8_t step) {
  const __m256i stepV = _mm256_set1_epi32(static_cast<int>(step * 0x00010101u));
  const std::size_t whole = count & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_min_epu8(s, stepV));
  }
  FadeFromBlackRef(dst + whole, src + whole, count - whole, step);
}

__attribute__((target("avx2"))) void CopyShadedAvx2(uint32_t* dst, const uint32_t* src,
                                                    std::size_t count, uint8_t level) {
  const __m256i blueRed = _mm256_set1_epi32(0x00FF00FF);
  const __m256i greenOnly = _mm256_set1_epi32(0x000000FF);
  const std::size_t whole = count & ~std::size_t{7};
  if (level < 128) {
    const __m256i factor = _mm256_set1_epi16(level);
    for (std::size_t i = 0; i < whole; i += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      const __m256i br = _mm256_and_si256(p, blueRed);
      const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), greenOnly);
      const __m256i brS = _mm256_srli_epi16(_mm256_mullo_epi16(br, factor), 7);
      const __m256i gS = _mm256_srli_epi16(_mm256_mullo_epi16(g, factor), 7);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_or_si256(brS, _mm256_slli_epi32(gS, 8)));
    }
  } else {
    const __m256i factor = _mm256_set1_epi16(static_cast<int16_t>(level - 128));
    for (std::size_t i = 0; i < whole; i += 8) {
      const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
      const __m256i br = _mm256_and_si256(p, blueRed);
      const __m256i g = _mm256_and_si256(_mm256_srli_epi32(p, 8), greenOnly);
      const __m256i brUp =
          _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(blueRed, br), factor), 7);
      const __m256i gUp =
          _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(greenOnly, g), factor), 7);
      const __m256i brS = _mm256_add_epi16(br, brUp);
      const __m256i gS = _mm256_add_epi16(g, gUp);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                          _mm256_or_si256(brS, _mm256_slli_epi32(gS, 8)));
    }
  }
  CopyShadedRef(dst + whole, src + whole, count - whole, level);
}

__attribute__((target("avx2"))) void FillAvx2(uint32_t* dst, std::size_t count, uint32_t value) {
  if (IsByteRepeated(value)) {
    if (count != 0) std::memset(dst, static_cast<int>(value & 0xFF), count * sizeof(uint32_t));
    return;
  }
  const __m256i v = _mm256_set1_epi32(static_cast<int>(value));
  const std::size_t whole = count & ~std::size_t{7};
  for (std::size_t i = 0; i < whole; i += 8) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), v);
  }
  FillRef(dst + whole, count - whole, value);
}

#endif  // TAVIK_DIB_X86

#if TAVIK_DIB_NEON

// ---------------------------------------------------------------------------
// NEON: the SSE2 arithmetic on 4 words at a time, each intrinsic the same
// saturating, minimum or maximum byte operation, so the derivations above
// hold as they are.

void FadeTowardsNeon(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  const uint8x16_t stepV = vreinterpretq_u8_u32(vdupq_n_u32(step * 0x00010101u));
  const std::size_t whole = count & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) {
    const uint8x16_t d = vreinterpretq_u8_u32(vld1q_u32(dst + i));
    const uint8x16_t s = vreinterpretq_u8_u32(vld1q_u32(src + i));
    const uint8x16_t up = vminq_u8(vqaddq_u8(d, stepV), s);
    vst1q_u32(dst + i, vreinterpretq_u32_u8(vmaxq_u8(up, vqsubq_u8(d, stepV))));
  }
  FadeTowardsRef(dst + whole, src + whole, count - whole, step);
}

void FadeFromBlackNeon(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  const uint8x16_t stepV = vreinterpretq_u8_u32(vdupq_n_u32(step * 0x00010101u));
  const std::size_t whole = count & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) {
    const uint8x16_t s = vreinterpretq_u8_u32(vld1q_u32(src + i));
    vst1q_u32(dst + i, vreinterpretq_u32_u8(vminq_u8(s, stepV)));
  }
  FadeFromBlackRef(dst + whole, src + whole, count - whole, step);
}

// CopyShaded as the SSE2 form derives it: blue and red in the low bytes of
// the two 16-bit halves of a word, green moved to the low byte of the lower
// half, 16-bit products shifted right by 7.
void CopyShadedNeon(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level) {
  const uint32x4_t blueRed = vdupq_n_u32(0x00FF00FF);
  const uint32x4_t greenOnly = vdupq_n_u32(0x000000FF);
  const std::size_t whole = count & ~std::size_t{3};
  if (level < 128) {
    const uint16x8_t factor = vdupq_n_u16(level);
    for (std::size_t i = 0; i < whole; i += 4) {
      const uint32x4_t p = vld1q_u32(src + i);
      const uint16x8_t br = vreinterpretq_u16_u32(vandq_u32(p, blueRed));
      const uint16x8_t g = vreinterpretq_u16_u32(vandq_u32(vshrq_n_u32(p, 8), greenOnly));
      const uint32x4_t brS = vreinterpretq_u32_u16(vshrq_n_u16(vmulq_u16(br, factor), 7));
      const uint32x4_t gS = vreinterpretq_u32_u16(vshrq_n_u16(vmulq_u16(g, factor), 7));
      vst1q_u32(dst + i, vorrq_u32(brS, vshlq_n_u32(gS, 8)));
    }
  } else {
    const uint16x8_t factor = vdupq_n_u16(static_cast<uint16_t>(level - 128));
    const uint16x8_t blueRed16 = vreinterpretq_u16_u32(blueRed);
    const uint16x8_t greenOnly16 = vreinterpretq_u16_u32(greenOnly);
    for (std::size_t i = 0; i < whole; i += 4) {
      const uint32x4_t p = vld1q_u32(src + i);
      const uint16x8_t br = vreinterpretq_u16_u32(vandq_u32(p, blueRed));
      const uint16x8_t g = vreinterpretq_u16_u32(vandq_u32(vshrq_n_u32(p, 8), greenOnly));
      // 255 - v in the significant halves; the dropped byte 3 stays 0 - 0.
      const uint16x8_t brUp = vshrq_n_u16(vmulq_u16(vsubq_u16(blueRed16, br), factor), 7);
      const uint16x8_t gUp = vshrq_n_u16(vmulq_u16(vsubq_u16(greenOnly16, g), factor), 7);
      const uint32x4_t brS = vreinterpretq_u32_u16(vaddq_u16(br, brUp));
      const uint32x4_t gS = vreinterpretq_u32_u16(vaddq_u16(g, gUp));
      vst1q_u32(dst + i, vorrq_u32(brS, vshlq_n_u32(gS, 8)));
    }
  }
  CopyShadedRef(dst + whole, src + whole, count - whole, level);
}

void FillNeon(uint32_t* dst, std::size_t count, uint32_t value) {
  const uint32x4_t v = vdupq_n_u32(value);
  const std::size_t whole = count & ~std::size_t{3};
  for (std::size_t i = 0; i < whole; i += 4) vst1q_u32(dst + i, v);
  FillRef(dst + whole, count - whole, value);
}

#endif  // TAVIK_DIB_NEON

// The sets, reference first and the rest in the order of their families.
constexpr TRoutineEntry<KernelSet> kKernelTable[] = {
    {RoutineFamily::Reference, {"reference", FadeTowardsRef, FadeFromBlackRef, CopyShadedRef, FillRef}},
#if TAVIK_DIB_SSE2
    {RoutineFamily::Sse2, {"sse2", FadeTowardsSse2, FadeFromBlackSse2, CopyShadedSse2, FillSse2}},
#endif
#if TAVIK_DIB_X86
    {RoutineFamily::Avx2, {"avx2", FadeTowardsAvx2, FadeFromBlackAvx2, CopyShadedAvx2, FillAvx2}},
#endif
#if TAVIK_DIB_NEON
    {RoutineFamily::Neon, {"neon", FadeTowardsNeon, FadeFromBlackNeon, CopyShadedNeon, FillNeon}},
#endif
};

const TRoutineChoice<KernelSet>& Kernels() {
  static const TRoutineChoice<KernelSet> choice(kKernelTable);
  return choice;
}

const KernelSet& Active() { return Kernels().Best(); }

}  // namespace

std::span<const KernelSet> SupportedKernelSets() { return Kernels().Supported(); }

void FadeTowards(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  Active().FadeTowards(dst, src, count, step);
}

void FadeFromBlack(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t step) {
  Active().FadeFromBlack(dst, src, count, step);
}

void CopyShaded(uint32_t* dst, const uint32_t* src, std::size_t count, uint8_t level) {
  Active().CopyShaded(dst, src, count, level);
}

void Fill(uint32_t* dst, std::size_t count, uint32_t value) { Active().Fill(dst, count, value); }

const char* KernelName() { return Active().Name; }

}  // namespace tavik::dib
