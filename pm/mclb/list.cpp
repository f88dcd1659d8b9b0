// The list window (MCLBCls): the rows, the column lists that show them, the
// shared vertical scroll bar and the horizontal one, and the fan-out of the
// list box messages to every column.
//
// The column lists are owner-drawn list boxes with empty items: the kit
// keeps each row's text once, in its row model, and draws each cell from
// it. Column 0 runs the mouse and keyboard selection rules for all columns
// (input over another column is handed to it), and the model follows its
// selection at each LN_SELECT.
#include "pm/mclb.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "ctl/listbox.h"
#include "mclb/list.h"
#include "pm/gpi.h"

namespace pm::mclb {
namespace {

constexpr ULONG kVertBarId = 0x7F01;
constexpr ULONG kHorzBarId = 0x7F02;
constexpr int kMaxColumns = 255;
// A list box's frame: three pixels above and below its rows together, two
// on the left and right. Column lists are placed so that only their rows
// show: the left frame under the separator, the right frame and their own
// scroll bar under the next column.
constexpr LONG kFrameRows = 3;
constexpr LONG kFrameLeft = 2;
constexpr LONG kFrameRight = 2;
constexpr LONG kTextInset = 3;
constexpr LONG kHorzLine = 8;
constexpr LONG kBarMax = 32767;  // scroll bar positions are 16-bit
// Up to this many waiting deletions go to the column lists one by one;
// more rebuild them, which costs one pass whatever the number.
constexpr size_t kDirectDeletes = 8;

// The list box's own window procedure, which pass_to_listbox calls for every column list.
// make_children stores it at the first subclassing; while it is null, messages go to
// WinDefWindowProc.
std::atomic<PFNWP> g_listbox_proc{nullptr};

LONG send(HWND h, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(h, msg, mp1, mp2)));
}

MPARAM lp(LONG v) {
  return MPFROMLONG(static_cast<ULONG>(v));
}

MRESULT mr(LONG v) {
  return MRFROMLONG(static_cast<ULONG>(v));
}

// The kit talking to its own column lists.
class Internal {
 public:
  // While the count is above zero, column_proc neither flushes nor follows the cursor and
  // column_note drops notifications, so the kit's own messages are not taken for user input. It is
  // a count and not a flag because scopes nest: flush holds one while follow_cursor opens another.
  explicit Internal(List& l) : l_(l) { ++l_.internal; }
  ~Internal() { --l_.internal; }
  Internal(const Internal&) = delete;
  Internal& operator=(const Internal&) = delete;

 private:
  List& l_;
};

void follow_cursor(List& l);

// ---- Measures -------------------------------------------------------------------

LONG font_height(HWND hwnd) {
  // Stays 0 when there is no presentation space or no metrics. The result is raised to 1 at the
  // end because page_rows divides by a height that comes from here.
  LONG h = 0;
  HPS hps = WinGetPS(hwnd);
  if (hps != NULLHANDLE) {
    FONTMETRICS fm{};
    if (GpiQueryFontMetrics(hps, sizeof fm, &fm)) h = fm.lMaxAscender + fm.lMaxDescender;
    WinReleasePS(hps);
  }
  return std::max<LONG>(h, 1);
}

// A height set by LM_SETITEMHEIGHT wins. Otherwise column 0's font is measured once and kept until
// a font change sets row_h back to 0.
LONG row_height(List& l) {
  if (l.fixed_h > 0) return l.fixed_h;
  if (l.row_h <= 0) l.row_h = font_height(l.columns[0]);
  return l.row_h;
}

LONG title_height(List& l) {
  if (l.title_h <= 0) l.title_h = font_height(l.titles[0]) + 6;
  return l.title_h;
}

// Counts whole rows only. With a list 103 pixels high and rows of 20, (103 - 3) / 20 gives 5. The
// minimum of 1 keeps a page scroll moving in a list too low for one row.
LONG page_rows(List& l) {
  RECTL rc;
  WinQueryWindowRect(l.columns[0], &rc);
  return std::max<LONG>(1, (rc.yTop - kFrameRows) / row_height(l));
}

LONG top_row(const List& l) {
  return std::max<LONG>(0, send(l.columns[0], LM_QUERYTOPINDEX));
}

// Rounds the running edge and not each width, so rounding errors do not add up. Three equal shares
// of a 100-pixel view have edges at 33, 67 and 100, hence widths 33, 34 and 33. The minimum of 1
// can push later edges outwards, so the sum may exceed the view.
std::vector<LONG> widths(const List& l) {
  std::vector<LONG> w(l.share.size());
  double cum = 0;
  LONG edge = 0;
  for (size_t k = 0; k < w.size(); ++k) {
    cum += l.share[k];
    auto next = static_cast<LONG>(std::lround(static_cast<double>(l.view) * cum));
    w[k] = std::max<LONG>(1, next - edge);
    edge += w[k];
  }
  return w;
}

LONG total_width(const List& l) {
  std::vector<LONG> w = widths(l);
  return std::accumulate(w.begin(), w.end(), LONG{0});
}

// ---- Scroll bars ----------------------------------------------------------------

USHORT to_bar(LONG v, LONG range) {
  // The product needs 64 bits. With a range of 65534, position 32767 becomes 32767 * 32767 / 65534
  // = 16383.
  if (range > kBarMax) v = static_cast<LONG>(static_cast<int64_t>(v) * kBarMax / range);
  return static_cast<USHORT>(std::clamp<LONG>(v, 0, kBarMax));
}

// Undoes to_bar, rounding to the nearest value by adding half the divisor. Above kBarMax the way
// back is not exact: with a range of 65534, row 32767 goes out as 16383 and returns as 32766.
LONG from_bar(LONG pos, LONG range) {
  if (range <= kBarMax) return pos;
  return static_cast<LONG>((static_cast<int64_t>(pos) * range + kBarMax / 2) / kBarMax);
}

// Thumb size: `visible` of `total`, both brought into 16 bits alike.
void set_thumb(HWND bar, LONG visible, LONG total) {
  if (total > kBarMax) {
    // A small page of a long list would scale to nothing: 2 of 100000 gives 0, which is raised to
    // 1.
    visible = std::max<LONG>(1, static_cast<LONG>(static_cast<int64_t>(visible) * kBarMax / total));
    total = kBarMax;
  }
  WinSendMsg(bar, SBM_SETTHUMBSIZE,
             MPFROM2SHORT(static_cast<USHORT>(visible), static_cast<USHORT>(total)), nullptr);
}

// Works out everything afresh from the row count, column 0's height and its top row, so it has to
// run after those have changed. An empty list counts as one row, which makes the thumb 1 of 1.
void update_vbar(List& l) {
  LONG n = l.rows.count();
  LONG page = page_rows(l);
  LONG range = std::max<LONG>(0, n - page);
  WinSendMsg(l.vbar, SBM_SETSCROLLBAR, MPFROMSHORT(to_bar(top_row(l), range)),
             MPFROM2SHORT(0, to_bar(range, range)));
  LONG total = std::max<LONG>(n, 1);
  set_thumb(l.vbar, std::min(page, total), total);
}

