// Our small sound layer: load a tracker module, play it in the background on
// the sound card, ask where the listener is in it, stop, free and close.
// Every call reports failure by a false or zero result and keeps the reason,
// readable through LastError and ErrorMessage, as a code and a text from the
// module library or the audio layer.
//
// Modules are rendered by the module song (music/ModuleSong.h) inside the
// audio device's callback, at 48 kHz stereo unless the device prefers another
// rate. When no audio device can be opened at all, a silent device takes its
// place: a thread that renders the song in real time and throws the sound
// away, so that the song position still advances at the true pace on a
// machine without sound.
//
// Use from one thread (the main thread); the layer runs its own audio
// thread, which is the only one that touches a playing module.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "music/HeardPosition.h"

struct SDL_Thread;

namespace tavik {

class ModuleSong;
class SongSource;

// 0 means failure for both handles.
using ModuleHandle = uint32_t;
using PlayHandle = uint32_t;

enum class SoundError : int32_t {
  kNone = 0,
  kNotInitialised,
  kAlreadyInitialised,
  kBackgroundPlay,
  kFileRead,
  kModuleLoad,
  kBadModule,
  kBadPlay,
  kModuleInUse,
  kAlreadyPlaying,
};

struct SoundOptions {
  // Skip the sound card and play on the silent device.
  bool SilentDevice = false;
  int32_t SampleRate = 48000;
  // The device buffer in frames: how far the mixer renders ahead of the
  // loudspeaker, and so how long the audio thread may go without the
  // processor before the sound runs dry. SDL asks a sound server for a
  // stream of about one such buffer (PulseAudio: its target length). The
  // show (and the sound calibration, which finds the offset for the show's
  // path) plays with kShowDeviceFrames, which a busy machine does not
  // drain. What is handed over plays on after a stop, so a preview, whose
  // moves and pause must be heard at once, takes kQuickDeviceFrames. The
  // heard position counts the buffer either way, so the pictures stay with
  // the sound.
  static constexpr int32_t kShowDeviceFrames = 2048;   // 42.7 ms at 48 kHz
  static constexpr int32_t kQuickDeviceFrames = 1024;  // 21.3 ms at 48 kHz
  int32_t DeviceFrames = kShowDeviceFrames;
  // How much later the listener hears the sound than the system reports
  // (HeardPosition::SetAudioOffset), in milliseconds.
  int32_t AudioOffsetMs = 0;
};

class SoundSystem {
 public:
  explicit SoundSystem(SoundOptions options = {});
  // Closes the layer if it is still open; results are not looked at.
  ~SoundSystem();
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // Prepares the layer for Init: forgets the last error.
  void Startup();
  // Opens the audio device, or the silent device when none can be opened.
  [[nodiscard]] bool Init();
  // Starts the audio thread: from now on playing modules advance by
  // themselves.
  [[nodiscard]] bool StartBackgroundPlay();
  // Reads and parses a module file; 0 when it cannot be read or is not a
  // module the library understands.
  [[nodiscard]] ModuleHandle LoadModule(const char* fileName);
  // Starts a loaded module at order position `order`, row `row` (its
  // beginning unless told); with loopSong it repeats forever. One module
  // plays at a time.
  [[nodiscard]] PlayHandle PlayModule(ModuleHandle module, bool loopSong, int32_t order = 0, int32_t row = 0);
  // Plays a song made in code (the sound calibration's clicks) as
  // PlayModule plays a module, from where it stands; it must outlive its
  // play.
  [[nodiscard]] PlayHandle PlaySource(SongSource& song);
  // Changes SoundOptions::AudioOffsetMs while playing.
  void SetAudioOffset(int32_t ms);
  // Fills the status with the place the listener hears now (not what the
  // mixer has rendered ahead). false for a handle that is not playing.
  // Notices first when the sound card has gone away.
  bool GetPlayStatus(PlayHandle play, SongPlace* status);
  // The sound card went away (unplugged, or its driver gave up): playing
  // goes on on the silent device from where the song is, without an error,
  // so the song keeps its pace. GetPlayStatus calls it when SDL reports the
  // device stopped; tests call it to pull the card.
  void DeviceRemoved();
  // The bytes a loaded module was read from (empty for a handle that holds
  // none): what the file said when it was loaded, whatever it says now.
  [[nodiscard]] std::span<const std::byte> ModuleBytes(ModuleHandle module) const;
  [[nodiscard]] bool StopModule(PlayHandle play);
  [[nodiscard]] bool FreeModule(ModuleHandle module);
  [[nodiscard]] bool StopBackgroundPlay();
  // Stops everything still running, frees all modules and closes the
  // device. false when the layer was not initialised.
  bool Close();

