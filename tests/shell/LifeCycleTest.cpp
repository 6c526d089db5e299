// The show's life cycle: the form's events in their order whichever front
// end drives them, nothing out of turn, and a halt that ends the program
// where it stands.
#include "shell/TavikLifeCycle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/TavikHeadless.h"
#include "tests/assets/AssetFixtures.h"
#include "tests/shell/ShowFixture.h"

namespace tavik::testing {
namespace {

// The headless platform, writing down what the form asks of it.
class RecordingPlatform : public HeadlessPlatform {
 public:
  // Each call is logged before it is passed on, so the scripted music goes on working underneath.
  // The log is held by reference and must outlive this object.
  class LoggedMusic : public ScriptedMusic {
   public:
    explicit LoggedMusic(std::vector<std::string>& log) : FLog(log) {}
    void StartMusic(const std::string& fileName, const SongPlace& from) override {
      FLog.push_back("music started");
      ScriptedMusic::StartMusic(fileName, from);
    }
    void StopMusic() override {
      FLog.push_back("music stopped");
      ScriptedMusic::StopMusic();
    }

   private:
    std::vector<std::string>& FLog;
  };

  // Throwing takes control out of the event that halted, as the end of the program would, yet lets
  // the test go on and inspect the log. The handler captures this, so the platform has to stay
  // where it was built.
  RecordingPlatform() { OnHalt = [this](int32_t code) { Log.push_back("halt " + std::to_string(code)); throw HaltCalled{code}; }; }

  bool RunStartMenu(bool& lowMemory) override {
    Log.push_back("start menu");
    return HeadlessPlatform::RunStartMenu(lowMemory);
  }
  void ShowLoadingWindow() override { Log.push_back("loading shown"); }
  void CloseLoadingWindow() override { Log.push_back("loading closed"); }
  void ShowMainForm() override { Log.push_back("main form shown"); }
  void ReleaseMainForm() override { Log.push_back("main form released"); }
  void ShowCursor(bool show) override { Log.push_back(show ? "cursor shown" : "cursor hidden"); }
  void EnableTimer(bool enabled) override { Log.push_back(enabled ? "timer on" : "timer off"); }
  // The log has no frame call of its own to record, so this question stands for one: each timer
  // event that reaches the frame routine leaves one "frame" entry.
  bool CanDraw() const override {
    Log.push_back("frame");
    return true;
  }
  TavikMusic& Music() override { return FMusic; }

  // Mutable because CanDraw is const and still logs. It is declared ahead of FMusic, which keeps a
  // reference to it, so it is built first and destroyed last.
  mutable std::vector<std::string> Log;