void update_hbar(List& l) {
  if (l.hbar == NULLHANDLE) return;
  // Columns narrower than the view together count as filling it, so the range is 0 and never
  // negative.
  LONG total = std::max(total_width(l), l.view);
  LONG range = total - l.view;
  WinSendMsg(l.hbar, SBM_SETSCROLLBAR, MPFROMSHORT(to_bar(l.xoffset, range)),
             MPFROM2SHORT(0, to_bar(range, range)));
  set_thumb(l.hbar, std::max<LONG>(1, l.view), std::max<LONG>(1, total));
}

// Every column on row t (each list box keeps it within its last page).
void set_top_all(List& l, LONG t) {
  if (l.rows.count() > 0) {
    Internal in(l);
    t = std::clamp<LONG>(t, 0, l.rows.count() - 1);
    for (HWND c : l.columns) send(c, LM_SETTOPINDEX, lp(t));
  }
  // The bar takes its position from column 0 and not from t, since the list box may have stopped
  // short of t.
  update_vbar(l);
}

void invalidate_columns(const List& l, size_t from) {
  for (size_t k = from; k < l.columns.size(); ++k) WinInvalidateRect(l.columns[k], nullptr, FALSE);
}

// ---- Waiting deletions ------------------------------------------------------------

// Brings the column lists level with the rows once deleted rows wait.
void flush(List& l) {
  if (l.rows.pending() == 0) return;
  Internal in(l);
  // Has to be read before compact: the column lists still hold the deleted rows here, so this top
  // row is in the old numbering, like the numbers in `gone`.
  LONG top = top_row(l);
  std::vector<LONG> gone = l.rows.compact();
  // Counts the deleted rows above the old top row, so that the same rows stay in sight. With top
  // row 10 and rows 2, 5 and 12 gone, two lay above and the new top row is 8.
  auto above = static_cast<LONG>(std::lower_bound(gone.begin(), gone.end(), top) - gone.begin());
  LONG n = l.rows.count();
  if (gone.size() <= kDirectDeletes) {
    // Goes from the highest number to the lowest, because each deletion moves up the items after
    // it. With 2 and 5 gone, deleting 2 first would make the old item 5 number 4.
    for (HWND c : l.columns)
      for (auto it = gone.rbegin(); it != gone.rend(); ++it) send(c, LM_DELETEITEM, lp(*it));
  } else {
    // The rebuild empties each column list and fills it with n items in one message. `made` ends
    // as the smallest number of items that a column list took.
    LBOXINFO info{LIT_END, static_cast<ULONG>(n), 0, 0};
    LONG made = n;
    for (HWND c : l.columns) {
      send(c, LM_DELETEALL);
      if (n > 0) made = std::min(made, send(c, LM_INSERTMULTITEMS, &info, nullptr));
    }
    // Out of memory part way: every column and the rows keep what all have.
    if (made < n) {
      for (LONG i = n - 1; i >= made; --i) l.rows.erase(i);
      l.rows.compact();
      for (HWND c : l.columns)
        while (send(c, LM_QUERYITEMCOUNT) > made) send(c, LM_DELETEITEM, lp(made));
      n = made;
    }
    // Emptying column 0 lost its selection, so it is set again from the rows. The other column
    // lists need none, since draw_cell asks the rows whether a cell is selected.
    for (LONG i = l.rows.next_selected(LIT_FIRST); i != LIT_NONE; i = l.rows.next_selected(i))
      send(l.columns[0], LM_SELECTITEM, lp(i), MPFROMLONG(TRUE));
  }
  if (n > 0) {
    LONG t = std::clamp<LONG>(top - above, 0, n - 1);
    for (HWND c : l.columns) send(c, LM_SETTOPINDEX, lp(t));
  }
  update_vbar(l);
  follow_cursor(l);
}

// Messages that work on the rows while deletions wait.
bool keeps_waiting(ULONG msg, MPARAM mp1) {
  // These are answered from the row model or from data that deletions do not touch, so the column
  // lists may lag behind. A run of LM_DELETEITEM messages thus gathers into one flush. A message
  // that reads or changes the column lists' items must not be added here.
  switch (msg) {
    case LM_DELETEITEM:
    case LM_QUERYITEMCOUNT:
    case LM_QUERYITEMTEXT:
    case LM_QUERYITEMTEXTLENGTH:
    case LM_QUERYITEMHANDLE:
    case LM_SETITEMHANDLE:
    case LM_SEARCHSTRING:
    case MCLBM_QUERYCOLUMNCOUNT:
    case MCLBM_QUERYCOLUMNWIDTH:
    case MCLBM_QUERYCOLUMNLIST:
    case WM_DESTROY:
      return true;
    case LM_QUERYSELECTION:
      // The cursor is known only to column 0, which must be level with the rows before it is
      // asked. The other forms walk the selection kept in the rows.
      return static_cast<LONG>(LONGFROMMP(mp1)) != LIT_CURSOR;
    default:
      return false;
  }
}

// ---- Searching --------------------------------------------------------------------

// LM_SEARCHSTRING over one field of every row: the list window searches
// the first, a column list its own.
MRESULT search_rows(const List& l, int column, MPARAM mp1, MPARAM mp2) {
  if (mp2 == nullptr) return mr(LIT_ERROR);
  auto flags = static_cast<USHORT>(LONGFROMMP(mp1));
  auto from = static_cast<LONG>(LONG2FROMMP(mp1));
  return mr(pm::ctl::search_items(l.rows.count(), from, flags, static_cast<const char*>(mp2),
                                  [&l, column](LONG i) { return l.rows.field(i, column); }));
}

// ---- Selection --------------------------------------------------------------------

// The rows take column 0's selection, which the user just changed.
void take_selection(List& l) {
  // Each selected item found is the starting point for the next query, until column 0 answers
  // LIT_NONE. The collected numbers therefore come in the order in which column 0 reports them.
  std::vector<LONG> now;
  HWND first = l.columns[0];
  for (LONG i = send(first, LM_QUERYSELECTION, lp(LIT_FIRST)); i != LIT_NONE;
       i = send(first, LM_QUERYSELECTION, lp(i)))
    now.push_back(i);
  // The other columns draw their highlight from the rows, so they are invalidated only when the
  // rows report a change.
  if (l.rows.assign_selection(now)) invalidate_columns(l, 1);
}

// Reads the style from column 0, since make_children gave the selection bits to the column lists,
// with LS_EXTENDEDSEL widened there.
bool single_selection(const List& l) {
  return (WinQueryWindowULong(l.columns[0], QWL_STYLE) & (LS_MULTIPLESEL | LS_EXTENDEDSEL)) == 0;
}

MRESULT select_item(List& l, LONG i, bool on) {
  if (i != LIT_NONE && !l.rows.valid(i)) return mr(FALSE);
  bool before = false;
  LONG answer;
  {
    // Keeps column 0's own LN_SELECT from reaching column_note. The owner is told once, further
    // down, when the rows agree with column 0 again.
    Internal in(l);
    if (i != LIT_NONE) before = l.rows.selected(i);
    answer = send(l.columns[0], LM_SELECTITEM, lp(i), MPFROMLONG(on ? TRUE : FALSE));
  }
  LONG had = l.rows.selected_count();
  // Selecting a row in a single-selection list drops the earlier one, and LIT_NONE drops all. The
  // rows have to do this themselves because take_selection does not run for a selection set by
  // message.
  if (i == LIT_NONE || (on && single_selection(l))) l.rows.clear_selection();
  if (i != LIT_NONE) l.rows.set_selected(i, on);
  invalidate_columns(l, 1);
  // The owner hears only of real changes. Selecting row 4 when it is already the only selected row
  // leaves both its state and the count as they were, so nothing is sent. LIT_NONE counts as a
  // change only if something was selected.
  bool changed = i == LIT_NONE ? had > 0 : (before != on || l.rows.selected_count() != had);
  if (changed) notify_owner(l.hwnd, LN_SELECT);
  return mr(answer);
}

