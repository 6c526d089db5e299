// Processor: which families of routines this processor runs.
//
// Every unit with fast pixel loops (the screen kernels, the scaler, the dot
// player, the filler, the engine) keeps a table of routine sets, one per
// family, and picks among them through TRoutineChoice (RoutineChoice.h);
// this is the one place that asks the processor what it has.
#pragma once

#include <cstdint>
#include <string_view>

namespace tavik {

// The families a routine set is written for, in the order a unit prefers
// them: a later family is chosen over an earlier one where the processor
// runs both. Reference is the plain loop every fast set is held against;
// Portable the fast routines in plain C++, which run everywhere.
enum class RoutineFamily : uint8_t { Reference, Portable, Sse2, Avx2, Neon };
inline constexpr int kRoutineFamilies = 5;

// True where the processor runs the family's instructions. The AVX2 family
// also counts on POPCNT (every processor with AVX2 has it); NEON is part of
// every 64-bit ARM processor; a WebAssembly module built with 128-bit
// vectors runs the SSE2 family (emscripten maps each of its intrinsics onto
// one vector instruction) and loads only where those vectors exist.
[[nodiscard]] bool ProcessorRuns(RoutineFamily family);

// The family's name as the tests, benchmarks and logs show it: "reference",
// "portable", "sse2", "avx2", "neon".
[[nodiscard]] std::string_view RoutineFamilyName(RoutineFamily family);

}  // namespace tavik
