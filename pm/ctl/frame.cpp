// Frame windows (WC_FRAME) and WinCreateStdWindow. A frame owns its frame
// controls as child windows with the FID_ ids, lays them out around the
// client, paints its border, moves and sizes itself with the pointer, keeps
// its minimised / maximised state and hands commands on to the client.
#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

#include "ctl/builtin.h"
#include "ctl/draw3d.h"
#include "ctl/frame_track.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "win/top.h"

namespace pm::ctl {
namespace {

// The system menu: one title-bar button whose submenu holds the commands.
constexpr const char kSysMenuTemplate[] =
    "MENU 0x8002 MS_TITLEBUTTON\n"
    "  SUBMENU \"\" 0x8007 MIS_SYSCOMMAND\n"
    "    ITEM \"~Restore\\tAlt+F5\" 0x8008 MIS_SYSCOMMAND\n"
    "    ITEM \"~Move\\tAlt+F7\" 0x8001 MIS_SYSCOMMAND\n"
    "    ITEM \"~Size\\tAlt+F8\" 0x8000 MIS_SYSCOMMAND\n"
    "    ITEM \"Mi~nimize\\tAlt+F9\" 0x8002 MIS_SYSCOMMAND\n"
    "    ITEM \"Ma~ximize\\tAlt+F10\" 0x8003 MIS_SYSCOMMAND\n"
    "    ITEM \"~Hide\" 0x802a MIS_SYSCOMMAND\n"
    "    SEPARATOR\n"
    "    ITEM \"~Close\\tAlt+F4\" 0x8004 MIS_SYSCOMMAND\n"
    "  END\n"
    "END\n";

constexpr ULONG kFrameWords = 16;  // offset 0: the state; 4 to 15 free for the dialog manager

// State of one frame window, made in create(), reached through window word 0 and freed in
// destroy(). After that frame_of() gives null, which the handlers test for.
struct Frame {
  ULONG fcf = 0;
  HPOINTER icon = 0;
  // True while icon is one the frame loaded itself and so must destroy. An icon set with
  // WM_SETICON stays the caller's.
  bool own_icon = false;
  // x is the width of the left and right edges, y the height of the top and bottom ones. It comes
  // from the style at creation and can be changed later with WM_SETBORDERSIZE.
  POINTL border{0, 0};
  bool active = false;
  // Normal position, kept while minimised or maximised.
  SWP restore{};
  // False until the frame first leaves its normal state; until then restore holds no position to
  // go back to.
  bool has_restore = false;
  HWND focus = 0;            // given back when the frame is activated again
  std::vector<HWND> hidden;  // frame controls hidden while minimised
};

// The menu class procedure; every system menu is subclassed with the same
// one so that it can draw the frame's icon.
std::atomic<PFNWP> g_menu_proc{nullptr};

Frame* frame_of(HWND hwnd) {
  return static_cast<Frame*>(WinQueryWindowPtr(hwnd, 0));
}

HWND control(HWND frame, ULONG id) {
  return WinWindowFromID(frame, id);
}

LONG sysval(LONG id) {
  return WinQuerySysValue(HWND_DESKTOP, id);
}

bool minimized(HWND hwnd) {
  return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MINIMIZED) != 0;
}

bool maximized(HWND hwnd) {
  return (WinQueryWindowULong(hwnd, QWL_STYLE) & WS_MAXIMIZED) != 0;
}

// The first match wins, so a frame with both FS_SIZEBORDER and FS_BORDER gets the sizing border.
// Without any of the three the border is 0 and paint() draws none.
POINTL border_for_style(ULONG style) {
  if (style & FS_SIZEBORDER) return POINTL{sysval(SV_CXSIZEBORDER), sysval(SV_CYSIZEBORDER)};
  if (style & FS_DLGBORDER) return POINTL{sysval(SV_CXDLGFRAME), sysval(SV_CYDLGFRAME)};
  if (style & FS_BORDER) return POINTL{sysval(SV_CXBORDER), sysval(SV_CYBORDER)};
  return POINTL{0, 0};
}

// Translates flag by flag, so a frame flag and its style need not share a value. Flags that ask
// for a control, such as FCF_TITLEBAR, have no pair here; create() reads them from fcf.
ULONG style_bits_for(ULONG fcf) {
  static constexpr std::array<std::pair<ULONG, ULONG>, 12> kMap{{
      {FCF_ICON, FS_ICON},
      {FCF_ACCELTABLE, FS_ACCELTABLE},
      {FCF_SHELLPOSITION, FS_SHELLPOSITION},
      {FCF_TASKLIST, FS_TASKLIST},
      {FCF_NOBYTEALIGN, FS_NOBYTEALIGN},
      {FCF_NOMOVEWITHOWNER, FS_NOMOVEWITHOWNER},
      {FCF_SYSMODAL, FS_SYSMODAL},
      {FCF_DLGBORDER, FS_DLGBORDER},
      {FCF_BORDER, FS_BORDER},
      {FCF_SCREENALIGN, FS_SCREENALIGN},
      {FCF_MOUSEALIGN, FS_MOUSEALIGN},
      {FCF_SIZEBORDER, FS_SIZEBORDER},
  }};
  ULONG fs = 0;
  for (auto [fcf_bit, fs_bit] : kMap)
    if (fcf & fcf_bit) fs |= fs_bit;
  if (fcf & FCF_AUTOICON) fs |= FS_AUTOICON;
  return fs;
}

// ---- The system menu's icon -------------------------------------------------

void draw_sysmenu_icon(HWND menu) {
  // The icon is asked for by message and not read from Frame, so a procedure subclassing the frame
  // can answer with another one.
  HWND frame = WinQueryWindow(menu, QW_PARENT);
  auto icon = static_cast<HPOINTER>(LONGFROMMR(WinSendMsg(frame, WM_QUERYICON, nullptr, nullptr)));
  RECTL rc;
  WinQueryWindowRect(menu, &rc);
  HPS hps = WinGetPS(menu);
  if (hps == 0) return;
  draw3d::rgb_mode(hps);
  // The largest square that leaves 2 pixels on either side of the shorter direction: a 20 by 20
  // button gives side 16 and a box from 2 to 18.
  LONG side = std::min(rc.xRight, rc.yTop) - 4;
  RECTL box{(rc.xRight - side) / 2, (rc.yTop - side) / 2, (rc.xRight + side) / 2,
            (rc.yTop + side) / 2};
  if (side <= 0 || !draw3d::draw_pointer(hps, icon, box)) {
    // No icon: the usual raised bar.
    LONG mid = rc.yTop / 2;
    // The middle half of the width, 4 pixels high.
    RECTL bar{rc.xRight / 4, mid - 2, rc.xRight - rc.xRight / 4, mid + 2};
    draw3d::fill(hps, bar, draw3d::sys(SYSCLR_BUTTONLIGHT));
    draw3d::bevel(hps, bar, draw3d::sys(SYSCLR_BUTTONLIGHT), draw3d::sys(SYSCLR_BUTTONDARK), 1);
  }
  WinReleasePS(hps);
}

// Runs the stock menu procedure first and draws the icon afterwards, since the menu's own painting
// would cover it. Until the first system menu has been subclassed g_menu_proc is null, and
// messages take the default procedure.
MRESULT EXPENTRY sysmenu_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  PFNWP menu_proc = g_menu_proc.load();
  MRESULT r =
      menu_proc != nullptr ? menu_proc(hwnd, msg, mp1, mp2) : WinDefWindowProc(hwnd, msg, mp1, mp2);
  if (msg == WM_PAINT) draw_sysmenu_icon(hwnd);
  return r;
}

