// Message boxes: a dialog made in code with an icon, the wrapped text and a
// row of buttons, laid out to fit its text and centred on the screen.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dlg/dialog.h"
#include "dlg/msgbox_icons.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dlg.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::dlg {
namespace {

constexpr ULONG kIconId = 100;
constexpr ULONG kTextId = 101;
constexpr LONG kBoxWord = 4;  // the frame word (free for dialogs) that holds the Box
constexpr LONG kMargin = 12;
constexpr LONG kIconGap = 12;  // between the icon and the text
constexpr LONG kButtonGap = 8;
constexpr LONG kMinButtonWidth = 72;
constexpr LONG kIconSize = 32;
constexpr LONG kMinTextWidth = 160;
constexpr LONG kTitleInset = 8;  // the title bar's text margins and some air

struct Button {
  ULONG id;
  const char* text;
};

constexpr Button kOk{MBID_OK, "OK"};
constexpr Button kCancel{MBID_CANCEL, "Cancel"};
constexpr Button kAbort{MBID_ABORT, "~Abort"};
constexpr Button kRetry{MBID_RETRY, "~Retry"};
constexpr Button kIgnore{MBID_IGNORE, "~Ignore"};
constexpr Button kYes{MBID_YES, "~Yes"};
constexpr Button kNo{MBID_NO, "~No"};
constexpr Button kEnter{MBID_ENTER, "~Enter"};
constexpr Button kHelp{MBID_HELP, "Help"};

// What a box's procedure needs; lives on WinMessageBox's stack.
struct Box {
  ULONG style = 0;
  HWND owner = 0;
  ULONG id = 0;
  std::string text;
  std::vector<Button> buttons;
  size_t def = 0;  // index of the default button
};

// The low four bits choose the set, and the order in out is both the left-to-right order on screen
// and what the default index counts. Help goes last so that it shifts no other index. An unknown
// set returns false and leaves out as it was.
bool buttons_for(ULONG style, std::vector<Button>& out) {
  switch (style & 0x000F) {
    case MB_OK:
      out = {kOk};
      break;
    case MB_OKCANCEL:
      out = {kOk, kCancel};
      break;
    case MB_RETRYCANCEL:
      out = {kRetry, kCancel};
      break;
    case MB_ABORTRETRYIGNORE:
      out = {kAbort, kRetry, kIgnore};
      break;
    case MB_YESNO:
      out = {kYes, kNo};
      break;
    case MB_YESNOCANCEL:
      out = {kYes, kNo, kCancel};
      break;
    case MB_CANCEL:
      out = {kCancel};
      break;
    case MB_ENTER:
      out = {kEnter};
      break;
    case MB_ENTERCANCEL:
      out = {kEnter, kCancel};
      break;
    default:
      return false;
  }
  if (style & MB_HELP) out.push_back(kHelp);
  return true;
}

// Help never counts as a button here, so a WM_COMMAND carrying its id cannot dismiss the box.
bool has_button(const Box& b, ULONG id) {
  return std::any_of(b.buttons.begin(), b.buttons.end(),
                     [&](const Button& x) { return x.id == id && id != MBID_HELP; });
}

Box* box_of(HWND hwnd) {
  return static_cast<Box*>(WinQueryWindowPtr(hwnd, kBoxWord));
}

// DT_QUERYEXTENT draws nothing and shrinks r to the bounds of the text. A cch of -1 means the text
// ends at its NUL.
LONG text_width(HPS hps, const char* text, LONG cch, ULONG flags) {
  RECTL r{0, 0, 32767, 32767};
  WinDrawText(hps, cch, text, &r, 0, 0, flags | DT_QUERYEXTENT);
  return r.xRight - r.xLeft;
}

// The widest line of the text as written, line breaks only.
LONG natural_width(HPS hps, const std::string& text) {
  LONG widest = 0;
  size_t pos = 0;
  // For "ab\n\ncd" this measures two characters at 0, skips the empty line at 3 and measures two
  // more at 4; pos then becomes 7 and ends the loop.
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    size_t end = eol == std::string::npos ? text.size() : eol;
    if (end > pos)
      widest =
          std::max(widest, text_width(hps, text.c_str() + pos, static_cast<LONG>(end - pos), 0));
    pos = end + 1;
  }
  return widest;
}

