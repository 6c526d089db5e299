/*
 * Runs small fixed-size dialog windows on SDL and Dear ImGui and draws their classic look pixel by
 * pixel. DialogWindow builds window, renderer, context, fonts and backends in that order, and its
 * destructor takes them down in reverse. Each window has its own ImGui context, which is made
 * current before ImGui is called, so several dialogs can coexist. Render paints the grey face,
 * lets the caller draw through the classic helpers, shows the frame to the hook and then presents
 * it. Most of those helpers come down to Fill.
 */
#include "platform/TavikDialog.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/FontLookup.h"
#include "platform/PresentPath.h"

namespace tavik {

namespace {

// Splits 0x00RRGGBB into channels and adds full opacity: 0xD4D0C8 becomes red 0xD4, green 0xD0,
// blue 0xC8, alpha 0xFF.
ImU32 ToImColour(uint32_t rgb) {
  return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// The face in `path`, or ImGui's own where it cannot be read, so that a
// machine without the font still gets a usable dialog.
ImFont* AddFont(ImGuiIO& io, const std::filesystem::path& path, float pixels) {
  // One config serves both attempts, so the built-in font is also asked for at the wanted size.
  ImFontConfig config;
  config.SizePixels = pixels;
  if (ImFont* font = AddFontFile(*io.Fonts, path, config)) return font;
  return io.Fonts->AddFontDefault(&config);
}

}  // namespace

ImFont* AddFontFile(ImFontAtlas& atlas, const std::filesystem::path& file, const ImFontConfig& config) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return nullptr;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || bytes.empty()) return nullptr;
  // The atlas owns the copy and frees it with ImGui's allocator.
  void* data = IM_ALLOC(bytes.size());
  std::memcpy(data, bytes.data(), bytes.size());
  ImFontConfig owned = config;
  // Set on a copy because the caller's config is const; with the flag off, the atlas would not
  // free the block allocated above.
  owned.FontDataOwnedByAtlas = true;
  return atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), config.SizePixels, &owned);
}

std::vector<uint32_t> ReadRendererPixels(SDL_Renderer* renderer, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  // A null rectangle asks for the whole target, so width and height must match the renderer's size
  // or the rows will not fit the buffer. The pitch is in bytes: 4 for each pixel.
  if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_XRGB8888, pixels.data(),
                           width * 4) != 0) {
    return {};
  }
  // The top byte of XRGB8888 carries no colour; clearing it lets a word be compared directly with
  // a 0x00RRGGBB constant.
  for (uint32_t& word : pixels) word &= 0x00FFFFFF;
  return pixels;
}

std::vector<uint32_t> ReadFramePixels(const DialogFrame& frame) {
  // A frame with neither renderer nor surface also goes this way; SDL refuses the null renderer
  // and the result is empty.
  if (frame.Renderer != nullptr || frame.Surface == nullptr) {
    return ReadRendererPixels(frame.Renderer, frame.Width, frame.Height);
  }
  SDL_Surface* s = frame.Surface;
  // Converting from a smaller surface would read beyond its pixels. A larger one yields its top
  // left part.
  if (s->w < frame.Width || s->h < frame.Height) return {};
  std::vector<uint32_t> pixels(static_cast<size_t>(frame.Width) * static_cast<size_t>(frame.Height));
  if (SDL_LockSurface(s) != 0) return {};
  const int converted = SDL_ConvertPixels(frame.Width, frame.Height, s->format->format, s->pixels, s->pitch,
                                          SDL_PIXELFORMAT_XRGB8888, pixels.data(), frame.Width * 4);
  // Unlocked before the result is tested, so a failed conversion does not leave the surface
  // locked.
  SDL_UnlockSurface(s);
  if (converted != 0) return {};
  for (uint32_t& word : pixels) word &= 0x00FFFFFF;
  return pixels;
}