// Finds the submenu behind the title-bar button by asking the system menu for its SC_SYSMENU item.
// Gives 0 when the frame has no system menu or the item is not found.
HWND sysmenu_submenu(HWND frame) {
  HWND sys = control(frame, FID_SYSMENU);
  if (sys == 0) return 0;
  MENUITEM mi{};
  if (!WinSendMsg(sys, MM_QUERYITEM, MPFROM2SHORT(SC_SYSMENU, FALSE), &mi)) return 0;
  return mi.hwndSubMenu;
}

HWND make_sysmenu(HWND frame) {
  HWND menu = WinCreateMenu(frame, const_cast<char*>(kSysMenuTemplate));
  if (menu == 0) return 0;
  // The id has to be set first: sysmenu_submenu() below finds the menu by FID_SYSMENU.
  WinSetWindowUShort(menu, QWS_ID, static_cast<USHORT>(FID_SYSMENU));
  PFNWP old = WinSubclassWindow(menu, sysmenu_proc);
  // sysmenu_proc must not be stored here, or it would call itself without end.
  if (old != sysmenu_proc && old != nullptr) g_menu_proc.store(old);
  if (HWND sub = sysmenu_submenu(frame))
    WinSendMsg(sub, MM_SETDEFAULTITEMID, MPFROMSHORT(SC_CLOSE), nullptr);
  return menu;
}

// Greys the system commands that cannot apply now.
void init_sysmenu(HWND frame, const Frame& f) {
  HWND sys = control(frame, FID_SYSMENU);
  if (sys == 0) return;
  bool mn = minimized(frame);
  bool mx = maximized(frame);
  bool sizeable = (WinQueryWindowULong(frame, QWL_STYLE) & FS_SIZEBORDER) != 0;
  // Restore applies to either changed state, while Minimize and Maximize also need their FCF_
  // button. The values are worked out afresh at WM_INITMENU, so a change of state need not touch
  // the menu.
  const struct {
    USHORT id;
    bool enabled;
  } items[] = {
      {SC_RESTORE, mn || mx},
      {SC_MOVE, !mx},
      {SC_SIZE, sizeable && !mn && !mx},
      {SC_MINIMIZE, (f.fcf & FCF_MINBUTTON) != 0 && !mn},
      {SC_MAXIMIZE, (f.fcf & FCF_MAXBUTTON) != 0 && !mx},
  };
  // TRUE makes the search go into submenus, where these items sit. The MIA_DISABLED mask keeps the
  // other attributes as they are.
  for (const auto& it : items)
    WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(it.id, TRUE),
               MPFROM2SHORT(MIA_DISABLED, it.enabled ? 0 : MIA_DISABLED));
}

// ---- Creation -----------------------------------------------------------------

HWND make_action_bar(HWND frame, HMODULE hmod, ULONG id) {
  HWND menu = WinLoadMenu(frame, hmod, id);
  if (menu == 0) return 0;
  // control() looks among the frame's children, so the bar has to be one of them to be found as
  // FID_MENU.
  if (WinQueryWindow(menu, QW_PARENT) != frame) WinSetParent(menu, frame, FALSE);
  WinSetWindowUShort(menu, QWS_ID, static_cast<USHORT>(FID_MENU));
  WinSetWindowBits(menu, QWL_STYLE, MS_ACTIONBAR, MS_ACTIONBAR);
  WinShowWindow(menu, TRUE);
  return menu;
}

