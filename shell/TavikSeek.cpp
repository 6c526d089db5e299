#include "shell/TavikSeek.h"

#include <string>

#include "assets/Utf8Path.h"
#include "shell/TavikMain.h"

namespace tavik {

namespace {

// How many times the gauge moves while the show plays its way to a place.
constexpr int32_t kCatchUpGaugeSteps = 50;

}  // namespace

std::size_t FirstEventAt(std::span<const TTimerEvent> events, const THeardPlace& place) {
  std::size_t k = 0;
  while (k < events.size() && !Reached(events[k].Position, events[k].Row, place)) ++k;
  return k;
}

// ---------------------------------------------------------------------------
// The form's moves

void TfrmTavik::KeepStart(const THeardPlace& before, int32_t lag) {
  const int32_t order = FHeard.Order;
  if (!FKeepStarts || FAssets->LowMemory() || order <= before.Order || FStarts.Kept(order)) return;
  FStarts.Keep(order, TShowState{FTime - lag, FMarks, FLastDecode, FShownPlace, FShownDrawn, FObject.RotY});
}

void TfrmTavik::RestoreState(const TShowState& state) {
  FTime = state.Time;
  FMarks = state.Marks;
  FLastDecode = state.LastDecode;
  FShownPlace = state.ShownPlace;
  FShownDrawn = state.ShownDrawn;
  FObject.RotY = state.ObjectAngle;
}

void TfrmTavik::RestartShow() {
  FTime = 0;
  FMarks = {};
  FLastDecode = 0;
  FShownPlace = {};
  FShownDrawn = {};
  FHeard = {};
  FObject.RotY = 0;
  FScreen->Clear();
  KeepStart(THeardPlace{-1, 0, 0}, 0);
}

bool TfrmTavik::PlayFrom(const THeardPlace& place) {
  const bool kept = place.Row == 0 && PositionStartKept(place.Order);
  bool reached = kept;
  std::vector<TTimerEvent> events;
  if (!kept) events = FPlatform.Music().EventsBefore(Utf8FromPath(SongPath()), place, kCatchUpFps, reached);
  if (!reached) return false;

  FPlatform.EnableTimer(false);
  FPlatform.Music().PauseMusic();
  if (kept) {
    RestoreState(FStarts.At(place.Order));
  } else {
    RestartShow();
    FPlatform.ShowLoadingWindow();
    FPlatform.SetLoadingMax(kCatchUpGaugeSteps);
    const std::string label = "position " + std::to_string(place.Order);
    int32_t gauge = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const TTimerEvent& event = events[i];
      const THeardPlace before = FHeard;
      FTime += event.Lag;
      FHeard = THeardPlace{event.Position, event.Row, 0};
      KeepStart(before, event.Lag);
      DrawFrame(SceneRowOf(event.Position, event.Row));
      if (FAssets->LowMemory()) FAssets->WaitForDecodes();
      for (; gauge < static_cast<int32_t>((i + 1) * kCatchUpGaugeSteps / events.size()); ++gauge) {
        FPlatform.StepLoading(label);
      }
    }
    FPlatform.CloseLoadingWindow();
    // The state now is the one before the song reaches `place`: a
    // position's start when its row is 0.
    FHeard = place;
    if (place.Row == 0) KeepStart(THeardPlace{-1, 0, 0}, 0);
  }
  FHeard = place;

  // Music that has not started yet (the display's initialisation) starts
  // there; a playing one moves.
  if (FMusicStarted) {
    FPlatform.Music().PlayMusicFrom(place);
  } else {
    FPlatform.Music().StartMusic(Utf8FromPath(SongPath()), place);
    FMusicStarted = true;
  }
  FPlatform.EnableTimer(true);
  return true;
}

}  // namespace tavik
