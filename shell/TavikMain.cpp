#include "shell/TavikMain.h"

#include <algorithm>
#include <string>

#include "system/Utf8Path.h"

namespace tavik {

using script::TCue;
using script::TDirection;
using script::TDraw;
using script::TLook;
using script::TMark;

namespace {

constexpr int32_t kPictureRowBytes = kPictureWidth * 4;
// The archive gives 41 steps, so the gauge ends at 41 of 43.
constexpr int32_t kLoadingGaugeMax = 43;
// The object is drawn with the texture through the environment map.
constexpr int32_t kObjectFillMode = 2;
// The red trail's dots replace the bytes under them.
constexpr uint8_t kTrailStrength = 255;
// How far behind the dots their red trail runs, in rows (frames).
constexpr int32_t kTrailRows = 3;

// The number of screen rows a picture can fill from row firstRow on.
int32_t RowsAvailable(const TRawPicture& picture, int32_t firstRow, int32_t screenRows) {
  return std::clamp(picture.Height - firstRow, 0, screenRows);
}

}  // namespace

const std::array<TfrmTavik::SceneRoutine, script::kSceneCount> TfrmTavik::kSceneRoutines{
#define TAVIK_SCENE_ROUTINE(name) &TfrmTavik::Scene##name,
    TAVIK_SCENES(TAVIK_SCENE_ROUTINE)
#undef TAVIK_SCENE_ROUTINE
};

TfrmTavik::TfrmTavik(TavikPlatform& platform, std::filesystem::path dataDir)
    : FPlatform(platform), FDataDir(std::move(dataDir)), FAssets(std::make_unique<TavikAssets>()) {}

TfrmTavik::~TfrmTavik() = default;

std::string SongEndsBefore(const THeardPlace& place) {
  return "The song ends before position " + std::to_string(place.Order) + " row " + std::to_string(place.Row);
}

TShowView TfrmTavik::View() const {
  return TShowView{FTime,     FShownPlace.Position, FShownPlace.Row, FShownDrawn.Level, FShownDrawn.ScrollRow,
                   FMarks[0], FMarks[1],            FMarks[2],       FMarks[3],         FMarks[4],
                   FLastDecode, FObject.RotY};
}

// ---------------------------------------------------------------------------
// Life cycle

void TfrmTavik::FormCreate() {
  bool lowMemory = false;
  const bool fullScreen = FPlatform.RunStartMenu(lowMemory);
  FPlatform.SetFullScreen(fullScreen);
  if (fullScreen) FPlatform.ShowCursor(false);

  FPlatform.ShowLoadingWindow();
  FPlatform.SetLoadingMax(kLoadingGaugeMax);
  FAssets->ClearPictureSlots();
  if (const auto failure = FAssets->LoadAssets(ArchivePath(), lowMemory, FPlatform)) {
    // The open failure has its own dialog; a record's failure names its kind.
    if (!failure->Kind)
      FPlatform.ShowMessage(failure->Message());
    else
      FPlatform.ShowErrorBox(failure->Message());
    FPlatform.Halt(kExitArchiveFailed);
  }
  FAssets->MakeRedScreen();

  FPlatform.CloseLoadingWindow();
  FTime = 0;
  FLastDecode = 0;
}

void TfrmTavik::DXDrawInitialize() {
  const int32_t width = FPlatform.DisplayWidth();
  const int32_t height = FPlatform.DisplayHeight();
  const int32_t bitCount = FPlatform.DisplayBitCount();

  FScreen = std::make_unique<TzelDIB>(FPlatform.DisplayHandle(), width, height, bitCount,
                                      [this](std::string_view text) { FPlatform.ShowMessage(text); });
  if (FScreen->ErrorCode != 0) {
    FPlatform.ShowMessage("DIB screen create error! Code: " + std::to_string(FScreen->ErrorCode));
    FPlatform.Halt(kExitScreenFailed);
  }
  FBlack.assign(static_cast<std::size_t>(FScreen->FDWordCount), 0);

  FDotPlay.SetupDotScreen(width, height, bitCount, width * (bitCount / 8));
  FPlatform.SetClientSize(width, height);
  BindAssets();

  if (FStartPlace != THeardPlace{}) {
    if (!PlayFrom(FStartPlace)) {
      // A song that cannot be read says so as it always has; one that is
      // read but never gets there was asked for a place it does not have.
      FPlatform.Music().StartMusic(Utf8FromPath(SongPath()), {});
      FPlatform.Music().StopMusic();
      FPlatform.ShowMessage(SongEndsBefore(FStartPlace));
      FPlatform.Halt(kExitStartPlaceMissing);
    }
    return;
  }
  // Before its first frame the show is at the song's start.
  KeepStart(THeardPlace{-1, 0, 0}, 0);
  FPlatform.Music().StartMusic(Utf8FromPath(SongPath()), FStartPlace);
  FMusicStarted = true;
  FPlatform.EnableTimer(true);
}

void TfrmTavik::BindAssets() {
  FDotPlay.SetSprites(FAssets->DotSprites(), FAssets->RedDotSprites());
  if (FEngine) FEngine->ReleaseAll();
  const int32_t width = FScreen->Width;
  const int32_t height = FScreen->Height;
  const int32_t bitCount = FPlatform.DisplayBitCount();
  const int32_t angle = FObject.RotY;
  FObject = T3DObject{};
  FObject.RotY = angle;
  FEngine = std::make_unique<Tzel3D>(width, height, bitCount, 0, height - 1, 0, width - 1);
  FEngine->Filler().SetPolyScreen(ScreenBits);
  FEngine->BuildObject(FAssets->ObjectData().data(), FObject, false, kObjectScale, kObjectScale, kObjectScale, 0, 0,
                       0);
  FEngine->AddObject(FObject, kObjectFillMode, FAssets->Texture());
  FEngine->AllocBuffers(true);
  FObject.CenterX = kObjectCentreX;
  FObject.CenterY = kObjectCentreY;
  FEngine->FFocal = kObjectFocal;
}

std::filesystem::path TfrmTavik::ArchivePath() const { return FDataDir / kArchiveFileName; }

std::filesystem::path TfrmTavik::SongPath() const { return FDataDir / kSongFileName; }

namespace {

// A load nobody watches: reading the archive again while the show plays.
class NoProgress final : public LoadingProgress {
 public:
  void StepLoading(std::string_view) override {}
};

// How many times the gauge moves while the show plays its way to a place.
constexpr int32_t kCatchUpGaugeSteps = 50;

}  // namespace

std::optional<LoadFailure> TfrmTavik::ReloadArchive() {
  auto fresh = std::make_unique<TavikAssets>();
  NoProgress quiet;
  if (auto failure = fresh->LoadAssets(ArchivePath(), FAssets->LowMemory(), quiet)) return failure;
  fresh->MakeRedScreen();
  FAssets->WaitForDecodes();
  FAssets = std::move(fresh);
  BindAssets();
  return std::nullopt;
}

bool TfrmTavik::PositionStartKept(int32_t order) const {
  return order >= 0 && static_cast<std::size_t>(order) < FStarts.size() &&
         FStarts[static_cast<std::size_t>(order)].has_value();
}

void TfrmTavik::ForgetPositionStarts() { FStarts.clear(); }

void TfrmTavik::KeepStart(const THeardPlace& before, int32_t lag) {
  const int32_t order = FHeard.Order;
  if (!FKeepStarts || FAssets->LowMemory() || order <= before.Order || order >= kFinalPosition) return;
  if (FStarts.empty()) FStarts.resize(kFinalPosition);
  std::optional<TShowState>& start = FStarts[static_cast<std::size_t>(order)];
  if (start) return;
  start = TShowState{FTime - lag, FMarks, FLastDecode, FShownPlace, FShownDrawn, FObject.RotY};
}

void TfrmTavik::RestoreState(const TShowState& state) {
  FTime = state.Time;
  FMarks = state.Marks;
  FLastDecode = state.LastDecode;
  FShownPlace = state.ShownPlace;
  FShownDrawn = state.ShownDrawn;
  FObject.RotY = state.ObjectAngle;
}

void TfrmTavik::RestartShow() {
  FTime = 0;
  FMarks = {};
  FLastDecode = 0;
  FShownPlace = {};
  FShownDrawn = {};
  FHeard = {};
  FObject.RotY = 0;
  FScreen->Clear();
  KeepStart(THeardPlace{-1, 0, 0}, 0);
}

bool TfrmTavik::PlayFrom(const THeardPlace& place) {
  const bool kept = place.Row == 0 && PositionStartKept(place.Order);
  bool reached = kept;
  std::vector<TTimerEvent> events;
  if (!kept) events = FPlatform.Music().EventsBefore(Utf8FromPath(SongPath()), place, kCatchUpFps, reached);
  if (!reached) return false;

  FPlatform.EnableTimer(false);
  FPlatform.Music().PauseMusic();
  if (kept) {
    RestoreState(*FStarts[static_cast<std::size_t>(place.Order)]);
  } else {
    RestartShow();
    FPlatform.ShowLoadingWindow();
    FPlatform.SetLoadingMax(kCatchUpGaugeSteps);
    const std::string label = "position " + std::to_string(place.Order);
    int32_t gauge = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      const TTimerEvent& event = events[i];
      const THeardPlace before = FHeard;
      FTime += event.Lag;
      FHeard = THeardPlace{event.Position, event.Row, 0};
      KeepStart(before, event.Lag);
      DrawFrame(SceneRowOf(event.Position, event.Row));
      if (FAssets->LowMemory()) FAssets->WaitForDecodes();
      for (; gauge < static_cast<int32_t>((i + 1) * kCatchUpGaugeSteps / events.size()); ++gauge) {
        FPlatform.StepLoading(label);
      }
    }
    FPlatform.CloseLoadingWindow();
    // The state now is the one before the song reaches `place`: a
    // position's start when its row is 0.
    FHeard = place;
    if (place.Row == 0) KeepStart(THeardPlace{-1, 0, 0}, 0);
  }
  FHeard = place;