// Sets up the state, then makes the controls that the FCF_ flags ask for. They start with no size
// and are placed by layout() on WM_SIZE or WM_UPDATEFRAME. The client is not made here but by
// WinCreateStdWindow or the program.
MRESULT create(HWND hwnd, const FRAMECDATA* fcd, const CREATESTRUCT* cs) {
  auto* f = new Frame;
  WinSetWindowPtr(hwnd, 0, f);
  HMODULE hmod = 0;
  ULONG idres = 0;
  // A block shorter than FRAMECDATA is ignored, which leaves no flags and so no controls.
  if (fcd != nullptr && fcd->cb >= sizeof(FRAMECDATA)) {
    f->fcf = fcd->flCreateFlags;
    hmod = fcd->hmodResources;
    idres = fcd->idResources;
  }
  ULONG fs = style_bits_for(f->fcf);
  // This must come before border_for_style(), which reads the window's style: otherwise a frame
  // that asks for its border with FCF_SIZEBORDER alone would get a border of 0.
  if (fs != 0) WinSetWindowBits(hwnd, QWL_STYLE, fs, fs);
  f->border = border_for_style(WinQueryWindowULong(hwnd, QWL_STYLE));

  if (f->fcf & FCF_ICON) {
    f->icon = WinLoadPointer(HWND_DESKTOP, hmod, idres);
    f->own_icon = f->icon != 0;
  }
  if (f->fcf & FCF_SYSMENU) make_sysmenu(hwnd);
  if (f->fcf & FCF_TITLEBAR)
    WinCreateWindow(hwnd, WC_TITLEBAR, cs != nullptr ? cs->pszText : "", WS_VISIBLE, 0, 0, 0, 0,
                    hwnd, HWND_TOP, FID_TITLEBAR, nullptr, nullptr);
  if (f->fcf & FCF_MINMAX) {
    // One window holds both buttons. Its style bits tell which of them exist, and minmax_width()
    // counts those bits.
    ULONG mm = ((f->fcf & FCF_MINBUTTON) ? kMinMaxHasMin : 0) |
               ((f->fcf & FCF_MAXBUTTON) ? kMinMaxHasMax : 0);
    WinCreateWindow(hwnd, kMinMaxClass, "", WS_VISIBLE | mm, 0, 0, 0, 0, hwnd, HWND_TOP, FID_MINMAX,
                    nullptr, nullptr);
  }
  if (f->fcf & FCF_MENU) make_action_bar(hwnd, hmod, idres);
  // Scroll bars tell the frame, which hands their messages to the client.
  if (f->fcf & FCF_VERTSCROLL)
    WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_VERT, 0, 0, 0, 0, hwnd, HWND_TOP,
                    FID_VERTSCROLL, nullptr, nullptr);
  if (f->fcf & FCF_HORZSCROLL)
    WinCreateWindow(hwnd, WC_SCROLLBAR, "", WS_VISIBLE | SBS_HORZ, 0, 0, 0, 0, hwnd, HWND_TOP,
                    FID_HORZSCROLL, nullptr, nullptr);
  return nullptr;
}

void destroy(HWND hwnd) {
  Frame* f = frame_of(hwnd);
  if (f == nullptr) return;
  if (f->own_icon) WinDestroyPointer(f->icon);
  // Cleared before the delete, so that a late message finds null and not freed memory.
  WinSetWindowPtr(hwnd, 0, nullptr);
  delete f;
}

// ---- Layout -------------------------------------------------------------------

constexpr ULONG kFrameIds[] = {FID_SYSMENU,    FID_TITLEBAR,   FID_MINMAX, FID_MENU,
                               FID_VERTSCROLL, FID_HORZSCROLL, FID_CLIENT};

// format() fills one entry for each of these controls that exists, and layout() sizes its buffer
// by this count. A new kind of control has to be added to both places.
LONG control_count(HWND hwnd) {
  LONG n = 0;
  for (ULONG id : kFrameIds)
    if (control(hwnd, id) != 0) ++n;
  return n;
}

LONG minmax_width(HWND mm) {
  if (mm == 0) return 0;
  ULONG st = WinQueryWindowULong(mm, QWL_STYLE);
  LONG n = ((st & kMinMaxHasMin) ? 1 : 0) + ((st & kMinMaxHasMax) ? 1 : 0);
  return n * sysval(SV_CXMINMAXBUTTON);
}

// The positions of the frame controls and the client for the frame's size.
LONG format(HWND hwnd, SWP* out, RECTL* client_rect) {
  Frame* f = frame_of(hwnd);
  RECTL fr;
  WinQueryWindowRect(hwnd, &fr);
  POINTL b = f != nullptr ? f->border : POINTL{0, 0};
  // Starts as the area inside the border and shrinks as rows and bars are taken from it; the rest
  // goes to the client. y grows upward. Example: a 200 by 100 frame with a border of 4 gives 4,4
  // to 196,96, and a title bar 20 high then takes 76 to 96 and leaves yTop at 76.
  RECTL in{b.x, b.y, fr.xRight - b.x, fr.yTop - b.y};
  LONG n = 0;
  auto place = [&](HWND w, RECTL r) {
    // A missing control neither fills an entry nor counts, so the entries have no gaps. With out
    // null the call just counts and computes the client's rectangle.
    if (w == 0) return;
    if (out != nullptr) {
      SWP& s = out[n];
      s = SWP{};
      s.hwnd = w;
      s.fl = SWP_MOVE | SWP_SIZE;
      s.x = r.xLeft;
      s.y = r.yBottom;
      // A frame smaller than its controls yields a negative extent here, which becomes 0.
      s.cx = std::max<LONG>(r.xRight - r.xLeft, 0);
      s.cy = std::max<LONG>(r.yTop - r.yBottom, 0);
    }
    ++n;
  };
  HWND sys = control(hwnd, FID_SYSMENU);
  HWND title = control(hwnd, FID_TITLEBAR);
  HWND mm = control(hwnd, FID_MINMAX);
  if (sys != 0 || title != 0 || mm != 0) {
    LONG t = sysval(SV_CYTITLEBAR);
    RECTL row{in.xLeft, in.yTop - t, in.xRight, in.yTop};
    LONG left = row.xLeft;
    LONG right = row.xRight;
    if (sys != 0) {
      place(sys, RECTL{left, row.yBottom, left + t, row.yTop});
      left += t;
    }
    if (mm != 0) {
      LONG w = minmax_width(mm);
      // In a narrow frame the buttons start no further left than the end of the system menu. With
      // left 24, right 50 and w 40 they get 24 to 50, and nothing remains for the title.
      place(mm, RECTL{std::max(left, right - w), row.yBottom, right, row.yTop});
      right = std::max(left, right - w);
    }
    place(title, RECTL{left, row.yBottom, right, row.yTop});
    in.yTop = row.yBottom;
  }
  if (HWND menu = control(hwnd, FID_MENU)) {
    LONG m = sysval(SV_CYMENU);
    place(menu, RECTL{in.xLeft, in.yTop - m, in.xRight, in.yTop});
    in.yTop -= m;
  }
  HWND vs = control(hwnd, FID_VERTSCROLL);
  HWND hs = control(hwnd, FID_HORZSCROLL);
  LONG vw = vs != 0 ? sysval(SV_CXVSCROLL) : 0;
  if (hs != 0) {
    LONG h = sysval(SV_CYHSCROLL);
    // Ends where the vertical bar begins, and that bar starts above this one, so the corner
    // between them belongs to neither and shows the frame's background.
    place(hs, RECTL{in.xLeft, in.yBottom, in.xRight - vw, in.yBottom + h});
    in.yBottom += h;
  }
  if (vs != 0) {
    place(vs, RECTL{in.xRight - vw, in.yBottom, in.xRight, in.yTop});
    in.xRight -= vw;
  }
  place(control(hwnd, FID_CLIENT), in);
  if (client_rect != nullptr) *client_rect = in;
  return n;
}

