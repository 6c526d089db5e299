// The depth sort: the quicksort the painting order is defined by, and the
// same permutation found with its scans listed ahead, one key or eight keys
// at a time. See zelDepthSort.h.
#include "engine3d/zelDepthSort.h"

#include <array>
#include <utility>

#include "system/RoutineChoice.h"

// The stops are listed eight keys at a time with AVX2 where the processor
// has it.
#if defined(__x86_64__)
#define TAVIK_SORT_AVX2 1
#include <immintrin.h>
#else
#define TAVIK_SORT_AVX2 0
#endif

namespace tavik {

namespace {

void QuickSort(int32_t* keys, uint32_t* slots, int32_t lo, int32_t hi) {
  int32_t i = lo;
  int32_t j = hi;
  const int32_t pivot = keys[(lo + hi) / 2];
  do {
    while (keys[i] > pivot) ++i;
    while (keys[j] < pivot) --j;
    if (i <= j) {
      std::swap(keys[i], keys[j]);
      std::swap(slots[i], slots[j]);
      ++i;
      --j;
    }
  } while (i <= j);
  if (lo < j) QuickSort(keys, slots, lo, j);
  if (i < hi) QuickSort(keys, slots, i, hi);
}

// Writes the positions lo..hi whose key is <= pivot to atMost and those whose
// key is >= pivot to atLeast, both rising; returns the two counts. Every
// position is written and the count advanced over the stops only, so no jump
// depends on a key.
struct TStopCounts {
  int32_t atMost, atLeast;
};
using ListStopsFn = TStopCounts (*)(const int32_t* key, int32_t lo, int32_t hi, int32_t pivot, int32_t* atMost,
                                    int32_t* atLeast);

TStopCounts ListStops(const int32_t* key, int32_t lo, int32_t hi, int32_t pivot, int32_t* atMost,
                      int32_t* atLeast) {
  TStopCounts n{0, 0};
  for (int32_t k = lo; k <= hi; ++k) {
    atMost[n.atMost] = k;
    n.atMost += key[k] <= pivot ? 1 : 0;
  }
  for (int32_t k = lo; k <= hi; ++k) {
    atLeast[n.atLeast] = k;
    n.atLeast += key[k] >= pivot ? 1 : 0;
  }
  return n;
}

#if TAVIK_SORT_AVX2
// For each 8-bit mask, the lanes whose bit is set, lowest first, one byte
// each: the permutation that packs those lanes to the front.
struct TPackTable {
  std::array<uint64_t, 256> lanes{};
  constexpr TPackTable() {
    for (uint32_t mask = 0; mask < 256; ++mask) {
      uint32_t at = 0;
      for (uint32_t lane = 0; lane < 8; ++lane) {
        if (mask & (1u << lane)) lanes[mask] |= uint64_t{lane} << (8 * at++);
      }
    }
  }
};
constexpr TPackTable kPack;

// The same lists eight keys at a time: compare, turn the lanes that stop
// into a mask, and store the eight positions packed by the mask's
// permutation (the lanes after the last stop are overwritten by the next
// group, so each list needs 8 entries of room beyond its count).
__attribute__((target("avx2,popcnt"))) TStopCounts ListStopsAvx2(const int32_t* key, int32_t lo, int32_t hi,
                                                                 int32_t pivot, int32_t* atMost,
                                                                 int32_t* atLeast) {
  TStopCounts n{0, 0};
  const __m256i pivots = _mm256_set1_epi32(pivot);
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  int32_t k = lo;
  for (; k + 7 <= hi; k += 8) {
    const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(key + k));
    const auto above = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(keys, pivots))));
    const auto below = static_cast<uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(pivots, keys))));
    const uint32_t atMostMask = ~above & 0xFF;
    const uint32_t atLeastMask = ~below & 0xFF;
    const __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(k), lanes);
    const __m256i packMost = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.lanes[atMostMask])));
    const __m256i packLeast = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(kPack.lanes[atLeastMask])));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(atMost + n.atMost), _mm256_permutevar8x32_epi32(positions, packMost));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(atLeast + n.atLeast), _mm256_permutevar8x32_epi32(positions, packLeast));
    n.atMost += __builtin_popcount(atMostMask);
    n.atLeast += __builtin_popcount(atLeastMask);
  }
  for (; k <= hi; ++k) {
    atMost[n.atMost] = k;
    n.atMost += key[k] <= pivot ? 1 : 0;
    atLeast[n.atLeast] = k;
    n.atLeast += key[k] >= pivot ? 1 : 0;
  }
  return n;
}
#endif