  // Music that has not started yet (the display's initialisation) starts
  // there; a playing one moves.
  if (FMusicStarted) {
    FPlatform.Music().PlayMusicFrom(place);
  } else {
    FPlatform.Music().StartMusic(Utf8FromPath(SongPath()), place);
    FMusicStarted = true;
  }
  FPlatform.EnableTimer(true);
  return true;
}

void TfrmTavik::DXDrawFinalize() {
  FPlatform.EnableTimer(false);
  FPlatform.Music().StopMusic();
  FMusicStarted = false;
}

void TfrmTavik::FormKeyDown(int32_t key) {
  if (key == kKeyEscape) Close();
}

void TfrmTavik::FormDestroy() {
  if (FEngine) FEngine->ReleaseAll();
  FEngine.reset();
  FScreen.reset();
  FPlatform.ShowCursor(true);
}

// ---------------------------------------------------------------------------
// The frame routine

void TfrmTavik::DXTimerTimer(int32_t lagCount) {
  FTime += lagCount;
  // The clock runs on while nothing can be drawn, so a fade that falls into
  // the gap is further along when drawing resumes.
  if (!FPlatform.CanDraw()) return;

  const THeardPlace before = FHeard;
  const SongPlace place = SyncToMusic();
  KeepStart(before, lagCount);
  DrawFrame(place);
  FScreen->Present();
}

