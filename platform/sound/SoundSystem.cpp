#include "platform/sound/SoundSystem.h"

#include <SDL.h>
#ifdef __linux__
#include <dlfcn.h>
#include <sched.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <cstdarg>
#include <chrono>
#include <cstddef>
#include <utility>

#include "music/ModuleSong.h"
#include "music/SongMixer.h"

namespace tavik {

namespace {

// The largest module file we read. A song for a demo is a few megabytes;
// the cap keeps a wrong file from being swallowed whole.
constexpr int64_t kMaxModuleBytes = int64_t{64} << 20;

#ifdef __linux__
// libasound's per-thread error handler, as the library declares it.
using AlsaLocalErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                       const char* format, va_list arguments);

void DiscardAlsaError(const char*, int, const char*, int, const char*, va_list) {}

// Without any sound card, opening ALSA's default device fails after
// libasound has written many lines of configuration errors to standard
// error, although nothing is wrong: the silent device takes over as it
// should. While a guard lives, libasound's messages on this thread are
// dropped, but only when the machine has no card at all: with a card, an
// open that fails still explains itself. The handler is the per-thread one,
// so the audio thread's messages (and everyone else's) still go out. The
// library is only looked up, never loaded: it is there when SDL uses it.
class QuietAlsaWithoutCard {
 public:
  QuietAlsaWithoutCard() : FLibrary(dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
    if (FLibrary == nullptr) return;
    const auto cardNext = reinterpret_cast<int (*)(int*)>(dlsym(FLibrary, "snd_card_next"));
    FSetLocal = reinterpret_cast<SetLocal>(dlsym(FLibrary, "snd_lib_error_set_local"));
    int card = -1;
    if (cardNext == nullptr || FSetLocal == nullptr || cardNext(&card) != 0 || card >= 0) return;
    FPrevious = FSetLocal(&DiscardAlsaError);
    FInstalled = true;
  }
  ~QuietAlsaWithoutCard() {
    if (FInstalled) FSetLocal(FPrevious);
    if (FLibrary != nullptr) dlclose(FLibrary);
  }
  QuietAlsaWithoutCard(const QuietAlsaWithoutCard&) = delete;
  QuietAlsaWithoutCard& operator=(const QuietAlsaWithoutCard&) = delete;

