// The file watch: a change counts once it has settled, a write still going
// on is waited out, and each change is told once.
#include "shell/FileWatch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace tavik::testing {
namespace {

TEST(FileWatch, AChangeCountsOnceItHasSettledAndATruncatedWriteIsWaitedOut) {
  const auto dir = std::filesystem::temp_directory_path() / ("tavik-watch-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto a = dir / "a";
  const auto b = dir / "b";
  std::ofstream(a) << "one";
  FileWatch watch({a, b});  // b does not exist yet
  using Changed = std::vector<std::size_t>;
  int64_t now = 0;
  EXPECT_EQ(watch.Poll(now), Changed{});

  // A tool writing a in steps: every poll sees it grow, so nothing counts
  // until it stands for the settling time.
  for (int step = 1; step <= 5; ++step) {
    std::ofstream(a, std::ios::app) << std::string(static_cast<std::size_t>(step) * 10, 'x');
    now += FileWatch::kPollMs;
    EXPECT_EQ(watch.Poll(now), Changed{}) << step;
  }
  now += FileWatch::kPollMs;
  EXPECT_EQ(watch.Poll(now), Changed{});
  now += FileWatch::kSettleMs;
  EXPECT_EQ(watch.Poll(now), Changed{0});
  now += FileWatch::kSettleMs;
  EXPECT_EQ(watch.Poll(now), Changed{}) << "told once";

  // Polls closer together than kPollMs look at nothing.
  std::ofstream(b) << "new";
  EXPECT_EQ(watch.Poll(now + 1), Changed{});
  now += FileWatch::kPollMs;
  EXPECT_EQ(watch.Poll(now), Changed{});
  now += FileWatch::kSettleMs;
  EXPECT_EQ(watch.Poll(now), Changed{1});
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tavik::testing
