#pragma once
// Decoding the PNG files that the program carries inside itself.
#include <cstdint>
#include <span>

#include "gui/image.h"
#include "records/result.h"

namespace quill {

// Decodes PNG bytes (the format is fixed, not guessed) into 8-bit straight RGBA, whatever the
// file's own colour type and bit depth.
Result<gui::RgbaImage> decode_png(std::span<const std::uint8_t> bytes);

// As decode_png, for the icons built into the program: they are part of the program, so a
// failure is a broken build and ends the process with a message on standard error.
gui::RgbaImage decode_embedded_png(std::span<const std::uint8_t> bytes);

}  // namespace quill
