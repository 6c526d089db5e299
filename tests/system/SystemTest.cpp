// The system layer as the loader and the file watch rely on it, the same on
// every system: Linux's error numbers, short reads only at a file's end,
// marks that tell a rewrite of the same size, UTF-8 names that survive the
// trip through a path.
#include "system/System.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "system/Utf8Path.h"

namespace tavik::sys {
namespace {

namespace fs = std::filesystem;

class SystemFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    FDir = fs::path(::testing::TempDir()) / (std::string("tavik_system_") + test->name());
    fs::remove_all(FDir);
    fs::create_directories(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  fs::path FDir;
};

TEST_F(SystemFiles, OpenErrorsAreLinuxNumbers) {
  const struct {
    const char* what;
    fs::path path;
    int32_t error;
  } cases[] = {
      {"no such file", FDir / "missing.res", 2},
      {"no such folder", FDir / "missing" / "Tavik.res", 2},
      {"a folder", FDir, 21},
  };
  for (const auto& c : cases) {
    InputFile file;
    EXPECT_EQ(file.Open(c.path), c.error) << c.what;
  }
}

TEST_F(SystemFiles, ReadsFrontToBackAndStopsShortOnlyAtTheEnd) {
  const fs::path path = FDir / "ten";
  std::ofstream(path, std::ios::binary) << "0123456789";
  InputFile file;
  ASSERT_EQ(file.Open(path), 0);
  EXPECT_EQ(file.Size(), 10);
  std::array<uint8_t, 8> bytes{};
  std::size_t got = 99;
  ASSERT_EQ(file.Read(std::span(bytes).first(4), got), 0);
  EXPECT_EQ(got, 4u);
  ASSERT_EQ(file.Read(bytes, got), 0);
  EXPECT_EQ(got, 6u) << "the rest, and no error at the end";
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "456789");
  ASSERT_EQ(file.Read(bytes, got), 0);
  EXPECT_EQ(got, 0u);
}

TEST_F(SystemFiles, AMarkTellsARewriteOfTheSameSize) {
  const fs::path path = FDir / "song.xm";
  EXPECT_FALSE(MarkOf(path).Exists);
  std::ofstream(path) << "one";
  const FileMark first = MarkOf(path);
  EXPECT_TRUE(first.Exists);
  EXPECT_EQ(first.Size, 3u);
  // Long enough for the file system's clock to move on, well under the
  // second that whole-second times would hide it in.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ofstream(path) << "two";
  EXPECT_NE(MarkOf(path), first);
  EXPECT_EQ(MarkOf(path), MarkOf(path));
}

TEST_F(SystemFiles, Utf8NamesSurviveThePath) {
  const std::string name = "Ünïcødé ☃.res";
  const fs::path path = FDir / PathFromUtf8(name);
  EXPECT_EQ(Utf8FromPath(path.filename()), name);
  std::ofstream(path, std::ios::binary) << "x";
  InputFile file;
  ASSERT_EQ(file.Open(path), 0);
  EXPECT_EQ(file.Size(), 1);
  bool listed = false;
  for (const fs::directory_entry& entry : fs::directory_iterator(FDir)) listed |= Utf8FromPath(entry.path().filename()) == name;
  EXPECT_TRUE(listed) << "the file has the name it was given";
}

}  // namespace
}  // namespace tavik::sys
