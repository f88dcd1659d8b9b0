// Rectangle helpers. A rectangle holds the points with xLeft <= x < xRight
// and yBottom <= y < yTop; one with no such point is empty.
#include <algorithm>

#include "pm/win.h"

namespace {

bool empty(const RECTL& r) {
  return r.xLeft >= r.xRight || r.yBottom >= r.yTop;
}

}  // namespace

BOOL WinSetRect(HAB, PRECTL prcl, LONG xLeft, LONG yBottom, LONG xRight, LONG yTop) {
  if (prcl == nullptr) return FALSE;
  *prcl = RECTL{xLeft, yBottom, xRight, yTop};
  return TRUE;
}

BOOL WinSetRectEmpty(HAB, PRECTL prcl) {
  if (prcl == nullptr) return FALSE;
  *prcl = RECTL{0, 0, 0, 0};
  return TRUE;
}

BOOL WinIsRectEmpty(HAB, const RECTL* prcl) {
  return prcl != nullptr && empty(*prcl);
}

BOOL WinPtInRect(HAB, const RECTL* prcl, const POINTL* pptl) {
  if (prcl == nullptr || pptl == nullptr) return FALSE;
  return pptl->x >= prcl->xLeft && pptl->x < prcl->xRight && pptl->y >= prcl->yBottom &&
         pptl->y < prcl->yTop;
}

// FALSE, with an empty result, when the two have no point in common.
BOOL WinIntersectRect(HAB, PRECTL prclDst, const RECTL* prcl1, const RECTL* prcl2) {
  if (prclDst == nullptr || prcl1 == nullptr || prcl2 == nullptr) return FALSE;
  RECTL r{std::max(prcl1->xLeft, prcl2->xLeft), std::max(prcl1->yBottom, prcl2->yBottom),
          std::min(prcl1->xRight, prcl2->xRight), std::min(prcl1->yTop, prcl2->yTop)};
  if (empty(r)) {
    *prclDst = RECTL{0, 0, 0, 0};
    return FALSE;
  }
  *prclDst = r;
  return TRUE;
}

// The smallest rectangle holding both; an empty one adds nothing. FALSE, with
// an empty result, when both are empty.
BOOL WinUnionRect(HAB, PRECTL prclDst, const RECTL* prcl1, const RECTL* prcl2) {
  if (prclDst == nullptr || prcl1 == nullptr || prcl2 == nullptr) return FALSE;
  const RECTL a = *prcl1;
  const RECTL b = *prcl2;
  if (empty(a) && empty(b)) {
    *prclDst = RECTL{0, 0, 0, 0};
    return FALSE;
  }
  if (empty(a)) {
    *prclDst = b;
  } else if (empty(b)) {
    *prclDst = a;
  } else {
    *prclDst = RECTL{std::min(a.xLeft, b.xLeft), std::min(a.yBottom, b.yBottom),
                     std::max(a.xRight, b.xRight), std::max(a.yTop, b.yTop)};
  }
  return TRUE;
}

BOOL WinOffsetRect(HAB, PRECTL prcl, LONG cx, LONG cy) {
  if (prcl == nullptr) return FALSE;
  prcl->xLeft += cx;
  prcl->xRight += cx;
  prcl->yBottom += cy;
  prcl->yTop += cy;
  return TRUE;
}

// Grows each side outward by cx / cy (negative values shrink).
BOOL WinInflateRect(HAB, PRECTL prcl, LONG cx, LONG cy) {
  if (prcl == nullptr) return FALSE;
  prcl->xLeft -= cx;
  prcl->xRight += cx;
  prcl->yBottom -= cy;
  prcl->yTop += cy;
  return TRUE;
}

BOOL WinCopyRect(HAB, PRECTL prclDst, const RECTL* prclSrc) {
  if (prclDst == nullptr || prclSrc == nullptr) return FALSE;
  *prclDst = *prclSrc;
  return TRUE;
}

BOOL WinEqualRect(HAB, const RECTL* prcl1, const RECTL* prcl2) {
  if (prcl1 == nullptr || prcl2 == nullptr) return FALSE;
  return prcl1->xLeft == prcl2->xLeft && prcl1->yBottom == prcl2->yBottom &&
         prcl1->xRight == prcl2->xRight && prcl1->yTop == prcl2->yTop;
}
