// Static controls (WC_STATIC): text with the DT_ flags of the style, group
// boxes, icons, bitmaps, filled rectangles and frames. They take no mouse
// input (HT_TRANSPARENT), so what lies beneath gets the clicks.
#include <algorithm>
#include <string>

#include "ctl/builtin.h"
#include "ctl/draw3d.h"
#include "pm/ctl_frame.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::ctl {
namespace {

// Runs the static control as one window procedure with a small heap record per window, kept in the
// window's pointer slot. Creation allocates the record, loads the image the text names and then,
// if asked, resizes the window to its content. Painting chooses a branch from the kind bits of the
// style and reads text, style and colours afresh, so a change in them needs just an invalidation.
// Image handles live in the record and can be swapped by message. Destruction releases the images
// the control owns, then the record.
constexpr ULONG kKindMask = 0x003F;
constexpr ULONG kTextFlags = 0xFF00;  // the DT_ flags carried in the style
constexpr LONG kGroupIndent = 6;

// The own flags are set just for handles that load_image created. System pointers and handles
// received through SM_SETHANDLE leave them false, so free_images never destroys an image that
// belongs to someone else.
struct Static {
  HPOINTER icon = 0;
  bool own_icon = false;
  HBITMAP bitmap = 0;
  bool own_bitmap = false;
};

Static* static_of(HWND hwnd) {
  return static_cast<Static*>(WinQueryWindowPtr(hwnd, 0));
}

ULONG kind_of(HWND hwnd) {
  return WinQueryWindowULong(hwnd, QWL_STYLE) & kKindMask;
}

// The buffer has one byte more than the reported length for the terminator, and a negative length
// counts as 0. The string is then cut at the first NUL: a length of 2 gives 3 bytes, trimmed back
// to 2.
std::string text_of(HWND hwnd) {
  LONG n = WinQueryWindowTextLength(hwnd);
  std::string s(static_cast<size_t>(std::max<LONG>(n, 0)) + 1, '\0');
  WinQueryWindowText(hwnd, static_cast<LONG>(s.size()), s.data());
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

// The floor of 1 also covers a failed query, as fm starts zeroed. With a height of 0, draw_text
// would never move down between lines.
LONG line_height(HPS hps) {
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  return std::max<LONG>(fm.lMaxBaselineExt, 1);
}

// Loads the image the text names ("#id"), owned by the control.
void load_image(HWND hwnd, Static& s, ULONG kind, const char* text) {
  ULONG id = draw3d::resource_id(text);
  // An id of 0 means the text names no resource; the handles stay 0.
  if (id == 0) return;
  if (kind == SS_ICON) {
    s.icon = WinLoadPointer(HWND_DESKTOP, 0, id);
    s.own_icon = s.icon != 0;
  } else if (kind == SS_SYSICON) {
    // FALSE asks for the shared system pointer and not a copy, so own_icon must stay false.
    s.icon = WinQuerySysPointer(HWND_DESKTOP, static_cast<LONG>(id), FALSE);
  } else if (kind == SS_BITMAP) {
    HPS hps = WinGetPS(hwnd);
    s.bitmap = GpiLoadBitmap(hps, 0, id, 0, 0);
    s.own_bitmap = s.bitmap != 0;
    WinReleasePS(hps);
  }
}

void free_images(Static& s) {
  if (s.own_icon) WinDestroyPointer(s.icon);
  if (s.own_bitmap) GpiDeleteBitmap(s.bitmap);
  // Resetting the record clears handles and flags together, so a second call would destroy
  // nothing.
  s = Static{};
}

// SS_AUTOSIZE: the size of the text (one line) or the image.
void autosize(HWND hwnd, const Static& s, ULONG kind, const char* text) {
  LONG cx = 0, cy = 0;
  if (kind == SS_ICON || kind == SS_SYSICON) {
    cx = WinQuerySysValue(HWND_DESKTOP, SV_CXICON);
    cy = WinQuerySysValue(HWND_DESKTOP, SV_CYICON);
  } else if (kind == SS_BITMAP) {
    SIZEL sz{0, 0};
    // If the size can't be queried, the window keeps the size it was created with.
    if (!GpiQueryBitmapSize(s.bitmap, &sz)) return;
    cx = sz.cx;
    cy = sz.cy;
  } else if (kind == SS_TEXT) {
    HPS hps = WinGetPS(hwnd);
    RECTL r{0, 0, 32767, 32767};
    // DT_QUERYEXTENT draws nothing and writes the text's extent back into r. The oversized
    // rectangle keeps the limits from cutting the measurement short.
    WinDrawText(hps, -1, text, &r, 0, 0, DT_QUERYEXTENT | DT_MNEMONIC);
    cx = r.xRight - r.xLeft;
    cy = line_height(hps);
    WinReleasePS(hps);
  } else {
    return;
  }
  // With SWP_SIZE alone, the zero position and z-order arguments are ignored.
  WinSetWindowPos(hwnd, 0, 0, 0, cx, cy, SWP_SIZE);
}

void draw_text(HPS hps, const std::string& text, RECTL box, ULONG flags, LONG fore, LONG back) {
  if ((flags & DT_WORDBREAK) == 0) {
    WinDrawText(hps, -1, text.c_str(), &box, fore, back, flags);
    return;
  }
  // Whole lines from the top; the block as a whole takes the vertical alignment.
  LONG h = line_height(hps);
  // Each line gets a rectangle already placed by top, so the vertical flags must not apply a
  // second time within it.
  ULONG line_flags = flags & ~(DT_VCENTER | DT_BOTTOM);
  // A dry run of the drawing loop below. WinDrawText returns how many characters it fitted, which
  // gives the start of the next line; the probe is rebuilt each time because the call overwrites
  // it. The stop at n <= 0 prevents an endless loop when nothing fits.
  auto count_lines = [&] {
    LONG lines = 0;
    size_t pos = 0;
    while (pos < text.size()) {
      RECTL probe{box.xLeft, 0, box.xRight, h};
      LONG n = WinDrawText(hps, static_cast<LONG>(text.size() - pos), text.c_str() + pos, &probe,
                           fore, back, line_flags | DT_QUERYEXTENT);
      if (n <= 0) break;
      pos += static_cast<size_t>(n);
      ++lines;
    }
    return lines;
  };
  LONG top = box.yTop;
  if (flags & (DT_VCENTER | DT_BOTTOM)) {
    LONG block = count_lines() * h;
    LONG room = box.yTop - box.yBottom - block;
    // With a box 100 high and three lines of 16, room is 52: the block starts 52 lower for
    // DT_BOTTOM and 26 lower for DT_VCENTER. A block taller than the box stays at the top, so its
    // first lines remain visible.
    if (room > 0) top -= (flags & DT_BOTTOM) ? room : room / 2;
  }
  size_t pos = 0;
  while (pos < text.size() && top > box.yBottom) {
    // y grows upwards, so lines step down by subtracting h. The last rectangle is cut at the
    // bottom of the box.
    RECTL line{box.xLeft, std::max(top - h, box.yBottom), box.xRight, top};
    LONG n = WinDrawText(hps, static_cast<LONG>(text.size() - pos), text.c_str() + pos, &line, fore,
                         back, line_flags);
    if (n <= 0) break;
    pos += static_cast<size_t>(n);
    top -= h;
  }
}

// 50% of the foreground over the background.
LONG halftone(LONG fore, LONG back) {
  // Each 8-bit channel is averaged separately so that no carry reaches its neighbour: 0x000000
  // over 0xCCCCCC gives 0x666666.
  auto mix = [&](int shift) { return (((fore >> shift) & 0xFF) + ((back >> shift) & 0xFF)) / 2; };
  return (mix(16) << 16) | (mix(8) << 8) | mix(0);
}

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (hps == 0) return;
  draw3d::rgb_mode(hps);
  Static* s = static_of(hwnd);
  ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
  ULONG kind = style & kKindMask;
  LONG fore =
      draw3d::pp_color(hwnd, PP_FOREGROUNDCOLOR, PP_FOREGROUNDCOLORINDEX, SYSCLR_WINDOWSTATICTEXT);
  LONG back =
      draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, SYSCLR_DIALOGBACKGROUND);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  ULONG disabled = WinIsWindowEnabled(hwnd) ? 0 : DT_HALFTONE;
  switch (kind) {
    case SS_TEXT:
      draw3d::fill(hps, rc, back);
      draw_text(hps, text_of(hwnd), rc, (style & kTextFlags) | disabled, fore, back);
      break;
    case SS_GROUPBOX: {
      draw3d::fill(hps, rc, back);
      std::string text = text_of(hwnd);
      LONG h = line_height(hps);
      RECTL frame = rc;
      // The top edge runs through the middle of the title: with yTop 100 and a line height of 16
      // it lies at 92.
      if (!text.empty()) frame.yTop = rc.yTop - h / 2;
      draw3d::etched(hps, frame);
      if (!text.empty()) {
        RECTL t{rc.xLeft + kGroupIndent, rc.yTop - h, rc.xRight - kGroupIndent, rc.yTop};
        // Measuring overwrites its rectangle, so it works on a copy and t stays intact for the
        // drawing.
        RECTL extent = t;
        WinDrawText(hps, -1, text.c_str(), &extent, fore, back,
                    DT_QUERYEXTENT | DT_MNEMONIC | DT_VCENTER);
        // Clears the etched line behind the title with 2 units to spare on either side, but not
        // beyond the title's right limit. This has to come after the frame and before the text.
        RECTL behind{extent.xLeft - 2, t.yBottom, std::min(extent.xRight + 2, t.xRight), t.yTop};
        draw3d::fill(hps, behind, back);
        WinDrawText(hps, -1, text.c_str(), &t, fore, back, DT_MNEMONIC | DT_VCENTER | disabled);
      }
      break;
    }
    case SS_ICON:
    case SS_SYSICON: {
      draw3d::fill(hps, rc, back);
      // The window rectangle starts at 0,0, so xRight and yTop are its width and height. The icon
      // box shrinks to fit and is centred: 32 in a width of 100 spans 34 to 66.
      LONG cx = std::min(rc.xRight, WinQuerySysValue(HWND_DESKTOP, SV_CXICON));
      LONG cy = std::min(rc.yTop, WinQuerySysValue(HWND_DESKTOP, SV_CYICON));
      RECTL box{(rc.xRight - cx) / 2, (rc.yTop - cy) / 2, (rc.xRight - cx) / 2 + cx,
                (rc.yTop - cy) / 2 + cy};
      if (s != nullptr) draw3d::draw_pointer(hps, s->icon, box);
      break;
    }
    case SS_BITMAP: {
      draw3d::fill(hps, rc, back);
      SIZEL sz{0, 0};
      if (s != nullptr && GpiQueryBitmapSize(s->bitmap, &sz)) {
        // The bitmap is drawn unscaled, so a larger one gets a negative origin and loses the same
        // amount on both sides: 140 in a width of 100 starts at -20.
        POINTL at{(rc.xRight - sz.cx) / 2, (rc.yTop - sz.cy) / 2};
        WinDrawBitmap(hps, s->bitmap, nullptr, &at, 0, 0, DBM_NORMAL);
      }
      break;
    }
    case SS_FGNDRECT:
      draw3d::fill(hps, rc, fore);
      break;
    case SS_HALFTONERECT:
      draw3d::fill(hps, rc, halftone(fore, back));
      break;
    case SS_BKGNDRECT:
      draw3d::fill(hps, rc, back);
      break;
    case SS_FGNDFRAME:
      draw3d::outline(hps, rc, fore);
      break;
    case SS_HALFTONEFRAME:
      draw3d::outline(hps, rc, halftone(fore, back));
      break;
    case SS_BKGNDFRAME:
      draw3d::outline(hps, rc, back);
      break;
    default:
      break;
  }
  WinEndPaint(hps);
}