void TfrmTavik::Represent() {
  if (FScreen && FPlatform.CanDraw()) FScreen->Present();
}

void TfrmTavik::DrawFrame(const SongPlace& place) {
  const TCue* cue = script::CueAt(place.Position, place.Row);
  FShownDrawn = RunScene(cue, place.Row);
  FShownPlace = place;
  if (script::ObjectShown(place.Position, cue)) {
    FObject.RotY = static_cast<int32_t>((static_cast<int64_t>(FTime) * kObjectTurnPerMs) % 36000);
    FEngine->Render();
  }
}

SongPlace TfrmTavik::SyncToMusic() {
  FHeard = FPlatform.Music().HeardPlace();
  return SceneRowOf(FHeard.Order, FHeard.Row);
}

TDrawn TfrmTavik::RunScene(const TCue* cue, int32_t row) {
  // Outside the show the screen keeps what the previous frame left.
  if (cue == nullptr) return {};

  const TDrawn drawn = (this->*kSceneRoutines[static_cast<std::size_t>(cue->Scene)])(*cue, row);
  for (int32_t k = 0; k < kPictureCount; ++k) {
    if ((cue->Releases >> k) & 1u) FAssets->ReleasePicture(k);
  }
  StartDecode(cue->Request);
  for (int32_t m = 0; m < script::kMarkCount; ++m) {
    if ((cue->Holds >> m) & 1u) FMarks[static_cast<std::size_t>(m)] = FTime;
  }
  return drawn;
}

