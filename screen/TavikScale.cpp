/*
 * Scales a picture through precomputed indices, so a frame costs only table look-ups and word
 * copies. Prepare fits the placement, then derives the column map and source row list from it.
 * Scale and ClearBars only read that state, so Prepare must run first and again whenever a size
 * changes. The vector row routines rely on the blocks MapRow lays out and must match ScaleRowRef
 * word for word.
 */
#include "screen/TavikScale.h"

#include <algorithm>
#include <cstring>

#include "system/RoutineChoice.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define TAVIK_SCALE_AVX2 1
#else
#define TAVIK_SCALE_AVX2 0
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#define TAVIK_SCALE_NEON 1
#else
#define TAVIK_SCALE_NEON 0
#endif

namespace tavik::scale {

// Tries the full target height first and falls back to the full width when the result is too wide.
// 640 x 480 into 800 x 1000 gives width 1333, over 800, so the height becomes 800 * 480 / 640 =
// 600 and Top 200. A size of zero or less gives the all-zero placement.
TPlacement FitKeepingAspect(int32_t pictureWidth, int32_t pictureHeight, int32_t targetWidth, int32_t targetHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || targetWidth <= 0 || targetHeight <= 0) return {};
  // Products in 64 bits: a target of any size cannot overflow them.
  int64_t width = int64_t{targetHeight} * pictureWidth / pictureHeight;
  int64_t height = targetHeight;
  if (width > targetWidth) {
    width = targetWidth;
    height = int64_t{targetWidth} * pictureHeight / pictureWidth;
  }
  const auto w = static_cast<int32_t>(width);
  const auto h = static_cast<int32_t>(height);
  return {(targetWidth - w) / 2, (targetHeight - h) / 2, w, h};
}

// Needs 0 <= i < n, which keeps the result within 0 to from - 1. Four columns onto six give 0, 1,
// 1, 2, 3, 3.
int32_t SourceOf(int32_t i, int32_t n, int32_t from) {
  return static_cast<int32_t>((2 * int64_t{i} + 1) * from / (2 * int64_t{n}));
}

TRowMap MapRow(int32_t sourceWidth, int32_t targetWidth) {
  TRowMap map;
  map.Column.resize(static_cast<size_t>(std::max(targetWidth, 0)));
  for (int32_t x = 0; x < targetWidth; ++x) map.Column[static_cast<size_t>(x)] = SourceOf(x, targetWidth, sourceWidth);
  // A block loads the eight words from its first column on, or the last
  // eight of the row where that would read past its end.
  const int32_t blocks = targetWidth / 8;
  map.Blocks = sourceWidth >= 8;
  for (int32_t b = 0; b < blocks && map.Blocks; ++b) {
    const int32_t* column = map.Column.data() + b * 8;
    // Ten columns onto sixteen: the second block starts at column 5, where eight words would pass
    // the row's end, so its base is 2 and its lanes are 3, 3, 4, 5, 5, 6, 7, 7.
    const int32_t base = std::min(column[0], sourceWidth - 8);
    map.Base.push_back(base);
    for (int32_t k = 0; k < 8; ++k) {
      map.Lane.push_back(column[k] - base);
      // One column out of reach turns blocks off for the whole row and ends the loop, leaving Base
      // and Lane part filled, so readers must test Blocks first. Sixteen columns onto eight fail
      // this way: 15 - 1 = 14.
      map.Blocks = map.Blocks && column[k] - base < 8;
    }
  }
  return map;
}

void ScaleRowRef(uint32_t* target, const uint32_t* source, const TRowMap& map) {
  for (size_t x = 0; x < map.Column.size(); ++x) target[x] = source[map.Column[x]];
}

namespace {

#if TAVIK_SCALE_AVX2
// Eight target words a block: one load of eight source words and one
// permutation of them. Rows without blocks (shrinking) and the last words
// of a row take the reference loop.
__attribute__((target("avx2"))) void ScaleRowAvx2(uint32_t* target, const uint32_t* source, const TRowMap& map) {
  size_t x = 0;
  if (map.Blocks) {
    const size_t blocks = map.Base.size();
    for (size_t b = 0; b < blocks; ++b, x += 8) {
      const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + map.Base[b]));
      const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(map.Lane.data() + b * 8));
      // The permutation reads only the low three bits of each index, so a lane of 8 would wrap to
      // 0; MapRow's check rules that out.
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + x), _mm256_permutevar8x32_epi32(words, lanes));
    }
  }
  for (; x < map.Column.size(); ++x) target[x] = source[map.Column[x]];
}
#endif

