// The default window procedure.
#include <algorithm>
#include <cstring>

#include "win/state.h"

namespace {

// Without WPM_TEXT nothing changes, yet the answer is still TRUE.
MRESULT set_params(HWND hwnd, const WNDPARAMS* wp) {
  if (wp == nullptr) return nullptr;
  if (wp->fsStatus & WPM_TEXT) {
    std::lock_guard lk(pm::win::lock());
    pm::win::Window* w = pm::win::find_locked(hwnd);
    if (w == nullptr) return nullptr;
    // The copy stops at a zero or after cchText characters, whichever comes first: "abc" with
    // cchText 2 stores "ab".
    w->text = wp->pszText != nullptr ? std::string(wp->pszText, strnlen(wp->pszText, wp->cchText))
                                     : std::string();
  }
  return MRFROMLONG(TRUE);
}

MRESULT query_params(HWND hwnd, WNDPARAMS* wp) {
  if (wp == nullptr) return nullptr;
  std::lock_guard lk(pm::win::lock());
  pm::win::Window* w = pm::win::find_locked(hwnd);
  if (w == nullptr) return nullptr;
  if (wp->fsStatus & WPM_CCHTEXT) wp->cchText = static_cast<ULONG>(w->text.size());
  if (wp->fsStatus & WPM_CBCTLDATA) wp->cbCtlData = 0;
  if (wp->fsStatus & WPM_CBPRESPARAMS) wp->cbPresParams = 0;
  if ((wp->fsStatus & WPM_TEXT) && wp->pszText != nullptr && wp->cchText > 0) {
    // One byte is kept for the closing zero. With WPM_TEXT alone, "Hello" and a cchText of 4 copy
    // "Hel" and report 3.
    size_t n = std::min(w->text.size(), static_cast<size_t>(wp->cchText - 1));
    std::memcpy(wp->pszText, w->text.data(), n);
    wp->pszText[n] = 0;
    wp->cchText = static_cast<ULONG>(n);
  }
  return MRFROMLONG(TRUE);
}

// Mouse-made points travel to the owner in the owner's coordinates.
MRESULT to_owner(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool has_point) {
  HWND owner = WinQueryWindow(hwnd, QW_OWNER);
  // Without an owner the message ends here; a window that owns itself would otherwise send to
  // itself without end.
  if (owner == 0 || owner == hwnd) return nullptr;
  if (has_point) {
    // The halves of mp1 are 16 bits wide and must pass through SHORT to keep their sign: 0xFFFB is
    // -5, not 65531.
    POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
    WinMapWindowPoints(hwnd, owner, &p, 1);
    mp1 = MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
  }
  // If the owner also leaves the message to this default procedure, it goes on to that window's
  // owner, with the point mapped again at each step.
  return WinSendMsg(owner, msg, mp1, mp2);
}

}  // namespace

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_SETWINDOWPARAMS:
      return set_params(hwnd, static_cast<const WNDPARAMS*>(mp1));
    case WM_QUERYWINDOWPARAMS:
      return query_params(hwnd, static_cast<WNDPARAMS*>(mp1));
    case WM_CLOSE:
      // Closing only posts the quit message; the window is not destroyed here.
      WinPostMsg(hwnd, WM_QUIT, nullptr, nullptr);
      return nullptr;
    case WM_PAINT:
      // Marks the window as painted; while an area stays invalid, WM_PAINT would keep coming.
      WinValidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(FALSE);
    case WM_HITTEST:
      return MRFROMLONG(static_cast<ULONG>(WinIsWindowEnabled(hwnd) ? HT_NORMAL : HT_ERROR));
    case WM_MOUSEMOVE:
      WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
      return MRFROMLONG(TRUE);
    case WM_CONTROLPOINTER:
      // Hands back the pointer that came in with the message, so it stays as proposed.
      return mp2;
    case WM_WINDOWPOSCHANGED: {
      const SWP* swp = static_cast<const SWP*>(mp1);
      if (swp == nullptr) return nullptr;
      ULONG fl = LONGFROMMP(mp2);
      // swp[0] is the new position and swp[1] the old one. The flag alone is not enough: a resize
      // to the same size sends no WM_SIZE. A real one carries the old size in mp1 and the new in
      // mp2.
      if ((fl & SWP_SIZE) && (swp[0].cx != swp[1].cx || swp[0].cy != swp[1].cy))
        WinSendMsg(hwnd, WM_SIZE,
                   MPFROM2SHORT(static_cast<USHORT>(swp[1].cx), static_cast<USHORT>(swp[1].cy)),
                   MPFROM2SHORT(static_cast<USHORT>(swp[0].cx), static_cast<USHORT>(swp[0].cy)));
      if ((fl & SWP_MOVE) && (swp[0].x != swp[1].x || swp[0].y != swp[1].y))
        WinSendMsg(hwnd, WM_MOVE, nullptr, nullptr);
      // Only a real change of visibility counts: showing a window that is already visible sends
      // nothing.
      if ((fl & (SWP_SHOW | SWP_HIDE)) &&
          ((swp[0].fl & SWP_SHOW) != 0) != ((swp[1].fl & SWP_SHOW) != 0))
        WinSendMsg(hwnd, WM_SHOW, MPFROMLONG((swp[0].fl & SWP_SHOW) ? TRUE : FALSE), nullptr);
      return nullptr;
    }
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      // Only the press counts. The release of the menu key goes to the owner like other keys.
      if ((fs & KC_VIRTUALKEY) && SHORT2FROMMP(mp2) == VK_MENU && (fs & KC_KEYUP) == 0) {
        // The menu key asks the focus window for its context menu.
        return WinSendMsg(hwnd, WM_CONTEXTMENU, nullptr, MPFROM2SHORT(0, TRUE));
      }
      return to_owner(hwnd, msg, mp1, mp2, false);
    }
    case WM_CONTEXTMENU:
      // A nonzero second half of mp2 marks a request from the keyboard, as WM_CHAR above sends it.
      // Its mp1 holds no point, so there is nothing to map.
      return to_owner(hwnd, msg, mp1, mp2, SHORT2FROMMP(mp2) == 0);
    case WM_BEGINDRAG:
    case WM_ENDDRAG:
      return to_owner(hwnd, msg, mp1, mp2, true);
    default:
      return nullptr;
  }
}
