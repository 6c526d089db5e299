// Frames enlarged for a video of a larger size: each pixel becomes a square
// of the largest whole factor that fits both ways, so the picture stays as
// sharp as drawn (nearest neighbour, never a fraction of a pixel), centred
// on black. 1920 x 1080 takes 1280 x 960 (a factor of 2) with bars of 320
// and 60; 3840 x 2160 takes 2560 x 1920 (a factor of 4).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tools/capture/FrameSink.h"

namespace tavik::capture {

struct FrameSize {
  int32_t Width = 0;
  int32_t Height = 0;
};

// The largest whole factor that fits a frame into size; 0 when none does.
[[nodiscard]] int32_t ScaleFactor(const FrameSize& size);

// Draws the frame (kFrameWidth x kFrameHeight) into out (size.Width x
// size.Height words), enlarged by factor and centred on black.
void ScaleFrame(std::span<const uint32_t> frame, const FrameSize& size, int32_t factor, std::span<uint32_t> out);

class ScaledSink final : public FrameSink {
 public:
  // inner takes frames of `size`, which holds the frame at least once.
  ScaledSink(std::unique_ptr<FrameSink> inner, const FrameSize& size);
  bool Write(int64_t number, std::span<const uint32_t> frame) override;
  bool Finish() override { return FInner->Finish(); }
  const std::string& Error() const override { return FInner->Error(); }

 private:
  std::unique_ptr<FrameSink> FInner;
  FrameSize FSize;
  int32_t FFactor;
  std::vector<uint32_t> FScaled;
};

}  // namespace tavik::capture
