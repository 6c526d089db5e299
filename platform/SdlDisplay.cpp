/*
 * Brings finished 32-bit frames to one window, either through an SDL renderer and a streaming
 * texture or by writing into the window's own surface. A window is attached first, then a surface
 * is created, and only then do presents succeed. Both kinds of present, new frames and the held
 * one, share one routine that draws the frame, lays the overlays on top, calls the frame hook and
 * shows the result. Overlay pictures outlive the surface, while textures, renderer and pacer are
 * dropped on release and made anew with the next surface.
 */
#include "platform/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "platform/NoticeText.h"

namespace tavik {

namespace {
void ReportSdlError(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
}
}  // namespace

SdlDisplay::~SdlDisplay() { Release(); }

void SdlDisplay::Attach(SDL_Window* window) {
  // The renderer and texture are bound to the old window, so they go before the pointer changes.
  // For the same reason the owner detaches with null before it destroys the window.
  Release();
  FWindow = window;
}

int32_t SdlDisplay::CreateSurface(int32_t width, int32_t height, int32_t bitCount) {
  // Releasing first means that every failure below leaves the display without a ready surface, so
  // Present refuses frames.
  Release();
  if (FWindow == nullptr) return kSurfaceNoWindow;
  if (width <= 0 || height <= 0 || bitCount != 32) return kSurfaceBadGeometry;
  // Smooth scaling for the full-screen stretch; a 1:1 copy is unaffected.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (FPath == PresentPath::Accelerated) {
    FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  // Reached both when software was chosen and when the accelerated attempt failed. The path stays
  // on software for later calls until SetPath changes it.
  if (FRenderer == nullptr) {
    FPath = PresentPath::Software;
    // Has to precede the first request for the window's surface, which is when SDL reads the hint.
    KeepWindowSurfacesInSoftware();
    if (SDL_GetWindowSurface(FWindow) == nullptr) {
      ReportSdlError("Cannot get the window's surface");
      return kSurfaceNoRenderer;
    }
    FSoftware = true;
    FWidth = width;
    FHeight = height;
    // Updating a window surface is not taken to wait for the vertical blank, so the pacer spaces
    // the frames itself from the start.
    FPacer.emplace(PresentPacer::PeriodOf(RefreshHz()), false);
    return 0;
  }
  // Makes SDL fit the picture between bars and also report mouse positions in picture pixels,
  // which PictureAt relies on.
  SDL_RenderSetLogicalSize(FRenderer, width, height);
  FTexture = SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  if (FTexture == nullptr) {
    ReportSdlError("Cannot create the display texture");
    SDL_DestroyRenderer(FRenderer);
    FRenderer = nullptr;
    return kSurfaceNoTexture;
  }
  FWidth = width;
  FHeight = height;

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(FRenderer, &info);
  // Vsync was only requested above; the flags tell whether the renderer claims it. If the query
  // fails, the zeroed flags make the pacer do the waiting.
  FPacer.emplace(PresentPacer::PeriodOf(RefreshHz()), (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
  return 0;
}

int32_t SdlDisplay::RefreshHz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(FWindow);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) return mode.refresh_rate;
  // Zero makes PeriodOf fall back to 60 Hz.
  return 0;
}

// The frame into the window's surface: the only copy this side of the
// window system when the surface holds XRGB8888 words (as an X server of
// depth 24 gives it), with one conversion more for any other format.
bool SdlDisplay::DrawIntoWindowSurface(const uint32_t* pixels) {
  // Fetched every frame: the window hands out a new surface after a resize.
  SDL_Surface* surface = SDL_GetWindowSurface(FWindow);
  if (surface == nullptr) return false;
  const bool scaled = surface->w != FWidth || surface->h != FHeight;
  // A surface this display has drawn into carries it as its user data (a
  // new surface comes with none, even where the window reuses an address).
  const bool fresh = surface->userdata != this || surface->w != FSurfaceWidth || surface->h != FSurfaceHeight;
  if (fresh) {
    surface->userdata = this;
    FSurface = surface;
    FSurfaceWidth = surface->w;
    FSurfaceHeight = surface->h;
    FScaler.Prepare(FWidth, FHeight, surface->w, surface->h);
    // Emptying the buffer makes the next non-XRGB8888 frame allocate it again at the new surface
    // size.
    FConverted.clear();
  }
  const bool direct = surface->format->format == SDL_PIXELFORMAT_XRGB8888;
  if (!direct && FConverted.empty()) {
    FConverted.assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0u);
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  auto* target = direct ? static_cast<uint8_t*>(surface->pixels) : reinterpret_cast<uint8_t*>(FConverted.data());
  const int32_t pitch = direct ? surface->pitch : surface->w * 4;
  const auto rowBytes = static_cast<size_t>(FWidth) * 4;
  // Rows without padding go in one copy: a width of 640 needs a pitch of exactly 2560 bytes. Any
  // other pitch is copied row by row.
  if (!scaled && static_cast<size_t>(pitch) == rowBytes) {
    std::memcpy(target, pixels, rowBytes * static_cast<size_t>(FHeight));
  } else if (!scaled) {
    for (int32_t y = 0; y < FHeight; ++y) {
      std::memcpy(target + static_cast<ptrdiff_t>(y) * pitch, pixels + static_cast<ptrdiff_t>(y) * FWidth, rowBytes);
    }
  } else {
    // The bars are painted once per surface: no frame writes there.
    if (fresh || !direct) FScaler.ClearBars(target, pitch);
    FScaler.Scale(pixels, target, pitch);
  }
  const scale::TPlacement placement = scaled ? FScaler.Placement() : scale::TPlacement{0, 0, FWidth, FHeight};
  // Blending happens in the copy, so the caller's pixels stay free of overlays, and before the
  // conversion below, so that carries them along.
  BlendOverlays(target, pitch, placement);
  bool converted = true;
  if (!direct) {
    converted = SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_XRGB8888, FConverted.data(),
                                  surface->w * 4, surface->format->format, surface->pixels, surface->pitch) == 0;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return converted;
}

bool SdlDisplay::PresentFrame(const uint32_t* pixels) {
  // Only the pointer is kept, so the buffer must still exist when HoldFrame reads it.
  FLastFrame = pixels;
  return Present(pixels, true);
}

void SdlDisplay::HoldFrame() {
  FHeld.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), 0u);
  if (FLastFrame != nullptr && !FHeld.empty()) std::memcpy(FHeld.data(), FLastFrame, FHeld.size() * 4);
}

