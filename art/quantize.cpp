// Palette building: exact when the picture has at most 256 colours, otherwise
// reserved exact entries (pure black and the pinned colours) plus a median-cut
// palette, refined by a few weighted k-means passes, for everything else.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "art/painter.h"

namespace art {

namespace {

// Reduces a canvas to palette indexes by working on its distinct colours and their pixel counts
// rather than on pixels. Sorting the packed pixels yields the distinct list in ascending order,
// and the final lookup depends on that order. A small list becomes the palette as it is. Otherwise
// reserved colours take the first entries, and the others go through median_cut, the refinement
// passes and a last nearest-entry assignment. index_of links both routes to the pixel loop at the
// end.
constexpr size_t kMaxColours = 256;
constexpr int kRefinePasses = 4;

uint32_t pack(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
Rgb unpack(uint32_t v) { return {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

struct Counted {
  Rgb colour;
  uint32_t count;
};

int distance2(Rgb a, Rgb b) {
  const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int channel(Rgb c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

// A box of colours [begin, end) in the working array, with its weighted spread.
struct Box {
  size_t begin, end;
  double error;  // weighted squared distance to the mean
  int axis;      // channel of widest spread
};

// Gets each channel's spread in one pass as the weighted sum of squares minus the squared sum over
// the weight. Values 10 and 20 with counts 1 and 3 give 1300 - 70 * 70 / 4 = 75. The range must
// not be empty, since the weight is a divisor.
Box measure(const std::vector<Counted>& colours, size_t begin, size_t end) {
  double sum[3] = {}, sum2[3] = {}, weight = 0;
  for (size_t i = begin; i < end; ++i) {
    const double w = colours[i].count;
    weight += w;
    for (int k = 0; k < 3; ++k) {
      const double v = channel(colours[i].colour, k);
      sum[k] += w * v;
      sum2[k] += w * v * v;
    }
  }
  Box box{begin, end, 0, 0};
  double widest = -1;
  for (int k = 0; k < 3; ++k) {
    const double spread = sum2[k] - sum[k] * sum[k] / weight;
    box.error += spread;
    if (spread > widest) widest = spread, box.axis = k;
  }
  // A single colour cannot be split, so any rounding remainder is cleared to keep median_cut from
  // choosing it.
  if (end - begin < 2) box.error = 0;
  return box;
}

Rgb weighted_mean(const std::vector<Counted>& colours, size_t begin, size_t end) {
  double sum[3] = {}, weight = 0;
  for (size_t i = begin; i < end; ++i) {
    weight += colours[i].count;
    for (int k = 0; k < 3; ++k) sum[k] += double(colours[i].count) * channel(colours[i].colour, k);
  }
  // Adding a half before the cast rounds to nearest: a mean of 17.5 becomes 18.
  auto ch = [&](int k) { return uint8_t(std::clamp(sum[k] / weight + 0.5, 0.0, 255.0)); };
  return {ch(0), ch(1), ch(2)};
}

// Median cut of `colours` into at most `budget` boxes; returns one entry per box.
std::vector<Rgb> median_cut(std::vector<Counted> colours, size_t budget) {
  std::vector<Box> boxes{measure(colours, 0, colours.size())};
  while (boxes.size() < budget) {
    auto worst = std::max_element(boxes.begin(), boxes.end(),
                                  [](const Box& a, const Box& b) { return a.error < b.error; });
    // Once no box has any spread left, the result may hold fewer entries than the budget.
    if (worst->error <= 0) break;
    const Box box = *worst;
    // Reorders only this box's range, so the bounds stored in the other boxes stay valid. The
    // array is median_cut's own copy; quantize relies on its list keeping its order.
    std::sort(colours.begin() + box.begin, colours.begin() + box.end,
              [axis = box.axis](const Counted& a, const Counted& b) {
                return channel(a.colour, axis) < channel(b.colour, axis);
              });
    double total = 0;
    for (size_t i = box.begin; i < box.end; ++i) total += colours[i].count;
    double running = 0;
    size_t split = box.begin + 1;
    // Cuts after the colour that brings the count to half: counts 1, 5, 2 total 8, and 1 + 5
    // reaches 4, so the cut falls after the second. Stopping short of the last colour leaves both
    // sides non-empty, even for counts 1, 1, 6.
    for (size_t i = box.begin; i < box.end - 1; ++i) {
      running += colours[i].count;
      split = i + 1;
      if (running >= total / 2) break;
    }
    *worst = measure(colours, box.begin, split);
    // Has to follow the write through worst, because growing the vector may invalidate that
    // iterator.
    boxes.push_back(measure(colours, split, box.end));
  }
  std::vector<Rgb> entries;
  for (const Box& b : boxes) entries.push_back(weighted_mean(colours, b.begin, b.end));
  return entries;
}

size_t nearest(const std::vector<Rgb>& entries, Rgb c) {
  size_t best = 0;
  int best_d = std::numeric_limits<int>::max();
  for (size_t i = 0; i < entries.size(); ++i) {
    const int d = distance2(entries[i], c);
    // The strict comparison settles ties in favour of the lowest index, so repeated searches over
    // the same entries agree.
    if (d < best_d) best_d = d, best = i;
  }
  return best;
}

}  // namespace

Bitmap8 quantize(const Canvas& canvas, std::span<const Rgb> pinned) {
  const int w = canvas.width(), h = canvas.height();
  std::vector<uint32_t> packed;
  packed.reserve(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) packed.push_back(pack(canvas.get(x, y)));

  std::vector<uint32_t> sorted = packed;
  std::sort(sorted.begin(), sorted.end());
  std::vector<Counted> distinct;
  for (uint32_t v : sorted) {
    // Equal values are adjacent after the sort, so comparing with the last entry is enough to
    // count them.
    if (!distinct.empty() && pack(distinct.back().colour) == v)
      ++distinct.back().count;
    else
      distinct.push_back({unpack(v), 1});
  }

  // palette index for each distinct colour, in the order of `distinct`
  std::vector<uint8_t> index_of(distinct.size());
  Bitmap8 out{w, h, {}, {}};
  if (distinct.size() <= kMaxColours) {
    for (size_t i = 0; i < distinct.size(); ++i) {
      out.palette.push_back(distinct[i].colour);
      index_of[i] = uint8_t(i);
    }
  } else {
    // Reserved entries: pure black first, then the pinned colours, each only
    // when the picture uses it.
    std::vector<uint32_t> reserved{pack(kPureBlack)};
    for (Rgb p : pinned)
      if (std::find(reserved.begin(), reserved.end(), pack(p)) == reserved.end())
        reserved.push_back(pack(p));
    // Black is in the list too, so at most 254 other pinned colours fit. That leaves at least one
    // free entry and, with more than 256 distinct colours, at least two colours to fill it from.
    // The limit is not tested when the picture keeps all its colours.
    if (reserved.size() >= kMaxColours) throw std::invalid_argument("too many pinned colours");
    auto is_reserved = [&](uint32_t v) {
      return std::find(reserved.begin(), reserved.end(), v) != reserved.end();
    };
    std::vector<Counted> others;
    for (const Counted& c : distinct) {
      const uint32_t v = pack(c.colour);
      if (is_reserved(v)) {
        if (std::find_if(out.palette.begin(), out.palette.end(),
                         [&](Rgb e) { return pack(e) == v; }) == out.palette.end())
          out.palette.push_back(c.colour);
      } else {
        others.push_back(c);
      }
    }
    // Black before the pinned colours whatever their numeric order.
    std::stable_sort(out.palette.begin(), out.palette.end(), [&](Rgb a, Rgb b) {
      return std::find(reserved.begin(), reserved.end(), pack(a)) <
             std::find(reserved.begin(), reserved.end(), pack(b));
    });
    // Counts only the reserved colours the picture really uses; unused ones give their places to
    // the median cut. It is also the offset from `entries` to palette indexes.
    const size_t first_free = out.palette.size();
    std::vector<Rgb> entries = median_cut(others, kMaxColours - first_free);

    // Weighted k-means refinement over the distinct colours.
    std::vector<size_t> owner(others.size());
    for (int pass = 0; pass < kRefinePasses; ++pass) {
      std::vector<double> sum(entries.size() * 3, 0.0), weight(entries.size(), 0.0);
      for (size_t i = 0; i < others.size(); ++i) {
        owner[i] = nearest(entries, others[i].colour);
        weight[owner[i]] += others[i].count;
        for (int k = 0; k < 3; ++k)
          sum[owner[i] * 3 + k] += double(others[i].count) * channel(others[i].colour, k);
      }
      for (size_t e = 0; e < entries.size(); ++e) {
        // An entry that no colour chose keeps its old value; its mean would divide by zero.
        if (weight[e] == 0) continue;
        auto ch = [&](int k) { return uint8_t(std::clamp(sum[e * 3 + k] / weight[e] + 0.5, 0.0, 255.0)); };
        entries[e] = {ch(0), ch(1), ch(2)};
      }
    }
    // An entry that rounded onto a reserved colour takes the most frequent
    // colour it stands for instead, so no other pixel maps onto a reserved one.
    for (size_t i = 0; i < others.size(); ++i) owner[i] = nearest(entries, others[i].colour);
    for (size_t e = 0; e < entries.size(); ++e) {
      if (!is_reserved(pack(entries[e]))) continue;
      const Counted* best = nullptr;
      for (size_t i = 0; i < others.size(); ++i)
        if (owner[i] == e && (!best || others[i].count > best->count)) best = &others[i];
      // An entry without colours of its own takes the first unreserved colour, which cannot clash
      // with a reserved one either.
      entries[e] = best ? best->colour : others.front().colour;
    }
    out.palette.insert(out.palette.end(), entries.begin(), entries.end());

    size_t next_other = 0;
    for (size_t i = 0; i < distinct.size(); ++i) {
      const uint32_t v = pack(distinct[i].colour);
      if (is_reserved(v)) {
        for (size_t p = 0; p < first_free; ++p)
          if (pack(out.palette[p]) == v) index_of[i] = uint8_t(p);
      } else {
        // Searches again instead of using owner, because the loop above may have changed entries.
        // next_other advances only here and stays in step because `others` was filled in the order
        // of `distinct`.
        index_of[i] = uint8_t(first_free + nearest(entries, others[next_other++].colour));
      }
    }
  }

  out.pixels.resize(packed.size());
  for (size_t i = 0; i < packed.size(); ++i) {
    // The search always finds an exact match, as each packed pixel went into `distinct`, whose
    // order is that of the packed values.
    const auto it = std::lower_bound(distinct.begin(), distinct.end(), packed[i],
                                     [](const Counted& c, uint32_t v) { return pack(c.colour) < v; });
    out.pixels[i] = index_of[static_cast<size_t>(it - distinct.begin())];
  }
  return out;
}

}  // namespace art
