// TavikScript: what the show does and when.
//
// The show follows its song: the order position picks the scene, the row
// within the pattern picks the scene's phase, and the frame clock (FTime,
// milliseconds) drives every fade and scroll. This header is the cue sheet
// of that show, one line per phase, in song order: which scene routine
// draws it, with which pictures, dot animations, decode requests, releases
// and scrolls, and which time marks its fades count from and hold.
//
// Everything else is derived from this one table: the main form looks up the
// cue of the current position and row in every frame (CueAt) and its scenes
// draw what the cue says; the loader learns which pictures low-memory mode
// keeps compressed; the archive tool, the content generator, the benchmarks
// and the tests learn what the archive must hold, the frames each dot
// animation needs (FramesNeeded) and the rows each picture needs
// (PictureNeed). No number of the show is written anywhere else.
//
// Reading a cue: a cue covers its position (or Positions positions) from
// FirstRow up to the next cue of the same position; rows above 63 (longer
// patterns) belong to the last cue of their position and the negative rows
// of the song's first frames to the first.
#pragma once

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavik {

// ---- The display and the song ---------------------------------------------

// The show is drawn at 640 x 480, 32 bits a pixel. Every picture is as wide
// as the screen.
inline constexpr int32_t kScreenWidth = 640;
inline constexpr int32_t kScreenHeight = 480;
inline constexpr int32_t kScreenBitCount = 32;
inline constexpr int32_t kPictureWidth = kScreenWidth;

// The two files the show reads, by bare name.
inline constexpr std::string_view kArchiveFileName = "Tavik.res";
inline constexpr std::string_view kSongFileName = "RirudIri.xm";

// The song the show was timed for: 64-row patterns at speed 6 and 125 BPM.
// A tick lasts 2500 / BPM ms, so a row is 6 x 20 = 120 ms and a pattern
// 7680 ms; the scrolls that run for a whole pattern are measured by it.
inline constexpr int32_t kRowsPerPattern = 64;
inline constexpr int32_t kSongSpeed = 6;
inline constexpr int32_t kSongBpm = 125;
inline constexpr int32_t kSongRowMs = kSongSpeed * 2500 / kSongBpm;
inline constexpr int32_t kPatternMs = kSongRowMs * kRowsPerPattern;
static_assert(kSongSpeed * 2500 % kSongBpm == 0, "the show's timing assumes whole milliseconds a row");

// The pictures follow the music this many rows late.
inline constexpr int32_t kMusicLagRows = 4;
// The song position at which the show closes itself.
inline constexpr int32_t kFinalPosition = 34;

// ---- The rotating object ------------------------------------------------------

// From this position on the object turns over every frame (but over the
// cues that show a full picture of their own), centred at (80, 80) of the
// screen, built at half scale and projected with a scale of 250. It turns
// 0.16 degree a millisecond: a full turn every 2250 ms of frame clock.
inline constexpr int32_t kObjectFirstPosition = 10;
inline constexpr int32_t kObjectCentreX = 80;
inline constexpr int32_t kObjectCentreY = 80;
inline constexpr double kObjectScale = 0.5;
inline constexpr int32_t kObjectFocal = 250;
inline constexpr int32_t kObjectTurnPerMs = 16;  // hundredths of a degree

// ---- Pictures and their decoding ----------------------------------------------

inline constexpr int32_t kPictureCount = 32;
inline constexpr int32_t kDotAnimCount = 12;

// The all-red picture of the red flashes and of the beat pulse's end.
inline constexpr uint32_t kRedScreenColour = 0x00DD0000;
// A red flash starts at this level and loses one every 2 ms, so it is gone
// 360 ms after its rows begin.
inline constexpr int32_t kRedFlashLevel = 180;
inline constexpr int32_t kRedFlashMsPerLevel = 2;

// Low-memory mode keeps most pictures compressed and decodes each into one
// of two fixed buffers shortly before its scene, on request. Request n
// decodes picture kRequestPicture[n]; the numbers rise along the song, so
// each picture is decoded once. Even requests use buffer 1, odd ones
// buffer 2, so a picture stays valid until request n + 2 starts; the cues
// show every picture only before that. Picture 0 is kept compressed too and
// decoded into buffer 1 at the end of loading (it is shown first, before
// any request could finish).
inline constexpr int32_t kRequestCount = 23;
inline constexpr std::array<int8_t, kRequestCount + 1> kRequestPicture{
    -1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 25, 27, 28, 29, 30, 31};
inline constexpr int32_t kPictureDecodedAtLoadEnd = 0;
// Buffer 1 holds the shown-whole and up-scrolled pictures of even requests
// (and picture 0); buffer 2 the tallest picture, that of the final scroll.
inline constexpr std::array<int32_t, 2> kDecodeBufferRows{850, 2340};

namespace script {

// ---- The vocabulary of a cue ----------------------------------------------------

// The show's scenes, each once, in the order the song first reaches them.
// The scene enum below and the scene names follow from this one list; the
// main form's table of scene routines (TavikMain.cpp) has a row for each,
// which a static_assert holds to this order, so a scene is added here and
// by a row there (with a routine of its own only when none of the ways the
// scenes layer their parts fits).
//
// A list of names is the one thing C++ can only spread to an enum and
// strings through the preprocessor; everything a scene does stays in
// ordinary code.
#define TAVIK_SCENES(X) \
  X(Opening)            \
  X(SecondPicture)      \
  X(FirstDots)          \
  X(FirstScroll)        \
  X(HalfFlashes1)       \
  X(HalfFlashes2)       \
  X(QuarterFlashes1)    \
  X(QuarterFlashes2)    \
  X(WhiteFlash1)        \
  X(WhiteFlash2)        \
  X(BeatPulse)          \
  X(DotFlashes)         \
  X(RedTrail)           \
  X(SecondScroll)       \
  X(DotTrail)           \
  X(ThirdScroll)        \
  X(FourthScroll)       \
  X(FastScroll)         \
  X(DownScroll)         \
  X(Pulses)             \
  X(DotFadeOut)         \
  X(FinalScroll)        \
  X(Close) /* the end of the show: no scene is drawn, the form closes */

enum class TScene : uint8_t {
#define TAVIK_SCENE_ENUMERATOR(name) name,
  TAVIK_SCENES(TAVIK_SCENE_ENUMERATOR)
#undef TAVIK_SCENE_ENUMERATOR
};

// Each scene's name as the preview's title shows it, in the enum's order.
inline constexpr std::array kSceneNames{
#define TAVIK_SCENE_NAME(name) std::string_view("Scene" #name),
    TAVIK_SCENES(TAVIK_SCENE_NAME)
#undef TAVIK_SCENE_NAME
};
inline constexpr int32_t kSceneCount = static_cast<int32_t>(kSceneNames.size());

[[nodiscard]] constexpr std::string_view SceneName(TScene scene) {
  return kSceneNames[static_cast<std::size_t>(scene)];
}

// How a cue draws its picture. A fade's level L runs 0..255: a fade-in
// grows one step every MsPerLevel ms from the From mark (at most 255), a
// fade-out falls from 255 and draws nothing once it reaches 0.
enum class TLook : uint8_t {
  None,        // no picture of its own: a scroll or the dots fill the screen
  Black,       // a black screen
  Whole,       // the picture replaces the screen
  FadeIn,      // black, then the picture with everything brighter than L cut to L
  FadeOut,     // the same with a falling L
  ShadedOut,   // black, then the picture through the shade table at L: near white, plain at 128, then darker
  WhiteFlash,  // the picture shaded at L while L is above 128 (whiter than itself), then plain
  Flash,       // whole in the beat's rows (which hold From), fading out in the others
  BeatFlash,   // the picture, stepped towards the Second picture by a falling L restarted on every beat
  ToRed,       // the picture, stepped towards the red screen by a rising L
};

// The time marks: copies of the frame clock that carry timing from one
// phase, often one scene, to the next.
enum class TMark : uint8_t { None, A, B, C, D, E };
inline constexpr int32_t kMarkCount = 5;
using MarkSet = uint8_t;
[[nodiscard]] constexpr MarkSet Marks(std::initializer_list<TMark> marks) {
  MarkSet set = 0;
  for (const TMark m : marks)
    if (m != TMark::None) set = static_cast<MarkSet>(set | (1u << (static_cast<int>(m) - 1)));
  return set;
}

// How the dot player puts a frame's sprites on the screen.
enum class TDraw : uint8_t {
  None,
  Opaque,       // on a cleared screen, each sprite's rectangle copied whole
  Transparent,  // the sprites' non-black pixels copied over the picture
  Punch,        // the sprites' non-black pixels punched to black
  Fade,         // the pixels under the sprites stepped towards them by at most Strength
  Trail,        // on a cleared screen, the frame of three rows ago in red under the current one
};

// A dot layer: frame (row mod Cycle) + Offset of animation Anim (one frame
// a row; Cycle 0 does not wrap).
struct TDotLayer {
  int8_t Anim = -1;
  TDraw Draw = TDraw::None;
  int8_t Cycle = 0;
  int16_t Offset = 0;
  uint8_t Strength = 0;  // Fade; 0 for the layer whose strength is the cue's fade level

  [[nodiscard]] constexpr int32_t FrameAt(int32_t row) const { return (Cycle != 0 ? row % Cycle : row) + Offset; }
};

// Rows of a repeating beat: row r is on the beat when r mod Every < Rows.
struct TBeat {
  uint8_t Every = 0;
  uint8_t Rows = 0;
  [[nodiscard]] constexpr bool On(int32_t row) const { return Every != 0 && row % Every < Rows; }
};

// A scroll moves a screen-high window over a tall picture, one picture row
// every MsPerRow ms from the From mark. Up starts with picture row Rows at
// the top of the screen and stops at row 0; Down starts at row 0 and stops
// at row Rows, or, when Rows is 0, where the window reaches the picture's
// last row.
enum class TDirection : uint8_t { None, Up, Down };
struct TScroll {
  TDirection Direction = TDirection::None;
  uint8_t MsPerRow = 0;
  int16_t Rows = 0;
};

inline constexpr int8_t kNoPicture = -1;

[[nodiscard]] constexpr uint32_t Pictures(std::initializer_list<int32_t> pictures) {
  uint32_t set = 0;
  for (const int32_t k : pictures) set |= 1u << k;
  return set;
}

struct TCue {
  int8_t Position = 0;
  int8_t FirstRow = 0;
  TScene Scene = TScene::Close;
  TLook Look = TLook::None;
  int8_t Picture = kNoPicture;
  // Every PictureStep rows the next picture: Picture, Picture + 1, ...
  int8_t PictureStep = 0;
  // The beat pulse's flash picture, or the picture shown over a scroll.
  int8_t Second = kNoPicture;
  // The mark the cue's fade, flash or scroll counts from (None: the clock's
  // zero) and how fast its fade level moves.
  TMark From = TMark::None;
  uint8_t MsPerLevel = 0;
  // Marks set to the clock at the end of every frame of the cue.
  MarkSet Holds = 0;
  TDotLayer Dots = {};
  // Flash, BeatFlash: the rows shown whole or restarting the flash. Dot
  // scenes: the rows of the red flash, which counts from From.
  TBeat Beat = {};
  TScroll Scroll = {};
  // The low-memory decode request made in every frame of the cue (0: none)
  // and the pictures freed (low-memory mode only; decoded at load).
  int8_t Request = 0;
  uint32_t Releases = 0;
  // A full picture of its own: no object is drawn over it.
  bool FullPicture = false;
  // The cue covers this many positions from Position on.
  int8_t Positions = 1;
};

// ---- The show -------------------------------------------------------------------

// The table spells the cues with the vocabulary's bare names.
namespace cues {
using enum TScene;
using TLook::Black, TLook::Whole, TLook::FadeIn, TLook::FadeOut, TLook::ShadedOut, TLook::WhiteFlash, TLook::Flash,
    TLook::BeatFlash, TLook::ToRed;
using TDraw::Opaque, TDraw::Transparent, TDraw::Punch, TDraw::Fade, TDraw::Trail;
using TDirection::Up, TDirection::Down;
inline constexpr TMark A = TMark::A, B = TMark::B, C = TMark::C, D = TMark::D, E = TMark::E;

// The upward scrolls start with picture row 364 at the top; the final scroll
// ends with row 1860 at the top.
inline constexpr int16_t kUpScrollRows = 364;
inline constexpr int16_t kFinalScrollRows = 1860;
// Animation 3 runs one frame a row through positions 6 to 9.
inline constexpr TDotLayer kAnim3(int16_t offset) { return {3, Fade, 0, offset, 127}; }

inline constexpr TCue kShow[] = {
    // Picture 0 fades in under a ceiling that rises with the clock, holds,
    // and fades out; then picture 1 the same way from the black rows.
    {.Position = 0, .FirstRow = 0, .Scene = Opening, .Look = FadeIn, .Picture = 0, .MsPerLevel = 12, .Holds = Marks({A}), .Request = 1},
    {.Position = 0, .FirstRow = 32, .Scene = Opening, .Look = Whole, .Picture = 0, .Holds = Marks({A}), .Request = 1},
    {.Position = 1, .FirstRow = 0, .Scene = Opening, .Look = FadeOut, .Picture = 0, .From = A, .MsPerLevel = 14},
    {.Position = 1, .FirstRow = 32, .Scene = Opening, .Look = Black, .Holds = Marks({E})},
    {.Position = 2, .FirstRow = 0, .Scene = SecondPicture, .Look = FadeIn, .Picture = 1, .From = E, .MsPerLevel = 14, .Holds = Marks({A})},
    {.Position = 2, .FirstRow = 32, .Scene = SecondPicture, .Look = Whole, .Picture = 1, .Holds = Marks({A})},
    {.Position = 3, .FirstRow = 0, .Scene = SecondPicture, .Look = FadeOut, .Picture = 1, .From = A, .MsPerLevel = 14, .Request = 2},
    {.Position = 3, .FirstRow = 32, .Scene = FirstDots, .Holds = Marks({A}), .Dots = {0, Opaque, 0, -32}},
    // The first scroll, with the dots of animation 2 and, in the second half
    // of position 5, those of animation 1.
    {.Position = 4, .FirstRow = 0, .Scene = FirstScroll, .Picture = 2, .From = A, .Dots = {2, Fade, 0, 0, 127}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 3},
    {.Position = 5, .FirstRow = 0, .Scene = FirstScroll, .Picture = 2, .From = A, .Holds = Marks({B}), .Dots = {2, Fade, 0, 64, 127}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 3},
    {.Position = 5, .FirstRow = 32, .Scene = FirstScroll, .Picture = 2, .From = A, .Holds = Marks({B}), .Dots = {1, Fade, 0, -32, 127}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 3},
    // A new picture every half pattern, then every quarter, under the 256
    // frames of animation 3.
    {.Position = 6, .FirstRow = 0, .Scene = HalfFlashes1, .Look = ShadedOut, .Picture = 3, .From = B, .MsPerLevel = 14, .Holds = Marks({C}), .Dots = kAnim3(0), .Request = 4},
    {.Position = 6, .FirstRow = 32, .Scene = HalfFlashes1, .Look = FadeOut, .Picture = 4, .From = C, .MsPerLevel = 14, .Holds = Marks({A}), .Dots = kAnim3(0), .Request = 5},
    {.Position = 7, .FirstRow = 0, .Scene = HalfFlashes2, .Look = FadeOut, .Picture = 5, .From = A, .MsPerLevel = 14, .Holds = Marks({B}), .Dots = kAnim3(64), .Request = 6},
    {.Position = 7, .FirstRow = 32, .Scene = HalfFlashes2, .Look = FadeOut, .Picture = 6, .From = B, .MsPerLevel = 14, .Holds = Marks({A}), .Dots = kAnim3(64), .Request = 7},
    {.Position = 8, .FirstRow = 0, .Scene = QuarterFlashes1, .Look = Flash, .Picture = 7, .From = A, .MsPerLevel = 4, .Holds = Marks({B}), .Dots = kAnim3(128), .Beat = {16, 8}, .Request = 8},
    {.Position = 8, .FirstRow = 16, .Scene = QuarterFlashes1, .Look = Flash, .Picture = 8, .From = B, .MsPerLevel = 4, .Holds = Marks({C}), .Dots = kAnim3(128), .Beat = {16, 8}, .Request = 9},
    {.Position = 8, .FirstRow = 32, .Scene = QuarterFlashes1, .Look = Flash, .Picture = 9, .From = C, .MsPerLevel = 4, .Holds = Marks({D}), .Dots = kAnim3(128), .Beat = {16, 8}, .Request = 10},
    {.Position = 8, .FirstRow = 48, .Scene = QuarterFlashes1, .Look = Flash, .Picture = 10, .From = D, .MsPerLevel = 4, .Holds = Marks({A}), .Dots = kAnim3(128), .Beat = {16, 8}, .Request = 11},
    {.Position = 9, .FirstRow = 0, .Scene = QuarterFlashes2, .Look = Flash, .Picture = 11, .From = A, .MsPerLevel = 4, .Holds = Marks({B}), .Dots = kAnim3(192), .Beat = {16, 8}, .Request = 12},
    {.Position = 9, .FirstRow = 16, .Scene = QuarterFlashes2, .Look = Flash, .Picture = 12, .From = B, .MsPerLevel = 4, .Holds = Marks({C}), .Dots = kAnim3(192), .Beat = {16, 8}, .Request = 13},
    {.Position = 9, .FirstRow = 32, .Scene = QuarterFlashes2, .Look = Flash, .Picture = 13, .From = C, .MsPerLevel = 4, .Holds = Marks({D}), .Dots = kAnim3(192), .Beat = {16, 8}, .Request = 14},
    // The last quarter hands on to B, where the white flash counts from.
    {.Position = 9, .FirstRow = 48, .Scene = QuarterFlashes2, .Look = Flash, .Picture = 14, .From = D, .MsPerLevel = 4, .Holds = Marks({B}), .Dots = kAnim3(192), .Beat = {16, 8}, .Request = 15},
    // Picture 15 flashing white at each half, with black dots punched in.
    {.Position = 10, .FirstRow = 0, .Scene = WhiteFlash1, .Look = WhiteFlash, .Picture = 15, .From = B, .MsPerLevel = 5, .Holds = Marks({A}), .Dots = {0, Punch, 0, 0}},
    {.Position = 10, .FirstRow = 32, .Scene = WhiteFlash1, .Look = WhiteFlash, .Picture = 15, .From = A, .MsPerLevel = 5, .Holds = Marks({B}), .Dots = {2, Punch, 0, -32}},
    {.Position = 11, .FirstRow = 0, .Scene = WhiteFlash2, .Look = WhiteFlash, .Picture = 15, .From = B, .MsPerLevel = 5, .Holds = Marks({A}), .Dots = {2, Punch, 0, 32}},
    {.Position = 11, .FirstRow = 32, .Scene = WhiteFlash2, .Look = WhiteFlash, .Picture = 15, .From = A, .MsPerLevel = 5, .Holds = Marks({B, C}), .Dots = {2, Punch, 0, 32}, .Request = 16},
    // Picture 16 flashing to picture 22 on every eighth row, then turning red.
    {.Position = 12, .FirstRow = 0, .Scene = BeatPulse, .Look = BeatFlash, .Picture = 16, .Second = 22, .From = C, .MsPerLevel = 2, .Holds = Marks({B}), .Dots = {2, Punch, 0, 0}, .Beat = {8, 1}},
    {.Position = 12, .FirstRow = 56, .Scene = BeatPulse, .Look = ToRed, .Picture = 16, .From = B, .MsPerLevel = 6, .Holds = Marks({A}), .Dots = {2, Punch, 0, 0}},
    // Dots full screen on black with red flashes on the beat, then a red
    // trail three rows behind them and four full pictures.
    {.Position = 13, .FirstRow = 0, .Scene = DotFlashes, .From = A, .Dots = {4, Opaque, 32, 0}, .Beat = {16, 8}},
    {.Position = 14, .FirstRow = 0, .Scene = RedTrail, .From = A, .Dots = {4, Trail, 32, 0}, .Beat = {16, 8}, .Request = 17},
    {.Position = 14, .FirstRow = 48, .Scene = RedTrail, .Look = Whole, .Picture = 20, .PictureStep = 4, .Holds = Marks({A}), .Request = 17, .FullPicture = true},
    {.Position = 15, .FirstRow = 0, .Scene = SecondScroll, .Picture = 24, .From = A, .Holds = Marks({D}), .Dots = {5, Fade, 16, 0, 200}, .Scroll = {Up, 45, kUpScrollRows}, .Releases = Pictures({20, 21, 22, 23}), .Positions = 2},
    {.Position = 17, .FirstRow = 0, .Scene = DotTrail, .From = D, .Holds = Marks({A}), .Dots = {6, Opaque, 32, 0}, .Beat = {32, 8}, .Request = 18},
    {.Position = 18, .FirstRow = 0, .Scene = DotTrail, .From = D, .Holds = Marks({A}), .Dots = {6, Trail, 32, 0}, .Beat = {32, 8}},
    // Four more scrolls, each counting from the end of the one before.
    {.Position = 19, .FirstRow = 0, .Scene = ThirdScroll, .Picture = 25, .From = A, .Dots = {7, Fade, 16, 0, 200}, .Scroll = {Up, 44, kUpScrollRows}},
    {.Position = 20, .FirstRow = 0, .Scene = ThirdScroll, .Picture = 25, .From = A, .Holds = Marks({B}), .Dots = {7, Fade, 16, 0, 200}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 19},
    {.Position = 20, .FirstRow = 48, .Scene = ThirdScroll, .Picture = 25, .Second = 26, .From = A, .Holds = Marks({B}), .Dots = {8, Transparent, 8, 0}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 19, .FullPicture = true},
    {.Position = 21, .FirstRow = 0, .Scene = FourthScroll, .Picture = 27, .From = B, .Holds = Marks({A}), .Dots = {9, Fade, 0, 0, 150}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 20},
    {.Position = 22, .FirstRow = 0, .Scene = FourthScroll, .Picture = 27, .From = B, .Holds = Marks({A}), .Dots = {9, Fade, 0, 64, 150}, .Scroll = {Up, 44, kUpScrollRows}, .Request = 20, .Releases = Pictures({26})},
    {.Position = 23, .FirstRow = 0, .Scene = FastScroll, .Picture = 28, .From = A, .Holds = Marks({B}), .Dots = {10, Fade, 16, 0, 150}, .Scroll = {Up, 21, kUpScrollRows}, .Request = 21},
    {.Position = 24, .FirstRow = 0, .Scene = DownScroll, .Picture = 29, .From = B, .Holds = Marks({A}), .Dots = {10, Fade, 16, 0, 160}, .Scroll = {Down, 24, 0}, .Request = 22},
    // Picture 30 pulsing once in each of six quarters over animation 11,
    // whose dots then dim away.
    {.Position = 25, .FirstRow = 0, .Scene = Pulses, .Look = Black, .Dots = {11, Fade, 0, 0, 160}, .Request = 23},
    {.Position = 25, .FirstRow = 16, .Scene = Pulses, .Look = Flash, .Picture = 30, .From = A, .MsPerLevel = 8, .Holds = Marks({B}), .Dots = {11, Fade, 0, 0, 160}, .Beat = {16, 2}, .Request = 23},
    {.Position = 25, .FirstRow = 32, .Scene = Pulses, .Look = Flash, .Picture = 30, .From = B, .MsPerLevel = 8, .Holds = Marks({C}), .Dots = {11, Fade, 0, 0, 160}, .Beat = {16, 2}, .Request = 23},
    {.Position = 25, .FirstRow = 48, .Scene = Pulses, .Look = Flash, .Picture = 30, .From = C, .MsPerLevel = 8, .Dots = {11, Fade, 0, 0, 160}, .Beat = {16, 2}, .Request = 23},
    {.Position = 26, .FirstRow = 0, .Scene = Pulses, .Look = Flash, .Picture = 30, .From = A, .MsPerLevel = 8, .Holds = Marks({B}), .Dots = {11, Fade, 0, 0, 160}, .Beat = {16, 2}, .Request = 23},
    {.Position = 26, .FirstRow = 16, .Scene = Pulses, .Look = Flash, .Picture = 30, .From = B, .MsPerLevel = 8, .Holds = Marks({C}), .Dots = {11, Fade, 0, 0, 160}, .Beat = {16, 2}, .Request = 23},
    {.Position = 26, .FirstRow = 32, .Scene = Pulses, .Look = Flash, .Picture = 30, .From = C, .MsPerLevel = 8, .Holds = Marks({D}), .Dots = {11, Fade, 0, 0, 160}, .Beat = {16, 2}, .Request = 23},
    {.Position = 26, .FirstRow = 48, .Scene = Pulses, .Look = Black, .Dots = {11, Fade, 0, 0, 160}, .Request = 23},
    {.Position = 27, .FirstRow = 0, .Scene = DotFadeOut, .Look = Black, .From = D, .MsPerLevel = 30, .Holds = Marks({A}), .Dots = {11, Fade, 0, 0, 0}},
    // The closing lines scroll by until the song reaches the final position.
    {.Position = 28, .FirstRow = 0, .Scene = FinalScroll, .Picture = 31, .From = A, .Scroll = {Down, 26, kFinalScrollRows}, .Positions = 6},
    {.Position = kFinalPosition, .FirstRow = 0, .Scene = Close},
};

}  // namespace cues
using cues::kShow;

// ---- Looking cues up -----------------------------------------------------------

[[nodiscard]] constexpr bool Covers(const TCue& cue, int32_t position) {
  return position >= cue.Position && position < cue.Position + cue.Positions;
}

// The cue of a scene position and row, or null outside the show.
[[nodiscard]] constexpr const TCue* CueAt(int32_t position, int32_t row) {
  // An index, not a pointer, until the end: with the undefined-behaviour
  // sanitizer GCC no longer folds a table entry's address compared with
  // null, and every static_assert that looks a cue up stops being constant.
  std::size_t found = std::size(kShow);
  for (std::size_t i = 0; i < std::size(kShow); ++i) {
    if (!Covers(kShow[i], position)) continue;
    if (found == std::size(kShow) || kShow[i].FirstRow <= row) found = i;
  }
  return found == std::size(kShow) ? nullptr : &kShow[found];
}

// The last pattern row a cue covers.
[[nodiscard]] constexpr int32_t LastRow(const TCue& cue) {
  int32_t last = kRowsPerPattern - 1;
  for (const TCue& other : kShow) {
    if (other.Position == cue.Position && other.FirstRow > cue.FirstRow) last = std::min(last, other.FirstRow - 1);
  }
  return last;
}

// The picture a cue shows in a row (PictureStep walks through pictures).
[[nodiscard]] constexpr int32_t PictureAt(const TCue& cue, int32_t row) {
  if (cue.Picture == kNoPicture || cue.PictureStep == 0) return cue.Picture;
  return cue.Picture + (row - cue.FirstRow) / cue.PictureStep;
}

// True when the object turns over the frame at this scene position, whose
// cue (CueAt) is given.
[[nodiscard]] constexpr bool ObjectShown(int32_t position, const TCue* cue) {
  return position >= kObjectFirstPosition && (cue == nullptr || !cue->FullPicture);
}

// ---- What the archive must hold --------------------------------------------------

// The frames of dot animation d that the show draws: one past the highest.
[[nodiscard]] constexpr int32_t FramesNeeded(int32_t d) {
  int32_t frames = 0;
  for (const TCue& cue : kShow) {
    if (cue.Dots.Anim != d) continue;
    for (int32_t row = cue.FirstRow; row <= LastRow(cue); ++row) frames = std::max(frames, cue.Dots.FrameAt(row) + 1);
  }
  return frames;
}

// How the show uses a picture, and so how many rows it needs.
struct TPictureUse {
  enum TKind : uint8_t {
    Unused,
    Whole,     // shown whole: exactly one screen of rows
    Scrolled,  // scrolled through top rows 0..ScrollRows: at least a screen more
    ToItsEnd,  // scrolled down at MsPerRow for as long as its positions last: as many rows as it travels
  };
  TKind Kind = Unused;
  int32_t ScrollRows = 0;
  int32_t MsPerRow = 0;
  int32_t ScrollMs = 0;  // ToItsEnd: how long the scroll runs at the song's tempo
  TDirection Direction = TDirection::None;  // of the scroll; a scroll rests at its end
  [[nodiscard]] constexpr int32_t Rows() const {
    switch (Kind) {
      case Unused: return 0;
      case Whole: return kScreenHeight;
      case Scrolled: return kScreenHeight + ScrollRows;
      case ToItsEnd: return kScreenHeight + ScrollMs / MsPerRow;
    }
    return 0;
  }
  // Rows() is the least a scrolled picture must have and the exact height of
  // one shown whole.
  [[nodiscard]] constexpr bool AtLeast() const { return Kind != Whole; }
};

[[nodiscard]] constexpr TPictureUse UseOfPicture(int32_t k) {
  TPictureUse use;
  for (const TCue& cue : kShow) {
    const bool shown = cue.Picture != kNoPicture &&
                       k >= cue.Picture && k <= PictureAt(cue, LastRow(cue));
    if (shown && cue.Scroll.Direction != TDirection::None) {
      use.MsPerRow = cue.Scroll.MsPerRow;
      use.Direction = cue.Scroll.Direction;
      if (cue.Scroll.Rows != 0) {
        use.Kind = TPictureUse::Scrolled;
        use.ScrollRows = cue.Scroll.Rows;
      } else {
        use.Kind = TPictureUse::ToItsEnd;
        use.ScrollMs = cue.Positions * kPatternMs;
      }
    } else if ((shown || cue.Second == k) && use.Kind == TPictureUse::Unused) {
      use.Kind = TPictureUse::Whole;
    }
  }
  return use;
}

// ---- What low-memory mode does with a picture ------------------------------------

// The request that decodes picture k in the background, or 0.
[[nodiscard]] constexpr int32_t RequestOfPicture(int32_t k) {
  for (int32_t n = 1; n <= kRequestCount; ++n)
    if (kRequestPicture[static_cast<std::size_t>(n)] == k) return n;
  return 0;
}

// The decode buffer (0 or 1) request n writes into: even requests the
// first, odd ones the second.
[[nodiscard]] constexpr int32_t BufferOfRequest(int32_t n) { return n % 2 == 0 ? 0 : 1; }

// Rows of the buffer a kept-compressed picture is decoded into; 0 for a
// picture that is decoded at load.
[[nodiscard]] constexpr int32_t BufferRowsOfPicture(int32_t k) {
  if (k == kPictureDecodedAtLoadEnd) return kDecodeBufferRows[0];
  const int32_t n = RequestOfPicture(k);
  return n == 0 ? 0 : kDecodeBufferRows[static_cast<std::size_t>(BufferOfRequest(n))];
}

// ---- The script's own checks -------------------------------------------------------

[[nodiscard]] constexpr bool CuesInOrder() {
  for (std::size_t i = 1; i < std::size(kShow); ++i) {
    const TCue& a = kShow[i - 1];
    const TCue& b = kShow[i];
    if (b.Position < a.Position + (b.Position == a.Position ? 0 : a.Positions)) return false;
    if (b.Position == a.Position && b.FirstRow <= a.FirstRow) return false;
  }
  return true;
}
static_assert(CuesInOrder(), "cues run in song order, each position's rows rising");
static_assert(CueAt(0, -4) == &kShow[0] && CueAt(33, 100)->Scene == TScene::FinalScroll && CueAt(35, 0) == nullptr);

[[nodiscard]] constexpr bool RequestsRiseAlongTheSong() {
  int32_t last = 0;
  for (const TCue& cue : kShow) {
    if (cue.Request == 0) continue;
    if (cue.Request < last) return false;
    last = cue.Request;
  }
  return last == kRequestCount;
}
static_assert(RequestsRiseAlongTheSong(), "each picture is decoded once, in request order");

// A flash, a beat or a fade counts from a mark; only fade-ins may count from
// the clock's zero.
[[nodiscard]] constexpr bool EveryTimingHasItsMark() {
  for (const TCue& cue : kShow) {
    const bool needsMark = cue.Beat.Every != 0 || cue.Scroll.Direction != TDirection::None ||
                           (cue.MsPerLevel != 0 && cue.Look != TLook::FadeIn);
    if (needsMark && cue.From == TMark::None) return false;
    if (cue.MsPerLevel == 0 && cue.Look != TLook::None && cue.Look != TLook::Black && cue.Look != TLook::Whole) return false;
    if (cue.Scroll.Direction != TDirection::None && cue.Scroll.MsPerRow == 0) return false;
  }
  return true;
}
static_assert(EveryTimingHasItsMark());

// Each frame draws every pixel of the screen: a look of its own, a scroll (a
// picture's missing rows as black) or dots on a cleared screen. Only the
// closing frames leave the last one standing. So what a frame shows depends
// on the frames before it through the clock, the marks and the decodes
// alone, and a show can go on from any place given those.
[[nodiscard]] constexpr bool DrawsWholeScreen(const TCue& cue) {
  return cue.Look != TLook::None || cue.Scroll.Direction != TDirection::None || cue.Dots.Draw == TDraw::Opaque ||
         cue.Dots.Draw == TDraw::Trail;
}
[[nodiscard]] constexpr bool EveryFrameDrawsTheWholeScreen() {
  for (const TCue& cue : kShow) {
    if (cue.Scene != TScene::Close && !DrawsWholeScreen(cue)) return false;
  }
  return true;
}
static_assert(EveryFrameDrawsTheWholeScreen());

// Every kept picture fits its buffer; the final scroll's picture fills the
// taller one.
static_assert(UseOfPicture(kRequestPicture[kRequestCount]).Rows() == kDecodeBufferRows[1]);

}  // namespace script
}  // namespace tavik
