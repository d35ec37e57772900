// Canvas, exact pixel operations and anti-aliased shapes.
//
// Every shape becomes closed polygon contours, rasterised with exact area
// coverage: each edge adds, per scanline, the signed area it leaves to its
// right into an accumulation row, and a running sum along the row gives each
// pixel's covered fraction (non-zero winding, clamped to 1).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "art/painter.h"

namespace art {

namespace {

// Draws on a row-major RGB pixel array in two ways. The exact operations clip to the canvas and
// write pixels directly. The smooth shapes build point lists that all end in fill_contours, which
// sums edge contributions into a temporary buffer and hands each pixel's coverage to blend, the
// one place where colours mix. Contour direction matters on that path: opposite windings cancel,
// which is how rings get their hole. Since y grows downward, increasing angles run clockwise on
// screen.
constexpr double kPi = std::numbers::pi;
// Also the limit for each canvas side. Shapes are clipped vertically before the buffer is
// allocated, so only their width needs this cap.
constexpr int kMaxShapeSpan = 1 << 14;  // pixels; a larger box is a caller's mistake

// Corner count for a circle of `radius`: chords about one pixel long.
int circle_steps(double radius) {
  return std::clamp(static_cast<int>(std::ceil(2 * kPi * radius)), 64, 4096);
}

std::vector<PointF> circle_contour(double cx, double cy, double radius, bool clockwise) {
  const int n = circle_steps(radius);
  std::vector<PointF> points(n);
  for (int i = 0; i < n; ++i) {
    // Both directions start at the rightmost point, and only the sign of the angle differs. The
    // last point does not repeat the first, as fill_contours joins them itself.
    const double a = 2 * kPi * i / n * (clockwise ? 1 : -1);
    points[i] = {cx + radius * std::cos(a), cy + radius * std::sin(a)};
  }
  return points;
}

// Adds the coverage of edge p0 -> p1 to `acc` (rows of `stride` cells, row 0 at
// canvas row `row0`, `rows` rows; x already relative to the buffer's left edge).
void accumulate_edge(std::vector<double>& acc, int stride, int row0, int rows, PointF p0,
                     PointF p1) {
  // A horizontal edge leaves no area to its right on any scanline, and it would divide by zero in
  // the slope below.
  if (p0.y == p1.y) return;
  // Edges are walked downward whichever way they were given; dir keeps the original direction as
  // the sign of the coverage, so that opposite edges cancel.
  double dir = 1.0;
  if (p0.y > p1.y) {
    std::swap(p0, p1);
    dir = -1.0;
  }
  const double dxdy = (p1.x - p0.x) / (p1.y - p0.y);
  const int first = std::max(static_cast<int>(std::floor(p0.y)), row0);
  // Rows outside the buffer can be skipped because coverage only travels along its own row. The
  // same is not true of x, so nothing is clipped sideways here.
  const int last = std::min(static_cast<int>(std::ceil(p1.y)), row0 + rows);
  for (int y = first; y < last; ++y) {
    const double top = std::max<double>(y, p0.y);
    const double bottom = std::min<double>(y + 1, p1.y);
    if (bottom <= top) continue;
    const double dy = bottom - top;
    const double xa = p0.x + (top - p0.y) * dxdy;
    const double xb = p0.x + (bottom - p0.y) * dxdy;
    const double d = dy * dir;
    double* row = &acc[static_cast<size_t>(y - row0) * stride];
    const double x0 = std::min(xa, xb), x1 = std::max(xa, xb);
    const double x0floor = std::floor(x0);
    const int x0i = static_cast<int>(x0floor);
    const double x1ceil = std::ceil(x1);
    const int x1i = static_cast<int>(x1ceil);
    if (x1i <= x0i + 1) {
      // The edge stays inside one pixel column on this scanline.
      const double xmf = 0.5 * (xa + xb) - x0floor;
      // xmf is the edge's mean distance from the column's left side. A vertical edge at x = 2.25
      // crossing the whole scanline adds 0.75 to cell 2 and 0.25 to cell 3, so the running sum
      // reads 0.75, then 1 from there on.
      row[x0i] += d - d * xmf;
      row[x0i + 1] += d * xmf;
    } else {
      // The edge crosses several columns, and s is the share of its height spent in each full one.
      // The cells must add up to d, or coverage would leak along the rest of the row. For x from 0
      // to 3 with d = 1, s is 1/3 and a0 and am are 1/6, so the cells get 1/6, 1/3, 1/3, 1/6 and
      // the running sum is 1/6, 1/2, 5/6, 1.
      const double s = 1.0 / (x1 - x0);
      const double x0f = x0 - x0floor;
      const double a0 = 0.5 * s * (1.0 - x0f) * (1.0 - x0f);
      const double x1f = x1 - x1ceil + 1.0;
      const double am = 0.5 * s * x1f * x1f;
      row[x0i] += d * a0;
      if (x1i == x0i + 2) {
        row[x0i + 1] += d * (1.0 - a0 - am);
      } else {
        const double a1 = s * (1.5 - x0f);
        row[x0i + 1] += d * (a1 - a0);
        for (int xi = x0i + 2; xi < x1i - 1; ++xi) row[xi] += d * s;
        const double a2 = a1 + (x1i - x0i - 3) * s;
        row[x1i - 1] += d * (1.0 - a2 - am);
      }
      row[x1i] += d * am;
    }
  }
}

}  // namespace

PointF polar(double cx, double cy, double degrees, double radius) {
  const double a = degrees * kPi / 180.0;
  // Sine drives x and negated cosine drives y, so 0 degrees gives (cx, cy - radius) and 90 gives
  // (cx + radius, cy).
  return {cx + radius * std::sin(a), cy - radius * std::cos(a)};
}

Canvas::Canvas(int width, int height, Rgb fill) : width_(width), height_(height) {
  if (width <= 0 || height <= 0 || width > kMaxShapeSpan || height > kMaxShapeSpan)
    throw std::invalid_argument("canvas size out of range");
  pixels_.assign(static_cast<size_t>(width) * height, fill);
}

Rgb Canvas::get(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) throw std::out_of_range("pixel outside canvas");
  return pixels_[static_cast<size_t>(y) * width_ + x];
}

