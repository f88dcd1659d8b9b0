// Entry fields (WC_ENTRYFIELD): one line of text with a caret, a selection
// by mouse and keyboard, a text limit and the clipboard commands. The
// editing rules live in entryfield_edit; this file turns messages into them,
// keeps the caret in view and draws.
//
// The caret does not blink: a steady caret keeps screenshots and idle waits
// the same from run to run.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "ctl/builtin.h"
#include "ctl/control_pointer.h"
#include "ctl/draw3d.h"
#include "ctl/entryfield_edit.h"
#include "gpi/font.h"
#include "gpi/text.h"
#include "pm/clipboard.h"
#include "pm/ctl_entry.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::ctl {
namespace {

using edit::Outcome;

constexpr LONG kBorder = 2;      // the sunken border of ES_MARGIN
constexpr LONG kMargin = 2;      // between the border and the text
constexpr LONG kPlainInset = 2;  // text inset without ES_MARGIN
constexpr LONG kCaretRoom = 2;   // the caret at the end of the text stays inside

// Per-window state, reached through the pointer at window offset 0 from create to WM_DESTROY.
// Positions such as first are byte offsets into the UTF-8 text, not character counts: in "éa" the
// a is at 2.
struct Entry {
  edit::Model model;
  size_t first = 0;  // the first character shown
  bool focus = false;
  bool tracking = false;  // button 1 is selecting
  bool changed = false;   // since the last EM_QUERYCHANGED
};

// Null before create has stored the entry and after WM_DESTROY. The owner may destroy the window
// while it handles a notification, so code that sends one must fetch the entry again before using
// it.
Entry* entry_of(HWND hwnd) {
  return static_cast<Entry*>(WinQueryWindowPtr(hwnd, 0));
}

ULONG style_of(HWND hwnd) {
  return WinQueryWindowULong(hwnd, QWL_STYLE);
}

MRESULT notify(HWND hwnd, USHORT code) {
  return WinSendMsg(WinQueryWindow(hwnd, QW_OWNER), WM_CONTROL,
                    MPFROM2SHORT(WinQueryWindowUShort(hwnd, QWS_ID), code), MPFROMHWND(hwnd));
}

// What is drawn of the text from byte `from` to `to`: the text, or for
// ES_UNREADABLE an asterisk per character.
std::string shown_text(const Entry& e, ULONG style, size_t from, size_t to) {
  if ((style & ES_UNREADABLE) == 0) return e.model.text().substr(from, to - from);
  const std::vector<bool>& stops = e.model.stops();
  // stops marks the byte offsets where a character begins or the text ends, so counting the marks
  // after from, up to and including to, counts whole characters: "éa" from 0 to 3 has them at 2
  // and 3 and gives two asterisks.
  return std::string(
      static_cast<size_t>(std::count(stops.begin() + static_cast<long>(from) + 1,
                                     stops.begin() + static_cast<long>(to) + 1, true)),
      '*');
}

// x of every byte offset of the text as drawn.
std::vector<double> offsets(const Entry& e, ULONG style, const pm::gpi::Font& font) {
  const std::string& text = e.model.text();
  if ((style & ES_UNREADABLE) == 0) return pm::gpi::caret_offsets(font, text);
  double star = font.width("*");
  const std::vector<bool>& stops = e.model.stops();
  std::vector<double> x(text.size() + 1, 0.0);
  // The advance falls on the offset that ends a character, so the bytes within one share its
  // start: "éa" gives 0, 0, star, 2 * star. Hit testing and the caret thus agree with the
  // asterisks drawn.
  for (size_t i = 1; i <= text.size(); ++i) x[i] = x[i - 1] + (stops[i] ? star : 0);
  return x;
}

// Where the text goes and how its characters lie.
struct Geometry {
  RECTL area{};           // the text area inside border and margins
  std::vector<double> x;  // offsets of the shown text
  LONG origin = 0;        // where character `first` starts
  LONG baseline = 0;
  int ascent = 0, descent = 0;
};

RECTL text_area(HWND hwnd, ULONG style) {
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  // With ES_MARGIN a window of 100 x 24 leaves x 4 to 96 and y 3 to 21. The std::max calls below
  // keep a tiny window from giving an inverted area.
  LONG dx = (style & ES_MARGIN) ? kBorder + kMargin : kPlainInset;
  LONG dy = (style & ES_MARGIN) ? kBorder + 1 : 0;
  rc.xLeft += dx;
  rc.xRight = std::max(rc.xLeft, rc.xRight - dx);
  rc.yBottom += dy;
  rc.yTop = std::max(rc.yBottom, rc.yTop - dy);
  return rc;
}

double usable_width(const RECTL& area) {
  return std::max<double>(0, area.xRight - area.xLeft - kCaretRoom);
}

Geometry geometry(HWND hwnd, const Entry& e, ULONG style) {
  Geometry g;
  g.area = text_area(hwnd, style);
  pm::gpi::FontRef font = pm::gpi::window_font(hwnd);
  g.x = offsets(e, style, *font);
  g.ascent = font->ascent;
  g.descent = font->descent;
  LONG h = g.area.yTop - g.area.yBottom;
  // Centres ascent plus descent in the area; y grows upwards, so the descent is added to reach the
  // baseline. For y 3 to 21, ascent 12 and descent 4 this is 3 + (18 - 16) / 2 + 4 = 8.
  g.baseline = g.area.yBottom + (h - (g.ascent + g.descent)) / 2 + g.descent;
  g.origin = g.area.xLeft;
  double total = g.x.back();
  double width = usable_width(g.area);
  // Alignment applies only while the whole text fits and is unscrolled; otherwise the text starts
  // at the left edge. With width 90 and total 40, centring shifts it by 25 and right alignment by
  // 50.
  if (e.first == 0 && total <= width) {
    if (style & ES_CENTER)
      g.origin += static_cast<LONG>(std::lround((width - total) / 2));
    else if (style & ES_RIGHT)
      g.origin += static_cast<LONG>(std::lround(width - total));
  }
  return g;
}

LONG x_of(const Geometry& g, size_t first, size_t i) {
  return g.origin + static_cast<LONG>(std::lround(g.x[i] - g.x[first]));
}

void redraw(HWND hwnd) {
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

// Scrolls so the caret shows; tells the owner when the view moved.
void reveal(HWND hwnd) {
  Entry* e = entry_of(hwnd);
  if (e == nullptr) return;
  ULONG style = style_of(hwnd);
  Geometry g = geometry(hwnd, *e, style);
  size_t first = edit::scroll_to(g.x, e->model.stops(), e->first, e->model.caret(),
                                 usable_width(g.area), (style & ES_AUTOSCROLL) == 0);
  redraw(hwnd);
  if (first == e->first) return;
  // Stored before the notification, so an owner that sends EM_QUERYFIRSTCHAR from its handler gets
  // the new value; e is not touched afterwards.
  e->first = first;
  notify(hwnd, EN_SCROLL);
}

// The window record keeps a copy of the text for tools that read it without sending.
void sync_record(HWND hwnd, const std::string& text) {
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.cchText = static_cast<ULONG>(text.size());
  wp.pszText = const_cast<PSZ>(text.c_str());
  // Goes straight to the default procedure: sent to the window, it would land in set_params, which
  // would set the model's text again and reset the scroll position.
  WinDefWindowProc(hwnd, WM_SETWINDOWPARAMS, &wp, nullptr);
}

void text_changed(HWND hwnd) {
  Entry* e = entry_of(hwnd);
  if (e == nullptr) return;
  // The flag, the record and the view are brought up to date before EN_CHANGE, so an owner reading
  // the field in its handler sees the finished edit. If the view moved, EN_SCROLL arrives before
  // EN_CHANGE.
  e->changed = true;
  sync_record(hwnd, e->model.text());
  reveal(hwnd);
  notify(hwnd, EN_CHANGE);
}

// Runs an edit on the model. A refusal at the limit asks the owner, which may
// raise the limit and answer TRUE to have the edit tried again.
template <class Op>
Outcome run_edit(HWND hwnd, Op op) {
  Entry* e = entry_of(hwnd);
  if (e == nullptr) return Outcome::unchanged;
  // The style bit is the master copy, changed by EM_SETREADONLY without telling the model, so it
  // is passed on before each edit.
  e->model.set_readonly((style_of(hwnd) & ES_READONLY) != 0);
  Outcome o = op(e->model);
  if (o == Outcome::overflow) {
    // There is one retry only: if the second try overflows too, that outcome goes back to the
    // caller and no EN_CHANGE is sent.
    bool retry = LONGFROMMR(notify(hwnd, EN_OVERFLOW)) != FALSE;
    // Fetched again because the owner may have destroyed the window in its handler.
    e = entry_of(hwnd);
    if (e == nullptr) return Outcome::unchanged;
    if (retry) o = op(e->model);
  }
  if (o == Outcome::changed) text_changed(hwnd);
  return o;
}

// ---- Clipboard ---------------------------------------------------------------

bool copy(HWND hwnd) {
  Entry* e = entry_of(hwnd);
  // A field that shows asterisks does not give out its text, so copying from it fails; cut, which
  // needs a copy first, fails with it.
  if (e == nullptr || !e->model.has_selection() || (style_of(hwnd) & ES_UNREADABLE)) return false;
  std::string text = e->model.selection();
  HAB hab = WinQueryAnchorBlock(hwnd);
  if (!WinOpenClipbrd(hab)) return false;
  WinEmptyClipbrd(hab);
  bool ok = WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(text.c_str()), CF_TEXT,
                              CFI_POINTER) != FALSE;
  WinCloseClipbrd(hab);
  return ok;
}

bool clear(HWND hwnd) {
  return run_edit(hwnd, [](edit::Model& m) { return m.clear(); }) == Outcome::changed;
}

bool cut(HWND hwnd) {
  if (style_of(hwnd) & ES_READONLY) return false;
  // Clears only after a successful copy, so the text is not lost when the clipboard cannot be
  // opened.
  return copy(hwnd) && clear(hwnd);
}

bool paste(HWND hwnd) {
  if (style_of(hwnd) & ES_READONLY) return false;
  HAB hab = WinQueryAnchorBlock(hwnd);
  if (!WinOpenClipbrd(hab)) return false;
  auto data = WinQueryClipbrdData(hab, CF_TEXT);
  std::string text = data != 0 ? edit::single_line(reinterpret_cast<const char*>(data)) : "";
  // Closed before the edit, because run_edit sends notifications and an owner may want the
  // clipboard itself; text is the field's own copy by now.
  WinCloseClipbrd(hab);
  // Having nothing to paste leaves a selection in place instead of deleting it.
  if (text.empty()) return false;
  return run_edit(hwnd, [&text](edit::Model& m) { return m.replace_selection(text); }) ==
         Outcome::changed;
}

// ---- Keyboard ----------------------------------------------------------------

void move(HWND hwnd, edit::Move how, bool extend) {
  Entry* e = entry_of(hwnd);
  if (e == nullptr) return;
  e->model.move(how, extend);
  reveal(hwnd);
}

void type(HWND hwnd, const std::string& ch) {
  Outcome o = run_edit(hwnd, [&ch](edit::Model& m) { return m.type(ch); });
  // The notifications may have destroyed the window, hence the new fetch. Pasting does not come
  // through here, so filling the field by paste does not move the focus on.
  Entry* e = entry_of(hwnd);
  if (o != Outcome::changed || e == nullptr || (style_of(hwnd) & ES_AUTOTAB) == 0) return;
  // The size is in bytes: with a limit of 3, "éa" is already full.
  if (e->model.text().size() < e->model.limit()) return;
  // Full: on to the next field, as a Tab would go.
  WinDefWindowProc(hwnd, WM_CHAR, MPFROMSH2CH(KC_VIRTUALKEY | KC_CHAR, 1, 0),
                   MPFROM2SHORT('\t', VK_TAB));
}

void toggle_insert(HWND hwnd) {
  Entry* e = entry_of(hwnd);
  if (e == nullptr) return;
  e->model.set_overwrite(!e->model.overwrite());
  redraw(hwnd);
  notify(hwnd, EN_INSERTMODETOGGLE);
}

// True when the key was the field's; the rest (Tab, Enter, Esc, the arrows
// up and down, the menu key, Alt combinations) goes on to the owner.
bool key(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  USHORT ch = SHORT1FROMMP(mp2);
  USHORT vk = SHORT2FROMMP(mp2);
  if (fs & (KC_KEYUP | KC_ALT)) return false;
  bool shift = (fs & KC_SHIFT) != 0;
  bool ctrl = (fs & KC_CTRL) != 0;
  if (fs & KC_VIRTUALKEY) {
    switch (vk) {
      case VK_LEFT:
        move(hwnd, ctrl ? edit::Move::word_left : edit::Move::left, shift);
        return true;
      case VK_RIGHT:
        move(hwnd, ctrl ? edit::Move::word_right : edit::Move::right, shift);
        return true;
      case VK_HOME:
        move(hwnd, edit::Move::home, shift);
        return true;
      case VK_END:
        move(hwnd, edit::Move::end, shift);
        return true;
      case VK_BACKSPACE:
        run_edit(hwnd, [](edit::Model& m) { return m.backspace(); });
        return true;
      case VK_DELETE:
        // The key counts as used even when the clipboard command fails, so a refused cut or paste
        // does not travel on to the owner.
        if (shift)
          cut(hwnd);
        else
          run_edit(hwnd, [](edit::Model& m) { return m.erase_forward(); });
        return true;
      case VK_INSERT:
        if (shift)
          paste(hwnd);
        else if (ctrl)
          copy(hwnd);
        else
          toggle_insert(hwnd);
        return true;
      case VK_SPACE:
        break;  // typed as a character below
      default:
        return false;
    }
  }
  if ((fs & KC_CHAR) == 0) return false;
  if (ctrl) {
    switch (ch) {
      case 'c':
      case 'C':
        copy(hwnd);
        return true;
      case 'x':
      case 'X':
        cut(hwnd);
        return true;
      case 'v':
      case 'V':
        paste(hwnd);
        return true;
      default:
        return false;
    }
  }
  // A character goes in as the UTF-8 bytes of its code point; controls do not.
  ULONG cp = CODEPOINTFROMMP(mp2);
  // Keeps out 0x00 to 0x1F and 0x7F to 0x9F, so a Tab or Enter that arrives as a plain character
  // is left to the owner too.
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;
  std::string bytes = edit::utf8(cp);
  if (bytes.empty()) return false;
  type(hwnd, bytes);
  return true;
}

// ---- Mouse -------------------------------------------------------------------

size_t position_at(HWND hwnd, const Entry& e, MPARAM mp1) {
  // The coordinate is signed: while the mouse is captured it may lie left of the window, and
  // 0xFFFB must read as -5, not 65531.
  auto x = static_cast<SHORT>(SHORT1FROMMP(mp1));
  Geometry g = geometry(hwnd, e, style_of(hwnd));
  return edit::position_at(g.x, e.model.stops(), e.first, x - g.origin);
}

void end_tracking(HWND hwnd, Entry& e) {
  if (!e.tracking) return;
  // The flag goes first, and the capture is released only if this window still holds it, so a
  // capture taken by another window meanwhile is left alone.
  e.tracking = false;
  if (WinQueryCapture(HWND_DESKTOP) == hwnd) WinSetCapture(HWND_DESKTOP, 0);
}

void set_pointer(HWND hwnd) {
  set_control_pointer(hwnd, SPTR_TEXT);
}

MRESULT mouse(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK: {
      if (!WinIsWindowEnabled(hwnd)) return MRFROMLONG(TRUE);
      if (WinQueryFocus(HWND_DESKTOP) != hwnd) WinSetFocus(HWND_DESKTOP, hwnd);
      Entry* e = entry_of(hwnd);  // the focus change may have run anything
      if (e == nullptr) return MRFROMLONG(TRUE);
      size_t pos = position_at(hwnd, *e, mp1);
      // A double click selects a word and starts no drag, so later mouse moves leave that word
      // selected.
      if (msg == WM_BUTTON1DBLCLK) {
        e->model.select_word(pos);
      } else {
        e->model.place(pos, (SHORT2FROMMP(mp2) & KC_SHIFT) != 0);
        e->tracking = true;
        // Capture keeps the moves and the button release coming when the pointer leaves the
        // window; end_tracking gives it back.
        WinSetCapture(HWND_DESKTOP, hwnd);
      }
      reveal(hwnd);
      return MRFROMLONG(TRUE);
    }
    case WM_MOUSEMOVE: {
      Entry* e = entry_of(hwnd);
      if (e == nullptr || !e->tracking) {
        set_pointer(hwnd);
        return MRFROMLONG(TRUE);
      }
      // Past either end the selection runs on and the text scrolls.
      e->model.place(position_at(hwnd, *e, mp1), true);
      reveal(hwnd);
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1UP: {
      Entry* e = entry_of(hwnd);
      if (e != nullptr) end_tracking(hwnd, *e);
      return MRFROMLONG(TRUE);
    }
    default:
      return nullptr;
  }
}

// ---- Painting ----------------------------------------------------------------

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (hps == 0) return;
  Entry* e = entry_of(hwnd);
  if (e == nullptr) {
    WinEndPaint(hps);
    return;
  }
  ULONG style = style_of(hwnd);
  bool enabled = WinIsWindowEnabled(hwnd) != FALSE;
  draw3d::rgb_mode(hps);
  LONG back =
      draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, SYSCLR_ENTRYFIELD);
  LONG fore = enabled ? draw3d::pp_color(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX,
                                         SYSCLR_WINDOWTEXT)
                      : draw3d::pp_color(hwnd, PP_DISABLEDFOREGROUNDCOLOR,
                                         PP_DISABLEDFOREGROUNDCOLORINDEX, SYSCLR_MENUDISABLEDTEXT);
  LONG hi_back = draw3d::pp_color(hwnd, PP_HILITEBACKGROUNDCOLOR, PP_HILITEBACKGROUNDCOLORINDEX,
                                  SYSCLR_HILITEBACKGROUND);
  LONG hi_fore = draw3d::pp_color(hwnd, PP_HILITEFOREGROUNDCOLOR, PP_HILITEFOREGROUNDCOLORINDEX,
                                  SYSCLR_HILITEFOREGROUND);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  // Fills the whole window here, because WM_ERASEBACKGROUND is answered with FALSE.
  draw3d::fill(hps, rc, back);

  Geometry g = geometry(hwnd, *e, style);
  size_t size = e->model.text().size();
  size_t first = e->model.snap(e->first);
  // Only what can show: characters that start left of the area's right edge.
  size_t last = first;
  while (last < size && x_of(g, first, last) < g.area.xRight) ++last;
  while (last < size && !e->model.stops()[last]) ++last;
  // Clamping the selection to the shown range splits the text into three runs: before, in and
  // after it. With first 3, last 10 and a selection of 1 to 5, lo is 3 and hi is 5: nothing
  // before, 3 to 5 highlighted, 5 to 10 plain. A selection scrolled out of view gives lo == hi and
  // no highlight.
  size_t lo = std::clamp(e->model.sel_min(), first, last);
  size_t hi = std::clamp(e->model.sel_max(), first, last);
  auto run = [&](size_t from, size_t to, LONG colour) {
    if (to <= from) return;
    GpiSetColor(hps, colour);
    POINTL at{x_of(g, first, from), g.baseline};
    std::string piece = shown_text(*e, style, from, to);
    GpiCharStringAt(hps, &at, static_cast<LONG>(piece.size()), piece.data());
  };
  run(first, lo, fore);
  if (hi > lo) {
    draw3d::fill(hps,
                 RECTL{x_of(g, first, lo), g.baseline - g.descent, x_of(g, first, hi),
                       g.baseline + g.ascent},
                 hi_back);
    run(lo, hi, hi_fore);
  }
  run(hi, last, fore);

  // The caret shows only with the focus and when it is not scrolled off to the left. It is held 2
  // pixels inside the right edge, which just fits the 2-pixel caret of overwrite mode.
  if (e->focus && e->model.caret() >= first) {
    LONG x = std::min(x_of(g, first, e->model.caret()), g.area.xRight - kCaretRoom);
    LONG w = e->model.overwrite() ? 2 : 1;
    draw3d::fill(hps, RECTL{x, g.baseline - g.descent, x + w, g.baseline + g.ascent}, fore);
  }

  if (style & ES_MARGIN) {
    // The margin also covers a last character cut by the edge.
    RECTL in{rc.xLeft + kBorder, rc.yBottom + kBorder, rc.xRight - kBorder, rc.yTop - kBorder};
    draw3d::fill(hps, RECTL{in.xLeft, in.yBottom, g.area.xLeft, in.yTop}, back);
    draw3d::fill(hps, RECTL{g.area.xRight, in.yBottom, in.xRight, in.yTop}, back);
    draw3d::fill(hps, RECTL{in.xLeft, in.yBottom, in.xRight, g.area.yBottom}, back);
    draw3d::fill(hps, RECTL{in.xLeft, g.area.yTop, in.xRight, in.yTop}, back);
    // A well: the outer edge sunk into the dialog, the inner one darker, so
    // the white field keeps a visible edge against a white outer highlight.
    draw3d::sunken(hps, rc, 1);
    draw3d::bevel(hps, RECTL{rc.xLeft + 1, rc.yBottom + 1, rc.xRight - 1, rc.yTop - 1},
                  draw3d::sys(SYSCLR_WINDOWFRAME), draw3d::sys(SYSCLR_BUTTONMIDDLE), 1);
  }
  WinEndPaint(hps);
}

