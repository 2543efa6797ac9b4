#pragma once
// A clickable button with a text, a frame and a fill.
#include <optional>

#include "gui/ui.h"

namespace quill::gui {

class Button {
 public:
  explicit Button(WidgetText text) : text_(std::move(text)) {}

  // Fill of the frame, in place of the style's.
  Button& fill(Color32 c) {
    fill_ = c;
    return *this;
  }
  // Outline of the frame, in place of the style's.
  Button& stroke(Stroke s) {
    stroke_ = s;
    return *this;
  }
  Button& corner_radius(CornerRadius r) {
    corner_radius_ = r;
    return *this;
  }
  // The button is at least this large.
  Button& min_size(Vec2 s) {
    min_size_ = s;
    return *this;
  }
  // No frame: only the text.
  Button& frame(bool on) {
    frame_ = on;
    return *this;
  }
  // No vertical padding and no minimum height.
  Button& small() {
    small_ = true;
    return *this;
  }
  Button& sense(Sense s) {
    sense_ = s;
    return *this;
  }

  Response show(Ui& ui) &&;
  Response show(Ui& ui) & { return Button(*this).show(ui); }

 private:
  WidgetText text_;
  std::optional<Color32> fill_;
  std::optional<Stroke> stroke_;
  std::optional<CornerRadius> corner_radius_;
  Vec2 min_size_;
  bool frame_ = true;
  bool small_ = false;
  Sense sense_ = Sense::clicks();
};

}  // namespace quill::gui
