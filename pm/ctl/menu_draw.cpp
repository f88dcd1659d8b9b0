// Menu geometry and painting: a raised grey box of rows for popups, a flat
// row for action bars, buttons for title-bar menus.
#include "ctl/menu_draw.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "gpi/font.h"
#include "gpi/text.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::ctl::menu {
namespace {

// Layout reserves these two pixels on each side of a popup and paint fills them with two nested
// one-pixel bevels, so changing the value means changing the bevels too.
constexpr LONG kBorder = 2;     // popup frame
constexpr LONG kCheckW = 18;    // check mark column at the left of popup rows
constexpr LONG kArrowW = 16;    // submenu arrow column at the right
constexpr LONG kAccelGap = 16;  // between a text and its accelerator text
// Height of a separator row in a popup, and also the width of a separator in a bar.
constexpr LONG kSeparatorH = 8;
constexpr LONG kBarPad = 8;    // left and right of a bar item's text
constexpr LONG kBreakGap = 4;  // between popup columns

// Falls back to the default font when the named one can't be found, since layout dereferences the
// result without a check.
gpi::FontRef menu_font(HWND hwnd) {
  if (gpi::FontRef f = gpi::font_by_name(font_name(hwnd))) return f;
  return gpi::default_font();
}

// The item's text before the tab (shown with its mnemonic) and after it.
std::string_view left_text(const Item& it) {
  // With no tab, find gives npos and substr returns the whole text. The view points into it.text,
  // so it holds only as long as that string is left unchanged.
  std::string_view t(it.text);
  return t.substr(0, t.find('\t'));
}
std::string_view right_text(const Item& it) {
  std::string_view t(it.text);
  size_t tab = t.find('\t');
  // Without this test npos + 1 would wrap to 0 and the whole text would come back as the
  // accelerator.
  return tab == std::string_view::npos ? std::string_view() : t.substr(tab + 1);
}

// Width of a text drawn with DT_MNEMONIC: every '~' takes the next character literally.
LONG text_width(const gpi::Font& f, std::string_view text) {
  // Rounded up, so that a fractional width never makes the column a pixel too narrow.
  return static_cast<LONG>(std::ceil(gpi::text_width(text, f, true)));
}

// Gives 0 by 0 both for an item without MIS_BITMAP and for a failed query. Callers take a zero
// width to mean that there is nothing to draw.
SIZEL bitmap_size(const Item& it) {
  SIZEL s{0, 0};
  if ((it.style & MIS_BITMAP) == 0 || !GpiQueryBitmapSize(it.handle, &s)) return SIZEL{0, 0};
  return s;
}

bool is_separator(const Item& it) {
  return (it.style & MIS_SEPARATOR) != 0;
}

// Colours of presentation parameters, 3- or 4-byte RGB values or their
// index forms, each with the system colour it falls back to.
LONG pp_rgb(HWND hwnd, ULONG id, ULONG index_id, LONG fallback) {
  BYTE v[4] = {};
  ULONG found = 0;
  ULONG n = WinQueryPresParam(hwnd, id, index_id, &found, sizeof v, v, QPF_ID2COLORINDEX);
  // Fewer than three bytes can't hold a colour, so an unset parameter ends here as well.
  if (n < 3) return fallback;
  // The bytes arrive blue first: 0x10, 0x20, 0x30 become 0x302010. A fourth byte is ignored.
  return (static_cast<LONG>(v[2]) << 16) | (static_cast<LONG>(v[1]) << 8) | v[0];
}

struct Colours {
  LONG back, fore, hilite_back, hilite_fore, disabled_back, disabled_fore, light, dark, frame;
};

Colours colours(HWND hwnd) {
  Colours c{};
  c.back = pp_rgb(hwnd, PP_MENUBACKGROUNDCOLOR, PP_MENUBACKGROUNDCOLORINDEX,
                  WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENU, 0));
  c.fore = pp_rgb(hwnd, PP_MENUFOREGROUNDCOLOR, PP_MENUFOREGROUNDCOLORINDEX,
                  WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUTEXT, 0));
  c.hilite_back = pp_rgb(hwnd, PP_MENUHILITEBGNDCOLOR, PP_MENUHILITEBGNDCOLORINDEX,
                         WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUHILITEBGND, 0));
  c.hilite_fore = pp_rgb(hwnd, PP_MENUHILITEFGNDCOLOR, PP_MENUHILITEFGNDCOLORINDEX,
                         WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUHILITE, 0));
  // Falls back to c.back, which must therefore be set first. Disabled items then blend into the
  // menu unless a colour was given for them.
  c.disabled_back = pp_rgb(hwnd, PP_MENUDISABLEDBGNDCOLOR, PP_MENUDISABLEDBGNDCOLORINDEX, c.back);
  c.disabled_fore = pp_rgb(hwnd, PP_MENUDISABLEDFGNDCOLOR, PP_MENUDISABLEDFGNDCOLORINDEX,
                           WinQuerySysColor(HWND_DESKTOP, SYSCLR_MENUDISABLEDTEXT, 0));
  c.light = WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONLIGHT, 0);
  c.dark = WinQuerySysColor(HWND_DESKTOP, SYSCLR_BUTTONDARK, 0);
  c.frame = WinQuerySysColor(HWND_DESKTOP, SYSCLR_WINDOWFRAME, 0);
  return c;
}

