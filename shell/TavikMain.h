// TavikMain: the main form. It owns the screen buffer, the 3D engine, the
// rotating object, every asset slot and the timing fields the scenes share,
// runs the life cycle (create, display initialise, frames, destroy) and, once
// per timer event, the frame routine that follows the song and draws the
// scene of the current order position.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "assets/TavikAssets.h"
#include "engine3d/zel3De.h"
#include "screen/zelDIB.h"
#include "shell/TavikPlatform.h"

namespace tavik {

inline constexpr int32_t kKeyEscape = 27;
// The song position at which the show closes itself.
inline constexpr int32_t kFinalPosition = 34;
// The pictures follow the music this many rows late.
inline constexpr int32_t kMusicLagRows = 4;
inline constexpr int32_t kRowsPerPattern = 64;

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

class TfrmTavik : public TavikAssets {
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

  // The frame routine's own steps.
  void SyncToMusic();
  // Runs the scene of FPosition (nothing outside 0..34).
  void RunScene();
  // True when the object is drawn over the frame at FPosition/FRow.
  [[nodiscard]] bool ObjectShown() const;

  std::unique_ptr<TzelDIB> FScreen;
  std::unique_ptr<Tzel3D> FEngine;
  int32_t FTime = 0;
  int32_t FPosition = 0;
  int32_t FRow = 0;
  T3DObject FObject;
  int32_t FLevel = 0;
  int32_t FMarkA = 0;
  int32_t FMarkB = 0;
  int32_t FMarkC = 0;
  int32_t FMarkD = 0;
  int32_t FMarkE = 0;
  int32_t FScrollRow = 0;
  // The all-red picture the red flashes step towards (0x00DD0000).
  TRawPicture* FRedScreen = nullptr;

  // The scene toolkit: compositing operations over the screen buffer. Each
  // clears the screen when the picture is nil (a decode still running);
  // rows a picture lacks show as black.
  void ShowPicture(const TRawPicture* picture);
  void ShowPictureAt(const TRawPicture* picture, int32_t byteOffset);
  void FadeToPicture(const TRawPicture* picture);
  void ShowPictureShaded(const TRawPicture* picture, uint8_t level);
  // Low-memory mode: starts the background decode of picture k the first
  // time a request number above every earlier one asks for it.
  void StartDecode(int32_t k, int32_t request);

  // The scenes, one per row of the dispatch table.
  void SceneOpening();
  void SceneSecondPicture();
  void SceneFirstDots();
  void SceneFirstScroll();
  void SceneHalfFlashes1();
  void SceneHalfFlashes2();
  void SceneQuarterFlashes1();
  void SceneQuarterFlashes2();
  void SceneWhiteFlash1();
  void SceneWhiteFlash2();
  void SceneBeatPulse();
  void SceneDotFlashes();
  void SceneRedTrail();
  void SceneSecondScroll();
  void SceneDotTrail();
  void SceneThirdScroll();
  void SceneFourthScroll();
  void SceneFastScroll();
  void SceneDownScroll();
  void ScenePulses();
  void SceneDotFadeOut();
  void SceneFinalScroll();

 private:
  [[nodiscard]] int32_t Elapsed(int32_t mark) const;
  [[nodiscard]] int32_t FadeOutLevel(int32_t mark, int32_t divisor) const;
  [[nodiscard]] int32_t FadeInLevel(int32_t mark, int32_t divisor) const;
  // The picture row an upward scroll shows at the top of the screen.
  [[nodiscard]] int32_t UpScrollRow(int32_t mark, int32_t msPerRow) const;
  // Shared steps of the dot and scroll scenes.
  void OpaqueDots(const TDotAnim& anim, int32_t frame);
  void RedTrail(const TDotAnim& anim, int32_t frame);
  void RedFlash(int32_t& mark, bool flashRow);
  void ScrollUp(const TRawPicture* picture, int32_t mark, int32_t msPerRow);
  void ScrollDown(const TRawPicture* picture, int32_t mark, int32_t msPerRow, int32_t limit);
  void HalfFlash(const TRawPicture* picture, bool shaded, int32_t& from, int32_t& next,
                 int32_t request, int32_t dotFrame);
  void QuarterFlashes(int32_t firstPicture, int32_t firstRequest, int32_t dotFrameBase,
                      int32_t* const marks[5]);
  void WhiteFlash(int32_t& from, const TDotAnim& punched, int32_t frame, int32_t& sets);
  uint32_t* Bits() const { return FScreen->Bits; }
  template <typename Kernel>
  void BlendRows(const TRawPicture& picture, Kernel kernel);

  TavikPlatform& FPlatform;
  std::filesystem::path FDataDir;
  std::vector<uint32_t> FRedScreenBits;
  TRawPicture FRedScreenPicture;
  // A black picture the size of the screen: the source for rows a picture
  // lacks, so fades and shaded copies treat them as black.
  std::vector<uint32_t> FBlack;
};

}  // namespace tavik
