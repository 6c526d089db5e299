#include "shell/TavikSeek.h"

#include <algorithm>
#include <string>

#include "system/Utf8Path.h"
#include "shell/TavikMain.h"

namespace tavik {

namespace {

// How many times the gauge moves while the show plays its way to a place.
constexpr int32_t kCatchUpGaugeSteps = 50;

}  // namespace

SongPlace RowAfter(const SongPlace& place) {
  if (place.Row + 1 < kRowsPerPattern) return {place.Order, place.Row + 1};
  if (place.Order + 1 < kFinalPosition) return {place.Order + 1, 0};
  return place;
}

SongPlace RowBefore(const SongPlace& place) {
  if (place.Row > 0) return {place.Order, std::min(place.Row, kRowsPerPattern) - 1};
  if (place.Order > 0) return {place.Order - 1, kRowsPerPattern - 1};
  return place;
}

std::size_t FirstEventAt(std::span<const TTimerEvent> events, const SongPlace& place) {
  std::size_t k = 0;
  while (k < events.size() && !Reached(events[k].Place, place)) ++k;
  return k;
}

std::span<const TTimerEvent> TCatchUpEvents::Before(const SongPlace& place, bool& reached, const Fetch& fetch) {
  reached = false;
  if (!FKnown || !Reached(FUntil, place)) {
    const SongPlace ahead{FKnown ? kFinalPosition : std::min(place.Order + 2, kFinalPosition), 0};
    bool aheadReached = false;
    std::vector<TTimerEvent> events;
    if (Reached(ahead, place)) events = fetch(ahead, aheadReached);
    FKnown = false;
    if (aheadReached) {
      FEvents = std::move(events);
      FUntil = ahead;
    } else {
      // A song that ends before the show: no further than asked.
      bool placeReached = false;
      events = fetch(place, placeReached);
      if (!placeReached) return {};
      FEvents = std::move(events);
      FUntil = place;
    }
    FKnown = true;
  }
  reached = true;
  return std::span<const TTimerEvent>(FEvents).first(FirstEventAt(FEvents, place));
}

// ---------------------------------------------------------------------------
// The form's moves

void TfrmTavik::KeepStart(const SongPlace& heard, int32_t before, int32_t lag) {
  const int32_t order = heard.Order;
  if (!FKeepStarts || FAssets->LowMemory() || order <= before || order >= kFinalPosition || FStarts.Kept(order)) return;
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
  KeepStart(FHeard, -1, 0);
}

TCatchUpEvents::Fetch TfrmTavik::FetchEvents() {
  return [this](const SongPlace& until, bool& got) {
    return FPlatform.Music().EventsBefore(Utf8FromPath(SongPath()), until, kCatchUpFps, got);
  };
}

void TfrmTavik::Replay(std::span<const TTimerEvent> events, const SongPlace& place) {
  const std::string label = "Playing to position " + std::to_string(place.Order) + ", row " + std::to_string(place.Row);
  FPlatform.ShowCatchUp(label, 0, kCatchUpGaugeSteps);
  int32_t gauge = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const TTimerEvent& event = events[i];
    FTime += event.Lag;
    KeepStart(event.Place, FHeard.Order, event.Lag);
    FHeard = event.Place;
    DrawFrame(SceneRowOf(event.Place));
    if (FAssets->LowMemory()) FAssets->WaitForDecodes();
    for (; gauge < static_cast<int32_t>((i + 1) * kCatchUpGaugeSteps / events.size()); ++gauge) {
      FPlatform.ShowCatchUp(label, gauge + 1, kCatchUpGaugeSteps);
    }
  }
  FPlatform.EndCatchUp();
}

bool TfrmTavik::PlayFrom(const SongPlace& place) {
  const bool kept = place.Row == 0 && PositionStartKept(place.Order);
  bool reached = kept;
  std::span<const TTimerEvent> events;
  if (!kept) events = FEvents.Before(place, reached, FetchEvents());
  if (!reached) return false;

  FExactEvent.reset();
  FPlatform.EnableTimer(false);
  FPlatform.Music().PauseMusic();
  if (kept) {
    RestoreState(FStarts.At(place.Order));
    FReplayStart = place.Order;
  } else {
    // From the latest start kept on the way (none in low-memory mode), or
    // from the show's start.
    FReplayStart = FStarts.LatestUpTo(place.Order);
    if (FReplayStart >= 0) {
      RestoreState(FStarts.At(FReplayStart));
      FHeard = SongPlace{FReplayStart, 0};
      events = events.subspan(FirstEventAt(events, FHeard));
    } else {
      RestartShow();
    }
    Replay(events, place);
    // The state now is the one before the song reaches `place`: a
    // position's start when its row is 0.
    FHeard = place;
    if (place.Row == 0) KeepStart(place, -1, 0);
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

bool TfrmTavik::ContinuesTo(const SongPlace& place) const {
  const std::span<const TTimerEvent> known = FEvents.Known();
  return FExactEvent && *FExactEvent < known.size() && !Reached(known[*FExactEvent].Place, place);
}

bool TfrmTavik::ShowRowStart(const SongPlace& place) {
  // The events as far as the first one at `place`: those before the next
  // row, or where the song ends there, those before `place` and what else
  // is known.
  bool reached = false;
  (void)FEvents.Before(RowAfter(place), reached, FetchEvents());
  if (!reached) (void)FEvents.Before(place, reached, FetchEvents());
  const std::span<const TTimerEvent> events = FEvents.Known();
  const std::size_t target = FirstEventAt(events, place);
  if (!reached || target >= events.size()) return false;

  FPlatform.EnableTimer(false);
  FPlatform.Music().PauseMusic();
  std::size_t from = 0;
  if (ContinuesTo(place)) {
    // The state is the one a show from the start has after that event.
    from = *FExactEvent + 1;
  } else {
    FReplayStart = FStarts.LatestUpTo(place.Order);
    if (FReplayStart >= 0) {
      RestoreState(FStarts.At(FReplayStart));
      FHeard = SongPlace{FReplayStart, 0};
      from = FirstEventAt(events, FHeard);
    } else {
      RestartShow();
    }
  }
  // The first event at `place` included: its frame is the one shown.
  Replay(events.subspan(from, target + 1 - from), place);
  FExactEvent = target;
  // The music stays paused where it was: a resume plays it from the place
  // heard now.
  if (FPlatform.CanDraw()) FScreen->Present();
  FPlatform.EnableTimer(true);
  return true;
}

}  // namespace tavik
