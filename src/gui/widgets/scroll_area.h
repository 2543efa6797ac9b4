#pragma once
// A vertically scrolling view of content taller than its room. The offset is kept per id; the
// wheel, a drag of the scroll bar, scroll-to requests from the content and the paging keys move
// it (Page Up/Down, Home/End and the up and down arrows, when no text field holds the keyboard
// and no widget inside took the keys).
#include <cstdint>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>

#include "gui/ui.h"

namespace quill::gui {

struct ScrollAreaState {
  // How far the content is scrolled up, in points.
  float offset = 0;
  // Height of the content in the last frame (negative: not known yet).
  float content_height = -1;
  // Where the pointer holds the scroll bar's handle, from the handle's top.
  float grab = 0;
};

template <class R>
struct ScrollAreaOutput {
  R inner;
  Id id;
  ScrollAreaState state;
  // The visible part, and the size of the whole content.
  Rect inner_rect;
  Vec2 content_size;
};
template <>
struct ScrollAreaOutput<void> {
  Id id;
  ScrollAreaState state;
  Rect inner_rect;
  Vec2 content_size;
};

class ScrollArea {
 public:
  static ScrollArea vertical() { return ScrollArea(); }

  template <class T>
  ScrollArea& id_salt(const T& salt) {
    id_salt_ = Id::make(salt);
    return *this;
  }
  // Shrink to the content when it is smaller than the room (on by default); off: fill the room.
  ScrollArea& auto_shrink(bool on) {
    auto_shrink_ = on;
    return *this;
  }
  ScrollArea& max_height(float h) {
    max_height_ = h;
    return *this;
  }
  // Sets the offset before the content is shown this frame.
  ScrollArea& vertical_scroll_offset(float offset) {
    offset_ = offset;
    return *this;
  }

  template <class F>
  auto show(Ui& ui, F&& add_contents) -> ScrollAreaOutput<std::invoke_result_t<F, Ui&>>;

  // The parts that do not depend on the content's type.
  struct Prepared {
    Id id;
    ScrollAreaState state;
    Rect outer;
    Rect inner;
    Ui content;
    // The context's scroll-target count before the content was drawn.
    std::uint64_t target_serial = 0;
  };
  Prepared begin(Ui& ui) const;
  // Finishes the area: scrolling, the bar, and the room taken in `ui`. Returns the content size.
  Vec2 end(Ui& ui, Prepared& prepared) const;

 private:
  ScrollArea() = default;

  std::optional<Id> id_salt_;
  bool auto_shrink_ = true;
  float max_height_ = std::numeric_limits<float>::infinity();
  std::optional<float> offset_;
};

template <class F>
auto ScrollArea::show(Ui& ui, F&& add_contents) -> ScrollAreaOutput<std::invoke_result_t<F, Ui&>> {
  using R = std::invoke_result_t<F, Ui&>;
  Prepared p = begin(ui);
  if constexpr (std::is_void_v<R>) {
    add_contents(p.content);
    Vec2 size = end(ui, p);
    return {p.id, p.state, p.inner, size};
  } else {
    R inner = add_contents(p.content);
    Vec2 size = end(ui, p);
    return {std::move(inner), p.id, p.state, p.inner, size};
  }
}

}  // namespace quill::gui