 private:
  using SetLocal = AlsaLocalErrorHandler (*)(AlsaLocalErrorHandler);
  void* FLibrary;
  SetLocal FSetLocal = nullptr;
  AlsaLocalErrorHandler FPrevious = nullptr;
  bool FInstalled = false;
};
#else
// Only Linux's sound library writes to standard error when there is no card.
struct QuietAlsaWithoutCard {
  QuietAlsaWithoutCard() {}
};
#endif

// SDL asks for real-time scheduling of its device thread (with the hint
// below) through RealtimeKit over D-Bus; where that service is not running
// (a build machine, a container, root without a desktop session) the thread
// stays at normal priority, and a busy machine can keep it from the
// processor for longer than the device buffer lasts. Where the process may
// set the scheduling itself (root, or a real-time limit such as an audio
// group's), the audio thread takes round-robin scheduling, just below
// PulseAudio's own threads (5 unless configured), so that the server
// still comes first. Children of the thread do not inherit it. Refused,
// the thread plays on at the priority it has.
bool RaiseToRealTime() {
#ifdef __linux__
  constexpr int kAudioThreadPriority = 4;
  const auto tryPriority = [](int priority) {
    sched_param param{};
    param.sched_priority = priority;
    return sched_setscheduler(0, SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0;
  };
  if (tryPriority(kAudioThreadPriority)) return true;
  rlimit limit{};
  if (getrlimit(RLIMIT_RTPRIO, &limit) != 0 || limit.rlim_cur < 1 || limit.rlim_cur >= kAudioThreadPriority) {
    return false;
  }
  return tryPriority(static_cast<int>(limit.rlim_cur));
#else
  // SDL's own request (the highest thread priority) is all there is.
  return false;
#endif
}

// Frames still to be heard right after the device took a buffer. What the
// system holds ahead of the buffer just handed grows with the buffer: SDL
// asks a sound server to keep about one device buffer queued (PulseAudio's
// target length, split between its queue and its sink) and feeds it the
// buffer piece by piece as the server asks. So a deeper buffer is heard
// later by its growth twice: once in the buffer itself, once in the
// server's queue. The 1,024-frame buffer, counted as the buffer alone, was
// measured through a private server to put each picture within its frame
// after its sound (scripts/sync-check.sh); counting a deeper one's growth
// twice keeps it there (2,048 frames: the pictures 0.8 to 17.4 ms after
// their clicks, the frame grid's spread and no more).
int32_t QueuedAfterHandOver(int32_t deviceFrames) {
  const int32_t growth = std::max(deviceFrames - SoundOptions::kQuickDeviceFrames, 0);
  return deviceFrames + growth;
}

const char* FixedMessage(SoundError code) {
  switch (code) {
    case SoundError::kNone: return "no error";
    case SoundError::kNotInitialised: return "sound system not initialised";
    case SoundError::kAlreadyInitialised: return "sound system already initialised";
    case SoundError::kBackgroundPlay: return "background playback in the wrong state";
    case SoundError::kFileRead: return "unable to read module file";
    case SoundError::kModuleLoad: return "invalid module file";
    case SoundError::kBadModule: return "invalid module handle";
    case SoundError::kBadPlay: return "invalid playback handle";
    case SoundError::kModuleInUse: return "module is playing";
    case SoundError::kAlreadyPlaying: return "a module is already playing";
  }
  return "unknown error";
}

}  // namespace

SoundSystem::SoundSystem(SoundOptions options) : FOptions(options) {}

SoundSystem::~SoundSystem() {
  if (FInitialised) Close();
}

bool SoundSystem::Fail(SoundError code, std::string message) {
  FLastError = code;
  FLastMessage = std::move(message);
  return false;
}

uint32_t SoundSystem::FailHandle(SoundError code, std::string message) {
  Fail(code, std::move(message));
  return 0;
}

const char* SoundSystem::ErrorMessage(SoundError code) const {
  if (code == FLastError && !FLastMessage.empty()) return FLastMessage.c_str();
  return FixedMessage(code);
}

void SoundSystem::Startup() {
  FLastError = SoundError::kNone;
  FLastMessage.clear();
}

bool SoundSystem::Init() {
  if (FInitialised) return Fail(SoundError::kAlreadyInitialised, {});
  FSampleRate = std::clamp(FOptions.SampleRate, 8000, 192000);
  FDeviceFrames = std::clamp(FOptions.DeviceFrames, 64, 32768);

#ifdef SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL
  // SDL's device thread asks for the highest priority; where the system
  // allows (a real-time limit, RealtimeKit) let that be real-time
  // scheduling, so a busy machine does not starve the sound.
  SDL_SetHint(SDL_HINT_THREAD_FORCE_REALTIME_TIME_CRITICAL, "1");
#endif
  // Before the device's thread exists.
  FPriorityAsked = false;
  FRealTimeAudio = false;
  if (!FOptions.SilentDevice && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    FSdlAudio = true;
    SDL_AudioSpec want{};
    want.freq = FSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(FDeviceFrames);
    want.callback = &SoundSystem::AudioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // The device starts paused: the callback does not run before
    // StartBackgroundPlay, so FHeard below is in place when it does.
    {
      const QuietAlsaWithoutCard quiet;
      FDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                    SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    }
    if (FDevice != 0) {
      FSampleRate = have.freq;
      FDeviceFrames = have.samples;
    } else {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      FSdlAudio = false;
    }
  }
  // No device at all: the silent device renders blocks of the same size.
  FHeard = std::make_unique<HeardPosition>(FSampleRate, QueuedAfterHandOver(FDeviceFrames), SteadyMicroseconds());
  FHeard->SetAudioOffset(FOptions.AudioOffsetMs);
  FInitialised = true;
  return true;
}

bool SoundSystem::StartBackgroundPlay() {
  if (!FInitialised) return Fail(SoundError::kNotInitialised, {});
  if (FBackgroundPlaying) return Fail(SoundError::kBackgroundPlay, "background playback already running");
  if (FDevice != 0) {
    SDL_PauseAudioDevice(FDevice, 0);
  } else if (!StartSilentThread()) {
    return false;
  }
  FBackgroundPlaying = true;
  return true;
}

void SoundSystem::DeviceRemoved() {
  if (FDevice == 0) return;
  // Waits for SDL's device thread, so no callback mixes after this.
  SDL_CloseAudioDevice(FDevice);
  FDevice = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  FSdlAudio = false;
  // The silent device renders blocks of the device's size at its rate, so
  // the heard position goes on from the last block the card took. Should
  // the thread not start, the position stands still: there is no one to
  // tell (the show's error line is for starting and stopping only).
  if (FBackgroundPlaying && !StartSilentThread()) FBackgroundPlaying = false;
}

ModuleHandle SoundSystem::LoadModule(const char* fileName) {
  if (!FInitialised) return FailHandle(SoundError::kNotInitialised, {});
  SDL_RWops* file = SDL_RWFromFile(fileName, "rb");
  if (file == nullptr) return FailHandle(SoundError::kFileRead, SDL_GetError());
  const Sint64 size = SDL_RWsize(file);
  if (size < 0) {
    std::string reason = SDL_GetError();
    SDL_RWclose(file);
    return FailHandle(SoundError::kFileRead, std::move(reason));
  }
  if (size > kMaxModuleBytes) {
    SDL_RWclose(file);
    return FailHandle(SoundError::kFileRead, std::string(fileName) + " is too large for a module");
  }
  std::vector<std::byte> data(static_cast<size_t>(size));
  const size_t read = data.empty() ? 0 : SDL_RWread(file, data.data(), 1, data.size());
  if (read != data.size()) {
    std::string reason = SDL_GetError();
    SDL_RWclose(file);
    return FailHandle(SoundError::kFileRead, std::move(reason));
  }
  SDL_RWclose(file);

  std::string reason;
  std::unique_ptr<ModuleSong> song = ModuleSong::Open(data, FSampleRate, reason);
  if (!song) return FailHandle(SoundError::kModuleLoad, std::move(reason));

  LoadedModule loaded{std::move(song), std::move(data)};
  const auto free = std::find_if(FModules.begin(), FModules.end(), [](const LoadedModule& m) { return !m.Song; });
  if (free != FModules.end()) {
    *free = std::move(loaded);
    return static_cast<ModuleHandle>(free - FModules.begin()) + 1;
  }
  FModules.push_back(std::move(loaded));
  return static_cast<ModuleHandle>(FModules.size());
}

ModuleSong* SoundSystem::FindModule(ModuleHandle module) const {
  if (module == 0 || module > FModules.size()) return nullptr;
  return FModules[module - 1].Song.get();
}

std::span<const std::byte> SoundSystem::ModuleBytes(ModuleHandle module) const {
  if (FindModule(module) == nullptr) return {};
  return FModules[module - 1].Bytes;
}

PlayHandle SoundSystem::PlayModule(ModuleHandle module, bool loopSong, int32_t order, int32_t row) {
  if (!FInitialised) return FailHandle(SoundError::kNotInitialised, {});
  ModuleSong* song = FindModule(module);
  if (song == nullptr) return FailHandle(SoundError::kBadModule, {});
  if (FCurrentPlay != 0) return FailHandle(SoundError::kAlreadyPlaying, {});
  // Not yet visible to the audio thread, so no lock is needed here.
  if (std::string reason; !song->PlayFrom(order, row, loopSong, reason)) {
    return FailHandle(SoundError::kModuleLoad, std::move(reason));
  }
  return Play(*song);
}

PlayHandle SoundSystem::PlaySource(SongSource& song) {
  if (!FInitialised) return FailHandle(SoundError::kNotInitialised, {});
  if (FCurrentPlay != 0) return FailHandle(SoundError::kAlreadyPlaying, {});
  return Play(song);
}

PlayHandle SoundSystem::Play(SongSource& song) {
  {
    std::lock_guard lock(FMixMutex);
    FHeard->Restart(song.Place());
    FPlaying = &song;
  }
  // Handles count up and skip 0, so a stale handle of an earlier play never
  // matches the current one (until 2^32 plays).
  if (++FPlayCount == 0) ++FPlayCount;
  FCurrentPlay = FPlayCount;
  return FCurrentPlay;
}

void SoundSystem::SetAudioOffset(int32_t ms) {
  if (FHeard) FHeard->SetAudioOffset(ms);
}

bool SoundSystem::GetPlayStatus(PlayHandle play, SongPlace* status) {
  if (!FInitialised) return Fail(SoundError::kNotInitialised, {});
  if (play == 0 || play != FCurrentPlay || status == nullptr) return Fail(SoundError::kBadPlay, {});
  // A removed device stays open but stopped until it is closed.
  if (FDevice != 0 && SDL_GetAudioDeviceStatus(FDevice) == SDL_AUDIO_STOPPED) DeviceRemoved();
  *status = FHeard->Heard().Place;
  return true;
}

bool SoundSystem::StopModule(PlayHandle play) {
  if (!FInitialised) return Fail(SoundError::kNotInitialised, {});
  if (play == 0 || play != FCurrentPlay) return Fail(SoundError::kBadPlay, {});
  {
    std::lock_guard lock(FMixMutex);
    FPlaying = nullptr;
  }
  FCurrentPlay = 0;
  return true;
}

bool SoundSystem::FreeModule(ModuleHandle module) {
  if (!FInitialised) return Fail(SoundError::kNotInitialised, {});
  ModuleSong* song = FindModule(module);
  if (song == nullptr) return Fail(SoundError::kBadModule, {});
  if (FCurrentPlay != 0 && song == FPlaying) return Fail(SoundError::kModuleInUse, {});
  FModules[module - 1] = {};
  return true;
}

bool SoundSystem::StopBackgroundPlay() {
  if (!FInitialised) return Fail(SoundError::kNotInitialised, {});
  if (!FBackgroundPlaying) return Fail(SoundError::kBackgroundPlay, "background playback not running");
  if (FDevice != 0) {
    // Pausing takes the device lock, so no callback runs once this returns.
    SDL_PauseAudioDevice(FDevice, 1);
  } else {
    StopSilentThread();
  }
  FBackgroundPlaying = false;
  return true;
}

bool SoundSystem::Close() {
  if (!FInitialised) return Fail(SoundError::kNotInitialised, {});
  if (FDevice != 0) {
    // Waits for the device's thread to end.
    SDL_CloseAudioDevice(FDevice);
    FDevice = 0;
  } else if (FBackgroundPlaying) {
    StopSilentThread();
  }
  if (FSdlAudio) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    FSdlAudio = false;
  }
  FBackgroundPlaying = false;
  FPlaying = nullptr;
  FCurrentPlay = 0;
  FModules.clear();
  FHeard.reset();
  FInitialised = false;
  return true;
}

