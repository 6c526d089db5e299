#include "shell/TavikHeadless.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace tavik {

void ScriptedMusic::StartMusic(const std::string& fileName) {
  FileName = fileName;
  Playing = true;
}

void ScriptedMusic::StopMusic() { Playing = false; }

THeardPlace ScriptedMusic::HeardPlace() {
  if (Playing) {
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
  std::fflush(stdout);
  std::exit(exitCode);
}

}  // namespace tavik