bool SdlDisplay::PresentHeld() {
  if (FHeld.empty()) return false;
  // Unpaced, so the pacer is neither asked nor told and its grid for ordinary frames stays as it
  // was.
  return Present(FHeld.data(), false);
}

bool SdlDisplay::Present(const uint32_t* pixels, bool paced) {
  if (!SurfaceReady() || pixels == nullptr) return false;
  // A ready surface implies a pacer, since CreateSurface fills it on both successful paths and
  // Release clears them together.
  const auto at = paced ? FPacer->PresentAt(PresentPacer::Clock::now()) : PresentPacer::Clock::now();
  if (FSoftware) {
    // Copied while the frame just drawn is still in the cache; only showing
    // it waits for its moment.
    const bool drawn = DrawIntoWindowSurface(pixels);
    if (paced) std::this_thread::sleep_until(at);
    if (drawn && FrameHook) {
      FrameHook(DialogFrame{"display", SDL_GetWindowID(FWindow), nullptr, FSurfaceWidth, FSurfaceHeight, FSurface});
    }
    const bool shown = drawn && SDL_UpdateWindowSurface(FWindow) == 0;
    // Told even when drawing failed, so repeated failures are still spaced by the refresh period.
    if (paced) FPacer->Presented(PresentPacer::Clock::now());
    ++FPresents;
    return shown;
  }
  if (paced) std::this_thread::sleep_until(at);
  if (SDL_UpdateTexture(FTexture, nullptr, pixels, FWidth * 4) != 0) return false;
  SDL_SetRenderDrawColor(FRenderer, 0, 0, 0, 0xFF);
  SDL_RenderClear(FRenderer);
  const bool copied = SDL_RenderCopy(FRenderer, FTexture, nullptr, nullptr) == 0;
  DrawOverlays();
  // The hook runs before the present because the back buffer's contents are not dependable
  // afterwards.
  if (FrameHook) {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(FRenderer, &w, &h);
    FrameHook(DialogFrame{"display", SDL_GetWindowID(FWindow), FRenderer, w, h});
  }
  SDL_RenderPresent(FRenderer);
  if (paced) FPacer->Presented(PresentPacer::Clock::now());
  ++FPresents;
  return copied;
}

void SdlDisplay::SetNotice(std::string_view text) {
  if (text == FNotice) return;
  FNotice = text;
  FNoticeChanged = true;
}

void SdlDisplay::SetLayer(TLayer layer, NoticePicture picture, int32_t x, int32_t y) {
  // Slot 0 belongs to the notice, so Gauge (0) lands in slot 1 and Strip (1) in slot 2.
  TOverlay& overlay = FOverlays[1 + static_cast<size_t>(layer)];
  overlay.Picture = std::move(picture);
  overlay.X = x;
  overlay.Y = y;
  overlay.Changed = true;
}

bool SdlDisplay::PictureAt(int32_t windowX, int32_t windowY, int32_t& x, int32_t& y) const {
  x = windowX;
  y = windowY;
  // The renderer gives mouse events in the picture's own (logical) pixels;
  // the software path's scaled picture lies where the scaler put it.
  if (FSoftware && (FSurfaceWidth != FWidth || FSurfaceHeight != FHeight)) {
    const scale::TPlacement placement = FScaler.Placement();
    if (placement.Width <= 0 || placement.Height <= 0) return false;
    // With a picture 640 wide placed at left 240 and 1440 wide, window x 960 gives (960 - 240) *
    // 640 / 1440 = 320.
    x = (windowX - placement.Left) * FWidth / placement.Width;
    y = (windowY - placement.Top) * FHeight / placement.Height;
    // Integer division rounds toward zero, so a point just left of the picture (-1 * 640 / 1440 =
    // 0) would pass the range test below without this check.
    if (windowX < placement.Left || windowY < placement.Top) return false;
  }
  return x >= 0 && y >= 0 && x < FWidth && y < FHeight;
}

