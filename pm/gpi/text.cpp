// Text: what bytes show as, shaping through Pango with a cache of laid-out
// lines, line layout, WinDrawText, strings at a point and text boxes.
#include "gpi/text.h"

// The platform's headers first: glib's TRUE and FALSE are macros.
#include "dos/utf8.h"
#include "gpi/font.h"
#include "gpi/ps.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace pm::gpi {
namespace {

bool is_break(char c) {
  return c == '\n' || c == '\r';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t';
}

// Start of the next line after a line break at i ("\r\n" counts as one).
size_t after_break(std::string_view text, size_t i) {
  if (i >= text.size()) return text.size();
  if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') return i + 2;
  return i + 1;
}

// Bytes of the character at s[i]: a well-formed sequence, or one stray byte.
size_t char_length(std::string_view s, size_t i) {
  return dos::utf8::next(s, i).len;
}

// What a stray byte shows as: its Windows-1252 character; the five bytes
// that code page leaves open as U+FFFD.
char32_t stray(unsigned char b) {
  char32_t cp = dos::utf8::cp1252(b);
  return cp >= 0x80 && cp < 0xA0 ? 0xFFFD : cp;
}

// ---- Shaping --------------------------------------------------------------------

// Pango's objects are not thread-safe: one context for the process, used
// under this lock only. Taken inside gpi_lock, never the other way round.
std::mutex& text_lock() {
  static std::mutex m;
  return m;
}

PangoContext* context_locked() {
  static PangoContext* ctx = [] {
    PangoFontMap* map = pango_cairo_font_map_new();
    PangoContext* c = pango_font_map_create_context(map);
    g_object_unref(map);  // the context keeps it
    cairo_font_options_t* opts = cairo_font_options_create();
    // Hinted metrics put every glyph on a whole pixel, so widths are exact.
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(c, opts);
    cairo_font_options_destroy(opts);
    pango_cairo_context_set_resolution(c, 96);
    pango_context_set_round_glyph_positions(c, TRUE);
    return c;
  }();
  return ctx;
}

// One line laid out by Pango.
struct Shaped {
  PangoLayout* layout = nullptr;
  std::vector<size_t> index;  // display_text's, of the text without mnemonic markers
  double width = 0;
  bool underline = false;
  double ul_from = 0, ul_to = 0;  // the mnemonic's span, from the start
  Ink ink;
};

// Enough for every line on screen; a paint of the same rows shapes nothing.
constexpr size_t kCacheLines = 4096;

std::unordered_map<std::string, Shaped>& cache_locked() {
  static std::unordered_map<std::string, Shaped> cache;
  return cache;
}

PangoRectangle grapheme_at(PangoLayout* layout, size_t display_index) {
  PangoRectangle pos{};
  pango_layout_index_to_pos(layout, static_cast<int>(display_index), &pos);
  if (pos.width < 0) {
    pos.x += pos.width;
    pos.width = -pos.width;
  }
  return pos;
}

const Shaped& shape_locked(const Font& font, std::string_view text, bool mnemonic) {
  std::string key;
  key.reserve(text.size() + sizeof font.serial + 1);
  key.append(reinterpret_cast<const char*>(&font.serial), sizeof font.serial);
  key += mnemonic ? 'm' : '-';
  key.append(text);
  auto& cache = cache_locked();
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (cache.size() >= kCacheLines) {
    for (auto& [k, v] : cache) g_object_unref(v.layout);
    cache.clear();
  }

  std::string plain;
  size_t mn_at = std::string::npos;
  if (mnemonic) {
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '~') {
        if (++i >= text.size()) break;
        if (mn_at == std::string::npos) mn_at = plain.size();
      }
      plain += text[i];
    }
  } else {
    plain.assign(text);
  }
  Shaped s;
  std::string shown = display_text(plain, &s.index);
  s.layout = pango_layout_new(context_locked());
  pango_layout_set_font_description(s.layout, font.desc);
  // A paragraph separator in a name stays one line.
  pango_layout_set_single_paragraph_mode(s.layout, TRUE);
  pango_layout_set_text(s.layout, shown.data(), static_cast<int>(shown.size()));
  PangoRectangle logical{};
  pango_layout_line_get_extents(pango_layout_get_line_readonly(s.layout, 0), nullptr, &logical);
  s.width = std::ceil(static_cast<double>(logical.width) / PANGO_SCALE - 1e-6);
  PangoRectangle ink{};
  pango_layout_line_get_pixel_extents(pango_layout_get_line_readonly(s.layout, 0), &ink, nullptr);
  s.ink = Ink{static_cast<double>(ink.x), static_cast<double>(ink.y),
              static_cast<double>(ink.x + ink.width), static_cast<double>(ink.y + ink.height)};
  if (mn_at != std::string::npos && s.index[mn_at] != s.index[mn_at + char_length(plain, mn_at)]) {
    PangoRectangle pos = grapheme_at(s.layout, s.index[mn_at]);
    s.underline = true;
    s.ul_from = static_cast<double>(pos.x) / PANGO_SCALE;
    s.ul_to = static_cast<double>(pos.x + pos.width) / PANGO_SCALE;
    s.ink.left = std::min(s.ink.left, std::floor(s.ul_from));
    s.ink.right = std::max(s.ink.right, std::ceil(s.ul_to));
    s.ink.bottom = std::max(s.ink.bottom, 1.0);
  }
  return cache.emplace(std::move(key), std::move(s)).first->second;
}

}  // namespace