#if TAVIK_SCALE_NEON
// The same blocks with NEON's table look-up: the eight source words are two
// 16-byte tables, and each target word takes the four bytes of its lane
// (byte 4 * lane + 0..3), so a block is two look-ups.
void ScaleRowNeon(uint32_t* target, const uint32_t* source, const TRowMap& map) {
  size_t x = 0;
  if (map.Blocks) {
    const uint8x16_t byteOfWord = vreinterpretq_u8_u32(vdupq_n_u32(0x03020100u));
    const size_t blocks = map.Base.size();
    for (size_t b = 0; b < blocks; ++b, x += 8) {
      const uint32_t* words = source + map.Base[b];
      const uint8x16x2_t table = {{vreinterpretq_u8_u32(vld1q_u32(words)), vreinterpretq_u8_u32(vld1q_u32(words + 4))}};
      const auto* lane = reinterpret_cast<const uint32_t*>(map.Lane.data() + b * 8);
      // Lane 5 gives 0x14141414 + 0x03020100 = 0x17161514, which selects bytes 20 to 23 in memory
      // order. The highest lane, 7, ends at byte 31, the table's last.
      const uint8x16_t lo = vaddq_u8(vreinterpretq_u8_u32(vmulq_n_u32(vld1q_u32(lane), 0x04040404u)), byteOfWord);
      const uint8x16_t hi = vaddq_u8(vreinterpretq_u8_u32(vmulq_n_u32(vld1q_u32(lane + 4), 0x04040404u)), byteOfWord);
      vst1q_u32(target + x, vreinterpretq_u32_u8(vqtbl2q_u8(table, lo)));
      vst1q_u32(target + x + 4, vreinterpretq_u32_u8(vqtbl2q_u8(table, hi)));
    }
  }
  for (; x < map.Column.size(); ++x) target[x] = source[map.Column[x]];
}
#endif

constexpr TRoutineEntry<ScaleSet> kScaleTable[] = {
    {RoutineFamily::Reference, {"reference", ScaleRowRef}},
#if TAVIK_SCALE_AVX2
    {RoutineFamily::Avx2, {"avx2", ScaleRowAvx2}},
#endif
#if TAVIK_SCALE_NEON
    {RoutineFamily::Neon, {"neon", ScaleRowNeon}},
#endif
};

const TRoutineChoice<ScaleSet>& Rows() {
  static const TRoutineChoice<ScaleSet> choice(kScaleTable);
  return choice;
}

}  // namespace

std::span<const ScaleSet> SupportedScaleSets() { return Rows().Supported(); }

void TNearestScaler::Prepare(int32_t pictureWidth, int32_t pictureHeight, int32_t targetWidth, int32_t targetHeight) {
  FPictureWidth = pictureWidth;
  FTargetWidth = targetWidth;
  FTargetHeight = targetHeight;
  // The placement comes first because the map and the row list are sized by it, not by the target.
  FPlacement = FitKeepingAspect(pictureWidth, pictureHeight, targetWidth, targetHeight);
  FMap = MapRow(pictureWidth, FPlacement.Width);
  FSourceRow.resize(static_cast<size_t>(FPlacement.Height));
  for (int32_t y = 0; y < FPlacement.Height; ++y) {
    FSourceRow[static_cast<size_t>(y)] = SourceOf(y, FPlacement.Height, pictureHeight);
  }
}

void TNearestScaler::ClearBars(uint8_t* target, int32_t targetPitch) const {
  const TPlacement& p = FPlacement;
  for (int32_t y = 0; y < FTargetHeight; ++y) {
    // The pitch counts bytes, so the row is found before the cast to words; widening y first keeps
    // the product from overflowing 32 bits.
    auto* row = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(y) * targetPitch);
    // An empty placement has Top and Height 0, so every row counts as a bar.
    if (y < p.Top || y >= p.Top + p.Height) {
      std::fill(row, row + FTargetWidth, 0u);
    } else {
      std::fill(row, row + p.Left, 0u);
      std::fill(row + p.Left + p.Width, row + FTargetWidth, 0u);
    }
  }
}

void TNearestScaler::Scale(const uint32_t* picture, uint8_t* target, int32_t targetPitch, RowFn row) const {
  const TPlacement& p = FPlacement;
  for (int32_t y = 0; y < p.Height; ++y) {
    auto* out = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(p.Top + y) * targetPitch) + p.Left;
    row(out, picture + static_cast<ptrdiff_t>(FSourceRow[static_cast<size_t>(y)]) * FPictureWidth, FMap);
  }
}

void TNearestScaler::Scale(const uint32_t* picture, uint8_t* target, int32_t targetPitch) const {
  Scale(picture, target, targetPitch, Rows().Best().Row);
}

}  // namespace tavik::scale