// Lines and widest line of the text wrapped at width.
void wrap(HPS hps, const std::string& text, LONG width, LONG& lines, LONG& widest) {
  lines = 0;
  widest = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    RECTL r{0, 0, width, 32767};
    // The return value is the number of characters that went into this line, so pos moves on to
    // the start of the next one.
    LONG n = WinDrawText(hps, static_cast<LONG>(text.size() - pos), text.c_str() + pos, &r, 0, 0,
                         DT_WORDBREAK | DT_QUERYEXTENT);
    // Without progress the loop would never end.
    if (n <= 0) break;
    widest = std::max(widest, r.xRight - r.xLeft);
    pos += static_cast<size_t>(n);
    ++lines;
  }
  // An empty text still takes the height of one line.
  lines = std::max<LONG>(lines, 1);
}

ControlDef control(const char* cls, const std::string& text, ULONG id, ULONG style) {
  ControlDef c;
  c.cls = cls;
  c.text = text;
  c.id = id;
  c.style = style;
  return c;
}

// Without SWP_ZORDER the 0 is ignored and the window keeps its place among its siblings.
void place(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy) {
  WinSetWindowPos(hwnd, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
}

// Measures first, then adds up the frame's size, then places the children and last the frame
// itself. Coordinates start at the bottom left with y upwards, so the body hangs down from
// body_top while the buttons stand on the bottom margin.
void layout(HWND dlg, const Box& b) {
  LONG screen_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG screen_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  POINTL border{WinQuerySysValue(HWND_DESKTOP, SV_CXDLGFRAME),
                WinQuerySysValue(HWND_DESKTOP, SV_CYDLGFRAME)};
  // The system values stay in force if the frame does not fill in border.
  WinSendMsg(dlg, WM_QUERYBORDERSIZE, &border, nullptr);
  HWND title = WinWindowFromID(dlg, FID_TITLEBAR);
  LONG title_cy = title != 0 ? WinQuerySysValue(HWND_DESKTOP, SV_CYTITLEBAR) : 0;
  HWND icon = WinWindowFromID(dlg, kIconId);
  HWND text = WinWindowFromID(dlg, kTextId);

  HPS hps = WinGetPS(text);
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  LONG line_cy = std::max<LONG>(fm.lMaxBaselineExt, 1);
  LONG button_cx = kMinButtonWidth;
  // All buttons share the width of the widest label plus padding. Three at the minimum make a row
  // of 3 * 72 + 2 * 8 = 232. DT_MNEMONIC keeps the tilde out of the measured width.
  for (const Button& x : b.buttons)
    button_cx = std::max(button_cx, text_width(hps, x.text, -1, DT_MNEMONIC) + 24);
  LONG button_cy = line_cy + 12;
  auto n = static_cast<LONG>(b.buttons.size());
  LONG row_cx = n * button_cx + (n - 1) * kButtonGap;

  // As wide as the text wants, at most half the screen, but never so
  // narrow that the buttons stick out.
  LONG icon_cx = icon != 0 ? kIconSize + kIconGap : 0;
  LONG chrome = 2 * border.x + 2 * kMargin + icon_cx;
  // On a screen 1024 wide with a border of 4 and an icon, chrome is 8 + 24 + 44 = 76 and the first
  // term is 512 - 76 - 2 = 434. A text 900 wide wraps at 434, one 200 wide keeps its 200.
  LONG wrap_cx = std::max({screen_cx / 2 - chrome - 2, row_cx - icon_cx, kMinTextWidth});
  LONG text_cx = std::min(natural_width(hps, b.text), wrap_cx);
  LONG lines = 0, widest = 0;
  wrap(hps, b.text, std::max<LONG>(text_cx, 1), lines, widest);
  // Wrapping at words usually leaves the lines shorter than the limit, so the box shrinks to the
  // widest line it really has.
  text_cx = std::max<LONG>(widest, 1) + 2;  // a little slack against rounding
  LONG text_cy = lines * line_cy;
  WinReleasePS(hps);

  LONG content_cx = std::max(icon_cx + text_cx, row_cx);
  LONG body_cy = std::max(icon != 0 ? kIconSize : 0, text_cy);
  LONG cx = 2 * border.x + 2 * kMargin + content_cx;
  // The three margins lie above the body, between body and buttons, and below the buttons.
  LONG cy = 2 * border.y + title_cy + 3 * kMargin + body_cy + button_cy;
  if (title != 0) {
    char caption[256];
    WinQueryWindowText(title, sizeof caption, caption);
    // The caption is measured in the title bar's own PS, since its font may differ from the
    // text's.
    HPS tps = WinGetPS(title);
    LONG need = text_width(tps, caption, -1, 0) + 2 * kTitleInset + 2 * border.x +
                (WinWindowFromID(dlg, FID_SYSMENU) != 0 ? title_cy : 0);
    WinReleasePS(tps);
    // A long caption widens the box only as far as the screen: with cx 300, need 1500 and a screen
    // of 1024 the result is 1024. A box already wider than the screen keeps its width.
    cx = std::min(std::max(cx, need), std::max(screen_cx, cx));
  }

  LONG inner_cx = cx - 2 * border.x;
  LONG body_top = cy - border.y - title_cy - kMargin;
  // Unless the caption widened the box, this comes to border.x + kMargin; otherwise the spare
  // width is split evenly.
  LONG left = border.x + (inner_cx - std::max(icon_cx + text_cx, row_cx)) / 2;
  if (icon != 0) place(icon, left, body_top - kIconSize, kIconSize, kIconSize);
  // A short text sits level with the middle of the icon.
  LONG text_y = icon != 0 && text_cy < kIconSize ? body_top - kIconSize + (kIconSize - text_cy) / 2
                                                 : body_top - text_cy;
  // A text 16 high beside the icon gets text_y = body_top - 24, which leaves 8 above and 8 below
  // it.
  place(text, left + icon_cx, text_y, text_cx, text_cy);
  LONG x = border.x + (inner_cx - row_cx) / 2;
  for (const Button& x_button : b.buttons) {
    if (HWND w = WinWindowFromID(dlg, x_button.id))
      place(w, x, border.y + kMargin, button_cx, button_cy);
    // Advances even when no window was found, so the other buttons keep their slots.
    x += button_cx + kButtonGap;
  }
  place(dlg, (screen_cx - cx) / 2, (screen_cy - cy) / 2, cx, cy);
}

// A box is moved and closed only as its style allows.
void trim_system_menu(HWND dlg, const Box& b) {
  HWND sys = WinWindowFromID(dlg, FID_SYSMENU);
  if (sys == 0) return;
  // TRUE makes the menu search its submenus for the item too.
  for (USHORT id : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE, SC_HIDE})
    WinSendMsg(sys, MM_DELETEITEM, MPFROM2SHORT(id, TRUE), nullptr);
  // Close would be ignored without a Cancel button, so it is greyed as well.
  if (!has_button(b, MBID_CANCEL))
    WinSendMsg(sys, MM_SETITEMATTR, MPFROM2SHORT(SC_CLOSE, TRUE),
               MPFROM2SHORT(MIA_DISABLED, MIA_DISABLED));
}

