// What the list window (MCLBCls), its column titles (MCLBFrm) and its
// separators (MCLBSep) share inside the kit.
#pragma once

#include <string>
#include <vector>

#include "mclb/rows.h"
#include "pm/os2def.h"

namespace pm::mclb {

constexpr LONG kSeparatorWidth = 4;
constexpr LONG kMinColumnWidth = 8;
// Mouse positions are 16-bit: no column may be wider than they reach.
constexpr LONG kMaxColumnWidth = 32000;
constexpr ULONG kTitleIdBase = 0x1000;  // title k has the id kTitleIdBase + k
constexpr ULONG kSepIdBase = 0x2000;    // separator k, right of column k

struct List {
  HWND hwnd = 0;
  bool ready = false;  // every part made
  Rows rows;
  std::vector<HWND> columns;  // the column lists, ids 1..n
  std::vector<HWND> titles;   // MCLBFrm, one above each column
  std::vector<HWND> seps;     // MCLBSep after column k
  HWND vbar = 0, hbar = 0;
  std::vector<double> share;  // each column's width as a share of the view width
  LONG view = 0;              // pixels the columns share (the list's width less the bar)
  LONG xoffset = 0;           // horizontal scroll, pixels
  LONG title_h = 0;           // 0 until measured
  LONG row_h = 0;             // 0 until measured
  LONG fixed_h = 0;           // LM_SETITEMHEIGHT
  bool title_system = true;   // the titles take the system colours
  LONG title_back = 0, title_fore = 0;
  // >0 while the kit itself talks to its column lists: their notifications
  // and the flush of waiting deletions are the kit's business then.
  int internal = 0;
  // A separator being dragged: which, where the drag began (list window
  // coordinates), the column's width and all shares then.
  int drag_sep = -1;
  LONG drag_x = 0, drag_w = 0;
  std::vector<double> drag_share;
  // The row with the focus frame (column 0's cursor while column 0 has the
  // focus), which every column draws its part of; LIT_NONE for none.
  bool focused = false;
  LONG focus_row = -1;
  bool colours_known = false;
  LONG fore = 0, back = 0, hilite_fore = 0, hilite_back = 0;

  List(int n, char sep) : rows(n, sep) {}
  int ncols() const { return rows.columns(); }
};

List* list_of(HWND hwnd);

// Pixel width of column k.
LONG column_width(const List& l, int k);
// Gives column k the width w, taking it from its right neighbour unless the
// list scrolls horizontally; returns whether a width changed.
bool set_column_width(List& l, int k, LONG w);
void layout(List& l);
void notify_owner(HWND list, USHORT code);

bool register_title_class(HAB hab);
bool register_separator_class(HAB hab);

}  // namespace pm::mclb
