// Draws Quillbloom's three icons with Cairo and writes them as 8-bit RGBA PNG files:
//   window-512.png  the window's icon
//   about-256.png   the About page's picture
//   tray-88.png     the tray's icon
// The mark: a rounded tile in a soft indigo gradient, a dial ring whose warm arc stands for a
// running round, a small flower where the arc ends and a cream quill across the face.
// Built and run only on request (the build target `regenerate_icons`); the files it writes are
// committed and compiled into the program.
//
// Usage: make_icons OUTPUT_DIR
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
  double r, g, b;
};

constexpr Rgb hex(unsigned v) {
  return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}

void set_rgb(cairo_t* cr, Rgb c, double a = 1.0) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, a);
}
void add_stop(cairo_pattern_t* p, double at, Rgb c, double a = 1.0) {
  cairo_pattern_add_color_stop_rgba(p, at, c.r, c.g, c.b, a);
}

// How much detail a size can carry: the tray icon drops the fine lines and thickens the rest.
struct Detail {
  bool ticks;     // dial minute marks
  bool barbs;     // the feather's fine barb lines
  double stroke;  // scale of every line width
  double margin;  // space around the tile, as a fraction of the icon
};

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void draw_tile(cairo_t* cr, const Detail& d) {
  const double m = d.margin, s = 1.0 - 2 * m, radius = 0.225 * s;

  // A faint shadow under the tile, in a few widening steps.
  for (int i = 4; i >= 1; --i) {
    const double grow = 0.004 * i;
    rounded_rect(cr, m - grow, m - grow + 0.008, s + 2 * grow, s + 2 * grow, radius + grow);
    cairo_set_source_rgba(cr, 0.05, 0.06, 0.12, 0.05);
    cairo_fill(cr);
  }

  rounded_rect(cr, m, m, s, s, radius);
  cairo_pattern_t* body = cairo_pattern_create_linear(m, m, m + s, m + s);
  add_stop(body, 0.0, hex(0x4a5a92));
  add_stop(body, 0.55, hex(0x2f3a66));
  add_stop(body, 1.0, hex(0x1d2342));
  cairo_set_source(cr, body);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(body);

  // Soft light from the top.
  cairo_pattern_t* sheen = cairo_pattern_create_linear(0, m, 0, m + s * 0.6);
  cairo_pattern_add_color_stop_rgba(sheen, 0.0, 1, 1, 1, 0.16);
  cairo_pattern_add_color_stop_rgba(sheen, 1.0, 1, 1, 1, 0.0);
  cairo_set_source(cr, sheen);
  cairo_fill_preserve(cr);
  cairo_pattern_destroy(sheen);

  // A hairline rim so the tile holds its edge on dark panels.
  cairo_set_line_width(cr, 0.006 * d.stroke);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
  cairo_stroke(cr);
}

constexpr double kCx = 0.5, kCy = 0.5, kRing = 0.30;
// The arc runs clockwise from 12 o'clock to here.
constexpr double kArcEnd = -kPi / 2 + 2 * kPi * 0.72;

void draw_dial(cairo_t* cr, const Detail& d) {
  const double width = 0.052 * d.stroke;
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);

  cairo_set_line_width(cr, width);
  cairo_arc(cr, kCx, kCy, kRing, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.13);
  cairo_stroke(cr);

  if (d.ticks) {
    cairo_set_line_width(cr, 0.010);
    for (int i = 0; i < 12; ++i) {
      const double a = -kPi / 2 + i * kPi / 6;
      const double r0 = kRing - 0.060, r1 = kRing - (i % 3 == 0 ? 0.092 : 0.078);
      cairo_move_to(cr, kCx + r0 * std::cos(a), kCy + r0 * std::sin(a));
      cairo_line_to(cr, kCx + r1 * std::cos(a), kCy + r1 * std::sin(a));
    }
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
    cairo_stroke(cr);
  }

  // The elapsed arc, coral at the start warming to amber at the flower.
  cairo_pattern_t* warm = cairo_pattern_create_linear(kCx, kCy - kRing, kCx - kRing, kCy + kRing);
  add_stop(warm, 0.0, hex(0xff7f6e));
  add_stop(warm, 1.0, hex(0xffc46b));
  cairo_set_line_width(cr, width);
  cairo_arc(cr, kCx, kCy, kRing, -kPi / 2, kArcEnd);
  cairo_set_source(cr, warm);
  cairo_stroke(cr);
  cairo_pattern_destroy(warm);
}