// ---- Rows -------------------------------------------------------------------------

MRESULT insert_row(List& l, LONG where, const char* text) {
  LONG n = l.rows.count();
  std::string_view t = text != nullptr ? std::string_view(text) : std::string_view();
  try {
    // The LIT_ codes are negative numbers, so they are tested before the check that refuses
    // negative positions. A position past the end appends.
    if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING)
      where = l.rows.sorted_position(t, where == LIT_SORTDESCENDING);
    else if (where == LIT_END || where > n)
      where = n;
    else if (where < 0)
      return mr(LIT_ERROR);
    // The rows take the new text before any column list gets its item, so a column that draws at
    // once finds the text in place.
    l.rows.insert(where, t);
  } catch (const std::bad_alloc&) {
    return mr(LIT_MEMERROR);
  } catch (const std::length_error&) {
    return mr(LIT_MEMERROR);
  }
  {
    Internal in(l);
    for (size_t k = 0; k < l.columns.size(); ++k) {
      // A list box answers with the position it used. Any answer other than `where` counts as a
      // failure, since the columns would no longer agree on row numbers.
      if (send(l.columns[k], LM_INSERTITEM, lp(where), const_cast<char*>("")) == where) continue;
      // A column list is out of memory: take the row back out of the others.
      for (size_t j = 0; j < k; ++j) send(l.columns[j], LM_DELETEITEM, lp(where));
      l.rows.erase(where);
      // Settles the erased row at once. If it stayed waiting, the next flush would delete an item
      // at this position from column lists that no longer have the row.
      l.rows.compact();
      return mr(LIT_MEMERROR);
    }
  }
  update_vbar(l);
  return mr(where);
}

// Several rows at once: the rows first, then one message per column list
// and one scroll bar update, instead of a message to every column per row.
// Rows that a column list has no room for are taken back out of all.
ULONG insert_rows(List& l, LONG where, const char* const* texts, ULONG count) {
  // The place of a sorted row depends on the rows already there, so each one goes in singly. The
  // first failure ends the run, and the answer is the number inserted up to then.
  if (where == LIT_SORTASCENDING || where == LIT_SORTDESCENDING) {
    ULONG done = 0;
    for (ULONG k = 0; k < count; ++k) {
      if (static_cast<LONG>(
              LONGFROMMR(insert_row(l, where, texts != nullptr ? texts[k] : nullptr))) < 0)
        break;
      ++done;
    }
    return done;
  }
  LONG n = l.rows.count();
  if (where == LIT_END || where > n) where = n;
  if (where < 0 || count == 0) return 0;
  // Row numbers are LONGs: no more rows than they can count.
  count = std::min(count, static_cast<ULONG>(std::numeric_limits<LONG>::max() - n));
  // Counts the rows that are in. When memory runs out, the row that failed is not counted and the
  // work goes on with the earlier ones, so the caller gets a smaller number and not an error.
  LONG added = 0;
  try {
    for (; static_cast<ULONG>(added) < count; ++added) {
      const char* t = texts != nullptr ? texts[added] : nullptr;
      l.rows.insert(where + added, t != nullptr ? std::string_view(t) : std::string_view());
    }
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  if (added == 0) return 0;
  {
    Internal in(l);
    LBOXINFO info{where, static_cast<ULONG>(added), 0, 0};
    std::vector<LONG> made(l.columns.size());
    LONG least = added;
    for (size_t k = 0; k < l.columns.size(); ++k) {
      made[k] = send(l.columns[k], LM_INSERTMULTITEMS, &info, nullptr);
      least = std::min(least, made[k]);
    }
    // Trims all columns to the shortest. If 10 rows went in and the columns made 10, 7 and 10,
    // `least` is 7: the first and third lose items 9, 8 and 7 counted from `where`, and the rows
    // lose the same three. Going backwards keeps the lower numbers valid.
    if (least < added) {
      for (size_t k = 0; k < l.columns.size(); ++k)
        for (LONG i = made[k] - 1; i >= least; --i)
          send(l.columns[k], LM_DELETEITEM, lp(where + i));
      for (LONG i = added - 1; i >= least; --i) l.rows.erase(where + i);
      l.rows.compact();
      added = least;
    }
  }
  update_vbar(l);
  return static_cast<ULONG>(added);
}

// The buffer size includes the closing zero: with size 4, the text "hello" is copied as "hel" and
// the answer is 3. An invalid row leaves an empty string, while a null buffer or size 0 touches
// nothing.
MRESULT query_text(const List& l, MPARAM mp1, MPARAM mp2) {
  auto i = static_cast<LONG>(LONGFROMMP(mp1));
  ULONG size = LONG2FROMMP(mp1);
  auto* buf = static_cast<char*>(mp2);
  if (buf == nullptr || size == 0) return mr(0);
  if (!l.rows.valid(i)) {
    buf[0] = 0;
    return mr(0);
  }
  const std::string& t = l.rows.text(i);
  size_t n = std::min<size_t>(t.size(), size - 1);
  std::memcpy(buf, t.data(), n);
  buf[n] = 0;
  return mr(static_cast<LONG>(n));
}

MRESULT delete_row(List& l, LONG i) {
  if (!l.rows.valid(i)) return mr(l.rows.count());
  // Only the first waiting deletion invalidates the window. The WM_PAINT that follows is not among
  // the messages in keeps_waiting, so it runs flush even if no other message arrives, and further
  // deletions need no second request.
  bool first = l.rows.pending() == 0;
  l.rows.erase(i);
  // Whatever shows the rows next settles the column lists first.
  if (first) WinInvalidateRect(l.hwnd, nullptr, TRUE);
  return mr(l.rows.count());
}

void delete_all(List& l) {
  // Emptied before the column lists, so that a column asked to draw meanwhile finds no valid row
  // and draw_cell turns it down.
  l.rows.clear();
  {
    Internal in(l);
    for (HWND c : l.columns) send(c, LM_DELETEALL);
  }
  update_vbar(l);
}

// ---- Drawing ----------------------------------------------------------------------

LONG colour_of(HWND hwnd, ULONG rgb_id, LONG sysclr) {
  // Asks for the RGB parameter and its index form together; the flag has an index turned into RGB.
  // Only an answer of exactly the size of a LONG is used, cut to its 24 colour bits. Otherwise the
  // system colour stands in.
  LONG v = 0;
  ULONG found = 0;
  // Every PP_ colour is followed by its colour-index twin.
  if (WinQueryPresParam(hwnd, rgb_id, rgb_id + 1, &found, sizeof v, &v, QPF_ID2COLORINDEX) ==
      sizeof v)
    return v & 0xFFFFFF;
  return WinQuerySysColor(HWND_DESKTOP, sysclr, 0);
}

// Looks the colours up once for many cells. Whatever can change them must clear colours_known, as
// the handlers for presentation parameters and WM_ENABLE do, or cells go on being drawn in the old
// ones.
void learn_colours(List& l) {
  if (l.colours_known) return;
  HWND h = l.hwnd;
  l.fore = colour_of(h, PP_FOREGROUNDCOLOR, SYSCLR_WINDOWTEXT);
  l.back = colour_of(h, PP_BACKGROUNDCOLOR, SYSCLR_ENTRYFIELD);
  l.hilite_fore = colour_of(h, PP_HILITEFOREGROUNDCOLOR, SYSCLR_HILITEFOREGROUND);
  l.hilite_back = colour_of(h, PP_HILITEBACKGROUNDCOLOR, SYSCLR_HILITEBACKGROUND);
  // Comes after the lookup so that a disabled list is grey even when a foreground colour was set.
  if (!WinIsWindowEnabled(h)) l.fore = WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0);
  l.colours_known = true;
}