 private:
  LoggedMusic FMusic{Log};
};

// A folder holding the small fixture archive.
class ArchiveFolder {
 public:
  // The process id keeps test programs running side by side apart. Two of these folders alive in
  // one process would share a path, and the first to go would delete the other's archive. The
  // stream is a temporary, so the archive is flushed and closed before a show can open it.
  ArchiveFolder() {
    FPath = std::filesystem::temp_directory_path() / ("tavik-lifecycle-" + std::to_string(::getpid()));
    std::filesystem::create_directories(FPath);
    const std::vector<uint8_t> archive = BuildArchive();
    std::ofstream(FPath / kArchiveFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  ~ArchiveFolder() { std::filesystem::remove_all(FPath); }
  const std::filesystem::path& Path() const { return FPath; }

 private:
  std::filesystem::path FPath;
};

// The complete log of a show with two timer events before Escape. The comparison is exact, so an
// extra, missing or swapped call fails it.
const std::vector<std::string> kWholeShow = {
    "start menu",      "loading shown", "loading closed", "main form shown", "music started",
    "timer on",        "frame",         "frame",          "cursor shown",    "timer off",
    "music stopped",   "main form released",
};

// A message loop that raises two timer events and Escape, then one more
// timer event if the form is still open.
class ScriptedLoop : public MessageLoop {
 public:
  void RunMessageLoop(MainFormEvents& events) override {
    events.TimerEvent(5);
    events.TimerEvent(5);
    events.KeyDown(kKeyEscape);
    // With the form closed by Escape this event is not raised. If Escape failed to close it, a
    // third "frame" would turn up in the log.
    if (!events.Closed()) events.TimerEvent(5);
  }
};

// One driver calls Start and Finish itself, the other leaves both to Run. Equal logs show that Run
// wraps the same start and finish around the loop it is given.
TEST(LifeCycle, EveryFrontEndSeesTheSameOrder) {
  ArchiveFolder folder;
  const auto eventDriven = [](TavikLifeCycle& show) {
    show.Start();
    show.TimerEvent(5);
    show.TimerEvent(5);
    show.KeyDown(kKeyEscape);
    show.TimerEvent(5);  // the form is closed: no frame
    show.Finish();
  };
  const auto loopOwning = [](TavikLifeCycle& show) {
    ScriptedLoop loop;
    show.Run(loop);
  };
  // The lambdas have different types, so std::function gives the list a common one. Platform and
  // show are made anew for each driver, and each log starts empty.
  for (const auto& drive : {std::function<void(TavikLifeCycle&)>(eventDriven), std::function<void(TavikLifeCycle&)>(loopOwning)}) {
    RecordingPlatform platform;
    TavikLifeCycle show(platform, folder.Path());
    drive(show);
    EXPECT_EQ(platform.Log, kWholeShow);
    EXPECT_EQ(show.Form().Screen(), nullptr) << "the screen buffer went with the form";
  }
}

TEST(LifeCycle, NothingRunsOutOfTurn) {
  ArchiveFolder folder;
  RecordingPlatform platform;
  TavikLifeCycle show(platform, folder.Path());
  // Events before Start must leave no trace, not even a remembered close: Closed stays false and
  // the show below still starts normally.
  show.TimerEvent(5);
  show.KeyDown(kKeyEscape);
  show.Close();
  show.Finish();
  EXPECT_TRUE(platform.Log.empty()) << "nothing before the start";
  EXPECT_FALSE(show.Closed());

  show.Start();
  // The repeated Start and Finish must add nothing to the log. Of the three timer events from here
  // on, only the one before Close gives a frame.
  show.Start();
  show.TimerEvent(5);
  show.Close();  // the close box
  show.TimerEvent(5);
  show.Finish();
  show.Finish();
  show.TimerEvent(5);
  show.KeyDown(kKeyEscape);
  const std::vector<std::string> once = {
      "start menu", "loading shown", "loading closed", "main form shown", "music started", "timer on", "frame",
      "cursor shown", "timer off", "music stopped", "main form released"};
  EXPECT_EQ(platform.Log, once);
}

// A fatal failure halts inside the event that met it; nothing of the life
// cycle follows, not even when the front end goes on to finish.
TEST(LifeCycle, AHaltEndsWhereItStands) {
  ArchiveFolder folder;
  // SurfaceError is the code the window's surface creation fails with, 0 for success. Log and
  // Messages are the whole expected output, with the halt as the last log entry.
  struct Case {
    const char* Name;
    bool NoArchive;
    int32_t SurfaceError;
    std::vector<std::string> Log;
    std::vector<std::string> Messages;
  };
  // The archive is opened while the loading window is up, so that failure leaves no "loading
  // closed". The screen buffer comes after the main form is shown and before the music. Its halt
  // code is 1 whatever the surface reported; the 8 appears only in the messages.
  const Case cases[] = {
      {"no archive", true, 0, {"start menu", "loading shown", "halt 2"},
       {"Resource file (Tavik.res) open error: 2"}},
      {"no screen buffer", false, 8,
       {"start menu", "loading shown", "loading closed", "main form shown", "halt 1"},
       {"Error on creating DIB screen! Error code: 8", "DIB screen create error! Code: 8"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    RecordingPlatform platform;
    platform.Target.FailWith = c.SurfaceError;
    TavikLifeCycle show(platform, c.NoArchive ? folder.Path() / "nowhere" : folder.Path());
    // The surface is created inside Start, so FailWith has to be set before this call.
    EXPECT_THROW(show.Start(), HaltCalled);
    // A front end that carries on regardless: neither call may add a frame, "timer off" or "main
    // form released" after the halt.
    show.TimerEvent(5);
    show.Finish();
    EXPECT_EQ(platform.Log, c.Log);
    EXPECT_EQ(platform.Messages, c.Messages);
    EXPECT_FALSE(show.Running());
  }
}

}  // namespace
}  // namespace tavik::testing
