// RoutineChoice: a unit's routine sets, one per family, and the one it uses.
//
// A unit lists the sets it has, reference first, in a table of
// TRoutineEntry; TRoutineChoice keeps those the processor runs (so the
// tests can hold each against the reference) and hands out the best of them.
// A new family is one more row of the table:
//
//   constexpr TRoutineEntry<KernelSet> kKernelTable[] = {
//       {RoutineFamily::Reference, {"reference", FadeTowardsRef, ...}},
//       {RoutineFamily::Avx2, {"avx2", FadeTowardsAvx2, ...}},
//   };
//   const TRoutineChoice<KernelSet>& Kernels() {
//     static const TRoutineChoice<KernelSet> choice(kKernelTable);
//     return choice;
//   }
//   Kernels().Best().Fill(dst, count, value);
//
// LimitRoutines caps the family every unit may choose, for the whole
// process: a test runs the show on the reference loops, or on SSE2 where the
// processor also has AVX2. Building with TAVIK_REFERENCE_PATHS starts the
// process capped at the reference family.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "system/Processor.h"

namespace tavik {

namespace routine_limit {
#if defined(TAVIK_REFERENCE_PATHS) && TAVIK_REFERENCE_PATHS
inline constexpr RoutineFamily kDefault = RoutineFamily::Reference;
#else
inline constexpr RoutineFamily kDefault = static_cast<RoutineFamily>(kRoutineFamilies - 1);
#endif
inline std::atomic<RoutineFamily> gLimit{kDefault};
// Counts the changes of the limit, so that a choice made under an older
// one is made again on its next use.
inline std::atomic<uint32_t> gChanges{0};
}  // namespace routine_limit

// Every unit uses its best set of a family at or before highest (in the
// order of RoutineFamily) from its next call on.
inline void LimitRoutines(RoutineFamily highest) {
  routine_limit::gLimit.store(highest, std::memory_order_relaxed);
  routine_limit::gChanges.fetch_add(1, std::memory_order_release);
}
// Back to the build's own limit.
inline void ResetRoutineLimit() { LimitRoutines(routine_limit::kDefault); }
[[nodiscard]] inline RoutineFamily RoutineLimit() { return routine_limit::gLimit.load(std::memory_order_relaxed); }

template <class Set>
struct TRoutineEntry {
  RoutineFamily Family;
  Set Routines;
};

template <class Set>
class TRoutineChoice {
 public:
  // table: the unit's sets, the reference first, the others in the order of
  // their families.
  explicit TRoutineChoice(std::span<const TRoutineEntry<Set>> table) {
    for (const TRoutineEntry<Set>& entry : table) {
      if (FCount < FSets.size() && ProcessorRuns(entry.Family)) {
        FFamilies[FCount] = entry.Family;
        FSets[FCount++] = entry.Routines;
      }
    }
  }

  // The sets this processor runs, the reference first.
  [[nodiscard]] std::span<const Set> Supported() const { return {FSets.data(), FCount}; }

  // The last supported set within the limit; looked up again only after the
  // limit changed, so a call costs two loads and a compare.
  [[nodiscard]] const Set& Best() const {
    const uint32_t changes = routine_limit::gChanges.load(std::memory_order_acquire);
    if (FSeenChanges.load(std::memory_order_acquire) != changes) {
      const RoutineFamily limit = RoutineLimit();
      std::size_t best = 0;
      for (std::size_t i = 0; i < FCount; ++i) {
        if (FFamilies[i] <= limit) best = i;
      }
      FBest.store(best, std::memory_order_relaxed);
      FSeenChanges.store(changes, std::memory_order_release);
    }
    return FSets[FBest.load(std::memory_order_relaxed)];
  }

 private:
  std::array<Set, kRoutineFamilies> FSets{};
  std::array<RoutineFamily, kRoutineFamilies> FFamilies{};
  std::size_t FCount = 0;
  // Any value but the first count of changes: the first call chooses.
  mutable std::atomic<uint32_t> FSeenChanges{UINT32_MAX};
  mutable std::atomic<std::size_t> FBest{0};
};

}  // namespace tavik