// The focus frame goes round the whole row. Column 0's list box draws its
// left edge and its part of the top and bottom; the other columns carry
// the lines on, in step with its dots, and the last one closes the frame
// where the view ends.
void draw_focus_part(const List& l, int k, HPS hps, const RECTL& r, LONG rgb) {
  SWP at{};
  WinQueryWindowPos(l.columns[static_cast<size_t>(k)], &at);
  GpiSetColor(hps, rgb);
  // Starts on a pixel whose position in the unscrolled list is even, so the dots join up across
  // columns. A column list at 101 with xLeft 2 and no scrolling gives 103, which is odd, so
  // drawing starts at 3, list position 104.
  LONG x0 = r.xLeft + ((r.xLeft + at.x + l.xoffset) & 1);
  for (LONG x = x0; x < r.xRight; x += 2) {
    POINTL a{x, r.yTop - 1}, b{x, r.yBottom};
    GpiSetPel(hps, &a);
    GpiSetPel(hps, &b);
  }
  if (k + 1 < l.ncols()) return;
  // The column list runs on beyond the view, under the vertical bar. Its cell's right edge is
  // therefore cut to the end of the view, converted into the column's own coordinates.
  LONG right = std::min<LONG>(r.xRight, l.view - at.x) - 1;
  for (LONG y = r.yBottom + 2; y < r.yTop - 1; y += 2) {
    POINTL a{right, y};
    GpiSetPel(hps, &a);
  }
}

MRESULT draw_cell(List& l, USHORT id, OWNERITEM* oi) {
  int k = static_cast<int>(id) - MCLB_COLUMNID;
  // The column number is the list's window id less MCLB_COLUMNID. An id outside the columns, or a
  // row that is gone, gets FALSE and draws nothing.
  if (oi == nullptr || k < 0 || k >= l.ncols() || !l.rows.valid(oi->idItem)) return mr(FALSE);
  learn_colours(l);
  bool sel = l.rows.selected(oi->idItem);
  LONG fore = sel ? l.hilite_fore : l.fore;
  LONG back = sel ? l.hilite_back : l.back;
  // The colours kept in the list are RGB values, so the presentation space must be switched from
  // colour indexes before anything is drawn.
  GpiCreateLogColorTable(oi->hps, 0, LCOLF_RGB, 0, 0, nullptr);
  WinFillRect(oi->hps, &oi->rclItem, back);
  std::string_view t = l.rows.field(oi->idItem, k);
  if (!t.empty()) {
    RECTL r = oi->rclItem;
    r.xLeft += kTextInset;
    WinDrawText(oi->hps, static_cast<LONG>(t.size()), t.data(), &r, fore, back, DT_VCENTER);
  }
  // Column 0 is left out because its list box draws that part itself. With a single column it is
  // also the last one, and this call is what closes the frame on the right.
  if (oi->idItem == l.focus_row && (k > 0 || l.ncols() == 1))
    draw_focus_part(l, k, oi->hps, oi->rclItem, fore);
  // Drawn with the selection already: the list box adds nothing.
  oi->fsState = FALSE;
  oi->fsStateOld = FALSE;
  return mr(TRUE);
}

void paint(List& l) {
  RECTL upd;
  HPS hps = WinBeginPaint(l.hwnd, NULLHANDLE, &upd);
  if (hps == NULLHANDLE) return;
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL rc;
  WinQueryWindowRect(l.hwnd, &rc);
  // The class has CS_CLIPCHILDREN, so this fill and the title strip leave the child windows alone
  // and show only where no child lies, such as above the vertical bar.
  WinFillRect(hps, &rc, WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONMIDDLE, 0));
  // The title row goes on over the vertical bar.
  RECTL strip{rc.xLeft, std::max(rc.yBottom, rc.yTop - title_height(l)), rc.xRight, rc.yTop};
  LONG back =
      l.title_system ? WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONMIDDLE, 0) : l.title_back;
  WinFillRect(hps, &strip, back);
  WinEndPaint(hps);
}

// ---- Scrolling --------------------------------------------------------------------

void vscroll(List& l, MPARAM mp2) {
  LONG pos = static_cast<SHORT>(SHORT1FROMMP(mp2));
  LONG top = top_row(l);
  LONG page = page_rows(l);
  // The highest top row that still fills a page: 50 rows with 20 to a page give 30. A list that
  // fits its page gives 0 and does not scroll.
  LONG range = std::max<LONG>(0, l.rows.count() - page);
  LONG t = top;
  switch (SHORT2FROMMP(mp2)) {
    case SB_LINEUP:
      t = top - 1;
      break;
    case SB_LINEDOWN:
      t = top + 1;
      break;
    case SB_PAGEUP:
      t = top - page;
      break;
    case SB_PAGEDOWN:
      t = top + page;
      break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
      t = from_bar(pos, range);
      break;
    default:
      return;
  }
  t = std::clamp<LONG>(t, 0, range);
  set_top_all(l, t);
  // set_top_all silences the column lists' own LN_SCROLL, so the owner is told here, and only if
  // the top row really moved. A line up at the top of the list sends nothing.
  if (top_row(l) != top) notify_owner(l.hwnd, LN_SCROLL);
}

// Answers whether the view moved, so that hscroll notifies the owner only then. The offset is
// stored first because layout places the columns by it and brings the horizontal bar into line.
bool set_xoffset(List& l, LONG x) {
  LONG range = std::max<LONG>(0, total_width(l) - l.view);
  x = std::clamp<LONG>(x, 0, range);
  if (x == l.xoffset) return false;
  l.xoffset = x;
  layout(l);
  return true;
}

