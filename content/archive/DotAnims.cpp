// The twelve dot animations and the two sprite sets. A frame is a 106 x 80
// grid of cells drawn on a 6-pixel grid; each animation is a readable motion
// (rings, waves, a turning sphere, lettering, bouncing balls, a spiral, rain,
// orbits, a cube, bars, a rippling grid). Those that the scenes show modulo
// a length loop seamlessly over that length.
#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "content/archive/Paint.h"
#include "content/archive/ShowContent.h"

namespace tavik {
namespace {

using namespace paint;
constexpr float kCx = (kDotColumns - 1) / 2.0f;  // 52.5
constexpr float kCy = (kDotRows - 1) / 2.0f;     // 39.5
constexpr float kTwoPi = 2.0f * kPi;

// A frame being drawn; writes outside the grid are dropped.
struct Cells {
  TDotFrame Frame;
  void Put(int32_t x, int32_t y, uint8_t sprite) {
    if (x >= 0 && y >= 0 && x < kDotColumns && y < kDotRows) Frame.Set(x, y, sprite);
  }
  void Put(float x, float y, uint8_t sprite) {
    Put(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)), sprite);
  }
  void Disc(float cx, float cy, float radius, uint8_t sprite) {
    for (int32_t y = static_cast<int32_t>(cy - radius) - 1; y <= static_cast<int32_t>(cy + radius) + 1; ++y)
      for (int32_t x = static_cast<int32_t>(cx - radius) - 1; x <= static_cast<int32_t>(cx + radius) + 1; ++x)
        if (std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) <= radius) Put(x, y, sprite);
  }
  void Line(float x0, float y0, float x1, float y1, uint8_t sprite) {
    const int32_t n = std::max(1, static_cast<int32_t>(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
    for (int32_t i = 0; i <= n; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(n);
      Put(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, sprite);
    }
  }
};

// Animation d with as many frames as the show draws of it; draw(c, f)
// paints frame f. Loops that must close after the last frame take their
// period from FrameCount(d).
template <typename F>
TDotAnim Animate(int32_t d, F draw) {
  const int32_t frames = script::FramesNeeded(d);
  std::vector<TDotFrame> out(static_cast<size_t>(frames));
  for (int32_t f = 0; f < frames; ++f) {
    Cells c;
    draw(c, f);
    out[static_cast<size_t>(f)] = c.Frame;
  }
  return TDotAnim(std::move(out));
}

float FrameCount(int32_t d) { return static_cast<float>(script::FramesNeeded(d)); }

// Lettering as cells: a glyph mask one pixel per cell, inked where coverage
// is at least half.
struct CellText {
  CoverageMask Mask;
  [[nodiscard]] bool Ink(int32_t x, int32_t y) const { return Mask.At(x, y) >= 128; }
};

// 0: rings spreading from the centre, two ring spacings per loop so the
// loop closes; the sprite changes from ring to ring.
TDotAnim Ripples() {
  return Animate(0, [](Cells& c, int32_t f) {
    const float travel = static_cast<float>(f) * 24.0f / FrameCount(0);
    for (int32_t x = 0; x < kDotColumns; ++x)
      for (int32_t y = 0; y < kDotRows; ++y) {
        const float d = std::hypot(static_cast<float>(x) - kCx, static_cast<float>(y) - kCy) - travel;
        const float ring = d / 12.0f;
        const float within = Fract(ring);
        if (within < 0.17f) {
          const int32_t index = static_cast<int32_t>(std::floor(ring)) + 8;
          c.Put(x, y, static_cast<uint8_t>(1 + (index % 3 + 3) % 3));
        }
      }
  });
}

// 1: three sine ribbons sliding sideways, one period per loop.
TDotAnim Ribbons() {
  return Animate(1, [](Cells& c, int32_t f) {
    for (int32_t k = 0; k < 3; ++k) {
      const auto curve = [&](int32_t x) {
        const float phase = static_cast<float>(x) * kTwoPi / 53.0f - static_cast<float>(f) * kTwoPi / FrameCount(1) +
                            static_cast<float>(k) * kTwoPi / 3.0f;
        return kCy + 24.0f * std::sin(phase) + 6.0f * std::sin(2.0f * phase + static_cast<float>(k));
      };
      // Joined column to column, so the steep flanks have no gaps.
      for (int32_t x = 0; x + 1 < kDotColumns; ++x) {
        c.Line(static_cast<float>(x), curve(x), static_cast<float>(x + 1), curve(x + 1), static_cast<uint8_t>(k + 1));
        c.Line(static_cast<float>(x), curve(x) + 1.0f, static_cast<float>(x + 1), curve(x + 1) + 1.0f, static_cast<uint8_t>(k + 1));
      }
    }
  });
}

// A point turned about the vertical axis by yaw and tipped towards the
// viewer by pitch; returns the cell and depth (positive = far).
struct Projected {
  float X, Y, Depth;
};
Projected Turn(float x, float y, float z, float yaw, float pitch, float scale) {
  const float x1 = x * std::cos(yaw) + z * std::sin(yaw);
  const float z1 = -x * std::sin(yaw) + z * std::cos(yaw);
  const float y2 = y * std::cos(pitch) - z1 * std::sin(pitch);
  const float z2 = y * std::sin(pitch) + z1 * std::cos(pitch);
  const float persp = 3.2f / (3.2f + z2);
  return {kCx + x1 * scale * persp, kCy + y2 * scale * persp, z2};
}
uint8_t DepthSprite(float depth) { return depth < -0.3f ? 1 : (depth < 0.35f ? 2 : 3); }

// Draws points far to near so near dots win where they meet.
void PlotSorted(Cells& c, std::vector<Projected>& points) {
  std::sort(points.begin(), points.end(), [](const Projected& a, const Projected& b) { return a.Depth > b.Depth; });
  for (const Projected& p : points) c.Put(p.X, p.Y, DepthSprite(p.Depth));
}

// 2: a globe of dots (meridians and parallels) turning once per loop.
TDotAnim Globe() {
  return Animate(2, [](Cells& c, int32_t f) {
    std::vector<Projected> pts;
    const float yaw = static_cast<float>(f) * kTwoPi / FrameCount(2);
    // Seven parallels and twelve meridians, each sampled finely enough to
    // read as a line of touching dots.
    for (int32_t lat = -3; lat <= 3; ++lat) {
      const float phi = static_cast<float>(lat) * kPi / 8.0f;
      for (int32_t i = 0; i < 240; ++i) {
        const float th = static_cast<float>(i) * kTwoPi / 240.0f;
        pts.push_back(Turn(std::cos(phi) * std::cos(th), std::sin(phi), std::cos(phi) * std::sin(th), yaw, 0.35f, 34.0f));
      }
    }
    for (int32_t m = 0; m < 12; ++m) {
      const float th = static_cast<float>(m) * kTwoPi / 12.0f;
      for (int32_t i = 1; i < 120; ++i) {
        const float phi = -kPi / 2 + static_cast<float>(i) * kPi / 120.0f;
        pts.push_back(Turn(std::cos(phi) * std::cos(th), std::sin(phi), std::cos(phi) * std::sin(th), yaw, 0.35f, 34.0f));
      }
    }
    PlotSorted(c, pts);
  });
}

// 3: the show's name and a line of text scrolling right to left on a wave,
// three cells a frame for as many frames as the show draws.
TDotAnim Scroller(const Lettering& font) {
  const CellText text{font.RenderLine("TAVIK  *  DOTS IN SOFTWARE  *  TAVIK", 26.0f, 3.0f, 0)};
  return Animate(3, [&](Cells& c, int32_t f) {
    const int32_t offset = kDotColumns - 8 - 3 * f;  // the text's left edge: its first letter is entering
    for (int32_t x = 0; x < kDotColumns; ++x) {
      const int32_t tx = x - offset;
      const float wave = 9.0f * std::sin((static_cast<float>(tx) + static_cast<float>(f) * 1.5f) / 26.0f);
      const int32_t top = static_cast<int32_t>(std::lround(kCy - static_cast<float>(text.Mask.Height) / 2 + wave));
      for (int32_t ty = 0; ty < text.Mask.Height; ++ty)
        if (text.Ink(tx, ty)) {
          // Top third white, middle blue, bottom violet: a lit edge on each letter.
          const int32_t band = ty * 3 / text.Mask.Height;
          c.Put(x, top + ty, static_cast<uint8_t>(1 + band));
        }
    }
  });
}

// 4: four balls bouncing across the screen, each once per loop.
TDotAnim Balls() {
  return Animate(4, [](Cells& c, int32_t f) {
    const float t = static_cast<float>(f) / FrameCount(4);
    for (int32_t b = 0; b < 4; ++b) {
      const float fb = static_cast<float>(b);
      const float radius = 5.0f + fb;
      const float x = kCx + 40.0f * std::sin(kTwoPi * (t + fb * 0.25f));
      const float y = 76.0f - radius - 50.0f * std::abs(std::sin(kTwoPi * (t + fb * 0.13f)));
      c.Disc(x, y, radius, static_cast<uint8_t>(1 + b % 3));
    }
  });
}

// 5: lines of dots rippled by a wave that travels one wavelength per loop.
TDotAnim Waves() {
  return Animate(5, [](Cells& c, int32_t f) {
    for (int32_t line = 0; line < 10; ++line)
      for (int32_t x = 0; x < kDotColumns; ++x) {
        const float phase = static_cast<float>(x) * kTwoPi / 35.0f - static_cast<float>(f) * kTwoPi / FrameCount(5) +
                            static_cast<float>(line) * 0.6f;
        const float y = 4.0f + static_cast<float>(line) * 8.0f + 3.0f * std::sin(phase);
        c.Put(static_cast<float>(x), y, static_cast<uint8_t>(1 + line % 3));
      }
  });
}

// 6: a four-armed spiral turning a quarter turn per loop (the arms
// repeat every quarter turn, so the loop closes).
TDotAnim Spiral() {
  return Animate(6, [](Cells& c, int32_t f) {
    const float turn = static_cast<float>(f) * (kTwoPi / 4.0f) / FrameCount(6);
    for (int32_t x = 0; x < kDotColumns; ++x)
      for (int32_t y = 0; y < kDotRows; ++y) {
        const float dx = static_cast<float>(x) - kCx, dy = static_cast<float>(y) - kCy;
        const float r = std::hypot(dx, dy);
        if (r < 2.5f || r > 52.0f) continue;
        const float arm = std::cos(4.0f * (std::atan2(dy, dx) - turn) - std::log(r) * 5.0f);
        if (arm > 0.55f) c.Put(x, y, static_cast<uint8_t>(r < 14.0f ? 1 : (r < 30.0f ? 2 : 3)));
      }
  });
}

// 7: slanting rain; each drop falls the full height once per loop and wraps.
TDotAnim Rain() {
  Rng rng(71);
  struct Drop {
    float X, Y;
    int32_t Length;
  };
  std::vector<Drop> drops(70);
  for (Drop& d : drops) d = {rng.Range(0, kDotColumns), rng.Range(0, kDotRows), 3 + static_cast<int32_t>(rng.Next() % 4)};
  return Animate(7, [&](Cells& c, int32_t f) {
    for (const Drop& d : drops) {
      const float y = std::fmod(d.Y + static_cast<float>(f) * (static_cast<float>(kDotRows) / FrameCount(7)),
                                static_cast<float>(kDotRows));
      for (int32_t k = 0; k < d.Length; ++k) {
        const float yy = y - static_cast<float>(k);
        const float wrapped = yy < 0 ? yy + kDotRows : yy;
        const float x = std::fmod(d.X + wrapped * 0.4f, static_cast<float>(kDotColumns));
        c.Put(x, wrapped, static_cast<uint8_t>(k == 0 ? 1 : (k < 2 ? 2 : 3)));
      }
    }
  });
}

// 8: dots orbiting the ringed planet of its picture (centred, 25 cells in
// radius), hidden where they pass behind it; a loop advances one spacing.
TDotAnim Orbits() {
  return Animate(8, [](Cells& c, int32_t f) {
    struct Orbit {
      float Rx, Ry, Tilt;
      int32_t Count;
      uint8_t Sprite;
    };
    static constexpr std::array<Orbit, 2> kOrbits{{{46.0f, 11.0f, -0.18f, 24, 1}, {36.0f, 20.0f, 0.35f, 16, 2}}};
    for (const Orbit& o : kOrbits)
      for (int32_t i = 0; i < o.Count; ++i) {
        const float a = (static_cast<float>(i) + static_cast<float>(f) / FrameCount(8)) * kTwoPi / static_cast<float>(o.Count);
        const float ex = o.Rx * std::cos(a), ey = o.Ry * std::sin(a);
        const float x = kCx + ex * std::cos(o.Tilt) - ey * std::sin(o.Tilt);
        const float y = kCy + ex * std::sin(o.Tilt) + ey * std::cos(o.Tilt);
        const bool behind = std::sin(a) < 0 && std::hypot(x - kCx, y - kCy) < 26.0f;
        if (!behind) {
          // Each moon a 2 x 2 block of cells, lit on its upper left.
          c.Put(x, y, o.Sprite);
          c.Put(x + 1.0f, y, 2);
          c.Put(x, y + 1.0f, 2);
          c.Put(x + 1.0f, y + 1.0f, 3);
        }
      }
  });
}

// 9: the first half of the frames a wire cube of dots turning a quarter turn
// (it looks the same after one); the second half the name on a wave,
// zooming in first.
TDotAnim CubeAndName(const Lettering& font) {
  const CellText name{font.RenderLine("TAVIK", 19.0f, 2.0f, 0)};
  const int32_t half = script::FramesNeeded(9) / 2;
  return Animate(9, [&](Cells& c, int32_t f) {
    if (f < half) {
      const float yaw = static_cast<float>(f) * (kTwoPi / 4.0f) / static_cast<float>(half);
      std::vector<Projected> pts;
      static constexpr std::array<std::array<int32_t, 2>, 12> kEdges{
          {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}}};
      for (const auto& e : kEdges) {
        const auto corner = [](int32_t i) {
          return std::array<float, 3>{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
        };
        const auto a = corner(e[0]), b = corner(e[1]);
        for (int32_t s = 0; s <= 24; ++s) {
          const float t = static_cast<float>(s) / 24.0f;
          pts.push_back(Turn(a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, yaw, 0.5f, 19.0f));
        }
      }
      PlotSorted(c, pts);
      return;
    }
    const int32_t g = f - half;
    const float zoom = std::min(1.0f, 0.25f + static_cast<float>(g) / 16.0f);
    const float w = static_cast<float>(name.Mask.Width), h = static_cast<float>(name.Mask.Height);
    for (int32_t x = 0; x < kDotColumns; ++x)
      for (int32_t y = 0; y < kDotRows; ++y) {
        const float wave = 5.0f * std::sin(static_cast<float>(x) / 9.0f - static_cast<float>(g) * kTwoPi / 16.0f);
        const float tx = (static_cast<float>(x) - kCx) / zoom + w / 2;
        const float ty = (static_cast<float>(y) - kCy - wave) / zoom + h / 2;
        if (name.Ink(static_cast<int32_t>(std::floor(tx)), static_cast<int32_t>(std::floor(ty))))
          c.Put(x, y, static_cast<uint8_t>(ty < h * 0.4f ? 1 : 2));
      }
    // An underline of dots that runs along, one cell a frame.
    for (int32_t x = 0; x < kDotColumns; x += 3) c.Put((x + g) % kDotColumns, 70, 3);
  });
}

// 10: bars of an equaliser, their heights from sines whose periods divide
// the loop.
TDotAnim Equaliser() {
  return Animate(10, [](Cells& c, int32_t f) {
    for (int32_t bar = 0; bar < 13; ++bar) {
      const float fb = static_cast<float>(bar);
      const float t = static_cast<float>(f) * kTwoPi / FrameCount(10);
      const float level = 0.55f + 0.3f * std::sin(t + fb * 0.9f) + 0.15f * std::sin(2.0f * t - fb * 1.7f);
      const int32_t height = static_cast<int32_t>(level * 72.0f);
      for (int32_t k = 0; k < height; k += 2) {
        const uint8_t sprite = k < 36 ? 2 : (k < 56 ? 1 : 3);
        for (int32_t dx = 0; dx < 6; ++dx) c.Put(1 + bar * 8 + dx, 78 - k, sprite);
      }
    }
  });
}

// 11: a grid of dots rippling outward from its centre while it turns once
// per loop (four ripples per turn).
TDotAnim RippleGrid() {
  return Animate(11, [](Cells& c, int32_t f) {
    std::vector<Projected> pts;
    const float yaw = static_cast<float>(f) * kTwoPi / FrameCount(11);
    const float t = static_cast<float>(f) * kTwoPi / (FrameCount(11) / 4.0f);
    for (int32_t i = 0; i < 25; ++i)
      for (int32_t j = 0; j < 25; ++j) {
        const float x = -1.0f + static_cast<float>(i) / 12.0f, z = -1.0f + static_cast<float>(j) / 12.0f;
        const float r = std::hypot(x, z);
        const float y = -0.4f * std::cos(r * 6.0f - t) * std::exp(-r * 0.7f);
        pts.push_back(Turn(x, y, z, yaw, 0.55f, 34.0f));
      }
    std::sort(pts.begin(), pts.end(), [](const Projected& a, const Projected& b) { return a.Depth > b.Depth; });
    for (const Projected& p : pts) c.Put(p.X, p.Y + 4.0f, p.Y < kCy - 2.0f ? uint8_t{1} : (p.Y < kCy + 6.0f ? uint8_t{2} : uint8_t{3}));
  });
}

// A round sprite of the given size: each pixel from the centre outward runs
// core -> rim, corners transparent.
TDotSprite RoundSprite(int32_t size, Col core, Col rim) {
  TDotSprite s;
  s.Width = static_cast<uint16_t>(size);
  s.Height = static_cast<uint16_t>(size);
  const float c = (static_cast<float>(size) - 1.0f) / 2.0f;
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x) {
      const float d = std::hypot(static_cast<float>(x) - c, static_cast<float>(y) - c) / (static_cast<float>(size) / 2.0f);
      uint32_t word = 0;
      if (d <= 1.0f) {
        word = Word(Mix(core, rim, Smooth(0.2f, 1.0f, d)));
        // Keep every channel at least 1: a stepping draw leaves a 0 byte alone.
        for (int32_t shift = 0; shift < 24; shift += 8)
          if (((word >> shift) & 255) == 0) word |= 1u << shift;
      }
      s.Pixels[static_cast<size_t>(y * size + x)] = word;
    }
  return s;
}

}  // namespace