void layout(HWND hwnd) {
  // Both steps go by message, so a procedure subclassing the frame can add controls of its own.
  // The buffer has room for exactly this many entries, so whoever adds one in WM_FORMATFRAME must
  // raise the count too.
  auto count =
      static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, WM_QUERYFRAMECTLCOUNT, nullptr, nullptr)));
  if (count <= 0) return;
  std::vector<SWP> swp(static_cast<size_t>(count));
  auto n = static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, WM_FORMATFRAME, swp.data(), nullptr)));
  n = std::clamp<LONG>(n, 0, count);
  // Only what moved, so the client hears of a change and nothing else.
  std::vector<SWP> moved;
  for (LONG i = 0; i < n; ++i) {
    SWP now{};
    // A window whose position cannot be read is left out of the move.
    if (!WinQueryWindowPos(swp[i].hwnd, &now)) continue;
    if (now.x != swp[i].x || now.y != swp[i].y || now.cx != swp[i].cx || now.cy != swp[i].cy)
      moved.push_back(swp[i]);
  }
  if (!moved.empty())
    WinSetMultWindowPos(WinQueryAnchorBlock(hwnd), moved.data(), static_cast<ULONG>(moved.size()));
}

// ---- Painting ----------------------------------------------------------------

void paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, 0, nullptr);
  if (hps == 0) return;
  draw3d::rgb_mode(hps);
  Frame* f = frame_of(hwnd);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  draw3d::fill(
      hps, rc,
      draw3d::pp_color(hwnd, PP_BACKGROUNDCOLOR, PP_BACKGROUNDCOLORINDEX, SYSCLR_DIALOGBACKGROUND));
  POINTL b = f != nullptr ? f->border : POINTL{0, 0};
  if (b.x > 0 && b.y > 0) {
    bool active = f != nullptr && f->active;
    LONG face = draw3d::sys(active ? SYSCLR_ACTIVEBORDER : SYSCLR_INACTIVEBORDER);
    RECTL inner{rc.xLeft + b.x, rc.yBottom + b.y, rc.xRight - b.x, rc.yTop - b.y};
    // Two strips over the full width, below and above, then the sides between them, so no corner
    // is filled twice.
    draw3d::fill(hps, RECTL{rc.xLeft, rc.yBottom, rc.xRight, inner.yBottom}, face);
    draw3d::fill(hps, RECTL{rc.xLeft, inner.yTop, rc.xRight, rc.yTop}, face);
    draw3d::fill(hps, RECTL{rc.xLeft, inner.yBottom, inner.xLeft, inner.yTop}, face);
    draw3d::fill(hps, RECTL{inner.xRight, inner.yBottom, rc.xRight, inner.yTop}, face);
    // A border of 1 has no room for shaded edges and gets a plain line.
    if (b.x == 1) {
      draw3d::outline(hps, rc, draw3d::sys(SYSCLR_WINDOWFRAME));
    } else {
      draw3d::raised(hps, rc, 1);
      // A sizing border shows its inner edge sunk, a dialog border stays flat.
      if (WinQueryWindowULong(hwnd, QWL_STYLE) & FS_SIZEBORDER)
        draw3d::sunken(
            hps, RECTL{inner.xLeft - 1, inner.yBottom - 1, inner.xRight + 1, inner.yTop + 1}, 1);
    }
  }
  WinEndPaint(hps);
}

// ---- Pointer tracking ----------------------------------------------------------

bool sizeable(HWND hwnd) {
  // A minimised or maximised frame has its size from that state, so its edges cannot be grabbed
  // and WM_TRACKFRAME refuses to size it.
  return (WinQueryWindowULong(hwnd, QWL_STYLE) & FS_SIZEBORDER) != 0 && !minimized(hwnd) &&
         !maximized(hwnd);
}

// The edges a press at p (frame coordinates) grabs; 0 inside the border.
ULONG edges_at(HWND hwnd, POINTL p) {
  Frame* f = frame_of(hwnd);
  if (f == nullptr || !sizeable(hwnd)) return 0;
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  // Close to a corner, a press on one edge takes the neighbouring edge as well. With a border of 4
  // and a title bar of 20, corner is 24: a press at x 2, y 10 sets TF_LEFT and then gains
  // TF_BOTTOM, since 10 is below 24.
  LONG corner = sysval(SV_CYTITLEBAR) + f->border.y;
  ULONG e = 0;
  if (p.x < f->border.x) e |= TF_LEFT;
  if (p.x >= rc.xRight - f->border.x) e |= TF_RIGHT;
  if (p.y < f->border.y) e |= TF_BOTTOM;
  if (p.y >= rc.yTop - f->border.y) e |= TF_TOP;
  if (e & (TF_LEFT | TF_RIGHT)) {
    if (p.y < corner) e |= TF_BOTTOM;
    if (p.y >= rc.yTop - corner) e |= TF_TOP;
  }
  if (e & (TF_TOP | TF_BOTTOM)) {
    if (p.x < corner) e |= TF_LEFT;
    if (p.x >= rc.xRight - corner) e |= TF_RIGHT;
  }
  return e;
}

