// The rows of a multi-column list: each row's fields joined by the
// separator, its item handle and whether it is selected.
//
// A deleted row stays in place, marked dead, until compact(): a program
// that removes its selected rows one at a time then pays one pass over the
// rows, not one shift of every row below per removal. While dead rows wait,
// a row's index counts live rows only, through a Fenwick tree of live rows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pm/os2def.h"

namespace pm::mclb {

class Rows {
 public:
  Rows(int columns, char separator) : columns_(columns), sep_(separator) {}

  int columns() const { return columns_; }
  char separator() const { return sep_; }

  // The row text as the list keeps it: exactly one field per column joined
  // by the separator; missing fields are empty, fields past the last column
  // are dropped.
  std::string normalize(std::string_view text) const;

  LONG count() const { return static_cast<LONG>(rows_.size()) - dead_; }
  bool valid(LONG i) const { return i >= 0 && i < count(); }
  LONG pending() const { return dead_; }

  // Inserts at 0..count() (compacting first if rows wait). Throws
  // std::bad_alloc when memory runs out, leaving the rows unchanged.
  void insert(LONG at, std::string_view text);
  // Where a sorted insert of text goes, ignoring ASCII case; equal texts keep
  // their arrival order.
  LONG sorted_position(std::string_view text, bool descending);
  void erase(LONG i);  // marks row i dead
  void clear();
  // Removes the dead rows; returns their former indices, ascending.
  std::vector<LONG> compact();

  const std::string& text(LONG i) const { return rows_[phys(i)].text; }
  void set_text(LONG i, std::string_view text) { rows_[phys(i)].text = normalize(text); }
  std::string_view field(LONG i, int column) const;
  ULONG handle(LONG i) const { return rows_[phys(i)].handle; }
  void set_handle(LONG i, ULONG h) { rows_[phys(i)].handle = h; }

  bool selected(LONG i) const { return rows_[phys(i)].selected; }
  LONG selected_count() const { return selected_; }
  void set_selected(LONG i, bool on);
  void clear_selection();
  // The first selected row after `after` (LIT_FIRST: from the start), or LIT_NONE.
  LONG next_selected(LONG after);
  // Makes exactly the rows in `now` (ascending) selected; returns whether
  // anything changed.
  bool assign_selection(const std::vector<LONG>& now);

 private:
  struct Row {
    std::string text;
    ULONG handle = 0;
    bool selected = false;
    bool dead = false;
  };

  size_t phys(LONG i) const;  // index into rows_ of live row i
  LONG logical(size_t p) const;
  void build_tree();
  void tree_add(size_t p, int delta);

  int columns_;
  char sep_;
  std::vector<Row> rows_;
  LONG dead_ = 0;
  LONG selected_ = 0;       // live selected rows
  size_t first_sel_ = 0;    // no live row before this index of rows_ is selected
  std::vector<LONG> tree_;  // Fenwick tree of live rows, only while rows are dead
};

}  // namespace pm::mclb