// ---------------------------------------------------------------------------
// The scene toolkit

int32_t& TfrmTavik::Mark(TMark mark) { return FMarks[static_cast<std::size_t>(mark) - 1]; }

// A cue that counts from no mark counts from the clock's zero.
int32_t TfrmTavik::Elapsed(TMark mark) const {
  const int32_t from = mark == TMark::None ? 0 : FMarks[static_cast<std::size_t>(mark) - 1];
  return std::max(0, FTime - from);
}

int32_t TfrmTavik::FadeOutLevel(const TCue& cue) const { return 255 - Elapsed(cue.From) / cue.MsPerLevel; }

int32_t TfrmTavik::FadeInLevel(const TCue& cue) const { return std::min(255, Elapsed(cue.From) / cue.MsPerLevel); }

void TfrmTavik::ShowPicture(const TRawPicture* picture) { ShowPictureAt(picture, 0); }

void TfrmTavik::ShowPictureAt(const TRawPicture* picture, int32_t byteOffset) {
  if (picture == nullptr) {
    FScreen->Clear();
    return;
  }
  const int32_t firstRow = byteOffset / kPictureRowBytes;
  const int32_t rows = RowsAvailable(*picture, firstRow, FScreen->Height);
  if (rows == FScreen->Height) {
    FScreen->CopyPictureAt(byteOffset, picture->Bits);
    return;
  }
  const std::size_t words = static_cast<std::size_t>(rows) * kPictureWidth;
  dib::Copy(Bits(), picture->Bits + static_cast<std::size_t>(firstRow) * kPictureWidth, words);
  dib::Fill(Bits() + words, static_cast<std::size_t>(FScreen->FDWordCount) - words, 0);
}

// Runs a pixel kernel over the picture's rows and, for the rows it lacks,
// over black, so a short picture blends like one with black rows below.
template <typename Kernel>
void TfrmTavik::BlendRows(const TRawPicture& picture, Kernel kernel) {
  const std::size_t words = static_cast<std::size_t>(RowsAvailable(picture, 0, FScreen->Height)) * kPictureWidth;
  kernel(Bits(), picture.Bits, words);
  kernel(Bits() + words, FBlack.data(), FBlack.size() - words);
}

void TfrmTavik::FadeToPicture(const TRawPicture* picture, uint8_t step) {
  if (picture == nullptr) {
    FScreen->Clear();
    return;
  }
  BlendRows(*picture, [step](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::FadeTowards(dst, src, n, step); });
}

// Black stepped towards the picture: the screen cleared and faded towards it,
// in one pass. A step of 0 leaves black.
void TfrmTavik::FadeFromBlack(const TRawPicture* picture, uint8_t step) {
  if (picture == nullptr) {
    FScreen->Clear();
    return;
  }
  BlendRows(*picture, [step](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::FadeFromBlack(dst, src, n, step); });
}

void TfrmTavik::ShowPictureShaded(const TRawPicture* picture, uint8_t level) {
  if (picture == nullptr) {
    FScreen->Clear();
    return;
  }
  BlendRows(*picture, [level](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::CopyShaded(dst, src, n, level); });
}

void TfrmTavik::StartDecode(int32_t request) {
  if (!FAssets->LowMemory() || request <= FLastDecode) return;
  FLastDecode = request;
  FAssets->StartJpegToRaw(kRequestPicture[static_cast<std::size_t>(request)]);
}

