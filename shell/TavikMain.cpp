#include "shell/TavikMain.h"

#include <algorithm>
#include <string>

namespace tavik {

namespace {

constexpr int32_t kRedScreenWord = 0x00DD0000;
constexpr int32_t kPictureRowBytes = kPictureWidth * 4;
// An upward scroll starts with this picture row at the top of the screen.
constexpr int32_t kScrollUpStartRow = 364;
constexpr int32_t kFinalScrollLimit = 1860;

}  // namespace

TfrmTavik::TfrmTavik(TavikPlatform& platform, std::filesystem::path dataDir)
    : FPlatform(platform), FDataDir(std::move(dataDir)) {}

TfrmTavik::~TfrmTavik() = default;

// ---------------------------------------------------------------------------
// Life cycle

void TfrmTavik::FormCreate() {
  const bool fullScreen = FPlatform.RunStartMenu(FLowMemory);
  FPlatform.SetFullScreen(fullScreen);
  if (fullScreen) FPlatform.ShowCursor(false);

  FPlatform.ShowLoadingWindow();
  // The archive gives 41 steps, so the gauge ends at 41 of 43.
  FPlatform.SetLoadingMax(43);
  ClearPictureSlots();
  if (const auto failure = LoadAssets(FDataDir / "Tavik.res", FPlatform)) {
    // The open failure has its own dialog; a record's failure names its kind.
    if (!failure->Kind)
      FPlatform.ShowMessage(failure->Message());
    else
      FPlatform.ShowErrorBox(failure->Message());
    FPlatform.Halt(kExitArchiveFailed);
  }

  const int32_t redBytes = kPictureWidth * 480 * 4;
  FRedScreenBits.resize(redBytes / 4);
  FillDWords(kRedScreenWord, redBytes, FRedScreenBits.data());
  FRedScreenPicture = {FRedScreenBits.data(), 480};
  FRedScreen = &FRedScreenPicture;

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

  DotPlay.SetupDotScreen(width, height, bitCount, width * (bitCount / 8));
  FPlatform.SetClientSize(width, height);

  FEngine = std::make_unique<Tzel3D>(width, height, bitCount, 0, height - 1, 0, width - 1);
  FEngine->Filler().SetPolyScreen(ScreenBits);
  FEngine->BuildObject(FObjectData.data(), FObject, false, 0.5, 0.5, 0.5, 0, 0, 0);
  FEngine->AddObject(FObject, 2, FTexture);
  FEngine->AllocBuffers(true);
  FObject.CenterX = 80;
  FObject.CenterY = 80;
  FEngine->FFocal = 250;

  FPlatform.Music().StartMusic((FDataDir / "RirudIri.xm").string());
}

void TfrmTavik::DXDrawFinalize() { FPlatform.Music().StopMusic(); }

void TfrmTavik::FormKeyDown(int32_t key) {
  if (key == kKeyEscape) FPlatform.CloseForm();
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

  SyncToMusic();
  RunScene();
  if (ObjectShown()) {
    // 0.16 degree per millisecond: one turn every 2250 ms of frame clock.
    FObject.RotY = static_cast<int32_t>((static_cast<int64_t>(FTime) * 16) % 36000);
    FEngine->Render();
  }
  FScreen->Present();
}

void TfrmTavik::SyncToMusic() {
  TavikMusic& music = FPlatform.Music();
  music.UpdateMusicStatus();
  const TMusicStatus& status = music.MusicStatus();
  const SongPlace place = SceneRowOf(status.Position, status.Row);
  FPosition = place.Position;
  FRow = place.Row;
}

bool TfrmTavik::ObjectShown() const {
  if (FPosition < 10) return false;
  // Rows 48 to 63 of these positions show full pictures of their own.
  if ((FPosition == 14 || FPosition == 20) && FRow >= 48) return false;
  return true;
}

void TfrmTavik::RunScene() {
  switch (FPosition) {
    case 0:
    case 1: SceneOpening(); break;
    case 2: SceneSecondPicture(); break;
    case 3:
      if (FRow < 32)
        SceneSecondPicture();
      else
        SceneFirstDots();
      break;
    case 4: SceneFirstScroll(); break;
    case 5:
      SceneFirstScroll();
      if (FRow >= 32) DotPlay.FadeDotFrame(FDotAnim[1], Bits(), FRow - 32, 127);
      FMarkB = FTime;
      break;
    case 6: SceneHalfFlashes1(); break;
    case 7: SceneHalfFlashes2(); break;
    case 8: SceneQuarterFlashes1(); break;
    case 9: SceneQuarterFlashes2(); break;
    case 10: SceneWhiteFlash1(); break;
    case 11: SceneWhiteFlash2(); break;
    case 12: SceneBeatPulse(); break;
    case 13: SceneDotFlashes(); break;
    case 14: SceneRedTrail(); break;
    case 15:
    case 16: SceneSecondScroll(); break;
    case 17:
    case 18: SceneDotTrail(); break;
    case 19:
    case 20: SceneThirdScroll(); break;
    case 21:
    case 22: SceneFourthScroll(); break;
    case 23: SceneFastScroll(); break;
    case 24: SceneDownScroll(); break;
    case 25:
    case 26: ScenePulses(); break;
    case 27: SceneDotFadeOut(); break;
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33: SceneFinalScroll(); break;
    case kFinalPosition:
      // Every frame that still runs here asks again; it shows the previous
      // picture with the object over it.
      FPlatform.CloseForm();
      break;
    default:
      // Outside the show the screen keeps what the previous frame left.
      break;
  }
}

// ---------------------------------------------------------------------------
// The scene toolkit

int32_t TfrmTavik::Elapsed(int32_t mark) const { return std::max(0, FTime - mark); }

int32_t TfrmTavik::FadeOutLevel(int32_t mark, int32_t divisor) const {
  return 255 - Elapsed(mark) / divisor;
}

int32_t TfrmTavik::FadeInLevel(int32_t mark, int32_t divisor) const {
  return std::min(255, Elapsed(mark) / divisor);
}

namespace {

// The quarter pattern (16 rows) a row lies in.
int32_t QuarterOf(int32_t row) { return row < 16 ? 0 : row < 32 ? 1 : row < 48 ? 2 : 3; }

// The number of screen rows a picture can fill from row firstRow on.
int32_t RowsAvailable(const TRawPicture& picture, int32_t firstRow, int32_t screenRows) {
  return std::clamp(picture.Height - firstRow, 0, screenRows);
}

}  // namespace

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

void TfrmTavik::FadeToPicture(const TRawPicture* picture) {
  if (picture == nullptr) {
    FScreen->Clear();
    return;
  }
  const auto step = static_cast<uint8_t>(FLevel);
  BlendRows(*picture, [step](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::FadeTowards(dst, src, n, step); });
}

void TfrmTavik::ShowPictureShaded(const TRawPicture* picture, uint8_t level) {
  if (picture == nullptr) {
    FScreen->Clear();
    return;
  }
  BlendRows(*picture, [level](uint32_t* dst, const uint32_t* src, std::size_t n) { dib::CopyShaded(dst, src, n, level); });
}

void TfrmTavik::StartDecode(int32_t k, int32_t request) {
  if (!FLowMemory || request <= FLastDecode) return;
  FLastDecode = request;
  StartJpegToRaw(k);
}

void TfrmTavik::OpaqueDots(const TDotAnim& anim, int32_t frame) {
  FScreen->Clear();
  DotPlay.DrawDotFrameOpaque(anim, Bits(), frame);
}

// The frame of three rows ago in red under the current frame.
void TfrmTavik::RedTrail(const TDotAnim& anim, int32_t frame) {
  FScreen->Clear();
  if (frame >= 3) DotPlay.FadeRedDotFrame(anim, Bits(), frame - 3, 255);
  DotPlay.DrawDotFrame(anim, Bits(), frame);
}

// A red flash starts at 180, not 255, and is gone 360 ms after its rows
// begin; outside the flash rows the mark follows the clock so the next flash
// starts fresh.
void TfrmTavik::RedFlash(int32_t& mark, bool flashRow) {
  if (!flashRow) {
    mark = FTime;
    return;
  }
  FLevel = 180 - Elapsed(mark) / 2;
  if (FLevel > 0) FadeToPicture(FRedScreen);
}

int32_t TfrmTavik::UpScrollRow(int32_t mark, int32_t msPerRow) const {
  return std::max(0, kScrollUpStartRow - Elapsed(mark) / msPerRow);
}

void TfrmTavik::ScrollUp(const TRawPicture* picture, int32_t mark, int32_t msPerRow) {
  FScrollRow = UpScrollRow(mark, msPerRow);
  ShowPictureAt(picture, FScrollRow * kPictureRowBytes);
}

void TfrmTavik::ScrollDown(const TRawPicture* picture, int32_t mark, int32_t msPerRow, int32_t limit) {
  FScrollRow = std::clamp(Elapsed(mark) / msPerRow, 0, std::max(0, limit));
  ShowPictureAt(picture, FScrollRow * kPictureRowBytes);
}

// ---------------------------------------------------------------------------
// Fading picture scenes

void TfrmTavik::SceneOpening() {
  FScreen->Clear();
  if (FPosition == 0) {
    StartDecode(1, 1);
    if (FRow < 32) {
      // A ceiling fade-in over the first 3060 ms of the clock; the first
      // frames (negative rows) count as rows below 32.
      FLevel = std::min(255, FTime / 12);
      FadeToPicture(Picture(0));
    } else {
      ShowPicture(Picture(0));
    }
    FMarkA = FTime;
  } else if (FRow < 32) {
    FLevel = FadeOutLevel(FMarkA, 14);
    if (FLevel > 0) FadeToPicture(Picture(0));
  } else {
    FMarkE = FTime;
  }
}

void TfrmTavik::SceneSecondPicture() {
  FScreen->Clear();
  if (FPosition == 2) {
    if (FRow < 32) {
      FLevel = FadeInLevel(FMarkE, 14);
      FadeToPicture(Picture(1));
    } else {
      ShowPicture(Picture(1));
    }
    FMarkA = FTime;
  } else {
    StartDecode(2, 2);
    FLevel = FadeOutLevel(FMarkA, 14);
    if (FLevel > 0) FadeToPicture(Picture(1));
  }
}

void TfrmTavik::SceneFirstDots() {
  OpaqueDots(FDotAnim[0], FRow - 32);
  FMarkA = FTime;
}

// One half pattern: a new picture at full strength fading out (near white
// first when shaded), the half's mark handed on, its decode requested.
void TfrmTavik::HalfFlash(const TRawPicture* picture, bool shaded, int32_t& from, int32_t& next,
                          int32_t request, int32_t dotFrame) {
  FScreen->Clear();
  FLevel = FadeOutLevel(from, 14);
  if (FLevel > 0) {
    if (shaded)
      ShowPictureShaded(picture, static_cast<uint8_t>(FLevel));
    else
      FadeToPicture(picture);
  }
  next = FTime;
  // Requests 1 to 16 decode the picture of the same number.
  StartDecode(request, request);
  DotPlay.FadeDotFrame(FDotAnim[3], Bits(), dotFrame, 127);
}

void TfrmTavik::SceneHalfFlashes1() {
  if (FRow < 32)
    HalfFlash(Picture(3), true, FMarkB, FMarkC, 4, FRow);
  else
    HalfFlash(Picture(4), false, FMarkC, FMarkA, 5, FRow);
}

void TfrmTavik::SceneHalfFlashes2() {
  if (FRow < 32)
    HalfFlash(Picture(5), false, FMarkA, FMarkB, 6, FRow + 64);
  else
    HalfFlash(Picture(6), false, FMarkB, FMarkA, 7, FRow + 64);
}

// Each quarter pattern shows its picture whole for 8 rows, then fades it out
// over 1020 ms. marks[q] is quarter q's mark, marks[q + 1] the one it hands on.
void TfrmTavik::QuarterFlashes(int32_t firstPicture, int32_t firstRequest, int32_t dotFrameBase,
                               int32_t* const marks[5]) {
  const int32_t quarter = QuarterOf(FRow);
  const TRawPicture* picture = Picture(firstPicture + quarter);
  int32_t& mark = *marks[quarter];
  if (FRow % 16 < 8) {
    ShowPicture(picture);
    mark = FTime;
  } else {
    FScreen->Clear();
    FLevel = FadeOutLevel(mark, 4);
    if (FLevel > 0) FadeToPicture(picture);
  }
  *marks[quarter + 1] = FTime;
  StartDecode(firstRequest + quarter, firstRequest + quarter);
  DotPlay.FadeDotFrame(FDotAnim[3], Bits(), FRow + dotFrameBase, 127);
}

void TfrmTavik::SceneQuarterFlashes1() {
  int32_t* const marks[5] = {&FMarkA, &FMarkB, &FMarkC, &FMarkD, &FMarkA};
  QuarterFlashes(7, 8, 128, marks);
}

void TfrmTavik::SceneQuarterFlashes2() {
  // The last quarter hands on to FMarkB, where the white flash counts from.
  int32_t* const marks[5] = {&FMarkA, &FMarkB, &FMarkC, &FMarkD, &FMarkB};
  QuarterFlashes(11, 12, 192, marks);
}

// Picture 15 starting near white at each half and back to plain after
// 635 ms, with black dots punched into it.
void TfrmTavik::WhiteFlash(int32_t& from, const TDotAnim& punched, int32_t frame, int32_t& sets) {
  FLevel = FadeOutLevel(from, 5);
  if (FLevel > 128)
    ShowPictureShaded(Picture(15), static_cast<uint8_t>(FLevel));
  else
    ShowPicture(Picture(15));
  DotPlay.PunchDotFrame(punched, Bits(), frame);
  sets = FTime;
}

void TfrmTavik::SceneWhiteFlash1() {
  if (FRow < 32)
    WhiteFlash(FMarkB, FDotAnim[0], FRow, FMarkA);
  else
    WhiteFlash(FMarkA, FDotAnim[2], FRow - 32, FMarkB);
}

void TfrmTavik::SceneWhiteFlash2() {
  if (FRow < 32) {
    WhiteFlash(FMarkB, FDotAnim[2], FRow + 32, FMarkA);
  } else {
    WhiteFlash(FMarkA, FDotAnim[2], FRow + 32, FMarkB);
    FMarkC = FTime;
    StartDecode(16, 16);
  }
}

void TfrmTavik::SceneBeatPulse() {
  ShowPicture(Picture(16));
  if (FRow < 56) {
    // Every eighth row flashes to picture 22; the mark holds through the
    // row, so the step back to picture 16 ends 510 ms after the row ends.
    if (FRow % 8 == 0) FMarkC = FTime;
    FLevel = FadeOutLevel(FMarkC, 2);
    if (FLevel > 0) FadeToPicture(Picture(22));
    FMarkB = FTime;
  } else {
    FLevel = FadeInLevel(FMarkB, 6);
    FadeToPicture(FRedScreen);
    FMarkA = FTime;
  }
  DotPlay.PunchDotFrame(FDotAnim[2], Bits(), FRow);
}

// Picture 30 pulses once in each pulse quarter: shown whole for 2 rows,
// then faded out over 2040 ms.
void TfrmTavik::ScenePulses() {
  struct Quarter {
    int32_t* mark;  // nil: no pulse in this quarter
    int32_t* next;
  };
  const Quarter position25[4] = {{nullptr, nullptr}, {&FMarkA, &FMarkB}, {&FMarkB, &FMarkC}, {&FMarkC, nullptr}};
  const Quarter position26[4] = {{&FMarkA, &FMarkB}, {&FMarkB, &FMarkC}, {&FMarkC, &FMarkD}, {nullptr, nullptr}};
  const Quarter* quarters = FPosition == 25 ? position25 : position26;
  const Quarter quarter = quarters[QuarterOf(FRow)];

  FScreen->Clear();
  if (quarter.mark != nullptr) {
    if (FRow % 16 < 2) {
      ShowPicture(Picture(30));
      *quarter.mark = FTime;
    } else {
      FLevel = FadeOutLevel(*quarter.mark, 8);
      if (FLevel > 0) FadeToPicture(Picture(30));
    }
    if (quarter.next != nullptr) *quarter.next = FTime;
  }
  DotPlay.FadeDotFrame(FDotAnim[11], Bits(), FRow, 160);
  StartDecode(31, 23);
}

// ---------------------------------------------------------------------------
// Dot-animation scenes

void TfrmTavik::SceneDotFlashes() {
  const int32_t r = FRow % 32;
  OpaqueDots(FDotAnim[4], r);
  // Flashes in rows 0-7, 16-23, 32-39 and 48-55.
  RedFlash(FMarkA, (FRow / 8) % 2 == 0);
}

void TfrmTavik::SceneRedTrail() {
  if (FRow < 48) {
    RedTrail(FDotAnim[4], FRow % 32);
    // Flashes in rows 0-7, 16-23 and 32-39.
    RedFlash(FMarkA, (FRow / 8) % 2 == 0);
  } else {
    // A new full picture every 4 rows: pictures 20, 21, 22 and 23.
    ShowPicture(Picture(20 + (FRow - 48) / 4));
    FMarkA = FTime;
  }
  StartDecode(24, 17);
}

void TfrmTavik::SceneDotTrail() {
  const int32_t r = FRow % 32;
  if (FPosition == 17) {
    OpaqueDots(FDotAnim[6], r);
    StartDecode(25, 18);
  } else {
    RedTrail(FDotAnim[6], r);
  }
  // Flashes in rows 0-7 and 32-39.
  RedFlash(FMarkD, r < 8);
  FMarkA = FTime;
}

// The dots of the pulse scene dim away over 255 * 30 ms, counted from the
// end of the last pulse quarter of position 26.
void TfrmTavik::SceneDotFadeOut() {
  FScreen->Clear();
  FLevel = FadeOutLevel(FMarkD, 30);
  if (FLevel > 0) DotPlay.FadeDotFrame(FDotAnim[11], Bits(), FRow, static_cast<uint8_t>(FLevel));
  FMarkA = FTime;
}

// ---------------------------------------------------------------------------
// Scrolling picture scenes

void TfrmTavik::SceneFirstScroll() {
  ScrollUp(Picture(2), FMarkA, 44);
  if (FPosition == 4)
    DotPlay.FadeDotFrame(FDotAnim[2], Bits(), FRow, 127);
  else if (FRow < 32)
    DotPlay.FadeDotFrame(FDotAnim[2], Bits(), FRow + 64, 127);
  StartDecode(3, 3);
}

void TfrmTavik::SceneSecondScroll() {
  for (int32_t k = 20; k <= 23; ++k) ReleasePicture(k);
  ScrollUp(Picture(24), FMarkA, 45);
  DotPlay.FadeDotFrame(FDotAnim[5], Bits(), FRow % 16, 200);
  FMarkD = FTime;
}

void TfrmTavik::SceneThirdScroll() {
  if (FPosition == 20 && FRow >= 48) {
    // Picture 26 over the scroll, with its own dots drawn whole. It covers
    // the whole screen, so the scroll runs on without being drawn.
    FScrollRow = UpScrollRow(FMarkA, 44);
    ShowPicture(Picture(26));
    DotPlay.DrawDotFrame(FDotAnim[8], Bits(), (FRow - 48) % 8);
  } else {
    ScrollUp(Picture(25), FMarkA, 44);
    DotPlay.FadeDotFrame(FDotAnim[7], Bits(), FRow % 16, 200);
  }
  if (FPosition == 20) {
    FMarkB = FTime;
    StartDecode(27, 19);
  }
}

void TfrmTavik::SceneFourthScroll() {
  ScrollUp(Picture(27), FMarkB, 44);
  DotPlay.FadeDotFrame(FDotAnim[9], Bits(), FPosition == 21 ? FRow : FRow + 64, 150);
  if (FPosition == 22) ReleasePicture(26);
  FMarkA = FTime;
  StartDecode(28, 20);
}

void TfrmTavik::SceneFastScroll() {
  ScrollUp(Picture(28), FMarkA, 21);
  DotPlay.FadeDotFrame(FDotAnim[10], Bits(), FRow % 16, 150);
  FMarkB = FTime;
  StartDecode(29, 21);
}

void TfrmTavik::SceneDownScroll() {
  // The window never reaches past the picture's last row.
  const TRawPicture* picture = Picture(29);
  const int32_t limit = picture != nullptr ? picture->Height - FScreen->Height : INT32_MAX;
  ScrollDown(picture, FMarkB, 24, limit);
  DotPlay.FadeDotFrame(FDotAnim[10], Bits(), FRow % 16, 160);
  FMarkA = FTime;
  StartDecode(30, 22);
}

void TfrmTavik::SceneFinalScroll() { ScrollDown(Picture(31), FMarkA, 26, kFinalScrollLimit); }

}  // namespace tavik
