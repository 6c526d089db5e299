// MidasPlayer on the real sound layer: the SDL dummy audio driver (set by
// the test environment) and the silent device, with a silent XM module.
#include "platform/sound/MidasPlayer.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/sound/Fixtures.h"

namespace tavik {
namespace {

using test::MakeSilentXm;
using test::ScopedEnv;
using test::ScratchDir;

TEST(MidasPlayer, StopAndAskBeforeStartDoNothing) {
  MidasPlayer player;
  EXPECT_EQ(player.HeardPlace(), SongPlace{});
  player.StopMusic();
  player.StopMusic();
  EXPECT_FALSE(player.MusicPlaying());
  EXPECT_EQ(player.MusicStatus(), SongPlace{});
}

struct DeviceCase {
  const char* Name;
  bool ForceSilent;
};

class MidasPlayerDevice : public ::testing::TestWithParam<DeviceCase> {};

// Three orders of 16 rows at speed 1 and 255 BPM: 9.8 ms a row, 157 ms an
// order, the whole song in 0.47 s, so a loop is seen quickly. The status is
// read every 2 ms; a reading held up for longer than an order (a busy
// machine) would skip the last order and see a jump back that is not the
// loop, hence orders this long. Orders play patterns 2, 0, 1 so that
// position and pattern differ.
TEST_P(MidasPlayerDevice, PlaysInALoopFromTheHeardPositionAndStopsOnce) {
  const std::vector<uint8_t> patternOfOrder = {2, 0, 1};
  constexpr int32_t kRows = 16;
  ScratchDir dir;
  const auto file = dir.Write("song.xm", MakeSilentXm(patternOfOrder, kRows, 1, 255));

  // SDL's dummy driver plays in real time without a sound card.
  ScopedEnv dummyDriver("SDL_AUDIODRIVER", "dummy");
  MidasPlayer player(SoundOptions{.SilentDevice = GetParam().ForceSilent});
  player.StartMusic(file.string(), {});
  ASSERT_TRUE(player.MusicPlaying());
  EXPECT_NE(player.MusicModule(), 0u);
  EXPECT_NE(player.MusicPlayHandle(), 0u);
  // The dummy driver is a device like any other; only the option (or a
  // machine without audio) selects the silent one.
  EXPECT_EQ(player.Sound().SilentDevice(), GetParam().ForceSilent);

  // Follow the song until it has reached its last order and come back to
  // the first. The limit is generous: it only bounds a broken player.
  bool sawLast = false;
  bool looped = false;
  SongPlace previous = player.MusicStatus();
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!looped && std::chrono::steady_clock::now() < giveUp) {
    const SongPlace place = player.HeardPlace();
    const SongPlace s = player.MusicStatus();
    ASSERT_EQ(place, s);
    ASSERT_GE(s.Order, 0);
    ASSERT_LT(s.Order, 3);
    ASSERT_GE(s.Row, 0);
    ASSERT_LT(s.Row, kRows);
    const bool forward = s.Order > previous.Order ||
                         (s.Order == previous.Order && s.Row >= previous.Row);
    if (!forward) {
      // The only way back is the loop, from the last order to the first.
      ASSERT_TRUE(previous.Order == 2 && s.Order == 0)
          << previous.Order << ":" << previous.Row << " -> " << s.Order << ":" << s.Row;
      looped = sawLast;
    }
    sawLast = sawLast || s.Order == 2;
    previous = s;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(sawLast);
  EXPECT_TRUE(looped);

  player.StopMusic();
  EXPECT_FALSE(player.MusicPlaying());
  const SongPlace stopped = player.MusicStatus();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(player.HeardPlace(), stopped);
  EXPECT_EQ(player.MusicStatus(), stopped);
  player.StopMusic();
  EXPECT_FALSE(player.MusicPlaying());
}

INSTANTIATE_TEST_SUITE_P(Devices, MidasPlayerDevice,
                         ::testing::Values(DeviceCase{"SdlDevice", false}, DeviceCase{"SilentDevice", true}),
                         [](const auto& test) { return std::string(test.param.Name); });

// A machine without sound: no audio driver starts, and the song still plays
// in real time on the silent device.
TEST(MidasPlayer, FallsBackToTheSilentDeviceWhenNoAudioDriverStarts) {
  ScratchDir dir;
  const auto file = dir.Write("song.xm", MakeSilentXm({0, 1}, 4, 1, 255));
  MidasPlayer player;
  {
    ScopedEnv noDriver("SDL_AUDIODRIVER", "tavik-no-such-driver");
    player.StartMusic(file.string(), {});
  }
  EXPECT_TRUE(player.Sound().SilentDevice());
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (player.HeardPlace().Order == 0 && std::chrono::steady_clock::now() < giveUp) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(player.HeardPlace().Order, 1);
  player.StopMusic();
}

// A show moves in the song playing: once it has started, the events to a
// place are that song's, whatever its file on disk holds now (a broken
// write, another song not yet read).
TEST(MidasPlayer, EventsToAPlaceAreThoseOfTheSongPlaying) {
  ScratchDir dir;
  const auto file = dir.Write("song.xm", MakeSilentXm({0, 1, 0}, 16, 6, 125));
  MidasPlayer player;
  bool reached = false;
  const std::vector<TTimerEvent> before = player.EventsBefore(file.string(), {2, 0}, 60.0, reached);
  ASSERT_TRUE(reached);
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(before.back().Place.Order, 1);
  player.StartMusic(file.string(), {1, 0});
  dir.Write("song.xm", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'n', 'g'});
  EXPECT_EQ(player.EventsBefore(file.string(), {2, 0}, 60.0, reached), before);
  EXPECT_TRUE(reached);
  player.StopMusic();
  // Stopped, the file counts again.
  EXPECT_TRUE(player.EventsBefore(file.string(), {2, 0}, 60.0, reached).empty());
  EXPECT_FALSE(reached);
}

// Runs a shell command (the start helper) and collects what it writes to
// its standard output.
struct HelperRun {
  int Status = -1;
  std::string Output;
};

HelperRun RunHelper(const std::string& command) {
  HelperRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 256> chunk{};
  size_t got = 0;
  while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) run.Output.append(chunk.data(), got);
  run.Status = pclose(pipe);
  return run;
}

