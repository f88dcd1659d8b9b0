// The row drag: press the drag button on a row, move, release over the gap
// it should go to. While it runs the list has the capture; a timer scrolls
// the list while the pointer rests just above or below it.
#include "finder/row_drag.h"

#include <cstring>
#include <new>

#include "app/helpers.h"
#include "app/ids.h"
#include "pm/ctl_listbox.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/mclb.h"
#include "pm/win.h"

namespace {

// The order matters: kind minus 1 indexes the loaded pointers, so these values, kPointerIds and
// DragState::pointers must stay in step.
enum TargetKind : USHORT { kOverList = 1, kOverNothing = 2, kScrollUp = 3, kScrollDown = 4 };

// One per list, allocated by EnableRowDrag and deleted on WM_DESTROY. target holds the last list
// that accepted a drop, and stays set when the pointer leaves it, so that the timer knows which
// list to scroll.
struct DragState {
  PVOID saved_word;
  HPOINTER pointers[4];  // drop here, no drop, scroll up, scroll down
  HMODULE module;
  PFNWP previous;
  HWND target;
  USHORT operation;
  USHORT kind;
  bool dragging;
};

constexpr ULONG kPointerIds[4] = {kDropHerePointerId, kNoDropPointerId, kScrollUpPointerId,
                                  kScrollDownPointerId};
constexpr LONG kClassNameMax = 10;

DragState* StateOf(HWND list) {
  return static_cast<DragState*>(WinQueryWindowPtr(list, QWL_USER));
}

bool ClassIs(HWND hwnd, PCSZ name) {
  char cls[kClassNameMax + 1] = {};
  return WinQueryClassName(hwnd, sizeof cls, cls) > 0 && std::strcmp(cls, name) == 0;
}

LONG SendLong(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2));
}

LONG RowCount(HWND list) {
  return SendLong(list, LM_QUERYITEMCOUNT);
}

LONG FirstSelected(HWND list) {
  return SendLong(list, LM_QUERYSELECTION, MPFROMLONG(static_cast<ULONG>(LIT_FIRST)));
}

// Clears the whole selection first, because MoveRow finds its row with FirstSelected and would
// take an earlier row left selected.
void SelectOnly(HWND list, LONG row) {
  WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(LIT_NONE)), MPFROMSHORT(FALSE));
  WinSendMsg(list, LM_SELECTITEM, MPFROMLONG(static_cast<ULONG>(row)), MPFROMSHORT(TRUE));
}

// Where the pointer is, and what a release there would do.
void ProbeTarget(HWND list, DragState& s, LONG x, LONG y) {
  // Start from no drop, so that every early return below leaves the release without effect.
  s.kind = kOverNothing;
  POINTL at{x, y};
  WinMapWindowPoints(list, HWND_DESKTOP, &at, 1);
  HWND under = WinWindowFromPoint(HWND_DESKTOP, &at, TRUE);
  if (under != 0 && ClassIs(under, "#7")) {
    // A column list stands for its whole multi-column list.
    HWND owner = WinQueryWindow(under, QW_OWNER);
    if (owner != 0 && ClassIs(owner, WC_MCLB)) under = owner;
    HWND asked = WinQueryWindow(under, QW_OWNER);
    const USHORT id = WinQueryWindowUShort(under, QWS_ID);
    MRESULT answer =
        WinSendMsg(asked, WM_CONTROL, MPFROM2SHORT(id, kDropQueryNotify), MPFROMHWND(list));
    // The low word of the owner's answer says whether it accepts the drop, the high word carries
    // the operation. A refusal leaves the earlier target in place.
    if (SHORT1FROMMR(answer) != 0) {
      s.target = under;
      s.kind = kOverList;
      s.operation = SHORT2FROMMR(answer);
    }
    return;
  }
  // Outside any list box, the bands just above and below the last target scroll it. With y growing
  // upwards, a list from 100 to 400 and a band of 20 scrolls up for y 400 to 419 and down for 81
  // to 99.
  RECTL r;
  WinQueryWindowRect(s.target, &r);
  WinMapWindowPoints(s.target, HWND_DESKTOP, reinterpret_cast<PPOINTL>(&r), 2);
  const LONG band = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  if (at.x < r.xLeft || at.x > r.xRight) return;
  if (at.y >= r.yTop && at.y < r.yTop + band) s.kind = kScrollUp;
  if (at.y < r.yBottom && at.y > r.yBottom - band) s.kind = kScrollDown;
}