void line(HPS hps, LONG x0, LONG y0, LONG x1, LONG y1, LONG rgb) {
  GpiSetColor(hps, rgb);
  POINTL a{x0, y0}, b{x1, y1};
  GpiMove(hps, &a);
  GpiLine(hps, &b);
}

void fill(HPS hps, const RECTL& r, LONG rgb) {
  // Empty or inverted rectangles are skipped here, so callers needn't check theirs.
  if (r.xRight > r.xLeft && r.yTop > r.yBottom) WinFillRect(hps, &r, rgb);
}

// A 3-D edge just inside r: `top_left` on the top and left sides.
void bevel(HPS hps, const RECTL& r, LONG top_left, LONG bottom_right) {
  line(hps, r.xLeft, r.yBottom, r.xLeft, r.yTop - 1, top_left);
  line(hps, r.xLeft, r.yTop - 1, r.xRight - 1, r.yTop - 1, top_left);
  line(hps, r.xRight - 1, r.yTop - 1, r.xRight - 1, r.yBottom, bottom_right);
  line(hps, r.xRight - 1, r.yBottom, r.xLeft, r.yBottom, bottom_right);
}

void check_mark(HPS hps, LONG x, LONG cy, LONG rgb) {
  // Two pixels thick, so it reads at small sizes.
  for (LONG d = 0; d < 2; ++d) {
    // y grows upwards: a short stroke down to the right, then a longer one up. The second pass
    // repeats both one pixel lower.
    line(hps, x + 2, cy + 1 - d, x + 5, cy - 2 - d, rgb);
    line(hps, x + 5, cy - 2 - d, x + 11, cy + 4 - d, rgb);
  }
}

void arrow(HPS hps, LONG x, LONG cy, LONG rgb) {
  // Vertical strokes 7, 5, 3 and 1 pixels tall, which form a triangle pointing right.
  for (LONG i = 0; i < 4; ++i) line(hps, x + i, cy - 3 + i, x + i, cy + 3 - i, rgb);
}

void draw_bitmap(HPS hps, const Item& it, LONG x, LONG cy) {
  SIZEL s = bitmap_size(it);
  if (s.cx == 0) return;
  // The position is the bitmap's lower left corner, so half the height is taken off the centre: 16
  // pixels high around cy 20 starts at 12.
  POINTL at{x, cy - s.cy / 2};
  WinDrawBitmap(hps, it.handle, nullptr, &at, 0, 0, DBM_NORMAL);
}

// The rectangle is taken by value because WinDrawText gets a writable pointer to it. The length is
// passed explicitly, as a view into part of an item's text has no terminator of its own.
void draw_text(HPS hps, std::string_view text, RECTL r, LONG fore, ULONG align, bool mnemonic) {
  if (text.empty() || r.xRight <= r.xLeft) return;
  WinDrawText(hps, static_cast<LONG>(text.size()), text.data(), &r, fore, 0,
              align | DT_VCENTER | (mnemonic ? DT_MNEMONIC : 0));
}