// A machine without a sound card, with SDL on its ALSA driver: the open
// fails, the silent device takes over, and libasound's account of the
// missing card does not reach the viewer's terminal.
TEST(MidasPlayer, AlsaWithoutASoundCardFallsBackWithoutAWord) {
  if (std::filesystem::exists("/dev/snd")) {
    GTEST_SKIP() << "this machine has sound devices: ALSA would open one";
  }
  ScratchDir dir;
  const auto file = dir.Write("song.xm", MakeSilentXm({0}, 4, 6, 125));
  const HelperRun run = RunHelper("SDL_AUDIODRIVER=alsa " TAVIK_TEST_RUN "'" MUSIC_START_HELPER "' '" +
                                  file.string() + "' sdl 2>&1");
  ASSERT_TRUE(WIFEXITED(run.Status)) << run.Output;
  EXPECT_EQ(WEXITSTATUS(run.Status), 0) << run.Output;
  EXPECT_EQ(run.Output, "started on the silent device\n");
}

// The failure path ends the process, so it runs in a helper program in a
// fresh folder: StartMusic with a bare file name, as the show calls it.
struct Failure {
  const char* Name;
  const char* File;        // passed to StartMusic
  bool WriteGarbage;       // create the file with bytes that are no module
  const char* DeviceArg;   // "silent" or "sdl"
  const char* MustMention; // part of the reason, or ""
};

class MidasPlayerFailure : public ::testing::TestWithParam<Failure> {};

TEST_P(MidasPlayerFailure, WritesOneErrorLineAndExitsWithCode3) {
  const Failure& f = GetParam();
  ScratchDir dir;
  if (f.WriteGarbage) dir.Write(f.File, std::vector<uint8_t>(300, 0x5A));
  const HelperRun run = RunHelper("cd '" + dir.Path().string() + "' && SDL_AUDIODRIVER=dummy " TAVIK_TEST_RUN "'" MUSIC_START_HELPER
                                  "' " + f.File + " " + f.DeviceArg + " 2>/dev/null");
  const std::string& out = run.Output;
  ASSERT_TRUE(WIFEXITED(run.Status)) << out;
  EXPECT_EQ(WEXITSTATUS(run.Status), 3) << out;
  const std::string prefix = "MIDAS error: ";
  ASSERT_EQ(out.rfind(prefix, 0), 0u) << out;
  EXPECT_GT(out.size(), prefix.size() + 1) << "no reason given: " << out;
  EXPECT_EQ(out.find('\n'), out.size() - 1) << "not exactly one line: " << out;
  EXPECT_NE(out.find(f.MustMention), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MidasPlayerFailure,
    ::testing::Values(Failure{"MissingOnSdlDevice", "missing.xm", false, "sdl", "missing.xm"},
                      Failure{"MissingOnSilentDevice", "missing.xm", false, "silent", "missing.xm"},
                      Failure{"NotAModule", "garbage.xm", true, "sdl", ""}),
    [](const auto& test) { return std::string(test.param.Name); });

}  // namespace
}  // namespace tavik
