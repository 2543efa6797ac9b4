#pragma once
// The two picture conversions behind avatars: a downloaded picture becomes a round texture image,
// and a picture file the user picked becomes the small square PNG that is uploaded. Both run on
// request threads and touch no shared state.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "gui/texture_store.h"
#include "pictures/avatar_size.h"
#include "pictures/picture_decode.h"
#include "records/result.h"

namespace quill::pictures {

// A downloaded picture becomes the round of its centred square at no more than the largest size an
// avatar is drawn at, and no less than kSmallestPictureSide, so that even a 1 x 1 picture has
// pixels enough for a round edge.
inline constexpr int kSmallestPictureSide = 16;
inline constexpr int kLargestPictureSide = kLargestAvatarPixels;
// The most memory reading one downloaded picture may take: a board asks for all its rows'
// pictures at once, and a few hundred bytes of PNG or WebP can announce gigapixels. A larger
// picture is scaled as it is decoded, or refused from its header. It leaves room below the reader
// child's memory limit for the child itself and the libraries' own buffers, so that what the
// budget lets through is read rather than ended by that limit; but libtiff's buffer for one strip
// or tile is not counted, so a TIFF near the budget stored in a few large strips can meet the
// limit instead. Ordinary avatars need far less: a 2048-pixel photo about 20 MiB.
inline constexpr std::size_t kPictureMemoryBudget = std::size_t{48} << 20;
// A picture the user picked is read once, at their asking: it may take what a picture within the
// size bounds needs at worst (a progressive JPEG holds all its coefficients).
inline constexpr std::size_t kPickedPictureMemoryBudget = std::size_t{512} << 20;
// A picked file longer than this is not read: photos of the largest size taken are a few tens of
// MiB at most.
inline constexpr std::uintmax_t kMaxPictureFileBytes = 64u << 20;

// The side of the uploaded square picture.
inline constexpr int kAvatarUploadSide = 128;

// A downloaded picture's square: at least big enough for its round edge to show, at most as big as
// it is ever drawn, read within the budget of one picture.
inline constexpr SquareTarget kDownloadedSquare{kSmallestPictureSide, kLargestPictureSide,
                                                kPictureMemoryBudget};
inline constexpr SquareTarget kPickedSquare{kAvatarUploadSide, kAvatarUploadSide,
                                            kPickedPictureMemoryBudget};

// PNG, JPEG, WebP or TIFF bytes (told apart by their content) as the round of their centred
// square, in premultiplied colours, or "The picture could not be read (...)."
Result<gui::ColorImage> decode_avatar_picture(std::string_view bytes);

// The whole of a regular file no longer than kMaxPictureFileBytes, its length checked before a
// byte is read; or the reason it cannot be had.
Result<std::string> read_picture_file(const std::filesystem::path& file);

// A square picture as the PNG bytes that are uploaded, or libpng's reason why not.
Result<std::string> avatar_png_of(const gui::RgbaImage& square);

// The file's picture, its centred square scaled to 128 x 128 with a Lanczos-3 filter, as PNG
// bytes; or the sentence that says why not.
Result<std::string> prepare_avatar_png(const std::filesystem::path& file);

}  // namespace quill::pictures
