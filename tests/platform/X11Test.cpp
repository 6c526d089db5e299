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

// The X server's own focus rules, no window manager's: xvfb-run starts none.
int RunUnderXvfb(const std::string& program, const std::string& screen) {
  const std::string command = "xvfb-run -a -s '-screen 0 " + screen + "' env " +
                              "SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " TAVIK_TEST_RUN "'" + program + "'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(X11, WindowsOnAVirtualXServer) {
  if (!OnPath("xvfb-run") || !OnPath("xauth")) {
    GTEST_SKIP() << "xvfb-run is not installed: no virtual X server for the real-window checks";
  }
  // A wide screen, so full screen shows bars at the sides.
  EXPECT_EQ(RunUnderXvfb(PLATFORM_X11_CHECK, "1280x720x24"), 0) << "its output above says what failed";
}

// After a preview's catch-up the next key, sent to whichever window has the
// focus, reaches the show, and no second window appears meanwhile.
TEST(X11, APreviewKeepsTheKeyboardThroughACatchUp) {
  if (!OnPath("xvfb-run") || !OnPath("xauth") || !OnPath("xdotool")) {
    GTEST_SKIP() << "xvfb-run or xdotool is not installed";
  }
  EXPECT_EQ(RunUnderXvfb(PLATFORM_X11_PREVIEW, "1280x720x24"), 0) << "its output above says what failed";
}

}  // namespace