// top_border and bottom_border are the y limits inside the popup's frame. They let a column
// divider run the full height of the menu instead of that of one row.
void paint_popup_item(HPS hps, const Item& it, const Colours& c, LONG top_border,
                      LONG bottom_border) {
  const RECTL& r = it.rc;
  if (it.style & MIS_BREAKSEPARATOR) {
    // The gap covers xLeft - 4 to xLeft - 1, and the dark and light lines take its middle two
    // pixels. This comes before the separator test, which returns early.
    LONG x = r.xLeft - kBreakGap / 2 - 1;
    line(hps, x, bottom_border, x, top_border - 1, c.dark);
    line(hps, x + 1, bottom_border, x + 1, top_border - 1, c.light);
  }
  if (is_separator(it)) {
    LONG y = (r.yBottom + r.yTop) / 2;
    line(hps, r.xLeft + 2, y, r.xRight - 3, y, c.dark);
    line(hps, r.xLeft + 2, y - 1, r.xRight - 3, y - 1, c.light);
    return;
  }
  bool disabled = (it.attr & MIA_DISABLED) != 0;
  bool hilited = (it.attr & MIA_HILITED) != 0;
  LONG fore = c.fore;
  // Highlight wins over disabled for the background, but a disabled row keeps its disabled text
  // colour. Rows in neither state need no fill, as paint has already laid down c.back.
  if (hilited) {
    fill(hps, r, c.hilite_back);
    fore = disabled ? c.disabled_fore : c.hilite_fore;
  } else if (disabled) {
    fill(hps, r, c.disabled_back);
    fore = c.disabled_fore;
  }
  LONG cy = (r.yBottom + r.yTop) / 2;
  if (it.attr & MIA_CHECKED) check_mark(hps, r.xLeft + 3, cy, fore);
  // Both texts share this rectangle, one aligned left and one right. They stay apart because
  // layout made the column wide enough for the widest of each plus kAccelGap.
  RECTL body{r.xLeft + kCheckW, r.yBottom, r.xRight - kArrowW, r.yTop};
  if (it.style & MIS_BITMAP) {
    draw_bitmap(hps, it, body.xLeft, cy);
  } else {
    draw_text(hps, left_text(it), body, fore, DT_LEFT, true);
    draw_text(hps, right_text(it), body, fore, DT_RIGHT, false);
  }
  if (it.style & MIS_SUBMENU) arrow(hps, r.xRight - kArrowW + 5, cy, fore);
  if (it.attr & MIA_FRAMED) bevel(hps, r, fore, fore);
}

void paint_bar_item(HPS hps, const Item& it, const Colours& c) {
  const RECTL& r = it.rc;
  if (is_separator(it)) {
    LONG x = (r.xLeft + r.xRight) / 2;
    line(hps, x, r.yBottom + 3, x, r.yTop - 4, c.dark);
    line(hps, x + 1, r.yBottom + 3, x + 1, r.yTop - 4, c.light);
    return;
  }
  bool disabled = (it.attr & MIA_DISABLED) != 0;
  bool hilited = (it.attr & MIA_HILITED) != 0;
  LONG fore = disabled ? c.disabled_fore : c.fore;
  if (hilited) {
    fill(hps, r, c.hilite_back);
    if (!disabled) fore = c.hilite_fore;
  } else if (disabled) {
    fill(hps, r, c.disabled_back);
  }
  LONG cy = (r.yBottom + r.yTop) / 2;
  if (it.style & MIS_BITMAP) {
    SIZEL s = bitmap_size(it);
    draw_bitmap(hps, it, (r.xLeft + r.xRight - s.cx) / 2, cy);
  } else {
    draw_text(hps, left_text(it), r, fore, DT_CENTER, true);
  }
  // A bar has no check mark column, so a checked item is shown with a sunken edge, just like a
  // framed one.
  if (it.attr & (MIA_CHECKED | MIA_FRAMED)) bevel(hps, r, c.dark, c.light);
}

