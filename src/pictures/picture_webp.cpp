// WebP: libwebp crops the centred square and, when it is larger than wanted, scales it down as it
// decodes. A lossy picture is decoded a band of rows at a time; a lossless one (and the
// alpha plane of a lossy one) is unpacked whole inside libwebp, so those count against the budget.
#include <webp/decode.h>

#include <algorithm>
#include <vector>

#include "pictures/picture_formats.h"
#include "pictures/square_resampler.h"

namespace quill::pictures::codec {
namespace {

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid WebP parameter";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP data ends early";
    default:
      return "damaged WebP data";
  }
}

// The memory libwebp needs for its own unpacking of the whole picture.
std::uint64_t unpacked_bytes(const WebPBitstreamFeatures& f) {
  const auto pixels = static_cast<std::uint64_t>(f.width) * static_cast<std::uint64_t>(f.height);
  constexpr int kLossy = 1;
  if (f.format != kLossy) return pixels * 4;  // lossless (or not told): ARGB words
  return f.has_alpha ? pixels : 0;
}

}  // namespace

Result<gui::RgbaImage> webp_square(Bytes bytes, const SquareTarget& target) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return Failure{"the WebP decoder does not match"};
  const VP8StatusCode status = WebPGetFeatures(data, bytes.size(), &config.input);
  if (status != VP8_STATUS_OK) return Failure{status_text(status)};
  const WebPBitstreamFeatures& f = config.input;
  if (f.has_animation) return Failure{"animated WebP pictures are not supported"};
  if (f.width <= 0 || f.height <= 0) return Failure{"damaged WebP data"};
  if (auto fault =
          size_fault(static_cast<std::uint64_t>(f.width), static_cast<std::uint64_t>(f.height))) {
    return Failure{*fault};
  }
  const int crop = std::min(f.width, f.height);
  const int side = target.side_for(crop);
  // libwebp's own scaler (an area average) brings a larger square down as it decodes; a smaller
  // one is enlarged by the Lanczos filter.
  const int decoded = std::min(crop, side);
  const std::uint64_t held = static_cast<std::uint64_t>(decoded) * decoded * 4;
  if (auto fault = memory_fault(
          unpacked_bytes(f) + held + SquareResampler::memory_for(decoded, decoded, side), target)) {
    return Failure{*fault};
  }
  std::vector<std::uint8_t> pixels(held);
  config.options.use_cropping = 1;
  config.options.crop_left = (f.width - crop) / 2;
  config.options.crop_top = (f.height - crop) / 2;
  config.options.crop_width = config.options.crop_height = crop;
  if (decoded < crop) {
    config.options.use_scaling = 1;
    config.options.scaled_width = config.options.scaled_height = decoded;
  }
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = pixels.data();
  config.output.u.RGBA.stride = decoded * 4;
  config.output.u.RGBA.size = pixels.size();
  const VP8StatusCode decoding = WebPDecode(data, bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decoding != VP8_STATUS_OK) return Failure{status_text(decoding)};
  SquareResampler resampler(decoded, decoded, side);
  for (int y = 0; y < decoded; ++y) {
    resampler.add_row(&pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(decoded) * 4]);
  }
  return resampler.finish();
}

}  // namespace quill::pictures::codec