std::string display_text(std::string_view bytes, std::vector<size_t>* index) {
  std::string out;
  out.reserve(bytes.size());
  if (index != nullptr) index->assign(bytes.size() + 1, 0);
  size_t i = 0;
  while (i < bytes.size()) {
    dos::utf8::Char c = dos::utf8::next(bytes, i);
    size_t len = c.len;
    size_t at = out.size();
    if (!c.valid) {
      // A byte that starts no character: the legacy code page's.
      dos::utf8::append(out, stray(static_cast<unsigned char>(bytes[i])));
    } else if (c.cp == '\t') {
      out += ' ';
    } else if (c.cp >= 0x20 && c.cp != 0x7F && (c.cp < 0x80 || c.cp >= 0xA0)) {
      out.append(bytes.substr(i, len));
    }
    if (index != nullptr)
      for (size_t k = 0; k < len; ++k) (*index)[i + k] = at;
    i += len;
  }
  if (index != nullptr) (*index)[bytes.size()] = out.size();
  return out;
}

uint32_t char_at(std::string_view bytes, size_t i) {
  if (i >= bytes.size()) return 0;
  dos::utf8::Char c = dos::utf8::next(bytes, i);
  return c.valid ? c.cp : stray(static_cast<unsigned char>(bytes[i]));
}

std::vector<bool> cursor_stops(std::string_view bytes) {
  std::vector<size_t> index;
  std::string shown = display_text(bytes, &index);
  // Pango's attributes are per character of the shown text.
  std::vector<PangoLogAttr> attrs(
      static_cast<size_t>(g_utf8_strlen(shown.data(), static_cast<gssize>(shown.size()))) + 1);
  pango_get_log_attrs(shown.data(), static_cast<int>(shown.size()), -1,
                      pango_language_get_default(), attrs.data(), static_cast<int>(attrs.size()));
  std::vector<size_t> char_of(shown.size() + 1, 0);
  size_t ch = 0;
  for (size_t b = 0; b <= shown.size(); ++b) {
    if (b < shown.size() && b > 0 && (static_cast<unsigned char>(shown[b]) & 0xC0) == 0x80)
      char_of[b] = ch;
    else
      char_of[b] = b == 0 ? 0 : ++ch;
  }
  std::vector<bool> stops(bytes.size() + 1, false);
  stops[0] = stops[bytes.size()] = true;
  // Characters of the bytes: each a well-formed sequence or one stray byte.
  size_t prev = 0;
  for (size_t i = 0; i < bytes.size();) {
    size_t next = i + char_length(bytes, i);
    bool blank = index[i] == index[next];
    bool after_blank = i > 0 && index[prev] == index[i];
    // Beside a control character, which shows nothing, the caret may always stand.
    if (i > 0) stops[i] = blank || after_blank || attrs[char_of[index[i]]].is_cursor_position != 0;
    prev = i;
    i = next;
  }
  return stops;
}

std::vector<double> caret_offsets(const Font& font, std::string_view bytes) {
  std::vector<bool> stops = cursor_stops(bytes);
  std::vector<double> x(bytes.size() + 1, 0.0);
  std::lock_guard lk(text_lock());
  const Shaped& s = shape_locked(font, bytes, false);
  size_t from = 0;
  for (size_t i = 1; i <= bytes.size(); ++i) {
    if (!stops[i]) {
      x[i] = x[from];
      continue;
    }
    // Graphemes are added up in reading order, so offsets only grow.
    double w = 0;
    if (s.index[from] < s.index[i])
      w = static_cast<double>(grapheme_at(s.layout, s.index[from]).width) / PANGO_SCALE;
    x[i] = x[from] + w;
    from = i;
  }
  return x;
}

Extent line_extent(std::string_view text, const Font& font, bool mnemonic) {
  std::lock_guard lk(text_lock());
  const Shaped& s = shape_locked(font, text, mnemonic);
  return Extent{s.width, s.ink};
}

double text_width(std::string_view text, const Font& font, bool mnemonic) {
  std::lock_guard lk(text_lock());
  return shape_locked(font, text, mnemonic).width;
}

