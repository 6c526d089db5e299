/*
 * Fills one flag per routine family at the first query and answers from those flags afterwards; a
 * value outside the enum gives false or "unknown" instead of a read past the end.
 */
#include "system/Processor.h"

#include <array>

namespace tavik {

namespace {

// Asked once: the answers cannot change while the program runs.
struct TFeatures {
  // All false at first, so a family that no branch below sets stays off.
  std::array<bool, kRoutineFamilies> Runs{};

  TFeatures() {
    Runs[static_cast<int>(RoutineFamily::Reference)] = true;
    Runs[static_cast<int>(RoutineFamily::Portable)] = true;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    Runs[static_cast<int>(RoutineFamily::Sse2)] = __builtin_cpu_supports("sse2");
    Runs[static_cast<int>(RoutineFamily::Avx2)] =
        __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#elif defined(__wasm_simd128__) && defined(__SSE2__)
    Runs[static_cast<int>(RoutineFamily::Sse2)] = true;
#elif defined(__aarch64__)
    Runs[static_cast<int>(RoutineFamily::Neon)] = true;
#endif
  }
};

}  // namespace

bool ProcessorRuns(RoutineFamily family) {
  // Built on the first call; threads that arrive together wait for the one constructor.
  static const TFeatures features;
  const auto i = static_cast<std::size_t>(family);
  return i < features.Runs.size() && features.Runs[i];
}

std::string_view RoutineFamilyName(RoutineFamily family) {
  // Indexed by the enum's value, so the order must match: Sse2 is 2.
  constexpr std::array<std::string_view, kRoutineFamilies> kNames = {"reference", "portable", "sse2", "avx2",
                                                                    "neon"};
  const auto i = static_cast<std::size_t>(family);
  return i < kNames.size() ? kNames[i] : "unknown";
}

}  // namespace tavik
