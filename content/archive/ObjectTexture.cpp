// The rotating object (a trefoil knot tube) and the chrome environment
// texture it is mapped with. The texture is looked up through each vertex
// normal (U, V = 128 + the projected normal, about +-116), so a surface
// facing up shows the sky in the upper half, one facing down the ground in
// the lower half, and one facing the viewer the horizon in the middle.
#include <array>
#include <cmath>
#include <stdexcept>

#include "assets/TavikArchive.h"
#include "content/archive/Paint.h"
#include "content/archive/ShowContent.h"

namespace tavik {
namespace {

using namespace paint;

struct Vec3 {
  double X = 0, Y = 0, Z = 0;
};
Vec3 operator+(Vec3 a, Vec3 b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
Vec3 operator-(Vec3 a, Vec3 b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
Vec3 operator*(Vec3 a, double s) { return {a.X * s, a.Y * s, a.Z * s}; }
double Dot(Vec3 a, Vec3 b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X}; }
Vec3 Normalised(Vec3 a) { return a * (1.0 / std::sqrt(Dot(a, a))); }

// The knot's centre line and its first two derivatives.
Vec3 Knot(double t) { return {std::sin(t) + 2 * std::sin(2 * t), std::cos(t) - 2 * std::cos(2 * t), -std::sin(3 * t)}; }
Vec3 KnotD1(double t) { return {std::cos(t) + 4 * std::cos(2 * t), -std::sin(t) + 4 * std::sin(2 * t), -3 * std::cos(3 * t)}; }
Vec3 KnotD2(double t) { return {-std::sin(t) - 8 * std::sin(2 * t), -std::cos(t) + 8 * std::cos(2 * t), 9 * std::sin(3 * t)}; }

// Segments along the knot and sides around the tube: 112 x 8 = 896
// vertices and 1792 triangles, round enough at 150 pixels across.
constexpr int32_t kSegments = 112;
constexpr int32_t kSides = 8;
constexpr double kTubeRadius = 0.5;
// Model units per knot unit: the knot reaches 3 from its centre, the tube
// 0.5 more, so 3.5 x 72 = 252 model units, 126 after the engine's scale of
// one half: about 150 pixels across at the projection the show uses.
constexpr double kModelScale = 72.0;

}  // namespace

std::vector<uint8_t> BuildDefaultObject() {
  std::vector<Vec3> verts;
  verts.reserve(kSegments * kSides);
  for (int32_t i = 0; i < kSegments; ++i) {
    const double t = 2.0 * 3.14159265358979323846 * i / kSegments;
    // The Frenet frame: the knot bends everywhere, so the principal normal
    // never vanishes, and the frame closes on itself after one loop.
    const Vec3 tangent = Normalised(KnotD1(t));
    const Vec3 d2 = KnotD2(t);
    const Vec3 normal = Normalised(d2 - tangent * Dot(d2, tangent));
    const Vec3 binormal = Cross(tangent, normal);
    for (int32_t j = 0; j < kSides; ++j) {
      const double a = 2.0 * 3.14159265358979323846 * j / kSides;
      verts.push_back(Knot(t) + (normal * std::cos(a) + binormal * std::sin(a)) * kTubeRadius);
    }
  }
  const auto index = [](int32_t i, int32_t j) { return ((i + kSegments) % kSegments) * kSides + (j + kSides) % kSides; };
  std::vector<std::array<int32_t, 3>> faces;
  faces.reserve(2 * kSegments * kSides);
  for (int32_t i = 0; i < kSegments; ++i)
    for (int32_t j = 0; j < kSides; ++j) {
      const int32_t a = index(i, j), b = index(i + 1, j), c = index(i + 1, j + 1), d = index(i, j + 1);
      faces.push_back({a, d, c});
      faces.push_back({a, c, b});
    }
  // The engine takes a face normal as (B - A) x (C - A); it must point out
  // of the tube, or the chrome shows the sky below and the ground above.
  // Check the first face against the tube's centre line and flip all if not.
  {
    const auto& f = faces.front();
    const Vec3 n = Cross(verts[static_cast<size_t>(f[1])] - verts[static_cast<size_t>(f[0])],
                         verts[static_cast<size_t>(f[2])] - verts[static_cast<size_t>(f[0])]);
    const Vec3 out = verts[static_cast<size_t>(f[0])] - Knot(0.0);
    if (Dot(n, out) < 0)
      for (auto& face : faces) std::swap(face[1], face[2]);
  }

  std::vector<uint8_t> body;
  AppendLE16(body, static_cast<uint16_t>(verts.size()));
  AppendLE16(body, static_cast<uint16_t>(faces.size()));
  for (const Vec3& v : verts) {
    // Screen y grows downward and z away from the viewer; the knot's own
    // axes are kept, so it stands upright facing the viewer.
    AppendLE16(body, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v.X * kModelScale))));
    AppendLE16(body, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v.Y * kModelScale))));
    AppendLE16(body, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v.Z * kModelScale))));
  }
  for (const auto& f : faces)
    for (int32_t corner : f) AppendLE16(body, static_cast<uint16_t>(corner + 1));
  return body;
}

RgbImage BuildEnvironmentTexture() {
  constexpr int32_t side = kTextureSide;
  Canvas c(side, side);
  const Ramp sky{{0.0f, Hex(0x061A4A)}, {0.35f, Hex(0x1E5AB4)}, {0.75f, Hex(0x7FB8F0)}, {1.0f, Hex(0xE6F4FF)}};
  const Ramp ground{{0.0f, Hex(0x6A5238)}, {0.12f, Hex(0x3A2A1C)}, {0.5f, Hex(0x1A130E)}, {1.0f, Hex(0x040302)}};
  constexpr float horizon = 128.0f;
  c.Fill([&](float u, float v) {
    if (v < horizon) {
      Col col = sky.At(v / horizon);
      // Streaks of cloud, stretched sideways as a reflection would.
      const float cloud = Smooth(0.5f, 0.75f, Fbm(u / 40.0f, v / 9.0f, 401, 4));
      col = Mix(col, Hex(0xF4F8FF), cloud * 0.55f * Smooth(10.0f, 70.0f, v));
      return col;
    }
    const float depth = (v - horizon) / (side - horizon);
    Col col = ground.At(depth);
    // Furrows converging on the horizon give the ground some structure.
    const float furrow = 0.5f + 0.5f * std::sin((u - 128.0f) / (2.0f + depth * 10.0f) * 1.7f);
    col = col * (0.8f + 0.35f * furrow * Smooth(0.02f, 0.3f, depth));
    return col + Hex(0x202020) * (Fbm(u / 12.0f, v / 6.0f, 402, 3) - 0.5f) * 0.6f;
  });
  // A hard bright horizon with a soft halo above and below.
  for (int32_t y = 0; y < side; ++y) {
    const float d = std::abs(static_cast<float>(y) + 0.5f - horizon);
    const float line = Clamp01(1.6f - d) + 0.45f * std::exp(-d / 5.0f);
    for (int32_t x = 0; x < side; ++x) c.At(x, y) = Mix(c.At(x, y), Hex(0xFFFFFF), Clamp01(line));
  }
  // The sun high on the left and a second, smaller highlight on the right.
  c.Glow(78, 52, 60, Hex(0xFFF0C8) * 0.7f);
  c.Disc(78, 52, 12, Hex(0xFFFFFF));
  c.Glow(190, 88, 26, Hex(0xFFFFFF) * 0.45f);
  return c.ToImage();
}

}  // namespace tavik
