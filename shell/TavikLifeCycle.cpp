#include "shell/TavikLifeCycle.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string_view>
#include <utility>

#include "system/Utf8Path.h"

namespace tavik {

namespace {

// The most rows a module's pattern has.
constexpr int32_t kMaxPatternRows = 256;

// A whole decimal number and nothing else.
bool ReadNumber(std::string_view text, int32_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string ParseSongPlace(std::string_view text, SongPlace& place) {
  place = {};
  if (text.empty()) return {};
  const std::size_t colon = text.find(':');
  const std::string_view position = text.substr(0, colon);
  if (!ReadNumber(position, place.Order) || place.Order < 0) {
    return "'" + std::string(text) + "' is not POSITION or POSITION:ROW";
  }
  if (colon != std::string_view::npos && (!ReadNumber(text.substr(colon + 1), place.Row) || place.Row < 0)) {
    return "'" + std::string(text) + "' is not POSITION or POSITION:ROW";
  }
  if (place.Order >= kFinalPosition) {
    return "position " + std::to_string(place.Order) + " is past the show's end (the last is " +
           std::to_string(kFinalPosition - 1) + ")";
  }
  if (place.Row >= kMaxPatternRows) {
    return "row " + std::to_string(place.Row) + " is past a pattern's end (the last is " +
           std::to_string(kMaxPatternRows - 1) + ")";
  }
  return {};
}

TavikLifeCycle::TavikLifeCycle(TavikPlatform& platform, std::filesystem::path dataDir, TShowOptions options)
    : FPlatform(platform), FForm(platform, std::move(dataDir)), FOptions(std::move(options)) {
  FForm.SetStartPlace(FOptions.From);
  // The way there is played once; going back to a position is immediate.
  if (FOptions.Preview) FForm.KeepPositionStarts();
}

void TavikLifeCycle::Run(MessageLoop& loop) {
  Start();
  loop.RunMessageLoop(*this);
  Finish();
}

void TavikLifeCycle::Start() {
  if (FStage != TStage::Created) return;
  FForm.FormCreate();
  ShowDisplay();
}

void TavikLifeCycle::StartWith(const std::function<void(TavikAssets&)>& fill) {
  if (FStage != TStage::Created) return;
  fill(FForm.Assets());
  ShowDisplay();
}

// The display initialises as the main window is first shown, once
// FormCreate has returned.
// With a watch, the files as they are when the show starts are the ones
// it plays.
void TavikLifeCycle::ShowDisplay() {
  FPlatform.ShowMainForm();
  FForm.DXDrawInitialize();
  FStage = TStage::Running;
  if (FOptions.Preview && FOptions.Watch) {
    FWatch = std::make_unique<FileWatch>(std::vector{FForm.ArchivePath(), FForm.SongPath()});
  }
}

void TavikLifeCycle::TimerEvent(int32_t lagCount) {
  if (!Running() || Closed()) return;
  if (FWatch) WatchFiles();
  if (FPaused) return;
  FForm.DXTimerTimer(lagCount);
  if (!FOptions.Preview) return;
  CountFrame();
  // The loop goes back as soon as the song has left its position.
  if (FLoop && FForm.Heard().Order != *FLoop) GoTo(SongPlace{*FLoop, 0});
  ShowCaption();
  ShowStrip(false);
}

void TavikLifeCycle::MouseDown(int32_t x, int32_t y) {
  if (!Running() || Closed() || !FStripShown) return;
  const int32_t position = strip::CellAt(x, y);
  if (position < 0) return;
  GoTo(SongPlace{position, 0});
  ShowCaption();
  ShowStrip(false);
}

void TavikLifeCycle::RestartCount() {
  FSecondStart = -1;
  FSecondFrames = 0;
  FSecondComposeMs = 0;
}

void TavikLifeCycle::CountFrame() {
  const int64_t now = NowMs();
  if (FSecondStart < 0) FSecondStart = now;
  ++FSecondFrames;
  FSecondComposeMs += FForm.ComposeMs();
  if (now - FSecondStart < 1000) return;
  FFps = static_cast<int32_t>(FSecondFrames * 1000 / (now - FSecondStart));
  FComposeMs = FSecondComposeMs / FSecondFrames;
  FSecondStart = now;
  FSecondFrames = 0;
  FSecondComposeMs = 0;
}

void TavikLifeCycle::ShowStrip(bool force) {
  if (!FStripShown) return;
  TTimelineStrip strip;
  for (int32_t p = 0; p < kFinalPosition; ++p) {
    const script::TCue* cue = script::CueAt(p, 0);
    std::string_view name = cue != nullptr ? script::SceneName(cue->Scene) : std::string_view();
    if (name.starts_with("Scene")) name.remove_prefix(5);
    strip.Cells[static_cast<std::size_t>(p)] = name;
  }
  const SongPlace& heard = FForm.Heard();
  strip.Heard = heard.Order;
  strip.Loop = FLoop;
  const script::TCue* cue = script::CueAt(heard.Order, 0);
  char figures[160];
  std::snprintf(figures, sizeof figures, "position %d %s%s%s | composition %.1f ms | %d fps", heard.Order,
                cue != nullptr ? std::string(script::SceneName(cue->Scene)).c_str() : "",
                FLoop ? " | loop " : "", FLoop ? std::to_string(*FLoop).c_str() : "", FComposeMs, FFps);
  strip.Figures = figures;
  if (!force && FStrip && FStrip->Heard == strip.Heard && FStrip->Loop == strip.Loop &&
      FStrip->Figures == strip.Figures) {
    return;
  }
  FStrip = std::move(strip);
  FPlatform.ShowStrip(&*FStrip);
}

void TavikLifeCycle::KeyDown(int32_t key) {
  if (!Running() || Closed()) return;
  if (FOptions.Preview && PreviewKey(key)) return;
  FForm.FormKeyDown(key);
}

bool TavikLifeCycle::PreviewKey(int32_t key) {
  const int32_t order = FForm.Heard().Order;
  switch (key) {
    case kKeyPageDown: GoTo(SongPlace{std::min(order + 1, kFinalPosition - 1), 0}); break;
    case kKeyPageUp: GoTo(SongPlace{std::max(order - 1, 0), 0}); break;
    case kKeyHome: GoTo(SongPlace{}); break;
    case kKeyEnd: GoTo(SongPlace{kFinalPosition - 1, 0}); break;
    case kKeySpace: SetPaused(!FPaused); break;
    case kKeyStrip:
      FStripShown = !FStripShown;
      if (FStripShown) {
        ShowStrip(true);
      } else {
        FStrip.reset();
        FPlatform.ShowStrip(nullptr);
      }
      // A paused show shows it (or its going) at once.
      if (FPaused) FForm.Represent();
      break;
    case kKeyRight:
    case kKeyLeft:
      if (!FPaused) return false;
      StepTo(key == kKeyRight ? RowAfter(FForm.Heard()) : RowBefore(FForm.Heard()));
      break;
    case kKeyLoop:
      if (FLoop) {
        FLoop.reset();
      } else {
        FLoop = order;
      }
      break;
    default: return false;
  }
  ShowCaption();
  ShowStrip(false);
  return true;
}

void TavikLifeCycle::GoTo(const SongPlace& place) {
  if (FForm.Assets().LowMemory()) {
    // Low-memory mode has released the pictures of the positions passed,
    // so the archive is read again first; where that fails the show stays
    // where it is, and the notice says why.
    const auto failure = FForm.ReloadArchive();
    Notify(kWatchArchive, failure ? failure->Message() : std::string());
    if (failure) return;
  }
  // A loop stays on its position; any other move ends it.
  if (FLoop && *FLoop != place.Order) FLoop.reset();
  if (!FForm.PlayFrom(place)) {
    Notify(kNoticeMove, SongEndsBefore(place));
    return;
  }
  Notify(kNoticeMove, {});
  FPaused = false;
  RestartCount();
}

void TavikLifeCycle::StepTo(const SongPlace& place) {
  if (FForm.Assets().LowMemory() && !FForm.ContinuesTo(place)) {
    const auto failure = FForm.ReloadArchive();
    Notify(kWatchArchive, failure ? failure->Message() : std::string());
    if (failure) return;
  }
  if (FLoop && *FLoop != place.Order) FLoop.reset();
  Notify(kNoticeMove, FForm.ShowRowStart(place) ? std::string() : SongEndsBefore(place));
}

void TavikLifeCycle::SetPaused(bool paused) {
  if (paused == FPaused) return;
  FPaused = paused;
  // A second with a pause in it is no measure of the frame rate.
  RestartCount();
  if (paused) {
    FPlatform.Music().PauseMusic();
  } else {
    // The song goes on from the row heard last, the frames from the clock
    // where it stood.
    FPlatform.Music().PlayMusicFrom(FForm.Heard());
  }
}

void TavikLifeCycle::WatchFiles() {
  bool changed = false;
  for (const std::size_t file : FWatch->Poll(NowMs())) {
    changed = true;
    if (file == kWatchArchive) {
      const auto failure = FForm.ReloadArchive();
      Notify(kWatchArchive, failure ? failure->Message() : std::string());
      // The decodes so far were of the slots just replaced.
      if (!failure && FForm.Assets().LowMemory() && FForm.PlayFrom(FForm.Heard()) && FPaused) {
        FPlatform.Music().PauseMusic();
      }
    } else {
      std::string failure = FPlatform.Music().ReplaceMusic(Utf8FromPath(FForm.SongPath()), FForm.Heard());
      // The positions' starts were reached with the old song's timing.
      if (failure.empty()) FForm.ForgetPositionStarts();
      Notify(kWatchSong, std::move(failure));
      if (FPaused) FPlatform.Music().PauseMusic();
    }
  }
  // A paused show shows the new content (and the notice) at once.
  if (changed && FPaused) FForm.Represent();
}

void TavikLifeCycle::Notify(TNoticeLine which, std::string text) {
  FNotices[which] = std::move(text);
  std::string notice;
  for (const std::string& line : FNotices) {
    if (line.empty()) continue;
    if (!notice.empty()) notice += '\n';
    notice += line;
  }
  if (notice == FNotice) return;
  FNotice = std::move(notice);
  FPlatform.ShowNotice(FNotice);
}

void TavikLifeCycle::ShowCaption() {
  const SongPlace& heard = FForm.Heard();
  const TShowView view = FForm.View();
  const script::TCue* drawn = script::CueAt(view.Position, view.Row);
  const script::TCue* song = script::CueAt(heard.Order, heard.Row);
  std::string caption = std::string(kApplicationTitle) + " - position " + std::to_string(heard.Order) + ", row " +
                        std::to_string(heard.Row);
  if (drawn != nullptr) caption += " - " + std::string(script::SceneName(drawn->Scene));
  // The scenes run four rows behind the song: a row whose own scene has not
  // been drawn yet says both.
  if (drawn != nullptr && song != nullptr && song->Scene != drawn->Scene) {
    caption += " (drawn at " + std::to_string(view.Position) + ":" + std::to_string(view.Row) + "; the song's row is " +
               std::string(script::SceneName(song->Scene)) + "'s)";
  }
  if (FPaused) caption += " (paused)";
  if (FLoop) caption += " (loop " + std::to_string(*FLoop) + ")";
  if (caption == FCaption) return;
  FCaption = std::move(caption);
  FPlatform.SetCaption(FCaption);
}

int64_t TavikLifeCycle::NowMs() const {
  if (FOptions.Clock) return FOptions.Clock();
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void TavikLifeCycle::Close() {
  if (Running()) FForm.Close();
}

// The form goes first, then the display control that belongs to it.
void TavikLifeCycle::Finish() {
  if (!Running()) return;
  FStage = TStage::Finished;
  FForm.FormDestroy();
  FForm.DXDrawFinalize();
  FPlatform.ReleaseMainForm();
}

}  // namespace tavik
