// TavikLoad: the loading window shown while the archive is read: the red
// "Loading communism..." over its black shadow and a red gauge that climbs
// one step per record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TavikDialog.h"

namespace tavik {

namespace loading {
inline constexpr int32_t kClientWidth = 377;
inline constexpr int32_t kClientHeight = 139;
// lblLoading (black) at 1,43 and lblLoading2 (red) at 0,42, both 377 x 29,
// text centred: the red text sits one pixel up and left of its shadow.
inline constexpr int32_t kShadowLeft = 1;
inline constexpr int32_t kShadowTop = 43;
inline constexpr int32_t kTextLeft = 0;
inline constexpr int32_t kTextTop = 42;
inline constexpr int32_t kLabelWidth = 377;
inline constexpr int32_t kCurrentTop = 98;  // lblCurrent at 0,98
inline constexpr int32_t kGaugeHeight = 25;  // docked to the bottom, 377 x 25
inline constexpr int32_t kGaugeTop = kClientHeight - kGaugeHeight;
// Its words are every platform's (shell/TavikPlatform.h).
}  // namespace loading

// The gauge's state: progress of max.
struct LoadingGauge {
  int32_t Progress = 0;
  int32_t Max = 0;
  friend bool operator==(const LoadingGauge&, const LoadingGauge&) = default;
};

// Width in pixels of the gauge's bar inside an interior this wide. Out of
// range progress is held to the ends; a maximum of 0 or less shows nothing.
[[nodiscard]] int32_t GaugeBarWidth(LoadingGauge gauge, int32_t interiorWidth);

class TfrmTavikLoad {
 public:
  // Creates the window with an empty lblCurrent, shows it and lets it paint.
  explicit TfrmTavikLoad(DialogFrameHook hook);

  void SetMax(int32_t max);
  // Raises the gauge by one, shows the text in lblCurrent, and processes the
  // pending window messages so the window stays alive while loading.
  void Step(std::string_view text);

  [[nodiscard]] LoadingGauge Gauge() const { return FGauge; }

 private:
  void Repaint();

  DialogWindow FWindow;
  // A new gauge counts to 100 until told otherwise.
  LoadingGauge FGauge{0, 100};
  std::string FCurrent;
};

}  // namespace tavik
