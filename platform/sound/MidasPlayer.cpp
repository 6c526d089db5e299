#include "platform/sound/MidasPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavik {

MidasPlayer::MidasPlayer(SoundOptions options) : sound_(options) {}

void MidasPlayer::StartMusic(const std::string& fileName) {
  // Each step's failure ends the program before the next step runs.
  sound_.Startup();
  if (!sound_.Init()) MusicFailed();
  if (!sound_.StartBackgroundPlay()) MusicFailed();
  musicModule_ = sound_.LoadModule(fileName.c_str());
  if (musicModule_ == 0) MusicFailed();
  musicPlayHandle_ = sound_.PlayModule(musicModule_, true);
  if (musicPlayHandle_ == 0) MusicFailed();
  musicPlaying_ = true;
}

void MidasPlayer::StopMusic() {
  if (!musicPlaying_) return;
  // Cleared first: a failure below exits, and nothing may stop twice.
  musicPlaying_ = false;
  if (!sound_.StopModule(musicPlayHandle_)) MusicFailed();
  if (!sound_.FreeModule(musicModule_)) MusicFailed();
  if (!sound_.StopBackgroundPlay()) MusicFailed();
  if (!sound_.Close()) MusicFailed();
}

void MidasPlayer::UpdateMusicStatus() {
  if (musicPlaying_) sound_.GetPlayStatus(musicPlayHandle_, &musicStatus_);
}

void MidasPlayer::MusicFailed() {
  std::string line = "MIDAS error: ";
  line += sound_.ErrorMessage(sound_.LastError());
  // The report is exactly one line, whatever the library's text holds.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  sound_.Close();
  std::exit(kMusicFailedExitCode);
}

}  // namespace tavik
