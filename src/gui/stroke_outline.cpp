#include "gui/stroke_outline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quill::gui {
namespace {

constexpr double kPi = std::numbers::pi;
// Round joins are flattened so that no chord strays further than this from the circle.
constexpr double kArcTolerance = 1.0 / 16;
// Segments this little turning apart along the line cannot reach each other's stroke once
// every join fits its segments; those further apart along the line are measured.
constexpr double kNearTurn = kPi / 2;
// Segments measured against each other in groups, by bounding box first.
constexpr std::size_t kGroup = 8;

struct Vec {
  double x, y;
};
Vec operator-(RasterPoint a, RasterPoint b) {
  return {a.x - b.x, a.y - b.y};
}
double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
double cross(Vec a, Vec b) {
  return a.x * b.y - a.y * b.x;
}
// Plain square root: std::hypot guards against overflow at several times the cost, and
// lengths here are of canvas pixels (an infinite one is refused by the callers).
double length(Vec v) {
  return std::sqrt(v.x * v.x + v.y * v.y);
}
RasterPoint along(RasterPoint p, Vec v, double s) {
  return {p.x + v.x * s, p.y + v.y * s};
}

double point_segment_distance(RasterPoint p, RasterPoint a, RasterPoint b) {
  const Vec ab = b - a, ap = p - a;
  const double len2 = dot(ab, ab);
  const double t = len2 > 0 ? std::clamp(dot(ap, ab) / len2, 0.0, 1.0) : 0.0;
  const RasterPoint q = along(a, ab, t);
  return length(p - q);
}

double segment_distance(RasterPoint a, RasterPoint b, RasterPoint c, RasterPoint d) {
  const double d1 = cross(b - a, c - a), d2 = cross(b - a, d - a);
  const double d3 = cross(d - c, a - c), d4 = cross(d - c, b - c);
  if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
    return 0;
  }
  return std::min({point_segment_distance(a, c, d), point_segment_distance(b, c, d),
                   point_segment_distance(c, a, b), point_segment_distance(d, a, b)});
}

// Whether two convex polygons overlap by more than a sliver: no edge of either separates them.
// Closer than this, in pixels, counts as touching.
constexpr double kTouching = 1.0 / 512;

bool separated_by_edges_of(const Contour& a, const Contour& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    const Vec e = a[(k + 1) % a.size()] - a[k];
    const double len = length(e);
    if (!(len > 0)) continue;
    const Vec axis{-e.y / len, e.x / len};
    double a_lo = INFINITY, a_hi = -INFINITY, b_lo = INFINITY, b_hi = -INFINITY;
    for (RasterPoint p : a) {
      const double v = p.x * axis.x + p.y * axis.y;
      a_lo = std::min(a_lo, v);
      a_hi = std::max(a_hi, v);
    }
    for (RasterPoint p : b) {
      const double v = p.x * axis.x + p.y * axis.y;
      b_lo = std::min(b_lo, v);
      b_hi = std::max(b_hi, v);
    }
    if (std::min(a_hi, b_hi) - std::max(a_lo, b_lo) <= kTouching) return true;
  }
  return false;
}

bool convex_overlap(const Contour& a, const Contour& b) {
  return !separated_by_edges_of(a, b) && !separated_by_edges_of(b, a);
}

struct Box {
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  void add(RasterPoint p) {
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  }
  bool near(const Box& o, double gap) const {
    return x0 - gap <= o.x1 && o.x0 - gap <= x1 && y0 - gap <= o.y1 && o.y0 - gap <= y1;
  }
};

// A join between the segment arriving at a point and the one leaving it.
struct Join {
  double turn = 0;  // signed, radians
  bool left_inner;  // the +normal side is the inner one
  double trim = 0;  // how far the inner corner lies from the point along each segment
};

class Stroker {
 public:
  // `seam`: the line is open but ends where it starts, so the join at the first point is two
  // square ends meeting rather than a round join.
  Stroker(std::vector<RasterPoint> pts, bool closed, bool seam, double width)
      : p_(std::move(pts)),
        closed_(closed),
        seam_(seam),
        w_(width),
        h_(width / 2),
        step_(h_ > kArcTolerance ? 2 * std::acos(1 - kArcTolerance / h_) : kPi) {}

  std::optional<std::vector<Contour>> run() {
    const std::size_t n = p_.size();
    if (n < (closed_ ? 3u : 2u)) return std::nullopt;
    m_ = closed_ ? n : n - 1;
    dir_.resize(m_);
    len_.resize(m_);
    for (std::size_t i = 0; i < m_; ++i) {
      const Vec v = end(i) - start(i);
      len_[i] = length(v);
      if (!(len_[i] > 0) || !std::isfinite(len_[i])) return std::nullopt;
      dir_[i] = {v.x / len_[i], v.y / len_[i]};
    }
    if (!make_joins() || !apart()) return std::nullopt;
    return contours();
  }

