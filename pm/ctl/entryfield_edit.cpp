/*
 * Edits one line of UTF-8 text by byte offset, and works out how far a field scrolls and which
 * position a point hits. Typing, deleting and pasting change the text through Model::replace,
 * which checks read-only, then the limit, and afterwards rebuilds stops_ and places the caret.
 * stops_ has to match text_ at all times, since snap, next and prev walk it to keep caret and
 * anchor between characters. The layout functions at the end hold no state and take widths and
 * stops from the caller.
 */
#include "ctl/entryfield_edit.h"

#include <glib.h>

#include <algorithm>

#include "dos/utf8.h"
#include "gpi/text.h"

namespace pm::ctl::edit {
namespace {

// 0 blanks, 1 word characters (letters and digits of any script), 2 the rest.
int char_class(uint32_t c) {
  if (c == ' ' || c == '\t') return 0;
  if (c == '_') return 1;
  if (c < 0x80)
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? 1 : 2;
  // Combining marks count as word characters, so an accent does not split its word.
  return g_unichar_isalnum(c) || g_unichar_ismark(c) ? 1 : 2;
}

size_t prev_stop(const std::vector<bool>& stops, size_t p) {
  if (p == 0) return 0;
  do --p;
  while (p > 0 && !stops[p]);
  return p;
}

size_t next_stop(const std::vector<bool>& stops, size_t p) {
  // stops needs at least one entry, or size() - 1 wraps; Model starts it as {true} for the empty
  // text.
  size_t n = stops.size() - 1;
  if (p >= n) return n;
  do ++p;
  while (p < n && !stops[p]);
  return p;
}

}  // namespace

size_t Model::snap(size_t pos) const {
  pos = std::min(pos, text_.size());
  while (pos > 0 && !stops_[pos]) --pos;
  return pos;
}

size_t Model::next(size_t pos) const {
  return next_stop(stops_, pos);
}

size_t Model::prev(size_t pos) const {
  return prev_stop(stops_, pos);
}

int Model::class_at(size_t pos) const {
  return char_class(gpi::char_at(text_, pos));
}

void Model::set_text(std::string_view text) {
  text_.assign(text);
  stops_ = gpi::cursor_stops(text_);
  anchor_ = caret_ = 0;
}

void Model::select(size_t anchor, size_t end) {
  anchor_ = snap(anchor);
  caret_ = snap(end);
}

void Model::place(size_t pos, bool extend) {
  caret_ = snap(pos);
  if (!extend) anchor_ = caret_;
}

void Model::move(Move how, bool extend) {
  size_t n = text_.size();
  size_t p = caret_;
  switch (how) {
    case Move::left:
      if (!extend && has_selection()) {
        place(sel_min(), false);
        return;
      }
      p = prev(p);
      break;
    case Move::right:
      if (!extend && has_selection()) {
        place(sel_max(), false);
        return;
      }
      p = next(p);
      break;
    case Move::word_left:
      while (p > 0 && class_at(prev(p)) == 0) p = prev(p);
      if (p > 0) {
        // Blanks were crossed first, so this is the class of the run to cross: from the end of
        // "foo bar  " the caret stops at 4.
        int c = class_at(prev(p));
        while (p > 0 && class_at(prev(p)) == c) p = prev(p);
      }
      break;
    case Move::word_right:
      if (p < n) {
        // Crosses the run under the caret, then the blanks after it: in "foo  bar" 0 goes to 5.
        int c = class_at(p);
        if (c != 0)
          while (p < n && class_at(p) == c) p = next(p);
      }
      while (p < n && class_at(p) == 0) p = next(p);
      break;
    case Move::home:
      p = 0;
      break;
    case Move::end:
      p = n;
      break;
  }
  place(p, extend);
}

void Model::select_word(size_t pos) {
  size_t n = text_.size();
  if (n == 0) {
    anchor_ = caret_ = 0;
    return;
  }
  // A press past the end takes the last character. In "ab  cd" position 2 selects the blanks, 2 to
  // 4.
  pos = snap(std::min(pos, prev(n)));
  int c = class_at(pos);
  size_t from = pos, to = next(pos);
  while (from > 0 && class_at(prev(from)) == c) from = prev(from);
  while (to < n && class_at(to) == c) to = next(to);
  anchor_ = from;
  caret_ = to;
}

Outcome Model::replace(size_t from, size_t to, std::string_view s) {
  if (readonly_) return Outcome::readonly;
  if (from == to && s.empty()) return Outcome::unchanged;
  // With a limit of 32 and a text of 40 bytes, swapping 3 bytes for 2 gives 39 and passes, since
  // the text does not grow.
  size_t grown = text_.size() - (to - from) + s.size();
  // Refused whole, so a limit never keeps half of a character.
  if (grown > limit_ && grown > text_.size()) return Outcome::overflow;
  text_.replace(from, to - from, s);
  stops_ = gpi::cursor_stops(text_);
  // The new bytes can join the character after them, so their end need not be a stop.
  anchor_ = caret_ = snap(from + s.size());
  return Outcome::changed;
}

Outcome Model::type(std::string_view ch) {
  if (ch.empty()) return Outcome::unchanged;
  if (has_selection()) return replace(sel_min(), sel_max(), ch);
  // next() spans a whole cluster, so one typed character may replace several bytes. At the end of
  // the text it is inserted.
  if (overwrite_ && caret_ < text_.size()) return replace(caret_, next(caret_), ch);
  return replace(caret_, caret_, ch);
}

Outcome Model::replace_selection(std::string_view s) {
  return replace(sel_min(), sel_max(), s);
}

Outcome Model::backspace() {
  if (has_selection()) return clear();
  // replace() is not reached here, so read-only has to be reported separately.
  if (caret_ == 0) return readonly_ ? Outcome::readonly : Outcome::unchanged;
  return replace(prev(caret_), caret_, {});
}

Outcome Model::erase_forward() {
  if (has_selection()) return clear();
  if (caret_ >= text_.size()) return readonly_ ? Outcome::readonly : Outcome::unchanged;
  return replace(caret_, next(caret_), {});
}

Outcome Model::clear() {
  return replace(sel_min(), sel_max(), {});
}

std::string single_line(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up pass the 0x20 test and multibyte characters stay whole.
    auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n' || c == 0) break;
    if (c == '\t')
      out += ' ';
    else if (c >= 0x20 && c != 0x7F)
      out += ch;
  }
  return out;
}

