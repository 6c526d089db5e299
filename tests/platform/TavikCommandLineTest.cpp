// The show's command line, as a table of argument lists and what each must
// come to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/TavikCommandLine.h"

namespace tavik {
namespace {

using TAction = TavikCommandLine::TAction;

TEST(TavikCommandLine, ArgumentTable) {
  struct Case {
    std::vector<const char*> Args;
    TAction Action;
    std::optional<bool> FullScreen;
    std::optional<bool> LowMemory;
    std::string Dir;
    std::string Mistake;  // a part of the message
  };
  const std::optional<bool> none;
  const Case cases[] = {
      {{}, TAction::Run, none, none, "", ""},
      {{"--window", "--low-memory"}, TAction::Run, false, true, "", ""},
      {{"--normal-memory", "--fullscreen"}, TAction::Run, true, false, "", ""},
      {{"--window"}, TAction::Run, false, none, "", ""},
      {{"--low-memory"}, TAction::Run, none, true, "", ""},
      {{"--window", "--window"}, TAction::Run, false, none, "", ""},
      {{"--dir", "show"}, TAction::Run, none, none, "show", ""},
      {{"--dir=/srv/my show", "--fullscreen"}, TAction::Run, true, none, "/srv/my show", ""},
      {{"--dir", "--window"}, TAction::Run, none, none, "--window", ""},  // a folder may be named so
      {{"--help"}, TAction::Help, none, none, "", ""},
      {{"-h"}, TAction::Help, none, none, "", ""},
      {{"--version"}, TAction::Version, none, none, "", ""},
      {{"--window", "--help", "--bogus"}, TAction::Help, none, none, "", ""},
      {{"--bogus", "--help"}, TAction::Mistake, none, none, "", "unknown option '--bogus'"},
      {{"-w"}, TAction::Mistake, none, none, "", "unknown option '-w'"},
      {{"Tavik.res"}, TAction::Mistake, none, none, "", "unexpected argument 'Tavik.res'"},
      {{"--window", "--fullscreen"}, TAction::Mistake, none, none, "", "--window and --fullscreen contradict"},
      {{"--low-memory", "--normal-memory"}, TAction::Mistake, none, none, "", "contradict each other"},
      {{"--dir"}, TAction::Mistake, none, none, "", "--dir needs a folder"},
      {{"--dir="}, TAction::Mistake, none, none, "", "--dir needs a folder"},
      {{"--dir", "a", "--dir", "b"}, TAction::Mistake, none, none, "", "--dir given twice"},
      {{"--low-memory=yes"}, TAction::Mistake, none, none, "", "unknown option"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* a : c.Args) name += std::string(" ") + a;
    SCOPED_TRACE("tavik" + name);
    const TavikCommandLine line = ParseCommandLine(c.Args);
    EXPECT_EQ(line.Action, c.Action);
    if (c.Action == TAction::Mistake) {
      EXPECT_THAT(line.Mistake, ::testing::HasSubstr(c.Mistake));
      EXPECT_EQ(line.Mistake.find('\n'), std::string::npos) << "one line";
      continue;
    }
    if (c.Action != TAction::Run) continue;
    EXPECT_EQ(line.Answers.FullScreen, c.FullScreen);
    EXPECT_EQ(line.Answers.LowMemory, c.LowMemory);
    EXPECT_EQ(line.Answers.Any(), c.FullScreen.has_value() || c.LowMemory.has_value());
    EXPECT_EQ(line.DataDir.string(), c.Dir);
  }
}

TEST(TavikCommandLine, UsageAndVersion) {
  EXPECT_THAT(std::string(TavikUsage()), ::testing::StartsWith("usage: tavik [--window | --fullscreen]"));
  EXPECT_THAT(TavikHelp(), ::testing::StartsWith(std::string(TavikUsage())));
  for (const char* option : {"--window ", "--fullscreen ", "--low-memory ", "--normal-memory ", "--dir DIR ",
                             "--help ", "--version "}) {
    EXPECT_THAT(TavikHelp(), ::testing::HasSubstr("\n  " + std::string(option))) << "explained";
  }
  EXPECT_THAT(TavikVersionLine(), ::testing::MatchesRegex("tavik [0-9]+\\.[0-9]+\\.[0-9]+"));
}

}  // namespace
}  // namespace tavik