void hscroll(List& l, MPARAM mp2) {
  LONG pos = static_cast<SHORT>(SHORT1FROMMP(mp2));
  // A page is the view less one line, so 8 pixels of the old view stay in sight: a 300-pixel view
  // moves by 292. A very narrow view still moves by one line.
  LONG page = std::max<LONG>(kHorzLine, l.view - kHorzLine);
  LONG x = l.xoffset;
  switch (SHORT2FROMMP(mp2)) {
    case SB_LINELEFT:
      x -= kHorzLine;
      break;
    case SB_LINERIGHT:
      x += kHorzLine;
      break;
    case SB_PAGELEFT:
      x -= page;
      break;
    case SB_PAGERIGHT:
      x += page;
      break;
    case SB_SLIDERTRACK:
    case SB_SLIDERPOSITION:
      x = from_bar(pos, std::max<LONG>(0, total_width(l) - l.view));
      break;
    default:
      return;
  }
  if (set_xoffset(l, x)) notify_owner(l.hwnd, LN_SCROLL);
}

// ---- Column lists -----------------------------------------------------------------

// Row i of the columns right of column 0, where they show it.
void invalidate_row(List& l, LONG i) {
  // Counts down from the top row. LIT_NONE is negative and drops out with the rows above the top,
  // so follow_cursor may pass it without a check.
  LONG t = i - top_row(l);
  if (i < 0 || t < 0) return;
  LONG h = row_height(l);
  for (size_t k = 1; k < l.columns.size(); ++k) {
    RECTL rc;
    WinQueryWindowRect(l.columns[k], &rc);
    // One line of frame above the rows, as in every list box.
    LONG y = rc.yTop - 1 - t * h;
    // Leaves the loop for good, since layout gives all column lists the same height. As y runs
    // upwards, 0 or less means the row lies below the window. In a list 203 high with rows of 20,
    // the third visible row has y = 203 - 1 - 40 = 162 and covers 142 to 162.
    if (y <= 0) return;
    RECTL row{0, y - h, rc.xRight, y};
    WinInvalidateRect(l.columns[k], &row, FALSE);
  }
}

// Column 0 moves its cursor and gains or loses the focus on its own; the
// other columns redraw their part of the focus frame after each of its
// messages and each of the list window's.
void follow_cursor(List& l) {
  // Without this, the query below would make column_proc call follow_cursor again for its own
  // message, and so on without end. It also keeps the query from starting a flush.
  Internal in(l);
  LONG row = l.focused ? send(l.columns[0], LM_QUERYSELECTION, lp(LIT_CURSOR)) : LIT_NONE;
  if (row == l.focus_row) return;
  invalidate_row(l, l.focus_row);
  invalidate_row(l, row);
  // Set once both the old and the new row are invalidated. draw_cell compares against it, so the
  // repaint removes the frame from one row and draws it on the other. Without the focus it is
  // LIT_NONE, and no row matches.
  l.focus_row = row;
}

