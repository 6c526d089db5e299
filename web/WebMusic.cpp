/*
 * Plays a module song and reports which place in it is being heard. Starting opens the song and
 * resets the counters; after that, either the worklet pulls blocks through Render and reports
 * their start times to Played, or, without sound, asking for the heard place renders the song up
 * to a steady clock. Both paths mix through the same song, heard-position record and frame count,
 * so frame numbers stay continuous when Silence switches from the first to the second.
 */
#include "web/WebMusic.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>

#include "music/SongMixer.h"

namespace tavik::web {

namespace {

int64_t SteadyNow() { return SteadyMicroseconds()(); }

}  // namespace

WebMusic::WebMusic(int32_t sampleRate, std::function<double()> heardTime, std::function<void(int32_t)> fail)
    : FAudible(sampleRate > 0),
      FSampleRate(sampleRate > 0 ? sampleRate : kSilentRate),
      FHeardTime(std::move(heardTime)),
      FFail(std::move(fail)) {}

WebMusic::~WebMusic() = default;

void WebMusic::Failed(const std::string& reason) {
  std::string line = "MIDAS error: " + reason;
  std::replace_if(line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  // FFail must not return: the next statement declares that point unreachable, and callers go on
  // to use the file or song that failed.
  FFail(3);
  __builtin_unreachable();
}

std::vector<TTimerEvent> WebMusic::EventsBefore(const std::string& fileName, const SongPlace& until, double fps,
                                               bool& reached) {
  reached = false;
  std::ifstream file(fileName, std::ios::binary);
  if (!file) return {};
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  return ModuleEventsBefore(std::as_bytes(std::span(bytes)), until, fps, reached);
}

void WebMusic::StartMusic(const std::string& fileName, const SongPlace& from) {
  std::ifstream file(fileName, std::ios::binary);
  if (!file) Failed("Couldn't open " + fileName);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

  // A file that is no module starts no sound.
  std::string reason;
  FSong = ModuleSong::Open(std::as_bytes(std::span(bytes)), FSampleRate, reason);
  if (!FSong || !FSong->PlayFrom(from.Order, from.Row, true, reason)) Failed(reason);
  FHeard = std::make_unique<HeardPosition>(FSampleRate, 0, SteadyMicroseconds());
  FHeard->Restart(FSong->Place());
  FRendered = 0;
  FPlayedCount = 0;
  FSilentStart = SteadyNow();
  FPlaying = true;
}

void WebMusic::StopMusic() {
  if (!FPlaying) return;
  FPlaying = false;
  // The place heard stays where it was.
  FSong.reset();
}

const float* WebMusic::Render(int32_t frames) {
  if (!FPlaying || !FAudible || frames <= 0) return nullptr;
  // Two floats per frame, zeroed before mixing. The returned pointer is into this buffer, so the
  // next rendering call overwrites or moves it.
  FBuffer.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
  MixSong(*FSong, *FHeard, FBuffer);
  FRendered += frames;
  return FBuffer.data();
}

void WebMusic::Played(int64_t songFrame, double contextTime) {
  // A ring: once full, the newest chunk start replaces the oldest.
  FPlayed[static_cast<std::size_t>(FPlayedCount % FPlayed.size())] = ChunkStart{songFrame, contextTime};
  ++FPlayedCount;
}

void WebMusic::Silence() {
  if (!FAudible) return;
  FAudible = false;
  // The song is heard from its start from now on; what was rendered for the
  // worklet is the silent clock's first stretch.
  FSilentStart = SteadyNow();
}

int64_t WebMusic::HeardFrame() {
  // Half a second at 48000 frames a second gives 24000. If the worklet had already rendered
  // further, nothing is mixed until the clock catches up.
  if (!FAudible) {
    // The silent clock: the song rendered up to the steady clock's frame.
    const int64_t due = (SteadyNow() - FSilentStart) * FSampleRate / 1'000'000;
    while (FRendered < due) {
      const int64_t count = std::min<int64_t>(due - FRendered, kSilentBlock);
      FBuffer.assign(static_cast<std::size_t>(count) * 2, 0.0f);
      MixSong(*FSong, *FHeard, FBuffer);
      FRendered += count;
    }
    return due;
  }
  // The newest chunk that has begun to play holds the frame heard now.
  const double now = FHeardTime();
  const int64_t oldest = std::max<int64_t>(FPlayedCount - static_cast<int64_t>(FPlayed.size()), 0);
  for (int64_t i = FPlayedCount - 1; i >= oldest; --i) {
    const ChunkStart& played = FPlayed[static_cast<std::size_t>(i % FPlayed.size())];
    // A chunk starting at frame 4800 at time 2.0, asked at 2.25 with rate 48000, gives 4800 +
    // 12000 = 16800.
    if (played.at <= now) return played.frame + static_cast<int64_t>((now - played.at) * FSampleRate);
  }
  return 0;
}

SongPlace WebMusic::HeardPlace() {
  if (!FHeard) return {};
  // StopMusic has released the song, which HeardFrame may need for mixing, so the last heard place
  // answers instead.
  if (!FPlaying) return FHeard->LastHeard().Place;
  return FHeard->HeardAt(HeardFrame()).Place;
}

}  // namespace tavik::web
