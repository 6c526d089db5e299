// Drawing helpers shared by the picture, dot and texture builders: a float
// canvas, colour ramps, hashed value noise and mask compositing. Private to
// the content generator.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "content/archive/ShowContent.h"

namespace tavik::paint {

inline constexpr float kPi = 3.14159265358979f;

struct Col {
  float R = 0, G = 0, B = 0;
};
inline Col operator+(Col a, Col b) { return {a.R + b.R, a.G + b.G, a.B + b.B}; }
inline Col operator-(Col a, Col b) { return {a.R - b.R, a.G - b.G, a.B - b.B}; }
inline Col operator*(Col a, float s) { return {a.R * s, a.G * s, a.B * s}; }
inline Col operator*(Col a, Col b) { return {a.R * b.R, a.G * b.G, a.B * b.B}; }
inline Col Mix(Col a, Col b, float t) { return a + (b - a) * t; }
// Colour from a 0xRRGGBB literal, channels in 0..1.
inline constexpr Col Hex(uint32_t rgb) {
  return {static_cast<float>((rgb >> 16) & 255) / 255.0f, static_cast<float>((rgb >> 8) & 255) / 255.0f,
          static_cast<float>(rgb & 255) / 255.0f};
}
inline float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// Rounded, not truncated, so a channel of 0.5 lands on 128 as the ramps intend.
inline uint32_t Word(Col c) {
  const auto byte = [](float v) { return static_cast<uint32_t>(std::lround(Clamp01(v) * 255.0f)); };
  return (byte(c.R) << 16) | (byte(c.G) << 8) | byte(c.B);
}
inline float Smooth(float e0, float e1, float x) {
  const float t = Clamp01((x - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
inline float Fract(float v) { return v - std::floor(v); }

// A colour ramp: stops at positions 0..1, interpolated linearly.
class Ramp {
 public:
  Ramp(std::initializer_list<std::pair<float, Col>> stops) : FStops(stops) {}
  [[nodiscard]] Col At(float t) const {
    if (t <= FStops.front().first) return FStops.front().second;
    for (size_t i = 1; i < FStops.size(); ++i) {
      if (t <= FStops[i].first) {
        const float span = FStops[i].first - FStops[i - 1].first;
        return Mix(FStops[i - 1].second, FStops[i].second, span > 0 ? (t - FStops[i - 1].first) / span : 1.0f);
      }
    }
    return FStops.back().second;
  }
  // Wraps t into 0..1 first: for palettes that cycle.
  [[nodiscard]] Col Cycle(float t) const { return At(Fract(t)); }

 private:
  std::vector<std::pair<float, Col>> FStops;
};

// Integer hash (a 32-bit finaliser): the only source of "randomness", so
// every run draws the same stars and noise.
inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
inline uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  return Hash(static_cast<uint32_t>(x) * 0x9E3779B1u ^ Hash(static_cast<uint32_t>(y) + seed * 0x85EBCA77u));
}
inline float Hash01(int32_t x, int32_t y, uint32_t seed) {
  return static_cast<float>(Hash(x, y, seed) >> 8) / 16777216.0f;
}

// A small fixed-seed generator for placing things (stars, windows, bubbles).
class Rng {
 public:
  explicit Rng(uint32_t seed) : FState(seed * 2654435761u + 1u) {}
  uint32_t Next() {
    FState = FState * 1664525u + 1013904223u;
    return Hash(FState);
  }
  float Unit() { return static_cast<float>(Next() >> 8) / 16777216.0f; }
  float Range(float lo, float hi) { return lo + (hi - lo) * Unit(); }

 private:
  uint32_t FState;
};

// Value noise on the integer lattice with a smooth blend, 0..1.
inline float Noise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = Hash01(ix, iy, seed), b = Hash01(ix + 1, iy, seed);
  const float c = Hash01(ix, iy + 1, seed), d = Hash01(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}
// Fractal sum of octaves, 0..1.
inline float Fbm(float x, float y, uint32_t seed, int32_t octaves = 5) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int32_t o = 0; o < octaves; ++o) {
    sum += Noise(x, y, seed + static_cast<uint32_t>(o) * 131u) * amp;
    norm += amp;
    x = x * 2.03f + 17.1f;
    y = y * 2.03f + 3.7f;
    amp *= 0.5f;
  }
  return sum / norm;
}

// A float canvas, colours 0..1, converted to bytes at the end.
class Canvas {
 public:
  Canvas(int32_t width, int32_t height)
      : FWidth(width), FHeight(height), FPixels(static_cast<size_t>(width) * static_cast<size_t>(height)) {}
  [[nodiscard]] int32_t Width() const { return FWidth; }
  [[nodiscard]] int32_t Height() const { return FHeight; }
  Col& At(int32_t x, int32_t y) { return FPixels[static_cast<size_t>(y) * FWidth + x]; }
  [[nodiscard]] const Col& At(int32_t x, int32_t y) const { return FPixels[static_cast<size_t>(y) * FWidth + x]; }
  [[nodiscard]] bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < FWidth && y < FHeight; }

