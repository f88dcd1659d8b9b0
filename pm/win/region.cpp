/*
 * Keeps an area as a list of half-open rectangles that never overlap. Adding and subtracting both
 * rest on cut_out, which splits one rectangle around another, while intersecting clips rectangle
 * by rectangle and drops empty results. Bounds are built by repeated union. A region that grows
 * past 64 rectangles is replaced by its bounds, so it can then cover points that were not added.
 */
#include "win/region.h"

#include <algorithm>

namespace pm {

RECTL rect_intersect(const RECTL& a, const RECTL& b) {
  RECTL r{std::max(a.xLeft, b.xLeft), std::max(a.yBottom, b.yBottom), std::min(a.xRight, b.xRight),
          std::min(a.yTop, b.yTop)};
  if (rect_empty(r)) return RECTL{0, 0, 0, 0};
  return r;
}

RECTL rect_union(const RECTL& a, const RECTL& b) {
  // An empty operand is ignored, not merged, so bounds() can start from an all-zero rectangle
  // without pulling in the origin.
  if (rect_empty(a)) return b;
  if (rect_empty(b)) return a;
  return RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
               std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
}

namespace {

// Appends the parts of `r` outside `cut` (at most four) to `out`.
void cut_out(const RECTL& r, const RECTL& cut, std::vector<RECTL>& out) {
  RECTL i = rect_intersect(r, cut);
  if (rect_empty(i)) {
    out.push_back(r);
    return;
  }
  // Full-width strips above and below come first, then side pieces only as tall as the overlap, so
  // no two pieces overlap. Cutting (4,4)-(6,6) from (0,0)-(10,10) leaves (0,6)-(10,10),
  // (0,0)-(10,4), (0,4)-(4,6) and (6,4)-(10,6).
  if (r.yTop > i.yTop) out.push_back(RECTL{r.xLeft, i.yTop, r.xRight, r.yTop});
  if (i.yBottom > r.yBottom) out.push_back(RECTL{r.xLeft, r.yBottom, r.xRight, i.yBottom});
  if (i.xLeft > r.xLeft) out.push_back(RECTL{r.xLeft, i.yBottom, i.xLeft, i.yTop});
  if (r.xRight > i.xRight) out.push_back(RECTL{i.xRight, i.yBottom, r.xRight, i.yTop});
}

}  // namespace

void Region::add(const RECTL& r) {
  if (rect_empty(r)) return;
  // Keep the rectangles disjoint: add only the parts not yet covered.
  std::vector<RECTL> pieces{r};
  for (const RECTL& have : rects_) {
    std::vector<RECTL> next;
    for (const RECTL& p : pieces) cut_out(p, have, next);
    pieces.swap(next);
    if (pieces.empty()) return;
  }
  rects_.insert(rects_.end(), pieces.begin(), pieces.end());
  // Many small invalidations of one window collapse into their bounds, so
  // a busy window cannot grow an unbounded list.
  if (rects_.size() > 64) {
    RECTL b = bounds();
    rects_.assign(1, b);
  }
}

void Region::subtract(const RECTL& r) {
  if (rect_empty(r) || rects_.empty()) return;
  std::vector<RECTL> out;
  out.reserve(rects_.size() + 4);
  for (const RECTL& have : rects_) cut_out(have, r, out);
  rects_.swap(out);
}

void Region::intersect(const RECTL& r) {
  std::vector<RECTL> out;
  for (const RECTL& have : rects_) {
    RECTL i = rect_intersect(have, r);
    if (!rect_empty(i)) out.push_back(i);
  }
  rects_.swap(out);
}

void Region::intersect(const Region& other) {
  std::vector<RECTL> out;
  for (const RECTL& a : rects_) {
    for (const RECTL& b : other.rects_) {
      // Both lists are disjoint, so these pairwise overlaps are disjoint too and need no cutting.
      RECTL i = rect_intersect(a, b);
      if (!rect_empty(i)) out.push_back(i);
    }
  }
  rects_.swap(out);
}

void Region::offset(LONG dx, LONG dy) {
  for (RECTL& r : rects_) {
    r.xLeft += dx;
    r.xRight += dx;
    r.yBottom += dy;
    r.yTop += dy;
  }
}

RECTL Region::bounds() const {
  RECTL b{0, 0, 0, 0};
  for (const RECTL& r : rects_) b = rect_union(b, r);
  return b;
}

}  // namespace pm