  [[nodiscard]] SoundError LastError() const { return FLastError; }
  // The text for an error code: for the last error, the module library's or
  // audio layer's own words; otherwise a fixed description.
  [[nodiscard]] const char* ErrorMessage(SoundError code) const;

  // True when Init fell back to (or was told to use) the silent device.
  [[nodiscard]] bool SilentDevice() const { return FInitialised && FDevice == 0; }
  [[nodiscard]] int32_t SampleRate() const { return FSampleRate; }
  [[nodiscard]] int32_t DeviceFrames() const { return FDeviceFrames; }
  // The audio thread runs with real-time scheduling (known once it has
  // rendered its first buffer): where the system allows, so that a busy
  // machine cannot keep it from the processor.
  [[nodiscard]] bool RealTimeAudio() const { return FRealTimeAudio.load(std::memory_order_relaxed); }

 private:
  // Record the reason and return the failure result (false, or handle 0).
  bool Fail(SoundError code, std::string message);
  uint32_t FailHandle(SoundError code, std::string message);
  // Renders the next device buffer (silence when no song plays). Runs on
  // the audio thread.
  void Mix(std::span<float> interleavedStereo);
  static void AudioCallback(void* self, uint8_t* stream, int length);
  void SilentLoop();
  static int SilentThreadMain(void* self);
  [[nodiscard]] bool StartSilentThread();
  void StopSilentThread();
  [[nodiscard]] ModuleSong* FindModule(ModuleHandle module) const;
  // Makes `song` the one playing; the handle of its play.
  [[nodiscard]] PlayHandle Play(SongSource& song);

  const SoundOptions FOptions;
  SoundError FLastError = SoundError::kNone;
  std::string FLastMessage;

  bool FInitialised = false;
  bool FBackgroundPlaying = false;
  bool FSdlAudio = false;  // the SDL audio subsystem is ours to quit
  uint32_t FDevice = 0;    // SDL device; 0 while on the silent device
  int32_t FSampleRate = 0;
  int32_t FDeviceFrames = 0;

  struct LoadedModule {
    std::unique_ptr<ModuleSong> Song;
    std::vector<std::byte> Bytes;
  };
  std::vector<LoadedModule> FModules;  // slot i holds handle i + 1; no Song: free
  PlayHandle FCurrentPlay = 0;
  uint32_t FPlayCount = 0;

  // Held by the audio thread while it renders, and by the main thread while
  // it swaps the playing song or restarts the heard-position record.
  std::mutex FMixMutex;
  SongSource* FPlaying = nullptr;
  std::unique_ptr<HeardPosition> FHeard;

  // The audio thread's own: its priority is asked for once, on its first
  // buffer (SDL's device thread is not ours to start).
  bool FPriorityAsked = false;
  std::atomic<bool> FRealTimeAudio{false};

  // An SDL thread, not a std::thread: SDL keeps its error text per thread,
  // and frees a thread's record when the thread ends only for its own
  // threads (the priority request below sets one where it is refused).
  SDL_Thread* FSilentThread = nullptr;
  std::mutex FStopMutex;
  std::condition_variable FStopSignal;
  bool FStopRequested = false;
};

}  // namespace tavik
