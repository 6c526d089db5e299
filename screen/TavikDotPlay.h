// TavikDotPlay: dot animations and the players that draw them.
//
// A dot animation is a list of frames; a frame is a grid of 106 x 80 cells,
// each empty (0) or naming one of three small sprites (1..3). A player puts
// the sprite of every non-empty cell on a 6-pixel grid into 32-bit pixel
// memory (words 0x00RRGGBB, 640 words a row), so one frame covers 636 x 480
// pixels. The five players differ only in how a sprite meets the pixels
// under it: opaque copy, transparent copy, punch to black, and two ways of
// stepping the pixels' colour bytes toward the sprite's by at most a step.
//
// Usage: give the player the two sprite sets (the archive holds them), call
// SetupDotScreen once with the screen geometry, then call a player per frame:
//
//   play.SetSprites(assets.DotSprites(), assets.RedDotSprites());
//   play.SetupDotScreen(640, 480, 32, 2560);
//   play.FadeDotFrame(anim, screen.Bits, row, 127);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "showscript/TavikScript.h"

namespace tavik {

inline constexpr int32_t kDotColumns = 106;
inline constexpr int32_t kDotRows = 80;
inline constexpr int32_t kDotFrameCells = kDotColumns * kDotRows;  // 8480
// Cells sit on a 6-pixel grid: cell (x, y) draws at pixel (6x, 6y).
inline constexpr int32_t kDotCellPixels = 6;
inline constexpr int32_t kDotMaxSprite = 3;
// Sprites are stepped row to row by one 640-word screen row.
inline constexpr int32_t kDotScreenStrideWords = kPictureWidth;
inline constexpr int32_t kDotRowOffsetCapacity = 768;

// One frame: 8480 cells stored column by column, cell (x, y) at x * 80 + y.
struct TDotFrame {
  std::array<uint8_t, kDotFrameCells> Cells{};

  [[nodiscard]] uint8_t At(int32_t x, int32_t y) const { return Cells[static_cast<std::size_t>(x * kDotRows + y)]; }
  void Set(int32_t x, int32_t y, uint8_t v) { Cells[static_cast<std::size_t>(x * kDotRows + y)] = v; }
};
static_assert(sizeof(TDotFrame) == kDotFrameCells);

// A dot animation: owns its frames; frame 0 is the first stored.
class TDotAnim {
 public:
  TDotAnim() = default;
  explicit TDotAnim(std::vector<TDotFrame> frames) : FFrames(std::move(frames)) {}

  [[nodiscard]] int32_t Count() const { return static_cast<int32_t>(FFrames.size()); }
  // The frame, or null for an index outside 0..Count()-1 (drawn as nothing).
  [[nodiscard]] const TDotFrame* Frame(int32_t index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return &FFrames[static_cast<std::size_t>(index)];
  }
  [[nodiscard]] std::vector<TDotFrame>& Frames() { return FFrames; }
  [[nodiscard]] const std::vector<TDotFrame>& Frames() const { return FFrames; }

 private:
  std::vector<TDotFrame> FFrames;
};

// The 148-byte sprite record of the archive: width and height 1..6, then 36
// pixel words of which the first Width * Height are used, row by row. The
// word 0 is transparent for the transparent copy and the punch. In memory it
// mirrors the file layout; it is read with explicit little-endian decoding
// (DecodeSpriteSet in TavikArchive.h), never by casting file bytes.
struct TDotSprite {
  uint16_t Width = 0;
  uint16_t Height = 0;
  std::array<uint32_t, 36> Pixels{};
};
static_assert(sizeof(TDotSprite) == 148);
static_assert(offsetof(TDotSprite, Width) == 0);
static_assert(offsetof(TDotSprite, Height) == 2);
static_assert(offsetof(TDotSprite, Pixels) == 4);

inline constexpr int32_t kDotSpriteMaxSide = 6;

// Three sprites, numbered 1..3 (Sprite(1) is the first stored).
struct TDotSpriteSet {
  std::array<TDotSprite, kDotMaxSprite> Sprites{};

