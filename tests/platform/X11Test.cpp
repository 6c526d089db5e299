// The platform's windows on a real (virtual) X server: sizes, captions,
// the frame shown unchanged in a window, full screen with black bars and no
// cursor. Runs the check program under xvfb-run; skipped where there is
// none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(X11, WindowsOnAVirtualXServer) {
  if (!OnPath("xvfb-run") || !OnPath("xauth")) {
    GTEST_SKIP() << "xvfb-run is not installed: no virtual X server for the real-window checks";
  }
  // A wide screen, so full screen shows bars at the sides.
  const std::string command = std::string("xvfb-run -a -s '-screen 0 1280x720x24' env ") +
                              "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " TAVIK_TEST_RUN "'" +
                              PLATFORM_X11_CHECK + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << command;
  EXPECT_EQ(WEXITSTATUS(status), 0) << command << " (its output above says what failed)";
}

}  // namespace