void Canvas::set(int x, int y, Rgb colour) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  pixels_[static_cast<size_t>(y) * width_ + x] = colour;
}

void Canvas::fill_rect(int x, int y, int w, int h, Rgb colour) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  // Adding in long long keeps x + w from overflowing int before it is clipped. With x = -3 and w =
  // 5, columns 0 and 1 are filled; a negative w fills nothing.
  const int x1 = static_cast<int>(std::min<long long>(static_cast<long long>(x) + w, width_));
  const int y1 = static_cast<int>(std::min<long long>(static_cast<long long>(y) + h, height_));
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) pixels_[static_cast<size_t>(j) * width_ + i] = colour;
}

void Canvas::mirror_horizontal() {
  for (int j = 0; j < height_; ++j) {
    auto row = pixels_.begin() + static_cast<ptrdiff_t>(j) * width_;
    std::reverse(row, row + width_);
  }
}

// Compares whole colours, so a blended edge pixel is left alone unless its mix happens to equal
// `from`.
void Canvas::replace(Rgb from, Rgb to) { std::replace(pixels_.begin(), pixels_.end(), from, to); }

void Canvas::fill_circle_exact(double cx, double cy, double radius, Rgb colour) {
  if (!(radius > 0)) return;
  const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(cy + radius)));
  const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius)));
  const int x1 = std::min(width_ - 1, static_cast<int>(std::ceil(cx + radius)));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The box above is only a rough bound; this test decides. A disc of radius 1 at (1, 1) sets
      // the 2 by 2 block from (0, 0), whose middles are at squared distance 0.5.
      if (dx * dx + dy * dy <= radius * radius) pixels_[static_cast<size_t>(y) * width_ + x] = colour;
    }
}

void Canvas::blend(int x, int y, Rgb colour, double coverage) {
  // Writing the test as !(coverage > 0) drops NaN along with zero and negative values.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(coverage > 0)) return;
  Rgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
  if (coverage >= 1) {
    p = colour;
    return;
  }
  auto mix = [coverage](uint8_t under, uint8_t over) {
    return static_cast<uint8_t>(std::lround(under + (over - under) * coverage));
  };
  p = {mix(p.r, colour.r), mix(p.g, colour.g), mix(p.b, colour.b)};
}

void Canvas::fill_contours(std::span<const std::vector<PointF>> contours, Rgb colour) {
  double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
  for (const auto& contour : contours)
    for (PointF p : contour) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y))
        throw std::invalid_argument("shape point is not finite");
      minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
      miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
    }
  // Stops shapes without area, and also an empty list, whose infinite bounds must not reach the
  // integer casts below.
  if (!(minx < maxx) || !(miny < maxy)) return;
  const int row0 = std::max(static_cast<int>(std::floor(miny)), 0);
  const int row1 = std::min(static_cast<int>(std::ceil(maxy)), height_);
  if (row0 >= row1 || maxx <= 0 || minx >= width_) return;
  if (maxx - minx > kMaxShapeSpan) throw std::invalid_argument("shape too wide");
  const double left = std::floor(minx);
  // The two spare cells take what an edge lying on the right boundary adds to the next column. For
  // x from 2.3 to 5.6, left is 2 and the stride is 6 - 2 + 2 = 6.
  const int stride = static_cast<int>(std::ceil(maxx) - left) + 2;
  const int rows = row1 - row0;
  std::vector<double> acc(static_cast<size_t>(stride) * rows, 0.0);
  for (const auto& contour : contours) {
    for (size_t i = 0; i < contour.size(); ++i) {
      // The modulo joins the last point to the first, so callers need not close their contours.
      const PointF a = contour[i], b = contour[(i + 1) % contour.size()];
      accumulate_edge(acc, stride, row0, rows, {a.x - left, a.y}, {b.x - left, b.y});
    }
  }
  const int xoff = static_cast<int>(left);
  for (int j = 0; j < rows; ++j) {
    double sum = 0;
    const double* row = &acc[static_cast<size_t>(j) * stride];
    // Starts at the shape's left edge even when that is off the canvas, because the sum needs
    // those cells; blend drops the pixels outside.
    for (int i = 0; i < stride; ++i) {
      sum += row[i];
      const double c = std::min(1.0, std::abs(sum));
      // Skips the tiny remainders that rounding leaves where edges should cancel to zero.
      if (c > 1e-6) blend(xoff + i, row0 + j, colour, c);
    }
  }
}