// Inserts a copy at the gap, then deletes the original, so a failed insertion loses nothing. The
// item handle is carried over separately, since the text does not include it.
void MoveRow(HWND source, DragState& s, LONG y) {
  HWND target = s.target;
  const LONG n_source = RowCount(source);
  const LONG n_target = RowCount(target);
  POINTL at{0, y};
  WinMapWindowPoints(source, target, &at, 1);
  LONG gap = RowAtPointer(target, target, at.y, 2);
  LONG row = FirstSelected(source);
  if (row == LIT_NONE) return;
  if (target == source) {
    const LONG last = n_source - 1;
    // Both gaps that touch the row leave it where it is. Of 5 rows, row 2 stays for gaps 2 and 3;
    // row 4 stays for gap 5 too, which is cut to 4 here.
    if (row == (gap < last ? gap : last) || row + 1 == gap) {
      DosBeep(700, 50);
      return;
    }
  }
  const LONG len = SendLong(source, LM_QUERYITEMTEXTLENGTH, MPFROMLONG(static_cast<ULONG>(row)));
  if (len < 0) return;
  auto* text = static_cast<char*>(ReportingAlloc(static_cast<size_t>(len) + 1));
  if (text == nullptr) return;
  WinSendMsg(source, LM_QUERYITEMTEXT,
             MPFROM2LONG(static_cast<ULONG>(row), static_cast<ULONG>(len) + 1), text);
  text[len] = '\0';
  MRESULT handle =
      WinSendMsg(source, LM_QUERYITEMHANDLE, MPFROMLONG(static_cast<ULONG>(row)), nullptr);
  // A gap below the last row, or any gap of an empty list, becomes an append; LM_INSERTITEM then
  // returns the real index.
  if (gap > n_target - 1) gap = LIT_END;
  WinEnableWindowUpdate(source, FALSE);
  WinEnableWindowUpdate(target, FALSE);
  gap = SendLong(target, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(gap)), text);
  ReportingRelease(text);
  if (gap >= 0) {
    WinSendMsg(target, LM_SETITEMHANDLE, MPFROMLONG(static_cast<ULONG>(gap)), handle);
    // Read again: the copy may have gone in above it, and a search may have
    // added rows meanwhile.
    row = FirstSelected(source);
    if (row != LIT_NONE) {
      WinSendMsg(source, LM_DELETEITEM, MPFROMLONG(static_cast<ULONG>(row)), nullptr);
      // Deleting a row above the copy moves the copy up by one. Row 1 moved to gap 4 ends at 3;
      // row 3 moved to gap 1 stays at 1, as the original was below it.
      if (target == source && row < gap) --gap;
    }
    SelectOnly(target, gap);
  }
  // Reached after a failed insertion as well, otherwise both lists would stop repainting.
  WinEnableWindowUpdate(source, TRUE);
  WinEnableWindowUpdate(target, TRUE);
}

void EndCapture(HWND list) {
  WinSetCapture(HWND_DESKTOP, NULLHANDLE);
  WinStopTimer(WinQueryAnchorBlock(list), list, kDragScrollTimer);
}

MRESULT EXPENTRY RowDragProc(HWND list, ULONG msg, MPARAM mp1, MPARAM mp2) {
  DragState* s = StateOf(list);
  if (s == nullptr) return WinDefWindowProc(list, msg, mp1, mp2);
  // Copied out because WM_DESTROY deletes the state before the previous procedure is called.
  const PFNWP previous = s->previous;
  // Sign-extended, since under capture the pointer can be left of or below the list: 0xFFFB must
  // read as -5, not 65531.
  const LONG x = static_cast<SHORT>(SHORT1FROMMP(mp1));
  const LONG y = static_cast<SHORT>(SHORT2FROMMP(mp1));
  switch (msg) {
    case WM_CONTEXTMENU: {
      const LONG n = RowCount(list);
      LONG r = RowAtPointer(list, list, y, 1);
      // The owner gets -1 when the click hit no row, for example row 5 of a list of 5.
      if (n == 0 || r + 1 > n || r < 0) r = -1;
      HWND owner = WinQueryWindow(list, QW_OWNER);
      return WinSendMsg(owner, WM_CONTROL,
                        MPFROM2SHORT(WinQueryWindowUShort(list, QWS_ID), kRowMenuNotify),
                        MPFROMLONG(static_cast<ULONG>(r)));
    }
    case WM_BEGINDRAG: {
      const LONG n = RowCount(list);
      // A second begin during a drag cancels it without moving anything.
      if (s->dragging) {
        s->dragging = false;
        EndCapture(list);
        return nullptr;
      }
      const LONG r = RowAtPointer(list, list, y, 1);
      if (n > 0 && r >= 0 && r + 1 <= n) {
        SelectOnly(list, r);
        s->dragging = true;
        s->target = list;
        WinSetCapture(HWND_DESKTOP, list);
        s->kind = kOverList;
        WinStartTimer(WinQueryAnchorBlock(list), list, kDragScrollTimer,
                      static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_SCROLLRATE)));
        return reinterpret_cast<MRESULT>(TRUE);
      }
      DosBeep(440, 50);
      return nullptr;
    }
    case WM_MOUSEMOVE:
      if (!s->dragging) break;
      ProbeTarget(list, *s, x, y);
      // The pointers are loaded at the first move of a drag and kept for later ones; the first
      // slot tells whether that has happened.
      if (s->pointers[0] == 0) {
        for (int i = 0; i < 4; ++i)
          s->pointers[i] = WinLoadPointer(HWND_DESKTOP, s->module, kPointerIds[i]);
      }
      WinSetPointer(HWND_DESKTOP, s->pointers[s->kind - 1]);
      return reinterpret_cast<MRESULT>(TRUE);
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) != kDragScrollTimer || !s->dragging) break;
      {
        const LONG top = SendLong(s->target, LM_QUERYTOPINDEX);
        if (s->kind == kScrollUp && top != LIT_NONE && top != 0)
          WinPostMsg(s->target, LM_SETTOPINDEX, MPFROMLONG(static_cast<ULONG>(top - 1)), nullptr);
        if (s->kind == kScrollDown && top != LIT_NONE)
          WinPostMsg(s->target, LM_SETTOPINDEX, MPFROMLONG(static_cast<ULONG>(top + 1)), nullptr);
      }
      return nullptr;
    case WM_ENDDRAG:
      if (!s->dragging) return nullptr;
      s->dragging = false;
      EndCapture(list);
      // Probed again at the release point, as the kind from the last move may be out of date.
      ProbeTarget(list, *s, x, y);
      if (s->kind == kOverList) MoveRow(list, *s, y);
      return reinterpret_cast<MRESULT>(TRUE);
    case WM_DESTROY: {
      for (HPOINTER& p : s->pointers) {
        if (p != 0) WinDestroyPointer(p);
        p = 0;
      }
      if (s->dragging) EndCapture(list);
      // The list's own word goes back before the previous procedure handles the destruction and
      // may look at it.
      WinSetWindowPtr(list, QWL_USER, s->saved_word);
      delete s;
      return previous(list, msg, mp1, mp2);
    }
    default:
      break;
  }
  return previous(list, msg, mp1, mp2);
}

}  // namespace

