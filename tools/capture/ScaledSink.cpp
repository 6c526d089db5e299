/*
 * Enlarges each frame into one reused buffer and hands that to the inner sink, which does the
 * actual writing and reports the errors.
 */
#include "tools/capture/ScaledSink.h"

#include <algorithm>

#include "screen/TavikScale.h"
#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

// Integer division rounds down: 1920 x 1080 gives min(3, 2) = 2.
int32_t ScaleFactor(const FrameSize& size) {
  return std::min(size.Width / kFrameWidth, size.Height / kFrameHeight);
}

void ScaleFrame(std::span<const uint32_t> frame, const FrameSize& size, int32_t factor, std::span<uint32_t> out) {
  // The buffer is cleared first because the scaler fills only the picture's rectangle, not the
  // bars.
  std::fill(out.begin(), out.end(), 0u);
  // The display's scaler into the square of the whole factor, which it
  // fills exactly: each target pixel's centre lies over source pixel i / f.
  scale::TNearestScaler scaler;
  scaler.Prepare(kFrameWidth, kFrameHeight, kFrameWidth * factor, kFrameHeight * factor);
  const std::size_t left = static_cast<std::size_t>(size.Width - kFrameWidth * factor) / 2;
  const std::size_t top = static_cast<std::size_t>(size.Height - kFrameHeight * factor) / 2;
  // Starts at the picture's top left pixel, for 1920 x 1080 word 60 * 1920 + 320; the row step is
  // in bytes.
  scaler.Scale(frame.data(), reinterpret_cast<uint8_t*>(out.data() + top * static_cast<std::size_t>(size.Width) + left),
               size.Width * 4);
}

ScaledSink::ScaledSink(std::unique_ptr<FrameSink> inner, const FrameSize& size)
    : FInner(std::move(inner)), FSize(size), FFactor(ScaleFactor(size)),
      FScaled(static_cast<std::size_t>(size.Width) * static_cast<std::size_t>(size.Height)) {}

bool ScaledSink::Write(int64_t number, std::span<const uint32_t> frame) {
  ScaleFrame(frame, FSize, FFactor, FScaled);
  return FInner->Write(number, FScaled);
}

}  // namespace tavik::capture
