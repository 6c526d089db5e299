#include "platform/sound/MidasPlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "music/ModuleSong.h"

namespace tavik {

MidasPlayer::MidasPlayer(SoundOptions options) : FSound(options) {}

void MidasPlayer::StartMusic(const std::string& fileName, const SongPlace& from) {
  // Each step's failure ends the program before the next step runs.
  FSound.Startup();
  if (!FSound.Init()) MusicFailed();
  if (!FSound.StartBackgroundPlay()) MusicFailed();
  FMusicModule = FSound.LoadModule(fileName.c_str());
  if (FMusicModule == 0) MusicFailed();
  FMusicPlayHandle = FSound.PlayModule(FMusicModule, true, from.Order, from.Row);
  if (FMusicPlayHandle == 0) MusicFailed();
  FMusicStatus = from;
  FMusicPlaying = true;
  FMusicPaused = false;
}

void MidasPlayer::StopMusic() {
  if (!FMusicPlaying) return;
  // Cleared first: a failure below exits, and nothing may stop twice.
  FMusicPlaying = false;
  // A paused song has no current play, so stopping it again would be refused and end the program.
  // The module is freed only afterwards, as the layer refuses to free one in play.
  if (!FMusicPaused && !FSound.StopModule(FMusicPlayHandle)) MusicFailed();
  if (!FSound.FreeModule(FMusicModule)) MusicFailed();
  if (!FSound.StopBackgroundPlay()) MusicFailed();
  if (!FSound.Close()) MusicFailed();
}

SongPlace MidasPlayer::HeardPlace() {
  if (FMusicPlaying && !FMusicPaused) FSound.GetPlayStatus(FMusicPlayHandle, &FMusicStatus);
  return FMusicStatus;
}

std::vector<TTimerEvent> MidasPlayer::EventsBefore(const std::string& fileName, const SongPlace& until, double fps,
                                                  bool& reached) {
  reached = false;
  // The song playing is the one the show moves in, whatever the file
  // holds now.
  if (FMusicPlaying) return ModuleEventsBefore(FSound.ModuleBytes(FMusicModule), until, fps, reached);
  // The name is UTF-8, as the sound layer's own reads take it.
  const std::u8string_view name(reinterpret_cast<const char8_t*>(fileName.data()), fileName.size());
  std::ifstream file(std::filesystem::path(name), std::ios::binary);
  if (!file) return {};
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ModuleEventsBefore(std::as_bytes(std::span(bytes)), until, fps, reached);
}

void MidasPlayer::PauseMusic() {
  if (!FMusicPlaying || FMusicPaused) return;
  // Read before the stop, after which the layer refuses this handle.
  FSound.GetPlayStatus(FMusicPlayHandle, &FMusicStatus);
  if (!FSound.StopModule(FMusicPlayHandle)) MusicFailed();
  FMusicPaused = true;
}

void MidasPlayer::PlayMusicFrom(const SongPlace& place) {
  if (!FMusicPlaying) return;
  if (!FMusicPaused && !FSound.StopModule(FMusicPlayHandle)) MusicFailed();
  FMusicPaused = true;
  FMusicPlayHandle = FSound.PlayModule(FMusicModule, true, place.Order, place.Row);
  if (FMusicPlayHandle == 0) MusicFailed();
  FMusicPaused = false;
  FMusicStatus = place;
}

std::string MidasPlayer::ReplaceMusic(const std::string& fileName, const SongPlace& place) {
  if (!FMusicPlaying) return {};
  const ModuleHandle next = FSound.LoadModule(fileName.c_str());
  if (next == 0) return ErrorLine();
  if (!FMusicPaused && !FSound.StopModule(FMusicPlayHandle)) MusicFailed();
  const PlayHandle play = FSound.PlayModule(next, true, place.Order, place.Row);
  if (play == 0) {
    // The new song would not start: the old one plays on where it was.
    std::string line = ErrorLine();
    if (!FSound.FreeModule(next)) MusicFailed();
    FMusicPaused = true;
    PlayMusicFrom(FMusicStatus);
    return line;
  }
  if (!FSound.FreeModule(FMusicModule)) MusicFailed();
  FMusicModule = next;
  FMusicPlayHandle = play;
  FMusicPaused = false;
  FMusicStatus = place;
  return {};
}

std::string MidasPlayer::ErrorLine() const {
  std::string line = "MIDAS error: ";
  line += FSound.ErrorMessage(FSound.LastError());
  // The report is exactly one line, whatever the library's text holds.
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return line;
}

void MidasPlayer::MusicFailed() {
  // Built before Close, which can record an error of its own.
  std::string line = ErrorLine();
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
  // std::exit does not destroy objects on the stack, so the layer is closed by hand.
  FSound.Close();
  std::exit(kMusicFailedExitCode);
}

}  // namespace tavik