LONG size_pointer(ULONG e) {
  bool h = (e & (TF_LEFT | TF_RIGHT)) != 0;
  bool v = (e & (TF_TOP | TF_BOTTOM)) != 0;
  // Top left and bottom right share one diagonal arrow, the other two corners share the other. An
  // e of 0 would fall through to the vertical arrow, so callers test for it first.
  if (h && v) {
    bool nwse = ((e & TF_TOP) && (e & TF_LEFT)) || ((e & TF_BOTTOM) && (e & TF_RIGHT));
    return nwse ? SPTR_SIZENWSE : SPTR_SIZENESW;
  }
  return h ? SPTR_SIZEWE : SPTR_SIZENS;
}

// The halves are signed. Without the casts a point left of or below the window, say -3, would read
// as 65533.
POINTL point_of(MPARAM mp1) {
  return POINTL{static_cast<SHORT>(SHORT1FROMMP(mp1)), static_cast<SHORT>(SHORT2FROMMP(mp1))};
}

// Describes the frame to the tracking code. The track and boundary rectangles are in the parent's
// coordinates, and the parent's area is both the boundary and the largest size.
MRESULT query_track_info(HWND hwnd, ULONG tf, TRACKINFO* ti) {
  if (ti == nullptr) return MRFROMLONG(FALSE);
  Frame* f = frame_of(hwnd);
  POINTL b = f != nullptr ? f->border : POINTL{0, 0};
  SWP swp{};
  WinQueryWindowPos(hwnd, &swp);
  RECTL parent{0, 0, 0, 0};
  WinQueryWindowRect(WinQueryWindow(hwnd, QW_PARENT), &parent);
  ti->cxBorder = b.x;
  ti->cyBorder = b.y;
  ti->cxGrid = ti->cyGrid = 1;
  ti->cxKeyboard = ti->cyKeyboard = 8;
  ti->rclTrack = RECTL{swp.x, swp.y, swp.x + swp.cx, swp.y + swp.cy};
  ti->rclBoundary = parent;
  // The least height keeps both borders, the title row and the action bar whole, while the client
  // may shrink to nothing. With a border of 4, a title bar of 20 and a menu of 22 it is 50.
  LONG cy = 2 * b.y;
  if (control(hwnd, FID_TITLEBAR) || control(hwnd, FID_SYSMENU) || control(hwnd, FID_MINMAX))
    cy += sysval(SV_CYTITLEBAR);
  if (control(hwnd, FID_MENU)) cy += sysval(SV_CYMENU);
  ti->ptlMinTrackSize = POINTL{2 * b.x + 4 * sysval(SV_CXMINMAXBUTTON), cy};
  ti->ptlMaxTrackSize = POINTL{parent.xRight - parent.xLeft, parent.yTop - parent.yBottom};
  ti->fs = tf;
  return MRFROMLONG(TRUE);
}

// ---- Minimise, maximise, restore -------------------------------------------------

void show_contents(HWND hwnd, Frame& f, bool show) {
  // Notes the visible controls while hiding them. One that the program had hidden itself is not
  // listed, and so stays hidden when the frame is restored.
  if (!show) {
    f.hidden.clear();
    for (ULONG id : kFrameIds) {
      HWND c = control(hwnd, id);
      if (c != 0 && (WinQueryWindowULong(c, QWL_STYLE) & WS_VISIBLE)) {
        f.hidden.push_back(c);
        WinShowWindow(c, FALSE);
      }
    }
    return;
  }
  // A control may have been destroyed while the frame was minimised.
  for (HWND c : f.hidden)
    if (WinIsWindow(0, c)) WinShowWindow(c, TRUE);
  f.hidden.clear();
}

void minmax_frame(HWND hwnd, const SWP* swp) {
  Frame* f = frame_of(hwnd);
  if (f == nullptr || swp == nullptr) return;
  // Maximising and restoring both bring the controls back; if none were hidden, the list is empty
  // and nothing happens.
  show_contents(hwnd, *f, (swp->fl & SWP_MINIMIZE) == 0);
}

ULONG state_of(ULONG fl) {
  return fl & (SWP_MINIMIZE | SWP_MAXIMIZE);
}