TDotAnim BuildDotAnim(int32_t d, const Lettering& font) {
  switch (d) {
    case 0: return Ripples();
    case 1: return Ribbons();
    case 2: return Globe();
    case 3: return Scroller(font);
    case 4: return Balls();
    case 5: return Waves();
    case 6: return Spiral();
    case 7: return Rain();
    case 8: return Orbits();
    case 9: return CubeAndName(font);
    case 10: return Equaliser();
    case 11: return RippleGrid();
    default: return {};
  }
}

TDotSpriteSet BuildDotSprites() {
  TDotSpriteSet set;
  set.Sprite(1) = RoundSprite(5, Hex(0xFFFFFF), Hex(0x9AA6C8));
  set.Sprite(2) = RoundSprite(5, Hex(0xA8ECFF), Hex(0x2A7FC0));
  set.Sprite(3) = RoundSprite(4, Hex(0xB48CFF), Hex(0x4A2A9A));
  return set;
}

TDotSpriteSet BuildRedDotSprites() {
  TDotSpriteSet set;
  set.Sprite(1) = RoundSprite(5, Hex(0xFF4A3A), Hex(0xB00010));
  set.Sprite(2) = RoundSprite(5, Hex(0xD02020), Hex(0x800008));
  set.Sprite(3) = RoundSprite(4, Hex(0xA01010), Hex(0x500004));
  return set;
}

}  // namespace tavik
