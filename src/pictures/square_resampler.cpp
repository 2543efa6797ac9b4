/*
 * Shrinks or enlarges a picture's centred square in one pass over its rows. add_row averages
 * source pixels into boxes and hands each completed box row to add_square_row, which filters it
 * across and adds it, weighted, to the output rows it reaches. finish then turns the premultiplied
 * sums into straight bytes. Row counters carry the position between calls, so rows must come in
 * order and none may be left out, even those outside the square. When the square already has the
 * output's size, its bytes are copied and the filter is never set up.
 */
#include "pictures/square_resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quill::pictures {
namespace {

double lanczos3(double x) {
  x = std::abs(x);
  // At zero the formula below would divide zero by zero; its limit there is 1.
  if (x < 1e-9) return 1.0;
  if (x >= 3.0) return 0.0;
  const double px = std::numbers::pi * x;
  return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

std::uint8_t to_u8(float v) {
  // The filter has negative lobes, so sums near a sharp edge can land below 0 or above 255.
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

struct Layout {
  int box = 1, square = 0, used = 0;
};

// A crop of 1003 for a side of 100 gives boxes of 5, a reduced square of 200 and 1000 pixels used;
// the 3 left over are shared between the margins. A crop under four times the side keeps boxes of
// 1.
Layout layout_for(int width, int height, int side) {
  Layout l;
  const int crop = std::min(width, height);
  l.box = std::max(1, crop / (2 * side));
  l.square = crop / l.box;
  l.used = l.square * l.box;
  return l;
}

}  // namespace

// For each of `dst` output samples over `src` input samples. When shrinking, the filter is
// stretched by the ratio so that every source sample contributes.
SquareResampler::Taps SquareResampler::lanczos_taps(int src, int dst) {
  const double ratio = static_cast<double>(src) / dst;
  const double scale = std::max(ratio, 1.0);
  const double support = 3.0 * scale;
  Taps taps;
  // Rounding both ends of the window outwards can add samples beyond twice the support, hence the
  // spare room in each output's slot.
  taps.span = static_cast<int>(std::ceil(2 * support)) + 2;
  const auto n = static_cast<std::size_t>(dst);
  taps.first.resize(n);
  taps.count.resize(n);
  taps.weights.assign(n * static_cast<std::size_t>(taps.span), 0.0f);
  std::vector<double> w;
  for (int i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * ratio;
    const int left = std::max(0, static_cast<int>(std::floor(center - support)));
    const int right = std::min(src, static_cast<int>(std::ceil(center + support)));
    double sum = 0.0;
    w.clear();
    for (int j = left; j < right; ++j) {
      w.push_back(lanczos3((j + 0.5 - center) / scale));
      sum += w.back();
    }
    const auto at = static_cast<std::size_t>(i);
    taps.first[at] = left;
    taps.count[at] = static_cast<int>(w.size());
    float* out = &taps.weights[at * static_cast<std::size_t>(taps.span)];
    for (std::size_t k = 0; k < w.size(); ++k) {
      // Dividing by the sum makes the weights add up to 1, so a flat colour stays flat even at the
      // borders, where the window is cut short.
      out[k] = static_cast<float>(sum != 0.0 ? w[k] / sum : 0.0);
    }
  }
  return taps;
}

SquareResampler::SquareResampler(int width, int height, int side, codec::ReversedAxes reversed)
    : width_(width), height_(height), side_(side) {
  const Layout l = layout_for(width, height, side);
  box_ = l.box;
  square_ = l.square;
  used_ = l.used;
  // With an odd margin the spare pixel falls on the right, or on the left when reversed: width 5
  // with 4 used starts at 0, or at 1 if reversed.
  left_ = (width - used_ + (reversed.x ? 1 : 0)) / 2;
  top_ = (height - used_ + (reversed.y ? 1 : 0)) / 2;
  copy_ = box_ == 1 && square_ == side;
  const auto n = static_cast<std::size_t>(side);
  if (copy_) {
    copied_ = gui::RgbaImage(side, side);
    return;
  }
  taps_ = lanczos_taps(square_, side);
  box_sum_.assign(static_cast<std::size_t>(square_) * 4, 0.0f);
  across_.assign(n * 4, 0.0f);
  sums_.assign(n * n * 4, 0.0f);
}

std::size_t SquareResampler::memory_for(int width, int height, int side) {
  const Layout l = layout_for(width, height, side);
  const auto n = static_cast<std::size_t>(side);
  if (l.box == 1 && l.square == side) return n * n * 4;
  // The taps reach 3 source samples either side per unit of the ratio, which the boxes keep below
  // 4 (or below 1 when enlarging).
  const std::size_t taps = n * (6 * 4 + 2) * sizeof(float) + n * 2 * sizeof(int);
  // The float buffers are the box row, the filtered row and the output sums. The last term is the
  // byte image that finish makes while those sums are still held.
  return taps + (static_cast<std::size_t>(l.square) + n + n * n) * 4 * sizeof(float) + n * n * 4;
}

void SquareResampler::add_row(const std::uint8_t* rgba) {
  const int y = row_++;
  if (y < top_ || y >= top_ + used_) return;
  const std::uint8_t* p = rgba + static_cast<std::size_t>(left_) * 4;
  if (copy_) {
    std::memcpy(&copied_.pixels[static_cast<std::size_t>(y - top_) * copied_.width * 4], p,
                static_cast<std::size_t>(side_) * 4);
    return;
  }
  // Colours are weighted by their alpha so that transparent pixels lend no colour to their
  // neighbours.
  float* sum = box_sum_.data();
  for (int x = 0; x < square_; ++x, sum += 4) {
    for (int k = 0; k < box_; ++k, p += 4) {
      const float a = p[3] / 255.0f;
      sum[0] += p[0] * a;
      sum[1] += p[1] * a;
      sum[2] += p[2] * a;
      sum[3] += p[3];
    }
  }
  // The box row is complete only after box_ picture rows: with boxes of 5, at the fifth, tenth and
  // so on.
  if ((y - top_ + 1) % box_ != 0) return;
  if (box_ > 1) {
    const float mean = 1.0f / static_cast<float>(box_ * box_);
    for (float& v : box_sum_) v *= mean;
  }
  add_square_row(box_sum_.data());
  // The sums must start from zero again, or the next box row would include this one.
  std::fill(box_sum_.begin(), box_sum_.end(), 0.0f);
}

// Filters across first, so that each source row is reduced to the output's width once and then
// reused for every output row it touches.
void SquareResampler::add_square_row(const float* premultiplied) {
  const auto span = static_cast<std::size_t>(taps_.span);
  float* across = across_.data();
  for (std::size_t x = 0; x < static_cast<std::size_t>(side_); ++x, across += 4) {
    const float* w = &taps_.weights[x * span];
    const float* s = premultiplied + static_cast<std::size_t>(taps_.first[x]) * 4;
    float acc[4] = {0, 0, 0, 0};
    for (int k = 0; k < taps_.count[x]; ++k, s += 4) {
      for (int c = 0; c < 4; ++c) acc[c] += w[k] * s[c];
    }
    std::copy(acc, acc + 4, across);
  }
  // The output rows whose taps take this row; they form a run that only moves down.
  const int r = square_row_++;
  const auto rows = static_cast<std::size_t>(side_);
  // Output rows whose last source row has passed are complete. The windows' ends never move back
  // as the output row grows, so the rows skipped here need no second look.
  while (first_reached_ < rows && taps_.first[first_reached_] + taps_.count[first_reached_] <= r) {
    ++first_reached_;
  }
  const std::size_t samples = rows * 4;
  for (std::size_t i = first_reached_; i < rows && taps_.first[i] <= r; ++i) {
    // Weights are stored from the window's first sample on, so source row r is at r minus that
    // first index.
    const float w = taps_.weights[i * span + static_cast<std::size_t>(r - taps_.first[i])];
    float* out = &sums_[i * samples];
    const float* in = across_.data();
    for (std::size_t k = 0; k < samples; ++k) out[k] += w * in[k];
  }
}

gui::RgbaImage SquareResampler::finish() {
  // The image is moved out, so finish is good for one call.
  if (copy_) return std::move(copied_);
  gui::RgbaImage out(side_, side_);
  for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
    const float* s = &sums_[i];
    const std::uint8_t alpha = to_u8(s[3]);
    out.pixels[i + 3] = alpha;
    if (alpha == 0) continue;
    // Undoes the weighting by alpha: a summed colour of 40 at alpha 102 is multiplied by 2.5 and
    // becomes 100.
    const float unmultiply = 255.0f / std::max(s[3], 1e-3f);
    for (int c = 0; c < 3; ++c)
      out.pixels[i + static_cast<std::size_t>(c)] = to_u8(s[c] * unmultiply);
  }
  return out;
}

}  // namespace quill::pictures