MRESULT EXPENTRY msgbox_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_INITDLG: {
      auto* b = static_cast<Box*>(mp2);
      // Stored before anything else, because the later messages reach the Box only through this
      // word.
      WinSetWindowPtr(hwnd, kBoxWord, b);
      trim_system_menu(hwnd, *b);
      layout(hwnd, *b);
      if (HWND def = WinWindowFromID(hwnd, b->buttons[b->def].id)) propose_focus(hwnd, def);
      return MRFROMLONG(FALSE);
    }
    case WM_COMMAND: {
      // Esc and Close arrive as DID_CANCEL, which is MBID_CANCEL: without
      // a Cancel button they do nothing.
      Box* b = box_of(hwnd);
      // The id of the pressed button becomes the dialog's result, which WinMessageBox returns.
      ULONG id = SHORT1FROMMP(mp1);
      if (b != nullptr && has_button(*b, id)) WinDismissDlg(hwnd, id);
      return nullptr;
    }
    // Help leaves the box open and tells the owner, with the box's id to say which one is asking.
    // Without an owner, or with the desktop as owner, the request is dropped.
    case WM_HELP:
      if (Box* b = box_of(hwnd); b != nullptr && b->owner != 0 && b->owner != HWND_DESKTOP)
        WinPostMsg(b->owner, WM_HELP, MPFROMSHORT(static_cast<USHORT>(b->id)),
                   MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
      return nullptr;
    // FALSE refuses the tracking, so a box without MB_MOVEABLE stays where layout put it.
    case WM_TRACKFRAME:
      if (Box* b = box_of(hwnd); b != nullptr && (b->style & MB_MOVEABLE) == 0)
        return MRFROMLONG(FALSE);
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
    default:
      return WinDefDlgProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace
}  // namespace pm::dlg

