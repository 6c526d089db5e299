// Speed of the 3D engine and the polygon filler.
//
// Render of the default show's object over a 640 x 480 picture, against a memcpy of
// the whole screen (1,228,800 bytes) in the same run (the counter x_memcpy, a
// ratio of median call times): the memcpy is the floor every frame pays
// anyway, so Render's cost reads best as a multiple of it.
// The span fillers are measured in pixels per second, on large triangles
// (the pixel loop dominates) and on tiny ones (the set-up dominates).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/common/MemcpyRatio.h"
#include "engine3d/zel3De.h"
#include "polyfill/zelPolyFiller.h"
#include "content/archive/ShowContent.h"

namespace tavik {
namespace {

constexpr int32_t kW = 640;
constexpr int32_t kH = 480;
constexpr size_t kScreenBytes = static_cast<size_t>(kW) * kH * 4;
static_assert(kScreenBytes == bench::kScreenBytes, "the baseline memcpy copies the screen's bytes");

std::vector<uint32_t> MakeTexture() {
  std::vector<uint32_t> t(256 * 256);
  for (uint32_t v = 0; v < 256; ++v)
    for (uint32_t u = 0; u < 256; ++u) t[v * 256 + u] = ((u ^ v) << 16) | (u << 8) | v | 0x00010101u;
  return t;
}

std::vector<uint32_t> MakePicture() {
  std::vector<uint32_t> p(static_cast<size_t>(kW) * kH);
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) p[static_cast<size_t>(y * kW + x)] = static_cast<uint32_t>((x * 3) ^ (y << 9));
  return p;
}

// The show's set-up with its own object and texture: fill mode 2 (texture
// from the rotated normals), every face drawn, origin at (80, 80), focal
// length 250.
struct Scene {
  Scene() : Engine(kW, kH, 32, 0, kH - 1, 0, kW - 1), Screen(static_cast<size_t>(kW) * kH),
            Texture(BuildEnvironmentTexture().Pixels), Picture(MakePicture()) {
    Engine.Filler().SetPolyScreen(Screen.data());
    const std::vector<uint8_t> body = BuildDefaultObject();
    Engine.BuildObject(body.data(), Object, false, 0.5, 0.5, 0.5, 0, 0, 0);
    Engine.AddObject(Object, 2, Texture.data());
    Engine.AllocBuffers(true);
    Object.CenterX = 80;
    Object.CenterY = 80;
    Engine.FFocal = 250;
    std::memcpy(Screen.data(), Picture.data(), kScreenBytes);
  }
  // One frame of the clock, as the show advances RotY: 16 ms at 16 units.
  void Turn() {
    Time += 16;
    Object.RotY = (Time * 16) % 36000;
  }
  Tzel3D Engine;
  T3DObject Object;
  std::vector<uint32_t> Screen, Texture, Picture;
  int32_t Time = 0;
};

// The picture copied into the scene's screen: the memcpy the overlay frame
// below pays, beside the baseline's.
void BM_MemcpyScreen(benchmark::State& state) {
  Scene s;
  bench::MeasureAgainstMemcpy(
      state, [&](std::size_t) { std::memcpy(s.Screen.data(), s.Picture.data(), kScreenBytes); }, kScreenBytes);
}
BENCHMARK(BM_MemcpyScreen);

void BM_Render(benchmark::State& state) {
  Scene s;
  bench::MeasureAgainstMemcpy(state, [&](std::size_t) {
    s.Turn();
    s.Engine.Render();
  });
  state.counters["faces"] = static_cast<double>(s.Engine.Queued());
  state.SetLabel("goal: x_memcpy <= 3");
}
BENCHMARK(BM_Render);

// A whole overlay frame: the picture copied in, the object painted over it.
void BM_PictureThenRender(benchmark::State& state) {
  Scene s;
  bench::MeasureAgainstMemcpy(state, [&](std::size_t) {
    std::memcpy(s.Screen.data(), s.Picture.data(), kScreenBytes);
    s.Turn();
    s.Engine.Render();
  });
}
BENCHMARK(BM_PictureThenRender);

// ---- span fillers --------------------------------------------------------------------

struct FillBench {
  FillBench() : Screen(static_cast<size_t>(kW) * kH, 0), Texture(MakeTexture()), Picture(MakePicture()) {
    Filler.BuildRowTables(kW, kH, 32, kW * 4);
    Filler.SetPolyClip(0, kH - 1, 0, kW - 1);
    Filler.SetPolyScreen(Screen.data());
  }
  void Draw(FillProc proc, const std::array<int32_t, 6>& xy, const std::array<int32_t, 6>& uv) {
    TPolyTriangle t{};
    for (size_t k = 0; k < 3; ++k) {
      t.Corners[k].X = xy[k * 2];
      t.Corners[k].Y = xy[k * 2 + 1];
      t.Corners[k].U = uv[k * 2];
      t.Corners[k].V = uv[k * 2 + 1];
      t.Corners[k].Shade = static_cast<int32_t>(k) * 100;
    }
    t.Texture = proc == FillTriPicture ? Picture.data() : Texture.data();
    Filler.PolyTriangle = t;
    proc(Filler);
  }
  // Pixels a triangle covers, counted once by drawing it over a cleared screen.
  int64_t Coverage(FillProc proc, const std::array<int32_t, 6>& xy, const std::array<int32_t, 6>& uv) {
    std::fill(Screen.begin(), Screen.end(), 0xFF000000u);
    Draw(FillTriShade == proc ? FillTriTexture : proc, xy, uv);
    int64_t n = 0;
    for (uint32_t p : Screen) n += p != 0xFF000000u;
    return n;
  }
  TPolyFiller Filler;
  std::vector<uint32_t> Screen, Texture, Picture;
};

// A large triangle over most of the screen (about 120,000 pixels); with
// `clipped` one corner sits on the left edge, sending it down the clipped path.
void BM_FillLarge(benchmark::State& state, FillProc proc, bool clipped) {
  FillBench b;
  const std::array<int32_t, 6> xy = {clipped ? 0 : 20, 20, 620, 60, 300, 460};
  const std::array<int32_t, 6> uv = {0, 0, 255, 30, 100, 255};
  const int64_t pixels = b.Coverage(proc, xy, uv);
  for (auto _ : state) {
    b.Draw(proc, xy, uv);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
}

// Tiny triangles of a few pixels each, spread over the screen.
void BM_FillTiny(benchmark::State& state, FillProc proc) {
  FillBench b;
  std::vector<std::array<int32_t, 6>> tris;
  int64_t pixels = 0;
  const std::array<int32_t, 6> uv = {10, 10, 14, 10, 10, 14};
  for (int32_t y = 10; y < 460; y += 15)
    for (int32_t x = 10; x < 620; x += 15) {
      tris.push_back({x, y, x + 4, y + 1, x + 1, y + 4});
      pixels += b.Coverage(proc, tris.back(), uv);
    }
  for (auto _ : state) {
    for (const auto& t : tris) b.Draw(proc, t, uv);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["triangles/s"] =
      benchmark::Counter(static_cast<double>(tris.size()), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_FillLarge, Texture, FillTriTexture, false);
BENCHMARK_CAPTURE(BM_FillLarge, TextureClip, FillTriTexture, true);
BENCHMARK_CAPTURE(BM_FillLarge, Fade, FillTriFade, false);
BENCHMARK_CAPTURE(BM_FillLarge, FadeClip, FillTriFade, true);
BENCHMARK_CAPTURE(BM_FillLarge, Picture, FillTriPicture, false);
BENCHMARK_CAPTURE(BM_FillLarge, PictureClip, FillTriPicture, true);
BENCHMARK_CAPTURE(BM_FillLarge, Shade, FillTriShade, false);
BENCHMARK_CAPTURE(BM_FillTiny, Texture, FillTriTexture);
BENCHMARK_CAPTURE(BM_FillTiny, Fade, FillTriFade);
BENCHMARK_CAPTURE(BM_FillTiny, Picture, FillTriPicture);
BENCHMARK_CAPTURE(BM_FillTiny, Shade, FillTriShade);

}  // namespace
}  // namespace tavik

BENCHMARK_MAIN();
