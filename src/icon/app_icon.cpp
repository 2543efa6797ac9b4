/*
 * Decodes the bytes of about_icon_png and premultiplies them pixel by pixel.
 */
#include "icon/app_icon.h"

#include <cstddef>

#include "icon/embedded_icons.h"
#include "icon/png_decode.h"

namespace quill {

ColorImage app_icon_image() {
  const gui::RgbaImage rgba = decode_embedded_png(about_icon_png());
  ColorImage out;
  out.width = rgba.width;
  out.height = rgba.height;
  // Four bytes make one colour: 256 x 256 pixels are 262144 bytes and so 65536 colours.
  out.pixels.reserve(rgba.pixels.size() / 4);
  for (std::size_t i = 0; i + 3 < rgba.pixels.size(); i += 4) {
    out.pixels.push_back(gui::Color32::from_rgba_unmultiplied(
        rgba.pixels[i], rgba.pixels[i + 1], rgba.pixels[i + 2], rgba.pixels[i + 3]));
  }
  return out;
}

}  // namespace quill
