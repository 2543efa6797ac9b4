/*
 * Turns the text a widget was given into a galley that can be measured and painted. Styled text
 * first becomes a layout job, with its font and colour resolved against the style, and the
 * context's fonts then lay that job out. A ready job skips the first step, and a finished galley
 * is handed back as it is, whatever wrapping was asked for.
 */
#include "gui/widget_text.h"

#include <limits>

#include "gui/ui.h"

namespace quill::gui {

FontId RichText::font_id(const Style& style, TextStyle fallback,
                         const std::optional<FontId>& default_font) const {
  FontId base = text_style_              ? style.font(*text_style_)
                : default_font           ? *default_font
                : style.override_font_id ? *style.override_font_id
                                         : style.font(fallback);
  // With a default font of size 14 and only size_ set to 20, the result is the default's family at
  // 20.
  if (size_) base.size = *size_;
  if (family_) base.family = *family_;
  return base;
}

Color32 RichText::resolved_color(const Style& style) const {
  if (color_) return *color_;
  // Strong wins when both flags are set, and either one beats the visuals' override colour.
  if (strong_) return style.visuals.strong_text_color();
  if (weak_) return style.visuals.weak_text_color();
  if (style.visuals.override_text_color) return *style.visuals.override_text_color;
  return Color32::kPlaceholder;
}

LayoutJob RichText::into_layout_job(const Style& style, TextStyle fallback, float wrap_width,
                                    Align halign, const std::optional<FontId>& default_font) const {
  LayoutJob job;
  TextFormat format =
      TextFormat::simple(font_id(style, fallback, default_font), resolved_color(style));
  format.extra_letter_spacing = extra_letter_spacing_;
  format.line_height = line_height_;
  format.as_written = as_written_;
  job.append(text_, 0, format);
  job.wrap.max_width = wrap_width;
  job.halign = halign;
  return job;
}

std::string WidgetText::text() const {
  if (auto* r = std::get_if<RichText>(&v_)) return r->text();
  if (auto* j = std::get_if<LayoutJob>(&v_)) return j->text;
  const auto& g = std::get<std::shared_ptr<const Galley>>(v_);
  return g ? g->job.text : std::string();
}

std::shared_ptr<const Galley> WidgetText::into_galley(
    const Ui& ui, bool wrap, float wrap_width, TextStyle fallback,
    const std::optional<FontId>& default_font) const {
  float width = wrap ? wrap_width : std::numeric_limits<float>::infinity();
  auto fonts = ui.ctx().fonts();
  if (auto* r = std::get_if<RichText>(&v_)) {
    Align halign = ui.layout().horizontal_align();
    return fonts->layout_job(r->into_layout_job(ui.style(), fallback, width, halign, default_font));
  }
  if (auto* j = std::get_if<LayoutJob>(&v_)) {
    LayoutJob job = *j;
    // The job's own limit can only be tightened: 200 in the job with 300 available stays 200.
    // Without wrap it is kept unchanged.
    if (wrap) job.wrap.max_width = std::min(job.wrap.max_width, width);
    return fonts->layout_job(job);
  }
  return std::get<std::shared_ptr<const Galley>>(v_);
}

}  // namespace quill::gui