double draw_line(cairo_t* cr, const Font& font, std::string_view text, double x, double y,
                 bool mnemonic) {
  std::lock_guard lk(text_lock());
  const Shaped& s = shape_locked(font, text, mnemonic);
  cairo_new_path(cr);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(s.layout, 0));
  if (s.underline) {
    // The underline sits on the first row below the baseline.
    cairo_new_path(cr);
    double from = std::floor(x + s.ul_from);
    cairo_rectangle(cr, from, y, std::ceil(x + s.ul_to) - from, 1);
    cairo_fill(cr);
  }
  cairo_new_path(cr);
  return s.width;
}

Line fit_line(std::string_view text, const Measure& width_of, double width, bool wordbreak) {
  size_t end = 0;
  while (end < text.size() && !is_break(text[end])) ++end;
  std::string_view line = text.substr(0, end);
  if (!wordbreak || width_of(line) <= width) return Line{after_break(text, end), end};

  // Whole words while they fit; blanks before a word belong to it.
  size_t fit = 0;
  size_t i = 0;
  while (i < end) {
    size_t j = i;
    while (j < end && is_blank(line[j])) ++j;
    while (j < end && !is_blank(line[j])) ++j;
    if (width_of(line.substr(0, j)) > width) {
      if (fit == 0) fit = j;  // not even one word fits: it is drawn cut
      break;
    }
    fit = j;
    i = j;
  }
  size_t count = fit;
  while (count < end && is_blank(line[count])) ++count;
  if (count == end) count = after_break(text, end);
  return Line{count, fit};
}

namespace {

struct Colours {
  LONG fore = -1;
  LONG back = -1;
};

// Sets the text colour; halftone text is drawn at half strength.
void text_source(PS& ps, LONG rgb, bool halftone) {
  if (halftone) {
    cairo_set_source_rgba(ps.cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, 0.5);
  } else {
    set_source(ps, rgb);
  }
}

// A line through or under text of width w starting at window x.
void rule(PS& ps, double x, double w, LONG row) {
  cairo_new_path(ps.cr);
  cairo_rectangle(ps.cr, std::floor(ps.dev_x(x)), ps.dev_y(row + 1), std::ceil(w), 1);
  cairo_fill(ps.cr);
}

LONG text_length(LONG cch, PCCH text) {
  if (text == nullptr) return 0;
  return cch < 0 ? static_cast<LONG>(std::strlen(text)) : cch;
}

}  // namespace
}  // namespace pm::gpi

using namespace pm::gpi;

LONG WinDrawText(HPS hps, LONG cchText, PCCH pchText, PRECTL prcl, LONG clrFore, LONG clrBack,
                 ULONG flCmd) {
  if (prcl == nullptr || pchText == nullptr) return 0;
  std::string_view text(pchText, static_cast<size_t>(text_length(cchText, pchText)));
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || ps->font == nullptr) return 0;
  const Font& font = *ps->font;
  bool mnemonic = (flCmd & DT_MNEMONIC) != 0;

  Line line = fit_line(
      text, [&](std::string_view piece) { return text_width(piece, font, mnemonic); },
      prcl->xRight - prcl->xLeft, (flCmd & DT_WORDBREAK) != 0);
  std::string_view shown = text.substr(0, line.shown);
  Extent line_box = line_extent(shown, font, mnemonic);
  double width = line_box.width;

  double x = prcl->xLeft;
  if (flCmd & DT_RIGHT)
    x = prcl->xRight - width;
  else if (flCmd & DT_CENTER)
    x = prcl->xLeft + std::floor((prcl->xRight - prcl->xLeft - width) / 2);
  LONG lead = (flCmd & DT_EXTERNALLEADING) ? font.external_leading : 0;
  LONG extent = font.ascent + font.descent;
  LONG baseline;
  if (flCmd & DT_BOTTOM) {
    baseline = prcl->yBottom + font.descent;
  } else if (flCmd & DT_VCENTER) {
    LONG room = prcl->yTop - prcl->yBottom - extent - lead;
    baseline = prcl->yBottom + (room >= 0 ? room / 2 : (room - 1) / 2) + font.descent;
  } else {
    baseline = prcl->yTop - lead - font.ascent;
  }

  if (flCmd & DT_QUERYEXTENT) {
    *prcl = RECTL{static_cast<LONG>(std::floor(x)), baseline - font.descent,
                  static_cast<LONG>(std::ceil(x + width)), baseline + font.ascent};
    return static_cast<LONG>(line.count);
  }

  Colours c;
  c.fore = resolve_color(*ps, (flCmd & DT_TEXTATTRS) ? ps->color : clrFore);
  c.back = resolve_color(*ps, (flCmd & DT_TEXTATTRS) ? ps->back_color : clrBack);
  if (c.fore < 0) c.fore = resolve_color(*ps, CLR_DEFAULT);
  if (c.back < 0) c.back = resolve_color(*ps, CLR_BACKGROUND);
  if (ps->cr == nullptr) return static_cast<LONG>(line.count);

  // A clip costs every glyph a mask; most lines fit their rectangle and need none.
  const Ink& ink = line_box.ink;
  double dx = ps->dev_x(x), dy = ps->dev_y(baseline);
  bool inside =
      (flCmd & (DT_ERASERECT | DT_UNDERSCORE | DT_STRIKEOUT)) == 0 &&
      dx + ink.left >= ps->dev_x(prcl->xLeft) && dx + ink.right <= ps->dev_x(prcl->xRight) &&
      dy + ink.top >= ps->dev_y(prcl->yTop) && dy + ink.bottom <= ps->dev_y(prcl->yBottom);
  if (inside) {
    text_source(*ps, c.fore, (flCmd & DT_HALFTONE) != 0);
    draw_line(ps->cr, font, shown, dx, dy, mnemonic);
    mark_dirty(*ps, *prcl);
    return static_cast<LONG>(line.count);
  }
  cairo_save(ps->cr);
  cairo_new_path(ps->cr);
  add_rect(*ps, *prcl);
  cairo_clip(ps->cr);
  if (flCmd & DT_ERASERECT) {
    set_source(*ps, c.back);
    cairo_paint(ps->cr);
  }
  text_source(*ps, c.fore, (flCmd & DT_HALFTONE) != 0);
  draw_line(ps->cr, font, shown, dx, dy, mnemonic);
  if (flCmd & DT_UNDERSCORE) rule(*ps, x, width, baseline - 1);
  if (flCmd & DT_STRIKEOUT) rule(*ps, x, width, baseline + font.metrics.lXHeight / 2);
  cairo_restore(ps->cr);
  mark_dirty(*ps, *prcl);
  return static_cast<LONG>(line.count);
}