void Canvas::fill_polygon(std::span<const PointF> points, Rgb colour) {
  const std::vector<PointF> contour(points.begin(), points.end());
  fill_contours(std::span(&contour, 1), colour);
}

void Canvas::fill_circle(double cx, double cy, double radius, Rgb colour) {
  if (!(radius > 0)) return;
  const std::vector<PointF> contour = circle_contour(cx, cy, radius, true);
  fill_contours(std::span(&contour, 1), colour);
}

void Canvas::fill_ring(double cx, double cy, double inner_radius, double outer_radius,
                       Rgb colour) {
  if (!(outer_radius > inner_radius)) return;
  std::vector<std::vector<PointF>> contours{circle_contour(cx, cy, outer_radius, true)};
  if (inner_radius > 0) contours.push_back(circle_contour(cx, cy, inner_radius, false));
  fill_contours(contours, colour);
}

void Canvas::line(PointF from, PointF to, double width, Rgb colour) {
  const double dx = to.x - from.x, dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  if (!(length > 0) || !(width > 0)) return;
  // Half the width, at right angles to the line. From (0, 5) to (10, 5) at width 2 the offset is
  // (0, 1), giving a band from y = 4 to y = 6.
  const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
  const PointF quad[] = {{from.x + nx, from.y + ny},
                         {to.x + nx, to.y + ny},
                         {to.x - nx, to.y - ny},
                         {from.x - nx, from.y - ny}};
  fill_polygon(quad, colour);
}

void Canvas::fill_rounded_rect(double x, double y, double w, double h, double radius,
                               Rgb colour) {
  if (!(w > 0) || !(h > 0)) return;
  // Beyond half the shorter side the corner arcs would overlap: a 10 by 4 box asked for radius 5
  // gets 2.
  radius = std::clamp(radius, 0.0, std::min(w, h) / 2);
  std::vector<PointF> contour;
  const int steps = std::max(4, circle_steps(radius) / 4);
  const PointF centres[] = {{x + w - radius, y + radius},
                            {x + w - radius, y + h - radius},
                            {x + radius, y + h - radius},
                            {x + radius, y + radius}};
  for (int corner = 0; corner < 4; ++corner) {
    for (int i = 0; i <= steps; ++i) {
      // Each corner turns a quarter circle, starting at the top right from straight up. The
      // straight sides come from joining one arc's end to the next one's start.
      const double a = (-90.0 + 90.0 * corner + 90.0 * i / steps) * kPi / 180.0;
      contour.push_back({centres[corner].x + radius * std::cos(a),
                         centres[corner].y + radius * std::sin(a)});
    }
  }
  fill_contours(std::span(&contour, 1), colour);
}

void Canvas::radial_line(double cx, double cy, double degrees, double inner_radius,
                         double outer_radius, double width, Rgb colour) {
  line(polar(cx, cy, degrees, inner_radius), polar(cx, cy, degrees, outer_radius), width, colour);
}

void Canvas::arc(double cx, double cy, double inner_radius, double outer_radius,
                 double from_degrees, double to_degrees, Rgb colour) {
  if (!(outer_radius > inner_radius) || !(to_degrees > from_degrees)) return;
  const double sweep = std::min(to_degrees - from_degrees, 360.0);
  // Takes the arc's share of a full circle's steps: radius 100 has 629, so 90 degrees needs
  // 157.25, rounded up to 158.
  const int n = std::max(2, static_cast<int>(std::ceil(circle_steps(outer_radius) * sweep / 360.0)));
  std::vector<PointF> contour;
  for (int i = 0; i <= n; ++i)
    contour.push_back(polar(cx, cy, from_degrees + sweep * i / n, outer_radius));
  // Returning along the inner radius makes one closed band. For a full turn the two end edges
  // coincide in opposite directions and cancel, leaving no seam.
  for (int i = n; i >= 0; --i)
    contour.push_back(polar(cx, cy, from_degrees + sweep * i / n, std::max(inner_radius, 0.0)));
  fill_contours(std::span(&contour, 1), colour);
}

}  // namespace art
