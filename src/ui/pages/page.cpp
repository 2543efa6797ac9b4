/*
 * Sorts a theme into one of five families and gives each family its display text.
 */
#include "ui/pages/page.h"

namespace quill::ui {

std::string_view theme_category_label(ThemeCategory category) {
  switch (category) {
    case ThemeCategory::Light:
      return "Light";
    case ThemeCategory::Dark:
      return "Dark";
    case ThemeCategory::PencilArt:
      return "Pencil Art";
    case ThemeCategory::Sketch:
      return "Sketch";
    case ThemeCategory::Editorial:
      return "Editorial";
  }
  return "";
}

// A style other than Standard decides the family by itself, so a dark Sketch theme counts as
// Sketch; brightness splits the Standard themes alone.
ThemeCategory theme_category(const Theme& theme) {
  switch (theme.style) {
    case ThemeStyle::PencilArt:
      return ThemeCategory::PencilArt;
    case ThemeStyle::Sketch:
      return ThemeCategory::Sketch;
    case ThemeStyle::Editorial:
      return ThemeCategory::Editorial;
    case ThemeStyle::Standard:
      break;
  }
  return theme_is_dark(theme) ? ThemeCategory::Dark : ThemeCategory::Light;
}

}  // namespace quill::ui
