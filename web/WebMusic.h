// The show's music in a web page: the module song (music/ModuleSong.h)
// renders, looping, in the program's worker, ahead of time, and an audio
// worklet on the page's audio thread plays what was rendered; the place
// heard is where the listener is.
//
// Three clocks meet here. The worker renders song frames ahead and records
// where in the song each block begins (HeardPosition). The worklet reports
// the context time at which it began to play each rendered chunk. The page's
// audio clock (its output timestamp and latency) says which context time the
// loudspeaker plays now. So the frame heard now is found from the newest
// chunk that has begun to play, and the song place from the record of where
// each rendered block began (the same record the desktop sound layer keeps).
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
  // sampleRate: the rate the page's audio context plays at, or 0 when the
  // page cannot play sound. heardTime: the context time, in seconds, of the
  // sample the listener hears now. fail: called with the exit code when the
  // music cannot start; it does not return.
  //
  // The page may find out only later that its sound does not start (a
  // browser that keeps the audio context suspended); Silence then hands
  // the song to the silent clock from that moment on.
  WebMusic(int32_t sampleRate, std::function<double()> heardTime, std::function<void(int32_t)> fail);
  ~WebMusic() override;

  // Failures write "MIDAS error: <reason>" to standard output (the page's
  // console) and end the program with exit code 3.
  void StartMusic(const std::string& fileName, const SongPlace& from) override;
  void StopMusic() override;
  SongPlace HeardPlace() override;
  std::vector<TTimerEvent> EventsBefore(const std::string& fileName, const SongPlace& until, double fps,
                                        bool& reached) override;
  // The page has no preview: the song plays on as it is, and is never
  // swapped.
  void PauseMusic() override {}
  void PlayMusicFrom(const SongPlace&) override {}
  std::string ReplaceMusic(const std::string&, const SongPlace&) override { return {}; }

  // Renders the next `frames` song frames for the worklet, interleaved
  // stereo; nullptr while no song is audible. The buffer stays valid until
  // the next call. RenderedFrames counts every frame rendered so far.
  [[nodiscard]] const float* Render(int32_t frames);
  [[nodiscard]] int64_t RenderedFrames() const { return FRendered; }
  // The worklet began to play song frame `songFrame` at context time
  // `contextTime` (seconds).
  void Played(int64_t songFrame, double contextTime);
  void Silence();

  // The silent clock's rate.
  static constexpr int32_t kSilentRate = 48000;
  // Frames the silent clock renders at a time.
  static constexpr int32_t kSilentBlock = 4096;

 private:
  // A chunk the worklet began to play: its first frame in the song and the
  // context time it began at.
  struct ChunkStart {
    int64_t frame = 0;
    double at = 0;
  };

  [[noreturn]] void Failed(const std::string& reason);
  [[nodiscard]] int64_t HeardFrame();

  bool FAudible;
  const int32_t FSampleRate;
  std::function<double()> FHeardTime;
  std::function<void(int32_t)> FFail;

  bool FPlaying = false;
  std::unique_ptr<ModuleSong> FSong;
  std::unique_ptr<HeardPosition> FHeard;
  std::vector<float> FBuffer;
  int64_t FRendered = 0;
  // The chunks the worklet began last, newest at FPlayedCount - 1: a second
  // and more of sound at the chunk sizes the worker sends, far more than
  // any output latency.
  std::array<ChunkStart, 64> FPlayed{};
  int64_t FPlayedCount = 0;
  int64_t FSilentStart = 0;  // steady clock at the start, microseconds
};

}  // namespace tavik::web
