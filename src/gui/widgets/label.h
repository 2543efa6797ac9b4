#pragma once
// A piece of text in the layout.
#include <optional>

#include "gui/ui.h"

namespace quill::gui {

class Label {
 public:
  explicit Label(WidgetText text) : text_(std::move(text)) {}

  // Wrap at the available width; by default only in vertical layouts.
  Label& wrap(bool on) {
    wrap_ = on;
    return *this;
  }
  // A label senses only hovering unless asked (a clickable link-like label).
  Label& sense(Sense s) {
    sense_ = s;
    return *this;
  }

  Response show(Ui& ui) &&;
  Response show(Ui& ui) & { return Label(*this).show(ui); }

 private:
  WidgetText text_;
  std::optional<bool> wrap_;
  Sense sense_ = Sense::hover();
};

}  // namespace quill::gui