 private:
  RasterPoint start(std::size_t seg) const { return p_[seg]; }
  RasterPoint end(std::size_t seg) const { return p_[(seg + 1) % p_.size()]; }
  Vec normal(std::size_t seg) const { return {-dir_[seg].y, dir_[seg].x}; }
  // The join at point k, between segments k - 1 and k; open polylines have none at their ends.
  bool has_join(std::size_t k) const { return closed_ || (k > 0 && k + 1 < p_.size()); }
  std::size_t before(std::size_t k) const { return k == 0 ? m_ - 1 : k - 1; }

  bool make_joins() {
    const double limit = kMaxStrokeTurnDegrees * kPi / 180;
    joins_.assign(p_.size(), Join{});
    std::vector<double> trims(m_, 0.0);
    for (std::size_t k = 0; k < p_.size(); ++k) {
      if (!has_join(k)) continue;
      const Vec a = dir_[before(k)], b = dir_[k];
      Join& j = joins_[k];
      j.turn = std::atan2(cross(a, b), dot(a, b));
      if (!(std::abs(j.turn) <= limit)) return false;
      j.left_inner = j.turn >= 0;
      // h tan(|turn| / 2), from the unit directions: no call to tan.
      j.trim = h_ * std::abs(cross(a, b)) / (1 + dot(a, b));
      trims[before(k)] += j.trim;
      trims[k] += j.trim;
    }
    // The inner corners of both ends must fit the segment, or the inner edge folds back.
    for (std::size_t i = 0; i < m_; ++i) {
      if (!(trims[i] < len_[i])) return false;
    }
    return true;
  }

  // Turning along the line from the end of segment i to the start of segment j (i < j), the
  // shorter way round a closed line.
  double turn_between(std::size_t i, std::size_t j) const {
    const double forward = turned_[j] - turned_[i];
    return closed_ ? std::min(forward, total_turn_ - forward) : forward;
  }

  bool adjacent(std::size_t i, std::size_t j) const {
    return j == i + 1 || (closed_ && i == 0 && j == m_ - 1);
  }

  // No two segments far apart along the line come within the stroke's width of each other.
  bool apart() {
    turned_.assign(m_, 0.0);
    for (std::size_t i = 1; i < m_; ++i) turned_[i] = turned_[i - 1] + std::abs(joins_[i].turn);
    total_turn_ = turned_[m_ - 1] + (closed_ ? std::abs(joins_[0].turn) : 0.0);
    if (total_turn_ <= kNearTurn) return true;
    const double gap = w_ * (1 + 1e-6) + 1e-6;
    const std::size_t groups = (m_ + kGroup - 1) / kGroup;
    std::vector<Box> boxes(groups);
    for (std::size_t i = 0; i < m_; ++i) {
      boxes[i / kGroup].add(start(i));
      boxes[i / kGroup].add(end(i));
    }
    for (std::size_t g = 0; g < groups; ++g) {
      for (std::size_t f = g; f < groups; ++f) {
        if (!boxes[g].near(boxes[f], gap)) continue;
        const std::size_t i_end = std::min(m_, (g + 1) * kGroup);
        const std::size_t j_end = std::min(m_, (f + 1) * kGroup);
        for (std::size_t i = g * kGroup; i < i_end; ++i) {
          for (std::size_t j = std::max(i + 1, f * kGroup); j < j_end; ++j) {
            if (adjacent(i, j) || turn_between(i, j) <= kNearTurn) continue;
            if (segment_distance(start(i), end(i), start(j), end(j)) < gap && overlap(i, j)) {
              return false;
            }
          }
        }
      }
    }
    return true;
  }

  // The convex pieces whose union is segment i's share of the stroke: its body, and the round
  // wedge of the join at either end.
  std::vector<Contour> pieces(std::size_t i) const {
    const Vec n = normal(i);
    std::vector<Contour> out{{along(start(i), n, h_), along(end(i), n, h_), along(end(i), n, -h_),
                              along(start(i), n, -h_)}};
    for (const std::size_t k : {i, (i + 1) % p_.size()}) {
      if (!has_join(k) || (seam_ && k == 0)) continue;
      Contour wedge{p_[k]};
      add_join(wedge, k, joins_[k].left_inner ? -1 : 1, true);
      if (wedge.size() >= 3) out.push_back(std::move(wedge));
    }
    return out;
  }

  // Whether the stroke's pieces of two segments far apart along the line share any area; merely
  // touching ones do not, and their coverage still adds up exactly.
  bool overlap(std::size_t i, std::size_t j) const {
    for (const Contour& a : pieces(i)) {
      for (const Contour& b : pieces(j)) {
        if (convex_overlap(a, b)) return true;
      }
    }
    return false;
  }

