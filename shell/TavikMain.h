// TavikMain: the main form. It owns the screen buffer, the 3D engine with the
// rotating object, the dot player, the asset slots and the timing the scenes
// share, runs the life cycle (create, display initialise, frames, destroy)
// and, once per timer event, the frame routine: follow the song, draw the
// cue of the current position and row (TavikScript.h), turn the object over
// it, present.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "assets/TavikAssets.h"
#include "engine3d/zel3De.h"
#include "screen/zelDIB.h"
#include "script/TavikScript.h"
#include "shell/TavikPlatform.h"

namespace tavik {

inline constexpr int32_t kKeyEscape = 27;

struct SongPlace {
  int32_t Position = 0;
  int32_t Row = 0;
};

// Where the scenes are for a music status: four rows late. The first rows
// of a pattern still show the end of the previous one; at position 0 there
// is nothing to borrow from and the rows stay negative (-4..-1).
[[nodiscard]] constexpr SongPlace SceneRowOf(int32_t statusPosition, int32_t statusRow) {
  SongPlace place{statusPosition, statusRow - kMusicLagRows};
  if (place.Row < 0 && place.Position > 0) {
    place.Row += kRowsPerPattern;
    --place.Position;
  }
  return place;
}

// What tests and tools may observe of the form after a frame: the clock,
// where the scenes are in the song, the fade level, the scroll row, the time
// marks, the last decode request and the object's angle.
struct TShowView {
  int32_t Time = 0;
  int32_t Position = 0;
  int32_t Row = 0;
  int32_t Level = 0;
  int32_t ScrollRow = 0;
  int32_t MarkA = 0;
  int32_t MarkB = 0;
  int32_t MarkC = 0;
  int32_t MarkD = 0;
  int32_t MarkE = 0;
  int32_t LastDecode = 0;
  int32_t ObjectAngle = 0;  // hundredths of a degree about the vertical axis
};

class TfrmTavik {
 public:
  // dataDir is where "Tavik.res" and "RirudIri.xm" are found; empty means
  // the working folder.
  explicit TfrmTavik(TavikPlatform& platform, std::filesystem::path dataDir = {});
  ~TfrmTavik();
  TfrmTavik(const TfrmTavik&) = delete;
  TfrmTavik& operator=(const TfrmTavik&) = delete;

  // Life cycle, in the order the platform raises them.
  void FormCreate();
  void DXDrawInitialize();
  void DXTimerTimer(int32_t lagCount);
  void FormKeyDown(int32_t key);
  void FormDestroy();
  void DXDrawFinalize();

  // The frame routine's own steps: follow the music, then draw the cue of
  // the scene position and row (nothing outside the show).
  void SyncToMusic();
  void RunScene();

  [[nodiscard]] TShowView View() const;
  // The screen buffer, nil before DXDrawInitialize and after FormDestroy.
  [[nodiscard]] const TzelDIB* Screen() const { return FScreen.get(); }
  // The asset slots. FormCreate fills them from the archive; tests and tools
  // may fill them in memory instead, before DXDrawInitialize.
  [[nodiscard]] TavikAssets& Assets() { return FAssets; }
  [[nodiscard]] const TavikAssets& Assets() const { return FAssets; }

 private:
  using TCue = script::TCue;
  using SceneRoutine = void (TfrmTavik::*)(const TCue&);
  static const std::array<SceneRoutine, script::kSceneCount> kSceneRoutines;

  // The scenes, one per scene of the show script. Each draws the whole
  // screen for its cue; the frame routine then makes the cue's decode
  // request and releases and holds its marks.
  void SceneOpening(const TCue& cue);
  void SceneSecondPicture(const TCue& cue);
  void SceneFirstDots(const TCue& cue);
  void SceneFirstScroll(const TCue& cue);
  void SceneHalfFlashes1(const TCue& cue);
  void SceneHalfFlashes2(const TCue& cue);
  void SceneQuarterFlashes1(const TCue& cue);
  void SceneQuarterFlashes2(const TCue& cue);
  void SceneWhiteFlash1(const TCue& cue);
  void SceneWhiteFlash2(const TCue& cue);
  void SceneBeatPulse(const TCue& cue);
  void SceneDotFlashes(const TCue& cue);
  void SceneRedTrail(const TCue& cue);
  void SceneSecondScroll(const TCue& cue);
  void SceneDotTrail(const TCue& cue);
  void SceneThirdScroll(const TCue& cue);
  void SceneFourthScroll(const TCue& cue);
  void SceneFastScroll(const TCue& cue);
  void SceneDownScroll(const TCue& cue);
  void ScenePulses(const TCue& cue);
  void SceneDotFadeOut(const TCue& cue);
  void SceneFinalScroll(const TCue& cue);
  void SceneClose(const TCue& cue);

  // The three ways the scenes layer their parts.
  void PictureWithDots(const TCue& cue);
  void ScrollWithDots(const TCue& cue);
  void DotsWithRedFlash(const TCue& cue);

  // What the scenes are made of: the cue's picture in its look, its scroll
  // (FollowScroll only moves the window), its dot layer and the red flash
  // of the dot scenes.
  void DrawLook(const TCue& cue);
  void FollowScroll(const TCue& cue);
  void ScrollPicture(const TCue& cue);
  void DotLayer(const TCue& cue, uint8_t strength);
  void DotLayer(const TCue& cue) { DotLayer(cue, cue.Dots.Strength); }
  void RedFlash(const TCue& cue);

  // The compositing operations over the screen buffer. Each clears the
  // screen when the picture is nil (a decode still running); rows a picture
  // lacks show as black.
  void ShowPicture(const TRawPicture* picture);
  void ShowPictureAt(const TRawPicture* picture, int32_t byteOffset);
  void FadeToPicture(const TRawPicture* picture, uint8_t step);
  void FadeFromBlack(const TRawPicture* picture, uint8_t step);
  void ShowPictureShaded(const TRawPicture* picture, uint8_t level);
  template <typename Kernel>
  void BlendRows(const TRawPicture& picture, Kernel kernel);

  // Low-memory mode: starts request n's background decode the first time a
  // request number above every earlier one asks for it.
  void StartDecode(int32_t request);

  [[nodiscard]] int32_t& Mark(script::TMark mark);
  [[nodiscard]] int32_t Elapsed(script::TMark mark) const;
  [[nodiscard]] int32_t FadeOutLevel(const TCue& cue) const;
  [[nodiscard]] int32_t FadeInLevel(const TCue& cue) const;
  [[nodiscard]] uint32_t* Bits() const { return FScreen->Bits; }

  TavikPlatform& FPlatform;
  std::filesystem::path FDataDir;
  TavikAssets FAssets;
  std::unique_ptr<TzelDIB> FScreen;
  std::unique_ptr<Tzel3D> FEngine;
  TDotPlay FDotPlay;
  T3DObject FObject;
  // A black picture the size of the screen: the source for rows a picture
  // lacks, so fades and shaded copies treat them as black.
  std::vector<uint32_t> FBlack;

  int32_t FTime = 0;
  int32_t FPosition = 0;
  int32_t FRow = 0;
  // The fade amount of the current frame (its value between frames means
  // nothing), the time marks A to E, the first picture row of a scroll, and
  // the highest decode request made.
  int32_t FLevel = 0;
  std::array<int32_t, script::kMarkCount> FMarks{};
  int32_t FScrollRow = 0;
  int32_t FLastDecode = 0;
};

}  // namespace tavik
