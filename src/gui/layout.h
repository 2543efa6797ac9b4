#pragma once
// How a Ui places its widgets: the direction items follow one another and how they are aligned
// across that direction.
#include <cstdint>

#include "gui/geometry.h"

namespace quill::gui {

enum class Direction : std::uint8_t { LeftToRight, RightToLeft, TopDown, BottomUp };

struct Layout {
  Direction main_dir = Direction::TopDown;
  // Along the main direction, for items that are given more room than they need.
  Align main_align = Align::Min;
  // Items take all the room left along the main direction.
  bool main_justify = false;
  // Across the main direction (horizontal alignment of a top-down layout).
  Align cross_align = Align::Min;
  // Items take the full width (or height) across the main direction.
  bool cross_justify = false;

  static constexpr Layout top_down(Align cross = Align::Min) {
    return {Direction::TopDown, Align::Min, false, cross, false};
  }
  static constexpr Layout top_down_justified(Align cross = Align::Min) {
    return {Direction::TopDown, Align::Min, false, cross, true};
  }
  static constexpr Layout bottom_up(Align cross = Align::Min) {
    return {Direction::BottomUp, Align::Min, false, cross, false};
  }
  static constexpr Layout left_to_right(Align valign = Align::Center) {
    return {Direction::LeftToRight, Align::Min, false, valign, false};
  }
  static constexpr Layout right_to_left(Align valign = Align::Center) {
    return {Direction::RightToLeft, Align::Min, false, valign, false};
  }
  // One item that fills all the room, its contents centred.
  static constexpr Layout centered_and_justified(Direction dir = Direction::TopDown) {
    return {dir, Align::Center, true, Align::Center, true};
  }

  constexpr Layout with_cross_justify(bool on) const {
    Layout l = *this;
    l.cross_justify = on;
    return l;
  }
  constexpr Layout with_main_justify(bool on) const {
    Layout l = *this;
    l.main_justify = on;
    return l;
  }

  constexpr bool is_horizontal() const {
    return main_dir == Direction::LeftToRight || main_dir == Direction::RightToLeft;
  }
  constexpr bool is_vertical() const { return !is_horizontal(); }
  // Horizontal alignment of text and items.
  constexpr Align horizontal_align() const {
    if (is_horizontal()) return main_dir == Direction::LeftToRight ? Align::Min : Align::Max;
    return cross_align;
  }
  friend constexpr bool operator==(const Layout&, const Layout&) = default;
};

}  // namespace quill::gui
