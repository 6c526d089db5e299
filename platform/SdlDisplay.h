// The display control: the main window's renderer and one streaming texture
// the screen buffer is presented through, every frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/PresentPacer.h"
#include "platform/PresentPath.h"
#include "platform/TavikDialog.h"
#include "screen/zelDIB.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace tavik {

// CreateSurface's failure codes.
inline constexpr int32_t kSurfaceNoWindow = 1;
inline constexpr int32_t kSurfaceBadGeometry = 2;
inline constexpr int32_t kSurfaceNoRenderer = 3;
inline constexpr int32_t kSurfaceNoTexture = 4;

class SdlDisplay final : public PresentTarget {
 public:
  SdlDisplay() = default;
  ~SdlDisplay() override;
  SdlDisplay(const SdlDisplay&) = delete;
  SdlDisplay& operator=(const SdlDisplay&) = delete;

  // The window frames go to; nil detaches (and releases the surface).
  void Attach(SDL_Window* window);
  // The path the next CreateSurface takes (accelerated until told).
  void SetPath(PresentPath path) { FPath = path; }

  // A renderer of the chosen path (with vsync where the accelerated driver
  // offers it; software when no accelerated one can be made) and one
  // streaming texture of width x height XRGB8888 words. The picture is
  // scaled to the window with its aspect kept (black bars, linear
  // filtering), which in a window of its own size is a plain copy.
  int32_t CreateSurface(int32_t width, int32_t height, int32_t bitCount) override;
  // Uploads the words and shows them, paced to the display's refresh, the
  // notice (if any) over them.
  bool PresentFrame(const uint32_t* pixels) override;
  // A notice laid over every frame from the next present on, at the top of
  // the picture, apart from the frames themselves; empty: none.
  void SetNotice(std::string_view text);
  [[nodiscard]] const std::string& Notice() const { return FNotice; }
  void Release();

  [[nodiscard]] bool SurfaceReady() const { return FTexture != nullptr; }
  // The path the surface was made on (SetPath's, or software after a failed
  // accelerated attempt).
  [[nodiscard]] PresentPath Path() const { return FPath; }
  [[nodiscard]] SDL_Renderer* Renderer() const { return FRenderer; }
  [[nodiscard]] int64_t Presents() const { return FPresents; }

  // Sees every frame ("display") after it is drawn and before it is shown.
  DialogFrameHook FrameHook;

 private:
  void DrawNotice();

  SDL_Window* FWindow = nullptr;
  PresentPath FPath = PresentPath::Accelerated;
  SDL_Renderer* FRenderer = nullptr;
  SDL_Texture* FTexture = nullptr;
  SDL_Texture* FNoticeTexture = nullptr;  // made at the first present after SetNotice
  std::string FNotice;
  bool FNoticeChanged = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int64_t FPresents = 0;
  std::optional<PresentPacer> FPacer;
};

}  // namespace tavik
