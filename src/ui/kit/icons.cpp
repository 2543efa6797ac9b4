/*
 * Draws each icon from a few plain shapes whose coordinates are offsets in points from the icon's
 * centre, x to the right and y down. paint_icon sets up one pen per call, which carries the
 * painter, colour, centre and outline stroke, and a switch then issues that icon's lines, arcs and
 * fills through it. Shapes go to the painter in the order written, and nothing is kept from one
 * call to the next.
 */
#include "ui/kit/icons.h"

#include <cmath>
#include <initializer_list>
#include <numbers>
#include <vector>

namespace quill::ui {
namespace {

using gui::Color32;
using gui::CornerRadius;
using gui::Pos2;
using gui::Rect;
using gui::Stroke;
using gui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;

// Paints relative to the icon's centre.
class IconPen {
 public:
  // The painter is held by reference, so a pen must not outlive it; paint_icon keeps its pen as a
  // local.
  IconPen(gui::Painter& painter, Color32 color, Pos2 centre)
      : painter_(painter), color_(color), centre_(centre), stroke_(ICON_STROKE, color) {}

  Pos2 at(float dx, float dy) const { return centre_ + Vec2{dx, dy}; }

  void line(float x0, float y0, float x1, float y1) {
    painter_.line_segment(at(x0, y0), at(x1, y1), stroke_);
  }
  // Filled polygon without an outline.
  void polygon(std::initializer_list<Vec2> offsets) {
    std::vector<Pos2> pts;
    pts.reserve(offsets.size());
    for (Vec2 o : offsets) pts.push_back(centre_ + o);
    painter_.polygon(std::move(pts), color_, gui::PathStroke{});
  }
  // The arguments run x0, x1, y0, y1, unlike line, which takes point by point: Skip's bar (5, 7,
  // -7, 7) is 2 wide and 14 high.
  void rect_filled(float x0, float x1, float y0, float y1, std::uint8_t radius = 0) {
    painter_.rect_filled(Rect::from_min_max(at(x0, y0), at(x1, y1)), CornerRadius::same(radius),
                         color_);
  }
  void disc(float x, float y, float r) { painter_.circle_filled(at(x, y), r, color_); }
  void circle(float x, float y, float r) { painter_.circle_stroke(at(x, y), r, stroke_); }
  // Open polyline of 17 points on the circle about (x, y) from angle a to angle b.
  void arc(float x, float y, float r, float a, float b) {
    std::vector<Pos2> pts;
    pts.reserve(17);
    for (int i = 0; i <= 16; ++i) {
      // Angles are in radians and grow clockwise on screen, because y points down: 0 is the right
      // and pi/2 the bottom. Both ends are included, so from -0.9 to 0.9 the middle point, i = 8,
      // falls at 0.
      float theta = a + (b - a) * static_cast<float>(i) / 16.0f;
      pts.push_back(at(x, y) + Vec2{std::cos(theta), std::sin(theta)} * r);
    }
    painter_.line(std::move(pts), stroke_);
  }
  void speaker() {
    // The box reaches x = -4.5 while the cone begins at -5, so the two fills overlap by half a
    // point and leave no seam.
    rect_filled(-8.5f, -4.5f, -3.0f, 3.0f);
    polygon({{-5, -3}, {0, -7}, {0, 7}, {-5, 3}});
  }

