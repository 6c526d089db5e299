// What the show needs of the music: start it (at the song's start or
// anywhere), stop it, and ask once a frame where the listener is in the song;
// for a preview also pause it, move it and swap in a new song. MidasPlayer (platform/sound) plays the
// real module through the sound card, the web page through the browser's
// audio; tests and the capture program say the place themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavik {

// A place in the song: the index into its order list (the order position)
// and the row of the pattern played there (0..63 in the show's own song).
// The place heard, the place a song starts or moves to, the place the mixer
// renders and the place the scenes draw are all of this kind.
struct SongPlace {
  int32_t Order = 0;
  int32_t Row = 0;
  bool operator==(const SongPlace&) const = default;
};

struct TTimerEvent;

class TavikMusic {
 public:
  virtual ~TavikMusic() = default;
  // Loads the module (its path in UTF-8) and starts it looping in the
  // background at order position from.Order, row from.Row (the song's
  // start: {}). Returns only on success: a failure ends the program with
  // "MIDAS error: <message>" on standard output and exit code 3.
  virtual void StartMusic(const std::string& fileName, const SongPlace& from) = 0;
  // Stops playback and closes the library; nothing unless playing.
  virtual void StopMusic() = 0;
  // The place heard now while playing; otherwise the last place heard (the
  // song's start before anything played). Never behind a place it reported
  // before, unless the song was started or moved since.
  [[nodiscard]] virtual SongPlace HeardPlace() = 0;

  // The timer events a show gets at `fps` frames a second from the start of
  // the song until it reaches `until` (that event left out; kCatchUpFps in
  // SongTimeline.h is the rate the show uses): while started the song
  // playing, whatever its file holds now; before, the song in fileName.
  // reached is false when the song ends first or cannot be read
  // (StartMusic reports why).
  [[nodiscard]] virtual std::vector<TTimerEvent> EventsBefore(const std::string& fileName, const SongPlace& until,
                                                              double fps, bool& reached) = 0;

  // While started: silence, the place heard standing where it was.
  virtual void PauseMusic() = 0;
  // While started: plays on from this order position and row (after a
  // pause too), and the place heard follows from there.
  virtual void PlayMusicFrom(const SongPlace& place) = 0;
  // While started: reads fileName as StartMusic does and plays it from
  // `place` in place of the song playing. On failure the song playing goes
  // on and the line StartMusic would have printed ("MIDAS error: ...") is
  // returned; empty on success.
  [[nodiscard]] virtual std::string ReplaceMusic(const std::string& fileName, const SongPlace& place) = 0;
};

}  // namespace tavik