MRESULT EXPENTRY static_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE: {
      auto* s = new Static;
      WinSetWindowPtr(hwnd, 0, s);
      const auto* cs = static_cast<const CREATESTRUCT*>(mp2);
      // Missing create data or text becomes an empty string, so the helpers never receive a null
      // pointer.
      const char* text = cs != nullptr && cs->pszText != nullptr ? cs->pszText : "";
      ULONG kind = cs != nullptr ? cs->flStyle & kKindMask : 0;
      load_image(hwnd, *s, kind, text);
      // Must follow load_image, because a bitmap's size is read from the loaded handle.
      if (cs != nullptr && (cs->flStyle & SS_AUTOSIZE)) autosize(hwnd, *s, kind, text);
      return nullptr;
    }
    case WM_DESTROY:
      if (Static* s = static_of(hwnd)) {
        free_images(*s);
        delete s;
      }
      // Clearing the slot makes static_of return null from here on, which paint and the handle
      // messages check for.
      WinSetWindowPtr(hwnd, 0, nullptr);
      return nullptr;
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_HITTEST:
      return MRFROMLONG(static_cast<ULONG>(HT_TRANSPARENT));
    case WM_SETWINDOWPARAMS: {
      // The default procedure runs first so that the repaint finds the new text.
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_PRESPARAMCHANGED:
    case WM_ENABLE:
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return nullptr;
    case SM_SETHANDLE: {
      Static* s = static_of(hwnd);
      if (s == nullptr) return nullptr;
      ULONG old = 0;
      if (kind_of(hwnd) == SS_BITMAP) {
        old = s->bitmap;
        s->bitmap = static_cast<HBITMAP>(LONGFROMMP(mp1));
        // With the flag cleared, the control destroys neither the new bitmap nor the replaced one,
        // whose handle goes back to the sender. The icon branch follows the same rule.
        s->own_bitmap = false;
      } else {
        old = s->icon;
        s->icon = static_cast<HPOINTER>(LONGFROMMP(mp1));
        s->own_icon = false;
      }
      WinInvalidateRect(hwnd, nullptr, FALSE);
      return MRFROMLONG(old);
    }
    case SM_QUERYHANDLE: {
      Static* s = static_of(hwnd);
      if (s == nullptr) return nullptr;
      return MRFROMLONG(kind_of(hwnd) == SS_BITMAP ? s->bitmap : s->icon);
    }
    case WM_MATCHMNEMONIC:
      return MRFROMLONG(draw3d::matches_mnemonic(text_of(hwnd).c_str(), LONGFROMMP(mp1)) ? TRUE
                                                                                         : FALSE);
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(FALSE);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

void register_static_class(HAB hab) {
  // The extra window bytes hold the record pointer that static_of reads at offset 0.
  WinRegisterClass(hab, WC_STATIC, static_proc, CS_PARENTCLIP, sizeof(void*));
}

}  // namespace pm::ctl