  [[nodiscard]] const TDotSprite& Sprite(int32_t number) const { return Sprites[static_cast<std::size_t>(number - 1)]; }
  [[nodiscard]] TDotSprite& Sprite(int32_t number) { return Sprites[static_cast<std::size_t>(number - 1)]; }
};
static_assert(sizeof(TDotSpriteSet) == 444);

// Moves v toward t by at most k, never past t: the byte rule the stepping
// blitters share with the screen buffer's fade.
[[nodiscard]] constexpr uint8_t StepByteToward(uint8_t v, uint8_t t, uint8_t k) {
  if (v < t) return (t - v <= k) ? t : static_cast<uint8_t>(v + k);
  return (v - t <= k) ? t : static_cast<uint8_t>(v - k);
}

class TDotPlay;

// The players' frame loops: one set per instruction set (plain sprite rows,
// SSE2 rows in a four-word and a two-word pass, NEON rows in four-word
// passes, or with AVX2 one masked pass a row), the one in use the best the
// processor runs within the routine limit (system/RoutineChoice.h). Every
// set gives the same pixels.
struct TDotDrawers {
  using Draw = void (*)(const TDotPlay& play, const TDotSpriteSet& set, const TDotAnim& anim, uint32_t* bits,
                        int32_t frame, uint32_t step);
  const char* Name;
  Draw Opaque;
  Draw Transparent;
  Draw Punch;
  Draw Step;
  Draw StepAll;
};
// Every set this processor runs, the plain rows first.
std::span<const TDotDrawers> SupportedDotDrawers();
const TDotDrawers& ActiveDotDrawers();

// The dot player's state: the screen's row offsets and the two sprite sets.
class TDotPlay {
 public:
  // RowOffset(y) = y * pitch for the first height rows (at most 768).
  // width and bitCount do not matter: sprites step by a fixed 640-word row.
  void SetupDotScreen(int32_t width, int32_t height, int32_t bitCount, int32_t pitch);
  // Rows of the screen set up by SetupDotScreen (0 before it).
  [[nodiscard]] int32_t ScreenRows() const { return FRows; }
  // Byte offset of screen row y from the start of the pixel memory (y below
  // ScreenRows()).
  [[nodiscard]] int32_t RowOffset(int32_t y) const { return FRowOffset[static_cast<std::size_t>(y)]; }

  // The sprites of the players: every player but the red one draws dots,
  // FadeRedDotFrame draws red dots.
  void SetSprites(const TDotSpriteSet& dots, const TDotSpriteSet& redDots);
  [[nodiscard]] const TDotSpriteSet& DotSprites() const { return FDotSpr; }
  [[nodiscard]] const TDotSpriteSet& RedDotSprites() const { return FRedDotSpr; }

  // The players: every non-empty cell of frame `frame` of `anim`, cell rows
  // top to bottom and cells left to right within a row. A frame the
  // animation does not have draws nothing; so does a cell row that would
  // reach below the rows set up by SetupDotScreen.
  void DrawDotFrameOpaque(const TDotAnim& anim, uint32_t* bits, int32_t frame) const;
  void DrawDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame) const;
  void PunchDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame) const;
  void FadeDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame, uint8_t step) const;
  void FadeRedDotFrame(const TDotAnim& anim, uint32_t* bits, int32_t frame, uint8_t step) const;
  // Draws with another of the supported sets (tests and benchmarks).
  void UseDrawers(const TDotDrawers& drawers) { FDrawers = &drawers; }
  // The set UseDrawers gave, or else ActiveDotDrawers().
  [[nodiscard]] const TDotDrawers& DrawersInUse() const;

  // The blitters: the sprite's first pixel goes to byte offset
  // RowOffset(row) + 4 * column; its rows follow 640 words apart. The
  // caller keeps the sprite inside the rows set up.
  void BlitSpriteOpaque(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column) const;
  void BlitSpriteTransparent(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column) const;
  void BlitSpritePunch(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column) const;
  // Steps bytes 0..2 toward the sprite's, skipping the sprite's zero bytes.
  void BlitSpriteStep(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column, uint8_t step) const;
  // Steps bytes 0..2 toward the sprite's, zero bytes included (they darken).
  void BlitSpriteStepAll(uint32_t* bits, const TDotSprite& sprite, int32_t row, int32_t column,
                         uint8_t step) const;

 private:
  std::array<int32_t, kDotRowOffsetCapacity> FRowOffset{};
  int32_t FRows = 0;
  TDotSpriteSet FDotSpr;
  TDotSpriteSet FRedDotSpr;
  const TDotDrawers* FDrawers = nullptr;
};

// Plain per-pixel twins of the players, for the tests to hold the fast
// players against: one cell at a time, one pixel at a time, through
// StepByteToward. Same placement rules as TDotPlay.
namespace dotplay_ref {
enum class Mode { Opaque, Transparent, Punch, Step, StepAll };
void DrawFrame(const TDotPlay& play, const TDotAnim& anim, uint32_t* bits, int32_t frame, Mode mode,
               uint8_t step);
}  // namespace dotplay_ref

}  // namespace tavik
