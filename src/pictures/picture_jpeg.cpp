// JPEG: libjpeg scales a large picture down as it decodes (scale_num / scale_denom) and hands
// out its rows one by one. A multi-scan (progressive) picture is held as DCT coefficients until
// its last scan: it is refused when they would not fit the budget, and given up after
// kMaxJpegScans scans. A photo's Exif orientation turns its square at the end; data that ends
// before the picture does is refused, like a cut-off file of any other format.

// jpeglib.h uses FILE and size_t without declaring them.
#include <cstdio>

#include <jpeglib.h>

#include <jerror.h>

#include <csetjmp>
#include <optional>
#include <vector>

#include "pictures/picture_formats.h"
#include "pictures/picture_orientation.h"
#include "pictures/square_resampler.h"

namespace quill::pictures::codec {
namespace {

// libjpeg's default error handler ends the process; ours keeps the message and jumps back.
struct ErrorJump {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings are passed over but for data that ends before the picture does: libjpeg would fill
// the rest of it with grey and go on, whether the file stops short or a marker comes early. In a
// progressive picture that holds only for its first scan of each block's mean colour (DC): a later
// scan that ends early leaves some detail out, not part of the picture.
void on_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  const bool draws_blocks = !d->progressive_mode || (d->Ss == 0 && d->Ah == 0);
  const int code = cinfo->err->msg_code;
  if (code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && draws_blocks)) fail(cinfo);
}

// libjpeg calls this between its steps of work, and at least once in every scan.
void limit_scans(j_common_ptr cinfo) {
  const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number <= kMaxJpegScans) return;
  auto* err = reinterpret_cast<ErrorJump*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "the JPEG data has more than %d scans",
                kMaxJpegScans);
  std::longjmp(err->jump, 1);
}

// The coefficients libjpeg keeps for a picture that comes in several scans.
std::uint64_t coefficient_bytes(const jpeg_decompress_struct& ci) {
  if (!ci.progressive_mode && ci.comps_in_scan >= ci.num_components) return 0;
  auto round_up = [](std::uint64_t n, std::uint64_t step) { return (n + step - 1) / step * step; };
  std::uint64_t bytes = 0;
  for (int c = 0; c < ci.num_components; ++c) {
    const jpeg_component_info& comp = ci.comp_info[c];
    bytes += round_up(comp.width_in_blocks, static_cast<std::uint64_t>(comp.h_samp_factor)) *
             round_up(comp.height_in_blocks, static_cast<std::uint64_t>(comp.v_samp_factor)) *
             DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// Adobe writes CMYK JPEGs inverted; that is what photo tools produce.
void cmyk_to_rgba(std::uint8_t* row, std::size_t pixels) {
  for (std::size_t i = 0; i < pixels * 4; i += 4) {
    const unsigned k = row[i + 3];
    for (std::size_t c = 0; c < 3; ++c)
      row[i + c] = static_cast<std::uint8_t>(row[i + c] * k / 255);
    row[i + 3] = 255;
  }
}

// Everything the reading changes; it lives in the caller's frame so that the jump back from
// libjpeg never lands in a frame whose C++ objects were changed after setjmp.
struct Reading {
  jpeg_decompress_struct ci{};
  ErrorJump err{};
  jpeg_progress_mgr progress{};
  std::optional<SquareResampler> resampler;
  std::vector<std::uint8_t> row;
  Orientation orientation = Orientation::kNormal;
  std::string error;
};

bool read_jpeg(Bytes bytes, const SquareTarget& target, Reading& r) {
  jpeg_decompress_struct& ci = r.ci;
  ci.err = jpeg_std_error(&r.err.mgr);
  r.err.mgr.error_exit = fail;
  r.err.mgr.emit_message = on_message;
  if (setjmp(r.err.jump)) {
    r.error = r.err.message;
    jpeg_destroy_decompress(&ci);
    return false;
  }
  jpeg_create_decompress(&ci);
  // libjpeg itself refuses to take more (it has no backing store to spill to).
  ci.mem->max_memory_to_use = static_cast<long>(target.memory_budget);
  r.progress.progress_monitor = limit_scans;
  ci.progress = &r.progress;
  jpeg_mem_src(&ci, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&ci, TRUE);
  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  ci.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
  // The smallest of libjpeg's scales, in eighths, that leaves the square at least its size.
  const int side = target.side_for(static_cast<int>(std::min(ci.image_width, ci.image_height)));
  for (unsigned eighths = 1; eighths <= 8; ++eighths) {
    ci.scale_num = eighths;
    ci.scale_denom = 8;
    jpeg_calc_output_dimensions(&ci);
    if (static_cast<int>(std::min(ci.output_width, ci.output_height)) >= side) break;
  }
  const int w = static_cast<int>(ci.output_width), h = static_cast<int>(ci.output_height);
  // No libjpeg call happens while the texts below exist, so no jump can skip their end.
  if (auto fault = size_fault(ci.image_width, ci.image_height)) {
    r.error = *fault;
  } else if (auto fault = memory_fault(coefficient_bytes(ci) + static_cast<std::uint64_t>(w) * 4 +
                                           SquareResampler::memory_for(w, h, side) +
                                           turned_copy_bytes(r.orientation, side),
                                       target)) {
    r.error = *fault;
  }
  if (!r.error.empty()) {
    jpeg_destroy_decompress(&ci);
    return false;
  }
  jpeg_start_decompress(&ci);
  try {
    r.resampler.emplace(w, h, side, reversed_axes(r.orientation));
    r.row.resize(static_cast<std::size_t>(w) * 4);
  } catch (...) {
    jpeg_destroy_decompress(&ci);
    throw;
  }
  while (ci.output_scanline < ci.output_height) {
    JSAMPROW row = r.row.data();
    jpeg_read_scanlines(&ci, &row, 1);
    if (cmyk) cmyk_to_rgba(row, static_cast<std::size_t>(w));
    r.resampler->add_row(row);
  }
  // The rest of the data (markers after the last scan) is of no use.
  jpeg_destroy_decompress(&ci);
  return true;
}

}  // namespace

Result<gui::RgbaImage> jpeg_square(Bytes bytes, const SquareTarget& target) {
  Reading reading;
  reading.orientation = jpeg_orientation(bytes);
  if (!read_jpeg(bytes, target, reading)) return Failure{reading.error};
  return shown_upright(reading.resampler->finish(), reading.orientation);
}

}  // namespace quill::pictures::codec
