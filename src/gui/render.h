#pragma once
// Rasterises a frame's clipped shapes: anti-aliased, in paint order, each under its clip
// rectangle, at a given number of pixels per point. Single-colour polylines and line segments
// are stroked from their exact coverage (gui/coverage_stroke.h), everything else with Cairo.
// Text is drawn from the galley's own glyph positions, so the picture agrees with the layout
// (and with the SVG writer).
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "gui/coverage_cache.h"
#include "gui/damage.h"
#include "gui/image.h"
#include "gui/shape.h"

typedef struct _cairo_surface cairo_surface_t;

namespace quill::gui {

class Renderer {
 public:
  Renderer() = default;
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // Makes (or replaces) the texture that meshes name by id.
  void set_texture(TextureId id, const RgbaImage& image);
  void free_texture(TextureId id);

  // Paints into Cairo's ARGB32 pixels (native-endian 32-bit words, premultiplied), first
  // filled with `clear`. width and height are in pixels; stride in bytes.
  void paint(const std::vector<ClippedShape>& shapes, float pixels_per_point, std::uint8_t* argb32,
             int width, int height, int stride, Color32 clear);

  // Paints shapes[first...] over what the picture holds within the region, leaving out those that
  // cannot reach it: the region's pixels come out as in paint() when the picture held there what
  // shapes[0, first) paint, and the pixels outside it are left as they were. Each shape is drawn
  // exactly as paint() draws it; those that Cairo draws are drawn whole into `scratch` (a
  // picture of the same size, rows of width * 4 bytes, whose pixels are overwritten) and their
  // pixels within the region copied over.
  void paint_over(const std::vector<ClippedShape>& shapes, std::size_t first,
                  float pixels_per_point, std::uint8_t* argb32, int width, int height, int stride,
                  const std::vector<PixelRect>& region, std::uint8_t* scratch);

  // The kept coverage masks of outlines that paint_over() blends instead of stroking again.
  CoverageCacheStats coverage_stats() const { return coverage_.stats(); }

  // A new image of size_in_points × pixels_per_point pixels (rounded).
  RgbaImage render(const std::vector<ClippedShape>& shapes, Vec2 size_in_points,
                   float pixels_per_point, Color32 clear = Color32::kTransparent);

 private:
  // Clears first when `clear` is given; every shape from `first` when `region` is null.
  void paint_within(const std::vector<ClippedShape>& shapes, std::size_t first,
                    float pixels_per_point, std::uint8_t* argb32, int width, int height, int stride,
                    const Color32* clear, const std::vector<PixelRect>* region,
                    std::uint8_t* scratch);

  // A Cairo surface and context over pixels that stay put from frame to frame (the window's,
  // the scratch picture), kept between damage repaints and made again when the pixels, their
  // size or the scale change.
  struct KeptTarget {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    const std::uint8_t* pixels = nullptr;
    int width = 0, height = 0, stride = 0;
    float pixels_per_point = 0;

    KeptTarget() = default;
    KeptTarget(const KeptTarget&) = delete;
    KeptTarget& operator=(const KeptTarget&) = delete;
    ~KeptTarget() { release(); }
    // A context over the pixels, scaled to points, drawing over with grey anti-aliasing, with
    // no clip and no path; the surface told that its pixels may have changed.
    cairo_t* over(std::uint8_t* argb32, int width, int height, int stride, float ppp);
    void release();
  };

  std::mutex textures_mutex_;
  std::map<TextureId, cairo_surface_t*> textures_;
  KeptTarget canvas_target_, scratch_target_;
  // Outlines that stay put over pixels that change, kept as masks between paint_over() calls.
  CoverageCache coverage_;
};

// Cairo's premultiplied ARGB32 words to straight RGBA bytes.
RgbaImage rgba_from_argb32(const std::uint8_t* argb32, int width, int height, int stride);

}  // namespace quill::gui
