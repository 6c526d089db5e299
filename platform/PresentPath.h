// How frames reach a window, and the choice of it.
#pragma once

struct SDL_Window;

namespace tavik {

// How frames reach the window. The accelerated renderer brings vsync and
// scaling on the graphics card. Where the only OpenGL is a software
// rasteriser (a virtual X server, a remote display) it costs a driver of tens
// of megabytes and a large share of a core to draw one 640 x 480 picture;
// SDL's software renderer does the same through the window surface (shared
// memory to the X server) for a few copies of the frame.
enum class PresentPath { Accelerated, Software };

// The path for the show: software in low-memory mode (the driver alone would
// break the budget) and wherever OpenGL would run in software; accelerated
// otherwise.
[[nodiscard]] PresentPath ChoosePresentPath(SDL_Window* window, bool lowMemory);

// Keeps SDL from trying OpenGL behind the software path's back: before it
// hands out a window surface, SDL on Linux opens an OpenGL context to see
// whether a renderer would be faster, which maps the whole driver.
void KeepWindowSurfacesInSoftware();

}  // namespace tavik