// The notice is drawn when first presented: the picture's width bounds it.
void SdlDisplay::RenderNoticeIfChanged() {
  if (!FNoticeChanged) return;
  FNoticeChanged = false;
  FOverlays[0].Picture = RenderNotice(FNotice, FWidth);
  FOverlays[0].Changed = true;
}

void SdlDisplay::DrawOverlays() {
  RenderNoticeIfChanged();
  for (TOverlay& overlay : FOverlays) {
    if (overlay.Changed) {
      overlay.Changed = false;
      // The old texture goes even when the new picture is empty; the null left behind is what
      // hides the overlay.
      if (overlay.Texture != nullptr) SDL_DestroyTexture(overlay.Texture);
      overlay.Texture = nullptr;
      const NoticePicture& picture = overlay.Picture;
      if (picture.Width > 0) {
        overlay.Texture = SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                            picture.Width, picture.Height);
        if (overlay.Texture != nullptr) {
          SDL_UpdateTexture(overlay.Texture, nullptr, picture.Pixels.data(), picture.Width * 4);
          SDL_SetTextureBlendMode(overlay.Texture, SDL_BLENDMODE_BLEND);
        }
      }
    }
    if (overlay.Texture == nullptr) continue;
    const SDL_Rect where{overlay.X, overlay.Y, overlay.Picture.Width, overlay.Picture.Height};
    // The rectangle is in logical pixels, so here the overlays scale with the picture, unlike in
    // BlendOverlays.
    SDL_RenderCopy(FRenderer, overlay.Texture, nullptr, &where);
  }
}

void SdlDisplay::BlendOverlays(uint8_t* target, int32_t pitch, const scale::TPlacement& placement) {
  RenderNoticeIfChanged();
  for (TOverlay& overlay : FOverlays) {
    // No texture exists on this path; the picture is read afresh for each frame.
    overlay.Changed = false;
    const NoticePicture& picture = overlay.Picture;
    if (picture.Width <= 0 || FWidth <= 0 || FHeight <= 0) continue;
    // Unscaled, at its place in the scaled picture.
    const int32_t left = placement.Left + overlay.X * placement.Width / FWidth;
    const int32_t top = placement.Top + overlay.Y * placement.Height / FHeight;
    const int32_t width = std::min(picture.Width, FSurfaceWidth - left);
    const int32_t height = std::min(picture.Height, FSurfaceHeight - top);
    // Starting at -top skips rows above the surface, as the reduced height cuts those below it;
    // the columns are clipped likewise.
    for (int32_t y = std::max(0, -top); y < height; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(top + y) * pitch) + left;
      const uint32_t* ink = picture.Pixels.data() + static_cast<ptrdiff_t>(y) * picture.Width;
      for (int32_t x = std::max(0, -left); x < width; ++x) {
        const uint32_t a = ink[x] >> 24;
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
          const uint32_t over = (ink[x] >> shift) & 0xFF;
          const uint32_t under = (row[x] >> shift) & 0xFF;
          // Straight alpha per channel: 200 over 100 at alpha 128 gives (25600 + 12700) / 255 =
          // 150. Alpha 255 yields the ink exactly and 0 leaves the frame's colour.
          out |= ((over * a + under * (255 - a)) / 255) << shift;
        }
        row[x] = out;
      }
    }
  }
}

void SdlDisplay::ReleaseOverlays() {
  for (TOverlay& overlay : FOverlays) {
    if (overlay.Texture != nullptr) SDL_DestroyTexture(overlay.Texture);
    overlay.Texture = nullptr;
    // The pictures are kept, so marking them changed lets DrawOverlays rebuild their textures with
    // the next renderer.
    overlay.Changed = true;
  }
}

void SdlDisplay::Release() {
  // Overlay textures belong to the renderer and must go before it, because destroying a renderer
  // frees its textures too.
  ReleaseOverlays();
  // A remaining notice is rendered again, as the next surface may have another width.
  FNoticeChanged = !FNotice.empty();
  FLastFrame = nullptr;
  if (FTexture != nullptr) SDL_DestroyTexture(FTexture);
  if (FRenderer != nullptr) SDL_DestroyRenderer(FRenderer);
  FTexture = nullptr;
  FRenderer = nullptr;
  FSoftware = false;
  // Only forgotten, not freed: the window owns its surface.
  FSurface = nullptr;
  FSurfaceWidth = 0;
  FSurfaceHeight = 0;
  FPacer.reset();
}

}  // namespace tavik
