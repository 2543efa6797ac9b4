#pragma once
// Outlines that stay put from frame to frame while the pixels under them change (a dial's rings
// drawn over its moving progress line) are rasterised once into a coverage mask; later frames
// only blend their colour through the mask onto the damaged pixels, with the same arithmetic
// Cairo's own stroke uses there, so the pixels come out exactly as a fresh stroke makes them.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gui/coverage_blend.h"
#include "gui/damage.h"
#include "gui/shape.h"

typedef struct _cairo cairo_t;

namespace quill::gui {

struct CoverageCacheStats {
  std::size_t entries = 0;
  std::size_t masks = 0;
  std::size_t bytes = 0;
  // Shapes painted from a mask in the last frame.
  std::size_t painted = 0;
};

class CoverageCache {
 public:
  // Paints a shape onto pixels; the cache uses it to rasterise masks (alpha-only pixels over
  // the mask's place on the canvas), with the same drawing code as a direct paint. Returns true
  // when the shape was painted from its exact coverage (paint_coverage()) rather than by Cairo:
  // the mask is then blended the same way.
  using Draw = std::function<bool(const CanvasPixels&, const Shape&)>;

  // Masks together hold at most this many bytes; a shape beyond it is drawn directly.
  static constexpr std::size_t kMaxBytes = std::size_t{4} << 20;

  CoverageCache();
  ~CoverageCache();
  CoverageCache(const CoverageCache&) = delete;
  CoverageCache& operator=(const CoverageCache&) = delete;

  // Starts a frame; end_frame() forgets the shapes it did not meet.
  void begin_frame();
  void end_frame();

  // Paints the shape within `region` from its mask and returns true; false leaves it to be
  // drawn directly: not a single-colour outline, cut by its clip or the canvas, not met in the
  // frame before, or no room left.
  bool paint(const Shape& shape, const PixelRect& clip, float pixels_per_point,
             const CanvasPixels& canvas, const std::vector<PixelRect>& region, const Draw& draw);

  CoverageCacheStats stats() const;

 private:
  struct Entry;
  // By the hash of the outline and scale.
  std::unordered_multimap<std::size_t, std::unique_ptr<Entry>> entries_;
  // Hashes of the outlines without an entry met in this frame and in the one before.
  std::vector<std::size_t> seen_now_, seen_before_;
  std::size_t bytes_ = 0;
  std::size_t painted_ = 0;
  // The region's rectangles a mask is blended within; kept, as a frame blends several masks.
  std::vector<PixelRect> within_;
  std::uint64_t frame_ = 0;
};

}  // namespace quill::gui