void paint_button(HPS hps, const Item& it, const Colours& c) {
  const RECTL& r = it.rc;
  bool down = (it.attr & MIA_HILITED) != 0;
  // Swapping light and dark makes the button look pressed. The contents follow by one pixel right
  // and down, down being a smaller y.
  bevel(hps, r, down ? c.dark : c.light, down ? c.light : c.dark);
  LONG cy = (r.yBottom + r.yTop) / 2;
  LONG shift = down ? 1 : 0;
  LONG fore = (it.attr & MIA_DISABLED) ? c.disabled_fore : c.fore;
  // A bitmap whose size can't be read falls through to the text, and an item without text to the
  // plain bar below.
  if ((it.style & MIS_BITMAP) && bitmap_size(it).cx > 0) {
    SIZEL s = bitmap_size(it);
    draw_bitmap(hps, it, (r.xLeft + r.xRight - s.cx) / 2 + shift, cy - shift);
  } else if (!left_text(it).empty()) {
    RECTL t{r.xLeft + shift, r.yBottom - shift, r.xRight + shift, r.yTop - shift};
    draw_text(hps, left_text(it), t, fore, DT_CENTER, true);
  } else {
    // The classic system-menu bar.
    LONG w = std::max<LONG>((r.xRight - r.xLeft) / 2, 4);
    LONG x = (r.xLeft + r.xRight - w) / 2 + shift;
    fill(hps, RECTL{x, cy - 1 - shift, x + w, cy + 1 - shift}, fore);
  }
}

}  // namespace

// MS_ACTIONBAR is tested first and wins if both styles are set.
Shape shape_of(ULONG window_style) {
  if (window_style & MS_ACTIONBAR) return Shape::bar;
  if (window_style & MS_TITLEBUTTON) return Shape::buttons;
  return Shape::popup;
}

// Looks at the style only: an item that is merely disabled through its attributes is not inert.
bool inert(const Item& item) {
  return (item.style & (MIS_SEPARATOR | MIS_STATIC)) != 0;
}

// Both layout and paint start from this name, so that texts are measured in the font they are
// drawn with.
std::string font_name(HWND hwnd) {
  std::string name;
  return gpi::window_font_name(hwnd, name) ? name : "9.WarpSans";
}

