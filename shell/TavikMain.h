// TavikMain: the main form. It owns the screen buffer, the 3D engine with the
// rotating object, the dot player, the asset slots and the timing the scenes
// share, handles the life cycle's events (TavikLifeCycle raises them in
// their order) and, once per timer event, runs the frame routine: ask the
// music where the listener is, draw the cue of that position and row
// (TavikScript.h), turn the object over it, present.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/TavikAssets.h"
#include "engine3d/zel3De.h"
#include "screen/zelCompose.h"
#include "screen/zelDIB.h"
#include "music/SongTimeline.h"
#include "showscript/TavikScript.h"
#include "shell/TavikPlatform.h"
#include "shell/TavikSeek.h"

namespace tavik {

inline constexpr int32_t kKeyEscape = 27;

// Where the scenes are for a place heard in the song: four rows late. The
// first rows of a pattern still show the end of the previous one; at
// position 0 there is nothing to borrow from and the rows stay negative
// (-4..-1).
[[nodiscard]] constexpr SongPlace SceneRowOf(const SongPlace& heard) {
  SongPlace place{heard.Order, heard.Row - kMusicLagRows};
  if (place.Row < 0 && place.Order > 0) {
    place.Row += kRowsPerPattern;
    --place.Order;
  }
  return place;
}

// What a scene computed for its frame besides its pixels: the fade level it
// drew at and the first picture row of its scroll (0 where it has none).
struct TDrawn {
  int32_t Level = 0;
  int32_t ScrollRow = 0;
};

// What tests and tools may observe of the form after a frame: the clock,
// where the scenes were in the song, the fade level and the scroll row of
// that frame, the time marks, the last decode request and the object's
// angle.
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

// Why the show cannot start or go on at `place`: the song never gets there.
[[nodiscard]] std::string SongEndsBefore(const SongPlace& place);

class TfrmTavik {
 public:
  // dataDir is where "Tavik.res" and "RirudIri.xm" are found; empty means
  // the working folder.
  explicit TfrmTavik(TavikPlatform& platform, std::filesystem::path dataDir = {});
  ~TfrmTavik();
  TfrmTavik(const TfrmTavik&) = delete;
  TfrmTavik& operator=(const TfrmTavik&) = delete;

  // The life cycle's events, raised by TavikLifeCycle in their order.
  void FormCreate();
  void DXDrawInitialize();
  void DXTimerTimer(int32_t lagCount);
  void FormKeyDown(int32_t key);
  void FormDestroy();
  void DXDrawFinalize();

  // Closes the form: the message loop ends after the current event.
  void Close() { FClosed = true; }
  [[nodiscard]] bool Closed() const { return FClosed; }

  // The frame routine's first step: asks the music once where the listener
  // is and returns where the scenes are.
  [[nodiscard]] SongPlace SyncToMusic();
  // The place the music was heard at in the last frame.
  [[nodiscard]] const SongPlace& Heard() const { return FHeard; }

  // Where the song starts when the display initialises; the song's start
  // unless set before. The show gets there as PlayFrom does.
  void SetStartPlace(const SongPlace& place) { FStartPlace = place; }
  // Moves the show to `place` of the song as a show played from the start
  // would be there: the timer stops and the music pauses, the show's state
  // goes back to the latest order position's start kept before `place`
  // (KeepPositionStarts), or starts over (the clock, the marks, the decode
  // requests, the screen), and the frame routine runs without presenting
  // for every timer event such a show gets from there until the song
  // reaches `place` (kCatchUpFps a second; the platform's catch-up gauge
  // counts them; in low-memory mode each frame's decodes complete, as they
  // would have long before their pictures were needed); then the music
  // plays on from `place` and the timer runs again. An order position's
  // start whose state is kept is restored at once. False, with nothing
  // changed, when the song ends before it gets there.
  [[nodiscard]] bool PlayFrom(const SongPlace& place);
  // A paused preview's row step: shows (presented at once) the frame a show
  // played from the start shows at the first timer event at which the song
  // has reached `place`, the state left as that show's after it and the
  // place heard there (the music pauses; resuming it from the place heard
  // is the caller's). It replays as PlayFrom does, or, when the
  // state is already such a show's at an event before (the step before
  // left it so: ContinuesTo), from there. False, with nothing changed,
  // when the song ends before.
  [[nodiscard]] bool ShowRowStart(const SongPlace& place);
  // Whether the show's state is a show's from the start at an event before
  // the song reaches `place`, so that ShowRowStart goes on from it.
  [[nodiscard]] bool ContinuesTo(const SongPlace& place) const;
  // Keeps, from now on, the show's state at the start of every order
  // position it passes (once per position: the first time, whether played
  // or played through off screen), so that PlayFrom goes back to one at
  // once. Normal mode only: in low-memory mode what has been decoded
  // belongs to the state, and PlayFrom plays its way there again.
  void KeepPositionStarts() { FKeepStarts = true; }
  // Whether the state at order position `order`'s start is kept now.
  [[nodiscard]] bool PositionStartKept(int32_t order) const { return FStarts.Kept(order); }
  // Forgets the kept states and the song's events: they were of another
  // song.
  void ForgetPositionStarts() {
    FStarts.Forget();
    FEvents.Forget();
    FExactEvent.reset();
  }
  // Where the last move that replayed frames started: the order position
  // whose kept start it went on from, -1 for the show's start.
  [[nodiscard]] int32_t ReplayStart() const { return FReplayStart; }
  // Reads the archive again into new slots, with the loader's checks of
  // start-up and without a loading window; on success the show goes on
  // with them where it stands (in low-memory mode only PlayFrom makes that
  // exact: the decodes made so far were of the old slots), otherwise it
  // keeps the slots it has and the failure is returned.
  [[nodiscard]] std::optional<LoadFailure> ReloadArchive();
  // Presents the screen as the last frame left it (a paused show).
  void Represent();

