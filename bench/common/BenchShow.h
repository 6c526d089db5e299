// The default show as the benchmarks measure it: the archive's bytes, and
// the environment texture and the object as the show loads them.
//
// Where the build has the content generators, the show is generated in
// memory. The WebAssembly build leaves them out (they need stb and a font
// file), so there the benchmarks read the archive the generators wrote from
// the folder the environment variable TAVIK_BENCH_SHOW names
// (scripts/web.sh --bench hands it over). Either way the bytes are the same.
//
// Usage:
//   const std::vector<uint8_t>& archive = tavik::bench::ShowArchive();
//   std::vector<uint32_t> texels = tavik::bench::ShowTexture();  // 256 x 256
//   std::vector<uint8_t> v3d = tavik::bench::ShowObject();
// A show that cannot be had ends the program with a line on standard error.
#pragma once

#include <cstdint>
#include <vector>

namespace tavik::bench {

// The whole archive, "Tavik.res"; made or read once.
[[nodiscard]] const std::vector<uint8_t>& ShowArchive();
// The environment texture: 256 x 256 words 0x00RRGGBB, top row first.
[[nodiscard]] std::vector<uint32_t> ShowTexture();
// The 3D object's V3D body.
[[nodiscard]] std::vector<uint8_t> ShowObject();

}  // namespace tavik::bench