// The core records the state; the frame then takes the matching rectangle.
void position_changed(HWND hwnd, const SWP* swp, ULONG fl) {
  Frame* f = frame_of(hwnd);
  if (f == nullptr || swp == nullptr) return;
  // A plain move or size carries no state bit and stops here. The calls below pass SWP_MOVE and
  // SWP_SIZE alone, so they do not ask for another change of state.
  if ((fl & (SWP_MINIMIZE | SWP_MAXIMIZE | SWP_RESTORE)) == 0) return;
  ULONG style = WinQueryWindowULong(hwnd, QWL_STYLE);
  ULONG now = (style & WS_MINIMIZED) ? SWP_MINIMIZE : (style & WS_MAXIMIZED) ? SWP_MAXIMIZE : 0;
  // swp[0] is the new position and swp[1] the one before it, whose flags name the old state.
  ULONG before = state_of(swp[1].fl);
  // Without a real change WM_MINMAXFRAME must not go out: a second minimise would start the list
  // of hidden controls over while none of them is visible.
  if (now == before) return;
  // The old rectangle is saved when the frame leaves its normal state. Going from maximised to
  // minimised, before is SWP_MAXIMIZE, so the full-size rectangle does not replace the saved one.
  if (before == 0) {
    f->restore = swp[1];
    f->has_restore = true;
  }
  SWP state = swp[0];
  state.fl = now != 0 ? now : SWP_RESTORE;
  // Sent before the new rectangle is set, so the controls are shown or hidden by then. As a
  // message it can also be seen by a procedure that subclasses the frame.
  WinSendMsg(hwnd, WM_MINMAXFRAME, &state, nullptr);
  if (now == SWP_MAXIMIZE) {
    RECTL p{0, 0, 0, 0};
    WinQueryWindowRect(WinQueryWindow(hwnd, QW_PARENT), &p);
    WinSetWindowPos(hwnd, 0, p.xLeft, p.yBottom, p.xRight - p.xLeft, p.yTop - p.yBottom,
                    SWP_MOVE | SWP_SIZE);
  } else if (now == 0 && f->has_restore) {
    WinSetWindowPos(hwnd, 0, f->restore.x, f->restore.y, f->restore.cx, f->restore.cy,
                    SWP_MOVE | SWP_SIZE);
  }
  if (HWND mm = control(hwnd, FID_MINMAX)) WinInvalidateRect(mm, nullptr, FALSE);
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

void sys_command(HWND hwnd, USHORT cmd) {
  switch (cmd) {
    case SC_CLOSE: {
      // Posted, so closing begins after this command has returned and not inside it. Without a
      // client the frame gets WM_CLOSE itself.
      HWND client = control(hwnd, FID_CLIENT);
      WinPostMsg(client != 0 ? client : hwnd, WM_CLOSE, nullptr, nullptr);
      break;
    }
    case SC_MINIMIZE:
      // Asks for the state alone, here and in the two cases below; the rectangle and the controls
      // follow in position_changed() on WM_WINDOWPOSCHANGED.
      WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE);
      break;
    case SC_MAXIMIZE:
      WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MAXIMIZE);
      break;
    case SC_RESTORE:
      WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE);
      break;
    case SC_HIDE:
      WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_HIDE);
      break;
    case SC_MOVE:
      // The second short is 0 for a command and 1 for a button press on the border; WM_TRACKFRAME
      // hands it to begin_track().
      WinSendMsg(hwnd, WM_TRACKFRAME, MPFROM2SHORT(TF_MOVE, 0), nullptr);
      break;
    case SC_SIZE:
      // No edge was pressed, so the command names the right and bottom ones, which leaves the top
      // left corner in place.
      WinSendMsg(hwnd, WM_TRACKFRAME, MPFROM2SHORT(TF_RIGHT | TF_BOTTOM, 0), nullptr);
      break;
    case SC_SYSMENU:
      if (HWND sys = control(hwnd, FID_SYSMENU))
        WinSendMsg(sys, MM_STARTMENUMODE, MPFROM2SHORT(TRUE, FALSE), nullptr);
      break;
    case SC_APPMENU:
      if (HWND menu = control(hwnd, FID_MENU))
        WinSendMsg(menu, MM_STARTMENUMODE, MPFROM2SHORT(FALSE, FALSE), nullptr);
      break;
    default:
      break;
  }
}

// Keys nobody else took: the system commands' shortcuts and the menu keys.
bool frame_key(HWND hwnd, MPARAM mp1, MPARAM mp2) {
  USHORT fs = SHORT1FROMMP(mp1);
  // Acts when a virtual key goes down. Releases and plain characters are left to the default
  // procedure.
  if ((fs & KC_KEYUP) || (fs & KC_VIRTUALKEY) == 0) return false;
  USHORT vk = SHORT2FROMMP(mp2);
  bool alt = (fs & KC_ALT) != 0;
  bool plain = (fs & (KC_ALT | KC_CTRL | KC_SHIFT)) == 0;
  USHORT cmd = 0;
  if (alt) {
    // Relies on the function keys having consecutive codes: VK_F4 gives 4. The cases must agree
    // with the shortcuts shown in kSysMenuTemplate, which are just text there.
    switch (vk - VK_F1 + 1) {
      case 4:
        cmd = SC_CLOSE;
        break;
      case 5:
        cmd = SC_RESTORE;
        break;
      case 7:
        cmd = SC_MOVE;
        break;
      case 8:
        cmd = SC_SIZE;
        break;
      case 9:
        cmd = SC_MINIMIZE;
        break;
      case 10:
        cmd = SC_MAXIMIZE;
        break;
      default:
        break;
    }
    if (vk == VK_SPACE) cmd = SC_SYSMENU;
  } else if (plain && vk == VK_F10) {
    cmd = SC_APPMENU;
  } else if ((fs & KC_SHIFT) && vk == VK_ESC) {
    cmd = SC_SYSMENU;
  }
  if (cmd == 0) return false;
  // Posted as WM_SYSCOMMAND, so a key takes the same path through sys_command() as a choice from
  // the menu.
  WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(cmd), MPFROM2SHORT(CMDSRC_ACCELERATOR, FALSE));
  return true;
}

bool is_sysmenu(HWND frame, HWND menu) {
  HWND sys = control(frame, FID_SYSMENU);
  // A message may name the title-bar button's menu or the submenu under it, and both count. The
  // test for 0 keeps a null handle from matching a frame that has no system menu.
  return menu != 0 && (menu == sys || menu == sysmenu_submenu(frame));
}

// Sends the message on and returns the client's answer, which the control needs for WM_DRAWITEM
// and WM_MEASUREITEM. Without a client the default procedure answers.
MRESULT to_client(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  HWND client = control(hwnd, FID_CLIENT);
  if (client == 0) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  return WinSendMsg(client, msg, mp1, mp2);
}

void activate(HWND hwnd, bool active) {
  Frame* f = frame_of(hwnd);
  if (f == nullptr) return;
  f->active = active;
  if (!active) {
    // Remembers the focus for gained_focus(). If it already lies outside the frame, the window
    // remembered earlier is kept.
    HWND focus = WinQueryFocus(HWND_DESKTOP);
    if (focus != 0 && focus != hwnd && WinIsChild(focus, hwnd)) f->focus = focus;
  }
  if (HWND title = control(hwnd, FID_TITLEBAR))
    WinSendMsg(title, TBM_SETHILITE, MPFROMLONG(active ? TRUE : FALSE), nullptr);
  WinInvalidateRect(hwnd, nullptr, FALSE);
}

