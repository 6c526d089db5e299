// TavikSeek: moving the show to a place in its song as a show played from the
// start would be there.
//
// What a frame shows depends on the frames before it only through a small
// state (the clock, the time marks, the decodes, the object's angle), since
// every frame draws the whole screen. So a place is reached by replaying,
// without presenting, the timer events a show gets before the song is there,
// from the latest state kept at an order position's start on the way (or
// from the show's start when none is); a position's start whose state is
// kept is reached at once. The form (TavikMain) keeps the states as the song
// passes each position and does the replay; this unit holds the kept states
// and works out where a replay starts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "music/SongTimeline.h"
#include "showscript/TavikScript.h"

namespace tavik {

// The show's state at the start of each order position it has passed, by
// position: the first time it passed it, whether played or replayed.
template <typename State>
class TKeptStarts {
 public:
  explicit TKeptStarts(int32_t positions) : FPositions(positions) {}

  [[nodiscard]] bool Kept(int32_t order) const {
    return order >= 0 && static_cast<std::size_t>(order) < FStarts.size() &&
           FStarts[static_cast<std::size_t>(order)].has_value();
  }
  // Keeps `state` as position order's start unless one is kept already.
  void Keep(int32_t order, const State& state) {
    if (order < 0 || order >= FPositions) return;
    if (FStarts.empty()) FStarts.resize(static_cast<std::size_t>(FPositions));
    std::optional<State>& start = FStarts[static_cast<std::size_t>(order)];
    if (!start) start = state;
  }
  // The state kept at position order's start; Kept(order) must hold.
  [[nodiscard]] const State& At(int32_t order) const { return *FStarts[static_cast<std::size_t>(order)]; }
  // The latest position at or before order whose start is kept; -1: none.
  [[nodiscard]] int32_t LatestUpTo(int32_t order) const {
    for (int32_t k = std::min<int32_t>(order, static_cast<int32_t>(FStarts.size()) - 1); k >= 0; --k) {
      if (Kept(k)) return k;
    }
    return -1;
  }
  // Forgets them all: they were of another song.
  void Forget() { FStarts.clear(); }

 private:
  int32_t FPositions;
  std::vector<std::optional<State>> FStarts;
};

// The place one row after or before `place` in a song of kRowsPerPattern
// rows a position, within the show's positions (0 to kFinalPosition - 1):
// the show's start and its last row stay where they are.
[[nodiscard]] SongPlace RowAfter(const SongPlace& place);
[[nodiscard]] SongPlace RowBefore(const SongPlace& place);

// The index of the first event at which the song has reached `place`:
// where a replay from that place's kept state picks the events up.
[[nodiscard]] std::size_t FirstEventAt(std::span<const TTimerEvent> events, const SongPlace& place);

// The song's timer events at the catch-up rate, as far as they have been
// worked out. The music renders the song from its start to find them, which
// takes longer than replaying the frames of a position or two, so they are
// asked for once, further than the first move needs: two positions on, so
// that the next steps forward find them here, and the whole show once a move
// goes past those.
class TCatchUpEvents {
 public:
  // Asks the music for the events before `until`; reached false when the
  // song ends first.
  using Fetch = std::function<std::vector<TTimerEvent>(const SongPlace& until, bool& reached)>;

  // The events before `place` (valid until the next call or Forget);
  // reached false, and none, when the song ends before it.
  [[nodiscard]] std::span<const TTimerEvent> Before(const SongPlace& place, bool& reached, const Fetch& fetch);
  // Every event worked out so far, from the song's start: those Before
  // returned and perhaps more (valid until the next call or Forget).
  [[nodiscard]] std::span<const TTimerEvent> Known() const {
    return FKnown ? std::span<const TTimerEvent>(FEvents) : std::span<const TTimerEvent>();
  }
  // Forgets them: they were of another song.
  void Forget() { FKnown = false; }

 private:
  std::vector<TTimerEvent> FEvents;
  // FEvents are those before FUntil, which the song reaches.
  SongPlace FUntil;
  bool FKnown = false;
};

}  // namespace tavik
