// zelDepthSort: the order the engine paints its faces in, far to near.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavik {

// The depth sort: keys largest first, each face's queue slot moved with its
// key, in exactly the order a recursive Hoare quicksort leaves them (pivot:
// the key at (lo + hi) / 2, read once; both parts sorted). For equal keys
// that order decides which of two faces at the same depth is painted last,
// so the fast form reproduces the quicksort's permutation instead of sorting
// some other way.
class TDepthSort {
 public:
  // Sizes the scratch for count keys, so that Sort allocates nothing.
  void Reserve(size_t count);
  // keys and slots have the same length. The quicksort's stops are listed
  // eight keys at a time where the processor has AVX2, else one at a time;
  // the reference family (system/RoutineChoice.h) runs SortRef itself.
  void Sort(std::span<int32_t> keys, std::span<uint32_t> slots);
  // The reference twin: the recursive quicksort itself.
  static void SortRef(std::span<int32_t> keys, std::span<uint32_t> slots);

 private:
  struct TRange {
    int32_t Lo, Hi;
  };
  std::vector<int32_t> FAtMost;   // positions whose key is <= the pivot, rising
  std::vector<int32_t> FAtLeast;  // positions whose key is >= the pivot, rising
  std::vector<TRange> FPending;
};

}  // namespace tavik