// The sets, reference first and the rest in the order of their families: no
// listing at all is the quicksort itself.
struct TListing {
  const char* Name;
  ListStopsFn ListStops;
};
constexpr TRoutineEntry<TListing> kListingTable[] = {
    {RoutineFamily::Reference, {"reference", nullptr}},
    {RoutineFamily::Portable, {"portable", ListStops}},
#if TAVIK_SORT_AVX2
    {RoutineFamily::Avx2, {"avx2", ListStopsAvx2}},
#endif
};

const TListing& Listing() {
  static const TRoutineChoice<TListing> choice(kListingTable);
  return choice.Best();
}

}  // namespace

void TDepthSort::Reserve(size_t count) {
  // Room for the eight positions a group of the lists may store beyond the
  // last stop.
  FAtMost.resize(count + 8);
  FAtLeast.resize(count + 8);
  FPending.reserve(count + 1);
}

void TDepthSort::SortRef(std::span<int32_t> keys, std::span<uint32_t> slots) {
  if (keys.size() < 2) return;
  QuickSort(keys.data(), slots.data(), 0, static_cast<int32_t>(keys.size() - 1));
}

// The quicksort's partition without its scanning loops. Its left scan stops
// at the keys <= pivot and its right scan at the keys >= pivot; every swap
// exchanges the next stop of each, and the scans only ever pass swapped
// positions when they cross. So the stops are listed first, in one pass each
// that writes every position and advances over the stops only (no jump
// depends on a key), and the swaps follow pairwise from the lists; where a
// list runs out or passes the other side, the scan would have stopped on the
// swapped key just beyond, which gives where it ends. Both parts of a
// partition are independent, so they wait on a stack instead of recursing.
// Short ranges, where the listing costs more than it saves, take the
// quicksort itself.
void TDepthSort::Sort(std::span<int32_t> keys, std::span<uint32_t> slots) {
  constexpr int32_t kListedFrom = 16;
  const ListStopsFn listStops = Listing().ListStops;
  if (listStops == nullptr) {
    SortRef(keys, slots);
    return;
  }
  if (keys.size() < 2) return;
  if (FAtMost.size() < keys.size() + 8) Reserve(keys.size());
  int32_t* const key = keys.data();
  uint32_t* const slot = slots.data();
  int32_t* const atMost = FAtMost.data();
  int32_t* const atLeast = FAtLeast.data();
  FPending.clear();
  FPending.push_back({0, static_cast<int32_t>(keys.size() - 1)});
  while (!FPending.empty()) {
    const auto [lo, hi] = FPending.back();
    FPending.pop_back();
    if (hi - lo + 1 < kListedFrom) {
      QuickSort(key, slot, lo, hi);
      continue;
    }
    const int32_t pivot = key[(lo + hi) / 2];
    const auto [nAtMost, nAtLeast] = listStops(key, lo, hi, pivot, atMost, atLeast);
    // i and j are where the scans resume; positions before i and after j
    // hold swapped keys.
    int32_t i = lo;
    int32_t j = hi;
    for (int32_t n = 0;; ++n) {
      const int32_t stopI = n < nAtMost && atMost[n] <= j ? atMost[n] : j + 1;
      // The right scan takes the >= stops from the top down.
      const int32_t stopJ = n < nAtLeast && atLeast[nAtLeast - 1 - n] >= i ? atLeast[nAtLeast - 1 - n] : i - 1;
      if (stopI > stopJ) {
        i = stopI;
        j = stopJ;
        break;
      }
      std::swap(key[stopI], key[stopJ]);
      std::swap(slot[stopI], slot[stopJ]);
      i = stopI + 1;
      j = stopJ - 1;
      if (i > j) break;
    }
    if (i < hi) FPending.push_back({i, hi});
    if (lo < j) FPending.push_back({lo, j});
  }
}

}  // namespace tavik
