// Every picture format the program reads comes back from the reader child exactly as the
// program's own decoding gives it: the child's confinement leaves none of the libraries short of
// a call they make on the way.
#include <gtest/gtest.h>

#include <string>

#include "pictures/avatar_picture.h"
#include "pictures/outside_picture.h"
#include "support/hostile_kinds.h"

namespace quill::pictures {
namespace {

struct Format {
  const char* name;
  std::string bytes;
};

TEST(ReaderFormats, EveryFormatComesBackFromTheChildAsTheProgramReadsIt) {
  const Format formats[] = {
      {"PNG", test::zero_png(64)},
      {"progressive JPEG", test::progressive_jpeg(64, 1, 3, false)},
      {"CMYK JPEG", test::progressive_jpeg(64, 4, 4, false)},
      {"lossless WebP", test::grouped_webp(64)},
      {"lossy WebP with alpha", test::lossy_webp_with_alpha(64)},
      {"TIFF in a strip", test::single_strip_tiff(64, false)},
      {"TIFF in a tile", test::single_strip_tiff(64, true)},
      {"TIFF of WebP strips", test::webp_strip_tiff(64, 64)},
  };
  for (const Format& f : formats) {
    SCOPED_TRACE(f.name);
    const auto mine = decode_avatar_picture(f.bytes);
    ASSERT_TRUE(mine.ok()) << mine.error();
    const auto child = read_downloaded_avatar(f.bytes);
    if (!child.ok()) {
      ADD_FAILURE() << child.error();
      continue;
    }
    EXPECT_EQ(child->width, mine->width);
    EXPECT_TRUE(child->pixels == mine->pixels);
  }
}

}  // namespace
}  // namespace quill::pictures
