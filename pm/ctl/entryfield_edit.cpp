#include "ctl/entryfield_edit.h"

#include <algorithm>

namespace pm::ctl::edit {
namespace {

// 0 blanks, 1 word characters (Latin-1 letters and digits), 2 the rest.
int char_class(unsigned char c) {
  if (c == ' ' || c == '\t') return 0;
  bool ascii_word =
      (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  bool latin_letter = c >= 0xC0 && c != 0xD7 && c != 0xF7;
  return ascii_word || latin_letter ? 1 : 2;
}

int class_at(const std::string& s, size_t i) {
  return char_class(static_cast<unsigned char>(s[i]));
}

}  // namespace

void Model::set_text(std::string_view text) {
  text_.assign(text);
  anchor_ = caret_ = 0;
}

void Model::select(size_t anchor, size_t end) {
  anchor_ = std::min(anchor, text_.size());
  caret_ = std::min(end, text_.size());
}

void Model::place(size_t pos, bool extend) {
  caret_ = std::min(pos, text_.size());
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
      if (p > 0) --p;
      break;
    case Move::right:
      if (!extend && has_selection()) {
        place(sel_max(), false);
        return;
      }
      if (p < n) ++p;
      break;
    case Move::word_left:
      while (p > 0 && class_at(text_, p - 1) == 0) --p;
      if (p > 0) {
        int c = class_at(text_, p - 1);
        while (p > 0 && class_at(text_, p - 1) == c) --p;
      }
      break;
    case Move::word_right:
      if (p < n) {
        int c = class_at(text_, p);
        if (c != 0)
          while (p < n && class_at(text_, p) == c) ++p;
      }
      while (p < n && class_at(text_, p) == 0) ++p;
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
  pos = std::min(pos, n - 1);
  int c = class_at(text_, pos);
  size_t from = pos, to = pos + 1;
  while (from > 0 && class_at(text_, from - 1) == c) --from;
  while (to < n && class_at(text_, to) == c) ++to;
  anchor_ = from;
  caret_ = to;
}

Outcome Model::replace(size_t from, size_t to, std::string_view s) {
  if (readonly_) return Outcome::readonly;
  if (from == to && s.empty()) return Outcome::unchanged;
  size_t grown = text_.size() - (to - from) + s.size();
  if (grown > limit_ && grown > text_.size()) return Outcome::overflow;
  text_.replace(from, to - from, s);
  anchor_ = caret_ = from + s.size();
  return Outcome::changed;
}

Outcome Model::type(char c) {
  if (has_selection()) return replace(sel_min(), sel_max(), std::string_view(&c, 1));
  if (overwrite_ && caret_ < text_.size())
    return replace(caret_, caret_ + 1, std::string_view(&c, 1));
  return replace(caret_, caret_, std::string_view(&c, 1));
}

Outcome Model::replace_selection(std::string_view s) {
  return replace(sel_min(), sel_max(), s);
}

Outcome Model::backspace() {
  if (has_selection()) return clear();
  if (caret_ == 0) return readonly_ ? Outcome::readonly : Outcome::unchanged;
  return replace(caret_ - 1, caret_, {});
}

Outcome Model::erase_forward() {
  if (has_selection()) return clear();
  if (caret_ >= text_.size()) return readonly_ ? Outcome::readonly : Outcome::unchanged;
  return replace(caret_, caret_ + 1, {});
}

Outcome Model::clear() {
  return replace(sel_min(), sel_max(), {});
}

std::string single_line(std::string_view text) {
  std::string out;
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c == '\r' || c == '\n' || c == 0) break;
    if (c == '\t')
      out += ' ';
    else if (c >= 0x20 && c != 0x7F)
      out += ch;
  }
  return out;
}

std::vector<double> offsets(std::string_view shown, const std::array<double, 256>& advance) {
  std::vector<double> x(shown.size() + 1, 0.0);
  for (size_t i = 0; i < shown.size(); ++i)
    x[i + 1] = x[i] + advance[static_cast<unsigned char>(shown[i])];
  return x;
}

size_t scroll_to(const std::vector<double>& x, size_t first, size_t caret, double width,
                 bool jump) {
  size_t n = x.size() - 1;
  caret = std::min(caret, n);
  first = std::min(first, n);
  if (caret < first) {
    first = caret;
    if (jump)
      while (first > 0 && x[caret] - x[first - 1] <= width / 3) --first;
  } else if (x[caret] - x[first] > width) {
    double keep = jump ? width * 2 / 3 : width;
    while (first < caret && x[caret] - x[first] > keep) ++first;
  }
  while (first > 0 && x[n] - x[first - 1] <= width) --first;
  return first;
}

size_t position_at(const std::vector<double>& x, size_t first, double px) {
  size_t n = x.size() - 1;
  first = std::min(first, n);
  double target = x[first] + px;
  auto it = std::lower_bound(x.begin(), x.end(), target);
  if (it == x.end()) return n;
  auto i = static_cast<size_t>(it - x.begin());
  if (i > 0 && target - x[i - 1] < x[i] - target) --i;
  return i;
}

}  // namespace pm::ctl::edit
