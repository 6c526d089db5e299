// What the show needs of the music: start it, stop it, and read every frame
// where the listener is in the song. MidasPlayer plays the real module;
// tests and the capture program script the status.
#pragma once

#include <cstdint>
#include <string>

namespace tavik {

// The play status as the sound library reports it. The show reads only the
// order position (first word) and the pattern row (third word).
struct TMusicStatus {
  int32_t Position = 0;  // index into the song's order list
  int32_t Pattern = 0;   // pattern number playing
  int32_t Row = 0;       // row within the pattern, 0..63
  int32_t SyncInfo = 0;
  uint32_t SongLoopCount = 0;
};
static_assert(sizeof(TMusicStatus) == 20);

class TavikMusic {
 public:
  virtual ~TavikMusic() = default;
  // Loads the module and starts it looping in the background. Returns only
  // on success: a failure ends the program with "MIDAS error: <message>" on
  // standard output and exit code 3.
  virtual void StartMusic(const std::string& fileName) = 0;
  // Stops playback and closes the library; nothing unless playing.
  virtual void StopMusic() = 0;
  // Refreshes MusicStatus while playing; otherwise leaves it as it was.
  virtual void UpdateMusicStatus() = 0;
  virtual const TMusicStatus& MusicStatus() const = 0;
};

}  // namespace tavik
