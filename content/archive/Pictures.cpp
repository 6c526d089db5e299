// The 29 pictures of the default show. Each is painted for its moment: the
// title that fades in first, tall landscapes that scroll under dot layers,
// bright pictures for the white flashes and punched dots, a pair that flash
// into each other, a four-step zoom shown four rows apiece, a glowing word
// that pulses, and the long closing scroll.
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <string_view>

#include "content/archive/Paint.h"
#include "content/archive/ShowContent.h"

namespace tavik {
namespace {

using namespace paint;
constexpr int32_t W = kPictureWidth;
constexpr float Wf = static_cast<float>(W);

// Lettering centred at (cx, cy): a soft glow behind, a dark outline, and a
// fill that runs down the letters through `fill`.
struct LetterStyle {
  Ramp Fill;
  Col Outline;
  Col Glow;
  int32_t OutlineRadius = 3;
  int32_t GlowRadius = 12;
  float Tracking = 0;
};
void Letter(Canvas& c, const Lettering& font, std::string_view text, float cap, float cx, float cy,
            const LetterStyle& style) {
  const int32_t pad = style.GlowRadius * 2 + style.OutlineRadius + 2;
  const CoverageMask mask = font.RenderLine(text, cap, style.Tracking, pad);
  const int32_t left = static_cast<int32_t>(std::lround(cx - static_cast<float>(mask.Width) / 2));
  const int32_t top = static_cast<int32_t>(std::lround(cy - static_cast<float>(mask.Height) / 2));
  if (style.GlowRadius > 0) c.AddMask(Blur(Dilate(mask, style.OutlineRadius), style.GlowRadius), left, top, style.Glow);
  if (style.OutlineRadius > 0) {
    const Col outline = style.Outline;
    c.Stamp(Dilate(mask, style.OutlineRadius), left, top, [&](int32_t, int32_t) { return outline; });
  }
  const float inkTop = static_cast<float>(top + pad), inkHeight = static_cast<float>(mask.Height - 2 * pad);
  c.Stamp(mask, left, top, [&](int32_t, int32_t y) { return style.Fill.At((static_cast<float>(y) - inkTop) / inkHeight); });
}

// Plain white-ish lettering with a faint shadow, for captions.
void Caption(Canvas& c, const Lettering& font, std::string_view text, float cap, float cx, float cy, Col colour,
             float opacity = 1.0f) {
  const CoverageMask mask = font.RenderLine(text, cap, cap * 0.12f, 6);
  const int32_t left = static_cast<int32_t>(std::lround(cx - static_cast<float>(mask.Width) / 2));
  const int32_t top = static_cast<int32_t>(std::lround(cy - static_cast<float>(mask.Height) / 2));
  c.Stamp(Blur(mask, 2), left + 2, top + 2, [](int32_t, int32_t) { return Col{}; }, 0.7f * opacity);
  c.Stamp(mask, left, top, [&](int32_t, int32_t) { return colour; }, opacity);
}

const Ramp& ChromeGold() {
  static const Ramp r{{0.0f, Hex(0xFFF6D8)}, {0.45f, Hex(0xFFC14A)}, {0.5f, Hex(0x8A4A10)}, {0.62f, Hex(0xD98A1E)},
                      {1.0f, Hex(0xFFE9A0)}};
  return r;
}
const Ramp& ChromeBlue() {
  static const Ramp r{{0.0f, Hex(0xFFFFFF)}, {0.46f, Hex(0x8FD4FF)}, {0.5f, Hex(0x123060)}, {0.6f, Hex(0x3C78B4)},
                      {1.0f, Hex(0xDDF2FF)}};
  return r;
}

// Smooth escape count of z -> z^2 + c, or -1 inside the set.
float Escape(std::complex<double> z, std::complex<double> c, int32_t maxIter) {
  double x = z.real(), y = z.imag();
  const double cr = c.real(), ci = c.imag();
  for (int32_t i = 0; i < maxIter; ++i) {
    const double x2 = x * x, y2 = y * y;
    if (x2 + y2 > 256.0) {
      const double nu = std::log2(std::log2(x2 + y2) / 2.0);
      return static_cast<float>(i + 1 - nu);
    }
    y = 2 * x * y + ci;
    x = x2 - y2 + cr;
  }
  return -1.0f;
}

// A Mandelbrot view of the given width in the complex plane around centre.
Canvas Mandelbrot(int32_t height, double cx, double cy, double width, int32_t maxIter, const Ramp& ramp,
                  float cycle, float offset, Col inside) {
  Canvas c(W, height);
  const double scale = width / W;
  c.FillSupersampled(2, [&](float x, float y) {
    const std::complex<double> p(cx + (x - W / 2.0) * scale, cy + (y - height / 2.0) * scale);
    // Points of the main cardioid and the period-2 bulb never escape; saying
    // so up front saves their full iteration count.
    const double qx = p.real() - 0.25, qy2 = p.imag() * p.imag();
    const double q = qx * qx + qy2;
    if (q * (q + qx) < 0.25 * qy2 || (p.real() + 1) * (p.real() + 1) + qy2 < 0.0625) return inside;
    const float n = Escape({0, 0}, p, maxIter);
    if (n < 0) return inside;
    return ramp.Cycle(std::sqrt(n) * cycle + offset);
  });
  return c;
}

// ---------------------------------------------------------------------------

// P0: the title, fading in from black: the show's name over a nebula.
Canvas Title(const Lettering& font) {
  Canvas c(W, 480);
  const Ramp nebula{{0.0f, Hex(0x020208)}, {0.45f, Hex(0x0B0A2A)}, {0.62f, Hex(0x3A1457)}, {0.78f, Hex(0x9C2F6E)},
                    {0.9f, Hex(0xF08A5D)}, {1.0f, Hex(0xFFE0B0)}};
  c.Fill([&](float x, float y) {
    const float wx = x / 210.0f + Fbm(x / 300.0f, y / 300.0f, 7) * 2.0f;
    const float wy = y / 210.0f + Fbm(x / 300.0f + 5, y / 300.0f, 8) * 2.0f;
    float n = Fbm(wx, wy, 11, 6);
    // A brighter lane across the middle where the name sits.
    const float lane = std::exp(-std::pow((y - 230.0f - 40.0f * std::sin(x / 140.0f)) / 140.0f, 2.0f));
    n = n * (0.55f + 0.6f * lane);
    Col col = nebula.At(Clamp01(n * 1.35f - 0.08f));
    const float teal = Smooth(0.55f, 0.8f, Fbm(x / 90.0f, y / 90.0f, 23)) * 0.25f;
    return col + Hex(0x1B6B80) * teal * (1.0f - lane * 0.5f);
  });
  c.Stars(101, 700, 0, 480, 0.9f);
  Letter(c, font, "TAVIK", 118, Wf / 2, 220, {ChromeGold(), Hex(0x1A0800), Hex(0xFF7A20) * 0.55f, 4, 16, 6});
  Caption(c, font, "A REAL-TIME SHOW", 20, Wf / 2, 340, Hex(0xF4E6FF), 0.85f);
  return c;
}

// P1: the second still: a deep zoom into the Mandelbrot set's seahorse valley.
Canvas Seahorses() {
  const Ramp ramp{{0.0f, Hex(0x000814)}, {0.25f, Hex(0x0B3D91)}, {0.45f, Hex(0x7FD1FF)}, {0.55f, Hex(0xFFFFFF)},
                  {0.7f, Hex(0xFFB547)}, {0.85f, Hex(0x8C1C13)}, {1.0f, Hex(0x000814)}};
  return Mandelbrot(480, -0.7453, 0.1127, 0.0125, 550, ramp, 0.11f, 0.05f, Hex(0x000000));
}

// Layered mountain ridge height (rows from the top) at column x.
float Ridge(float x, uint32_t seed, float base, float amplitude, float scale) {
  return base - amplitude * (Fbm(x / scale, 0.5f, seed, 5) - 0.5f) * 2.0f -
         amplitude * 0.35f * std::abs(std::sin(x / (scale * 0.7f) + static_cast<float>(seed)));
}

// P2 (scrolled upward from the bottom): a lake at night, the
// mountains behind it, and the starry sky with the moon at the top.
Canvas NightLake() {
  const int32_t h = ShowPictureHeight(2);
  Canvas c(W, h);
  const Ramp sky{{0.0f, Hex(0x02030C)}, {0.45f, Hex(0x0A1640)}, {0.75f, Hex(0x2A3C7A)}, {0.9f, Hex(0x8A5A8C)},
                 {1.0f, Hex(0xE89A7A)}};
  const float horizon = 640.0f;
  auto skyAt = [&](float x, float y) {
    Col col = sky.At(Clamp01(y / horizon));
    const float band = Smooth(0.55f, 0.8f, Fbm(x / 160.0f, y / 60.0f, 41)) * Smooth(250.0f, 420.0f, y) *
                       (1.0f - Smooth(520.0f, 620.0f, y));
    return col + Hex(0x3A6FA0) * (band * 0.25f);
  };
  c.Fill([&](float x, float y) { return y < horizon ? skyAt(x, y) : Col{}; });
  c.Stars(202, 1400, 0, 560, 1.0f);
  // The moon near the top, with a halo.
  c.Glow(470, 120, 150, Hex(0x6F86C0) * 0.35f);
  c.Disc(470, 120, 46, Hex(0xF6F1DC));
  for (int32_t i = 0; i < 7; ++i) {
    // One draw a statement: the arguments of one call are evaluated in an
    // order each compiler chooses (this is g++'s, which made the archive).
    Rng r(300 + static_cast<uint32_t>(i));
    const float radius = r.Range(4, 11);
    const float y = 120 + r.Range(-28, 28);
    const float x = 470 + r.Range(-28, 28);
    c.Disc(x, y, radius, Hex(0xCFC8B0), 0.6f);
  }
  // Three ridges, far to near, darker and bluer with distance.
  const std::array<Col, 3> ridgeCol{Hex(0x2C3566), Hex(0x181D3E), Hex(0x090B1C)};
  const std::array<float, 3> base{560, 600, 640}, amp{110, 80, 50}, scale{170, 110, 70};
  for (int32_t layer = 0; layer < 3; ++layer)
    for (int32_t x = 0; x < W; ++x) {
      const float top = Ridge(static_cast<float>(x), 51 + static_cast<uint32_t>(layer), base[layer], amp[layer], scale[layer]);
      for (int32_t y = std::max(0, static_cast<int32_t>(top)); y < static_cast<int32_t>(horizon); ++y) {
        const float snow = layer == 0 ? Smooth(30, 0, static_cast<float>(y) - top) * 0.45f : 0.0f;
        c.At(x, y) = Mix(ridgeCol[layer], Hex(0xC8D2F0), snow);
      }
    }
  // The lake mirrors what is above the horizon, rippled and darkened.
  for (int32_t y = static_cast<int32_t>(horizon); y < h; ++y) {
    const float depth = (static_cast<float>(y) - horizon) / (h - horizon);
    for (int32_t x = 0; x < W; ++x) {
      const float ripple = std::sin(static_cast<float>(y) * 0.9f + Noise(static_cast<float>(x) / 30.0f, static_cast<float>(y) / 4.0f, 77) * 6.0f) *
                           (2.0f + depth * 6.0f);
      const int32_t sx = std::clamp(static_cast<int32_t>(static_cast<float>(x) + ripple), 0, W - 1);
      const int32_t sy = std::clamp(static_cast<int32_t>(2 * horizon - static_cast<float>(y)) - 1, 0, static_cast<int32_t>(horizon) - 1);
      c.At(x, y) = c.At(sx, sy) * (0.75f - 0.45f * depth) + Hex(0x05081A) * (0.2f + 0.4f * depth);
    }
  }
  // The moon's path across the water.
  for (int32_t y = static_cast<int32_t>(horizon); y < h; ++y)
    for (int32_t x = 380; x < 560; ++x) {
      const float across = std::abs(static_cast<float>(x) - 470.0f) / (40.0f + (static_cast<float>(y) - horizon) * 0.35f);
      const float glint = Smooth(0.62f, 0.85f, Noise(static_cast<float>(x) / 6.0f, static_cast<float>(y) / 1.5f, 88));
      c.At(x, y) = c.At(x, y) + Hex(0xF6F1DC) * (glint * Clamp01(1.0f - across) * 0.8f);
    }
  return c;
}

// P3: a full-colour plasma, first seen through a white flash.
Canvas RainbowPlasma() {
  Canvas c(W, 480);
  const Ramp ramp{{0.0f, Hex(0xFF2D55)}, {0.17f, Hex(0xFF9F1C)}, {0.33f, Hex(0xFFE74C)}, {0.5f, Hex(0x2EC4B6)},
                  {0.67f, Hex(0x3A86FF)}, {0.83f, Hex(0x8338EC)}, {1.0f, Hex(0xFF2D55)}};
  c.Fill([&](float x, float y) {
    const float v = std::sin(x / 37.0f) + std::sin(y / 23.0f) + std::sin((x + y) / 41.0f) +
                    std::sin(std::hypot(x - 410.0f, y - 170.0f) / 19.0f) + std::sin(std::hypot(x - 120.0f, y - 380.0f) / 29.0f);
    const float shade = 0.8f + 0.2f * std::sin(v * kPi);
    return ramp.Cycle(v / 5.0f + 0.5f) * shade;
  });
  return c;
}

// P4: a checkered tunnel receding to a bright core.
Canvas CheckerTunnel() {
  Canvas c(W, 480);
  const float cx = 350, cy = 220;
  c.FillSupersampled(2, [&](float x, float y) {
    const float dx = x - cx, dy = y - cy;
    const float d = std::max(std::hypot(dx, dy), 1.0f);
    const float depth = 6000.0f / d;
    const float angle = std::atan2(dy, dx) / (2 * kPi) + depth / 1500.0f;
    const float u = angle * 20.0f, v = depth / 18.0f;
    const bool on = ((static_cast<int32_t>(std::floor(u)) + static_cast<int32_t>(std::floor(v))) & 1) != 0;
    // Light falls off into the depth; a glow waits at the far end.
    const float light = std::exp(-depth / 110.0f);
    const Col tile = on ? Mix(Hex(0x7A1FA2), Hex(0xE040FB), Fract(v)) : Mix(Hex(0x0E7490), Hex(0x22D3EE), Fract(u));
    return tile * light + Hex(0xFFE8FF) * std::exp(-d / 14.0f);
  });
  return c;
}

// P5: the whole Mandelbrot set in fire colours.
Canvas FireMandelbrot() {
  const Ramp ramp{{0.0f, Hex(0x000000)}, {0.3f, Hex(0x5A0A00)}, {0.55f, Hex(0xE2481B)}, {0.75f, Hex(0xFFB000)},
                  {0.9f, Hex(0xFFF3B0)}, {1.0f, Hex(0x000000)}};
  return Mandelbrot(480, -0.62, 0.0, 3.4, 300, ramp, 0.14f, 0.0f, Hex(0x12001C));
}

// P6: a neon sunset over a grid plain.
Canvas GridSunset() {
  Canvas c(W, 480);
  const float horizon = 300;
  const Ramp sky{{0.0f, Hex(0x0C0326)}, {0.5f, Hex(0x3B0A5E)}, {0.8f, Hex(0xB3236B)}, {1.0f, Hex(0xFF8A3D)}};
  c.FillSupersampled(2, [&](float x, float y) {
    if (y < horizon) {
      Col col = sky.At(y / horizon);
      // The sun: a disc with bars cut out towards its bottom.
      const float d = std::hypot(x - 320.0f, y - 215.0f);
      if (d < 120.0f) {
        const float bars = (y > 200.0f && Fract((y - 200.0f) / 16.0f) > 0.7f - (y - 200.0f) / 400.0f) ? 0.0f : 1.0f;
        col = Mix(col, Mix(Hex(0xFFE45E), Hex(0xFF3D7F), Clamp01((y - 95.0f) / 205.0f)), Clamp01(120.0f - d) * bars);
      }
      return col + Hex(0xFF5AA0) * (0.25f * std::exp(-d / 160.0f));
    }
    // Perspective floor: lines of constant depth and lines through the
    // vanishing point, each about 1.5 pixels wide on screen whatever its
    // distance; near the horizon, where lines crowd, they blend into a haze.
    const float rows = y - horizon + 1.0f;
    const float z = 4000.0f / rows;
    const float gx = (x - 320.0f) * z / 400.0f;
    const float dzPerPixel = 4000.0f / (rows * rows);
    const float dgPerPixel = z / 400.0f;
    const float distZ = std::abs(Fract(z / 40.0f + 0.5f) - 0.5f) * 40.0f / dzPerPixel;
    const float distX = std::abs(Fract(gx / 4.0f + 0.5f) - 0.5f) * 4.0f / dgPerPixel;
    const float line = std::max(Clamp01(1.5f - distZ), Clamp01(1.5f - distX)) +
                       0.35f * std::max(std::exp(-distZ / 3.0f), std::exp(-distX / 3.0f));
    const float haze = Smooth(40.0f, 0.0f, rows);
    const float fade = Clamp01(rows / 180.0f);
    const Col floor = Mix(Hex(0x12021E), Hex(0xFF3DCB), Clamp01(line) * (0.45f + 0.55f * fade));
    return Mix(floor, Hex(0x9A2A8A), haze * 0.8f);
  });
  return c;
}

// P7: the name in chrome on a red starburst.
Canvas Starburst(const Lettering& font) {
  Canvas c(W, 480);
  c.FillSupersampled(2, [&](float x, float y) {
    const float a = std::atan2(y - 240.0f, x - 320.0f);
    const float d = std::hypot(x - 320.0f, y - 240.0f);
    const float ray = Smooth(-0.1f, 0.1f, std::sin(a * 12.0f));
    const Col base = Mix(Hex(0x1A0000), Hex(0xD00018), ray);
    return Mix(Hex(0xFFE0A0), base, Smooth(0.0f, 200.0f, d)) * (1.0f - 0.45f * Smooth(200.0f, 420.0f, d));
  });
  Letter(c, font, "TAVIK", 130, Wf / 2, 240, {ChromeBlue(), Hex(0x000000), Hex(0x000000), 5, 0, 8});
  return c;
}

// P8: interference of two ring waves.
Canvas Interference() {
  Canvas c(W, 480);
  const Ramp ramp{{0.0f, Hex(0x001B12)}, {0.4f, Hex(0x00704A)}, {0.7f, Hex(0x37E2A0)}, {1.0f, Hex(0xE9FFF4)}};
  c.FillSupersampled(2, [&](float x, float y) {
    const float d1 = std::hypot(x - 200.0f, y - 200.0f), d2 = std::hypot(x - 470.0f, y - 300.0f);
    const float v = (std::sin(d1 / 7.0f) + std::sin(d2 / 7.0f)) * 0.25f + 0.5f;
    return ramp.At(v * v);
  });
  return c;
}

// P9: ice crystals (a cellular pattern with bright seams).
Canvas IceCells() {
  Canvas c(W, 480);
  const float cell = 64;
  c.Fill([&](float x, float y) {
    const int32_t gx = static_cast<int32_t>(std::floor(x / cell)), gy = static_cast<int32_t>(std::floor(y / cell));
    float best = 1e9f, second = 1e9f;
    uint32_t bestId = 0;
    // A 5 x 5 neighbourhood: jittered seeds two cells away can still be the
    // second nearest, and missing one would break a seam.
    for (int32_t oy = -2; oy <= 2; ++oy)
      for (int32_t ox = -2; ox <= 2; ++ox) {
        const int32_t cx = gx + ox, cy = gy + oy;
        const float px = (static_cast<float>(cx) + 0.15f + 0.7f * Hash01(cx, cy, 91)) * cell;
        const float py = (static_cast<float>(cy) + 0.15f + 0.7f * Hash01(cx, cy, 92)) * cell;
        const float d = std::hypot(x - px, y - py);
        if (d < best) {
          second = best, best = d, bestId = Hash(cx, cy, 93);
        } else if (d < second) {
          second = d;
        }
      }
    const float seam = 1.0f - Smooth(0.0f, 5.0f, second - best);
    const float tone = static_cast<float>(bestId & 255) / 255.0f;
    const Col body = Mix(Hex(0x0A2A5E), Hex(0x4FA3D9), tone) * (0.7f + 0.3f * (1.0f - best / cell));
    const float frost = Fbm(x / 40.0f, y / 40.0f, 94) * 0.25f;
    return Mix(body + Hex(0xFFFFFF) * frost * 0.4f, Hex(0xF0FBFF), seam);
  });
  return c;
}

// P10: a spiral galaxy.
Canvas Galaxy() {
  Canvas c(W, 480);
  c.Fill([&](float x, float y) {
    // Tilt the disc: stretch vertically.
    const float dx = x - 320.0f, dy = (y - 240.0f) * 1.6f;
    const float r = std::hypot(dx, dy);
    const float a = std::atan2(dy, dx);
    const float arms = std::pow(0.5f + 0.5f * std::cos(2.0f * (a - std::log(r + 1.0f) * 2.2f)), 3.0f);
    const float dust = Fbm(x / 30.0f, y / 30.0f, 101, 5);
    const float falloff = std::exp(-r / 170.0f);
    const float density = arms * falloff * (0.6f + 0.8f * dust);
    Col col = Mix(Hex(0x2A3BA8), Hex(0xFF8AD8), Clamp01(dust * 1.4f - 0.3f)) * (density * 1.6f);
    col = col + Hex(0xFFF2D0) * std::exp(-r / 38.0f) * 1.2f;
    return col + Hex(0x05040F);
  });
  c.Stars(110, 500, 0, 480, 0.8f);
  return c;
}

// P11: molten lava (warped noise).
Canvas Lava() {
  Canvas c(W, 480);
  const Ramp ramp{{0.0f, Hex(0x080000)}, {0.35f, Hex(0x4A0600)}, {0.55f, Hex(0xC81E00)}, {0.7f, Hex(0xFF7A00)},
                  {0.85f, Hex(0xFFD23F)}, {1.0f, Hex(0xFFFDE0)}};
  c.Fill([&](float x, float y) {
    const float qx = Fbm(x / 140.0f, y / 140.0f, 111), qy = Fbm(x / 140.0f + 3.1f, y / 140.0f + 1.7f, 112);
    const float n = Fbm(x / 90.0f + qx * 3.0f, y / 90.0f + qy * 3.0f, 113, 6);
    const float cracks = std::pow(Clamp01(1.0f - std::abs(n - 0.5f) * 7.0f), 2.0f);
    return ramp.At(Clamp01(n * 0.8f + cracks * 0.5f));
  });
  return c;
}

// P12: a Julia set in green and violet.
Canvas Julia() {
  Canvas c(W, 480);
  const Ramp ramp{{0.0f, Hex(0x0D0221)}, {0.3f, Hex(0x5B2A86)}, {0.5f, Hex(0x9BE564)}, {0.62f, Hex(0xF4FFE0)},
                  {0.8f, Hex(0x2F7A3A)}, {1.0f, Hex(0x0D0221)}};
  const std::complex<double> k(-0.8, 0.156);
  c.FillSupersampled(2, [&](float x, float y) {
    const std::complex<double> z((x - 320.0) / 200.0, (y - 240.0) / 200.0);
    const float n = Escape(z, k, 400);
    if (n < 0) return Hex(0x000000);
    return ramp.Cycle(std::sqrt(n) * 0.16f);
  });
  return c;
}

// P13: dunes under a setting sun.
Canvas Dunes() {
  Canvas c(W, 480);
  const Ramp sky{{0.0f, Hex(0x2B1055)}, {0.55f, Hex(0xD5465A)}, {1.0f, Hex(0xFFC46B)}};
  c.Fill([&](float x, float y) {
    Col col = sky.At(y / 260.0f);
    const float d = std::hypot(x - 410.0f, y - 225.0f);
    col = Mix(col, Hex(0xFFF0C0), Clamp01(48.0f - d)) + Hex(0xFFB060) * (0.35f * std::exp(-d / 90.0f));
    // Dune ridges, far to near; each covers what lies behind it.
    for (int32_t i = 0; i < 5; ++i) {
      const float fi = static_cast<float>(i);
      const float top = 250.0f + fi * 45.0f + 26.0f * std::sin(x / (120.0f - fi * 12.0f) + fi * 1.9f) +
                        10.0f * std::sin(x / 41.0f + fi);
      if (y > top) {
        // Light from the sun on the left flank of each dune, shadow on the right.
        const float slope = std::cos(x / (120.0f - fi * 12.0f) + fi * 1.9f);
        const float lit = 0.5f + 0.5f * slope;
        const Col sand = Mix(Hex(0x5A2A3A), Hex(0xF29E4C), lit) * (0.55f + fi * 0.11f);
        col = Mix(sand, Hex(0x000000), Clamp01((y - top) / 400.0f));
      }
    }
    return col;
  });
  return c;
}

// P14: a kaleidoscope of jewel colours (eight-fold mirrored noise).
Canvas Kaleidoscope() {
  Canvas c(W, 480);
  const Ramp ramp{{0.0f, Hex(0x050A30)}, {0.2f, Hex(0x0F52BA)}, {0.4f, Hex(0x00C2A8)}, {0.55f, Hex(0xF9F871)},
                  {0.7f, Hex(0xE0115F)}, {0.85f, Hex(0x6A0DAD)}, {1.0f, Hex(0x050A30)}};
  c.FillSupersampled(2, [&](float x, float y) {
    const float dx = x - 320.0f, dy = y - 240.0f;
    const float r = std::hypot(dx, dy);
    float a = std::atan2(dy, dx);
    const float wedge = kPi / 4.0f;
    a = std::abs(std::fmod(a + 8 * wedge, wedge * 2.0f) - wedge);
    const float u = r * std::cos(a) / 55.0f, v = r * std::sin(a) / 55.0f;
    const float n = Fbm(u, v, 141, 4);
    const float rings = 0.5f + 0.5f * std::sin(r / 14.0f);
    return ramp.Cycle(n * 1.6f + r / 600.0f) * (0.55f + 0.45f * rings);
  });
  return c;
}

// P15: a bright sky of clouds: the white flashes land on it and the black
// dots punched into it read clearly.
Canvas CloudSky() {
  Canvas c(W, 480);
  c.Fill([&](float x, float y) {
    const Col sky = Mix(Hex(0x2F7FD8), Hex(0xA8D8FF), y / 480.0f);
    const float n = Fbm(x / 170.0f, y / 90.0f, 151, 6);
    const float cloud = Smooth(0.42f, 0.72f, n);
    const float shade = Fbm(x / 60.0f + 4, y / 40.0f, 152, 4);
    const Col white = Mix(Hex(0xB8C6DA), Hex(0xFFFFFF), Smooth(0.3f, 0.7f, shade));
    return Mix(sky, white, cloud);
  });
  c.Glow(120, 70, 160, Hex(0xFFF4D0) * 0.5f);
  return c;
}

// P16, P20..P23: one composition (rings and rays around the name) in five
// states. P20..P23 are a sequence: the rings move inward and the rays turn a
// step each time, and the palette changes. P16 is P22's state in a dark
// palette, so the beat flash steps from the dark version to the bright one
// and back without anything jumping.
enum class EyePalette { Dark, Blue, Violet, Bright, Ember };
Canvas Eye(const Lettering& font, int32_t step, EyePalette palette) {
  Canvas c(W, 480);
  static const Ramp kDark{{0.0f, Hex(0x02020A)}, {0.4f, Hex(0x0B1E5B)}, {0.7f, Hex(0x6D0F3C)}, {1.0f, Hex(0xE04A2A)}};
  static const Ramp kBlue{{0.0f, Hex(0x000814)}, {0.45f, Hex(0x023E8A)}, {0.75f, Hex(0x00B4D8)}, {1.0f, Hex(0xCAF0F8)}};
  static const Ramp kViolet{{0.0f, Hex(0x10002B)}, {0.45f, Hex(0x5A189A)}, {0.75f, Hex(0xC77DFF)}, {1.0f, Hex(0xF3E8FF)}};
  static const Ramp kBright{{0.0f, Hex(0xFFFFFF)}, {0.4f, Hex(0xFFF3A0)}, {0.7f, Hex(0x7FF0FF)}, {1.0f, Hex(0xFFB0E0)}};
  static const Ramp kEmber{{0.0f, Hex(0x140000)}, {0.45f, Hex(0x9D0208)}, {0.75f, Hex(0xF48C06)}, {1.0f, Hex(0xFFE8A0)}};
  const Ramp& ramp = palette == EyePalette::Dark     ? kDark
                     : palette == EyePalette::Blue   ? kBlue
                     : palette == EyePalette::Violet ? kViolet
                     : palette == EyePalette::Bright ? kBright
                                                     : kEmber;
  const float phase = static_cast<float>(step) * 0.25f;
  c.FillSupersampled(2, [&](float x, float y) {
    const float dx = x - 320.0f, dy = y - 240.0f;
    const float r = std::hypot(dx, dy), a = std::atan2(dy, dx);
    // Rings advance a quarter of their spacing per step; rays turn a quarter
    // of theirs.
    const float rings = 0.5f + 0.5f * std::cos(r / 9.0f + phase * 2.0f * kPi - 0.3f * std::sin(a * 6.0f));
    const float rays = 0.5f + 0.5f * std::cos(a * 24.0f - phase * 2.0f * kPi);
    const float v = Clamp01(0.55f * rings + 0.35f * rays * Smooth(60.0f, 300.0f, r) + 0.25f * std::exp(-r / 80.0f));
    return ramp.At(v) * (1.0f - 0.35f * Smooth(250.0f, 420.0f, r));
  });
  // The name grows from step to step, so the four read as one motion.
  const float cap = 60.0f + 20.0f * static_cast<float>(step);
  if (palette == EyePalette::Bright)
    Letter(c, font, "TAVIK", cap, Wf / 2, 240, {ChromeBlue(), Hex(0x101020), Hex(0xFFFFFF) * 0.5f, 3, 10, 8});
  else
    Letter(c, font, "TAVIK", cap, Wf / 2, 240, {ChromeGold(), Hex(0x000000), Hex(0xFF3020) * 0.6f, 3, 10, 8});
  return c;
}

// P24 (scrolled upward): underwater, from the sand floor up to the
// sunlit surface.
Canvas Underwater() {
  const int32_t h = ShowPictureHeight(24);
  Canvas c(W, h);
  const Ramp depth{{0.0f, Hex(0x9FF3FF)}, {0.12f, Hex(0x2BB3D6)}, {0.45f, Hex(0x0A5C8F)}, {1.0f, Hex(0x021329)}};
  c.Fill([&](float x, float y) {
    Col col = depth.At(y / h);
    // Caustics near the surface: thin bright contour lines of a smooth,
    // warped field, narrowing with depth.
    const float n = Fbm(x / 90.0f + Fbm(x / 150.0f, y / 150.0f, 241) * 1.5f, y / 45.0f, 242, 3);
    const float caustic = std::pow(1.0f - std::abs(std::sin(n * 40.0f)), 10.0f) * std::exp(-y / 260.0f);
    col = col + Hex(0xE8FFFF) * caustic * 0.9f;
    // Slanted rays of light from the surface.
    const float ray = std::pow(0.5f + 0.5f * std::sin((x + y * 0.35f) / 23.0f + 3.0f * Noise(x / 120.0f, 0.5f, 243)), 8.0f);
    col = col + Hex(0xBFF6FF) * ray * 0.22f * std::exp(-y / 420.0f);
    // The sand floor.
    const float floor = 770.0f + 18.0f * std::sin(x / 70.0f) + 10.0f * Fbm(x / 30.0f, 0.5f, 244);
    if (y > floor) {
      const float grain = Fbm(x / 6.0f, y / 6.0f, 245, 3);
      col = Mix(Hex(0x1E2A3A), Hex(0x8A7A5A), 0.25f + 0.35f * grain) * (1.0f - (y - floor) / 200.0f);
    }
    return col;
  });
  // Weed swaying up from the floor.
  Rng rng(246);
  for (int32_t i = 0; i < 14; ++i) {
    const float x0 = rng.Range(10, Wf - 10), height = rng.Range(120, 320), phase = rng.Range(0, 6.28f);
    const Col green = Mix(Hex(0x0B3B2E), Hex(0x2E8B57), rng.Unit());
    for (float t = 0; t < 1.0f; t += 0.004f) {
      const float yy = 800.0f - t * height;
      const float xx = x0 + std::sin(t * 5.0f + phase) * 14.0f * t;
      c.Disc(xx, yy, 4.0f * (1.0f - t) + 1.0f, green);
    }
  }
  // Bubbles rising.
  for (int32_t i = 0; i < 90; ++i) {
    const float x = rng.Range(0, Wf), y = rng.Range(60, 760), r = rng.Range(2, 7);
    c.Disc(x, y, r, Hex(0xCFFAFF), 0.35f);
    c.Disc(x - r * 0.3f, y - r * 0.3f, r * 0.35f, Hex(0xFFFFFF), 0.8f);
  }
  return c;
}

// P25 (scrolled upward): a city at night under an aurora.
Canvas CityAurora() {
  const int32_t h = ShowPictureHeight(25);
  Canvas c(W, h);
  c.Fill([&](float x, float y) {
    Col col = Mix(Hex(0x01020A), Hex(0x0E1F4D), Smooth(0.0f, 700.0f, y));
    // Aurora curtains: vertical streaks along a wavy band.
    const float centre = 230.0f + 70.0f * std::sin(x / 110.0f) + 30.0f * std::sin(x / 37.0f);
    const float band = std::exp(-std::pow((y - centre) / 90.0f, 2.0f));
    const float streak = 0.5f + 0.5f * std::sin(x / 5.0f + 4.0f * Noise(x / 40.0f, y / 200.0f, 251));
    const float curtain = band * (0.4f + 0.6f * streak) * Smooth(0.3f, 0.7f, Fbm(x / 200.0f, 0.3f, 252));
    col = col + Mix(Hex(0x29FF9A), Hex(0xB45CFF), Smooth(centre - 60.0f, centre - 140.0f, y)) * curtain * 0.9f;
    // Glow of the city on the lower sky.
    return col + Hex(0xFF7A30) * (0.25f * Smooth(450.0f, static_cast<float>(h), y));
  });
  c.Stars(253, 900, 0, 600, 0.8f);
  Rng rng(254);
  float x = -10;
  while (x < Wf) {
    const float bw = rng.Range(30, 80), top = rng.Range(520, 760);
    const Col wall = Mix(Hex(0x05060C), Hex(0x12141F), rng.Unit());
    const bool tall = top < 580;
    for (int32_t yy = static_cast<int32_t>(top); yy < h; ++yy)
      for (int32_t xx = std::max(0, static_cast<int32_t>(x)); xx < std::min(W, static_cast<int32_t>(x + bw)); ++xx) c.At(xx, yy) = wall;
    // Windows: a grid, some lit.
    for (float wy = top + 10; wy < h - 8; wy += 12)
      for (float wx = x + 6; wx < x + bw - 8; wx += 10)
        if (rng.Unit() < 0.42f) {
          const Col lamp = rng.Unit() < 0.8f ? Hex(0xFFD27A) : Hex(0x9FE8FF);
          for (int32_t yy = 0; yy < 6; ++yy)
            for (int32_t xx = 0; xx < 5; ++xx) {
              const int32_t px = static_cast<int32_t>(wx) + xx, py = static_cast<int32_t>(wy) + yy;
              if (c.Inside(px, py)) c.At(px, py) = lamp * (0.7f + 0.3f * rng.Unit());
            }
        }
    if (tall) {
      c.Disc(x + bw / 2, top - 22, 3, Hex(0xFF2020));
      c.Glow(x + bw / 2, top - 22, 14, Hex(0xFF2020) * 0.6f);
      for (int32_t yy = static_cast<int32_t>(top - 22); yy < static_cast<int32_t>(top); ++yy) c.At(static_cast<int32_t>(x + bw / 2), yy) = wall;
    }
    x += bw + rng.Range(-6, 10);
  }
  return c;
}

// P26: a ringed planet: dots orbit it during its scene.
Canvas RingedPlanet() {
  Canvas c(W, 480);
  c.Fill([&](float x, float y) { return Mix(Hex(0x000000), Hex(0x0B0825), Smooth(0.0f, 480.0f, x * 0.3f + y)); });
  c.Stars(261, 600, 0, 480, 0.9f);
  const float cx = 320, cy = 240, radius = 150;
  const float tilt = 0.28f;  // ring ellipse: vertical squash
  auto ringAt = [&](float x, float y, Col& out) {
    const float dx = x - cx, dy = (y - cy + (x - cx) * 0.18f) / tilt;
    const float r = std::hypot(dx, dy) / radius;
    if (r < 1.35f || r > 2.25f) return false;
    const float bands = 0.55f + 0.45f * std::sin(r * 55.0f) * std::sin(r * 13.0f);
    const float gap = (r > 1.78f && r < 1.84f) ? 0.1f : 1.0f;
    out = Mix(Hex(0x8C7A5A), Hex(0xF0E2C0), bands) * gap;
    return true;
  };
  c.FillSupersampled(2, [&](float x, float y) {
    Col bg = c.At(std::min(W - 1, static_cast<int32_t>(x)), std::min(479, static_cast<int32_t>(y)));
    const float dx = (x - cx) / radius, dy = (y - cy) / radius;
    const float d2 = dx * dx + dy * dy;
    Col ring;
    const bool hasRing = ringAt(x, y, ring);
    // The ring passes behind the planet in its upper half.
    const bool ringInFront = (y - cy + (x - cx) * 0.18f) > 0;
    if (d2 < 1.0f) {
      const float z = std::sqrt(1.0f - d2);
      const float light = Clamp01(-0.55f * dx - 0.45f * dy + 0.7f * z);
      const float lat = dy + 0.18f * dx;
      const float bandNoise = Fbm(lat * 9.0f, dx * 1.5f, 262, 4);
      const Col surface = Mix(Hex(0x7A3E1C), Hex(0xF3C98B), 0.5f + 0.5f * std::sin(lat * 22.0f + bandNoise * 5.0f));
      Col planet = surface * (0.08f + 0.95f * light);
      // Shadow of the ring across the planet.
      if (std::abs(lat - 0.1f) < 0.05f) planet = planet * 0.45f;
      if (hasRing && ringInFront) return Mix(planet, ring, 0.9f);
      return planet + Hex(0x7FB0FF) * (0.25f * std::pow(1.0f - z, 3.0f));
    }
    if (hasRing) return Mix(bg, ring * (ringInFront ? 1.0f : 0.85f), 0.9f);
    return bg + Hex(0x5080FF) * (0.35f * std::exp(-(std::sqrt(d2) - 1.0f) * 12.0f));
  });
  return c;
}

// P27 (scrolled upward): a canyon, from the river at its floor up
// to the sky between the rims.
Canvas Canyon() {
  const int32_t h = ShowPictureHeight(27);
  Canvas c(W, h);
  const Ramp strata{{0.0f, Hex(0x7A3418)}, {0.18f, Hex(0xB5582A)}, {0.3f, Hex(0xE0A070)}, {0.45f, Hex(0xC06A38)},
                    {0.6f, Hex(0x8E3C1C)}, {0.75f, Hex(0xD89058)}, {0.9f, Hex(0xF0C898)}, {1.0f, Hex(0x7A3418)}};
  c.FillSupersampled(2, [&](float x, float y) {
    const float t = y / h;
    // The gap between the walls narrows towards the floor; its edges are
    // ragged at two scales, with ledges where the strata change.
    const float centre = 320.0f + 50.0f * std::sin(y / 170.0f);
    // Strata of uneven thickness: the band index runs faster and slower.
    const float layer = (y + 25.0f * Fbm(x / 120.0f, y / 300.0f, 276)) / 34.0f + 0.45f * std::sin(y / 47.0f);
    const float ledge = 14.0f * Smooth(0.75f, 1.0f, Fract(layer));
    const float halfGap = 250.0f - 190.0f * t + 40.0f * (Fbm(y / 70.0f, 1.5f, 271) - 0.5f) + ledge;
    const float edge = std::abs(x - centre) - halfGap;
    if (edge < 0) {
      if (y > 770) {
        // The river: dark water with bright ripples.
        const float ripple = std::pow(Noise(x / 10.0f, y / 2.5f, 272), 4.0f);
        return Mix(Hex(0x123E4A), Hex(0x9FE6E0), ripple * 0.8f) * (0.7f + 0.3f * Smooth(770.0f, static_cast<float>(h), y));
      }
      const Col sky = Mix(Hex(0x2E6FC8), Hex(0xF3D2A6), Smooth(0.0f, 560.0f, y));
      // Farther walls further down the canyon, flat and pale with haze.
      const float farGap = halfGap * 0.5f + 30.0f * (Fbm(y / 25.0f, 4.5f, 277) - 0.5f);
      if (y > 310.0f + 40.0f * Fbm(x / 45.0f, 2.5f, 278) && std::abs(x - centre) > farGap) {
        const float haze = Smooth(330.0f, 760.0f, y);
        const Col farRock = Mix(Hex(0xC07850), Hex(0xE2B088), 0.5f + 0.5f * std::sin(layer * 2.3f));
        return Mix(Mix(sky, farRock, 0.55f), farRock * (x < centre ? 1.0f : 0.75f), haze * 0.6f);
      }
      return sky;
    }
    Col rock = strata.Cycle(std::floor(layer) * 0.137f + 0.03f * Fract(layer));
    // A shadow under each ledge, streaks of varnish running down the face.
    rock = rock * (1.0f - 0.35f * Smooth(0.8f, 1.0f, Fract(layer)));
    rock = rock * (0.86f + 0.14f * Noise(x / 3.0f, y / 90.0f, 273));
    rock = rock * (0.85f + 0.3f * (Fbm(x / 18.0f, y / 18.0f, 274, 4) - 0.5f));
    // The left wall faces the sun; the right one is in cool shadow.
    const bool lit = x < centre;
    rock = lit ? rock * 1.05f : Mix(rock * 0.55f, Hex(0x3A3050), 0.25f);
    const float rim = Smooth(10.0f, 0.0f, edge);
    return rock + Hex(0xFFE6C0) * (rim * (lit ? 0.45f : 0.15f));
  });
  return c;
}

// P28 (the fast scroll): a circuit board.
Canvas Circuit() {
  const int32_t h = ShowPictureHeight(28);
  Canvas c(W, h);
  c.Fill([&](float x, float y) {
    const float weave = 0.04f * std::sin(x * 1.3f) * std::sin(y * 1.3f);
    return Mix(Hex(0x05331C), Hex(0x0A4A2A), Fbm(x / 120.0f, y / 120.0f, 281)) + Col{weave, weave, weave};
  });
  const Col copper = Hex(0xD9A441), copperDark = Hex(0x8A5A14);
  Rng rng(282);
  const float grid = 16;
  // Traces: walks on a 16-pixel grid that turn at right angles or 45 degrees.
  for (int32_t i = 0; i < 120; ++i) {
    float x = std::floor(rng.Range(0, Wf) / grid) * grid, y = std::floor(rng.Range(0, static_cast<float>(h)) / grid) * grid;
    int32_t dir = static_cast<int32_t>(rng.Next() % 8);
    const int32_t steps = 6 + static_cast<int32_t>(rng.Next() % 22);
    c.Disc(x, y, 5, copperDark);
    c.Disc(x, y, 3.5f, copper);
    for (int32_t s = 0; s < steps; ++s) {
      static constexpr std::array<std::array<float, 2>, 8> kDirs{{{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};
      const float nx = x + kDirs[dir][0] * grid, ny = y + kDirs[dir][1] * grid;
      for (float t = 0; t <= 1.0f; t += 0.05f) c.Disc(x + (nx - x) * t, y + (ny - y) * t, 2.0f, copper);
      x = nx, y = ny;
      if (rng.Unit() < 0.25f) dir = (dir + (rng.Unit() < 0.5f ? 1 : 7)) % 8;
    }
    c.Disc(x, y, 5, copperDark);
    c.Disc(x, y, 2.5f, Hex(0x202020));
  }
  // Chips with pins along two sides.
  for (int32_t i = 0; i < 14; ++i) {
    const float cw = rng.Range(60, 140), ch = rng.Range(40, 90);
    const float x0 = std::floor(rng.Range(0, Wf - cw)), y0 = std::floor(rng.Range(0, static_cast<float>(h) - ch));
    for (float px = x0 + 6; px < x0 + cw - 4; px += 10)
      for (int32_t yy = -7; yy < static_cast<int32_t>(ch) + 7; ++yy)
        for (int32_t xx = 0; xx < 4; ++xx) {
          const int32_t X = static_cast<int32_t>(px) + xx, Y = static_cast<int32_t>(y0) + yy;
          if (c.Inside(X, Y)) c.At(X, Y) = Hex(0xC8C8C8);
        }
    for (int32_t yy = 0; yy < static_cast<int32_t>(ch); ++yy)
      for (int32_t xx = 0; xx < static_cast<int32_t>(cw); ++xx) {
        const int32_t X = static_cast<int32_t>(x0) + xx, Y = static_cast<int32_t>(y0) + yy;
        if (!c.Inside(X, Y)) continue;
        const float sheen = 0.06f * static_cast<float>(yy) / ch;
        c.At(X, Y) = Hex(0x15151A) + Col{sheen, sheen, sheen};
      }
    c.Disc(x0 + 9, y0 + 9, 3, Hex(0x45454F));
  }
  // A few glowing LEDs.
  for (int32_t i = 0; i < 10; ++i) {
    const float x = rng.Range(20, Wf - 20), y = rng.Range(20, static_cast<float>(h) - 20);
    const Col led = i % 3 == 0 ? Hex(0xFF3030) : Hex(0x30FF80);
    c.Glow(x, y, 18, led * 0.8f);
    c.Disc(x, y, 3, Mix(led, Hex(0xFFFFFF), 0.5f));
  }
  return c;
}

// P29 (scrolled downward): a descent from space through the
// clouds to the sea.
Canvas Descent() {
  const int32_t h = ShowPictureHeight(29);
  Canvas c(W, h);
  const Ramp air{{0.0f, Hex(0x000006)}, {0.25f, Hex(0x050B2E)}, {0.45f, Hex(0x1C4EA8)}, {0.6f, Hex(0x67A9F0)},
                 {0.7f, Hex(0xBFE0FF)}, {1.0f, Hex(0xBFE0FF)}};
  c.Fill([&](float x, float y) {
    Col col = air.At(y / h);
    // A cloud deck between rows 430 and 650, thickest in its middle.
    const float deck = std::exp(-std::pow((y - 540.0f) / 85.0f, 2.0f));
    const float n = Fbm(x / 120.0f, y / 45.0f, 291, 6);
    const float cloud = Smooth(0.6f - 0.35f * deck, 0.75f - 0.3f * deck, n) * Smooth(0.05f, 0.3f, deck);
    const Col white = Mix(Hex(0x9AA8C0), Hex(0xFFFFFF), Smooth(0.4f, 0.75f, Fbm(x / 50.0f, y / 30.0f, 292)));
    col = Mix(col, white, cloud);
    // The sea and islands below.
    if (y > 660) {
      const float t = (y - 660.0f) / (h - 660.0f);
      const float wave = Noise(x / (8.0f + 30.0f * t), y / (2.0f + 6.0f * t), 293);
      Col sea = Mix(Hex(0x0E4D7A), Hex(0x1F8FB5), wave * 0.5f + 0.2f);
      const float land = Fbm(x / 70.0f, y / 35.0f, 294, 5);
      if (land > 0.62f) sea = Mix(Hex(0xE8D7A0), Mix(Hex(0x3E7D3A), Hex(0x1F4F24), Smooth(0.66f, 0.8f, land)), Smooth(0.62f, 0.65f, land));
      col = Mix(col, sea, Smooth(660.0f, 700.0f, y));
    }
    return col;
  });
  c.Stars(295, 700, 0, 300, 1.0f);
  return c;
}

// P30: the name as a neon sign on black; it pulses each quarter pattern.
Canvas NeonName(const Lettering& font) {
  Canvas c(W, 480);
  c.Fill([&](float x, float y) {
    const float r = std::hypot(x - 320.0f, y - 240.0f);
    const float rings = std::pow(0.5f + 0.5f * std::cos(r / 6.0f), 12.0f) * std::exp(-r / 150.0f);
    return Hex(0xB040FF) * rings * 0.6f;
  });
  const Ramp tube{{0.0f, Hex(0xFFFFFF)}, {0.5f, Hex(0xC8F8FF)}, {1.0f, Hex(0xFFFFFF)}};
  const CoverageMask mask = font.RenderLine("TAVIK", 112, 8, 50);
  const int32_t left = (W - mask.Width) / 2, top = (480 - mask.Height) / 2;
  c.AddMask(Blur(Dilate(mask, 4), 22), left, top, Hex(0xFF2ABF) * 0.9f);
  c.AddMask(Blur(mask, 6), left, top, Hex(0x25E8FF) * 1.0f);
  const CoverageMask inner = Blur(mask, 1);
  c.Stamp(inner, left, top, [&](int32_t, int32_t y) { return tube.At(static_cast<float>(y - top) / static_cast<float>(mask.Height)); });
  return c;
}

// P31 (the closing scroll downward): the closing lines, from the
// night sky at the top to the dawn at the bottom, where the scroll ends.
Canvas Closing(const Lettering& font) {
  const int32_t h = ShowPictureHeight(31);
  Canvas c(W, h);
  const Ramp sky{{0.0f, Hex(0x010108)}, {0.35f, Hex(0x0A0F33)}, {0.65f, Hex(0x2B2466)}, {0.85f, Hex(0xB3476B)},
                 {0.95f, Hex(0xFF9C5B)}, {1.0f, Hex(0xFFD08A)}};
  c.Fill([&](float x, float y) {
    Col col = sky.At(y / h);
    const float haze = Fbm(x / 200.0f, y / 120.0f, 311, 5);
    return col + Hex(0x6A5ACD) * (0.12f * Smooth(0.5f, 0.8f, haze) * (1.0f - y / h));
  });
  c.Stars(312, 2600, 0, 1700, 1.0f);
  // Hills against the dawn at the very bottom.
  for (int32_t x = 0; x < W; ++x) {
    const float top = 2270.0f - 40.0f * Fbm(static_cast<float>(x) / 120.0f, 0.5f, 313) - 20.0f * std::sin(static_cast<float>(x) / 90.0f);
    for (int32_t y = static_cast<int32_t>(top); y < h; ++y) c.At(x, y) = Hex(0x120A1E);
  }
  const LetterStyle title{ChromeGold(), Hex(0x1A0800), Hex(0xFF7A20) * 0.5f, 4, 14, 8};
  Letter(c, font, "TAVIK", 120, Wf / 2, 240, title);
  struct Line {
    float Y;
    std::string_view Text;
    float Cap;
  };
  static constexpr std::array<Line, 16> kLines{{
      {380, "A REAL-TIME SHOW", 22},
      {520, "EVERY PIXEL", 28},
      {570, "COMPUTED IN SOFTWARE", 28},
      {760, "PICTURES", 30},
      {810, "PLASMA  FRACTALS  TUNNELS", 20},
      {845, "LANDSCAPES  LETTERING", 20},
      {1010, "DOTS", 30},
      {1060, "106 BY 80 CELLS OF LIGHT", 20},
      {1220, "OBJECT", 30},
      {1270, "A KNOT IN CHROME", 20},
      {1430, "MUSIC", 30},
      {1480, "A TRACKER MODULE", 20},
      {1640, "MADE FROM CODE", 30},
      {1690, "NO PICTURE DRAWN BY HAND", 20},
      {1960, "THANK YOU", 36},
      {2015, "FOR WATCHING", 36},
  }};
  for (const Line& line : kLines) Caption(c, font, line.Text, line.Cap, Wf / 2, line.Y, Hex(0xF2ECFF));
  // The last window (the picture's last 480 rows) stays on screen until the
  // show ends, so the thanks and the end sit inside it, clear of the hills.
  Letter(c, font, "THE END", 64, Wf / 2, 2150, {ChromeBlue(), Hex(0x000010), Hex(0xFFB070) * 0.5f, 3, 12, 6});
  return c;
}

}  // namespace

bool IsShowPicture(int32_t k) { return script::UseOfPicture(k).Kind != script::TPictureUse::Unused; }

int32_t ShowPictureHeight(int32_t k) {
  const script::TPictureUse use = script::UseOfPicture(k);
  switch (use.Kind) {
    case script::TPictureUse::Unused: return 0;
    case script::TPictureUse::Whole: return use.Rows();
    case script::TPictureUse::Scrolled: {
      // Rounded up to whole 16-row blocks so the 4:2:0 blocks end on the
      // last row, where the low-memory buffer the picture goes to has room.
      const int32_t rounded = (use.Rows() + 15) / 16 * 16;
      const int32_t room = script::BufferRowsOfPicture(k);
      return room != 0 ? std::min(rounded, room) : rounded;
    }
    case script::TPictureUse::ToItsEnd:
      // The scroll runs for as long as the song stays: 40 rows more (960 ms
      // at 24 ms a row) keep a song that starts late from reaching the end.
      return use.Rows() + 40;
  }
  return 0;
}

RgbImage BuildPicture(int32_t k, const Lettering& font) {
  switch (k) {
    case 0: return Title(font).ToImage();
    case 1: return Seahorses().ToImage();
    case 2: return NightLake().ToImage();
    case 3: return RainbowPlasma().ToImage();
    case 4: return CheckerTunnel().ToImage();
    case 5: return FireMandelbrot().ToImage();
    case 6: return GridSunset().ToImage();
    case 7: return Starburst(font).ToImage();
    case 8: return Interference().ToImage();
    case 9: return IceCells().ToImage();
    case 10: return Galaxy().ToImage();
    case 11: return Lava().ToImage();
    case 12: return Julia().ToImage();
    case 13: return Dunes().ToImage();
    case 14: return Kaleidoscope().ToImage();
    case 15: return CloudSky().ToImage();
    case 16: return Eye(font, 2, EyePalette::Dark).ToImage();
    case 20: return Eye(font, 0, EyePalette::Blue).ToImage();
    case 21: return Eye(font, 1, EyePalette::Violet).ToImage();
    case 22: return Eye(font, 2, EyePalette::Bright).ToImage();
    case 23: return Eye(font, 3, EyePalette::Ember).ToImage();
    case 24: return Underwater().ToImage();
    case 25: return CityAurora().ToImage();
    case 26: return RingedPlanet().ToImage();
    case 27: return Canyon().ToImage();
    case 28: return Circuit().ToImage();
    case 29: return Descent().ToImage();
    case 30: return NeonName(font).ToImage();
    case 31: return Closing(font).ToImage();
    default: return {};
  }
}

}  // namespace tavik