 private:
  gui::Painter& painter_;
  Color32 color_;
  Pos2 centre_;
  Stroke stroke_;
};

}  // namespace

void paint_icon(gui::Painter& painter, Icon icon, Color32 color, Pos2 centre) {
  if (color.is_transparent()) return;
  IconPen pen(painter, color, centre);
  // There is no default case, so a new icon paints nothing until it gets a case here.
  switch (icon) {
    case Icon::Back:
      pen.line(4, -8, -4, 0);
      pen.line(-4, 0, 4, 8);
      break;
    case Icon::Minimize:
      pen.line(-7, 0, 7, 0);
      break;
    case Icon::Close:
      pen.line(-7, -7, 7, 7);
      pen.line(-7, 7, 7, -7);
      break;
    case Icon::Play:
      pen.polygon({{-4, -7}, {7, 0}, {-4, 7}});
      break;
    case Icon::Pause:
      pen.rect_filled(-5.75f, -2.25f, -7, 7, 1);
      pen.rect_filled(2.25f, 5.75f, -7, 7, 1);
      break;
    case Icon::Skip:
      pen.polygon({{-6, -7}, {4, 0}, {-6, 7}});
      pen.rect_filled(5, 7, -7, 7);
      break;
    case Icon::SoundOn:
      pen.speaker();
      // Both waves are centred on the cone's wide edge at x = 0 and open 0.9 radians above and
      // below the horizontal.
      pen.arc(0, 0, 4.5f, -0.9f, 0.9f);
      pen.arc(0, 0, 8.5f, -0.9f, 0.9f);
      break;
    case Icon::Muted:
      pen.speaker();
      pen.line(3.5f, -3.5f, 9.5f, 3.5f);
      pen.line(3.5f, 3.5f, 9.5f, -3.5f);
      break;
    case Icon::Clock:
      pen.circle(0, 0, 8.5f);
      pen.line(0, -5, 0, 0);
      pen.line(0, 0, 3.5f, 2.5f);
      break;
    case Icon::Sliders:
      // Each pair is a track's y and its knob's x. The first one names std::pair and so settles
      // the type for the bare braces after it.
      for (auto [y, knob_x] : {std::pair{-6.0f, 3.0f}, {0.0f, -4.0f}, {6.0f, 1.0f}}) {
        pen.line(-9, y, 9, y);
        pen.disc(knob_x, y, 2.8f);
      }
      break;
    case Icon::Palette:
      pen.circle(0, 0, 8.5f);
      // Angles between pi and 2 pi lie above the centre, so the three dots follow the upper rim,
      // 1.1 radians apart; 4.7 is almost straight up.
      for (float a : {3.6f, 4.7f, 5.8f}) pen.disc(4.8f * std::cos(a), 4.8f * std::sin(a), 1.5f);
      pen.disc(3.5f, 3.5f, 2.4f);
      break;
    case Icon::Calendar:
      // The pen has no outlined rectangle, so this goes straight to the painter, with pen.at
      // keeping it on the same centre.
      painter.rect_stroke(Rect::from_min_max(pen.at(-8.5f, -6.5f), pen.at(8.5f, 8.5f)),
                          CornerRadius::same(2), Stroke(ICON_STROKE, color),
                          gui::StrokeKind::Middle);
      pen.line(-8.5f, -2.5f, 8.5f, -2.5f);
      pen.line(-4, -9, -4, -5);
      pen.line(4, -9, 4, -5);
      for (auto [x, y] :
           {std::pair{-4.0f, 1.5f}, {0.0f, 1.5f}, {4.0f, 1.5f}, {-4.0f, 5.0f}, {0.0f, 5.0f}}) {
        pen.disc(x, y, 1);
      }
      break;
    case Icon::Cloud:
      // The left arc starts at its bottom, (-4.5, 6.5), and the right one ends at (5, 6.5); the
      // base line joins exactly these two points, so moving an arc means moving the line.
      pen.arc(-4.5f, 2, 4.5f, kPi / 2.0f, 3.0f * kPi / 2.0f);
      pen.arc(-1, -1.5f, 5.5f, 1.04f * kPi, 1.9f * kPi);
      pen.arc(5, 2, 4.5f, -kPi / 2.0f, kPi / 2.0f);
      pen.line(-4.5f, 6.5f, 5, 6.5f);
      break;
    case Icon::Info:
      pen.circle(0, 0, 8.5f);
      pen.disc(0, -4.2f, 1.2f);
      pen.line(0, -1, 0, 4.8f);
      break;
    case Icon::Pencil: {
      // The last point repeats the first to close the outline: six points make five segments, and
      // the 6 in the loop must follow the array's length.
      const Vec2 outline[] = {{-5, 5},       {3, -3},       {5.5f, -0.5f},
                              {-2.5f, 7.5f}, {-5.5f, 7.5f}, {-5, 5}};
      for (int i = 0; i + 1 < 6; ++i) {
        pen.line(outline[i].x, outline[i].y, outline[i + 1].x, outline[i + 1].y);
      }
      break;
    }
    case Icon::Trash:
      pen.line(-6, -4, 6, -4);
      pen.line(-2, -6.5f, 2, -6.5f);
      pen.line(-4.5f, -4, -3.5f, 7);
      pen.line(4.5f, -4, 3.5f, 7);
      pen.line(-3.5f, 7, 3.5f, 7);
      break;
    case Icon::Restart:
      // The shapes of Skip with the sign of x reversed.
      pen.polygon({{6, -7}, {-4, 0}, {6, 7}});
      pen.rect_filled(-7, -5, -7, 7);
      break;
    case Icon::Trophy:
      // Each handle sweeps 1.2 pi round its outer side, leaving the open part towards the cup.
      pen.arc(-5, -5.5f, 3.4f, 0.4f * kPi, 1.6f * kPi);
      pen.arc(5, -5.5f, 3.4f, -0.6f * kPi, 0.6f * kPi);
      pen.polygon({{-6, -8.5f}, {6, -8.5f}, {4, -1}, {-4, -1}});
      pen.rect_filled(-1.3f, 1.3f, -1, 4);
      pen.rect_filled(-5.5f, 5.5f, 4.2f, 6.8f, 1);
      break;
    case Icon::Person:
      pen.circle(0, -4, 4.2f);
      pen.arc(0, 9.5f, 7, 1.1f * kPi, 1.9f * kPi);
      break;
  }
}

}  // namespace quill::ui
