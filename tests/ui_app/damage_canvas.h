#pragma once
// The window's frames painted where they changed only, beside a whole repaint of each.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app_harness.h"
#include "gui/damage_renderer.h"
#include "gui/render.h"

namespace quill::ui::testing {

// One theme of each drawing style.
inline const char* const kStyleThemes[] = {"Milk Foam", "Sunny Sketch", "Sketch Light",
                                           "Editorial"};

inline Config themed(const char* theme) {
  Config c;
  c.theme = theme;
  return c;
}

class DamageCanvas {
 public:
  explicit DamageCanvas(float ppp)
      : ppp_(ppp),
        w_(static_cast<int>(360 * ppp)),
        h_(static_cast<int>(480 * ppp)),
        pixels_(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_) * 4),
        whole_(pixels_.size()) {}

  // The frame painted both ways; true when the pictures agree byte for byte.
  bool paint(const gui::FrameOutput& out) {
    for (const auto& t : out.textures_delta.set) renderer_.set_texture(t.id, *t.image);
    if (!out.textures_delta.set.empty()) damage_.invalidate();
    last_ =
        damage_.paint(out.shapes, ppp_, pixels_.data(), w_, h_, w_ * 4, gui::Color32::kTransparent);
    renderer_.paint(out.shapes, ppp_, whole_.data(), w_, h_, w_ * 4, gui::Color32::kTransparent);
    return pixels_ == whole_;
  }
  const gui::PaintedArea& last() const { return last_; }
  std::int64_t area() const { return static_cast<std::int64_t>(w_) * h_; }

 private:
  gui::Renderer renderer_;
  gui::DamageRenderer damage_{renderer_};
  float ppp_;
  int w_, h_;
  std::vector<std::uint8_t> pixels_, whole_;
  gui::PaintedArea last_;
};

}  // namespace quill::ui::testing
