// The display control: how the screen buffer reaches the main window every
// frame. On the accelerated path through a renderer and one streaming
// texture; on the software path straight into the window's own surface (one
// copy in a window, our nearest-neighbour scaler in full screen), shown with
// the surface update.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NoticeText.h"
#include "platform/PresentPacer.h"
#include "platform/PresentPath.h"
#include "platform/TavikDialog.h"
#include "screen/TavikScale.h"
#include "screen/zelDIB.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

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

  // The window frames go to; null detaches (and releases the surface).
  void Attach(SDL_Window* window);
  // The path the next CreateSurface takes (accelerated until told).
  void SetPath(PresentPath path) { FPath = path; }

  // Accelerated: a renderer with vsync where the driver offers it and one
  // streaming texture of width x height XRGB8888 words, scaled to the window
  // with its aspect kept (black bars, linear filtering). Software (chosen, or
  // when no accelerated renderer can be made): the window's surface, into
  // which a frame is copied as it is when the window has its size, and
  // otherwise scaled with its aspect kept by nearest neighbour between black
  // bars.
  int32_t CreateSurface(int32_t width, int32_t height, int32_t bitCount) override;
  // Shows the words, paced to the display's refresh, the notice (if any)
  // over them.
  bool PresentFrame(const uint32_t* pixels) override;
  // A notice laid over every frame from the next present on, at the top of
  // the picture, apart from the frames themselves; empty: none.
  void SetNotice(std::string_view text);
  [[nodiscard]] const std::string& Notice() const { return FNotice; }
  // The other pictures laid over the frames as the notice is: the
  // catch-up's gauge and the preview's timeline strip, each at its place in
  // the picture's pixels (x, y: its top left); an empty picture: none.
  enum class TLayer : uint8_t { Gauge, Strip };
  void SetLayer(TLayer layer, NoticePicture picture, int32_t x, int32_t y);
  // Keeps a copy of the frame presented last (black before the first), and
  // presents it again with the layers as they are now, at once rather than
  // at the display's next refresh: the show's window while the show plays
  // its way to a place off screen, its frames not to be seen.
  void HoldFrame();
  bool PresentHeld();
  void DropHeldFrame() { FHeld = {}; }
  // The picture's pixel under a point of the window (as SDL's mouse events
  // give it); false outside the picture.
  [[nodiscard]] bool PictureAt(int32_t windowX, int32_t windowY, int32_t& x, int32_t& y) const;
  void Release();

  [[nodiscard]] bool SurfaceReady() const { return FTexture != nullptr || FSoftware; }
  // The path the surface was made on (SetPath's, or software after a failed
  // accelerated attempt).
  [[nodiscard]] PresentPath Path() const { return FPath; }
  // The accelerated path's renderer; none on the software path.
  [[nodiscard]] SDL_Renderer* Renderer() const { return FRenderer; }
  [[nodiscard]] int64_t Presents() const { return FPresents; }

  // Sees every frame ("display") after it is drawn and before it is shown.
  DialogFrameHook FrameHook;

 private:
  // A picture over the frames and where it lies.
  struct TOverlay {
    NoticePicture Picture;
    int32_t X = 0;
    int32_t Y = 0;
    SDL_Texture* Texture = nullptr;  // made at the first present after a change
    bool Changed = false;
  };
  // The notice first, then the gauge and the strip.
  static constexpr std::size_t kOverlays = 3;
  bool Present(const uint32_t* pixels, bool paced);
  // The overlays over the frame: textures drawn by the renderer, or on the
  // software path blended into the frame's copy in the window's surface
  // (its rows pitch bytes apart), placed by the picture's placement there.
  void DrawOverlays();
  void BlendOverlays(uint8_t* target, int32_t pitch, const scale::TPlacement& placement);
  void RenderNoticeIfChanged();
  void ReleaseOverlays();
  [[nodiscard]] int32_t RefreshHz() const;
  bool DrawIntoWindowSurface(const uint32_t* pixels);

  SDL_Window* FWindow = nullptr;
  PresentPath FPath = PresentPath::Accelerated;
  SDL_Renderer* FRenderer = nullptr;
  SDL_Texture* FTexture = nullptr;
  std::array<TOverlay, kOverlays> FOverlays;
  std::string FNotice;
  bool FNoticeChanged = false;
  const uint32_t* FLastFrame = nullptr;
  std::vector<uint32_t> FHeld;
  // The software path: the window's surface as last seen (the window owns
  // it, and replaces it when its size changes), the scale into it, and a
  // frame in the surface's size for surfaces of another pixel format.
  bool FSoftware = false;
  SDL_Surface* FSurface = nullptr;
  int32_t FSurfaceWidth = 0;
  int32_t FSurfaceHeight = 0;
  scale::TNearestScaler FScaler;
  std::vector<uint32_t> FConverted;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int64_t FPresents = 0;
  std::optional<PresentPacer> FPacer;
};

}  // namespace tavik
