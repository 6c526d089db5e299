/*
 * Takes finished frames of 32-bit words and puts them on a window, either through an SDL renderer
 * and texture or by writing into the window's own surface. Attach names the window, CreateSurface
 * settles the path and makes the pacer, and PresentFrame then draws, waits for its slot and shows.
 * A successful CreateSurface is needed first, because the pacer and the frame size come from it.
 * Both paths share the notice text and its changed flag, and each turns the text into a picture
 * during the next present. Release undoes the surface but keeps the window, the path and the
 * notice text.
 */
#include "platform/SdlDisplay.h"

#include <SDL.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/NoticeText.h"

namespace tavik {

namespace {
void ReportSdlError(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
}
}  // namespace

SdlDisplay::~SdlDisplay() { Release(); }

// Release runs while FWindow still names the old window, so call this before that window is
// destroyed.
void SdlDisplay::Attach(SDL_Window* window) {
  Release();
  FWindow = window;
}

int32_t SdlDisplay::CreateSurface(int32_t width, int32_t height, int32_t bitCount) {
  Release();
  if (FWindow == nullptr) return kSurfaceNoWindow;
  if (width <= 0 || height <= 0 || bitCount != 32) return kSurfaceBadGeometry;
  // Smooth scaling for the full-screen stretch; a 1:1 copy is unaffected.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  if (FPath == PresentPath::Accelerated) {
    FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  }
  // Reached both when software was chosen and when no renderer could be made. FPath is
  // overwritten, so later calls stay on the software path until SetPath says otherwise.
  if (FRenderer == nullptr) {
    FPath = PresentPath::Software;
    KeepWindowSurfacesInSoftware();
    if (SDL_GetWindowSurface(FWindow) == nullptr) {
      ReportSdlError("Cannot get the window's surface");
      return kSurfaceNoRenderer;
    }
    FSoftware = true;
    FWidth = width;
    FHeight = height;
    // Updating a window surface is not taken to wait for the vertical blank, so the pacer keeps
    // the rhythm itself from the first frame.
    FPacer.emplace(PresentPacer::PeriodOf(RefreshHz()), false);
    return 0;
  }
  SDL_RenderSetLogicalSize(FRenderer, width, height);
  FTexture = SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_XRGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  if (FTexture == nullptr) {
    // Reported before the renderer is destroyed, as further SDL calls may replace the error text.
    ReportSdlError("Cannot create the display texture");
    SDL_DestroyRenderer(FRenderer);
    FRenderer = nullptr;
    return kSurfaceNoTexture;
  }
  FWidth = width;
  FHeight = height;

