/*
 * Answers the show from values its driver sets beforehand and records the calls in plain members
 * to be read back. SetNext only stages a place; HeardPlace takes it over. CreateSurface has to
 * succeed before PresentFrame, since it gives Frame the size that is copied.
 */
#include "shell/TavikHeadless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tavik {

void ScriptedMusic::StartMusic(const std::string& fileName, const SongPlace& from) {
  FileName = fileName;
  Playing = true;
  Paused = false;
  PlayedFrom.push_back(from);
}

void ScriptedMusic::StopMusic() { Playing = false; }

// An empty result is ambiguous without reached: true means the first event already meets until,
// false that no event in Song does.
std::vector<TTimerEvent> ScriptedMusic::EventsBefore(const std::string&, const SongPlace& until, double,
                                                     bool& reached) {
  const auto at = std::find_if(Song.begin(), Song.end(),
                               [&until](const TTimerEvent& e) { return Reached(e.Place, until); });
  reached = at != Song.end();
  return reached ? std::vector<TTimerEvent>(Song.begin(), at) : std::vector<TTimerEvent>{};
}

void ScriptedMusic::PauseMusic() {
  if (Playing) Paused = true;
}

void ScriptedMusic::PlayMusicFrom(const SongPlace& place) {
  if (!Playing) return;
  Paused = false;
  PlayedFrom.push_back(place);
}

// Failure changes nothing; success leaves Playing and Paused alone, so a paused song stays paused.
std::string ScriptedMusic::ReplaceMusic(const std::string& fileName, const SongPlace& place) {
  if (!ReplaceFails.empty()) return ReplaceFails;
  FileName = fileName;
  PlayedFrom.push_back(place);
  return {};
}

// While paused or stopped the last place is repeated, and a SetNext made then shows once play
// resumes.
SongPlace ScriptedMusic::HeardPlace() {
  if (Playing && !Paused) {
    ++Asked;
    FHeard = FNext;
  }
  return FHeard;
}

void ScriptedMusic::SetNext(int32_t position, int32_t row) {
  FNext.Order = position;
  FNext.Row = row;
}

int32_t OffscreenTarget::CreateSurface(int32_t width, int32_t height, int32_t) {
  if (FailWith != 0) return FailWith;
  Width = width;
  Height = height;
  Frame.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  return 0;
}

bool OffscreenTarget::PresentFrame(const uint32_t* pixels) {
  std::copy(pixels, pixels + Frame.size(), Frame.begin());
  ++Presents;
  return true;
}

bool HeadlessPlatform::RunStartMenu(bool& lowMemory) {
  lowMemory = ChooseLowMemory;
  return false;
}

void HeadlessPlatform::ShowMessage(std::string_view text) {
  Messages.emplace_back(text);
  std::cerr << text << '\n';
}

void HeadlessPlatform::ShowErrorBox(std::string_view text) {
  Messages.emplace_back(text);
  std::cerr << text << '\n';
}

void HeadlessPlatform::Halt(int32_t exitCode) {
  if (OnHalt) OnHalt(exitCode);
  // Should OnHalt be unset or return, the process still ends here, which keeps the noreturn
  // promise.
  std::fflush(stdout);
  std::exit(exitCode);
}

}  // namespace tavik
