#include "platform/sound/MidasPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace tavik {

MidasPlayer::MidasPlayer(SoundOptions options) : FSound(options) {}

void MidasPlayer::StartMusic(const std::string& fileName) {
  // Each step's failure ends the program before the next step runs.
  FSound.Startup();
  if (!FSound.Init()) MusicFailed();
  if (!FSound.StartBackgroundPlay()) MusicFailed();
  FMusicModule = FSound.LoadModule(fileName.c_str());
  if (FMusicModule == 0) MusicFailed();
  FMusicPlayHandle = FSound.PlayModule(FMusicModule, true);
  if (FMusicPlayHandle == 0) MusicFailed();
  FMusicPlaying = true;
}

void MidasPlayer::StopMusic() {
  if (!FMusicPlaying) return;
  // Cleared first: a failure below exits, and nothing may stop twice.
  FMusicPlaying = false;
  if (!FSound.StopModule(FMusicPlayHandle)) MusicFailed();
  if (!FSound.FreeModule(FMusicModule)) MusicFailed();
  if (!FSound.StopBackgroundPlay()) MusicFailed();
  if (!FSound.Close()) MusicFailed();
}

THeardPlace MidasPlayer::HeardPlace() {
  if (FMusicPlaying) FSound.GetPlayStatus(FMusicPlayHandle, &FMusicStatus);
  return THeardPlace{FMusicStatus.Position, FMusicStatus.Row, FMusicStatus.MsIntoRow};
}

void MidasPlayer::MusicFailed() {
  std::string line = "MIDAS error: ";
  line += FSound.ErrorMessage(FSound.LastError());
  // The report is exactly one line, whatever the library's text holds.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  FSound.Close();
  std::exit(kMusicFailedExitCode);
}

}  // namespace tavik
