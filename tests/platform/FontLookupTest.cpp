#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/FontLookup.h"
#include "platform/TavikCommandLine.h"
#include "system/System.h"
#include "system/Utf8Path.h"

namespace tavik {
namespace {

namespace fs = std::filesystem;

class FontLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = fs::path(::testing::TempDir()) / ("tavik_fonts_" + std::to_string(::getpid()));
    fs::remove_all(FDir);
    for (const char* folder : {"system", "installed", "other"}) fs::create_directories(FDir / folder);
    for (const char* file : {"system/DejaVuSans.ttf", "installed/DejaVuSans.ttf", "other/Vera.ttf"}) {
      std::ofstream(FDir / file) << "a face";
    }
  }
  void TearDown() override { fs::remove_all(FDir); }
  fs::path FDir;
};

TEST_F(FontLookup, TheSystemsFaceFirstThenTheInstalledCopy) {
  struct Case {
    const char* System;     // what the font service answers, under FDir ("" none)
    const char* Installed;  // the installed copies' folder, under FDir ("" none)
    const char* Found;      // under FDir, "" when nothing is
  };
  const Case cases[] = {
      {"system/DejaVuSans.ttf", "installed", "system/DejaVuSans.ttf"},
      // The service's nearest font of another name is not the face.
      {"other/Vera.ttf", "installed", "installed/DejaVuSans.ttf"},
      {"", "installed", "installed/DejaVuSans.ttf"},
      {"system/gone/DejaVuSans.ttf", "installed", "installed/DejaVuSans.ttf"},
      // A folder of the face's name is no face.
      {"installed", "", ""},
      {"other/Vera.ttf", "other", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const std::string system = c.System;
    const FontSources sources{
        [&](const FontFace&) { return system.empty() ? fs::path() : FDir / system; },
        *c.Installed == '\0' ? fs::path() : FDir / c.Installed};
    const fs::path found = FindFontFile(kDialogRegular, sources);
    EXPECT_EQ(found, *c.Found == '\0' ? fs::path() : FDir / c.Found) << c.System << " / " << c.Installed;
  }
  // A machine whose service answers nothing at all.
  EXPECT_EQ(FindFontFile(kDialogRegular, FontSources{{}, FDir / "installed"}), FDir / "installed/DejaVuSans.ttf");
}

#ifdef _WIN32
// Windows knows no face by name: its source names the face's file in the
// system's Fonts folder, there or not (a fresh wine prefix has no DejaVu,
// nor has most of Windows), and the program finds its faces beside itself,
// where the build copies them as the zip carries them.
TEST(FontLookupOnThisMachine, TheFontsFolderIsAskedThenTheCopyBesideTheProgram) {
  const FontSources sources = SystemFontSources(InstalledShowFolder());
  EXPECT_EQ(sources.Installed, sys::ProgramFolder() / "fonts");
  for (const FontFace& face : {kDialogRegular, kDialogBold}) {
    const fs::path system = sources.System(face);
    EXPECT_TRUE(system.is_absolute()) << system;
    EXPECT_EQ(system.filename(), face.File);
    EXPECT_EQ(system.parent_path().filename(), "Fonts") << system;
  }
  const DialogFontFiles& files = FindDialogFontFiles();
  EXPECT_EQ(files.Regular, sys::ProgramFolder() / "fonts" / kDialogRegular.File);
  EXPECT_EQ(files.Bold, sys::ProgramFolder() / "fonts" / kDialogBold.File);
}
#else
// The build installs fonts-dejavu-core, so fontconfig knows both faces here.
TEST(FontLookupOnThisMachine, FontconfigNamesBothFaces) {
  const FontSources sources = SystemFontSources({});
  for (const FontFace& face : {kDialogRegular, kDialogBold}) {
    const fs::path found = FindFontFile(face, sources);
    EXPECT_EQ(found.filename(), face.File);
    EXPECT_TRUE(found.is_absolute()) << found;
  }
}
#endif

}  // namespace
}  // namespace tavik
