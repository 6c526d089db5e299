// The show's music: the song module played in a loop by our sound layer,
// with the listener's place in it read once per frame; paused, moved and
// swapped for a new song by a preview.
//
// Any failure of the sound layer while starting or stopping ends the program
// at once: one line "MIDAS error: <reason>" on standard output, the layer
// closed, exit code 3.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "music/SongTimeline.h"
#include "music/TavikMusic.h"
#include "platform/sound/SoundSystem.h"

namespace tavik {

inline constexpr int kMusicFailedExitCode = 3;

class MidasPlayer : public TavikMusic {
 public:
  explicit MidasPlayer(SoundOptions options = {});
  ~MidasPlayer() override = default;

  void StartMusic(const std::string& fileName, const SongPlace& from) override;
  void StopMusic() override;
  // Refreshes the sound layer's status while playing; the status keeps its
  // last contents otherwise (and while paused).
  SongPlace HeardPlace() override;
  std::vector<TTimerEvent> EventsBefore(const std::string& fileName, const SongPlace& until, double fps,
                                        bool& reached) override;
  void PauseMusic() override;
  void PlayMusicFrom(const SongPlace& place) override;
  std::string ReplaceMusic(const std::string& fileName, const SongPlace& place) override;

  // The sound layer's last report, as HeardPlace left it.
  [[nodiscard]] const SongPlace& MusicStatus() const { return FMusicStatus; }

  [[nodiscard]] bool MusicPlaying() const { return FMusicPlaying; }
  [[nodiscard]] ModuleHandle MusicModule() const { return FMusicModule; }
  [[nodiscard]] PlayHandle MusicPlayHandle() const { return FMusicPlayHandle; }
  // For checks and diagnostics: the sound layer underneath.
  [[nodiscard]] const SoundSystem& Sound() const { return FSound; }

 private:
  [[noreturn]] void MusicFailed();
  // "MIDAS error: <the sound layer's last error>", on one line.
  [[nodiscard]] std::string ErrorLine() const;

  SoundSystem FSound;
  bool FMusicPlaying = false;
  bool FMusicPaused = false;  // the play is stopped, the module kept
  ModuleHandle FMusicModule = 0;
  PlayHandle FMusicPlayHandle = 0;
  SongPlace FMusicStatus;
};

}  // namespace tavik
