// A paused preview's row steps against the capture: each step shows the
// frame tavikcap writes for the first timer event at that row of a show
// played from the beginning, and Space resumes from the row stepped to, with
// the capture's frames after it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/TavikHeadless.h"
#include "shell/TavikLifeCycle.h"
#include "tests/assets/AssetFixtures.h"
#include "tools/capture/ShowCapture.h"

namespace tavik::testing {
namespace {

std::size_t Hash(std::span<const uint32_t> frame) {
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(frame.data()), frame.size() * sizeof(uint32_t)));
}

// The song at fps frames a second, from its start until it is past order
// position lastOrder.
void AppendSong(std::vector<TTimerEvent>& events, double fps, int32_t firstOrder, int32_t lastOrder) {
  for (int64_t k = 1;; ++k) {
    const auto ms = static_cast<int64_t>(static_cast<double>(k) * 1000.0 / fps);
    const auto row = static_cast<int32_t>(ms / kSongRowMs);
    const TTimerEvent event{LagOfFrame(k, fps), {row / kRowsPerPattern, row % kRowsPerPattern}};
    if (event.Place.Order > lastOrder) return;
    if (event.Place.Order >= firstOrder) events.push_back(event);
  }
}

std::size_t FirstAt(const std::vector<TTimerEvent>& events, const SongPlace& place) {
  std::size_t k = 0;
  while (k < events.size() && !Reached(events[k].Place, place)) ++k;
  return k;
}

class RowSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::filesystem::temp_directory_path() / ("tavik-rowsteps-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FDir);
    const std::vector<uint8_t> archive = BuildArchive();
    std::ofstream(FDir / "Tavik.res", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  void TearDown() override { std::filesystem::remove_all(FDir); }
  std::filesystem::path FDir;
};

TEST_F(RowSteps, APausedPreviewStepsToTheFramesTheCaptureWritesAndResumesFromThere) {
  // Slowly up to position 9, then at the display's rate: several timer
  // events a row. Position 11 requests a low-memory decode; 10 and 11 have
  // other scenes, so the first rows of 11 still draw 10's.
  std::vector<TTimerEvent> song;
  AppendSong(song, 12.0, 0, 9);
  AppendSong(song, kCatchUpFps, 10, 12);
  const std::size_t end = FirstAt(song, {12, 8});

  for (const bool lowMemory : {false, true}) {
    SCOPED_TRACE(lowMemory ? "low memory" : "normal");
    capture::ShowCapture capture(capture::CaptureOptions{FDir, lowMemory});
    std::vector<std::size_t> frames;
    for (std::size_t i = 0; i < end; ++i) {
      capture.Run(song[i]);
      frames.push_back(Hash(capture.Frame()));
    }

    HeadlessPlatform platform;
    platform.ChooseLowMemory = lowMemory;
    platform.MusicScript.Song = song;
    TShowOptions options;
    options.From = {11, 0};
    options.Preview = true;
    TavikLifeCycle preview(platform, FDir, options);
    preview.Start();
    const auto run = [&](const TTimerEvent& event) {
      platform.MusicScript.SetNext(event.Place.Order, event.Place.Row);
      preview.TimerEvent(event.Lag);
      preview.Form().Assets().WaitForDecodes();
    };
    std::size_t k = FirstAt(song, {11, 0});
    while (song[k].Place != SongPlace{11, 1}) run(song[k++]);
    run(song[k++]);
    preview.KeyDown(kKeySpace);
    ASSERT_TRUE(preview.Paused());

    struct Step {
      int32_t Key;
      SongPlace To;
    };
    // Forward, back over the position's start, and forward again: the
    // steps forward go on from the state the step before left, the steps
    // back replay from a kept start (from the beginning in low-memory mode).
    const Step steps[] = {{kKeyRight, {11, 2}}, {kKeyRight, {11, 3}}, {kKeyLeft, {11, 2}}, {kKeyLeft, {11, 1}},
                          {kKeyLeft, {11, 0}},  {kKeyLeft, {10, 63}}, {kKeyRight, {11, 0}}, {kKeyRight, {11, 1}},
                          {kKeyRight, {11, 2}}};
    for (const Step& step : steps) {
      SCOPED_TRACE(::testing::Message() << "to " << step.To.Order << ":" << step.To.Row);
      const int32_t presents = platform.Target.Presents;
      preview.KeyDown(step.Key);
      const std::size_t first = FirstAt(song, step.To);
      EXPECT_EQ(platform.Target.Presents, presents + 1);
      ASSERT_EQ(Hash(platform.Target.Frame), frames[first]);
      EXPECT_EQ(preview.Form().Heard(), song[first].Place);
      EXPECT_TRUE(preview.Paused());
      EXPECT_TRUE(platform.MusicScript.Paused);
      EXPECT_NE(platform.Caption.find("position " + std::to_string(step.To.Order) + ", row " +
                                      std::to_string(step.To.Row) + " - "),
                std::string::npos)
          << platform.Caption;
      EXPECT_NE(platform.Caption.find("(paused)"), std::string::npos) << platform.Caption;
    }
    // At 11:2 the scene drawn is 10's, four rows behind: the caption says both.
    const std::string drawn = std::string(" - ") + std::string(script::SceneName(script::CueAt(10, 62)->Scene)) +
                              " (drawn at 10:62; the song's row is " +
                              std::string(script::SceneName(script::CueAt(11, 2)->Scene)) + "'s)";
    EXPECT_NE(platform.Caption.find(drawn), std::string::npos) << platform.Caption;

    // Space resumes from the row stepped to, with the capture's frames.
    preview.KeyDown(kKeySpace);
    ASSERT_FALSE(preview.Paused());
    EXPECT_EQ(platform.MusicScript.PlayedFrom.back(), (SongPlace{11, 2}));
    for (k = FirstAt(song, {11, 2}) + 1; k < end; ++k) {
      run(song[k]);
      ASSERT_EQ(Hash(platform.Target.Frame), frames[k]) << "frame " << k;
    }
    EXPECT_EQ(platform.Notice, "");
    preview.Finish();
  }
}

}  // namespace
}  // namespace tavik::testing
