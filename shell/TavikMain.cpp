#include "shell/TavikMain.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "system/Utf8Path.h"

namespace tavik {

using script::TCue;
using script::TDirection;
using script::TDraw;
using script::TLook;
using script::TMark;

namespace {

// The archive gives 41 steps, so the gauge ends at 41 of 43.
constexpr int32_t kLoadingGaugeMax = 43;
// The object is drawn with the texture through the environment map.
constexpr int32_t kObjectFillMode = 2;
// The red trail's dots replace the bytes under them.
constexpr uint8_t kTrailStrength = 255;
// How far behind the dots their red trail runs, in rows (frames).
constexpr int32_t kTrailRows = 3;

}  // namespace

// ---------------------------------------------------------------------------
// The scene list: the routine that draws each scene, in the list's order.

struct TSceneTable {
  struct TRow {
    script::TScene Scene;
    TfrmTavik::SceneRoutine Draw;
  };
  using enum script::TScene;
  static constexpr std::array<TRow, script::kSceneCount> kRows{{
      {Opening, &TfrmTavik::PictureWithDots},
      {SecondPicture, &TfrmTavik::PictureWithDots},
      {FirstDots, &TfrmTavik::PictureWithDots},
      {FirstScroll, &TfrmTavik::ScrollWithDots},
      {HalfFlashes1, &TfrmTavik::PictureWithDots},
      {HalfFlashes2, &TfrmTavik::PictureWithDots},
      {QuarterFlashes1, &TfrmTavik::PictureWithDots},
      {QuarterFlashes2, &TfrmTavik::PictureWithDots},
      {WhiteFlash1, &TfrmTavik::PictureWithDots},
      {WhiteFlash2, &TfrmTavik::PictureWithDots},
      {BeatPulse, &TfrmTavik::PictureWithDots},
      {DotFlashes, &TfrmTavik::DotsWithRedFlash},
      {RedTrail, &TfrmTavik::DotsWithRedFlash},
      {SecondScroll, &TfrmTavik::ScrollWithDots},
      {DotTrail, &TfrmTavik::DotsWithRedFlash},
      {ThirdScroll, &TfrmTavik::SceneThirdScroll},
      {FourthScroll, &TfrmTavik::ScrollWithDots},
      {FastScroll, &TfrmTavik::ScrollWithDots},
      {DownScroll, &TfrmTavik::ScrollWithDots},
      {Pulses, &TfrmTavik::PictureWithDots},
      {DotFadeOut, &TfrmTavik::SceneDotFadeOut},
      {FinalScroll, &TfrmTavik::ScrollWithDots},
      {Close, &TfrmTavik::SceneClose},
  }};