// The frame itself never keeps the focus while it has somewhere to pass it.
void gained_focus(HWND hwnd) {
  Frame* f = frame_of(hwnd);
  if (f == nullptr) return;
  HWND to = 0;
  // Since then the remembered window may have been destroyed, given another parent, hidden or
  // disabled. In those cases the client takes the focus.
  if (f->focus != 0 && WinIsWindow(0, f->focus) && WinIsChild(f->focus, hwnd) &&
      WinIsWindowVisible(f->focus) && WinIsWindowEnabled(f->focus))
    to = f->focus;
  if (to == 0) to = control(hwnd, FID_CLIENT);
  // The controls of a minimised frame are hidden, so the frame keeps the focus itself.
  if (to != 0 && !minimized(hwnd)) WinSetFocus(HWND_DESKTOP, to);
}

// Handles the frame's own messages and passes those of its controls to the client. Layout, state
// changes and tracking also go through messages the frame sends to itself, so a subclassing
// procedure can step in at any of these points.
MRESULT EXPENTRY frame_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      return create(hwnd, static_cast<const FRAMECDATA*>(mp1),
                    static_cast<const CREATESTRUCT*>(mp2));
    case WM_DESTROY:
      destroy(hwnd);
      return nullptr;
    case WM_WINDOWPOSCHANGED: {
      // The default handling is finished first, because position_changed() may move the window
      // again and so bring a further WM_WINDOWPOSCHANGED.
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      position_changed(hwnd, static_cast<const SWP*>(mp1), LONGFROMMP(mp2));
      return r;
    }
    case WM_SIZE:
    case WM_UPDATEFRAME:
      layout(hwnd);
      // Controls may have been added or removed before WM_UPDATEFRAME, so the whole frame is
      // painted again; WM_SIZE just places the controls.
      if (msg == WM_UPDATEFRAME) WinInvalidateRect(hwnd, nullptr, TRUE);
      return MRFROMLONG(TRUE);
    case WM_QUERYFRAMECTLCOUNT:
      return MRFROMLONG(static_cast<ULONG>(control_count(hwnd)));
    case WM_FORMATFRAME:
      return MRFROMLONG(
          static_cast<ULONG>(format(hwnd, static_cast<SWP*>(mp1), static_cast<RECTL*>(mp2))));
    case WM_MINMAXFRAME:
      minmax_frame(hwnd, static_cast<const SWP*>(mp1));
      return nullptr;
    case WM_SETBORDERSIZE:
      if (Frame* f = frame_of(hwnd)) {
        // The border decides where the inside begins, so the controls have to be placed again
        // before the repaint.
        f->border = POINTL{static_cast<LONG>(LONGFROMMP(mp1)), static_cast<LONG>(LONGFROMMP(mp2))};
        layout(hwnd);
        WinInvalidateRect(hwnd, nullptr, FALSE);
      }
      return MRFROMLONG(TRUE);
    case WM_QUERYBORDERSIZE:
      if (auto* p = static_cast<POINTL*>(mp1); p != nullptr && frame_of(hwnd) != nullptr) {
        *p = frame_of(hwnd)->border;
        return MRFROMLONG(TRUE);
      }
      return MRFROMLONG(FALSE);
    case WM_SETICON:
      if (Frame* f = frame_of(hwnd)) {
        // Destroys just an icon the frame loaded itself. The handles are compared so that setting
        // the very icon in use does not destroy it.
        if (f->own_icon && f->icon != static_cast<HPOINTER>(LONGFROMMP(mp1)))
          WinDestroyPointer(f->icon);
        f->icon = static_cast<HPOINTER>(LONGFROMMP(mp1));
        f->own_icon = false;
        if (HWND sys = control(hwnd, FID_SYSMENU)) WinInvalidateRect(sys, nullptr, FALSE);
        // A task bar shows a top-level's icon too; no image clears it there.
        pm::win::top_icon_changed(hwnd, f->icon);
      }
      return MRFROMLONG(TRUE);
    case WM_QUERYICON:
      return MRFROMLONG(frame_of(hwnd) != nullptr ? frame_of(hwnd)->icon : 0);
    case WM_PAINT:
      paint(hwnd);
      return nullptr;
    case WM_ERASEBACKGROUND:
      // paint() fills the whole window, so no separate erase is asked for.
      return MRFROMLONG(FALSE);
    case WM_SETWINDOWPARAMS: {
      // The text is kept by the window and by the title bar, so both have to hear of a new one.
      // Changes to other parameters stop at the frame.
      MRESULT r = WinDefWindowProc(hwnd, msg, mp1, mp2);
      const auto* wp = static_cast<const WNDPARAMS*>(mp1);
      HWND title = control(hwnd, FID_TITLEBAR);
      if (wp != nullptr && (wp->fsStatus & WPM_TEXT) && title != 0)
        WinSendMsg(title, WM_SETWINDOWPARAMS, mp1, mp2);
      return r;
    }
    case WM_QUERYWINDOWPARAMS:
      if (HWND title = control(hwnd, FID_TITLEBAR)) return WinSendMsg(title, msg, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_ACTIVATE:
      activate(hwnd, LONGFROMMP(mp1) != FALSE);
      return nullptr;
    case WM_SETFOCUS:
      // mp2 is nonzero when the focus arrives; losing it needs no action here.
      if (LONGFROMMP(mp2) != FALSE) gained_focus(hwnd);
      return nullptr;
    case WM_MOUSEMOVE: {
      ULONG e = edges_at(hwnd, point_of(mp1));
      if (e == 0) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, size_pointer(e), FALSE));
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DOWN: {
      ULONG e = edges_at(hwnd, point_of(mp1));
      if (e != 0) {
        WinSetPointer(HWND_DESKTOP, WinQuerySysPointer(HWND_DESKTOP, size_pointer(e), FALSE));
        // The 1 marks a press of the button, unlike the 0 that sys_command() sends.
        WinSendMsg(hwnd, WM_TRACKFRAME, MPFROM2SHORT(static_cast<USHORT>(e), 1), nullptr);
      }
      return MRFROMLONG(TRUE);
    }
    case WM_BUTTON1DBLCLK:
      if (minimized(hwnd))
        WinPostMsg(hwnd, WM_SYSCOMMAND, MPFROMSHORT(SC_RESTORE), MPFROM2SHORT(CMDSRC_OTHER, TRUE));
      return MRFROMLONG(TRUE);
    case WM_TRACKFRAME: {
      ULONG tf = SHORT1FROMMP(mp1);
      if (minimized(hwnd) || maximized(hwnd)) return MRFROMLONG(FALSE);
      // TF_MOVE is the four edge bits together, so the full mask has to match. A test for nonzero
      // would take TF_RIGHT | TF_BOTTOM for a move and let a frame without a sizing border be
      // sized.
      if ((tf & TF_MOVE) != TF_MOVE && !sizeable(hwnd)) return MRFROMLONG(FALSE);
      return MRFROMLONG(begin_track(hwnd, tf, SHORT2FROMMP(mp1)) ? TRUE : FALSE);
    }
    case WM_QUERYTRACKINFO:
      return query_track_info(hwnd, LONGFROMMP(mp1), static_cast<TRACKINFO*>(mp2));
    case WM_SYSCOMMAND:
      sys_command(hwnd, SHORT1FROMMP(mp1));
      return nullptr;
    case WM_CLOSE:
      // The client's procedure decides what closing means; the frame returns its answer and does
      // not destroy itself here.
      if (HWND client = control(hwnd, FID_CLIENT)) return WinSendMsg(client, WM_CLOSE, mp1, mp2);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_CHAR:
      if (frame_key(hwnd, mp1, mp2)) return MRFROMLONG(TRUE);
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
    case WM_INITMENU:
      // The frame prepares its system menu itself and the client is not told. Menus of the action
      // bar go on to the client.
      if (is_sysmenu(hwnd, HWNDFROMMP(mp2))) {
        if (Frame* f = frame_of(hwnd)) init_sysmenu(hwnd, *f);
        return nullptr;
      }
      return to_client(hwnd, msg, mp1, mp2);
    case WM_MENUSELECT:
    case WM_MENUEND:
      if (is_sysmenu(hwnd, HWNDFROMMP(mp2))) return WinDefWindowProc(hwnd, msg, mp1, mp2);
      return to_client(hwnd, msg, mp1, mp2);
    // What the action bar and scroll bars tell their owner is the client's.
    case WM_COMMAND:
    case WM_HELP:
    case WM_CONTROL:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
      return to_client(hwnd, msg, mp1, mp2);
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