// The result is not limited to existing rows: it can be negative or past the end, so callers
// compare it with the row count.
LONG RowAtPointer(HWND list, HWND from, LONG y, int kind) {
  POINTL at{0, y};
  WinMapWindowPoints(from, list, &at, 1);
  HWND box = list;
  if (ClassIs(list, WC_MCLB)) {
    box = WinWindowFromID(list, MCLB_COLUMNID);
    WinMapWindowPoints(list, box, &at, 1);
  }
  LONG h = 0;
  if ((WinQueryWindowULong(box, QWL_STYLE) & LS_OWNERDRAW) != 0) {
    HWND owner = WinQueryWindow(box, QW_OWNER);
    h = static_cast<SHORT>(SHORT1FROMMR(WinSendMsg(
        owner, WM_MEASUREITEM, MPFROMSHORT(WinQueryWindowUShort(box, QWS_ID)), nullptr)));
  }
  // Without a height from the owner, a row is taken to be as high as a space in the box's font.
  if (h <= 0) {
    HPS hps = WinGetPS(box);
    POINTL box_points[TXTBOX_COUNT] = {};
    GpiQueryTextBox(hps, 1, const_cast<PCH>(" "), TXTBOX_COUNT, box_points);
    WinReleasePS(hps);
    h = box_points[TXTBOX_TOPLEFT].y - box_points[TXTBOX_BOTTOMLEFT].y;
  }
  // Keeps the divisions below from dividing by zero.
  if (h <= 0) h = 1;
  RECTL r;
  WinQueryWindowRect(box, &r);
  // The distance down from the upper edge. With top row 10 and height 16, d = 40 is row 12 and gap
  // 12, as the remainder 8 is not over half; d = 41 gives gap 13.
  const LONG d = r.yTop - 2 - at.y;
  LONG top = SendLong(box, LM_QUERYTOPINDEX);
  if (top == LIT_NONE) top = 0;
  // Above the first row a gap is the one before it; -1 would mean the end.
  if (kind == 2 && d < 0) return top;
  // Above the first row: a negative distance is no row at all.
  LONG row = top + (d >= 0 ? d / h : -1 - (-d - 1) / h);
  if (kind == 2 && d >= 0 && d % h > h / 2) ++row;
  return row;
}

BOOL EnableRowDrag(HWND list, HMODULE module) {
  // The parentheses zero the state, so no drag is running and no pointer counts as loaded.
  DragState* state = new (std::nothrow) DragState();
  if (state == nullptr) return FALSE;
  state->saved_word = WinQueryWindowPtr(list, QWL_USER);
  // Set before subclassing, because RowDragProc looks the state up for each message and bypasses
  // the previous procedure without it.
  WinSetWindowPtr(list, QWL_USER, state);
  state->target = list;
  state->operation = 0;
  state->module = module;
  state->previous = WinSubclassWindow(list, RowDragProc);
  if (state->previous == nullptr) {
    WinSetWindowPtr(list, QWL_USER, state->saved_word);
    delete state;
    return FALSE;
  }
  return TRUE;
}