  [[nodiscard]] TShowView View() const;
  // How long the last frame routine took to compose its frame (the scene
  // and the object, not the present), in milliseconds.
  [[nodiscard]] double ComposeMs() const { return FComposeMs; }
  // The screen buffer, null before DXDrawInitialize and after FormDestroy.
  [[nodiscard]] const TzelDIB* Screen() const { return FScreen.get(); }
  // The asset slots. FormCreate fills them from the archive; tests and tools
  // may fill them in memory instead, before DXDrawInitialize.
  [[nodiscard]] TavikAssets& Assets() { return *FAssets; }
  [[nodiscard]] const TavikAssets& Assets() const { return *FAssets; }
  [[nodiscard]] std::filesystem::path ArchivePath() const;
  [[nodiscard]] std::filesystem::path SongPath() const;

 private:
  using TCue = script::TCue;
  using SceneRoutine = TDrawn (TfrmTavik::*)(const TCue&, int32_t);
  // The scene list's routines, one row a scene (TavikMain.cpp).
  friend struct TSceneTable;

  // The frame routine less the clock and the present: the scene of the
  // place, the object over it.
  void DrawFrame(const SongPlace& place);
  // The catch-up's events from the music, at the catch-up rate.
  [[nodiscard]] TCatchUpEvents::Fetch FetchEvents();
  // Runs the frame routine without presenting for each of these events, as
  // a show from the start gets them, the platform's catch-up gauge (named
  // by the place gone to) counting them.
  void Replay(std::span<const TTimerEvent> events, const SongPlace& place);
  // The dot player and the 3D engine on the slots' sprites, object and
  // texture.
  void BindAssets();
  // The show's state as before its first frame.
  void RestartShow();

  // What the frame routine carries from one frame to the next besides the
  // assets and the screen, and what View() tells: all a show in normal mode
  // needs to go on from a place as one that played its way there. The
  // screen is not part of it: every frame of the show draws all of it
  // (script::EveryFrameDrawsTheWholeScreen).
  struct TShowState {
    int32_t Time = 0;
    std::array<int32_t, script::kMarkCount> Marks{};
    int32_t LastDecode = 0;
    SongPlace ShownPlace;
    TDrawn ShownDrawn;
    int32_t ObjectAngle = 0;
  };
  // Keeps the state as it was before the frame just asked for (its timer
  // event's lag not yet on the clock) as the start of the order position
  // of `heard`, when the previous frame was heard at an earlier position
  // (`before`) and nothing is kept for it yet.
  void KeepStart(const SongPlace& heard, int32_t before, int32_t lag);
  void RestoreState(const TShowState& state);

  // Draws the cue of the frame's place (nothing outside the show), then
  // makes the cue's decode request, releases its pictures and holds its
  // marks.
  TDrawn RunScene(const TCue* cue, int32_t row);

  // The scene routines: each draws the whole screen for its cue in a scene
  // row. Most scenes only pick one of the three ways the scenes layer their
  // parts; the scenes with logic of their own have a routine Scene<Name>.
  TDrawn PictureWithDots(const TCue& cue, int32_t row);
  TDrawn ScrollWithDots(const TCue& cue, int32_t row);
  TDrawn DotsWithRedFlash(const TCue& cue, int32_t row);
  TDrawn SceneThirdScroll(const TCue& cue, int32_t row);
  TDrawn SceneDotFadeOut(const TCue& cue, int32_t row);
  TDrawn SceneClose(const TCue& cue, int32_t row);

  // What the scenes are made of: the cue's picture in its look (returning
  // its fade level, 0 for a look without one), its scroll (FollowScroll
  // only works out the window's first row), its dot layer and the red flash
  // of the dot scenes (its level, in the beat's rows only).
  int32_t DrawLook(const TCue& cue, int32_t row);
  [[nodiscard]] int32_t FollowScroll(const TCue& cue) const;
  int32_t ScrollPicture(const TCue& cue);
  void DotLayer(const TCue& cue, int32_t row, uint8_t strength);
  void DotLayer(const TCue& cue, int32_t row) { DotLayer(cue, row, cue.Dots.Strength); }
  std::optional<int32_t> RedFlash(const TCue& cue, int32_t row);

  // A picture's rows as the compositing reads them (no pixels while a
  // decode still runs).
  [[nodiscard]] static TPictureRows Rows(const TRawPicture* picture);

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
  std::unique_ptr<TavikAssets> FAssets;
  std::unique_ptr<TzelDIB> FScreen;
  std::unique_ptr<TzelCompose> FCompose;
  std::unique_ptr<Tzel3D> FEngine;
  TDotPlay FDotPlay;
  T3DObject FObject;

  int32_t FTime = 0;
  // The time marks A to E and the highest decode request made.
  std::array<int32_t, script::kMarkCount> FMarks{};
  int32_t FLastDecode = 0;
  bool FClosed = false;
  // The last drawn frame's place and what its scene computed, kept for
  // View() alone: within a frame they travel as arguments and results.
  SongPlace FShownPlace;
  TDrawn FShownDrawn;
  SongPlace FHeard;
  SongPlace FStartPlace;
  bool FMusicStarted = false;
  // The states at the order positions' starts (KeepPositionStarts).
  bool FKeepStarts = false;
  TKeptStarts<TShowState> FStarts{kFinalPosition};
  TCatchUpEvents FEvents;
  int32_t FReplayStart = -1;
  // The catch-up event after which the state is a show's from the start
  // (left by ShowRowStart; any other frame or move ends it).
  std::optional<std::size_t> FExactEvent;
  double FComposeMs = 0;
};

}  // namespace tavik
