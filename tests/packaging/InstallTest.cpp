// The install tree: this build installed with `cmake --install` into a fresh
// DESTDIR, as a package build stages it. Every file must be where desktops,
// icon themes and man look for it, and the installed tavik must find the
// installed show from any working folder that holds no archive of its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <utility>

#include "tests/packaging/RunCommand.h"

namespace tavik::packaging {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Width and height from a PNG's header chunk; 0 x 0 when it is not a PNG.
std::pair<uint32_t, uint32_t> PngSize(const fs::path& path) {
  const std::string bytes = ReadFile(path);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto bigEndian = [&](size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
  };
  return {bigEndian(16), bigEndian(20)};
}

class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    FRoot = fs::path(::testing::TempDir()) / ("tavik_install_" + std::to_string(::getpid()));
    fs::remove_all(FRoot);
    fs::create_directories(FRoot);
    const CommandResult install = RunCommand("DESTDIR=" + Quoted(FRoot.string()) + " " + Quoted(PACKAGING_CMAKE) +
                                             " --install " + Quoted(PACKAGING_BUILD_DIR) + " --prefix /usr");
    ASSERT_EQ(install.Exit, 0) << install.Output;
  }
  void TearDown() override { fs::remove_all(FRoot); }

  [[nodiscard]] fs::path Installed(const fs::path& relative) const { return FRoot / "usr" / relative; }
  [[nodiscard]] fs::path Program(const char* name) const { return Installed(PACKAGING_BINDIR) / name; }
  [[nodiscard]] fs::path ShowDir() const { return Installed(PACKAGING_SHOWDIR); }
  [[nodiscard]] fs::path DesktopEntry() const { return Installed(PACKAGING_DATADIR) / "applications/tavik.desktop"; }

  fs::path FRoot;
};

TEST_F(InstallTree, EveryFileInItsPlace) {
  for (const char* program : {"tavik", "tavikres", "tavikcap"}) {
    EXPECT_EQ(::access(Program(program).c_str(), X_OK), 0) << Program(program) << " is not an installed program";
    const fs::path page = Installed(PACKAGING_MANDIR) / "man1" / (std::string(program) + ".1.gz");
    EXPECT_TRUE(fs::is_regular_file(page)) << page;
  }

  // The installed show passes every check the show relies on.
  EXPECT_GT(fs::file_size(ShowDir() / "RirudIri.xm"), 0u);
  const CommandResult check =
      RunCommand(TAVIK_TEST_RUN + Quoted(Program("tavikres").string()) + " check " + Quoted((ShowDir() / "Tavik.res").string()));
  EXPECT_EQ(check.Exit, 0) << check.Output;

  // The desktop entry starts an installed program with an installed icon.
  const std::string entry = ReadFile(DesktopEntry());
  std::smatch exec, icon;
  ASSERT_TRUE(std::regex_search(entry, exec, std::regex("\nExec=([^ \n]+)"))) << entry;
  EXPECT_TRUE(fs::exists(Program(exec[1].str().c_str()))) << exec[1];
  ASSERT_TRUE(std::regex_search(entry, icon, std::regex("\nIcon=([^\n]+)"))) << entry;

  // Each icon is as large as the folder it is in says; 48 x 48 is the size
  // every icon theme must have.
  bool has48 = false;
  for (const fs::directory_entry& size : fs::directory_iterator(Installed(PACKAGING_DATADIR) / "icons/hicolor")) {
    const fs::path png = size.path() / "apps" / (icon[1].str() + ".png");
    ASSERT_TRUE(fs::exists(png)) << png;
    const auto [width, height] = PngSize(png);
    EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height), size.path().filename().string()) << png;
    has48 |= width == 48 && height == 48;
  }
  EXPECT_TRUE(has48);
}

TEST_F(InstallTree, DesktopEntryValidates) {
  const CommandResult validate = RunCommand("desktop-file-validate " + Quoted(DesktopEntry().string()));
  EXPECT_EQ(validate.Exit, 0) << validate.Output;
  EXPECT_EQ(validate.Output, "") << "hints and warnings too";
}

