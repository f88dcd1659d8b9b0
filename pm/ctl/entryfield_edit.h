// The entry field's editing model: text, caret, selection, text limit and
// insert mode, and the horizontal layout (what is scrolled into view, which
// position a point falls on). No windows here, so every rule can be tried
// on plain strings.
//
// Positions are byte offsets into the UTF-8 text, and the caret, the
// selection and every edit land only between whole characters (grapheme
// clusters), never inside a UTF-8 sequence. The limit counts bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pm::ctl::edit {

inline constexpr size_t kDefaultLimit = 32;

// What an edit did to the text.
enum class Outcome {
  unchanged,  // nothing to do (Backspace at the start, nothing selected to clear)
  changed,
  overflow,  // refused: the text would pass the limit
  readonly,  // refused: the field is read-only
};

enum class Move { left, right, word_left, word_right, home, end };

class Model {
 public:
  const std::string& text() const { return text_; }
  size_t anchor() const { return anchor_; }
  size_t caret() const { return caret_; }
  size_t sel_min() const { return anchor_ < caret_ ? anchor_ : caret_; }
  size_t sel_max() const { return anchor_ < caret_ ? caret_ : anchor_; }
  bool has_selection() const { return anchor_ != caret_; }
  std::string selection() const { return text_.substr(sel_min(), sel_max() - sel_min()); }

  size_t limit() const { return limit_; }
  // Text already longer stays: a limit only stops the text from growing.
  void set_limit(size_t limit) { limit_ = limit; }
  bool overwrite() const { return overwrite_; }
  void set_overwrite(bool on) { overwrite_ = on; }
  bool readonly() const { return readonly_; }
  void set_readonly(bool on) { readonly_ = on; }

  // Text from the program is kept whole, past the limit too; the caret goes
  // to the start.
  void set_text(std::string_view text);
  // Positions past the end mean the end, inside a character its start; the
  // caret goes to `end`.
  void select(size_t anchor, size_t end);
  // The nearest position at or before pos where a character starts.
  size_t snap(size_t pos) const;
  // Where the caret may stand: stops()[i] for i = 0 .. size.
  const std::vector<bool>& stops() const { return stops_; }
  // Caret motion; `extend` keeps the anchor (Shift). Without it, Left and
  // Right first collapse a selection to its near side.
  void move(Move how, bool extend);
  // A mouse press (extend: with Shift) or drag at a position.
  void place(size_t pos, bool extend);
  // Selects the word, run of blanks or run of punctuation at pos (double click).
  void select_word(size_t pos);

  // A typed character (its UTF-8 bytes): replaces the selection, else the
  // character under the caret in overwrite mode, else is inserted.
  Outcome type(std::string_view ch);
  // Replaces the selection (paste).
  Outcome replace_selection(std::string_view s);
  Outcome backspace();
  Outcome erase_forward();  // Delete
  Outcome clear();          // the selection only

 private:
  Outcome replace(size_t from, size_t to, std::string_view s);
  size_t next(size_t pos) const;
  size_t prev(size_t pos) const;
  int class_at(size_t pos) const;

  std::string text_;
  std::vector<bool> stops_{true};
  size_t anchor_ = 0;
  size_t caret_ = 0;
  size_t limit_ = kDefaultLimit;
  bool overwrite_ = false;
  bool readonly_ = false;
};

// Clipboard text made fit for one line: its first line, tabs as blanks,
// other control characters dropped.
std::string single_line(std::string_view text);

// ---- Layout -------------------------------------------------------------------

// The UTF-8 bytes of a code point; empty for none (surrogates, past U+10FFFF).
std::string utf8(uint32_t codepoint);

// ---- Layout -------------------------------------------------------------------
// x[i] is the width of the text's first i bytes (gpi::caret_offsets), stops
// the model's; only positions that are stops are answered.

// The first character to show so the caret is inside `width` pixels. With
// `jump` the view moves by a third of the width at a time, else by the
// least that shows the caret. Text that ends short of the right edge is
// pulled back to fill the field.
size_t scroll_to(const std::vector<double>& x, const std::vector<bool>& stops, size_t first,
                 size_t caret, double width, bool jump);

// The position nearest to a point `px` pixels right of where character
// `first` is drawn (negative and past the end included).
size_t position_at(const std::vector<double>& x, const std::vector<bool>& stops, size_t first,
                   double px);

}  // namespace pm::ctl::edit