void draw_flower(cairo_t* cr, const Detail& d) {
  const double x = kCx + kRing * std::cos(kArcEnd), y = kCy + kRing * std::sin(kArcEnd);
  const double petal = 0.050 * (d.ticks ? 1.0 : 1.25);
  cairo_save(cr);
  cairo_translate(cr, x, y);
  cairo_rotate(cr, kArcEnd);
  // A dark halo parts the flower from the ring beneath it.
  cairo_arc(cr, 0, 0, petal * 1.85, 0, 2 * kPi);
  cairo_set_source_rgba(cr, 0.11, 0.13, 0.25, 0.45);
  cairo_fill(cr);
  for (int i = 0; i < 5; ++i) {
    cairo_save(cr);
    cairo_rotate(cr, i * 2 * kPi / 5);
    cairo_translate(cr, petal * 0.95, 0);
    cairo_scale(cr, 1.0, 0.62);
    cairo_arc(cr, 0, 0, petal, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_pattern_t* p = cairo_pattern_create_radial(0, 0, 0, 0, 0, petal * 2);
    add_stop(p, 0.0, hex(0xffe1e6));
    add_stop(p, 1.0, hex(0xff9fb2));
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }
  cairo_arc(cr, 0, 0, petal * 0.52, 0, 2 * kPi);
  set_rgb(cr, hex(0xffc94d));
  cairo_fill(cr);
  cairo_restore(cr);
}

// The vane's outline in the quill's own frame: the shaft runs along y from the tip (-0.5) to
// the nib (+0.5); the right side is the broader one, as on a flight feather.
void vane_path(cairo_t* cr) {
  cairo_move_to(cr, 0.0, -0.50);
  cairo_curve_to(cr, 0.10, -0.40, 0.15, -0.16, 0.12, 0.02);
  cairo_curve_to(cr, 0.10, 0.12, 0.05, 0.20, 0.012, 0.25);
  cairo_line_to(cr, -0.012, 0.22);
  cairo_curve_to(cr, -0.055, 0.12, -0.095, -0.02, -0.085, -0.16);
  cairo_curve_to(cr, -0.075, -0.32, -0.04, -0.44, 0.0, -0.50);
  cairo_close_path(cr);
}

void draw_quill(cairo_t* cr, const Detail& d) {
  cairo_save(cr);
  cairo_translate(cr, kCx + 0.005, kCy + 0.01);
  cairo_rotate(cr, kPi / 4);
  cairo_scale(cr, 0.56, 0.56);

  // Shadow.
  cairo_save(cr);
  cairo_translate(cr, 0.028, 0.012);
  vane_path(cr);
  cairo_set_source_rgba(cr, 0.04, 0.05, 0.12, 0.35);
  cairo_fill(cr);
  cairo_restore(cr);

  // The vane, drawn into a group so that the notches can be cut out of it.
  cairo_push_group(cr);
  vane_path(cr);
  cairo_pattern_t* cream = cairo_pattern_create_linear(-0.1, 0, 0.12, 0);
  add_stop(cream, 0.0, hex(0xe9dcc6));
  add_stop(cream, 0.45, hex(0xfbf4e8));
  add_stop(cream, 1.0, hex(0xf1e4cd));
  cairo_set_source(cr, cream);
  cairo_fill(cr);
  cairo_pattern_destroy(cream);

  if (d.barbs) {
    cairo_save(cr);
    vane_path(cr);
    cairo_clip(cr);
    cairo_set_line_width(cr, 0.007);
    cairo_set_source_rgba(cr, 0.55, 0.47, 0.36, 0.35);
    for (double y = -0.40; y < 0.18; y += 0.045) {
      cairo_move_to(cr, 0.004, y);
      cairo_curve_to(cr, 0.04, y - 0.01, 0.08, y - 0.035, 0.14, y - 0.07);
      cairo_move_to(cr, -0.004, y + 0.02);
      cairo_curve_to(cr, -0.03, y + 0.01, -0.06, y - 0.01, -0.10, y - 0.04);
    }
    cairo_stroke(cr);
    cairo_restore(cr);
  }

  // Notches: the little splits that make a vane read as a feather.
  cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  const double notch[][3] = {{0.13, -0.06, 0.05}, {0.10, 0.10, 0.04}, {-0.09, -0.10, 0.04}};
  for (const auto& n : notch) {
    const double x = n[0], y = n[1], depth = n[2];
    const double side = x > 0 ? 1.0 : -1.0;
    cairo_move_to(cr, x + side * 0.02, y - 0.004);
    cairo_line_to(cr, x - side * depth, y + depth * 0.55);
    cairo_line_to(cr, x + side * 0.02, y + 0.016);
    cairo_close_path(cr);
    cairo_fill(cr);
  }
  cairo_pop_group_to_source(cr);
  cairo_paint(cr);

  // The shaft, tapering towards the tip, and the golden nib.
  cairo_move_to(cr, 0.0, -0.47);
  cairo_line_to(cr, 0.010 * d.stroke, 0.28);
  cairo_line_to(cr, -0.010 * d.stroke, 0.28);
  cairo_close_path(cr);
  set_rgb(cr, hex(0xbfa888));
  cairo_fill(cr);

  cairo_move_to(cr, -0.026, 0.26);
  cairo_line_to(cr, 0.026, 0.26);
  cairo_curve_to(cr, 0.026, 0.34, 0.012, 0.42, 0.0, 0.49);
  cairo_curve_to(cr, -0.012, 0.42, -0.026, 0.34, -0.026, 0.26);
  cairo_close_path(cr);
  cairo_pattern_t* gold = cairo_pattern_create_linear(-0.03, 0, 0.03, 0);
  add_stop(gold, 0.0, hex(0xd9a441));
  add_stop(gold, 0.5, hex(0xffd98a));
  add_stop(gold, 1.0, hex(0xc28a2c));
  cairo_set_source(cr, gold);
  cairo_fill(cr);
  cairo_pattern_destroy(gold);
  if (d.barbs) {
    cairo_move_to(cr, 0.0, 0.33);
    cairo_line_to(cr, 0.0, 0.45);
    cairo_set_line_width(cr, 0.006);
    cairo_set_source_rgba(cr, 0.35, 0.22, 0.05, 0.8);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

bool write_icon(const std::string& path, int size, const Detail& detail) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size, size);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_BEST);
  draw_tile(cr, detail);
  draw_dial(cr, detail);
  draw_quill(cr, detail);
  draw_flower(cr, detail);
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS &&
                  cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  if (!ok) std::fprintf(stderr, "make_icons: cannot write %s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_icons OUTPUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  const Detail full{true, true, 1.0, 0.055};
  const Detail tray{false, false, 1.35, 0.02};
  bool ok = write_icon(dir + "/window-512.png", 512, full);
  ok = write_icon(dir + "/about-256.png", 256, full) && ok;
  ok = write_icon(dir + "/tray-88.png", 88, tray) && ok;
  return ok ? 0 : 1;
}