// The documents Debian's policy asks of every package: the copyright file in
// the machine-readable format (each paragraph's fields as the format names
// them, every licence a paragraph names given in full), and the changelog of
// this version, compressed.
TEST_F(InstallTree, CopyrightAndChangelogAsDebianAsks) {
  const fs::path doc = Installed(PACKAGING_DATADIR) / "doc/tavik";
  const std::string copyright = ReadFile(doc / "copyright");
  EXPECT_TRUE(copyright.starts_with("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  EXPECT_THAT(copyright, ::testing::HasSubstr("\nFiles: *\nCopyright: 2026 The Tavik developers\nLicense: Expat\n"));
  EXPECT_THAT(copyright, ::testing::HasSubstr("\n\nLicense: Expat\n Permission is hereby granted"));

  const CommandResult changelog =
      RunCommand("gzip -dc " + Quoted((doc / "changelog.gz").string()) + " | dpkg-parsechangelog -l - -S Version");
  EXPECT_EQ(changelog.Exit, 0) << changelog.Output;
  EXPECT_EQ(changelog.Output, std::string(PACKAGING_VERSION) + "\n");
}

TEST_F(InstallTree, InstalledTavikPlaysTheInstalledShowUnlessTheWorkingFolderHasOne) {
  const fs::path folder = FRoot / "elsewhere";
  fs::create_directories(folder);
  // The installed tavik started in `folder`, unattended, on SDL's dummy
  // drivers; the timeout only guards against a show that plays to its end.
  const auto tavik = [&] {
    return RunCommand("cd " + Quoted(folder.string()) + " && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " TAVIK_TEST_RUN +
                      Quoted(Program("tavik").string()) + " --window --low-memory");
  };
  // A song that is no module ends the run at the sound library, which opens
  // the song after the whole archive has loaded. From a folder holding
  // neither file, that message (and not "Couldn't open", nor an archive
  // error) shows both were read from the installed show.
  std::ofstream(ShowDir() / "RirudIri.xm", std::ios::binary | std::ios::trunc) << "not a module";
  const CommandResult installed = tavik();
  EXPECT_EQ(installed.Exit, 3) << installed.Output;
  EXPECT_EQ(installed.Output, "MIDAS error: error loading file\n");

  // An archive in the working folder wins, even a broken one.
  std::ofstream(folder / "Tavik.res", std::ios::binary) << "not an archive";
  const CommandResult own = tavik();
  EXPECT_EQ(own.Exit, 2) << own.Output;
}

TEST_F(InstallTree, AMovedInstallKeepsItsDialogFont) {
  // The whole install moved to another folder, on a machine whose fontconfig
  // knows no font at all: the dialogs' faces are the copies installed with
  // the show, found beside the program.
  const fs::path moved = FRoot / "moved";
  fs::rename(FRoot / "usr", moved);
  const fs::path noFonts = FRoot / "fonts.conf";
  std::ofstream(noFonts) << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig/>\n";
  // As above: the loading window is drawn, then the song is refused.
  const fs::path show = moved / PACKAGING_SHOWDIR;
  std::ofstream(show / "RirudIri.xm", std::ios::binary | std::ios::trunc) << "not a module";
  const auto tavik = [&] {
    return RunCommand("cd " + Quoted(FRoot.string()) + " && FONTCONFIG_FILE=" + Quoted(noFonts.string()) +
                      " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " TAVIK_TEST_RUN +
                      Quoted((moved / PACKAGING_BINDIR / "tavik").string()) + " --window --low-memory");
  };
  const CommandResult found = tavik();
  EXPECT_EQ(found.Exit, 3) << found.Output;
  EXPECT_EQ(found.Output, "MIDAS error: error loading file\n");

  // Without them too the program goes on, in the built-in font, and says so.
  fs::remove_all(show / "fonts");
  const CommandResult none = tavik();
  EXPECT_EQ(none.Exit, 3) << none.Output;
  EXPECT_THAT(none.Output, ::testing::HasSubstr("the dialog font DejaVuSans.ttf (DejaVu Sans:style=Book) is neither "
                                                "known to the system nor installed with the program"));
  EXPECT_THAT(none.Output, ::testing::HasSubstr("DejaVuSans-Bold.ttf"));
  EXPECT_THAT(none.Output, ::testing::EndsWith("MIDAS error: error loading file\n"));
}

}  // namespace
}  // namespace tavik::packaging
