/*
 * Renders a click track, plays it through the sound layer and paints the window white while the
 * place reported as heard is in row 0. ClickSong only counts the frames it has rendered;
 * CalibrateSound never asks it for the place but reads that from SoundSystem, whose offset the
 * arrow keys change. Each pass of the loop handles the waiting keys, then the title, then the
 * flash, so a new offset already counts in the same pass.
 */
#include "platform/SoundCalibration.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "platform/TavikCommandLine.h"
#include "platform/sound/MidasPlayer.h"
#include "platform/sound/SoundSystem.h"
#include "shell/TavikPlatform.h"

namespace tavik {

namespace {

// A click: 4 ms of a 2 kHz tone that falls away at once, sharp enough that
// its onset is unambiguous and short enough not to be heard as a note.
constexpr double kClickMs = 4.0;
constexpr double kClickHz = 2000.0;
constexpr float kClickLevel = 0.5f;

}  // namespace

// Both values are held at 1 or more because Place and Render divide by them. At 44100 Hz a row is
// 44100 * 50 / 1000 = 2205 frames; the product is formed in 64 bits.
ClickSong::ClickSong(int32_t sampleRate)
    : FSampleRate(std::max(sampleRate, 1)),
      FFramesPerRow(std::max<int64_t>(int64_t{FSampleRate} * kRowMs / 1000, 1)) {}

// The place of the next frame to be rendered, not of the one being heard. At 44100 Hz frame 26460
// is row 12 overall, which gives position 1, row 2.
SongPlace ClickSong::Place() {
  const int64_t row = FFrame / FFramesPerRow;
  return SongPlace{static_cast<int32_t>(row / kRowsPerClick), static_cast<int32_t>(row % kRowsPerClick)};
}

// FFrame runs on from call to call, so a click cut off by the end of one buffer continues in the
// next. The buffer is always filled, with silence between clicks, so the song has no end.
size_t ClickSong::Render(std::span<float> interleavedStereo) {
  const size_t frames = interleavedStereo.size() / 2;
  const int64_t framesPerClick = FFramesPerRow * kRowsPerClick;
  // 176 frames at 44100 Hz. Below 250 Hz this is 0, and then the branch that divides by it is
  // never entered.
  const auto clickFrames = static_cast<int64_t>(kClickMs * FSampleRate / 1000.0);
  for (size_t i = 0; i < frames; ++i, ++FFrame) {
    const int64_t into = FFrame % framesPerClick;
    float sample = 0.0f;
    if (into < clickFrames) {
      const double t = static_cast<double>(into) / FSampleRate;
      const double fall = 1.0 - static_cast<double>(into) / static_cast<double>(clickFrames);
      sample = kClickLevel * static_cast<float>(fall * std::sin(2.0 * std::numbers::pi * kClickHz * t));
    }
    interleavedStereo[2 * i] = sample;
    interleavedStereo[2 * i + 1] = sample;
  }
  return frames;
}

int CalibrateSound(int32_t offsetMs) {
  // Must be set before SDL_Init; without it SDL catches SIGINT and SIGTERM and turns them into
  // quit events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "Cannot start SDL video: %s\n", SDL_GetError());
    return kExitScreenFailed;
  }
  SDL_Window* window = SDL_CreateWindow("Tavik", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480, 0);
  SDL_Renderer* renderer =
      window == nullptr ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer == nullptr) {
    std::fprintf(stderr, "Cannot open a window: %s\n", SDL_GetError());
    if (window != nullptr) SDL_DestroyWindow(window);
    SDL_Quit();
    return kExitScreenFailed;
  }

  SoundSystem sound(SoundOptions{.AudioOffsetMs = offsetMs});
  sound.Startup();
  // Shared by the failures after the window exists. The error text is fetched before Close, while
  // the sound layer still holds the state it describes.
  const auto failed = [&] {
    std::printf("MIDAS error: %s\n", sound.ErrorMessage(sound.LastError()));
    sound.Close();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return kMusicFailedExitCode;
  };
  if (!sound.Init() || !sound.StartBackgroundPlay()) return failed();
  ClickSong clicks(sound.SampleRate());
  const PlayHandle play = sound.PlaySource(clicks);
  if (play == 0) return failed();

  std::string shownTitle;
  for (bool running = true; running;) {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) running = false;
      if (event.type != SDL_KEYDOWN) continue;
      switch (event.key.keysym.sym) {
        case SDLK_LEFT: offsetMs = std::max(offsetMs - kCalibrationStepMs, -kMaxAudioOffsetMs); break;
        case SDLK_RIGHT: offsetMs = std::min(offsetMs + kCalibrationStepMs, kMaxAudioOffsetMs); break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
        case SDLK_ESCAPE: running = false; break;
        default: break;
      }
      // Reached after any key press; clamping at either limit just sets the same offset again.
      sound.SetAudioOffset(offsetMs);
    }
    const std::string title = "Tavik - sound calibration: " + std::to_string(offsetMs) +
                              " ms (Left: flash earlier, Right: later, Return: done)";
    // The title goes to the window system only when the offset has changed, not on every frame.
    if (title != shownTitle) {
      SDL_SetWindowTitle(window, title.c_str());
      shownTitle = title;
    }
    SongPlace heard;
    sound.GetPlayStatus(play, &heard);
    // The click sounds at the start of row 0; its flash lasts that row.
    const Uint8 level = heard.Row == 0 ? 255 : 0;
    SDL_SetRenderDrawColor(renderer, level, level, level, 255);
    SDL_RenderClear(renderer);
    // The renderer was asked for vertical sync, so this call is what paces the loop.
    SDL_RenderPresent(renderer);
  }

  // Closed here while clicks still exists: clicks is declared after sound, so on return it is
  // destroyed first.
  sound.Close();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  std::printf("--audio-offset %d\n", offsetMs);
  return 0;
}

}  // namespace tavik
