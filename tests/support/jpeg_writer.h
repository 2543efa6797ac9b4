#pragma once
// JPEG files written in memory by libjpeg, for the picture tests.
#include <jpeglib.h>
#include <cstdio>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace quill::test {

// How jpeg_of writes its file, beyond libjpeg's defaults for the samples' colour space.
struct JpegOptions {
  std::string_view exif = {};          // an Exif block after the start of the picture
  J_COLOR_SPACE stored = JCS_UNKNOWN;  // YCCK, as Adobe's tools store CMYK
  bool progressive = false;
  int quality = 100;
  // No colour subsampling keeps flat areas almost exact; a camera's 2 x 2 is libjpeg's default.
  bool subsampled = false;
};

// A JPEG of w x h 8-bit samples in `space` (RGB, RGBA or CMYK, which photo tools store inverted).
inline std::string jpeg_of(int w, int h, J_COLOR_SPACE space,
                           const std::vector<std::uint8_t>& samples,
                           const JpegOptions& options = {}) {
  jpeg_compress_struct ci{};
  jpeg_error_mgr err{};
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&ci, &data, &size);
  ci.image_width = static_cast<JDIMENSION>(w);
  ci.image_height = static_cast<JDIMENSION>(h);
  ci.input_components = space == JCS_CMYK || space == JCS_EXT_RGBA ? 4 : 3;
  ci.in_color_space = space;
  jpeg_set_defaults(&ci);
  if (options.stored != JCS_UNKNOWN) jpeg_set_colorspace(&ci, options.stored);
  if (options.progressive) jpeg_simple_progression(&ci);
  jpeg_set_quality(&ci, options.quality, TRUE);
  if (!options.subsampled) {
    for (int c = 0; c < ci.num_components; ++c) {
      ci.comp_info[c].h_samp_factor = 1;
      ci.comp_info[c].v_samp_factor = 1;
    }
  }
  jpeg_start_compress(&ci, TRUE);
  if (!options.exif.empty()) {
    jpeg_write_marker(&ci, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(options.exif.data()),
                      static_cast<unsigned>(options.exif.size()));
  }
  const auto stride = static_cast<std::size_t>(w) * static_cast<std::size_t>(ci.input_components);
  while (ci.next_scanline < ci.image_height) {
    auto* row = const_cast<JSAMPROW>(&samples[ci.next_scanline * stride]);
    jpeg_write_scanlines(&ci, &row, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  std::string out(reinterpret_cast<const char*>(data), size);
  std::free(data);
  return out;
}

}  // namespace quill::test
