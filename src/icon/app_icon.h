#pragma once
// The About page's picture in the toolkit's colours.
#include <vector>

#include "gui/color.h"

namespace quill {

// Premultiplied colours, rows top to bottom.
struct ColorImage {
  int width = 0, height = 0;
  std::vector<gui::Color32> pixels;  // width * height
};

// The 256 × 256 About icon, its straight RGBA converted to premultiplied colours. Decodes on
// every call; callers keep the result.
ColorImage app_icon_image();

}  // namespace quill
