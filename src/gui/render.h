#pragma once
// Rasterises a frame's clipped shapes: anti-aliased, in paint order, each under its clip
// rectangle, at a given number of pixels per point. Single-colour polylines and line segments,
// convex fills and discs are painted from their exact coverage (gui/coverage_stroke.h), outlines
// met again in a damage repaint from kept masks (gui/coverage_cache.h), everything else with
// Cairo. Each frame's summary says which path drew how many shapes.
// Text is drawn from the galley's own glyph positions, so the picture agrees with the layout
// (and with the SVG writer).
#include <cstdint>
#include <map>
#include <vector>

#include "gui/coverage_cache.h"
#include "gui/coverage_stroke.h"
#include "gui/damage.h"
#include "gui/image.h"
#include "gui/shape.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace quill::gui {

// How a shape was drawn.
enum class DrawPath : std::uint8_t {
  // From its exact coverage by the toolkit's own rasteriser (or there was nothing to draw).
  Exact,
  // Blended through a coverage mask kept from earlier frames.
  KeptMask,
  // By Cairo: a kind of shape the own rasteriser does not take (text, rectangles, curves,
  // pictures, outlined circles, strokes of many colours), or any shape with it turned off.
  Cairo,
  // Partly or wholly by Cairo because the own rasteriser refused it: an outline that could
  // overlap itself (a turn sharper than kMaxStrokeTurnDegrees, parts that come close), a fill
  // that is not convex, or one too large.
  Fallback,
};

// How many shapes each path drew in the last paint.
struct RenderSummary {
  std::size_t exact = 0, kept_mask = 0, cairo = 0, fallback = 0;

  void count(DrawPath path);
  bool operator==(const RenderSummary&) const = default;
};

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

  // Off, Cairo draws every shape, so that the own rasteriser's gain can be measured.
  void set_exact_coverage(bool on) { exact_coverage_ = on; }

  // Which paths drew the shapes of the last paint() or paint_over().
  const RenderSummary& summary() const { return summary_; }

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
  // Draws the shape with Cairo under its clip.
  void paint_clipped(cairo_t* cr, const Shape& shape, const PixelRect& clip,
                     float pixels_per_point);
  // Draws it with Cairo where it reaches the region, whole on the scratch picture first.
  void paint_on_scratch(const ClippedShape& cs, const Shape& shape, const PixelRect& clip,
                        float pixels_per_point, std::uint8_t* argb32, int width, int height,
                        int stride, const std::vector<PixelRect>& region, std::uint8_t* scratch);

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

  // Set and freed between frames on the thread that paints.
  std::map<TextureId, cairo_surface_t*> textures_;
  KeptTarget canvas_target_, scratch_target_;
  // Outlines that stay put over pixels that change, kept as masks between paint_over() calls.
  CoverageCache coverage_;
  bool exact_coverage_ = true;
  RenderSummary summary_;
  // Buffers the own rasteriser reuses from shape to shape.
  StrokeScratch stroke_scratch_;
  // The region's rectangles a shape drawn on the scratch picture reaches.
  std::vector<PixelRect> reached_;
};

// Cairo's premultiplied ARGB32 words to straight RGBA bytes.
RgbaImage rgba_from_argb32(const std::uint8_t* argb32, int width, int height, int stride);

}  // namespace quill::gui