using namespace pm::dlg;

// Turns the style into a DialogDef, runs the dialog and returns the id of the button that ended
// it. The window holds a pointer to the local box, so it must be destroyed before this returns. A
// bad style, a failed class registration or a failed creation gives MBID_ERROR.
ULONG WinMessageBox(HWND hwndParent, HWND hwndOwner, PCSZ pszText, PCSZ pszCaption, ULONG idWindow,
                    ULONG flStyle) {
  Box box;
  box.style = flStyle;
  box.owner = hwndOwner;
  box.id = idWindow;
  box.text = pszText != nullptr ? pszText : "";
  if (!buttons_for(flStyle, box.buttons)) return MBID_ERROR;
  ULONG icon = flStyle & 0x00F0;
  if (icon > MB_ICONHAND) return MBID_ERROR;
  ULONG which = (flStyle & 0x0F00) >> 8;
  // A default beyond the row falls back to the last button: MB_YESNO with 0x0200 gives min(2, 1) =
  // 1, which is No.
  box.def = std::min<size_t>(which, box.buttons.size() - 1);
  // The class must exist before create_dialog makes a control of it.
  if (icon != 0 && !register_msgbox_icon_class()) return MBID_ERROR;

  DialogDef def;
  def.title = pszCaption != nullptr ? pszCaption : "Error";
  def.id = idWindow;
  def.fcf = FCF_TITLEBAR | FCF_DLGBORDER | ((flStyle & MB_MOVEABLE) ? FCF_SYSMENU : 0);
  // The icon's style bits travel in the window style, where icon_proc reads them back with the
  // mask 0xF0.
  if (icon != 0) def.controls.push_back(control(kMsgIconClass, "", kIconId, WS_VISIBLE | icon));
  def.controls.push_back(control(WC_STATIC, box.text, kTextId,
                                 WS_VISIBLE | SS_TEXT | DT_LEFT | DT_TOP | DT_WORDBREAK));
  for (size_t i = 0; i < box.buttons.size(); ++i) {
    const Button& b = box.buttons[i];
    // Only the first button opens a group, so the arrow keys move through the whole row. BS_HELP
    // makes its button send WM_HELP instead of WM_COMMAND.
    ULONG style = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | (i == 0 ? WS_GROUP : 0) |
                  (i == box.def ? BS_DEFAULT : 0) | (b.id == MBID_HELP ? BS_HELP : 0);
    def.controls.push_back(control(WC_BUTTON, b.text, b.id, style));
  }
  HWND dlg =
      create_dialog(def, hwndParent != 0 ? hwndParent : HWND_DESKTOP, hwndOwner, msgbox_proc, &box);
  if (dlg == 0) return MBID_ERROR;
  ULONG result = process_dialog(dlg, (flStyle & MB_NONMODAL) == 0);
  // Dismissing a dialog only hides it and ends its loop, so the window still has to be destroyed
  // here.
  WinDestroyWindow(dlg);
  return result == DID_ERROR ? MBID_ERROR : result;
}
