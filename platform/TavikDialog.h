// The small modal and progress forms (start menu, loading window): one SDL
// window with its own renderer and Dear ImGui context each, drawn in the
// look of a classic desktop dialog (button-face grey, 3D edges, bold
// TrueType captions).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/TavikPlatform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Surface;
union SDL_Event;
struct ImFont;
struct ImFontAtlas;
struct ImFontConfig;
struct ImDrawList;
struct ImGuiContext;

namespace tavik {

// One rendered frame of a dialog, handed to an observer before it is shown
// (tests read the pixels back, or answer the dialog with synthesised input).
// It was drawn by Renderer, or straight into the window's Surface.
struct DialogFrame {
  std::string_view Name;  // "start menu" or "loading"
  uint32_t WindowId = 0;  // SDL window id, for synthesised window events
  SDL_Renderer* Renderer = nullptr;
  int32_t Width = 0;
  int32_t Height = 0;
  SDL_Surface* Surface = nullptr;
};
using DialogFrameHook = std::function<void(const DialogFrame&)>;

// The TrueType face in `file` added to `atlas` at config's size, or null
// when the file cannot be read or is no font. The file is read here, not by
// ImGui: ImGui built with MinGW opens its files through the narrow fopen,
// which takes the ANSI code page, so a face in a folder named with other
// letters would not open (and ImGui stops on a file it cannot open).
ImFont* AddFontFile(ImFontAtlas& atlas, const std::filesystem::path& file, const ImFontConfig& config);

// The client area of a renderer as 0x00RRGGBB words, top row first (empty
// when the renderer cannot be read).
[[nodiscard]] std::vector<uint32_t> ReadRendererPixels(SDL_Renderer* renderer, int32_t width,
                                                       int32_t height);
// The same of a frame, from its renderer or its surface.
[[nodiscard]] std::vector<uint32_t> ReadFramePixels(const DialogFrame& frame);

// The fonts of the forms: the default face of the controls and the two bold
// sizes the designs call for. Any of them may fall back to ImGui's built-in
// font when the TrueType file is missing.
struct DialogFonts {
  ImFont* Regular = nullptr;  // 11 px, the controls' default face
  ImFont* Bold13 = nullptr;
  ImFont* Bold24 = nullptr;
};

class DialogWindow {
 public:
  // Creates a fixed-size window of this client size, centred on the screen
  // and captioned with the application title. Open() tells whether it
  // worked (no display: nothing to draw on).
  DialogWindow(std::string_view name, int32_t clientWidth, int32_t clientHeight,
               DialogFrameHook hook);
  ~DialogWindow();
  DialogWindow(const DialogWindow&) = delete;
  DialogWindow& operator=(const DialogWindow&) = delete;

  [[nodiscard]] bool Open() const { return FRenderer != nullptr; }
  [[nodiscard]] uint32_t WindowId() const;
  [[nodiscard]] const DialogFonts& Fonts() const { return FFonts; }

  // Passes an event on to the widgets (mouse and focus).
  void ProcessEvent(const SDL_Event& event);
  // Draws one frame: draw() runs between ImGui's frame start and its render
  // with the draw list of a borderless ImGui window that covers the client
  // area at (0, 0); then the observer sees it and the window shows it.
  void Render(const std::function<void(ImDrawList&)>& draw);

 private:
  std::string FName;
  int32_t FWidth;
  int32_t FHeight;
  DialogFrameHook FHook;
  SDL_Window* FWindow = nullptr;
  SDL_Renderer* FRenderer = nullptr;
  ImGuiContext* FContext = nullptr;
  bool FBackendsUp = false;
  DialogFonts FFonts;
};

// Classic dialog drawing on an ImGui draw list, in whole pixels. Colours are
// 0x00RRGGBB.
namespace classic {
inline constexpr uint32_t kFace = 0xD4D0C8;       // button face, form background
inline constexpr uint32_t kHighlight = 0xFFFFFF;  // lit 3D edge
inline constexpr uint32_t kLight = 0xE0DED8;      // inner lit edge
inline constexpr uint32_t kShadow = 0x808080;     // shaded 3D edge, grey text
inline constexpr uint32_t kDarkShadow = 0x404040;
inline constexpr uint32_t kWindow = 0xFFFFFF;  // field background
inline constexpr uint32_t kText = 0x000000;
inline constexpr uint32_t kRed = 0xFF0000;

// Solid rectangle [x, x + w) x [y, y + h).
void Fill(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// A one-pixel outline inside [x, x + w) x [y, y + h).
void Outline(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// Two-pixel 3D edge: raised (a button) or sunken (a field).
void Edge3D(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, bool raised);
// The etched frame of a group box.
void Etched(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h);
// A dotted focus rectangle.
void FocusRect(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h);
void Text(ImDrawList& list, ImFont* font, int32_t x, int32_t y, uint32_t colour,
          std::string_view text);
[[nodiscard]] int32_t TextWidth(ImFont* font, std::string_view text);
[[nodiscard]] int32_t TextHeight(ImFont* font);
}  // namespace classic

}  // namespace tavik
