/*
 * Keeps one shape list per layer, in the order the layers were first asked for, and empties them
 * all into a single list in paint order.
 */
#include "gui/layers.h"

#include <algorithm>

namespace quill::gui {

// The returned reference holds until a call adds another layer, since the vector may then move its
// elements.
PaintList& GraphicLayers::list(LayerId layer) {
  for (auto& [id, list] : lists_) {
    if (id == layer) return list;
  }
  return lists_.emplace_back(layer, PaintList{}).second;
}

std::vector<ClippedShape> GraphicLayers::drain(const std::vector<LayerId>& order) {
  std::vector<ClippedShape> out;
  auto take = [&out](PaintList& list) {
    auto shapes = list.take();
    out.insert(out.end(), std::make_move_iterator(shapes.begin()),
               std::make_move_iterator(shapes.end()));
  };
  for (int o = 0; o <= static_cast<int>(Order::Debug); ++o) {
    auto this_order = static_cast<Order>(o);
    for (LayerId id : order) {
      if (id.order != this_order) continue;
      for (auto& [lid, list] : lists_) {
        if (lid == id) take(list);
      }
    }
    // Listed layers were emptied above and add nothing here, so this picks up the ones the caller
    // did not list.
    for (auto& [lid, list] : lists_) {
      if (lid.order == this_order) take(list);
    }
  }
  lists_.clear();
  return out;
}

}  // namespace quill::gui
