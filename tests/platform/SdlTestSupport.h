// Shared bits of the SDL tests: SDL up on the dummy drivers for the length
// of a test, a music that does nothing, and synthesised input.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "music/SongTimeline.h"
#include "music/TavikMusic.h"
#include "tests/Environment.h"

namespace tavik::test {

class SdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CTest sets these; a test program run by hand must not open windows
    // on the developer's screen either.
    SetEnv("SDL_VIDEODRIVER", "dummy", false);
    SetEnv("SDL_AUDIODRIVER", "dummy", false);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_Quit(); }
};

class SilentMusic : public TavikMusic {
 public:
  void StartMusic(const std::string&, const SongPlace&) override {}
  void StopMusic() override {}
  SongPlace HeardPlace() override { return {}; }
  std::vector<TTimerEvent> EventsBefore(const std::string&, const SongPlace&, double, bool& reached) override {
    reached = false;
    return {};
  }
  void PauseMusic() override {}
  void PlayMusicFrom(const SongPlace&) override {}
  std::string ReplaceMusic(const std::string&, const SongPlace&) override { return {}; }
};

inline void PushKey(SDL_Keycode key, uint32_t windowId) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = windowId;
  event.key.state = SDL_PRESSED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  SDL_PushEvent(&event);
}

inline void PushWindowEvent(SDL_WindowEventID what, uint32_t windowId) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = what;
  event.window.windowID = windowId;
  SDL_PushEvent(&event);
}

}  // namespace tavik::test
