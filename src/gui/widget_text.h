#pragma once
// Text given to widgets: plain, styled (size, family, colour, spacing), a ready layout job or an
// already laid-out galley.
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "gui/galley.h"
#include "gui/style.h"

namespace quill::gui {

class Ui;

class RichText {
 public:
  RichText() = default;
  RichText(std::string text) : text_(std::move(text)) {}  // NOLINT: text is rich text
  RichText(const char* text) : text_(text) {}             // NOLINT: text is rich text

  RichText& size(float s) {
    size_ = s;
    return *this;
  }
  RichText& family(FontFamily f) {
    family_ = std::move(f);
    return *this;
  }
  RichText& font(FontId f) {
    size_ = f.size;
    family_ = std::move(f.family);
    return *this;
  }
  RichText& color(Color32 c) {
    color_ = c;
    return *this;
  }
  RichText& text_style(TextStyle s) {
    text_style_ = s;
    return *this;
  }
  RichText& extra_letter_spacing(float s) {
    extra_letter_spacing_ = s;
    return *this;
  }
  RichText& line_height(float h) {
    line_height_ = h;
    return *this;
  }
  RichText& strong() {
    strong_ = true;
    return *this;
  }
  RichText& weak() {
    weak_ = true;
    return *this;
  }
  // Text that a person wrote: see TextFormat::as_written.
  RichText& as_written() {
    as_written_ = true;
    return *this;
  }

  const std::string& text() const { return text_; }
  // The font: the text style's when one is set here, else the default font when given, else the
  // style's override font, else the fallback text style's; a size or family set here replaces
  // the one found.
  FontId font_id(const Style& style, TextStyle fallback,
                 const std::optional<FontId>& default_font = std::nullopt) const;
  // The colour set here, or derived from strong/weak and the visuals; the placeholder when the
  // widget's own colour should be used.
  Color32 resolved_color(const Style& style) const;
  LayoutJob into_layout_job(const Style& style, TextStyle fallback, float wrap_width, Align halign,
                            const std::optional<FontId>& default_font = std::nullopt) const;

 private:
  std::string text_;
  std::optional<float> size_;
  std::optional<FontFamily> family_;
  std::optional<Color32> color_;
  std::optional<TextStyle> text_style_;
  std::optional<float> line_height_;
  float extra_letter_spacing_ = 0;
  bool strong_ = false;
  bool weak_ = false;
  bool as_written_ = false;
};

class WidgetText {
 public:
  WidgetText(std::string text) : v_(RichText(std::move(text))) {}              // NOLINT
  WidgetText(const char* text) : v_(RichText(text)) {}                         // NOLINT
  WidgetText(RichText text) : v_(std::move(text)) {}                           // NOLINT
  WidgetText(LayoutJob job) : v_(std::move(job)) {}                            // NOLINT
  WidgetText(std::shared_ptr<const Galley> galley) : v_(std::move(galley)) {}  // NOLINT

  std::string text() const;
  bool is_empty() const { return text().empty(); }
  // Lays the text out for a widget in `ui`: wrapped at `wrap_width` when `wrap` is set.
  std::shared_ptr<const Galley> into_galley(
      const Ui& ui, bool wrap, float wrap_width, TextStyle fallback,
      const std::optional<FontId>& default_font = std::nullopt) const;

 private:
  std::variant<RichText, LayoutJob, std::shared_ptr<const Galley>> v_;
};

}  // namespace quill::gui
