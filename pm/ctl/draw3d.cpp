// Shared drawing helpers of the standard controls.
#include "ctl/draw3d.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dos/utf8.h"
#include "pm/win.h"
#include "win/pointer.h"

namespace pm::ctl::draw3d {
namespace {

constexpr LONG kWhite = 0xFFFFFF;

// A pointer's picture stretched into r; false when it has none.
bool paint_pointer(HPS hps, HPOINTER hptr, const RECTL& r) {
  POINTERINFO info{};
  SIZEL size{0, 0};
  if (!WinQueryPointerInfo(hptr, &info) || !GpiQueryBitmapSize(info.hbmColor, &size)) return false;
  // The first two points are the target corners, the last two the source corners. Taking the whole
  // bitmap as source makes the blit scale it to r, whatever its size.
  const POINTL points[4] = {{r.xLeft, r.yBottom}, {r.xRight, r.yTop}, {0, 0}, {size.cx, size.cy}};
  GpiWCBitBlt(hps, info.hbmColor, 4, points, ROP_SRCCOPY, BBO_IGNORE);
  return true;
}

void disc(HPS hps, const RECTL& r, LONG rgb) {
  GpiSetColor(hps, rgb);
  POINTL a{r.xLeft, r.yBottom};
  // The box corner is inclusive while xRight and yTop are exclusive, hence the - 1. Corner
  // roundings as wide and high as r turn the box into an ellipse.
  POINTL b{r.xRight - 1, r.yTop - 1};
  GpiMove(hps, &a);
  GpiBox(hps, DRO_FILL, &b, r.xRight - r.xLeft, r.yTop - r.yBottom);
}

// A rectangle in units of a 16 x 16 grid laid over r.
RECTL cell(const RECTL& r, int x0, int y0, int x1, int y1) {
  // Multiplies before dividing so that small sizes keep their precision: with cx = 20, x0 = 7
  // gives 140 / 16 = 8, while 20 / 16 * 7 would give 7.
  LONG cx = r.xRight - r.xLeft;
  LONG cy = r.yTop - r.yBottom;
  return RECTL{r.xLeft + cx * x0 / 16, r.yBottom + cy * y0 / 16, r.xLeft + cx * x1 / 16,
               r.yBottom + cy * y1 / 16};
}

void thick_line(HPS hps, POINTL a, POINTL b, int width, LONG rgb) {
  GpiSetColor(hps, rgb);
  // Draws width one-pixel lines side by side in x, centred on the given one: width 4 runs d from
  // -2 to 1, width 5 from -2 to 2.
  for (int d = -width / 2; d < width - width / 2; ++d) {
    POINTL p{a.x + d, a.y};
    POINTL q{b.x + d, b.y};
    GpiMove(hps, &p);
    GpiLine(hps, &q);
  }
}

void system_icon(HPS hps, LONG sptr, const RECTL& r) {
  constexpr LONG kBlue = 0x1E50C8;
  constexpr LONG kRed = 0xC81E1E;
  constexpr LONG kYellow = 0xF0C800;
  switch (sptr) {
    case SPTR_ICONINFORMATION:
      disc(hps, r, kBlue);
      fill(hps, cell(r, 7, 3, 9, 10), kWhite);
      fill(hps, cell(r, 7, 11, 9, 13), kWhite);
      break;
    case SPTR_ICONQUESTION:
      disc(hps, r, kBlue);
      fill(hps, cell(r, 5, 11, 11, 13), kWhite);  // top of the hook
      fill(hps, cell(r, 9, 8, 11, 12), kWhite);   // its right side
      fill(hps, cell(r, 7, 7, 11, 9), kWhite);    // back to the middle
      fill(hps, cell(r, 7, 5, 9, 8), kWhite);     // the stem
      fill(hps, cell(r, 7, 2, 9, 4), kWhite);     // the dot
      break;
    case SPTR_ICONERROR: {
      disc(hps, r, kRed);
      LONG w = std::max<LONG>(2, (r.xRight - r.xLeft) / 8);
      RECTL in = cell(r, 4, 4, 12, 12);
      thick_line(hps, POINTL{in.xLeft, in.yBottom}, POINTL{in.xRight, in.yTop}, w, kWhite);
      thick_line(hps, POINTL{in.xLeft, in.yTop}, POINTL{in.xRight, in.yBottom}, w, kWhite);
      break;
    }
    case SPTR_ICONWARNING: {
      LONG cx = r.xRight - r.xLeft;
      LONG cy = r.yTop - r.yBottom;
      for (LONG row = 0; row < cy; ++row) {
        // Rows count up from the bottom, so the triangle narrows as row grows: for 32 x 32, half
        // is 16 at row 0, 8 at row 16 and 0 at row 31, where the + 1 below still leaves a tip one
        // pixel wide.
        LONG half = cx * (cy - row) / (2 * cy);
        LONG mid = r.xLeft + cx / 2;
        fill(hps, RECTL{mid - half, r.yBottom + row, mid + half + 1, r.yBottom + row + 1}, kYellow);
      }
      fill(hps, cell(r, 7, 5, 9, 11), 0);
      fill(hps, cell(r, 7, 2, 9, 4), 0);
      break;
    }
    default: {
      // The application icon: a small window.
      RECTL body = cell(r, 1, 2, 15, 14);
      fill(hps, body, kWhite);
      outline(hps, body, 0);
      fill(hps,
           RECTL{body.xLeft, body.yTop - std::max<LONG>(2, (body.yTop - body.yBottom) / 4),
                 body.xRight, body.yTop},
           sys(SYSCLR_ACTIVETITLE));
      break;
    }
  }
}

}  // namespace

void rgb_mode(HPS hps) {
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
}

LONG sys(LONG sysclr) {
  return WinQuerySysColor(HWND_DESKTOP, sysclr, 0);
}

LONG pp_color(HWND hwnd, ULONG pp_rgb, ULONG pp_index, LONG sysclr) {
  LONG value = 0;
  ULONG found = 0;
  // The query takes either id, and the flag has a colour index turned into RGB. Success is judged
  // by found and the size, not by value, so a black of 0 counts as set.
  ULONG n =
      WinQueryPresParam(hwnd, pp_rgb, pp_index, &found, sizeof value, &value, QPF_ID2COLORINDEX);
  if (n == sizeof value && found != 0) return value & 0xFFFFFF;
  return sys(sysclr);
}

void fill(HPS hps, const RECTL& r, LONG rgb) {
  // Empty or inverted rectangles are dropped here, so callers may compute ranges without checking
  // them first.
  if (r.xRight <= r.xLeft || r.yTop <= r.yBottom) return;
  WinFillRect(hps, &r, rgb);
}

void outline(HPS hps, const RECTL& r, LONG rgb) {
  fill(hps, RECTL{r.xLeft, r.yTop - 1, r.xRight, r.yTop}, rgb);
  fill(hps, RECTL{r.xLeft, r.yBottom, r.xRight, r.yBottom + 1}, rgb);
  fill(hps, RECTL{r.xLeft, r.yBottom, r.xLeft + 1, r.yTop}, rgb);
  fill(hps, RECTL{r.xRight - 1, r.yBottom, r.xRight, r.yTop}, rgb);
}

void bevel(HPS hps, const RECTL& r, LONG light, LONG dark, int width) {
  for (int i = 0; i < width; ++i) {
    RECTL q{r.xLeft + i, r.yBottom + i, r.xRight - i, r.yTop - i};
    if (q.xRight <= q.xLeft || q.yTop <= q.yBottom) return;
    // The light edges stop one pixel short and the dark ones run full length, so the top right and
    // bottom left corner pixels come out dark.
    fill(hps, RECTL{q.xLeft, q.yTop - 1, q.xRight - 1, q.yTop}, light);
    fill(hps, RECTL{q.xLeft, q.yBottom + 1, q.xLeft + 1, q.yTop}, light);
    fill(hps, RECTL{q.xLeft, q.yBottom, q.xRight, q.yBottom + 1}, dark);
    fill(hps, RECTL{q.xRight - 1, q.yBottom, q.xRight, q.yTop}, dark);
  }
}

void raised(HPS hps, const RECTL& r, int width) {
  bevel(hps, r, sys(SYSCLR_BUTTONLIGHT), sys(SYSCLR_BUTTONDARK), width);
}

void sunken(HPS hps, const RECTL& r, int width) {
  bevel(hps, r, sys(SYSCLR_BUTTONDARK), sys(SYSCLR_BUTTONLIGHT), width);
}

void etched(HPS hps, const RECTL& r) {
  outline(hps, RECTL{r.xLeft + 1, r.yBottom, r.xRight, r.yTop - 1}, kWhite);
  // Drawn second, so the shadow wins where the two outlines cross.
  outline(hps, RECTL{r.xLeft, r.yBottom + 1, r.xRight - 1, r.yTop}, sys(SYSCLR_SHADOW));
}

bool draw_pointer(HPS hps, HPOINTER hptr, const RECTL& r) {
  LONG sptr = 0;
  ULONG resource = 0;
  if (hptr == 0 || !win::describe_pointer(hptr, sptr, resource)) return false;
  if (resource != 0) return paint_pointer(hps, hptr, r);
  if (sptr == 0) return false;
  system_icon(hps, sptr, r);
  return true;
}

ULONG resource_id(const char* text) {
  // The digit test is needed because strtoul would also accept blanks and a sign, as in "# 5" or
  // "#-1".
  if (text == nullptr || text[0] != '#' || !std::isdigit(static_cast<unsigned char>(text[1])))
    return 0;
  char* end = nullptr;
  unsigned long v = std::strtoul(text + 1, &end, 10);
  // The digits must reach the end of the text, so "#12a" gives 0. The range test matters where
  // unsigned long has 64 bits.
  if (*end != '\0' || v > 0xFFFFFFFFul) return 0;
  return static_cast<ULONG>(v);
}

char32_t mnemonic(const char* text) {
  if (text == nullptr) return 0;
  const char* t = std::strchr(text, '~');
  // A '~' at the very end marks nothing. Past this test rest holds at least one byte, which
  // rest[0] below relies on.
  if (t == nullptr || t[1] == '\0') return 0;
  const std::string_view rest(t + 1);
  // A stray byte is its Windows-1252 character, as it is drawn.
  const dos::utf8::Char c = dos::utf8::next(rest, 0);
  return dos::utf8::fold(c.valid ? c.cp : dos::utf8::cp1252(static_cast<unsigned char>(rest[0])));
}

bool matches_mnemonic(const char* text, ULONG cp) {
  const char32_t m = mnemonic(text);
  // Zero is ruled out on both sides, so a text without a mnemonic matches no key.
  return m != 0 && cp != 0 && m == dos::utf8::fold(static_cast<char32_t>(cp));
}

}  // namespace pm::ctl::draw3d
