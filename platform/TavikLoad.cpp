#include "platform/TavikLoad.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <string>

namespace tavik {

using namespace loading;

int32_t GaugeBarWidth(LoadingGauge gauge, int32_t interiorWidth) {
  if (gauge.Max <= 0) return 0;
  const int64_t progress = std::clamp<int64_t>(gauge.Progress, 0, gauge.Max);
  return static_cast<int32_t>(progress * interiorWidth / gauge.Max);
}

TfrmTavikLoad::TfrmTavikLoad(DialogFrameHook hook)
    : FWindow("loading", kClientWidth, kClientHeight, std::move(hook)) {
  Repaint();
}

void TfrmTavikLoad::SetMax(int32_t max) {
  FGauge.Max = max;
  Repaint();
}

void TfrmTavikLoad::Step(std::string_view text) {
  ++FGauge.Progress;
  FCurrent = text;
  Repaint();
}

void TfrmTavikLoad::Repaint() {
  FWindow.Render([&](ImDrawList& list) {
    const DialogFonts& fonts = FWindow.Fonts();
    const int32_t width = classic::TextWidth(fonts.Bold24, kLoadingText);
    const int32_t centre = (kLabelWidth - width) / 2;
    classic::Text(list, fonts.Bold24, kShadowLeft + centre, kShadowTop, classic::kText,
                  kLoadingText);
    classic::Text(list, fonts.Bold24, kTextLeft + centre, kTextTop, classic::kRed, kLoadingText);
    classic::Text(list, fonts.Regular, 0, kCurrentTop, classic::kText, FCurrent);

    // The gauge: a black line around a white field, the red bar from the
    // left, and the percentage centred, white over the bar and red beside it.
    classic::Outline(list, 0, kGaugeTop, kClientWidth, kGaugeHeight, classic::kText);
    const int32_t innerLeft = 1;
    const int32_t innerTop = kGaugeTop + 1;
    const int32_t innerWidth = kClientWidth - 2;
    const int32_t innerHeight = kGaugeHeight - 2;
    const int32_t bar = GaugeBarWidth(FGauge, innerWidth);
    classic::Fill(list, innerLeft, innerTop, bar, innerHeight, classic::kRed);
    classic::Fill(list, innerLeft + bar, innerTop, innerWidth - bar, innerHeight,
                  classic::kWindow);
    // The percentage is the bar's length on a scale of 100.
    const std::string label = std::to_string(GaugeBarWidth(FGauge, 100)) + "%";
    const int32_t textX = innerLeft + (innerWidth - classic::TextWidth(fonts.Regular, label)) / 2;
    const int32_t textY = innerTop + (innerHeight - classic::TextHeight(fonts.Regular)) / 2;
    const auto clipTo = [&](int32_t left, int32_t right) {
      list.PushClipRect(ImVec2(static_cast<float>(left), static_cast<float>(innerTop)),
                        ImVec2(static_cast<float>(right), static_cast<float>(innerTop + innerHeight)));
    };
    clipTo(innerLeft, innerLeft + bar);
    classic::Text(list, fonts.Regular, textX, textY, classic::kWindow, label);
    list.PopClipRect();
    clipTo(innerLeft + bar, innerLeft + innerWidth);
    classic::Text(list, fonts.Regular, textX, textY, classic::kRed, label);
    list.PopClipRect();
  });
  // Keep the window responsive; nothing here acts on input (the main form
  // is not shown yet, so keys such as Escape are not for anyone).
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) FWindow.ProcessEvent(event);
}

}  // namespace tavik
