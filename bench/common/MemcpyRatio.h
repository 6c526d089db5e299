// Speed as a multiple of a plain memcpy of the screen's 1,228,800 bytes,
// timed in the same process right before and right after each benchmark, so
// that both figures of the ratio see the same machine state. Medians of
// per-call times: the machine is shared, and a median shrugs off the calls
// another process happened to slow down.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tavik::bench {

inline constexpr std::size_t kScreenBytes = std::size_t{640} * 480 * 4;

using Clock = std::chrono::steady_clock;

inline double MedianNs(std::vector<double>& samples) {
  if (samples.empty()) return 0;
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

// Appends the time of `calls` memcpys of the screen's bytes, one per call.
// The source alternates between two pictures, as a frame's does (a scene
// reads a picture that was not the last one touched), so the baseline is not
// flattered by a source still in the cache.
inline void TimeScreenMemcpys(std::size_t calls, std::vector<double>& samples) {
  static std::vector<uint8_t> from[2] = {std::vector<uint8_t>(kScreenBytes, 0x5A),
                                         std::vector<uint8_t>(kScreenBytes, 0xA5)};
  static std::vector<uint8_t> to(kScreenBytes, 0);
  for (std::size_t i = 0; i < calls; ++i) {
    const std::vector<uint8_t>& source = from[i & 1];
    const auto start = Clock::now();
    std::memcpy(to.data(), source.data(), kScreenBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
}

// Runs body(i) once per iteration and reports the counters x_memcpy (median
// call / median memcpy) and ms (median call in milliseconds). A non-zero
// bytesPerCall (the bytes one call covers) adds bytes_per_second.
template <typename Body>
void MeasureAgainstMemcpy(benchmark::State& state, Body body, std::size_t bytesPerCall = 0) {
  constexpr std::size_t kBaselineCalls = 400;
  std::vector<double> baseline;
  TimeScreenMemcpys(kBaselineCalls / 2, baseline);  // warm-up, not kept
  baseline.clear();
  TimeScreenMemcpys(kBaselineCalls, baseline);

  std::vector<double> samples;
  std::size_t i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    body(i++);
    benchmark::ClobberMemory();
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }

  TimeScreenMemcpys(kBaselineCalls, baseline);
  const double median = MedianNs(samples);
  state.counters["x_memcpy"] = median / MedianNs(baseline);
  state.counters["ms"] = median / 1e6;
  if (bytesPerCall != 0) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerCall));
  }
}

}  // namespace tavik::bench
