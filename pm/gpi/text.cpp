// Text: line layout, WinDrawText, strings at a point and text boxes. Glyphs
// come from the font's per-byte table, so drawing does no lookups.
#include "gpi/text.h"

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gpi/ps.h"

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

}  // namespace

double text_width(std::string_view text, const std::array<double, 256>& advance, bool mnemonic) {
  double w = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (mnemonic && text[i] == '~') {
      if (++i >= text.size()) break;
    }
    w += advance[static_cast<unsigned char>(text[i])];
  }
  return w;
}

Line fit_line(std::string_view text, const std::array<double, 256>& advance, double width,
              bool wordbreak, bool mnemonic) {
  size_t end = 0;
  while (end < text.size() && !is_break(text[end])) ++end;
  std::string_view line = text.substr(0, end);
  if (!wordbreak || text_width(line, advance, mnemonic) <= width)
    return Line{after_break(text, end), end};

  // Whole words while they fit; blanks before a word belong to it.
  size_t fit = 0;
  size_t i = 0;
  while (i < end) {
    size_t j = i;
    while (j < end && is_blank(line[j])) ++j;
    while (j < end && !is_blank(line[j])) ++j;
    if (text_width(line.substr(0, j), advance, mnemonic) > width) {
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

// Draws text with its baseline starting at window point (x, y); with
// mnemonics the character after a '~' is underlined and the '~' dropped.
// Returns the width drawn. Lock held; the PS has a surface.
double draw_run(PS& ps, const Font& font, std::string_view text, double x, LONG y, LONG rgb,
                bool mnemonic, bool halftone) {
  static thread_local std::vector<cairo_glyph_t> glyphs;
  glyphs.clear();
  double pen = ps.dev_x(x);
  double base = ps.dev_y(y);
  double start = pen;
  double mn_from = 0, mn_to = 0;
  bool mn = false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool underline = false;
    if (mnemonic && text[i] == '~') {
      if (++i >= text.size()) break;
      underline = !mn;
    }
    auto c = static_cast<unsigned char>(text[i]);
    if (underline) {
      mn = true;
      mn_from = pen;
      mn_to = pen + font.advance[c];
    }
    if (font.glyph[c] != kNoGlyph) glyphs.push_back(cairo_glyph_t{font.glyph[c], pen, base});
    pen += font.advance[c];
  }
  cairo_t* cr = ps.cr;
  cairo_set_scaled_font(cr, font.scaled);
  if (halftone) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                          (rgb & 0xFF) / 255.0, 0.5);
  } else {
    set_source(ps, rgb);
  }
  if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  if (mn) {
    // The underline sits on the first row below the baseline.
    cairo_new_path(cr);
    cairo_rectangle(cr, std::floor(mn_from), base, std::ceil(mn_to) - std::floor(mn_from), 1);
    cairo_fill(cr);
  }
  return pen - start;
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

  Line line = fit_line(text, font.advance, prcl->xRight - prcl->xLeft, (flCmd & DT_WORDBREAK) != 0,
                       mnemonic);
  std::string_view shown = text.substr(0, line.shown);
  double width = text_width(shown, font.advance, mnemonic);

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

  cairo_save(ps->cr);
  cairo_new_path(ps->cr);
  add_rect(*ps, *prcl);
  cairo_clip(ps->cr);
  if (flCmd & DT_ERASERECT) {
    set_source(*ps, c.back);
    cairo_paint(ps->cr);
  }
  bool halftone = (flCmd & DT_HALFTONE) != 0;
  draw_run(*ps, font, shown, x, baseline, c.fore, mnemonic, halftone);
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
  if (ps->cr != nullptr && ps->mix != FM_LEAVEALONE) {
    RECTL box{pptl->x, pptl->y - font.descent, pptl->x + static_cast<LONG>(std::ceil(width)),
              pptl->y + font.ascent};
    if (ps->back_mix == BM_OVERPAINT) {
      LONG back = resolve_color(*ps, ps->back_color);
      if (back >= 0) fill_rect(*ps, box, back);
    }
    LONG fore = resolve_color(*ps, ps->color);
    if (fore >= 0) draw_run(*ps, font, text, pptl->x, pptl->y, fore, false, false);
    mark_dirty(*ps, box);
  }
  ps->pos = POINTL{pptl->x + static_cast<LONG>(std::lround(width)), pptl->y};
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