std::string utf8(uint32_t cp) {
  std::string out;
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return out;
  dos::utf8::append(out, cp);
  return out;
}

size_t scroll_to(const std::vector<double>& x, const std::vector<bool>& stops, size_t first,
                 size_t caret, double width, bool jump) {
  size_t n = x.size() - 1;
  caret = std::min(caret, n);
  first = std::min(first, n);
  while (first > 0 && !stops[first]) --first;
  if (caret < first) {
    first = caret;
    if (jump)
      while (first > 0 && x[caret] - x[prev_stop(stops, first)] <= width / 3)
        first = prev_stop(stops, first);
  } else if (x[caret] - x[first] > width) {
    // With jump and a width of 90 the loop brings the caret to at most 60 from the left, a third
    // short of the right edge.
    double keep = jump ? width * 2 / 3 : width;
    while (first < caret && x[caret] - x[first] > keep) first = next_stop(stops, first);
  }
  while (first > 0 && x[n] - x[prev_stop(stops, first)] <= width) first = prev_stop(stops, first);
  return first;
}

size_t position_at(const std::vector<double>& x, const std::vector<bool>& stops, size_t first,
                   double px) {
  size_t n = x.size() - 1;
  first = std::min(first, n);
  double target = x[first] + px;
  // The nearest stop: the first one at or right of the point, or the one before it.
  size_t i = first;
  while (i > 0 && x[i] > target) i = prev_stop(stops, i);
  while (i < n && x[i] < target) i = next_stop(stops, i);
  if (i > 0) {
    size_t before = prev_stop(stops, i);
    // On a tie the right-hand stop wins: stops at 10 and 20 with target 15 give 20. Past the end
    // the second difference is negative, so n stays.
    if (target - x[before] < x[i] - target) i = before;
  }
  return i;
}

}  // namespace pm::ctl::edit
