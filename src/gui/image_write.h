#pragma once
// Encodes RGBA images as PNG, JPEG (quality 75, alpha dropped), lossless WebP or TIFF, and saves
// them in the format that a file name's extension names.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/image.h"

namespace quill::gui {

enum class ImageFormat { Png, Jpeg, WebP, Tiff };

// By the extension after the file name's last dot, in any letter case: png; jpg, jpeg; webp;
// tif, tiff. None for anything else and for names without an extension (".png" alone is a
// hidden file's name, not an extension).
std::optional<ImageFormat> image_format_from_path(std::string_view path);

// The encoded file; empty when the encoder failed.
std::vector<std::uint8_t> encode_image(const RgbaImage& image, ImageFormat format);

// Writes the image to `path` in the format its extension names. Returns the error's
// description, or none on success.
std::optional<std::string> save_image(const std::string& path, const RgbaImage& image);

}  // namespace quill::gui
