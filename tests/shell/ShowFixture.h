// The show's life cycle on the headless platform, started with the form's
// slots filled by the test: FPictures of one colour, dot animations of a
// few known frames, an empty object. The frame routine then runs on
// scripted music events.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "shell/TavikHeadless.h"
#include "shell/TavikLifeCycle.h"

namespace tavik::testing {

// The pixel word of a colour.
inline uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return (r << 16) | (g << 8) | b; }

struct HaltCalled {
  int32_t Code;
};

class ShowFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    FPlatform.OnHalt = [](int32_t code) { throw HaltCalled{code}; };
    FShow = std::make_unique<TavikLifeCycle>(FPlatform);
    FForm = &FShow->Form();
    FShow->StartWith([this](TavikAssets& assets) {
      // An object with no vertices and no faces: the engine draws nothing.
      assets.SetObjectData(std::vector<uint8_t>(4, 0));
      assets.MakeRedScreen();
      FillAssets(assets);
    });
  }
  // Assets the display must have from its start (the dot sprites).
  virtual void FillAssets(TavikAssets&) {}

  // A picture of one colour, kept for the fixture's life.
  TRawPicture* MakePicture(uint32_t colour, int32_t height = 480) {
    auto& bits = FPictureBits.emplace_back(static_cast<std::size_t>(640) * height, colour);
    return &FPictures.emplace_back(TRawPicture{bits.data(), height});
  }
  // A picture whose row y is filled with the word y.
  TRawPicture* MakeRowNumbered(int32_t height) {
    auto& bits = FPictureBits.emplace_back(static_cast<std::size_t>(640) * height, 0);
    for (int32_t y = 0; y < height; ++y)
      std::fill_n(bits.begin() + static_cast<std::ptrdiff_t>(y) * 640, 640, static_cast<uint32_t>(y));
    return &FPictures.emplace_back(TRawPicture{bits.data(), height});
  }
  void SetPicture(int32_t k, TRawPicture* picture) { FForm->Assets().SetPicture(k, picture); }
  TShowView View() const { return FForm->View(); }

  // One timer event: the clock grows by lag, the music is at (position, row).
  void Frame(int32_t lag, int32_t position, int32_t row) {
    FPlatform.MusicScript.SetNext(position, row);
    FShow->TimerEvent(lag);
  }
  // Runs frames of `lag` ms at the given song position for rows first..last
  // (status rows, before the four-row lag), `perRow` frames per row.
  void PlayRows(int32_t position, int32_t first, int32_t last, int32_t lag, int32_t perRow = 1) {
    for (int32_t row = first; row <= last; ++row)
      for (int32_t i = 0; i < perRow; ++i) Frame(lag, position, row);
  }

  uint32_t Pixel(int32_t x, int32_t y) const { return FForm->Screen()->Bits[y * 640 + x] & 0x00FFFFFF; }
  uint32_t Shown(int32_t x, int32_t y) const { return FPlatform.Target.Frame[static_cast<std::size_t>(y) * 640 + x] & 0x00FFFFFF; }

  HeadlessPlatform FPlatform;
  std::unique_ptr<TavikLifeCycle> FShow;
  TfrmTavik* FForm = nullptr;
  std::vector<std::vector<uint32_t>> FPictureBits;
  std::deque<TRawPicture> FPictures;
};

}  // namespace tavik::testing
