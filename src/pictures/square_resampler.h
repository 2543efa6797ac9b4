#pragma once
// Brings the centred square of a picture to another size while the picture's rows arrive one by
// one, so that a decoder never has to hold the whole picture: the memory it needs grows with the
// output's area and the picture's width only.
#include <cstdint>
#include <vector>

#include "gui/image.h"
#include "pictures/picture_orientation.h"

namespace quill::pictures {

class SquareResampler {
 public:
  // For a picture of width x height whose centred square of side min(width, height) (left and top
  // at the rounded-down halves of the margins) becomes side x side. Both sizes are positive. Along
  // an axis that is shown reversed the halves are rounded up instead, so that the square is the
  // centred one of the picture as shown.
  SquareResampler(int width, int height, int side, codec::ReversedAxes reversed = {});

  int width() const { return width_; }
  int height() const { return height_; }

  // The next row of the picture, top to bottom: width straight RGBA pixels. Rows outside the
  // square are passed over.
  void add_row(const std::uint8_t* rgba);
  // The square, in straight RGBA, once all height rows have been added.
  gui::RgbaImage finish();

  // The bytes the resampler holds for these sizes, for a decoder's memory budget.
  static std::size_t memory_for(int width, int height, int side);

 private:
  // The source samples of each output sample: the first index, how many, and their normalised
  // weights (`span` to a sample, unused ones 0).
  struct Taps {
    std::vector<int> first, count;
    std::vector<float> weights;
    int span = 0;
  };
  static Taps lanczos_taps(int src, int dst);
  // Folds one row of the (box-reduced) square, premultiplied, into the output rows it reaches.
  void add_square_row(const float* premultiplied);

  int width_, height_, side_;
  // Pictures much larger than the output are first averaged over boxes of box_ x box_ pixels,
  // which leaves two to four times the output's side for the Lanczos filter: its work grows with
  // the square of that ratio, and below two its softening would show.
  int box_ = 1;
  int left_ = 0, top_ = 0, used_ = 0;  // the part of the picture the boxes cover
  int square_ = 0;                     // the square's side after the boxes
  bool copy_ = false;                  // the square is already of the output's size
  int row_ = 0;                        // rows of the picture seen
  int square_row_ = 0;                 // rows of the reduced square folded in
  Taps taps_;
  std::size_t first_reached_ = 0;  // the first output row the next square row can reach
  std::vector<float> box_sum_;     // the box row being summed, premultiplied
  std::vector<float> across_;      // a square row filtered across
  std::vector<float> sums_;        // side x side output samples, premultiplied
  gui::RgbaImage copied_;
};

}  // namespace quill::pictures
