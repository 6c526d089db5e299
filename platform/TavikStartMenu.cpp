#include "platform/TavikStartMenu.h"

#include <SDL.h>
#include <imgui.h>

#include "shell/TavikPlatform.h"

namespace tavik {

namespace {

using namespace startmenu;

struct MenuState {
  int32_t Item = 0;  // 0 "Full screen", 1 "In window"
  bool LowMemory = false;
  bool Ok = false;
  // Mouse input is in flight: repaint soon so press and release both show.
  bool Busy = false;
};

// A clickable area; true when it was clicked (pressed and released on it).
bool HitArea(const char* id, int32_t x, int32_t y, int32_t w, int32_t h, bool* held = nullptr) {
  ImGui::SetCursorScreenPos(ImVec2(static_cast<float>(x), static_cast<float>(y)));
  const bool clicked =
      ImGui::InvisibleButton(id, ImVec2(static_cast<float>(w), static_cast<float>(h)));
  if (held != nullptr) *held = ImGui::IsItemActive() && ImGui::IsItemHovered();
  return clicked;
}

constexpr int32_t kRadioSize = 12;
constexpr int32_t kBoxSize = 13;

void DrawRadio(ImDrawList& list, int32_t x, int32_t y, bool selected) {
  const float r = kRadioSize / 2.0f;
  const ImVec2 centre(static_cast<float>(x) + r, static_cast<float>(y) + r);
  list.AddCircleFilled(centre, r, IM_COL32(0xFF, 0xFF, 0xFF, 0xFF), 20);
  list.AddCircle(centre, r - 0.5f, IM_COL32(0x80, 0x80, 0x80, 0xFF), 20);
  list.AddCircle(centre, r - 1.5f, IM_COL32(0x40, 0x40, 0x40, 0xFF), 20);
  if (selected) list.AddCircleFilled(centre, 2.5f, IM_COL32(0, 0, 0, 0xFF), 12);
}

void DrawCheckBox(ImDrawList& list, int32_t x, int32_t y, bool checked) {
  classic::Fill(list, x, y, kBoxSize, kBoxSize, classic::kWindow);
  classic::Edge3D(list, x, y, kBoxSize, kBoxSize, false);
  if (!checked) return;
  const ImVec2 points[3] = {ImVec2(x + 3.5f, y + 6.0f), ImVec2(x + 5.5f, y + 8.5f),
                            ImVec2(x + 9.5f, y + 3.5f)};
  list.AddPolyline(points, 3, IM_COL32(0, 0, 0, 0xFF), 0, 2.0f);
}

void DrawMenu(ImDrawList& list, const DialogFonts& fonts, MenuState& state) {
  // rgpWindowMode: an etched group box with no caption; its two items share
  // the space below the caption line evenly, each centred in its share.
  const int32_t captionHeight = classic::TextHeight(fonts.Bold13);
  classic::Etched(list, 0, captionHeight / 2, kClientWidth, kGroupHeight - captionHeight / 2);
  const int32_t itemsTop = captionHeight + 1;
  const int32_t itemHeight = (kGroupHeight - itemsTop - 4) / 2;
  const std::string_view items[2] = {kFullScreenItem, kWindowItem};
  for (int32_t i = 0; i < 2; ++i) {
    const int32_t top = itemsTop + i * itemHeight;
    const int32_t middle = top + itemHeight / 2;
    DrawRadio(list, 8, middle - kRadioSize / 2, state.Item == i);
    classic::Text(list, fonts.Bold13, 8 + kRadioSize + 5, middle - captionHeight / 2,
                  classic::kText, items[i]);
    if (HitArea(i == 0 ? "##item0" : "##item1", 8, top, kClientWidth - 16, itemHeight)) {
      state.Item = i;
    }
  }

  // chbLowMem.
  const int32_t textHeight = classic::TextHeight(fonts.Regular);
  DrawCheckBox(list, 0, kCheckTop + (kCheckHeight - kBoxSize) / 2, state.LowMemory);
  classic::Text(list, fonts.Regular, kBoxSize + 4, kCheckTop + (kCheckHeight - textHeight) / 2,
                classic::kText, kLowMemoryText);
  if (HitArea("##lowmem", 0, kCheckTop, kCheckWidth, kCheckHeight)) {
    state.LowMemory = !state.LowMemory;
  }

  // btnOk: the default button, so a black frame around its 3D edge; it has
  // the focus, hence the dotted rectangle.
  bool pressed = false;
  if (HitArea("##ok", kOkLeft, kOkTop, kOkWidth, kOkHeight, &pressed)) state.Ok = true;
  classic::Outline(list, kOkLeft, kOkTop, kOkWidth, kOkHeight, classic::kText);
  const int32_t shift = pressed ? 1 : 0;
  if (pressed) {
    classic::Outline(list, kOkLeft + 1, kOkTop + 1, kOkWidth - 2, kOkHeight - 2,
                     classic::kShadow);
  } else {
    classic::Edge3D(list, kOkLeft + 1, kOkTop + 1, kOkWidth - 2, kOkHeight - 2, true);
  }
  classic::Text(list, fonts.Regular,
                kOkLeft + (kOkWidth - classic::TextWidth(fonts.Regular, kOkText)) / 2 + shift,
                kOkTop + (kOkHeight - textHeight) / 2 + shift, classic::kText, kOkText);
  classic::FocusRect(list, kOkLeft + 4, kOkTop + 4, kOkWidth - 8, kOkHeight - 8);

  // lblVersion, disabled: grey text over a white copy one pixel down-right.
  const int32_t versionTop = kClientHeight - kVersionHeight;
  classic::Text(list, fonts.Regular, 1, versionTop + 1, classic::kHighlight, kVersionText);
  classic::Text(list, fonts.Regular, 0, versionTop, classic::kShadow, kVersionText);

  state.Busy = ImGui::IsAnyItemActive();
}

void HandleKey(const SDL_KeyboardEvent& key, MenuState& state) {
  switch (key.keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      state.Ok = true;
      break;
    case SDLK_UP:
    case SDLK_LEFT:
      state.Item = 0;
      break;
    case SDLK_DOWN:
    case SDLK_RIGHT:
      state.Item = 1;
      break;
    case SDLK_SPACE:
      state.LowMemory = !state.LowMemory;
      break;
    default:
      break;
  }
}

}  // namespace

bool RunStartMenu(bool& lowMemory, uint64_t totalPhysicalBytes, const DialogFrameHook& hook) {
  MenuState state;
  state.LowMemory = LowMemoryPreset(totalPhysicalBytes);
  {
    DialogWindow window("start menu", kClientWidth, kClientHeight, hook);
    const uint32_t id = window.WindowId();
    while (window.Open() && !state.Ok) {
      window.Render([&](ImDrawList& list) { DrawMenu(list, window.Fonts(), state); });
      if (state.Ok) break;
      // Idle until input comes; while a mouse button is held, repaint often
      // so the pressed look and the release show promptly.
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, state.Busy ? 15 : 500) == 0) continue;
      do {
        if (event.type == SDL_QUIT) {
          state.Ok = true;
        } else if (event.type == SDL_WINDOWEVENT && event.window.windowID == id &&
                   event.window.event == SDL_WINDOWEVENT_CLOSE) {
          // The close box proceeds like "Ok" with the choices shown.
          state.Ok = true;
        } else if (event.type == SDL_KEYDOWN &&
                   (event.key.windowID == id || event.key.windowID == 0)) {
          HandleKey(event.key, state);
        } else {
          window.ProcessEvent(event);
        }
      } while (!state.Ok && SDL_PollEvent(&event) != 0);
    }
  }
  lowMemory = state.LowMemory;
  return state.Item == 0;
}

}  // namespace tavik
