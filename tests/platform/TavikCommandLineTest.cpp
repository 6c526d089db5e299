// The show's command line, as a table of argument lists and what each must
// come to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "platform/TavikCommandLine.h"

namespace tavik {
namespace {

using TAction = TavikCommandLine::TAction;

// Each row is parsed by itself and then checked as far as its action allows: a mistake by its
// message, a run by its answers and folder, help and version by the action alone.
TEST(TavikCommandLine, ArgumentTable) {
  struct Case {
    std::vector<const char*> Args;
    TAction Action;
    // Three states: true or false when an option answered the question, empty when the command
    // line left it open. Expecting false where nothing was given would hide the difference.
    std::optional<bool> FullScreen;
    std::optional<bool> LowMemory;
    std::string Dir;
    std::string Mistake;  // a part of the message
  };
  const std::optional<bool> none;
  // Rows that differ only in order pin the left-to-right reading: --help before --bogus gives
  // Help, --bogus before --help gives Mistake. Repeating --window is harmless, whereas a second
  // --dir is refused.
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
      {{"--dir", "D\xC3\xA9mo \xE2\x98\x83"}, TAction::Run, none, none, "D\xC3\xA9mo \xE2\x98\x83", ""},  // UTF-8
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
    // Names the failing row as it would be typed, since all rows share the same expectations
    // below; the row without arguments reads just "tavik".
    SCOPED_TRACE("tavik" + name);
    const TavikCommandLine line = ParseCommandLine(c.Args);
    EXPECT_EQ(line.Action, c.Action);
    if (c.Action == TAction::Mistake) {
      // Only a part is compared, so a row fixes the words that matter, such as the offending
      // option, and leaves the rest of the message free.
      EXPECT_THAT(line.Mistake, ::testing::HasSubstr(c.Mistake));
      EXPECT_EQ(line.Mistake.find('\n'), std::string::npos) << "one line";
      continue;
    }
    // Help and Version rows end here, so the empty answers they list are not checked, not even for
    // the row where --window comes before --help.
    if (c.Action != TAction::Run) continue;
    EXPECT_EQ(line.Answers.FullScreen, c.FullScreen);
    EXPECT_EQ(line.Answers.LowMemory, c.LowMemory);
    // An answer of false is still an answer: --window gives FullScreen false and Any() true, while
    // --dir show alone gives Any() false.
    EXPECT_EQ(line.Answers.Any(), c.FullScreen.has_value() || c.LowMemory.has_value());
    // Compared as UTF-8 code units on both sides, so the accented folder name does not pass
    // through the platform's narrow encoding.
    EXPECT_TRUE(line.DataDir.u8string() == std::u8string(c.Dir.begin(), c.Dir.end())) << line.DataDir;
  }
#ifdef _WIN32
  // The UTF-8 text names the folder in UTF-16, not in the legacy code page.
  const std::vector<const char*> utf8 = {"--dir", "D\xC3\xA9mo \xE2\x98\x83"};
  // The two bytes C3 A9 must become the single unit U+00E9, and the three bytes E2 98 83 the
  // single unit U+2603.
  EXPECT_EQ(ParseCommandLine(utf8).DataDir.native(), L"D\u00e9mo \u2603");
#endif
}

// The option, the environment variable a desktop entry sets, and the
// calibration that finds the value.
TEST(TavikCommandLine, AudioOffsetTable) {
  struct Case {
    std::vector<const char*> Args;
    // Handed to the parser as an argument, so no row has to change the environment of the test
    // process.
    const char* Variable;  // TAVIK_AUDIO_OFFSET, null when unset
    TAction Action;
    int32_t Ms;
    std::string Mistake;  // a part of the message
  };
  // Both ends of the range are tried from each side: 1000 and -1000 pass, 1001 and -1001 do not.
  // 99999999999 does not fit 32 bits and must be refused, not wrapped into some smaller offset.
  const Case cases[] = {
      {{}, nullptr, TAction::Run, 0, ""},
      {{"--audio-offset", "180"}, nullptr, TAction::Run, 180, ""},
      {{"--audio-offset=-40", "--window"}, nullptr, TAction::Run, -40, ""},
      {{"--audio-offset", "+1000"}, nullptr, TAction::Run, 1000, ""},
      {{"--audio-offset", "-1000"}, nullptr, TAction::Run, -1000, ""},
      {{}, "250", TAction::Run, 250, ""},
      {{}, "", TAction::Run, 0, ""},  // set but empty: as if unset
      {{"--audio-offset", "20"}, "250", TAction::Run, 20, ""},  // the option wins
      {{"--calibrate-sound"}, nullptr, TAction::Calibrate, 0, ""},
      {{"--calibrate-sound", "--audio-offset", "35"}, nullptr, TAction::Calibrate, 35, ""},
      {{"--calibrate-sound"}, "60", TAction::Calibrate, 60, ""},
      {{"--audio-offset", "1001"}, nullptr, TAction::Mistake, 0, "--audio-offset: '1001' is not whole milliseconds"},
      {{"--audio-offset", "-1001"}, nullptr, TAction::Mistake, 0, "from -1000 to 1000"},
      {{"--audio-offset", "99999999999"}, nullptr, TAction::Mistake, 0, "'99999999999'"},
      {{"--audio-offset", "12.5"}, nullptr, TAction::Mistake, 0, "'12.5'"},
      {{"--audio-offset", "-"}, nullptr, TAction::Mistake, 0, "'-'"},
      {{"--audio-offset", "2O"}, nullptr, TAction::Mistake, 0, "'2O'"},
      {{"--audio-offset"}, nullptr, TAction::Mistake, 0, "--audio-offset needs MS"},
      {{"--audio-offset=1", "--audio-offset=2"}, nullptr, TAction::Mistake, 0, "given twice"},
      {{}, "slow", TAction::Mistake, 0, "TAVIK_AUDIO_OFFSET: 'slow'"},
      {{}, "5000", TAction::Mistake, 0, "TAVIK_AUDIO_OFFSET: '5000'"},
      {{"--calibrate-sound", "--window"}, nullptr, TAction::Mistake, 0, "--calibrate-sound takes --audio-offset only"},
      {{"--dir", "x", "--calibrate-sound"}, nullptr, TAction::Mistake, 0, "--calibrate-sound takes"},
  };
  for (const Case& c : cases) {
    std::string name;
    for (const char* a : c.Args) name += std::string(" ") + a;
    // The null check is needed because appending a null pointer to a std::string is undefined.
    SCOPED_TRACE("tavik" + name + " with TAVIK_AUDIO_OFFSET=" + (c.Variable ? c.Variable : "(unset)"));
    const TavikCommandLine line = ParseCommandLine(c.Args, c.Variable);
    EXPECT_EQ(line.Action, c.Action);
    if (c.Action == TAction::Mistake) {
      EXPECT_THAT(line.Mistake, ::testing::HasSubstr(c.Mistake));
      continue;
    }
    // Calibrate rows are checked here as well as Run rows: --calibrate-sound with the variable at
    // 60 must still carry 60.
    EXPECT_EQ(line.AudioOffsetMs, c.Ms);
  }
}

TEST(TavikCommandLine, UsageAndVersion) {
  EXPECT_THAT(std::string(TavikUsage()), ::testing::StartsWith("usage: tavik [--window | --fullscreen]"));
  EXPECT_THAT(TavikHelp(), ::testing::StartsWith(std::string(TavikUsage())));
  for (const char* option : {"--window ", "--fullscreen ", "--low-memory ", "--normal-memory ", "--dir DIR ",
                             "--audio-offset MS ", "--calibrate-sound ", "--help ", "--version "}) {
    // The line break and two spaces before the option, and the space after it, demand an entry of
    // its own; the bare name would already be found in the usage line that opens the help.
    EXPECT_THAT(TavikHelp(), ::testing::HasSubstr("\n  " + std::string(option))) << "explained";
  }
  // std::regex: GoogleTest's own on Windows knows no bracket expressions.
  EXPECT_TRUE(std::regex_match(TavikVersionLine(), std::regex(R"(tavik [0-9]+\.[0-9]+\.[0-9]+)")))
      << TavikVersionLine();
}

// Where the two files are read from, for each state of the working folder
// and of the installed show's folder.
TEST(TavikCommandLine, ShowFolderTable) {
  namespace fs = std::filesystem;
  // The process number keeps test programs running at the same time out of each other's folders.
  const fs::path root = fs::path(::testing::TempDir()) / ("tavik_show_folder_" + std::to_string(::getpid()));
  const fs::path work = root / "work", installed = root / "share/tavik", bare = root / "bare", mine = root / "mine";
  fs::remove_all(root);
  for (const fs::path& folder : {work, installed, bare, mine}) fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the file is complete before any
  // row looks for it. Its text is no real archive: the rows depend on the file being there, not on
  // its content.
  std::ofstream(installed / "Tavik.res") << "archive";
  std::ofstream(work / "RirudIri.xm") << "song";
  // The working folder belongs to the whole process, so it is kept here and restored after the
  // last row.
  const fs::path before = fs::current_path();
  fs::current_path(work);

  struct Case {
    const char* What;
    bool ArchiveHere;  // the working folder holds Tavik.res
    // An empty Dir means no --dir was given, an empty Installed that no installed folder is known,
    // and an empty Expected that files are read from the working folder.
    fs::path Dir, Installed, Expected;
  };
  // The folder "mine" never receives an archive, so both --dir rows show that the option is taken
  // without looking inside. The song alone in the working folder does not keep the show there: the
  // fourth row still expects the installed folder.
  const Case cases[] = {
      {"--dir wins over both", true, mine, installed, mine},
      {"--dir wins even without an archive in it", false, mine, installed, mine},
      {"an archive here wins over the installed show", true, {}, installed, {}},
      {"no archive here: the installed show, song and all", false, {}, installed, installed},
      {"an installed folder without an archive (a build tree)", false, {}, bare, {}},
      {"the program's own path unknown", false, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Set anew for each row, so no row depends on the one before. The relative name lands in
    // "work", the current folder; removing a file that is already gone, as in the last two rows,
    // is no error.
    if (c.ArchiveHere) {
      std::ofstream("Tavik.res") << "archive";
    } else {
      fs::remove("Tavik.res");
    }
    EXPECT_EQ(ShowFolder(c.Dir, c.Installed), c.Expected);
  }
  // Leave the folder before deleting it, or later tests in this process would run in a working
  // folder that no longer exists.
  fs::current_path(before);
  fs::remove_all(root);
}

}  // namespace
}  // namespace tavik