LONG GpiCharStringAt(HPS hps, const POINTL* pptl, LONG lCount, PCCH pchString) {
  if (pptl == nullptr || lCount < 0 || (lCount > 0 && pchString == nullptr)) return GPI_ERROR;
  std::string_view text(pchString != nullptr ? pchString : "", static_cast<size_t>(lCount));
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || ps->font == nullptr) return GPI_ERROR;
  const Font& font = *ps->font;
  double width = font.width(text);
  // The model transform moves the start; the characters keep their size.
  const POINTL at = world_to_pel(*ps, *pptl);
  if (ps->cr != nullptr && ps->mix != FM_LEAVEALONE) {
    RECTL box{at.x, at.y - font.descent, at.x + static_cast<LONG>(std::ceil(width)),
              at.y + font.ascent};
    if (ps->back_mix == BM_OVERPAINT) {
      LONG back = resolve_color(*ps, ps->back_color);
      if (back >= 0) fill_rect(*ps, box, back);
    }
    LONG fore = resolve_color(*ps, ps->color);
    if (fore >= 0) {
      text_source(*ps, fore, false);
      draw_line(ps->cr, font, text, ps->dev_x(at.x), ps->dev_y(at.y), false);
    }
    mark_dirty(*ps, box);
  }
  const double along = ps->xform.m11 != 0 ? width / ps->xform.m11 : 0;
  const double end = std::clamp(pptl->x + std::round(along), -2147483647.0, 2147483647.0);
  ps->pos = POINTL{static_cast<LONG>(end), pptl->y};
  return GPI_OK;
}

LONG GpiCharString(HPS hps, LONG lCount, PCCH pchString) {
  POINTL at;
  if (!GpiQueryCurrentPosition(hps, &at)) return GPI_ERROR;
  return GpiCharStringAt(hps, &at, lCount, pchString);
}

BOOL GpiQueryTextBox(HPS hps, LONG lCount1, PCCH pchString, LONG lCount2, PPOINTL aptlPoints) {
  if (lCount1 < 0 || (lCount1 > 0 && pchString == nullptr) || lCount2 < 0 ||
      (lCount2 > 0 && aptlPoints == nullptr))
    return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || ps->font == nullptr) return FALSE;
  const Font& font = *ps->font;
  auto w = static_cast<LONG>(std::lround(font.width(
      std::string_view(pchString != nullptr ? pchString : "", static_cast<size_t>(lCount1)))));
  const POINTL box[TXTBOX_COUNT] = {
      {0, font.ascent}, {0, -font.descent}, {w, font.ascent}, {w, -font.descent}, {w, 0}};
  for (LONG i = 0; i < lCount2 && i < TXTBOX_COUNT; ++i) aptlPoints[i] = box[i];
  return TRUE;
}
