#pragma once
// Paints frame after frame into the same pixels, repainting only where the shapes changed since
// the frame painted there before. The result is the same picture a whole repaint makes.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gui/damage.h"
#include "gui/render.h"

namespace quill::gui {

// What a frame changed on the picture: to be shown again, nothing else.
struct PaintedArea {
  bool whole = false;
  std::vector<PixelRect> rects;

  bool is_empty() const { return !whole && rects.empty(); }
};

class DamageRenderer {
 public:
  explicit DamageRenderer(Renderer& renderer) : renderer_(renderer) {}

  // Paints the frame into pixels that hold what the previous call painted, unless the canvas,
  // its scale or the clear colour differ, or invalidate() was called: then the whole picture.
  PaintedArea paint(std::vector<ClippedShape> shapes, float pixels_per_point, std::uint8_t* argb32,
                    int width, int height, int stride, Color32 clear);

  // The next frame is painted whole: the pixels were changed elsewhere, or a texture the shapes
  // name was replaced.
  void invalidate() { valid_ = false; }

 private:
  // Makes the base hold the first `count` shapes painted over the clear colour.
  void build_base(const std::vector<ClippedShape>& shapes, std::size_t count);

  Renderer& renderer_;
  std::vector<ClippedShape> previous_;
  bool valid_ = false;
  const std::uint8_t* pixels_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  float pixels_per_point_ = 0;
  Color32 clear_;
  // The picture of the frame's first shapes, which stay the same while a timer runs (the
  // window's background, a dial's still parts); damaged pixels start from it, so only the
  // shapes after it are drawn again. Absent until a damaged frame needs it.
  std::vector<std::uint8_t> base_;
  std::optional<std::size_t> base_count_;
  // Where Cairo draws shapes whole before their damaged pixels are copied to the picture. Left
  // uninitialised: only the pixels copied in first are ever read back, so the memory becomes
  // resident only where a shape was drawn, not over the whole canvas.
  std::unique_ptr<std::uint8_t[]> scratch_;
  std::size_t scratch_size_ = 0;
  // How many shapes the last two frames shared from the start.
  std::size_t last_prefix_ = 0;
};

}  // namespace quill::gui
