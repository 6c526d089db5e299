#include "tools/capture/ScaledSink.h"

#include <algorithm>

#include "tools/capture/ShowCapture.h"

namespace tavik::capture {

int32_t ScaleFactor(const FrameSize& size) {
  return std::min(size.Width / kFrameWidth, size.Height / kFrameHeight);
}

void ScaleFrame(std::span<const uint32_t> frame, const FrameSize& size, int32_t factor, std::span<uint32_t> out) {
  std::fill(out.begin(), out.end(), 0u);
  const auto width = static_cast<std::size_t>(size.Width);
  const std::size_t left = static_cast<std::size_t>(size.Width - kFrameWidth * factor) / 2;
  const std::size_t top = static_cast<std::size_t>(size.Height - kFrameHeight * factor) / 2;
  const std::size_t rowWords = static_cast<std::size_t>(kFrameWidth * factor);
  for (std::size_t y = 0; y < kFrameHeight; ++y) {
    // One enlarged row, then copied down the factor's other rows.
    uint32_t* const first = out.data() + (top + y * static_cast<std::size_t>(factor)) * width + left;
    const uint32_t* src = frame.data() + y * kFrameWidth;
    uint32_t* dst = first;
    for (std::size_t x = 0; x < kFrameWidth; ++x) dst = std::fill_n(dst, factor, src[x]);
    for (int32_t r = 1; r < factor; ++r) std::copy_n(first, rowWords, first + static_cast<std::size_t>(r) * width);
  }
}

ScaledSink::ScaledSink(std::unique_ptr<FrameSink> inner, const FrameSize& size)
    : FInner(std::move(inner)), FSize(size), FFactor(ScaleFactor(size)),
      FScaled(static_cast<std::size_t>(size.Width) * static_cast<std::size_t>(size.Height)) {}

bool ScaledSink::Write(int64_t number, std::span<const uint32_t> frame) {
  ScaleFrame(frame, FSize, FFactor, FScaled);
  return FInner->Write(number, FScaled);
}

}  // namespace tavik::capture