// Stores each item's rectangle in rc, in window coordinates with y growing upwards, and returns
// the size the menu needs. Paint only reads rc, so layout must run first, and again after a change
// to the items or the font. The window argument matters for buttons and bars; a popup's size comes
// from its items alone.
SIZEL layout(HWND hwnd, Shape shape, std::vector<Item>& items, SIZEL window) {
  gpi::FontRef font = menu_font(hwnd);
  LONG ext = font->ascent + font->descent;
  if (shape == Shape::buttons) {
    LONG n = std::max<LONG>(static_cast<LONG>(items.size()), 1);
    for (size_t i = 0; i < items.size(); ++i) {
      auto k = static_cast<LONG>(i);
      // Multiplying before dividing makes neighbours share an edge and leaves no gap at the end:
      // three buttons in 50 pixels meet at 16 and 33.
      items[i].rc = RECTL{window.cx * k / n, 0, window.cx * (k + 1) / n, window.cy};
    }
    return window;
  }
  if (shape == Shape::bar) {
    LONG cy = window.cy > 0 ? window.cy : WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
    auto width = [&](const Item& it) -> LONG {
      if (is_separator(it)) return kSeparatorH;
      if (it.style & MIS_BITMAP) return bitmap_size(it).cx + 6;
      return text_width(*font, left_text(it)) + 2 * kBarPad;
    };
    LONG x = 0;
    for (Item& it : items) {
      if (it.style & MIS_BUTTONSEPARATOR) continue;
      LONG w = width(it);
      it.rc = RECTL{x, 0, x + w, cy};
      x += w;
    }
    // The button-separated group ends at the right edge, in item order.
    LONG right = 0;
    for (const Item& it : items)
      if (it.style & MIS_BUTTONSEPARATOR) right += width(it);
    // Normal items 150 wide and a group of 80 in a window of 400 put the group at 320. In a window
    // of 200 it starts at 150, right after the others, and the returned width is 230.
    LONG rx = std::max(window.cx, x + right) - right;
    for (Item& it : items) {
      if ((it.style & MIS_BUTTONSEPARATOR) == 0) continue;
      LONG w = width(it);
      it.rc = RECTL{rx, 0, rx + w, cy};
      rx += w;
    }
    return SIZEL{std::max(window.cx, x + right), cy};
  }

  // Popup: columns of rows, split at MIS_BREAK and MIS_BREAKSEPARATOR.
  struct Column {
    size_t first, last;  // [first, last)
    LONG left = 0, right = 0, height = 0, width = 0;
  };
  std::vector<Column> cols;
  for (size_t i = 0; i < items.size(); ++i) {
    // The first item opens a column whatever its style, so a break on it adds no empty column.
    if (cols.empty() || (i > 0 && (items[i].style & (MIS_BREAK | MIS_BREAKSEPARATOR))))
      cols.push_back(Column{i, i});
    cols.back().last = i + 1;
  }
  // Rows are placed from the top down, which needs the total height first, so the heights are kept
  // for the second pass.
  std::vector<LONG> heights(items.size(), 0);
  LONG total_w = 0, max_h = 0;
  for (Column& col : cols) {
    for (size_t i = col.first; i < col.last; ++i) {
      const Item& it = items[i];
      LONG h = ext + 5;
      if (is_separator(it)) {
        h = kSeparatorH;
      } else if (it.style & MIS_BITMAP) {
        SIZEL s = bitmap_size(it);
        h = std::max(h, s.cy + 4);
        // A bitmap counts towards the text column. Its accelerator text is neither measured here
        // nor painted.
        col.left = std::max(col.left, s.cx + 4);
      } else {
        col.left = std::max(col.left, text_width(*font, left_text(it)));
        col.right = std::max(col.right, text_width(*font, right_text(it)));
      }
      heights[i] = h;
      col.height += h;
    }
    // Texts of 60 and 40 give 18 + 60 + 16 + 40 + 16 = 150; with no accelerator text in the column
    // it is 94.
    LONG w = kCheckW + col.left + (col.right > 0 ? kAccelGap + col.right : 0) + kArrowW;
    // The gap goes only between columns: 150 and 94 make 248.
    total_w += w + (total_w > 0 ? kBreakGap : 0);
    max_h = std::max(max_h, col.height);
    col.width = w;
  }
  SIZEL size{total_w + 2 * kBorder, max_h + 2 * kBorder};
  // An empty menu still gets the frame and the two side columns, 38 by 4.
  if (items.empty()) size = SIZEL{2 * kBorder + kCheckW + kArrowW, 2 * kBorder};
  LONG x = kBorder;
  for (const Column& col : cols) {
    // Each column starts at the top, so a shorter one leaves its blank space at the bottom. Two
    // rows of 18 make a height of 40 and lie at 20 to 38 and 2 to 20.
    LONG y = size.cy - kBorder;
    for (size_t i = col.first; i < col.last; ++i) {
      // Rows take the full column width, so a highlight reaches across it whatever the length of
      // the text.
      items[i].rc = RECTL{x, y - heights[i], x + col.width, y};
      y -= heights[i];
    }
    x += col.width + kBreakGap;
  }
  return size;
}

void paint(HWND hwnd, Shape shape, const std::vector<Item>& items) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  if (hps == NULLHANDLE) return;
  // Switches the presentation space to RGB values, which all colours here are. Without it they
  // would be taken as colour indexes.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  gpi::set_font(hps, font_name(hwnd).c_str());
  Colours c = colours(hwnd);
  RECTL all{0, 0, 0, 0};
  WinQueryWindowRect(hwnd, &all);
  // The whole window is cleared first; the item painters rely on this and fill only for
  // highlighted or disabled states.
  fill(hps, all, c.back);
  switch (shape) {
    case Shape::popup:
      for (const Item& it : items) paint_popup_item(hps, it, c, all.yTop - kBorder, kBorder);
      // The frame is drawn after the items, the outer ring first and then the inner one a pixel
      // further in.
      bevel(hps, all, c.light, c.frame);
      bevel(hps, RECTL{all.xLeft + 1, all.yBottom + 1, all.xRight - 1, all.yTop - 1}, c.back,
            c.dark);
      break;
    case Shape::bar:
      for (const Item& it : items) paint_bar_item(hps, it, c);
      break;
    case Shape::buttons:
      for (const Item& it : items) paint_button(hps, it, c);
      break;
  }
  WinEndPaint(hps);
}

}  // namespace pm::ctl::menu