  SDL_RendererInfo info{};
  SDL_GetRendererInfo(FRenderer, &info);
  // The vsync flag is read back because asking for it does not guarantee it; without it the pacer
  // paces itself at once.
  FPacer.emplace(PresentPacer::PeriodOf(RefreshHz()), (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
  return 0;
}

// A result of 0 makes PeriodOf assume 60 Hz, a period of about 16.7 ms.
int32_t SdlDisplay::RefreshHz() const {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(FWindow);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) return mode.refresh_rate;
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
    FConverted.clear();
  }
  const bool direct = surface->format->format == SDL_PIXELFORMAT_XRGB8888;
  // The buffer is emptied whenever the surface is fresh, so its size always matches the current
  // surface.
  if (!direct && FConverted.empty()) {
    FConverted.assign(static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h), 0u);
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  auto* target = direct ? static_cast<uint8_t*>(surface->pixels) : reinterpret_cast<uint8_t*>(FConverted.data());
  const int32_t pitch = direct ? surface->pitch : surface->w * 4;
  const auto rowBytes = static_cast<size_t>(FWidth) * 4;
  // With no padding between rows the frame goes over in one block: at 640 x 480 a pitch of 2560
  // bytes equals 640 * 4. Otherwise each row is placed by the pitch.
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
  const scale::TPlacement placement = scaled ? FScaler.Placement() : scale::TPlacement{};
  // Blended into the copy, so the caller's pixels stay untouched. The frame rewrites the picture
  // area each time, so the blend does not build up.
  BlendNotice(target, pitch, placement.Left, placement.Top);
  bool converted = true;
  if (!direct) {
    // Conversion comes after the notice, since the blending expects XRGB8888 words.
    converted = SDL_ConvertPixels(surface->w, surface->h, SDL_PIXELFORMAT_XRGB8888, FConverted.data(),
                                  surface->w * 4, surface->format->format, surface->pixels, surface->pitch) == 0;
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  return converted;
}

bool SdlDisplay::PresentFrame(const uint32_t* pixels) {
  if (!SurfaceReady() || pixels == nullptr) return false;
  // The slot is fixed before any drawing, so on the software path the copying time counts towards
  // the wait. A moment already past means no sleep.
  const auto at = FPacer->PresentAt(PresentPacer::Clock::now());
  if (FSoftware) {
    // Copied while the frame just drawn is still in the cache; only showing
    // it waits for its moment.
    const bool drawn = DrawIntoWindowSurface(pixels);
    std::this_thread::sleep_until(at);
    if (drawn && FrameHook) {
      FrameHook(DialogFrame{"display", SDL_GetWindowID(FWindow), nullptr, FSurfaceWidth, FSurfaceHeight, FSurface});
    }
    const bool shown = drawn && SDL_UpdateWindowSurface(FWindow) == 0;
    // Counted even when drawing failed, so the pacer's grid moves on; the result tells the caller.
    FPacer->Presented(PresentPacer::Clock::now());
    ++FPresents;
    return shown;
  }
  std::this_thread::sleep_until(at);
  if (SDL_UpdateTexture(FTexture, nullptr, pixels, FWidth * 4) != 0) return false;
  SDL_SetRenderDrawColor(FRenderer, 0, 0, 0, 0xFF);
  // Clears the whole output, black bars included, as the back buffer's contents are undefined
  // after a present.
  SDL_RenderClear(FRenderer);
  const bool copied = SDL_RenderCopy(FRenderer, FTexture, nullptr, nullptr) == 0;
  DrawNotice();
  if (FrameHook) {
    int w = 0;
    int h = 0;
    SDL_GetRendererOutputSize(FRenderer, &w, &h);
    FrameHook(DialogFrame{"display", SDL_GetWindowID(FWindow), FRenderer, w, h});
  }
  SDL_RenderPresent(FRenderer);
  FPacer->Presented(PresentPacer::Clock::now());
  ++FPresents;
  return copied;
}

void SdlDisplay::SetNotice(std::string_view text) {
  if (text == FNotice) return;
  FNotice = text;
  FNoticeChanged = true;
}

void SdlDisplay::DrawNotice() {
  if (FNoticeChanged) {
    // Cleared before the attempt, so a texture that cannot be made is not tried again on every
    // frame.
    FNoticeChanged = false;
    if (FNoticeTexture != nullptr) SDL_DestroyTexture(FNoticeTexture);
    FNoticeTexture = nullptr;
    const NoticePicture picture = RenderNotice(FNotice, FWidth);
    if (picture.Width > 0) {
      FNoticeTexture = SDL_CreateTexture(FRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         picture.Width, picture.Height);
      if (FNoticeTexture != nullptr) {
        SDL_UpdateTexture(FNoticeTexture, nullptr, picture.Pixels.data(), picture.Width * 4);
        SDL_SetTextureBlendMode(FNoticeTexture, SDL_BLENDMODE_BLEND);
      }
    }
  }
  if (FNoticeTexture == nullptr) return;
  int w = 0;
  int h = 0;
  SDL_QueryTexture(FNoticeTexture, nullptr, nullptr, &w, &h);
  // In logical coordinates, so the notice is scaled together with the picture.
  const SDL_Rect where{0, 0, w, h};
  SDL_RenderCopy(FRenderer, FNoticeTexture, nullptr, &where);
}

// The notice keeps its own pixel size here, even when the frame is scaled. It is clipped to the
// surface's right and bottom edges, and an empty picture leaves the loops unentered.
void SdlDisplay::BlendNotice(uint8_t* target, int32_t pitch, int32_t left, int32_t top) {
  if (FNoticeChanged) {
    FNoticeChanged = false;
    FNoticePicture = RenderNotice(FNotice, FWidth);
  }
  const NoticePicture& notice = FNoticePicture;
  const int32_t width = std::min(notice.Width, FSurfaceWidth - left);
  const int32_t height = std::min(notice.Height, FSurfaceHeight - top);
  for (int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(target + static_cast<ptrdiff_t>(top + y) * pitch) + left;
    const uint32_t* ink = notice.Pixels.data() + static_cast<ptrdiff_t>(y) * notice.Width;
    for (int32_t x = 0; x < width; ++x) {
      const uint32_t a = ink[x] >> 24;
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t over = (ink[x] >> shift) & 0xFF;
        const uint32_t under = (row[x] >> shift) & 0xFF;
        // Weighted by the ink's alpha per channel: ink 200 over 100 at alpha 128 gives (25600 +
        // 12700) / 255 = 150. The top byte stays 0.
        out |= ((over * a + under * (255 - a)) / 255) << shift;
      }
      row[x] = out;
    }
  }
}

void SdlDisplay::Release() {
  if (FNoticeTexture != nullptr) SDL_DestroyTexture(FNoticeTexture);
  FNoticeTexture = nullptr;
  FNoticePicture = {};
  // A remaining text is marked as changed, so the next surface gets its notice rendered anew.
  FNoticeChanged = !FNotice.empty();
  // Textures go before their renderer, which would otherwise free them itself and leave these
  // pointers stale.
  if (FTexture != nullptr) SDL_DestroyTexture(FTexture);
  if (FRenderer != nullptr) SDL_DestroyRenderer(FRenderer);
  FTexture = nullptr;
  FRenderer = nullptr;
  FSoftware = false;
  FSurface = nullptr;
  // The zero size makes the next software frame treat the surface as fresh, even if it still
  // carries this display as its user data.
  FSurfaceWidth = 0;
  FSurfaceHeight = 0;
  FPacer.reset();
}

}  // namespace tavik
