// The platform's windows on a real (virtual) X server: sizes, captions,
// the frame shown unchanged in a window, full screen with black bars and no
// cursor; a preview keeping the keyboard through a catch-up. Runs the check
// programs on a virtual X server; skipped where there is none.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The text inside single quotes for the shell.
std::string Quoted(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out;
}

bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A virtual X server of its own for the program (a display number the
// server picks, so parallel tests never race for one), and the X server's
// own focus rules: no window manager runs there.
int RunUnderXvfb(const std::string& program, const std::string& screen) {
  const std::string script =
      "f=$(mktemp); Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 " + screen +
      " 3>\"$f\" 2>/dev/null & x=$!; "
      "for i in $(seq 300); do [ -s \"$f\" ] && break; sleep 0.1; done; d=$(cat \"$f\"); rm -f \"$f\"; "
      "[ -n \"$d\" ] || { echo 'Xvfb did not start'; kill $x; exit 1; }; "
      "DISPLAY=:$d SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy " TAVIK_TEST_RUN "'" + program + "'; s=$?; "
      "kill $x; wait $x 2>/dev/null; exit $s";
  const int status = std::system(("sh -c '" + Quoted(script) + "'").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(X11, WindowsOnAVirtualXServer) {
  if (!OnPath("Xvfb")) {
    GTEST_SKIP() << "Xvfb is not installed: no virtual X server for the real-window checks";
  }
  // A wide screen, so full screen shows bars at the sides.
  EXPECT_EQ(RunUnderXvfb(PLATFORM_X11_CHECK, "1280x720x24"), 0) << "its output above says what failed";
}

// After a preview's catch-up the next key, sent to whichever window has the
// focus, reaches the show, and no second window appears meanwhile.
TEST(X11, APreviewKeepsTheKeyboardThroughACatchUp) {
  if (!OnPath("Xvfb") || !OnPath("xdotool")) {
    GTEST_SKIP() << "Xvfb or xdotool is not installed";
  }
  EXPECT_EQ(RunUnderXvfb(PLATFORM_X11_PREVIEW, "1280x720x24"), 0) << "its output above says what failed";
}

}  // namespace
