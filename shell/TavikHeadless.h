// A platform without a window or a sound card: frames are presented into a
// buffer in memory and the music is wherever the driver says. The capture
// program, the benchmarks and the tests run the show's life cycle
// (TavikLifeCycle) on it, one timer event at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "music/SongTimeline.h"
#include "showscript/TavikScript.h"
#include "shell/TavikPlatform.h"

namespace tavik {

// The place heard set from outside, one event at a time.
class ScriptedMusic : public TavikMusic {
 public:
  void StartMusic(const std::string& fileName, const SongPlace& from) override;
  void StopMusic() override;
  SongPlace HeardPlace() override;
  // The events of Song before it reaches `until`.
  std::vector<TTimerEvent> EventsBefore(const std::string& fileName, const SongPlace& until, double fps,
                                        bool& reached) override;
  void PauseMusic() override;
  void PlayMusicFrom(const SongPlace& place) override;
  // ReplaceFails when set, else the new file plays.
  std::string ReplaceMusic(const std::string& fileName, const SongPlace& place) override;

  // The place the next HeardPlace reports while playing.
  void SetNext(int32_t position, int32_t row);

  bool Playing = false;
  bool Paused = false;
  // How often the place was asked for while playing.
  int32_t Asked = 0;
  std::string FileName;
  // Every place the song was started or moved to, in order.
  std::vector<SongPlace> PlayedFrom;
  // The song's timer events from its start, as the test has it play.
  std::vector<TTimerEvent> Song;
  std::string ReplaceFails;

 private:
  SongPlace FHeard;
  SongPlace FNext;
};

// Keeps the last presented frame.
class OffscreenTarget : public PresentTarget {
 public:
  int32_t CreateSurface(int32_t width, int32_t height, int32_t bitCount) override;
  bool PresentFrame(const uint32_t* pixels) override;

  // Returned by the next CreateSurface (a non-zero value makes the screen
  // buffer's creation fail with that code).
  int32_t FailWith = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Presents = 0;
  std::vector<uint32_t> Frame;
};

class HeadlessPlatform : public TavikPlatform {
 public:
  bool RunStartMenu(bool& lowMemory) override;
  void ShowLoadingWindow() override {
    LoadingShown = true;
    ++LoadingWindows;
  }
  void SetLoadingMax(int32_t max) override { LoadingMax = max; }
  void StepLoading(std::string_view) override { ++LoadingProgress; }
  void CloseLoadingWindow() override { LoadingShown = false; }
  void ShowMainForm() override { MainFormShown = true; }
  void ReleaseMainForm() override { MainFormShown = false; }
  void SetFullScreen(bool fullScreen) override { FullScreen = fullScreen; }
  void ShowCursor(bool show) override { CursorShown = show; }
  void SetClientSize(int32_t, int32_t) override {}
  int32_t DisplayWidth() const override { return kScreenWidth; }
  int32_t DisplayHeight() const override { return kScreenHeight; }
  int32_t DisplayBitCount() const override { return kScreenBitCount; }
  PresentTarget* DisplayHandle() override { return &Target; }
  void SetCaption(std::string_view text) override { Caption = text; }
  void ShowNotice(std::string_view text) override { Notice = text; }
  void ShowCatchUp(std::string_view label, int32_t done, int32_t) override {
    CatchUpShown = true;
    CatchUpLabel = label;
    if (done > 0) ++CatchUpSteps;
  }
  void EndCatchUp() override { CatchUpShown = false; }
  void ShowStrip(const TTimelineStrip* strip) override {
    Strip = strip != nullptr ? std::optional<TTimelineStrip>(*strip) : std::nullopt;
    ++StripShows;
  }
  bool CanDraw() const override { return Drawable; }
  void EnableTimer(bool enabled) override { TimerEnabled = enabled; }
  // Both kinds of message go to standard error (and are kept).
  void ShowMessage(std::string_view text) override;
  void ShowErrorBox(std::string_view text) override;
  [[noreturn]] void Halt(int32_t exitCode) override;
  TavikMusic& Music() override { return MusicScript; }

  // The start menu's answers.
  bool ChooseLowMemory = false;
  // What Halt does; by default it ends the process. It must not return.
  std::function<void(int32_t)> OnHalt;

  bool FullScreen = false;
  bool CursorShown = true;
  bool LoadingShown = false;
  int32_t LoadingWindows = 0;
  int32_t LoadingMax = 0;
  int32_t LoadingProgress = 0;
  // The catch-up's gauge: shown now, the steps it has made in all, its
  // last label.
  bool CatchUpShown = false;
  int32_t CatchUpSteps = 0;
  std::string CatchUpLabel;
  // The timeline strip as last shown (none: hidden), and how often it was
  // drawn.
  std::optional<TTimelineStrip> Strip;
  int32_t StripShows = 0;
  bool MainFormShown = false;
  bool Drawable = true;
  bool TimerEnabled = false;
  std::vector<std::string> Messages;
  std::string Caption;
  std::string Notice;
  OffscreenTarget Target;
  ScriptedMusic MusicScript;
};

}  // namespace tavik
