// The show's music: the song module played in a loop by our sound layer,
// with the listener's place in it read once per frame.
//
// Any failure of the sound layer while starting or stopping ends the program
// at once: one line "MIDAS error: <reason>" on standard output, the layer
// closed, exit code 3.
#pragma once

#include <cstdint>
#include <string>

#include "music/TavikMusic.h"
#include "platform/sound/SoundSystem.h"

namespace tavik {

inline constexpr int kMusicFailedExitCode = 3;

class MidasPlayer : public TavikMusic {
 public:
  explicit MidasPlayer(SoundOptions options = {});
  ~MidasPlayer() override = default;

  void StartMusic(const std::string& fileName) override;
  void StopMusic() override;
  void UpdateMusicStatus() override;
  const TMusicStatus& MusicStatus() const override { return musicStatus_; }

  [[nodiscard]] bool MusicPlaying() const { return musicPlaying_; }
  [[nodiscard]] ModuleHandle MusicModule() const { return musicModule_; }
  [[nodiscard]] PlayHandle MusicPlayHandle() const { return musicPlayHandle_; }
  // For checks and diagnostics: the sound layer underneath.
  [[nodiscard]] const SoundSystem& Sound() const { return sound_; }

 private:
  [[noreturn]] void MusicFailed();

  SoundSystem sound_;
  bool musicPlaying_ = false;
  ModuleHandle musicModule_ = 0;
  PlayHandle musicPlayHandle_ = 0;
  TMusicStatus musicStatus_;
};

}  // namespace tavik
