#pragma once
// An editable text field bound to a std::string: single-line (Enter submits it and the field
// keeps the keyboard) or multi-line, with a caret, selection by pointer and Shift+keys, the
// clipboard, a character limit and an optional password mask.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "gui/ui.h"
#include "gui/widgets/text_cursor.h"

namespace quill::gui {

// Kept in the context's memory under the field's id between frames.
struct TextEditState {
  std::optional<CursorRange> cursor;
  // Horizontal scroll of a single-line field whose text is wider than the field.
  float offset = 0;
  // Where the caret last changed, for blinking.
  double last_change_time = 0;
};

struct TextEditOutput {
  Response response;
  std::shared_ptr<const Galley> galley;
  Pos2 galley_pos;
  std::optional<CursorRange> cursor;
  // Enter was pressed in a single-line field this frame.
  bool submitted = false;
};

class TextEdit {
 public:
  static TextEdit singleline(std::string& text) { return TextEdit(text, false); }
  static TextEdit multiline(std::string& text) { return TextEdit(text, true); }

  TextEdit& id(Id id) {
    id_ = id;
    return *this;
  }
  template <class T>
  TextEdit& id_salt(const T& salt) {
    id_salt_ = Id::make(salt);
    return *this;
  }
  // Shown while the text is empty; its colour is the rich text's own, else the weak text colour.
  TextEdit& hint_text(WidgetText hint) {
    hint_ = std::move(hint);
    return *this;
  }
  TextEdit& text_color(Color32 c) {
    text_color_ = c;
    return *this;
  }
  TextEdit& font(FontId f) {
    font_ = std::move(f);
    return *this;
  }
  // At most this many characters can be typed or pasted in.
  TextEdit& char_limit(std::size_t n) {
    char_limit_ = n;
    return *this;
  }
  // Shows every character as a bullet and never copies the text out.
  TextEdit& password(bool on) {
    password_ = on;
    return *this;
  }
  TextEdit& frame(bool on) {
    frame_ = on;
    return *this;
  }
  TextEdit& margin(Margin m) {
    margin_ = m;
    return *this;
  }
  // Width of the field, limited by the room available; infinity fills the room.
  TextEdit& desired_width(float w) {
    desired_width_ = w;
    return *this;
  }
  TextEdit& desired_rows(int rows) {
    desired_rows_ = rows;
    return *this;
  }
  TextEdit& horizontal_align(Align a) {
    halign_ = a;
    return *this;
  }
  // A field that cannot be edited or focused.
  TextEdit& interactive(bool on) {
    interactive_ = on;
    return *this;
  }

  Response show(Ui& ui) && { return std::move(*this).show_with_output(ui).response; }
  Response show(Ui& ui) & { return TextEdit(*this).show(ui); }
  TextEditOutput show_with_output(Ui& ui) &&;
  TextEditOutput show_with_output(Ui& ui) & { return TextEdit(*this).show_with_output(ui); }

 private:
  TextEdit(std::string& text, bool multiline)
      : text_(&text), multiline_(multiline), desired_rows_(multiline ? 4 : 1) {}

  std::string* text_;
  bool multiline_;
  std::optional<Id> id_;
  std::optional<Id> id_salt_;
  std::optional<WidgetText> hint_;
  std::optional<Color32> text_color_;
  std::optional<FontId> font_;
  std::optional<std::size_t> char_limit_;
  bool password_ = false;
  bool frame_ = true;
  std::optional<Margin> margin_;
  std::optional<float> desired_width_;
  int desired_rows_;
  Align halign_ = Align::Min;
  bool interactive_ = true;
};

}  // namespace quill::gui
