// What the show needs of the music: start it, stop it, and ask once a frame
// where the listener is in the song. MidasPlayer (platform/sound) plays the
// real module through the sound card, the web page through the browser's
// audio; tests and the capture program say the place themselves.
#pragma once

#include <cstdint>
#include <string>

namespace tavik {

// Where the listener is in the song: the order position, the pattern row
// (0..63 in the show's own song), and how long that row has been heard.
struct THeardPlace {
  int32_t Order = 0;
  int32_t Row = 0;
  int32_t MsIntoRow = 0;
  bool operator==(const THeardPlace&) const = default;
};

class TavikMusic {
 public:
  virtual ~TavikMusic() = default;
  // Loads the module (its path in UTF-8) and starts it looping in the
  // background. Returns only on success: a failure ends the program with
  // "MIDAS error: <message>" on standard output and exit code 3.
  virtual void StartMusic(const std::string& fileName) = 0;
  // Stops playback and closes the library; nothing unless playing.
  virtual void StopMusic() = 0;
  // The place heard now while playing; otherwise the last place heard (the
  // song's start before anything played).
  [[nodiscard]] virtual THeardPlace HeardPlace() = 0;
};

}  // namespace tavik
