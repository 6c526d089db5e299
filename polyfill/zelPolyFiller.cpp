// The filler's state and set-up, its entry points, and the one place that
// chooses a family of fill routines for this processor. The families live in
// a file each: zelPolyReference.cpp (the scan converter and the span
// fillers), zelPolyFused.cpp (the fused scan), zelPolyAvx2.cpp (runs and
// faces eight at a time), zelPolyNeon.cpp (runs four at a time).
#include "polyfill/zelPolyFiller.h"

#include <stdexcept>

#include "polyfill/zelPolyLocal.h"
#include "screen/zelDIB.h"
#include "system/RoutineChoice.h"

namespace tavik {

namespace {

using namespace polyfill::local;

int32_t CheckedMul(int32_t a, int32_t b) {
  int32_t r = 0;
  if (__builtin_mul_overflow(a, b, &r)) throw std::overflow_error("row table offset overflows 32 bits");
  return r;
}

// The sets, reference first and the rest in the order of their families.
constexpr TRoutineEntry<polyfill::FillSet> kFillTable[] = {
    {RoutineFamily::Reference,
     {"reference", ScanRef<kTextureSpans, false>, ScanRef<kFadeSpans, false>, ScanRef<kPictureSpans, false>,
      ScanRef<kShadeSpans, true>, TextureBatchEach<ScanRef<kTextureSpans, false>>}},
    {RoutineFamily::Portable,
     {"fused", TextureFused, FadeFused, PictureFused, ShadeFused, TextureBatchEach<TextureFused>}},
#if TAVIK_SPAN_AVX2
    {RoutineFamily::Avx2,
     {"fused+avx2", TextureFusedAvx2, FadeFusedAvx2, PictureFused, ShadeFusedAvx2, TextureBatchAvx2}},
#endif
#if TAVIK_SPAN_NEON
    // The batch goes face by face: its faces' runs are too short for lanes.
    {RoutineFamily::Neon,
     {"fused+neon", TextureFusedNeon, FadeFusedNeon, PictureFused, ShadeFusedNeon,
      TextureBatchEach<TextureFusedNeon>}},
#endif
};

const TRoutineChoice<polyfill::FillSet>& Fills() {
  static const TRoutineChoice<polyfill::FillSet> choice(kFillTable);
  return choice;
}

const polyfill::FillSet& Active() { return Fills().Best(); }

// The entry points: the mode's span fillers stored, then the chosen set's
// routine for the mode.
void Fill(TPolyFiller& f, const TModeSpans& spans, FillProc polyfill::FillSet::*routine) {
  StoreSpans(f, spans);
  (Active().*routine)(f);
}

}  // namespace

// ---- set-up -------------------------------------------------------------------

// The batched fill's rows: room for a window of the show's object, whose
// faces draw up to about fifteen rows.
TPolyFiller::TPolyFiller()
    : ScreenRowOffset(kMinRowTableRows, 0), TextureRowOffset(65536, 0), LaneRows(256) {}

void TPolyFiller::BuildRowTables(int32_t texWidth, int32_t rows, int32_t bitCount, int32_t pitch) {
  if (rows <= 0) return;
  // Offsets grow with the row, so checking the last row checks them all, and
  // a failure leaves the tables as they were.
  const int32_t last = rows - 1;
  (void)CheckedMul(last, pitch);
  (void)CheckedMul(CheckedMul(last, texWidth), bitCount / 8);
  const auto count = static_cast<size_t>(rows);
  if (ScreenRowOffset.size() < count) ScreenRowOffset.resize(count, 0);
  if (TextureRowOffset.size() < count) TextureRowOffset.resize(count, 0);
  for (int32_t i = 0; i < rows; ++i) {
    ScreenRowOffset[static_cast<size_t>(i)] = i * pitch;
    TextureRowOffset[static_cast<size_t>(i)] = i * texWidth * (bitCount / 8);
  }
}

void TPolyFiller::SetPolyClip(int32_t top, int32_t bottom, int32_t left, int32_t right) {
  PolyClipTop = top;
  PolyClipBottom = bottom;
  PolyClipLeft = left;
  PolyClipRight = right;
}

// ---- entry points ---------------------------------------------------------------

void FillTriTexture(TPolyFiller& f) { Fill(f, kTextureSpans, &polyfill::FillSet::Texture); }
void FillTriFade(TPolyFiller& f) { Fill(f, kFadeSpans, &polyfill::FillSet::Fade); }
void FillTriPicture(TPolyFiller& f) { Fill(f, kPictureSpans, &polyfill::FillSet::Picture); }
void FillTriShade(TPolyFiller& f) { Fill(f, kShadeSpans, &polyfill::FillSet::Shade); }
void FillTriNone(TPolyFiller&) {}
void FillTriTextureBatch(TPolyFiller& f, const uint32_t* texture, const polyfill::TTriangleBatch& lanes) {
  StoreSpans(f, kTextureSpans);
  Active().TextureBatch(f, texture, lanes);
}

bool TriangleNeedsClip(const TPolyFiller& f) {
  uint32_t code = 0;
  for (const TPolyVertex& c : f.Work.Corners) {
    if (c.Y < f.PolyClipTop) code |= 1;
    if (c.Y > f.PolyClipBottom) code |= 2;
    // Columns count as outside already on the limit: the clipped path then
    // draws the same pixels, so nothing is lost by the stricter test.
    if (c.X <= f.PolyClipLeft) code |= 4;
    if (c.X >= f.PolyClipRight) code |= 8;
  }
  return code != 0;
}

namespace polyfill {

uint32_t FadePixelRef(uint32_t d, uint32_t texel, uint32_t step) {
  dib::FadeTowardsRef(&d, &texel, 1, static_cast<uint8_t>(step));
  return d;
}

uint32_t FadePixel(uint32_t d, uint32_t texel, uint32_t step) {
  uint32_t pixel = d;
  FadeOp(&texel, step)(&pixel, 0, 0, 0);
  return pixel;
}

std::span<const FillSet> SupportedFillSets() { return Fills().Supported(); }
const char* FillSetName() { return Active().Name; }

uint32_t ExchangedStepRef16(uint32_t value16, uint32_t step16) {
  const uint32_t valueInt = value16 >> 16;
  const uint32_t stepInt = step16 >> 16;
  const uint32_t fractionCarry = ((value16 & 0xFFFFu) + (step16 & 0xFFFFu)) >> 16;
  const uint32_t extra = (valueInt + stepInt + fractionCarry) >= 65536u ? 1u : 0u;
  return value16 + step16 + extra;
}

}  // namespace polyfill

}  // namespace tavik
