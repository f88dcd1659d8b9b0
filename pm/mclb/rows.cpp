/*
 * Keeps the rows in one vector and translates between two numberings: the live index callers pass
 * and the position in rows_. While dead_ is 0 the two are equal and tree_ is not consulted; the
 * first erase builds the tree, later ones adjust it, and compact() drops it. Selection scans start
 * at first_sel_, a lower bound that may lag behind the first selected row.
 */
#include "mclb/rows.h"

#include <algorithm>

#include "pm/ctl_listbox.h"

namespace pm::mclb {
namespace {

unsigned char fold(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

int compare_folded(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

// With three columns and '|' as separator, "a|b" becomes "a|b|" and "a|b|c|d" becomes "a|b|c".
std::string Rows::normalize(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + static_cast<size_t>(columns_));
  size_t at = 0;
  for (int k = 0; k < columns_; ++k) {
    if (k > 0) out.push_back(sep_);
    if (at > text.size()) continue;  // past the last field: empty
    size_t end = text.find(sep_, at);
    if (end == std::string_view::npos) end = text.size();
    out.append(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

std::string_view Rows::field(LONG i, int column) const {
  std::string_view t = text(i);
  size_t at = 0;
  for (int k = 0; k < column; ++k) {
    size_t end = t.find(sep_, at);
    if (end == std::string_view::npos) return {};
    at = end + 1;
  }
  size_t end = t.find(sep_, at);
  return t.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

// ---- Live rows while dead ones wait -------------------------------------------

void Rows::build_tree() {
  size_t n = rows_.size();
  tree_.assign(n + 1, 0);
  for (size_t i = 1; i <= n; ++i) {
    tree_[i] += rows_[i - 1].dead ? 0 : 1;
    // i & (~i + 1) is the lowest set bit of i; adding it gives the next node that covers i, so
    // node 6 passes its finished sum to node 8.
    size_t j = i + (i & (~i + 1));
    if (j <= n) tree_[j] += tree_[i];
  }
}

void Rows::tree_add(size_t p, int delta) {
  for (size_t i = p + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

// Counts the live rows in [0, p). For a dead p that is the index of the next live row, which
// compact() relies on to carry first_sel_ over.
LONG Rows::logical(size_t p) const {
  if (dead_ == 0) return static_cast<LONG>(p);
  LONG sum = 0;
  for (size_t i = p; i > 0; i -= i & (~i + 1)) sum += tree_[i];
  return sum;
}

size_t Rows::phys(LONG i) const {
  if (dead_ == 0) return static_cast<size_t>(i);
  // The smallest p with i + 1 live rows in [0, p].
  size_t n = tree_.size() - 1;
  size_t step = 1;
  while (step * 2 <= n) step *= 2;
  // With five rows and position 1 dead, live row 1 starts with left = 2: node 4 holds 3 and is not
  // taken, node 2 holds 1 and is, node 3 holds 1, not below the remaining 1, so the answer is
  // position 2.
  size_t pos = 0;
  LONG left = i + 1;
  for (; step > 0; step /= 2) {
    if (pos + step <= n && tree_[pos + step] < left) {
      pos += step;
      left -= tree_[pos];
    }
  }
  return pos;
}

// ---- Changes ---------------------------------------------------------------------

void Rows::insert(LONG at, std::string_view text) {
  if (dead_ > 0) compact();
  std::string t = normalize(text);
  // first_sel_ needs no change: the new row is unselected and existing ones only move to higher
  // positions, so the bound still holds.
  rows_.insert(rows_.begin() + at, Row{std::move(t)});
}

LONG Rows::sorted_position(std::string_view text, bool descending) {
  // Dead rows have empty text, which would break the order the binary search needs. The live rows
  // must already be sorted in the direction asked for.
  if (dead_ > 0) compact();
  std::string t = normalize(text);
  auto it =
      std::upper_bound(rows_.begin(), rows_.end(), t, [&](const std::string& a, const Row& r) {
        int c = compare_folded(a, r.text);
        return descending ? c > 0 : c < 0;
      });
  return static_cast<LONG>(it - rows_.begin());
}

void Rows::erase(LONG i) {
  size_t p = phys(i);
  // The tree has to count this row as live first; built after the marking, it would lose the row
  // twice through tree_add.
  if (dead_ == 0) build_tree();
  Row& r = rows_[p];
  if (r.selected) --selected_;
  r.selected = false;
  r.dead = true;
  r.text = std::string();
  tree_add(p, -1);
  ++dead_;
}

void Rows::clear() {
  rows_.clear();
  rows_.shrink_to_fit();
  tree_.clear();
  dead_ = 0;
  selected_ = 0;
  first_sel_ = 0;
}

std::vector<LONG> Rows::compact() {
  std::vector<LONG> gone;
  if (dead_ == 0) return gone;
  gone.reserve(static_cast<size_t>(dead_));
  size_t first = static_cast<size_t>(logical(first_sel_));
  size_t out = 0;
  for (size_t p = 0; p < rows_.size(); ++p) {
    if (rows_[p].dead) {
      gone.push_back(static_cast<LONG>(p));
      continue;
    }
    if (out != p) rows_[out] = std::move(rows_[p]);
    ++out;
  }
  rows_.resize(out);
  tree_.clear();
  tree_.shrink_to_fit();
  dead_ = 0;
  first_sel_ = selected_ > 0 ? first : 0;
  return gone;
}

// ---- Selection ---------------------------------------------------------------------

void Rows::set_selected(LONG i, bool on) {
  size_t p = phys(i);
  Row& r = rows_[p];
  if (r.selected == on) return;
  r.selected = on;
  selected_ += on ? 1 : -1;
  // A count of 1 means this is the only selected row, so the bound may also move up to it.
  if (on && (selected_ == 1 || p < first_sel_)) first_sel_ = p;
}

void Rows::clear_selection() {
  for (size_t p = first_sel_; p < rows_.size() && selected_ > 0; ++p) {
    if (rows_[p].selected) {
      rows_[p].selected = false;
      --selected_;
    }
  }
  selected_ = 0;
  first_sel_ = 0;
}

LONG Rows::next_selected(LONG after) {
  if (selected_ == 0) return LIT_NONE;
  size_t from = after == LIT_FIRST ? first_sel_ : std::max(phys(after) + 1, first_sel_);
  for (size_t p = from; p < rows_.size(); ++p) {
    if (!rows_[p].selected) continue;
    // Remembering the hit lets a loop that keeps erasing the first selected row resume here, not
    // at a stale lower bound.
    if (after == LIT_FIRST) first_sel_ = p;
    return logical(p);
  }
  return LIT_NONE;
}

bool Rows::assign_selection(const std::vector<LONG>& now) {
  std::vector<LONG> old;
  old.reserve(static_cast<size_t>(selected_));
  for (LONG i = next_selected(LIT_FIRST); i != LIT_NONE; i = next_selected(i)) old.push_back(i);
  if (old == now) return false;
  clear_selection();
  for (LONG i : now)
    if (valid(i)) set_selected(i, true);
  return true;
}

}  // namespace pm::mclb