// Every look covers the whole screen except None, which leaves it to the
// scroll or the dots.
int32_t TfrmTavik::DrawLook(const TCue& cue, int32_t row) {
  const TRawPicture* picture = FAssets->Picture(script::PictureAt(cue, row));
  int32_t level = 0;
  switch (cue.Look) {
    case TLook::None: break;
    case TLook::Black: FScreen->Clear(); break;
    case TLook::Whole: ShowPicture(picture); break;
    case TLook::FadeIn:
      level = FadeInLevel(cue);
      FadeFromBlack(picture, static_cast<uint8_t>(level));
      break;
    case TLook::FadeOut:
      level = FadeOutLevel(cue);
      if (level > 0) {
        FadeFromBlack(picture, static_cast<uint8_t>(level));
      } else {
        FScreen->Clear();
      }
      break;
    case TLook::ShadedOut:
      // The shaded picture covers every word, so black is drawn only when
      // the level leaves nothing of it.
      level = FadeOutLevel(cue);
      if (level > 0) {
        ShowPictureShaded(picture, static_cast<uint8_t>(level));
      } else {
        FScreen->Clear();
      }
      break;
    case TLook::WhiteFlash:
      // Level 128 is the plain picture; above it the shade table whitens.
      level = FadeOutLevel(cue);
      if (level > 128)
        ShowPictureShaded(picture, static_cast<uint8_t>(level));
      else
        ShowPicture(picture);
      break;
    case TLook::Flash:
      // The mark holds through the whole rows, so the fade starts where they end.
      if (cue.Beat.On(row)) {
        ShowPicture(picture);
        Mark(cue.From) = FTime;
        break;
      }
      level = FadeOutLevel(cue);
      if (level > 0) {
        FadeFromBlack(picture, static_cast<uint8_t>(level));
      } else {
        FScreen->Clear();
      }
      break;
    case TLook::BeatFlash:
      // The mark holds through the beat's row, so the step back to the
      // picture ends 255 levels after the row ends.
      ShowPicture(picture);
      if (cue.Beat.On(row)) Mark(cue.From) = FTime;
      level = FadeOutLevel(cue);
      if (level > 0) FadeToPicture(FAssets->Picture(cue.Second), static_cast<uint8_t>(level));
      break;
    case TLook::ToRed:
      ShowPicture(picture);
      level = FadeInLevel(cue);
      FadeToPicture(FAssets->RedScreen(), static_cast<uint8_t>(level));
      break;
  }
  return level;
}

int32_t TfrmTavik::FollowScroll(const TCue& cue) const {
  const script::TScroll& scroll = cue.Scroll;
  const int32_t travelled = Elapsed(cue.From) / scroll.MsPerRow;
  if (scroll.Direction == TDirection::Up) return std::max(0, scroll.Rows - travelled);
  // Without a bound of its own, the window never reaches past the picture's
  // last row.
  const TRawPicture* picture = FAssets->Picture(cue.Picture);
  const int32_t limit = scroll.Rows != 0     ? scroll.Rows
                        : picture != nullptr ? picture->Height - FScreen->Height
                                             : INT32_MAX;
  return std::clamp(travelled, 0, std::max(0, limit));
}

int32_t TfrmTavik::ScrollPicture(const TCue& cue) {
  const int32_t scrollRow = FollowScroll(cue);
  ShowPictureAt(FAssets->Picture(cue.Picture), scrollRow * kPictureRowBytes);
  return scrollRow;
}

void TfrmTavik::DotLayer(const TCue& cue, int32_t row, uint8_t strength) {
  const script::TDotLayer& dots = cue.Dots;
  const TDotAnim& anim = FAssets->DotAnim(dots.Anim);
  const int32_t frame = dots.FrameAt(row);
  switch (dots.Draw) {
    case TDraw::None: break;
    case TDraw::Opaque:
      FScreen->Clear();
      FDotPlay.DrawDotFrameOpaque(anim, Bits(), frame);
      break;
    case TDraw::Transparent: FDotPlay.DrawDotFrame(anim, Bits(), frame); break;
    case TDraw::Punch: FDotPlay.PunchDotFrame(anim, Bits(), frame); break;
    case TDraw::Fade: FDotPlay.FadeDotFrame(anim, Bits(), frame, strength); break;
    case TDraw::Trail:
      FScreen->Clear();
      if (frame >= kTrailRows) FDotPlay.FadeRedDotFrame(anim, Bits(), frame - kTrailRows, kTrailStrength);
      FDotPlay.DrawDotFrame(anim, Bits(), frame);
      break;
  }
}

