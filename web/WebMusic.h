// The show's music in a web page: the module song (music/ModuleSong.h)
// renders, looping, in the page's audio callback, and the place heard is
// where the listener is.
//
// The page's audio clock says which context time the loudspeaker plays now,
// and every buffer the callback renders says the context time it will start
// playing at. So the frame heard now is found from the buffer playing, and
// the song cursor from the record of where each rendered block began (the
// same record the desktop sound layer keeps).
//
// When the page cannot play sound the silent clock takes over, as on a
// machine without a sound card: the song is rendered in step with the
// steady clock and the sound thrown away, so the show still follows it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "music/HeardPosition.h"
#include "music/ModuleSong.h"
#include "music/SongTimeline.h"
#include "music/TavikMusic.h"

namespace tavik::web {

class WebMusic final : public TavikMusic {
 public:
  // audioRate: asks the page to start its sound and returns the sample rate
  // it plays at, or 0 when it cannot play sound. fail: called with the
  // exit code when the music cannot start; it does not return.
  WebMusic(std::function<int32_t(int32_t framesPerBuffer)> audioRate,
           std::function<double()> heardTime, std::function<void(int32_t)> fail);
  ~WebMusic() override;

  // Failures write "MIDAS error: <reason>" to standard output (the page's
  // console) and end the program with exit code 3.
  void StartMusic(const std::string& fileName, const THeardPlace& from) override;
  void StopMusic() override;
  THeardPlace HeardPlace() override;
  std::vector<TTimerEvent> EventsBefore(const std::string& fileName, const THeardPlace& until, double fps,
                                        bool& reached) override;
  // The page has no preview: the song plays on as it is, and is never
  // swapped.
  void PauseMusic() override {}
  void PlayMusicFrom(const THeardPlace&) override {}
  std::string ReplaceMusic(const std::string&, const THeardPlace&) override { return {}; }

  // The page's audio callback: renders `frames` frames, interleaved stereo,
  // that start playing at context time playbackTime (seconds). The buffer
  // stays valid until the next call.
  const float* Mix(int32_t frames, double playbackTime);

  // Frames the page's callback asks for at a time: 85 ms at 48 kHz, enough
  // that a long frame of the show does not starve the loudspeaker.
  static constexpr int32_t kFramesPerBuffer = 4096;
  // The silent clock's rate.
  static constexpr int32_t kSilentRate = 48000;

 private:
  // A rendered buffer: its first frame in the song and the context time it
  // starts playing at.
  struct Played {
    int64_t frame = 0;
    double at = 0;
  };

  [[noreturn]] void Failed(const std::string& reason);
  [[nodiscard]] int64_t HeardFrame();

  std::function<int32_t(int32_t)> FAudioRate;
  std::function<double()> FHeardTime;
  std::function<void(int32_t)> FFail;

  bool FPlaying = false;
  bool FAudible = false;
  int32_t FSampleRate = 0;
  std::unique_ptr<ModuleSong> FSong;
  std::unique_ptr<HeardPosition> FHeard;
  std::vector<float> FBuffer;
  int64_t FRendered = 0;
  // The last few buffers handed to the page, newest at FPlayedCount - 1.
  std::array<Played, 8> FPlayed{};
  int64_t FPlayedCount = 0;
  int64_t FLastHeard = 0;
  int64_t FSilentStart = 0;  // steady clock at the start, microseconds
  THeardPlace FHeardPlace;
};

}  // namespace tavik::web