DialogWindow::DialogWindow(std::string_view name, int32_t clientWidth, int32_t clientHeight,
                           DialogFrameHook hook)
    : FName(name), FWidth(clientWidth), FHeight(clientHeight), FHook(std::move(hook)) {
  FWindow = SDL_CreateWindow(kApplicationTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             clientWidth, clientHeight, SDL_WINDOW_SHOWN);
  // An early return leaves the remaining pointers null; Open() is then false and the destructor
  // frees just what was made.
  if (FWindow == nullptr) return;
  // The forms repaint only on input or progress: software drawing into the
  // window surface serves them well, waits for no vertical blank, and keeps
  // an OpenGL driver out of a process that promised to fit in 64 MiB.
  KeepWindowSurfacesInSoftware();
  FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_SOFTWARE);
  if (FRenderer == nullptr) return;

  FContext = ImGui::CreateContext();
  // CreateContext does not switch away from a context that is already current, so with a second
  // dialog the settings below would otherwise go to the first.
  ImGui::SetCurrentContext(FContext);
  ImGuiIO& io = ImGui::GetIO();
  // No settings file: the program keeps no configuration between runs.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // The cursor belongs to the program (hidden in full screen), not to ImGui.
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  // The fonts must be in the atlas before the first frame, when the renderer backend builds its
  // texture. The bold file is read once for each size, as each entry owns its bytes.
  const DialogFontFiles& files = FindDialogFontFiles();
  FFonts.Regular = AddFont(io, files.Regular, 11.0f);
  FFonts.Bold13 = AddFont(io, files.Bold, 13.0f);
  FFonts.Bold24 = AddFont(io, files.Bold, 24.0f);
  io.FontDefault = FFonts.Regular;
  ImGuiStyle& style = ImGui::GetStyle();
  // Padding or a border would draw the ImGui window's clip area inwards and cut off pixels at the
  // client's edges.
  style.WindowPadding = ImVec2(0, 0);
  style.WindowBorderSize = 0;
  style.WindowRounding = 0;
  ImGui_ImplSDL2_InitForSDLRenderer(FWindow);
  ImGui_ImplSDLRenderer_Init(FRenderer);
  FBackendsUp = true;
}

DialogWindow::~DialogWindow() {
  if (FContext != nullptr) {
    // The backends keep their state in the current context and release textures through the
    // renderer, so both must still exist during shutdown.
    ImGui::SetCurrentContext(FContext);
    if (FBackendsUp) {
      ImGui_ImplSDLRenderer_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
    ImGui::DestroyContext(FContext);
  }
  if (FRenderer != nullptr) SDL_DestroyRenderer(FRenderer);
  if (FWindow != nullptr) SDL_DestroyWindow(FWindow);
}

uint32_t DialogWindow::WindowId() const { return FWindow != nullptr ? SDL_GetWindowID(FWindow) : 0; }

void DialogWindow::ProcessEvent(const SDL_Event& event) {
  // Open() tests the renderer alone; that is enough because the constructor creates the context
  // straight after it.
  if (!Open()) return;
  ImGui::SetCurrentContext(FContext);
  ImGui_ImplSDL2_ProcessEvent(&event);
}

void DialogWindow::Render(const std::function<void(ImDrawList&)>& draw) {
  if (!Open()) return;
  ImGui::SetCurrentContext(FContext);
  // Both backends go before ImGui::NewFrame, which needs the font texture from the one and the
  // display size and input from the other.
  ImGui_ImplSDLRenderer_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGui::NewFrame();
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(FWidth), static_cast<float>(FHeight)));
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings |
                                      ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoBringToFrontOnFocus;
  // Text after ## serves as the window's identity and is not displayed.
  ImGui::Begin("##form", nullptr, kFlags);
  ImDrawList& list = *ImGui::GetWindowDrawList();
  classic::Fill(list, 0, 0, FWidth, FHeight, classic::kFace);
  draw(list);
  ImGui::End();
  ImGui::Render();

  SDL_SetRenderDrawColor(FRenderer, 0, 0, 0, 0xFF);
  SDL_RenderClear(FRenderer);
  ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  // The hook must run before the present, after which the back buffer's contents can no longer be
  // relied on. Surface stays null, so ReadFramePixels reads this frame through the renderer.
  if (FHook) FHook(DialogFrame{FName, WindowId(), FRenderer, FWidth, FHeight});
  SDL_RenderPresent(FRenderer);
}