// In the beat's rows the screen steps towards red by a level that starts
// lower than full and falls with the clock; outside them the mark follows
// the clock, so the next flash starts fresh.
std::optional<int32_t> TfrmTavik::RedFlash(const TCue& cue, int32_t row) {
  if (cue.Beat.Every == 0) return std::nullopt;
  if (!cue.Beat.On(row)) {
    Mark(cue.From) = FTime;
    return std::nullopt;
  }
  const int32_t level = kRedFlashLevel - Elapsed(cue.From) / kRedFlashMsPerLevel;
  if (level > 0) FadeToPicture(FAssets->RedScreen(), static_cast<uint8_t>(level));
  return level;
}

// ---------------------------------------------------------------------------
// The scenes. The cue says what each draws; the scene says how the parts
// are layered: a picture in its look, a scroll, dots over them, and in the
// dot scenes a red flash over everything.

TDrawn TfrmTavik::PictureWithDots(const TCue& cue, int32_t row) {
  const int32_t level = DrawLook(cue, row);
  DotLayer(cue, row);
  return {level, 0};
}

TDrawn TfrmTavik::ScrollWithDots(const TCue& cue, int32_t row) {
  const int32_t scrollRow = ScrollPicture(cue);
  DotLayer(cue, row);
  return {0, scrollRow};
}

TDrawn TfrmTavik::DotsWithRedFlash(const TCue& cue, int32_t row) {
  const int32_t level = DrawLook(cue, row);
  DotLayer(cue, row);
  return {RedFlash(cue, row).value_or(level), 0};
}

TDrawn TfrmTavik::SceneOpening(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneSecondPicture(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneFirstDots(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneFirstScroll(const TCue& cue, int32_t row) { return ScrollWithDots(cue, row); }
TDrawn TfrmTavik::SceneHalfFlashes1(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneHalfFlashes2(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneQuarterFlashes1(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneQuarterFlashes2(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneWhiteFlash1(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneWhiteFlash2(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneBeatPulse(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }
TDrawn TfrmTavik::SceneDotFlashes(const TCue& cue, int32_t row) { return DotsWithRedFlash(cue, row); }
TDrawn TfrmTavik::SceneRedTrail(const TCue& cue, int32_t row) { return DotsWithRedFlash(cue, row); }
TDrawn TfrmTavik::SceneSecondScroll(const TCue& cue, int32_t row) { return ScrollWithDots(cue, row); }
TDrawn TfrmTavik::SceneDotTrail(const TCue& cue, int32_t row) { return DotsWithRedFlash(cue, row); }

TDrawn TfrmTavik::SceneThirdScroll(const TCue& cue, int32_t row) {
  if (cue.Second == script::kNoPicture) return ScrollWithDots(cue, row);
  // The second picture covers the whole screen, so the scroll runs on
  // underneath without being drawn.
  const int32_t scrollRow = FollowScroll(cue);
  ShowPicture(FAssets->Picture(cue.Second));
  DotLayer(cue, row);
  return {0, scrollRow};
}

TDrawn TfrmTavik::SceneFourthScroll(const TCue& cue, int32_t row) { return ScrollWithDots(cue, row); }
TDrawn TfrmTavik::SceneFastScroll(const TCue& cue, int32_t row) { return ScrollWithDots(cue, row); }
TDrawn TfrmTavik::SceneDownScroll(const TCue& cue, int32_t row) { return ScrollWithDots(cue, row); }
TDrawn TfrmTavik::ScenePulses(const TCue& cue, int32_t row) { return PictureWithDots(cue, row); }

// The dots of the pulse scene dim away, their strength the falling level.
TDrawn TfrmTavik::SceneDotFadeOut(const TCue& cue, int32_t row) {
  DrawLook(cue, row);
  const int32_t level = FadeOutLevel(cue);
  if (level > 0) DotLayer(cue, row, static_cast<uint8_t>(level));
  return {level, 0};
}

TDrawn TfrmTavik::SceneFinalScroll(const TCue& cue, int32_t row) { return ScrollWithDots(cue, row); }

// Every frame that still runs here asks again; it shows the previous
// picture with the object over it.
TDrawn TfrmTavik::SceneClose(const TCue&, int32_t) {
  Close();
  return {};
}

}  // namespace tavik