// ---- Creation and window parameters -------------------------------------------

void apply_ctl_data(Entry& e, const void* data) {
  const auto* d = static_cast<const ENTRYFDATA*>(data);
  // Missing or short data leaves the limit and selection as they were; cb is checked before the
  // other fields are read.
  if (d == nullptr || d->cb < sizeof(ENTRYFDATA)) return;
  e.model.set_limit(d->cchEditLimit);
  e.model.select(d->ichMinSel, d->ichMaxSel);
}

void create(HWND hwnd, MPARAM mp1, const CREATESTRUCT* cs) {
  auto* e = new Entry;
  // Stored before anything else, so messages caused by the rest of creation, such as a WM_SIZE
  // from the resize below, find the entry.
  WinSetWindowPtr(hwnd, 0, e);
  // The text goes in before the control data, whose selection refers to it. Neither counts as a
  // change: no EN_CHANGE is sent from here and the changed flag stays false.
  if (cs != nullptr && cs->pszText != nullptr) e->model.set_text(cs->pszText);
  apply_ctl_data(*e, mp1);
  ULONG style = cs != nullptr ? cs->flStyle : 0;
  if (style & ES_AUTOSIZE) {
    pm::gpi::FontRef font = pm::gpi::window_font(hwnd);
    LONG dy = (style & ES_MARGIN) ? kBorder + 1 : 0;
    // Adds back what text_area takes off, plus 2 spare pixels: ascent 12, descent 4 and ES_MARGIN
    // give 16 + 6 + 2 = 24.
    LONG cy = font->ascent + font->descent + 2 * dy + 2;
    WinSetWindowPos(hwnd, 0, 0, 0, cs->cx, cy, SWP_SIZE);
  }
}

