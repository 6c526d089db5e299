#include "platform/SdlDisplay.h"

#include <SDL.h>

#include <cstdio>
#include <thread>

#include "platform/NoticeText.h"

namespace tavik {

namespace {
void ReportSdlError(const char* what) {
  std::fprintf(stderr, "%s: %s\n", what, SDL_GetError());
}
}  // namespace

SdlDisplay::~SdlDisplay() { Release(); }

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
  if (FRenderer == nullptr) {
    FPath = PresentPath::Software;
    KeepWindowSurfacesInSoftware();
    FRenderer = SDL_CreateRenderer(FWindow, -1, SDL_RENDERER_SOFTWARE);
  }
  if (FRenderer == nullptr) {
    ReportSdlError("Cannot create the renderer");
    return kSurfaceNoRenderer;
  }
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
  SDL_DisplayMode mode{};
  int32_t refreshHz = 0;
  const int display = SDL_GetWindowDisplayIndex(FWindow);
  if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0) refreshHz = mode.refresh_rate;
  FPacer.emplace(PresentPacer::PeriodOf(refreshHz), (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0);
  return 0;
}

bool SdlDisplay::PresentFrame(const uint32_t* pixels) {
  if (FTexture == nullptr || pixels == nullptr) return false;
  const auto at = FPacer->PresentAt(PresentPacer::Clock::now());
  std::this_thread::sleep_until(at);
  if (SDL_UpdateTexture(FTexture, nullptr, pixels, FWidth * 4) != 0) return false;
  SDL_SetRenderDrawColor(FRenderer, 0, 0, 0, 0xFF);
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
  const SDL_Rect where{0, 0, w, h};
  SDL_RenderCopy(FRenderer, FNoticeTexture, nullptr, &where);
}

void SdlDisplay::Release() {
  if (FNoticeTexture != nullptr) SDL_DestroyTexture(FNoticeTexture);
  FNoticeTexture = nullptr;
  FNoticeChanged = !FNotice.empty();
  if (FTexture != nullptr) SDL_DestroyTexture(FTexture);
  if (FRenderer != nullptr) SDL_DestroyRenderer(FRenderer);
  FTexture = nullptr;
  FRenderer = nullptr;
  FPacer.reset();
}

}  // namespace tavik