MRESULT pass_to_listbox(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP base = g_listbox_proc.load();
  return base != nullptr ? base(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MPARAM map_point(HWND from, HWND to, MPARAM mp) {
  // Mouse positions are signed 16-bit values. The casts through SHORT keep a point left of or
  // below the window negative and stop it from becoming a large positive one.
  POINTL p{static_cast<SHORT>(SHORT1FROMMP(mp)), static_cast<SHORT>(SHORT2FROMMP(mp))};
  WinMapWindowPoints(from, to, &p, 1);
  return MPFROM2SHORT(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
}

// The subclass of every column list.
MRESULT EXPENTRY column_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND lw = WinQueryWindow(hwnd, QW_PARENT);
  List* l = list_of(lw);
  // Until every part of the list is made, the column lists are on their own.
  if (l == nullptr || !l->ready) return pass_to_listbox(hwnd, msg, mp1, mp2);
  // Messages from outside must find items that match the rows. The kit's own messages skip this,
  // because flush and the insertions send them while the two are still being brought level.
  if (l->internal == 0) flush(*l);
  int k = static_cast<int>(WinQueryWindowUShort(hwnd, QWS_ID)) - MCLB_COLUMNID;
  switch (msg) {
    case WM_BEGINDRAG:
    case WM_ENDDRAG:
      return WinSendMsg(lw, msg, map_point(hwnd, lw, mp1), mp2);
    case WM_CONTEXTMENU:
      // From the keyboard it carries no position.
      return WinSendMsg(lw, msg, SHORT2FROMMP(mp2) == 0 ? map_point(hwnd, lw, mp1) : mp1, mp2);
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON1UP:
    case WM_MOUSEMOVE:
      if (k > 0) {
        // Column 0 selects for the whole row; its rows lie at the same heights.
        MPARAM at = MPFROM2SHORT(static_cast<USHORT>(kFrameLeft), SHORT2FROMMP(mp1));
        // Sent to the window and not to the list box procedure, so it passes through column_proc
        // again as column 0, which also updates the focus frame afterwards.
        return WinSendMsg(l->columns[0], msg, at, mp2);
      }
      break;
    case WM_CHAR:
      if (k > 0) return WinSendMsg(l->columns[0], msg, mp1, mp2);
      break;
    case LM_SEARCHSTRING:
      return search_rows(*l, k, mp1, mp2);
    case WM_PRESPARAMCHANGED: {
      MRESULT r = pass_to_listbox(hwnd, msg, mp1, mp2);
      // The list box may have set off messages that destroyed the list window, so the List is
      // looked up again before it is touched.
      if ((l = list_of(lw)) == nullptr) return r;
      l->colours_known = false;
      if (k == 0) {
        l->row_h = 0;
        update_vbar(*l);
      }
      return r;
    }
    default:
      break;
  }
  // Noted before the internal check, so no focus change is missed, and before follow_cursor runs
  // below, which decides from this flag whether a frame shows.
  if (k == 0 && msg == WM_SETFOCUS) l->focused = LONGFROMMP(mp2) != 0;
  if (k != 0 || l->internal > 0) return pass_to_listbox(hwnd, msg, mp1, mp2);
  MRESULT r = pass_to_listbox(hwnd, msg, mp1, mp2);
  // Painting moves no cursor, so WM_PAINT needs no check. For the rest the List is looked up
  // again, because the list box may have notified an owner that closed the window.
  if (msg != WM_PAINT && msg != WM_DESTROY && (l = list_of(lw)) != nullptr && l->ready)
    follow_cursor(*l);
  return r;
}

MRESULT column_note(List& l, MPARAM mp1, MPARAM mp2) {
  int k = static_cast<int>(SHORT1FROMMP(mp1)) - MCLB_COLUMNID;
  USHORT code = SHORT2FROMMP(mp1);
  // Both the id and the handle must match, so a notification from another child window, or a
  // made-up one, is ignored.
  if (k < 0 || k >= l.ncols() || HWNDFROMMP(mp2) != l.columns[static_cast<size_t>(k)]) return mr(0);
  if (l.internal > 0) return mr(0);
  HWND hwnd = l.hwnd;
  switch (code) {
    case LN_SELECT:
      if (k == 0) take_selection(l);
      break;
    case LN_SCROLL: {
      // A column list tells of every move of its top row, whatever made it
      // (keys, typing, a drag past its edge, a resize): the others follow
      // before the owner hears.
      LONG t = std::max<LONG>(0, send(l.columns[static_cast<size_t>(k)], LM_QUERYTOPINDEX));
      // This includes the column that reported the move. set_top_all silences the others' answers,
      // which would otherwise come back here as further LN_SCROLL codes.
      set_top_all(l, t);
      break;
    }
    default:
      break;
  }
  // Comes last, when rows and columns agree, because the owner may query the list from within this
  // call. Codes without a case of their own are passed on unchanged.
  notify_owner(hwnd, code);
  return mr(0);
}

// ---- Creation ---------------------------------------------------------------------

bool usable(const MCLBINFO* info) {
  return info != nullptr && info->cb == MCLBINFO_SIZE && info->cColumns > 0 &&
         info->cColumns <= kMaxColumns && info->pszTitles != nullptr && info->pszTitles[0] != 0;
}

std::string font_name(const CHAR (&f)[36]) {
  // A name that fills all 36 characters has no closing zero, so the length is bounded by the
  // field.
  return std::string(f, strnlen(f, sizeof f));
}

void set_font(HWND hwnd, const std::string& name) {
  if (!name.empty())
    WinSetPresParam(hwnd, PP_FONTNAMESIZE, static_cast<ULONG>(name.size() + 1),
                    const_cast<char*>(name.c_str()));
}

// Children start with no size; layout gives them their places. The list window is also their
// owner, which is what brings their WM_CONTROL and WM_DRAWITEM messages to handle.
HWND make_child(HWND parent, PCSZ cls, PCSZ text, ULONG style, ULONG id) {
  return WinCreateWindow(parent, cls, text, WS_VISIBLE | style, 0, 0, 0, 0, parent, HWND_TOP, id,
                         nullptr, nullptr);
}

// The order of creation sets what covers what, since each child goes in at HWND_TOP: a column list
// covers the spare right edge of the one before, then come titles, separators and bars. layout
// moves and sizes without changing that order. On failure the parts made so far stay in the List
// until WM_DESTROY.
bool make_children(List& l, const MCLBINFO& info, ULONG style) {
  HWND hwnd = l.hwnd;
  int n = l.ncols();
  std::string titles = l.rows.normalize(info.pszTitles);
  ULONG sel = (style & MCLBS_EXTENDEDSEL) ? LS_MULTIPLESEL | LS_EXTENDEDSEL
                                          : style & (LS_MULTIPLESEL | LS_EXTENDEDSEL);
  for (int k = 0; k < n; ++k) {
    HWND c = make_child(hwnd, WC_LISTBOX, "", LS_OWNERDRAW | LS_NOADJUSTPOS | sel,
                        static_cast<ULONG>(MCLB_COLUMNID + k));
    if (c == NULLHANDLE) return false;
    PFNWP old = WinSubclassWindow(c, column_proc);
    PFNWP none = nullptr;
    // Only the first exchange finds null and stores. Later ones change nothing, as all column
    // lists are of the same class and have the same procedure.
    g_listbox_proc.compare_exchange_strong(none, old);
    l.columns.push_back(c);
  }
  std::string title_font = font_name(info.szTitleFont);
  size_t at = 0;
  for (int k = 0; k < n; ++k) {
    // Cuts the titles at the separators: "Name|Size" with '|' gives "Name" from 0 to 4, then
    // "Size" from 5. substr throws if `at` lies past the end, so this relies on normalize leaving
    // a separator between every two columns.
    size_t end = std::min(titles.find(l.rows.separator(), at), titles.size());
    std::string text = titles.substr(at, end - at);
    at = end + 1;
    HWND t = make_child(hwnd, WC_MCLBCOLUMN, text.c_str(), 0, kTitleIdBase + static_cast<ULONG>(k));
    if (t == NULLHANDLE) return false;
    set_font(t, title_font);
    l.titles.push_back(t);
  }
  // With a horizontal bar each column has a width of its own, so the last one also gets a
  // separator to drag. Without it the last edge is fixed at the end of the view: three columns
  // then have two separators.
  int nseps = (style & LS_HORZSCROLL) ? n : n - 1;
  for (int k = 0; k < nseps; ++k) {
    HWND s = make_child(hwnd, WC_MCLBSEPARATOR, nullptr, 0, kSepIdBase + static_cast<ULONG>(k));
    if (s == NULLHANDLE) return false;
    l.seps.push_back(s);
  }
  l.vbar = make_child(hwnd, WC_SCROLLBAR, nullptr, SBS_VERT, kVertBarId);
  if (l.vbar == NULLHANDLE) return false;
  if (style & LS_HORZSCROLL) {
    l.hbar = make_child(hwnd, WC_SCROLLBAR, nullptr, SBS_HORZ, kHorzBarId);
    if (l.hbar == NULLHANDLE) return false;
  }
  return true;
}

MRESULT create(HWND hwnd, const MCLBINFO* info, const CREATESTRUCT* cs) {
  // TRUE as the answer to WM_CREATE stops the creation of the window.
  if (!usable(info) || cs == nullptr) return mr(TRUE);
  auto owned = std::make_unique<List>(info->cColumns, static_cast<char>(info->chSeparator));
  List& l = *owned;
  l.hwnd = hwnd;
  WinSetWindowPtr(hwnd, 0, owned.release());  // WM_DESTROY frees it, also when this fails

  // Equal background and foreground would be unreadable, so they mean that no colours were given,
  // as with a zeroed structure. The system colours then stay in use.
  if (info->clrTitleBack != info->clrTitleFore) {
    l.title_system = false;
    l.title_back = static_cast<LONG>(info->clrTitleBack & 0xFFFFFF);
    l.title_fore = static_cast<LONG>(info->clrTitleFore & 0xFFFFFF);
  }
  if (info->clrListBack != info->clrListFore) {
    ULONG back = info->clrListBack & 0xFFFFFF, fore = info->clrListFore & 0xFFFFFF;
    WinSetPresParam(hwnd, PP_BACKGROUNDCOLOR, sizeof back, &back);
    WinSetPresParam(hwnd, PP_FOREGROUNDCOLOR, sizeof fore, &fore);
  }
  set_font(hwnd, font_name(info->szListFont));

  double sum = 0;
  for (int k = 0; k < l.ncols(); ++k) {
    // Only the proportions count. Widths 100, 200 and 100 become shares 0.25, 0.5 and 0.25;
    // without a width table every column weighs the same.
    double w = info->pulWidths != nullptr ? info->pulWidths[k] : 100.0;
    l.share.push_back(w);
    sum += w;
  }
  // A table of zeros would divide by zero, so it too gives equal shares.
  std::transform(l.share.begin(), l.share.end(), l.share.begin(),
                 [&](double s) { return sum > 0 ? s / sum : 1.0 / l.ncols(); });

  // Set last. Until then handle and column_proc leave messages to the default procedures, because
  // creating the children already sends messages while the vectors of handles are incomplete.
  l.ready = make_children(l, *info, cs->flStyle);
  return mr(l.ready ? FALSE : TRUE);
}

// ---- The window procedure ---------------------------------------------------------

MRESULT handle(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_CREATE)
    return create(hwnd, static_cast<const MCLBINFO*>(mp1), static_cast<const CREATESTRUCT*>(mp2));
  List* l = list_of(hwnd);
  if (l == nullptr || !l->ready) {
    // A creation that failed after the List was stored ends here, and this is where its List is
    // freed.
    if (msg == WM_DESTROY && l != nullptr) {
      WinSetWindowPtr(hwnd, 0, nullptr);
      delete l;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
  // Runs before the dispatch, so every case below except those named in keeps_waiting may take it
  // that row numbers and list box item numbers agree.
  if (!keeps_waiting(msg, mp1)) flush(*l);
  auto index = [](MPARAM mp) { return static_cast<LONG>(LONGFROMMP(mp)); };
  switch (msg) {
    case WM_DESTROY:
      // The pointer goes first, so list_of answers null from here on and messages still to come do
      // not reach the freed List.
      WinSetWindowPtr(hwnd, 0, nullptr);
      delete l;
      return nullptr;

    // ---- Rows ----
    case LM_QUERYITEMCOUNT:
      return mr(l->rows.count());
    case LM_INSERTITEM:
      return insert_row(*l, index(mp1), static_cast<const char*>(mp2));
    case LM_INSERTMULTITEMS: {
      const auto* info = static_cast<const LBOXINFO*>(mp1);
      if (info == nullptr) return mr(0);
      return MRFROMLONG(insert_rows(*l, info->lItemIndex, static_cast<const char* const*>(mp2),
                                    info->ulItemCount));
    }
    case LM_DELETEITEM:
      return delete_row(*l, index(mp1));
    case LM_DELETEALL:
      delete_all(*l);
      return mr(TRUE);
    case LM_SETITEMTEXT: {
      LONG i = index(mp1);
      if (!l->rows.valid(i)) return mr(FALSE);
      try {
        l->rows.set_text(i, mp2 != nullptr ? static_cast<const char*>(mp2) : "");
      } catch (const std::bad_alloc&) {
        return mr(FALSE);
      }
      // A new text can change any field, so column 0 is redrawn as well.
      invalidate_columns(*l, 0);
      return mr(TRUE);
    }
    case LM_QUERYITEMTEXTLENGTH: {
      LONG i = index(mp1);
      return mr(l->rows.valid(i) ? static_cast<LONG>(l->rows.text(i).size()) : LIT_ERROR);
    }
    case LM_QUERYITEMTEXT:
      return query_text(*l, mp1, mp2);
    case LM_SETITEMHANDLE: {
      LONG i = index(mp1);
      if (!l->rows.valid(i)) return mr(FALSE);
      l->rows.set_handle(i, LONGFROMMP(mp2));
      return mr(TRUE);
    }
    case LM_QUERYITEMHANDLE: {
      LONG i = index(mp1);
      return MRFROMLONG(l->rows.valid(i) ? l->rows.handle(i) : 0);
    }
    case LM_SEARCHSTRING:
      return search_rows(*l, 0, mp1, mp2);

    // ---- Selection ----
    case LM_SELECTITEM:
      return select_item(*l, index(mp1), LONGFROMMP(mp2) != 0);
    case LM_QUERYSELECTION: {
      LONG after = index(mp1);
      if (after == LIT_CURSOR) return WinSendMsg(l->columns[0], msg, mp1, mp2);
      // A starting row that is not valid ends a caller's selection walk at once instead of
      // failing.
      if (after != LIT_FIRST && !l->rows.valid(after)) return mr(LIT_NONE);
      return mr(l->rows.next_selected(after));
    }

    // ---- Scrolling and measures ----
    case LM_SETTOPINDEX: {
      LONG i = index(mp1);
      if (!l->rows.valid(i)) return mr(FALSE);
      LONG before = top_row(*l);
      set_top_all(*l, i);
      if (top_row(*l) != before) notify_owner(hwnd, LN_SCROLL);
      return mr(TRUE);
    }
    case LM_QUERYTOPINDEX:
      return WinSendMsg(l->columns[0], msg, mp1, mp2);
    case LM_SETITEMHEIGHT: {
      LONG h = index(mp1);
      if (h < 1 || h > 0x7FFF) return mr(FALSE);
      l->fixed_h = h;
      {
        Internal in(*l);
        // All columns need the same row height, since mouse input over one is handed to column 0
        // at the same y position.
        for (HWND c : l->columns) send(c, LM_SETITEMHEIGHT, lp(h));
      }
      update_vbar(*l);
      return mr(TRUE);
    }
    case WM_VSCROLL:
      if (SHORT1FROMMP(mp1) == kVertBarId) vscroll(*l, mp2);
      return nullptr;
    case WM_HSCROLL:
      if (SHORT1FROMMP(mp1) == kHorzBarId) hscroll(*l, mp2);
      return nullptr;

    // ---- Columns ----
    case MCLBM_QUERYCOLUMNCOUNT:
      return mr(l->ncols());
    case MCLBM_QUERYCOLUMNWIDTH: {
      LONG k = index(mp1);
      if (k < 0 || k >= l->ncols()) return mr(0);
      return mr(column_width(*l, k));
    }
    case MCLBM_SETCOLUMNWIDTH: {
      LONG k = index(mp1), w = index(mp2);
      if (k < 0 || k >= l->ncols() || w < 1) return mr(FALSE);
      set_column_width(*l, k, w);
      // TRUE means that the column now has the width asked for, including when it had it already.
      // A width that was limited by the neighbour or by the allowed range gives FALSE.
      return mr(column_width(*l, k) == w ? TRUE : FALSE);
    }
    case MCLBM_QUERYCOLUMNLIST: {
      LONG k = index(mp1);
      return MRFROMLONG(k >= 0 && k < l->ncols() ? l->columns[static_cast<size_t>(k)] : 0);
    }

    // ---- From the column lists ----
    case WM_CONTROL:
      return column_note(*l, mp1, mp2);
    case WM_MEASUREITEM:
      return mr(l->fixed_h);
    case WM_DRAWITEM:
      return draw_cell(*l, SHORT1FROMMP(mp1), static_cast<OWNERITEM*>(mp2));
    case WM_CONTROLPOINTER: {
      HWND owner = WinQueryWindow(hwnd, QW_OWNER);
      // With no owner to ask, the pointer offered in mp2 is used unchanged.
      if (owner == NULLHANDLE) return mp2;
      return WinSendMsg(owner, WM_CONTROLPOINTER, MPFROMSHORT(WinQueryWindowUShort(hwnd, QWS_ID)),
                        mp2);
    }

    // ---- Window ----
    case WM_SIZE:
      layout(*l);
      return nullptr;
    case WM_PAINT:
      paint(*l);
      return nullptr;
    case WM_PRESPARAMCHANGED:
      l->colours_known = false;
      // A new font changes both measures. Setting them to 0 makes row_height and title_height
      // measure again, which layout then does. An mp1 of 0 names no single parameter and is
      // treated as a possible font change.
      if (LONGFROMMP(mp1) == PP_FONTNAMESIZE || LONGFROMMP(mp1) == 0) {
        l->row_h = 0;
        l->title_h = 0;
        layout(*l);
      }
      WinInvalidateRect(hwnd, nullptr, TRUE);
      return nullptr;
    case WM_ENABLE:
      l->colours_known = false;
      WinInvalidateRect(hwnd, nullptr, TRUE);
      return nullptr;
    case WM_SETFOCUS:
      // The list window does not keep the focus itself: column 0 handles the keyboard for the
      // whole list.
      if (LONGFROMMP(mp2) != 0) WinSetFocus(HWND_DESKTOP, l->columns[0]);
      return nullptr;
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Any message may have moved column 0's cursor, so the focus frame is checked after each one. The
// List is looked up only after handle returns, as the message may have ended it.
MRESULT EXPENTRY list_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  MRESULT r = handle(hwnd, msg, mp1, mp2);
  if (msg != WM_PAINT && msg != WM_DESTROY)
    if (List* l = list_of(hwnd); l != nullptr && l->ready) follow_cursor(*l);
  return r;
}

bool register_classes(HAB hab) {
  return WinRegisterClass(hab, WC_MCLB, list_proc, CS_PUBLIC | CS_CLIPCHILDREN, 4) &&
         register_title_class(hab) && register_separator_class(hab);
}

}  // namespace

// Null before create has stored the List and again once WM_DESTROY has begun, so callers have to
// check the result.
List* list_of(HWND hwnd) {
  return static_cast<List*>(WinQueryWindowPtr(hwnd, 0));
}

LONG column_width(const List& l, int k) {
  return widths(l)[static_cast<size_t>(k)];
}

bool set_column_width(List& l, int k, LONG w) {
  // Shares are fractions of the view, so without a view there is nothing to divide by.
  if (l.view <= 0) return false;
  std::vector<LONG> cur = widths(l);
  auto kk = static_cast<size_t>(k);
  w = std::clamp<LONG>(w, 1, kMaxColumnWidth);
  // With a horizontal bar only this column changes, and the total may grow past the view. Without
  // one the total must stay, so a neighbour gives or takes the difference.
  if (l.hbar != NULLHANDLE) {
    if (cur[kk] == w) return false;
    cur[kk] = w;
  } else {
    if (cur.size() < 2) return false;
    // The neighbour is the column on the right, or the one on the left for the last column.
    // Columns of 100 and 60 with 120 asked for become 120 and 40, if 40 is not below the minimum.
    size_t nb = kk + 1 < cur.size() ? kk + 1 : kk - 1;
    LONG pair = cur[kk] + cur[nb];
    // Half the pair limits the minimum, because std::clamp needs its lower bound no higher than
    // its upper one. Two very narrow columns could otherwise be unable to hold two full minimums.
    LONG least = std::min(kMinColumnWidth, pair / 2);
    w = std::clamp(w, least, pair - least);
    if (cur[kk] == w) return false;
    cur[nb] = pair - w;
    cur[kk] = w;
  }
  // All shares are written anew from pixel widths, so columns that were not touched keep their
  // pixels. With a horizontal bar the shares may add up to more than 1.
  for (size_t j = 0; j < cur.size(); ++j)
    l.share[j] = static_cast<double>(cur[j]) / static_cast<double>(l.view);
  layout(l);
  return true;
}

void layout(List& l) {
  RECTL rc;
  WinQueryWindowRect(l.hwnd, &rc);
  LONG bar_w = WinQuerySysValue(HWND_DESKTOP, SV_CXVSCROLL);
  LONG bar_h = l.hbar != NULLHANDLE ? WinQuerySysValue(HWND_DESKTOP, SV_CYHSCROLL) : 0;
  // Window coordinates start at the bottom: the horizontal bar lies lowest, then the lists, then
  // the titles. When height runs short the titles take what there is first and the lists shrink to
  // nothing, never below 0.
  LONG room = std::max<LONG>(0, rc.yTop - bar_h);
  LONG th = std::min(title_height(l), room);
  LONG list_h = room - th;
  LONG title_y = bar_h + list_h;
  // The view keeps its width while it is too narrow to show anything, so
  // the columns keep theirs.
  LONG view = std::max<LONG>(0, rc.xRight - bar_w);
  if (view > 0) l.view = view;
  std::vector<LONG> w = widths(l);
  LONG total = std::accumulate(w.begin(), w.end(), LONG{0});
  l.xoffset =
      l.hbar != NULLHANDLE ? std::clamp<LONG>(l.xoffset, 0, std::max<LONG>(0, total - view)) : 0;
  LONG x = -l.xoffset;
  ULONG fl = SWP_MOVE | SWP_SIZE;
  for (size_t k = 0; k < w.size(); ++k) {
    // The last column reaches the bar, however narrow the columns are.
    LONG shown = k + 1 == w.size() ? std::max(w[k], view - x) : w[k];
    // Widened so that exactly `shown` pixels of the rows lie in the column. At x 0 with 100 shown
    // and a bar of 16, the list box starts at -2 and is 120 wide: 2 of frame, 100 of rows, 2 of
    // frame and 16 of its own bar.
    WinSetWindowPos(l.columns[k], 0, x - kFrameLeft, bar_h,
                    shown + kFrameLeft + kFrameRight + bar_w, list_h, fl);
    WinSetWindowPos(l.titles[k], 0, x, title_y, shown, th, fl);
    x += w[k];
    if (k < l.seps.size())
      WinSetWindowPos(l.seps[k], 0, x - kSeparatorWidth / 2, bar_h, kSeparatorWidth, list_h + th,
                      fl);
  }
  WinSetWindowPos(l.vbar, 0, view, bar_h, bar_w, list_h, fl);
  if (l.hbar != NULLHANDLE) WinSetWindowPos(l.hbar, 0, 0, 0, view, bar_h, fl);
  // Only after the moves, because page_rows reads the new height of column 0.
  update_vbar(l);
  update_hbar(l);
  WinInvalidateRect(l.hwnd, nullptr, FALSE);
}

// Reports under the list window's own id and handle, so the owner sees one control and not its
// columns. The message is sent, not posted, and the owner may destroy the list before it returns:
// the callers here therefore touch no List afterwards.
void notify_owner(HWND list, USHORT code) {
  HWND owner = WinQueryWindow(list, QW_OWNER);
  if (owner == NULLHANDLE) return;
  WinSendMsg(owner, WM_CONTROL, MPFROM2SHORT(WinQueryWindowUShort(list, QWS_ID), code),
             MPFROMHWND(list));
}

}  // namespace pm::mclb

HWND MCLBCreateWindow(HWND hwndParent, HWND hwndOwner, ULONG flStyle, LONG x, LONG y, LONG cx,
                      LONG cy, HWND hwndInsertBehind, USHORT id, const MCLBINFO* pInfo) {
  if (pInfo == nullptr || pInfo->cb != MCLBINFO_SIZE || pInfo->cColumns == 0 ||
      pInfo->pszTitles == nullptr || pInfo->pszTitles[0] == 0)
    return NULLHANDLE;
  // The kit registers its classes itself, at the first creation that can.
  static std::atomic<bool> registered{false};
  static std::mutex lock;
  // The first test avoids the lock once the classes exist. The second, under the lock, keeps two
  // threads from registering them twice. After a failure the flag stays false, so the next
  // creation tries again.
  if (!registered.load()) {
    std::lock_guard lk(lock);
    if (!registered.load() && pm::mclb::register_classes(WinQueryAnchorBlock(hwndParent)))
      registered.store(true);
  }
  // The creation data given here reaches create as mp1 of WM_CREATE, where usable checks it again,
  // with the upper limit on columns as well.
  return WinCreateWindow(hwndParent, WC_MCLB, "", flStyle, x, y, cx, cy, hwndOwner,
                         hwndInsertBehind, id, const_cast<MCLBINFO*>(pInfo), nullptr);
}