  // Row i is scene i's, so a scene is its row's index. (Whether a row's
  // routine is null is not asked here: g++ does not fold a member pointer's
  // comparison in a constant expression once the sanitizers instrument it.
  // A row left out leaves a zeroed row at the end, whose scene is out of
  // order here.)
  [[nodiscard]] static constexpr bool InSceneOrder() {
    for (std::size_t i = 0; i < kRows.size(); ++i) {
      if (static_cast<std::size_t>(kRows[i].Scene) != i) return false;
    }
    return true;
  }
};
static_assert(TSceneTable::InSceneOrder(), "one row a scene, in the scene list's order");

TfrmTavik::TfrmTavik(TavikPlatform& platform, std::filesystem::path dataDir)
    : FPlatform(platform), FDataDir(std::move(dataDir)), FAssets(std::make_unique<TavikAssets>()) {}

TfrmTavik::~TfrmTavik() = default;

std::string SongEndsBefore(const SongPlace& place) {
  return "The song ends before position " + std::to_string(place.Order) + " row " + std::to_string(place.Row);
}

TShowView TfrmTavik::View() const {
  return TShowView{FTime,     FShownPlace.Order, FShownPlace.Row, FShownDrawn.Level, FShownDrawn.ScrollRow,
                   FMarks[0], FMarks[1],         FMarks[2],       FMarks[3],         FMarks[4],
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
  FCompose = std::make_unique<TzelCompose>(*FScreen);

  FDotPlay.SetupDotScreen(width, height, bitCount, width * (bitCount / 8));
  FPlatform.SetClientSize(width, height);
  BindAssets();

  if (FStartPlace != SongPlace{}) {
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
  KeepStart(FHeard, -1, 0);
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

}  // namespace

std::optional<LoadFailure> TfrmTavik::ReloadArchive() {
  auto fresh = std::make_unique<TavikAssets>();
  NoProgress quiet;
  if (auto failure = fresh->LoadAssets(ArchivePath(), FAssets->LowMemory(), quiet)) return failure;
  fresh->MakeRedScreen();
  FAssets->WaitForDecodes();
  FAssets = std::move(fresh);
  BindAssets();
  // The decodes so far were of the old slots.
  if (FAssets->LowMemory()) FExactEvent.reset();
  return std::nullopt;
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
  FCompose.reset();
  FScreen.reset();
  FPlatform.ShowCursor(true);
}

// ---------------------------------------------------------------------------
// The frame routine

void TfrmTavik::DXTimerTimer(int32_t lagCount) {
  FExactEvent.reset();
  FTime += lagCount;
  // The clock runs on while nothing can be drawn, so a fade that falls into
  // the gap is further along when drawing resumes.
  if (!FPlatform.CanDraw()) return;

  const int32_t before = FHeard.Order;
  const SongPlace place = SyncToMusic();
  KeepStart(FHeard, before, lagCount);
  const auto composing = std::chrono::steady_clock::now();
  DrawFrame(place);
  FComposeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - composing).count();
  FScreen->Present();
}

void TfrmTavik::Represent() {
  if (FScreen && FPlatform.CanDraw()) FScreen->Present();
}

void TfrmTavik::DrawFrame(const SongPlace& place) {
  const TCue* cue = script::CueAt(place.Order, place.Row);
  FShownDrawn = RunScene(cue, place.Row);
  FShownPlace = place;
  if (script::ObjectShown(place.Order, cue)) {
    FObject.RotY = static_cast<int32_t>((static_cast<int64_t>(FTime) * kObjectTurnPerMs) % 36000);
    FEngine->Render();
  }
}

SongPlace TfrmTavik::SyncToMusic() {
  FHeard = FPlatform.Music().HeardPlace();
  return SceneRowOf(FHeard);
}

TDrawn TfrmTavik::RunScene(const TCue* cue, int32_t row) {
  // Outside the show the screen keeps what the previous frame left.
  if (cue == nullptr) return {};

  const TDrawn drawn = (this->*TSceneTable::kRows[static_cast<std::size_t>(cue->Scene)].Draw)(*cue, row);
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

TPictureRows TfrmTavik::Rows(const TRawPicture* picture) {
  return picture != nullptr ? TPictureRows{picture->Bits, picture->Height} : TPictureRows{};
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
    case TLook::Whole: FCompose->ShowPicture(Rows(picture)); break;
    case TLook::FadeIn:
      level = FadeInLevel(cue);
      FCompose->FadeFromBlack(Rows(picture), static_cast<uint8_t>(level));
      break;
    case TLook::FadeOut:
      level = FadeOutLevel(cue);
      if (level > 0) {
        FCompose->FadeFromBlack(Rows(picture), static_cast<uint8_t>(level));
      } else {
        FScreen->Clear();
      }
      break;
    case TLook::ShadedOut:
      // The shaded picture covers every word, so black is drawn only when
      // the level leaves nothing of it.
      level = FadeOutLevel(cue);
      if (level > 0) {
        FCompose->ShowPictureShaded(Rows(picture), static_cast<uint8_t>(level));
      } else {
        FScreen->Clear();
      }
      break;
    case TLook::WhiteFlash:
      // Level 128 is the plain picture; above it the shade table whitens.
      level = FadeOutLevel(cue);
      if (level > 128)
        FCompose->ShowPictureShaded(Rows(picture), static_cast<uint8_t>(level));
      else
        FCompose->ShowPicture(Rows(picture));
      break;
    case TLook::Flash:
      // The mark holds through the whole rows, so the fade starts where they end.
      if (cue.Beat.On(row)) {
        FCompose->ShowPicture(Rows(picture));
        Mark(cue.From) = FTime;
        break;
      }
      level = FadeOutLevel(cue);
      if (level > 0) {
        FCompose->FadeFromBlack(Rows(picture), static_cast<uint8_t>(level));
      } else {
        FScreen->Clear();
      }
      break;
    case TLook::BeatFlash:
      // The mark holds through the beat's row, so the step back to the
      // picture ends 255 levels after the row ends.
      FCompose->ShowPicture(Rows(picture));
      if (cue.Beat.On(row)) Mark(cue.From) = FTime;
      level = FadeOutLevel(cue);
      if (level > 0) FCompose->FadeToPicture(Rows(FAssets->Picture(cue.Second)), static_cast<uint8_t>(level));
      break;
    case TLook::ToRed:
      FCompose->ShowPicture(Rows(picture));
      level = FadeInLevel(cue);
      FCompose->FadeToPicture(Rows(FAssets->RedScreen()), static_cast<uint8_t>(level));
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
  FCompose->ShowPicture(Rows(FAssets->Picture(cue.Picture)), scrollRow);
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
  if (level > 0) FCompose->FadeToPicture(Rows(FAssets->RedScreen()), static_cast<uint8_t>(level));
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


TDrawn TfrmTavik::SceneThirdScroll(const TCue& cue, int32_t row) {
  if (cue.Second == script::kNoPicture) return ScrollWithDots(cue, row);
  // The second picture covers the whole screen, so the scroll runs on
  // underneath without being drawn.
  const int32_t scrollRow = FollowScroll(cue);
  FCompose->ShowPicture(Rows(FAssets->Picture(cue.Second)));
  DotLayer(cue, row);
  return {0, scrollRow};
}


// The dots of the pulse scene dim away, their strength the falling level.
TDrawn TfrmTavik::SceneDotFadeOut(const TCue& cue, int32_t row) {
  DrawLook(cue, row);
  const int32_t level = FadeOutLevel(cue);
  if (level > 0) DotLayer(cue, row, static_cast<uint8_t>(level));
  return {level, 0};
}


// Every frame that still runs here asks again; it shows the previous
// picture with the object over it.
TDrawn TfrmTavik::SceneClose(const TCue&, int32_t) {
  Close();
  return {};
}

}  // namespace tavik