MRESULT set_params(HWND hwnd, const WNDPARAMS* wp) {
  Entry* e = entry_of(hwnd);
  if (wp == nullptr || e == nullptr) return nullptr;
  if (wp->fsStatus & WPM_CTLDATA) apply_ctl_data(*e, wp->pCtlData);
  if (wp->fsStatus & WPM_TEXT) {
    // cchText bounds the read and an earlier zero byte ends it, so the buffer need not be
    // terminated.
    std::string text = wp->pszText != nullptr
                           ? std::string(wp->pszText, strnlen(wp->pszText, wp->cchText))
                           : std::string();
    // Compared before the model takes the text: setting the same text again resets the view but
    // sends no EN_CHANGE and leaves the changed flag alone.
    bool differs = text != e->model.text();
    e->model.set_text(text);
    e->first = 0;
    if (differs) {
      text_changed(hwnd);
      return MRFROMLONG(TRUE);
    }
  }
  reveal(hwnd);
  return MRFROMLONG(TRUE);
}

MRESULT query_params(HWND hwnd, WNDPARAMS* wp) {
  Entry* e = entry_of(hwnd);
  if (wp == nullptr || e == nullptr) return nullptr;
  const std::string& text = e->model.text();
  if (wp->fsStatus & WPM_CCHTEXT) wp->cchText = static_cast<ULONG>(text.size());
  if (wp->fsStatus & WPM_CBPRESPARAMS) wp->cbPresParams = 0;
  if (wp->fsStatus & WPM_CBCTLDATA) wp->cbCtlData = sizeof(ENTRYFDATA);
  if ((wp->fsStatus & WPM_CTLDATA) && wp->pCtlData != nullptr &&
      wp->cbCtlData >= sizeof(ENTRYFDATA)) {
    // The limit field has 16 bits, so a larger limit is reported as 65535 rather than cut to its
    // low bits.
    ENTRYFDATA d{sizeof(ENTRYFDATA),
                 static_cast<USHORT>(std::min<size_t>(e->model.limit(), 0xFFFF)),
                 static_cast<USHORT>(e->model.sel_min()), static_cast<USHORT>(e->model.sel_max())};
    std::memcpy(wp->pCtlData, &d, sizeof d);
  }
  if ((wp->fsStatus & WPM_TEXT) && wp->pszText != nullptr && wp->cchText > 0) {
    // A short buffer gets whole characters only.
    size_t n = e->model.snap(std::min(text.size(), static_cast<size_t>(wp->cchText - 1)));
    std::memcpy(wp->pszText, text.data(), n);
    wp->pszText[n] = 0;
    wp->cchText = static_cast<ULONG>(n);
  }
  return MRFROMLONG(TRUE);
}