void SoundSystem::Mix(std::span<float> interleavedStereo) {
  // The main thread holds the lock only to swap the song; should it be
  // preempted while it does, the device gets silence rather than waiting
  // for it. The silence is not recorded, and the place heard stands still
  // across it.
  std::unique_lock lock(FMixMutex, std::try_to_lock);
  if (!lock.owns_lock() || FPlaying == nullptr) {
    std::fill(interleavedStereo.begin(), interleavedStereo.end(), 0.0f);
    return;
  }
  MixSong(*FPlaying, *FHeard, interleavedStereo);
}

void SoundSystem::AudioCallback(void* self, uint8_t* stream, int length) {
  // The device was opened for 32-bit float stereo and SDL converts for the
  // hardware, so the buffer is always whole float frames.
  const size_t floats = static_cast<size_t>(std::max(length, 0)) / sizeof(float);
  auto* sound = static_cast<SoundSystem*>(self);
  if (!sound->FPriorityAsked) {
    sound->FPriorityAsked = true;
    sound->FRealTimeAudio = RaiseToRealTime();
  }
  sound->Mix(std::span<float>(reinterpret_cast<float*>(stream), floats));
}

void SoundSystem::SilentLoop() {
  // The song's pace on a machine without sound; refused where the system
  // does not allow it, which costs only precision.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
  FRealTimeAudio = RaiseToRealTime();
  std::vector<float> scratch(static_cast<size_t>(FDeviceFrames) * 2);
  const auto start = std::chrono::steady_clock::now();
  int64_t blocks = 0;
  std::unique_lock lock(FStopMutex);
  while (!FStopRequested) {
    lock.unlock();
    Mix(scratch);
    lock.lock();
    ++blocks;
    // Deadlines come from the block count, not from adding rounded block
    // lengths, so the silent device keeps the sample clock's pace for hours.
    const auto due = start + FramesToTime(blocks * FDeviceFrames, FSampleRate);
    FStopSignal.wait_until(lock, due, [this] { return FStopRequested; });
  }
}

int SoundSystem::SilentThreadMain(void* self) {
  static_cast<SoundSystem*>(self)->SilentLoop();
  return 0;
}

bool SoundSystem::StartSilentThread() {
  {
    std::lock_guard lock(FStopMutex);
    FStopRequested = false;
  }
  FSilentThread = SDL_CreateThread(&SoundSystem::SilentThreadMain, "silent sound", this);
  if (FSilentThread == nullptr) return Fail(SoundError::kBackgroundPlay, SDL_GetError());
  return true;
}

void SoundSystem::StopSilentThread() {
  {
    std::lock_guard lock(FStopMutex);
    FStopRequested = true;
  }
  FStopSignal.notify_all();
  if (FSilentThread != nullptr) {
    SDL_WaitThread(FSilentThread, nullptr);
    FSilentThread = nullptr;
  }
}

}  // namespace tavik
