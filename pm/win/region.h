// A region as a list of non-overlapping rectangles; small and exact, which
// is all the update and clip areas of a few hundred windows need.
#pragma once

#include <vector>

#include "pm/os2def.h"

namespace pm {

inline bool rect_empty(const RECTL& r) {
  return r.xRight <= r.xLeft || r.yTop <= r.yBottom;
}
RECTL rect_intersect(const RECTL& a, const RECTL& b);
RECTL rect_union(const RECTL& a, const RECTL& b);

class Region {
 public:
  Region() = default;
  explicit Region(const RECTL& r) { add(r); }

  void add(const RECTL& r);
  void subtract(const RECTL& r);
  void intersect(const RECTL& r);
  void intersect(const Region& other);
  void offset(LONG dx, LONG dy);
  void clear() { rects_.clear(); }
  bool empty() const { return rects_.empty(); }
  RECTL bounds() const;
  const std::vector<RECTL>& rects() const { return rects_; }

 private:
  std::vector<RECTL> rects_;
};

}  // namespace pm