// Counts frames placed with FCF_SHELLPOSITION. Atomic, so that two threads creating windows do not
// take the same step.
std::atomic<LONG> g_cascade{0};

}  // namespace

void register_frame_classes(HAB hab) {
  // create() makes windows of the title-bar and min/max classes, so these registrations must be
  // done before the first frame is created.
  WinRegisterClass(hab, WC_FRAME, frame_proc, CS_FRAME, kFrameWords);
  register_titlebar_class(hab);
  register_minmax_class(hab);
  register_track_class(hab);
}

}  // namespace pm::ctl

using namespace pm::ctl;

// Creates a frame and, if a class is named, its client, then lays both out and shows them. Returns
// the frame, or 0 when either window cannot be made; the client's handle goes to phwndClient.
HWND WinCreateStdWindow(HWND hwndParent, ULONG flStyle, PULONG pflCreateFlags, PCSZ pszClientClass,
                        PCSZ pszTitle, ULONG styleClient, HMODULE hmod, ULONG idResources,
                        PHWND phwndClient) {
  // Cleared first, so a failed call does not leave an old handle behind.
  if (phwndClient != nullptr) *phwndClient = 0;
  ULONG fcf = pflCreateFlags != nullptr ? *pflCreateFlags : 0;
  FRAMECDATA fcd{sizeof(FRAMECDATA), fcf, hmod, idResources};
  LONG x = 0, y = 0, cx = 0, cy = 0;
  if (fcf & FCF_SHELLPOSITION) {
    // Cascaded from the top left, as a shell places new windows.
    RECTL p{0, 0, 0, 0};
    WinQueryWindowRect(hwndParent, &p);
    // Steps run 0, 24, up to 168, and the ninth frame starts again at 0.
    LONG step = 24 * (g_cascade++ % 8);
    cx = (p.xRight - p.xLeft) * 3 / 5;
    cy = (p.yTop - p.yBottom) * 3 / 5;
    x = 32 + step;
    // y is the bottom edge. In a parent of 1000 by 800 the first frame is 600 by 480 at 32,288,
    // which puts its top 32 below the parent's; the second is at 56,264.
    y = p.yTop - cy - 32 - step;
  }
  // Made without WS_VISIBLE even if the caller asked for it, so the frame does not appear before
  // its controls and client are in place.
  HWND frame = WinCreateWindow(hwndParent, WC_FRAME, pszTitle != nullptr ? pszTitle : "",
                               flStyle & ~WS_VISIBLE, x, y, cx, cy, 0, HWND_TOP, 0, &fcd, nullptr);
  if (frame == 0) return 0;
  HWND client = 0;
  if (pszClientClass != nullptr && pszClientClass[0] != '\0') {
    // At the bottom, so the frame controls lie in front of it. FID_CLIENT is the id by which the
    // frame finds it for layout, focus and forwarded messages.
    client = WinCreateWindow(frame, pszClientClass, nullptr, styleClient | WS_VISIBLE, 0, 0, 0, 0,
                             frame, HWND_BOTTOM, FID_CLIENT, nullptr, nullptr);
    if (client == 0) {
      // A frame without the client it was asked for is of no use to the caller, so it goes too,
      // along with its state and controls.
      WinDestroyWindow(frame);
      return 0;
    }
  }
  // The client was created after the frame's controls and still has no size; this message makes
  // the frame lay out everything, now with the client.
  WinSendMsg(frame, WM_UPDATEFRAME, MPFROMLONG(fcf), nullptr);
  if (flStyle & WS_VISIBLE)
    WinSetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE);
  if (phwndClient != nullptr) *phwndClient = client;
  return frame;
}