  // Every pixel from f(x, y) with x, y the pixel centre.
  template <typename F>
  void Fill(F f) {
    for (int32_t y = 0; y < FHeight; ++y)
      for (int32_t x = 0; x < FWidth; ++x) At(x, y) = f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
  }
  // As Fill, averaging n x n samples per pixel (fractals and fine stripes).
  template <typename F>
  void FillSupersampled(int32_t n, F f) {
    const float inv = 1.0f / static_cast<float>(n * n);
    for (int32_t y = 0; y < FHeight; ++y)
      for (int32_t x = 0; x < FWidth; ++x) {
        Col sum;
        for (int32_t sy = 0; sy < n; ++sy)
          for (int32_t sx = 0; sx < n; ++sx)
            sum = sum + f(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / static_cast<float>(n),
                          static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / static_cast<float>(n));
        At(x, y) = sum * inv;
      }
  }

  // Adds light: a soft round glow of the given radius.
  void Glow(float cx, float cy, float radius, Col colour) {
    const int32_t x0 = std::max(0, static_cast<int32_t>(cx - radius)), x1 = std::min(FWidth - 1, static_cast<int32_t>(cx + radius));
    const int32_t y0 = std::max(0, static_cast<int32_t>(cy - radius)), y1 = std::min(FHeight - 1, static_cast<int32_t>(cy + radius));
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const float dx = (static_cast<float>(x) + 0.5f - cx) / radius, dy = (static_cast<float>(y) + 0.5f - cy) / radius;
        const float d2 = dx * dx + dy * dy;
        if (d2 < 1.0f) {
          const float k = (1.0f - d2) * (1.0f - d2);
          At(x, y) = At(x, y) + colour * k;
        }
      }
  }
  // A filled, anti-aliased disc.
  void Disc(float cx, float cy, float radius, Col colour, float opacity = 1.0f) {
    const int32_t x0 = std::max(0, static_cast<int32_t>(cx - radius - 1)), x1 = std::min(FWidth - 1, static_cast<int32_t>(cx + radius + 1));
    const int32_t y0 = std::max(0, static_cast<int32_t>(cy - radius - 1)), y1 = std::min(FHeight - 1, static_cast<int32_t>(cy + radius + 1));
    for (int32_t y = y0; y <= y1; ++y)
      for (int32_t x = x0; x <= x1; ++x) {
        const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
        const float a = Clamp01(radius - d + 0.5f) * opacity;
        if (a > 0) At(x, y) = Mix(At(x, y), colour, a);
      }
  }
  // Scattered stars over rows y0..y1, mostly faint, a few bright ones with a
  // small halo; brightness scales them all.
  void Stars(uint32_t seed, int32_t count, int32_t y0, int32_t y1, float brightness = 1.0f) {
    Rng rng(seed);
    for (int32_t i = 0; i < count; ++i) {
      const float x = rng.Range(0, static_cast<float>(FWidth)), y = rng.Range(static_cast<float>(y0), static_cast<float>(y1));
      const float m = rng.Unit();
      const float b = brightness * (0.25f + 0.75f * m * m);
      const Col tint = Mix(Hex(0xBFD4FF), Hex(0xFFE6C8), rng.Unit());
      const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
      if (!Inside(ix, iy)) continue;
      At(ix, iy) = At(ix, iy) + tint * b;
      if (m > 0.85f) Glow(x, y, 3.5f, tint * (b * 0.5f));
    }
  }

  // Paints `fill(x, y)` through a coverage mask placed with its top-left at
  // (left, top).
  template <typename F>
  void Stamp(const CoverageMask& mask, int32_t left, int32_t top, F fill, float opacity = 1.0f) {
    for (int32_t my = 0; my < mask.Height; ++my) {
      const int32_t y = top + my;
      if (y < 0 || y >= FHeight) continue;
      for (int32_t mx = 0; mx < mask.Width; ++mx) {
        const int32_t x = left + mx;
        if (x < 0 || x >= FWidth) continue;
        const float a = static_cast<float>(mask.Alpha[static_cast<size_t>(my) * mask.Width + mx]) / 255.0f * opacity;
        if (a > 0) At(x, y) = Mix(At(x, y), fill(x, y), a);
      }
    }
  }
  // Adds light through a mask (glows).
  void AddMask(const CoverageMask& mask, int32_t left, int32_t top, Col colour) {
    for (int32_t my = 0; my < mask.Height; ++my) {
      const int32_t y = top + my;
      if (y < 0 || y >= FHeight) continue;
      for (int32_t mx = 0; mx < mask.Width; ++mx) {
        const int32_t x = left + mx;
        if (x < 0 || x >= FWidth) continue;
        const float a = static_cast<float>(mask.Alpha[static_cast<size_t>(my) * mask.Width + mx]) / 255.0f;
        At(x, y) = At(x, y) + colour * a;
      }
    }
  }

  [[nodiscard]] RgbImage ToImage() const {
    RgbImage out;
    out.Width = FWidth;
    out.Height = FHeight;
    out.Pixels.resize(FPixels.size());
    for (size_t i = 0; i < FPixels.size(); ++i) out.Pixels[i] = Word(FPixels[i]);
    return out;
  }

 private:
  int32_t FWidth, FHeight;
  std::vector<Col> FPixels;
};

// Mask operations for outlines and glows.
// Grows the ink by `radius` pixels (a round brush).
CoverageMask Dilate(const CoverageMask& mask, int32_t radius);
// Box blur repeated three times: close to a Gaussian of about radius / 1.7.
CoverageMask Blur(const CoverageMask& mask, int32_t radius);

}  // namespace tavik::paint
