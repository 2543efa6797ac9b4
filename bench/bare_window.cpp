// The floor for the window measurements: a bare SDL2 window of the program's size whose pixels
// Cairo paints once, then nothing but waiting for events. Same software framebuffer as the
// program's shell (no accelerated renderer), same scale rule through QUILL_GUI_SCALE. A mouse
// press or the window system's close ends it.
#include <SDL.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>

int main() {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  double scale = 1;
  if (const char* s = std::getenv("QUILL_GUI_SCALE")) scale = std::atof(s) > 0 ? std::atof(s) : 1;
  const int w = static_cast<int>(360 * scale);
  const int h = static_cast<int>(480 * scale);
  SDL_Window* window = SDL_CreateWindow("Bare window", SDL_WINDOWPOS_UNDEFINED,
                                        SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_BORDERLESS);
  if (window == nullptr) {
    std::fprintf(stderr, "bare_window: %s\n", SDL_GetError());
    return 1;
  }
  auto paint = [&] {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) return;
    SDL_LockSurface(surface);
    cairo_surface_t* target = cairo_image_surface_create_for_data(
        static_cast<unsigned char*>(surface->pixels), CAIRO_FORMAT_ARGB32, surface->w, surface->h,
        surface->pitch);
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 0.55, 0.8, 1.0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.8, 0.3, 0.25);
    cairo_set_line_width(cr, 9);
    cairo_arc(cr, 180, 210, 108, 0, 6.283185307179586);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    SDL_UnlockSurface(surface);
    SDL_UpdateWindowSurface(window);
  };
  paint();
  SDL_Event event;
  while (SDL_WaitEvent(&event) != 0) {
    if (event.type == SDL_QUIT || event.type == SDL_MOUSEBUTTONDOWN) break;
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) paint();
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
