#pragma once
// The two picture conversions behind avatars: a downloaded picture becomes a round texture image,
// and a picture file the user picked becomes the small square PNG that is uploaded. Both run on
// request threads and touch no shared state.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/result.h"
#include "gui/texture_store.h"

namespace quill::ui {

// A picture is refused from its header, before any pixel is decoded, when a side is longer than
// this or it holds more pixels than kMaxPicturePixels. A few hundred bytes of PNG or WebP can
// announce gigapixels; these bounds keep one decode under 200 MB of RGBA while still taking a
// full-size 48-megapixel phone photo.
inline constexpr std::uint32_t kMaxPictureSide = 16'384;
inline constexpr std::uint64_t kMaxPicturePixels = 50'000'000;
// A picked file longer than this is not read: no picture within the bounds above needs more.
inline constexpr std::uintmax_t kMaxPictureFileBytes = 256u << 20;

// The side of the uploaded square picture.
inline constexpr int kAvatarUploadSide = 128;

// PNG, JPEG, WebP or TIFF bytes (told apart by their content) as a round-masked image of
// premultiplied colours, or "The picture could not be read (...)."
Result<gui::ColorImage> decode_avatar_picture(std::string_view bytes);

// The file's picture, its centred square scaled to 128 x 128 with a Lanczos-3 filter, as PNG
// bytes; or the sentence that says why not.
Result<std::string> prepare_avatar_png(const std::filesystem::path& file);

}  // namespace quill::ui