MRESULT bool_result(bool b) {
  return MRFROMLONG(b ? TRUE : FALSE);
}

MRESULT EXPENTRY entryfield_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Entry* e = entry_of(hwnd);
  switch (msg) {
    case WM_CREATE:
      create(hwnd, mp1, static_cast<const CREATESTRUCT*>(mp2));
      return nullptr;
    case WM_DESTROY:
      // The capture is released while the entry still exists; the window pointer is cleared after
      // the delete so that later messages find null.
      if (e != nullptr) end_tracking(hwnd, *e);
      delete e;
      WinSetWindowPtr(hwnd, 0, nullptr);
      return nullptr;
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(FALSE);
    case WM_SETWINDOWPARAMS:
      return set_params(hwnd, static_cast<const WNDPARAMS*>(mp1));
    case WM_QUERYWINDOWPARAMS:
      return query_params(hwnd, static_cast<WNDPARAMS*>(mp1));
    case WM_SIZE:
    case WM_PRESPARAMCHANGED:
      reveal(hwnd);
      return nullptr;
    case WM_ENABLE:
      if (e != nullptr && !LONGFROMMP(mp1)) end_tracking(hwnd, *e);
      redraw(hwnd);
      return nullptr;
    case WM_SETFOCUS: {
      if (e == nullptr) return nullptr;
      bool gaining = LONGFROMMP(mp2) != FALSE;
      // The state is settled before the owner hears of it. Losing the focus also ends a drag, so
      // an unfocused field does not keep the capture.
      e->focus = gaining;
      if (!gaining) end_tracking(hwnd, *e);
      redraw(hwnd);
      notify(hwnd, gaining ? EN_SETFOCUS : EN_KILLFOCUS);
      return nullptr;
    }
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON1UP:
    case WM_MOUSEMOVE:
      return mouse(hwnd, msg, mp1, mp2);
    case WM_CHAR:
      if (e != nullptr && key(hwnd, mp1, mp2)) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);

    case EM_QUERYCHANGED: {
      if (e == nullptr) return MRFROMLONG(FALSE);
      // Reading resets the flag, so a second query answers FALSE until the next change.
      bool was = e->changed;
      e->changed = false;
      return bool_result(was);
    }
    case EM_QUERYSEL:
      if (e == nullptr) return nullptr;
      return MRFROM2SHORT(static_cast<USHORT>(e->model.sel_min()),
                          static_cast<USHORT>(e->model.sel_max()));
    case EM_SETSEL:
      if (e == nullptr) return MRFROMLONG(FALSE);
      e->model.select(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
      reveal(hwnd);
      return MRFROMLONG(TRUE);
    case EM_SETTEXTLIMIT:
      if (e == nullptr) return MRFROMLONG(FALSE);
      e->model.set_limit(SHORT1FROMMP(mp1));
      return MRFROMLONG(TRUE);
    case EM_CUT:
      return bool_result(cut(hwnd));
    case EM_COPY:
      return bool_result(copy(hwnd));
    case EM_CLEAR:
      return bool_result(clear(hwnd));
    case EM_PASTE:
      return bool_result(paste(hwnd));
    case EM_QUERYFIRSTCHAR:
      return MRFROMLONG(e != nullptr ? static_cast<ULONG>(e->first) : 0);
    case EM_SETFIRSTCHAR: {
      if (e == nullptr) return MRFROMLONG(FALSE);
      // Snapped so the view starts on a whole character. The caret may end up out of view, as
      // reveal is not called here.
      size_t first = e->model.snap(SHORT1FROMMP(mp1));
      redraw(hwnd);
      if (first != e->first) {
        e->first = first;
        notify(hwnd, EN_SCROLL);
      }
      return MRFROMLONG(TRUE);
    }
    case EM_QUERYREADONLY:
      return bool_result((style_of(hwnd) & ES_READONLY) != 0);
    case EM_SETREADONLY: {
      bool was = (style_of(hwnd) & ES_READONLY) != 0;
      WinSetWindowBits(hwnd, QWL_STYLE, LONGFROMMP(mp1) ? ES_READONLY : 0, ES_READONLY);
      return bool_result(was);
    }
    case EM_SETINSERTMODE: {
      if (e == nullptr) return MRFROMLONG(FALSE);
      bool was_insert = !e->model.overwrite();
      // mp1 asks for insert mode while the model stores overwrite, so the sense is inverted: TRUE
      // clears overwrite. Unlike the Insert key, this sends no EN_INSERTMODETOGGLE.
      e->model.set_overwrite(LONGFROMMP(mp1) == FALSE);
      redraw(hwnd);
      return bool_result(was_insert);
    }
    default:
      // WM_BUTTON2DOWN, WM_CONTEXTMENU and the menu key take the default
      // course, so a subclass or the owner decides what they do.
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_entryfield_class(HAB hab) {
  // The extra window bytes hold the Entry pointer that entry_of reads at offset 0; without them
  // WinSetWindowPtr would have no room to store it.
  WinRegisterClass(hab, WC_ENTRYFIELD, entryfield_proc, CS_PARENTCLIP, sizeof(void*));
}

}  // namespace pm::ctl