  void push(Contour& c, RasterPoint q) const {
    if (!c.empty() && c.back().x == q.x && c.back().y == q.y) return;
    c.push_back(q);
  }

  // The join at point k on the side `side` (+1 along the normals, -1 against), in the order the
  // side is walked: forward along the line, or backward.
  void add_join(Contour& c, std::size_t k, double side, bool forward) const {
    const Join& j = joins_[k];
    const RasterPoint p = p_[k];
    const Vec na = normal(before(k)), nb = normal(k);
    if ((side > 0) == j.left_inner) {
      const double s = side * h_ / (1 + std::cos(j.turn));
      push(c, {p.x + (na.x + nb.x) * s, p.y + (na.y + nb.y) * s});
      return;
    }
    if (seam_ && k == 0) {
      // Two square ends leave a notch on the outer side, down to the point itself.
      const Vec from = forward ? na : nb, to = forward ? nb : na;
      push(c, along(p, from, side * h_));
      push(c, p);
      push(c, along(p, to, side * h_));
      return;
    }
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::abs(j.turn) / step_)));
    // The ends of the round are the two segments' own normals; only points between them need
    // turning.
    push(c, along(p, forward ? na : nb, side * h_));
    for (int q = 1; q < pieces; ++q) {
      const double t = j.turn * (forward ? q : pieces - q) / pieces;
      const double cs = std::cos(t), sn = std::sin(t);
      const Vec r{na.x * cs - na.y * sn, na.x * sn + na.y * cs};
      push(c, along(p, r, side * h_));
    }
    push(c, along(p, forward ? nb : na, side * h_));
  }

  std::vector<Contour> contours() const {
    std::vector<Contour> out;
    if (!closed_) {
      Contour c;
      const std::size_t last = m_ - 1;
      push(c, along(p_[0], normal(0), h_));
      for (std::size_t k = 1; k < m_; ++k) add_join(c, k, 1, true);
      push(c, along(p_[m_], normal(last), h_));
      push(c, along(p_[m_], normal(last), -h_));
      for (std::size_t k = m_ - 1; k >= 1; --k) add_join(c, k, -1, false);
      push(c, along(p_[0], normal(0), -h_));
      out.push_back(std::move(c));
      return out;
    }
    Contour outer, inner;
    for (std::size_t k = 0; k < m_; ++k) add_join(outer, k, 1, true);
    for (std::size_t k = m_; k-- > 0;) add_join(inner, k, -1, false);
    out.push_back(std::move(outer));
    out.push_back(std::move(inner));
    return out;
  }

  std::vector<RasterPoint> p_;
  bool closed_;
  bool seam_;
  double w_, h_;
  // The largest turn one chord of a round join may take.
  double step_;
  std::size_t m_ = 0;
  std::vector<Vec> dir_;
  std::vector<double> len_;
  std::vector<Join> joins_;
  std::vector<double> turned_;
  double total_turn_ = 0;
};

// Points Cairo would take for one: it keeps coordinates in 1/256 pixel.
bool same_point(RasterPoint a, RasterPoint b) {
  return std::lround(a.x * 256) == std::lround(b.x * 256) &&
         std::lround(a.y * 256) == std::lround(b.y * 256);
}

}  // namespace

bool segment_outline(RasterPoint a, RasterPoint b, double width, Contour& out) {
  if (!(width > 0) || !std::isfinite(width) || !std::isfinite(a.x) || !std::isfinite(a.y) ||
      !std::isfinite(b.x) || !std::isfinite(b.y) || same_point(a, b)) {
    return false;
  }
  const Vec v = b - a;
  const double len = length(v);
  if (!(len > 0) || !std::isfinite(len)) return false;
  const double h = width / 2;
  const Vec n{-v.y / len, v.x / len};
  out.assign({along(a, n, h), along(b, n, h), along(b, n, -h), along(a, n, -h)});
  return true;
}

std::optional<std::vector<Contour>> stroke_outline(std::span<const RasterPoint> points, bool closed,
                                                   double width) {
  if (!(width > 0) || !std::isfinite(width) || points.size() > kMaxStrokePoints) {
    return std::nullopt;
  }
  std::vector<RasterPoint> pts;
  pts.reserve(points.size());
  for (RasterPoint p : points) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    if (!pts.empty() && same_point(pts.back(), p)) continue;
    pts.push_back(p);
  }
  const bool seam = !closed && pts.size() > 3 && same_point(pts.back(), pts.front());
  if ((closed || seam) && pts.size() > 1 && same_point(pts.back(), pts.front())) pts.pop_back();
  return Stroker(std::move(pts), closed || seam, seam, width).run();
}

}  // namespace quill::gui