namespace classic {

void Fill(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  // Callers may pass empty sizes: a gauge at 0% asks for a bar of width 0.
  if (w <= 0 || h <= 0) return;
  list.AddRectFilled(ImVec2(static_cast<float>(x), static_cast<float>(y)),
                     ImVec2(static_cast<float>(x + w), static_cast<float>(y + h)),
                     ToImColour(colour));
}

void Outline(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
  Fill(list, x, y, w, 1, colour);
  // The last row is y + h - 1: a box at 114 with height 25 ends on row 138.
  Fill(list, x, y + h - 1, w, 1, colour);
  Fill(list, x, y, 1, h, colour);
  Fill(list, x + w - 1, y, 1, h, colour);
}

namespace {
// Top and left edges in one colour, bottom and right in another.
void Bevel(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t topLeft,
           uint32_t bottomRight) {
  // One pixel short, as is the left edge, so the top right and bottom left corners take the
  // bottomRight colour.
  Fill(list, x, y, w - 1, 1, topLeft);
  Fill(list, x, y, 1, h - 1, topLeft);
  Fill(list, x, y + h - 1, w, 1, bottomRight);
  Fill(list, x + w - 1, y, 1, h, bottomRight);
}
}  // namespace

void Edge3D(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h, bool raised) {
  // Two nested rings: a 100 x 20 box at (0, 0) gets its inner ring at (1, 1), 98 x 18. Sunken puts
  // the dark colours at the top left, which turns the light around.
  if (raised) {
    Bevel(list, x, y, w, h, kHighlight, kDarkShadow);
    Bevel(list, x + 1, y + 1, w - 2, h - 2, kLight, kShadow);
  } else {
    Bevel(list, x, y, w, h, kShadow, kHighlight);
    Bevel(list, x + 1, y + 1, w - 2, h - 2, kDarkShadow, kLight);
  }
}

void Etched(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The highlight goes first, one pixel down and right; where the outlines cross, the shadow must
  // win. Together they stay within w x h.
  Outline(list, x + 1, y + 1, w - 1, h - 1, kHighlight);
  Outline(list, x, y, w - 1, h - 1, kShadow);
}

void FocusRect(ImDrawList& list, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Dots sit at even offsets: a width of 5 sets pixels 0, 2 and 4.
  for (int32_t i = 0; i < w; i += 2) {
    Fill(list, x + i, y, 1, 1, kText);
    Fill(list, x + i, y + h - 1, 1, 1, kText);
  }
  for (int32_t i = 0; i < h; i += 2) {
    Fill(list, x, y + i, 1, 1, kText);
    Fill(list, x + w - 1, y + i, 1, 1, kText);
  }
}

void Text(ImDrawList& list, ImFont* font, int32_t x, int32_t y, uint32_t colour,
          std::string_view text) {
  // Both ends are passed because a string_view need not end in a null character.
  list.AddText(font, font->FontSize, ImVec2(static_cast<float>(x), static_cast<float>(y)),
               ToImColour(colour), text.data(), text.data() + text.size());
}

int32_t TextWidth(ImFont* font, std::string_view text) {
  // The huge maximum width and the wrap width of 0 keep the text from being cut or wrapped.
  const ImVec2 size =
      font->CalcTextSizeA(font->FontSize, 1e9f, 0.0f, text.data(), text.data() + text.size());
  // Adding a half before the cast rounds to the nearest pixel: 36.4 gives 36, 36.5 gives 37.
  return static_cast<int32_t>(size.x + 0.5f);
}

int32_t TextHeight(ImFont* font) { return static_cast<int32_t>(font->FontSize + 0.5f); }

}  // namespace classic

}  // namespace tavik
