#pragma once
// Shapes collected per layer during a frame, and their paint order.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "gui/shape.h"

namespace quill::gui {

// Layers of a lower order are painted first.
enum class Order : std::uint8_t { Background, Middle, Foreground, Tooltip, Debug };

struct LayerId {
  Order order = Order::Middle;
  std::uint64_t id = 0;

  static constexpr LayerId background() { return {Order::Background, 0}; }
  friend constexpr bool operator==(LayerId, LayerId) = default;
  friend constexpr auto operator<=>(LayerId, LayerId) = default;
};

// Where a shape went, so that it can be replaced later in the frame (a widget's background
// painted before its size is known).
struct ShapeIdx {
  LayerId layer;
  std::size_t index = 0;
};

class PaintList {
 public:
  std::size_t add(const Rect& clip, Shape shape) {
    shapes_.push_back({clip, std::move(shape)});
    return shapes_.size() - 1;
  }
  void set(std::size_t index, const Rect& clip, Shape shape) {
    if (index < shapes_.size()) shapes_[index] = {clip, std::move(shape)};
  }
  const std::vector<ClippedShape>& shapes() const { return shapes_; }
  std::vector<ClippedShape> take() { return std::exchange(shapes_, {}); }

 private:
  std::vector<ClippedShape> shapes_;
};

class GraphicLayers {
 public:
  PaintList& list(LayerId layer);
  // Every shape in paint order: by Order; within one Order the layers listed in `order` first, in
  // that sequence, then the others in the order they were first painted to. Leaves the layers
  // empty.
  std::vector<ClippedShape> drain(const std::vector<LayerId>& order = {});

 private:
  std::vector<std::pair<LayerId, PaintList>> lists_;
};

}  // namespace quill::gui
