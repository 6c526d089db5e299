// The sound layer's contract for calls in the wrong state: a false or zero
// result, the reason kept, and nothing torn down that is still in use (a
// playing module freed under the audio thread would be read after free).
#include "platform/sound/SoundSystem.h"

#include <gtest/gtest.h>

#include <string>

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

  TMusicStatus status;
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

}  // namespace
}  // namespace tavik
