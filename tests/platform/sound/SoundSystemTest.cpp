// The sound layer's contract for calls in the wrong state: a false or zero
// result, the reason kept, and nothing torn down that is still in use (a
// playing module freed under the audio thread would be read after free).
#include "platform/sound/SoundSystem.h"

#include <gtest/gtest.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/sound/Fixtures.h"

namespace tavik {
namespace {

TEST(SoundSystem, RefusesCallsOutOfOrderAndKeepsTheReason) {
  test::ScratchDir dir;
  const std::string song = dir.Write("song.xm", test::MakeSilentXm({0, 1}, 4, 6, 125)).string();
  SoundSystem sound(SoundOptions{.SilentDevice = true});
  sound.Startup();

  EXPECT_EQ(sound.LoadModule(song.c_str()), 0u);
  EXPECT_EQ(sound.LastError(), SoundError::kNotInitialised);
  EXPECT_FALSE(sound.Close());

  ASSERT_TRUE(sound.Init());
  EXPECT_FALSE(sound.Init());
  EXPECT_EQ(sound.LastError(), SoundError::kAlreadyInitialised);
  ASSERT_TRUE(sound.StartBackgroundPlay());
  EXPECT_FALSE(sound.StartBackgroundPlay());
  EXPECT_EQ(sound.LastError(), SoundError::kBackgroundPlay);

  EXPECT_EQ(sound.PlayModule(7, true), 0u);
  EXPECT_EQ(sound.LastError(), SoundError::kBadModule);
  const ModuleHandle module = sound.LoadModule(song.c_str());
  ASSERT_NE(module, 0u);
  const PlayHandle play = sound.PlayModule(module, true);
  ASSERT_NE(play, 0u);
  EXPECT_EQ(sound.PlayModule(module, true), 0u);
  EXPECT_EQ(sound.LastError(), SoundError::kAlreadyPlaying);
  EXPECT_FALSE(sound.FreeModule(module));
  EXPECT_EQ(sound.LastError(), SoundError::kModuleInUse);
  EXPECT_FALSE(sound.StopModule(play + 1));
  EXPECT_EQ(sound.LastError(), SoundError::kBadPlay);

  SongPlace status;
  EXPECT_TRUE(sound.GetPlayStatus(play, &status));
  ASSERT_TRUE(sound.StopModule(play));
  EXPECT_FALSE(sound.GetPlayStatus(play, &status));  // a stale handle reads nothing
  ASSERT_TRUE(sound.FreeModule(module));
  EXPECT_FALSE(sound.FreeModule(module));
  EXPECT_EQ(sound.LastError(), SoundError::kBadModule);

  ASSERT_TRUE(sound.StopBackgroundPlay());
  EXPECT_FALSE(sound.StopBackgroundPlay());
  EXPECT_TRUE(sound.Close());
  EXPECT_FALSE(sound.Close());
}

TEST(SoundSystem, ErrorTextIsTheLibrarysForTheLastErrorAndFixedOtherwise) {
  test::ScratchDir dir;
  SoundSystem sound(SoundOptions{.SilentDevice = true});
  sound.Startup();
  ASSERT_TRUE(sound.Init());
  const std::string missing = (dir.Path() / "absent.xm").string();
  EXPECT_EQ(sound.LoadModule(missing.c_str()), 0u);
  ASSERT_EQ(sound.LastError(), SoundError::kFileRead);
  EXPECT_NE(std::string(sound.ErrorMessage(SoundError::kFileRead)).find("absent.xm"), std::string::npos);
  EXPECT_STRNE(sound.ErrorMessage(SoundError::kModuleLoad), "");
  EXPECT_STRNE(sound.ErrorMessage(SoundError::kModuleLoad), sound.ErrorMessage(SoundError::kFileRead));
  // Startup forgets the last error.
  sound.Startup();
  EXPECT_EQ(sound.LastError(), SoundError::kNone);
}

// The sound card is pulled out mid-song: the song goes on at its pace on
// the silent device, and nothing is said about it.
TEST(SoundSystem, ARemovedDeviceLeavesTheSongPlayingInStepWithoutAWord) {
  test::ScratchDir dir;
  // 40 orders of 16 rows of 9.8 ms.
  const auto file = dir.Write("song.xm", test::MakeSilentXm(std::vector<uint8_t>(40, 0), 16, 1, 255));
  test::ScopedEnv dummyDriver("SDL_AUDIODRIVER", "dummy");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  SoundSystem sound;
  sound.Startup();
  ASSERT_TRUE(sound.Init());
  ASSERT_FALSE(sound.SilentDevice());
  ASSERT_TRUE(sound.StartBackgroundPlay());
  const PlayHandle play = sound.PlayModule(sound.LoadModule(file.string().c_str()), true);
  ASSERT_NE(play, 0u);
  const auto rowsHeard = [&] {
    SongPlace status;
    EXPECT_TRUE(sound.GetPlayStatus(play, &status));
    return status.Order * 16 + status.Row;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int32_t before = rowsHeard();
  const auto removed = std::chrono::steady_clock::now();
  sound.DeviceRemoved();
  EXPECT_TRUE(sound.SilentDevice());
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const int32_t after = rowsHeard();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - removed).count();
  EXPECT_TRUE(sound.StopModule(play));
  EXPECT_TRUE(sound.StopBackgroundPlay());
  EXPECT_TRUE(sound.Close());
  EXPECT_EQ(sound.LastError(), SoundError::kNone);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // About 102 rows a second. The bounds allow for the device's buffer and
  // a busy machine, not for a clock that stopped or raced.
  const double expected = seconds * 255.0 / 2.5;
  EXPECT_GT(after - before, expected * 0.8);
  EXPECT_LT(after - before, expected * 1.2);
}

#ifdef __linux__
// A busy machine must not keep the audio thread from the processor: where
// this process may take real-time scheduling (root, or a real-time limit),
// the thread that renders the sound, the device's or the silent one, has
// it; where not, it plays on without.
TEST(SoundSystem, TheAudioThreadIsRealTimeWhereTheSystemAllows) {
  bool allowed = false;
  std::thread probe([&allowed] {
    sched_param param{};
    param.sched_priority = 1;
    allowed = sched_setscheduler(0, SCHED_RR, &param) == 0;
  });
  probe.join();
  test::ScratchDir dir;
  const auto file = dir.Write("song.xm", test::MakeSilentXm({0, 1}, 16, 6, 125));
  test::ScopedEnv dummyDriver("SDL_AUDIODRIVER", "dummy");
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent device" : "SDL's dummy device");
    SoundSystem sound(SoundOptions{.SilentDevice = silent});
    sound.Startup();
    ASSERT_TRUE(sound.Init());
    ASSERT_EQ(sound.SilentDevice(), silent);
    ASSERT_TRUE(sound.StartBackgroundPlay());
    const PlayHandle play = sound.PlayModule(sound.LoadModule(file.string().c_str()), true);
    ASSERT_NE(play, 0u);
    // The first buffer is rendered within a buffer's time; a busy machine
    // gets many times that.
    for (int i = 0; i < 200 && sound.RealTimeAudio() != allowed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sound.RealTimeAudio(), allowed);
    EXPECT_TRUE(sound.Close());
  }
}
#endif

}  // namespace
}  // namespace tavik
