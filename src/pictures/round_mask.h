#pragma once
// The round avatar cut out of a picture: pixels outside the inscribed circle become transparent,
// those on its edge keep the part of their alpha that lies inside.
#include "gui/image.h"
#include "gui/texture_store.h"

namespace quill::pictures {

// The picture masked to the circle centred on it whose radius is half its shorter side, in
// premultiplied colours.
gui::ColorImage round_masked(const gui::RgbaImage& picture);

}  // namespace quill::pictures
