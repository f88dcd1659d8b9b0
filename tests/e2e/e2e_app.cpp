// A platform program for the end-to-end tests: a frame whose client holds
// two panes, driven by commands on stdin, reporting what its windows
// receive on stdout, one event a line.
//
//   frame    at PM (100, 300), 360 x 240, client class E2EClient
//   left     pane id 1, the client's left half; takes drops of one *.mp3 file
//   right    pane id 2, the client's right half; refuses every drop
//
// Commands: see run_command below. Texts on stdin and stdout are UTF-8;
// the platform sees Latin-1.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "drv/driver.h"
#include "pm/clipboard.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/drag.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

// Carries one stdin line to client_proc: mp1 points to a heap string that the receiver deletes.
constexpr ULONG WM_E2E_COMMAND = WM_USER + 1;

HAB g_hab = 0;
HWND g_frame = 0, g_client = 0, g_left = 0, g_right = 0, g_picture = 0, g_dialog = 0;
HWND g_menu = 0;
HPOINTER g_pointer = 0;  // what the panes show, once set

// Writes the line and its newline in one unbuffered call, so a test waiting on a pipe sees the
// event at once rather than when a stdio buffer fills.
void say(const std::string& line) {
  std::string out = line + "\n";
  if (write(1, out.data(), out.size()) < 0) {
  }
}

std::string name_of(HWND hwnd) {
  if (hwnd == g_left) return "left";
  if (hwnd == g_right) return "right";
  if (hwnd == g_client) return "client";
  if (hwnd == g_frame) return "frame";
  if (hwnd == g_picture) return "picture";
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", hwnd);
  return buf;
}

std::string hex(ULONG v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", v);
  return buf;
}

// The screen rectangle of a window, PM coordinates.
std::string screen_rect(HWND hwnd) {
  // The position in swp is relative to the parent, so only the size is used; the position comes
  // from mapping the window's lower left corner to the desktop.
  SWP swp{};
  WinQueryWindowPos(hwnd, &swp);
  POINTL p{0, 0};
  WinMapWindowPoints(hwnd, HWND_DESKTOP, &p, 1);
  std::ostringstream s;
  s << "x=" << p.x << " y=" << p.y << " cx=" << swp.cx << " cy=" << swp.cy;
  return s.str();
}

std::string drag_name(PDRAGINFO info) {
  if (!DrgAccessDraginfo(info)) return "";
  PDRAGITEM item = DrgQueryDragitemPtr(info, 0);
  if (item == nullptr) return "";
  char container[260], source[260];
  DrgQueryStrName(item->hstrContainerName, sizeof container, container);
  DrgQueryStrName(item->hstrSourceName, sizeof source, source);
  return std::string(container) + source;
}

bool is_mp3(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".mp3";
}

// Serves both panes, telling them apart by handle. A case that breaks lets the message go on to
// default processing after any report; a case that returns has answered it.
MRESULT EXPENTRY pane_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Signed, because a position left of or below the pane is negative: 0xFFFD prints as -3, not
  // 65533.
  auto at = [&] {
    return " x=" + std::to_string(static_cast<SHORT>(SHORT1FROMMP(mp1))) +
           " y=" + std::to_string(static_cast<SHORT>(SHORT2FROMMP(mp1)));
  };
  switch (msg) {
    case WM_PAINT: {
      RECTL rc;
      HPS hps = WinBeginPaint(hwnd, 0, &rc);
      WinQueryWindowRect(hwnd, &rc);
      WinFillRect(hps, &rc, hwnd == g_left ? CLR_WHITE : CLR_PALEGRAY);
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_BUTTON1DOWN:
      say("WM_BUTTON1DOWN win=" + name_of(hwnd) + at());
      break;
    case WM_MOUSEMOVE:
      if (g_pointer == 0) break;
      WinSetPointer(HWND_DESKTOP, g_pointer);
      return MRFROMLONG(TRUE);
    case WM_BUTTON1UP:
      say("WM_BUTTON1UP win=" + name_of(hwnd) + at());
      break;
    case WM_BUTTON1DBLCLK:
      say("WM_BUTTON1DBLCLK win=" + name_of(hwnd) + at());
      break;
    case WM_BUTTON2DOWN:
      say("WM_BUTTON2DOWN win=" + name_of(hwnd) + at());
      break;
    case WM_BUTTON3DOWN:
      say("WM_BUTTON3DOWN win=" + name_of(hwnd) + at());
      break;
    case WM_CONTEXTMENU:
      say("WM_CONTEXTMENU win=" + name_of(hwnd) + " keyboard=" + std::to_string(SHORT2FROMMP(mp2)));
      return MRFROMLONG(TRUE);
    case WM_CHAR: {
      USHORT fs = SHORT1FROMMP(mp1);
      if (fs & KC_KEYUP) break;
      std::string line = "WM_CHAR win=" + name_of(hwnd) + " fs=" + hex(fs);
      if (fs & KC_CHAR) line += " ch=" + hex(SHORT1FROMMP(mp2));
      if (fs & KC_VIRTUALKEY) line += " vk=" + hex(SHORT2FROMMP(mp2));
      // cp is added for characters beyond ASCII: a (0x61) logs ch alone, while é logs cp=0xe9 as
      // well.
      if ((fs & KC_CHAR) && CODEPOINTFROMMP(mp2) >= 0x80)
        line += " cp=" + hex(CODEPOINTFROMMP(mp2));
      say(line);
      break;
    }
    case WM_SETFOCUS:
      if (SHORT1FROMMP(mp2)) say("WM_SETFOCUS win=" + name_of(hwnd));
      break;
    case DM_DRAGOVER: {
      auto info = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
      std::string name = drag_name(info);
      // drag_name looks at item 0 alone, so the count check is what refuses two files whose first
      // is an .mp3. Access is tested before info is read.
      bool ok = hwnd == g_left && DrgAccessDraginfo(info) && info->cditem == 1 && is_mp3(name);
      say("DM_DRAGOVER win=" + name_of(hwnd) +
          " items=" + std::to_string(DrgAccessDraginfo(info) ? info->cditem : 0) + " name=" + name +
          " reply=" + (ok ? "drop" : "nodrop"));
      // DOR_NODROP refuses for now, so the pane goes on receiving DM_DRAGOVER; DOR_NEVERDROP would
      // silence it until the pointer left.
      return MRFROM2SHORT(ok ? DOR_DROP : DOR_NODROP, DO_UNKNOWN);
    }
    case DM_DRAGLEAVE:
      say("DM_DRAGLEAVE win=" + name_of(hwnd));
      return nullptr;
    case DM_DROP: {
      auto info = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
      say("DM_DROP win=" + name_of(hwnd) + " name=" + drag_name(info));
      DrgFreeDraginfo(info);
      return nullptr;
    }
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void run_command(const std::string& line);

// The frame's own procedure, for the subclass that reports drags reaching
// it (its controls pass on what they leave alone).
PFNWP g_frame_proc = nullptr;
LONG g_min_track_cx = 0;  // a wider minimum than the frame's own, once set

MRESULT EXPENTRY frame_subclass(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_BEGINDRAG) say("WM_BEGINDRAG win=frame");
  if (msg == WM_SIZE)
    say("WM_SIZE win=frame cx=" + std::to_string(SHORT1FROMMP(mp2)) +
        " cy=" + std::to_string(SHORT2FROMMP(mp2)));
  MRESULT r = g_frame_proc(hwnd, msg, mp1, mp2);
  // The frame's procedure has filled in the tracking data by now, and the minimum width can only
  // be raised: with 120 from the frame, a setting of 250 gives 250 and one of 50 leaves 120.
  if (msg == WM_QUERYTRACKINFO && r != nullptr && g_min_track_cx > 0) {
    auto* ti = static_cast<TRACKINFO*>(PVOIDFROMMP(mp2));
    ti->ptlMinTrackSize.x = std::max(ti->ptlMinTrackSize.x, g_min_track_cx);
  }
  return r;
}

MRESULT EXPENTRY client_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      return nullptr;
    case WM_SIZE: {
      LONG cx = SHORT1FROMMP(mp2), cy = SHORT2FROMMP(mp2);
      // The panes may not exist yet when the client is first sized. The right pane takes the
      // remainder, so a width of 351 splits into 175 and 176 with no gap.
      if (g_left != 0) WinSetWindowPos(g_left, 0, 0, 0, cx / 2, cy, SWP_MOVE | SWP_SIZE);
      if (g_right != 0)
        WinSetWindowPos(g_right, 0, cx / 2, 0, cx - cx / 2, cy, SWP_MOVE | SWP_SIZE);
      return nullptr;
    }
    case WM_PAINT: {
      RECTL rc;
      HPS hps = WinBeginPaint(hwnd, 0, &rc);
      WinFillRect(hps, &rc, CLR_PALEGRAY);
      WinEndPaint(hps);
      return nullptr;
    }
    case WM_CLOSE:
      say("WM_CLOSE win=" + name_of(hwnd));
      return nullptr;  // the test decides when we end
    case WM_COMMAND:
      say("WM_COMMAND id=" + std::to_string(SHORT1FROMMP(mp1)));
      return nullptr;
    case WM_WINDOWPOSCHANGED:
      break;
    case WM_E2E_COMMAND: {
      auto* text = static_cast<std::string*>(PVOIDFROMMP(mp1));
      // The message owns its string, so it is deleted once the command returns. A command that
      // runs a modal loop can see another command handled inside it, each with its own string.
      run_command(*text);
      delete text;
      return nullptr;
    }
    default:
      break;
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A fixed picture for comparing what the X server shows with what the
// headless driver keeps.
MRESULT EXPENTRY picture_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  // Paints in a fixed order at fixed places for the 200 x 140 window the picture command makes.
  // PM's origin is the lower left corner, so y 110 to 140 is the top strip. The black line comes
  // after the boxes and crosses both; reordering the steps changes the pixels that are compared.
  if (msg != WM_PAINT) return WinDefWindowProc(hwnd, msg, mp1, mp2);
  RECTL rc;
  HPS hps = WinBeginPaint(hwnd, 0, &rc);
  WinQueryWindowRect(hwnd, &rc);
  WinFillRect(hps, &rc, CLR_PALEGRAY);
  RECTL box{10, 10, 90, 60};
  WinFillRect(hps, &box, CLR_RED);
  RECTL box2{100, 30, 190, 110};
  WinFillRect(hps, &box2, CLR_BLUE);
  POINTL a{5, 5}, b{195, 135};
  GpiSetColor(hps, CLR_BLACK);
  GpiMove(hps, &a);
  GpiLine(hps, &b);
  RECTL text{0, 110, 200, 140};
  WinDrawText(hps, -1, "Lirvan e2e 0123", &text, CLR_BLACK, 0, DT_CENTER | DT_VCENTER);
  WinEndPaint(hps);
  return nullptr;
}

std::string frame_report() {
  std::string s = "frame " + screen_rect(g_frame);
  s += " visible=" + std::to_string(WinIsWindowVisible(g_frame));
  SWP swp{};
  WinQueryWindowPos(g_frame, &swp);
  s += " minimized=" + std::to_string((swp.fl & SWP_MINIMIZE) ? 1 : 0);
  s += " active=" + std::to_string(WinQueryActiveWindow(HWND_DESKTOP) == g_frame ? 1 : 0);
  return s;
}

// Runs one command on the main thread and prints an answer when done, which lets a test wait
// before it sends the next. quit prints nothing itself; main says bye after its loop.
void run_command(const std::string& line) {
  std::istringstream in(line);
  std::string cmd;
  in >> cmd;
  std::string rest;
  std::getline(in, rest);
  if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  auto& drv = pm::drv::current();

  if (cmd == "query") {
    say(frame_report());
    say("left " + screen_rect(g_left));
    say("right " + screen_rect(g_right));
  } else if (cmd == "focus") {
    WinSetFocus(HWND_DESKTOP, rest == "right" ? g_right : g_left);
    say("focused");
  } else if (cmd == "popup") {
    if (g_menu == 0) {
      g_menu = WinCreateMenu(HWND_DESKTOP, const_cast<char*>("MENU 300\n"
                                                             "  ITEM \"~First\" 301\n"
                                                             "  ITEM \"~Second\" 302\n"
                                                             "END\n"));
    }
    // Printed before the menu call, so a test has its cue to send keys or clicks even if
    // WinPopupMenu returns only once the menu is dismissed.
    say(g_menu != 0 ? "popup-open" : "popup-nomenu");
    if (g_menu == 0) return;
    // The point (20, 40) is relative to g_client, which is also the owner: choosing an item
    // reaches client_proc as WM_COMMAND 301 or 302.
    WinPopupMenu(g_client, g_client, g_menu, 20, 40, 0,
                 PU_KEYBOARD | PU_MOUSEBUTTON1 | PU_HCONSTRAIN | PU_VCONSTRAIN);
    say("popup-done");
  } else if (cmd == "clip-set") {
    drv.clipboard_set(rest);
    say("clip-set");
  } else if (cmd == "clip-empty") {
    WinOpenClipbrd(g_hab);
    WinEmptyClipbrd(g_hab);
    WinCloseClipbrd(g_hab);
    say("clip-emptied");
  } else if (cmd == "clip-get") {
    std::string text;
    bool ok = drv.clipboard_get(text);
    // len is the full byte count while the text stops at 200 bytes, so a 5000-byte clipboard
    // reports len=5000 on a short line.
    say("clip ok=" + std::to_string(ok ? 1 : 0) + " len=" + std::to_string(text.size()) +
        " text=" + text.substr(0, 200));
  } else if (cmd == "beep") {
    ULONG f = 0, ms = 0;
    std::istringstream(rest) >> f >> ms;
    DosBeep(f, ms);
    say("beeped");
  } else if (cmd == "foreign") {
    for (const auto& f : drv.foreign_tops()) {
      say("foreign id=" + hex(static_cast<ULONG>(f.id)) + " pid=" + std::to_string(f.pid) +
          " class=" + f.client_class + " title=" + f.title + " x=" + std::to_string(f.rect.xLeft) +
          " y=" + std::to_string(f.rect.yBottom) +
          " cx=" + std::to_string(f.rect.xRight - f.rect.xLeft) +
          " cy=" + std::to_string(f.rect.yTop - f.rect.yBottom) +
          " visible=" + std::to_string(f.visible ? 1 : 0));
    }
    say("foreign-end");
  } else if (cmd == "foreign-close" || cmd == "foreign-activate" || cmd == "foreign-show") {
    // Base 0 accepts the 0x form that foreign prints. The argument must be a number, since stoull
    // throws otherwise.
    uint64_t id = std::stoull(rest, nullptr, 0);
    bool ok = cmd == "foreign-close"      ? drv.foreign_close(id)
              : cmd == "foreign-activate" ? drv.foreign_activate(id)
                                          : drv.foreign_show(id);
    say(cmd + " ok=" + std::to_string(ok ? 1 : 0));
  } else if (cmd == "title") {
    // The title bar and the switch entry, which is what the window manager reads.
    WinSetWindowText(g_frame, rest.c_str());
    // The entry is read first and written back with only the title changed, so its other fields
    // keep their values. A title longer than szSwtitle is cut.
    SWCNTRL sw{};
    HSWITCH h = WinQuerySwitchHandle(g_frame, 0);
    WinQuerySwitchEntry(h, &sw);
    std::snprintf(sw.szSwtitle, sizeof sw.szSwtitle, "%s", rest.c_str());
    WinChangeSwitchEntry(h, &sw);
    say("titled");
  } else if (cmd == "hide") {
    WinShowWindow(g_frame, FALSE);
    say("hidden");
  } else if (cmd == "minimize" || cmd == "restore") {
    WinSetWindowPos(g_frame, 0, 0, 0, 0, 0, cmd == "minimize" ? SWP_MINIMIZE : SWP_RESTORE);
    say(cmd + "d");
  } else if (cmd == "entry") {
    // An entry field across the top of the right pane, with the focus.
    RECTL rc;
    WinQueryWindowRect(g_right, &rc);
    // A second entry command finds the field by its id 3 and only gives it the focus again. A new
    // one keeps 4 units clear at the sides and top: in a pane 180 wide it spans 4 to 176.
    HWND entry = WinWindowFromID(g_right, 3);
    if (entry == 0)
      entry =
          WinCreateWindow(g_right, WC_ENTRYFIELD, "", WS_VISIBLE | ES_AUTOSCROLL, 4, rc.yTop - 28,
                          rc.xRight - 8, 24, g_client, HWND_TOP, 3, nullptr, nullptr);
    WinSetFocus(HWND_DESKTOP, entry);
    say("entry-focused");
  } else if (cmd == "icon") {
    // The frame's icon: "none", or pointer resource 1 again.
    HPOINTER icon = rest == "none" ? 0 : WinLoadPointer(HWND_DESKTOP, 0, 1);
    WinSendMsg(g_frame, WM_SETICON, MPFROMLONG(icon), nullptr);
    say("icon-set");
  } else if (cmd == "picture") {
    if (g_picture == 0)
      g_picture = WinCreateWindow(HWND_DESKTOP, "E2EPicture", "", WS_VISIBLE, 500, 100, 200, 140, 0,
                                  HWND_TOP, 0, nullptr, nullptr);
    // Paints now rather than when the queue next runs dry, so the picture is drawn before its line
    // is printed.
    WinUpdateWindow(g_picture);
    say("picture " + screen_rect(g_picture));
  } else if (cmd == "pointer") {
    // g_pointer makes pane_proc set this pointer on later mouse moves; the call below shows it
    // without waiting for one.
    g_pointer = WinLoadPointer(HWND_DESKTOP, 0, 1);
    WinSetPointer(HWND_DESKTOP, g_pointer);
    say("pointer-set");
  } else if (cmd == "find") {
    // How a second instance looks for the first: every top-level's client
    // class, through the window API alone.
    std::istringstream args(rest);
    std::string cls, action;
    args >> cls >> action;
    HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
    for (HWND t = WinGetNextWindow(e); t != 0; t = WinGetNextWindow(e)) {
      HWND client = WinWindowFromID(t, FID_CLIENT);
      char name[50] = {};
      if (client == 0 || WinQueryClassName(client, sizeof name, name) == 0 || cls != name) continue;
      PID pid = 0;
      WinQueryWindowProcess(t, &pid, nullptr);
      // This program's own frame matches too when its class is asked for. It is reported but not
      // acted on, so a close action cannot end the caller.
      if (pid == static_cast<PID>(getpid())) {
        say("found own");
        continue;
      }
      say("found pid=" + std::to_string(pid));
      if (action == "focus") WinSetFocus(HWND_DESKTOP, t);
      if (action == "show") WinEnableWindowUpdate(t, TRUE);
      if (action == "close") WinSendMsg(t, WM_CLOSE, nullptr, nullptr);
    }
    WinEndEnumWindows(e);
    say("find-end");
  } else if (cmd == "pointer-wait") {
    g_pointer = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
    WinSetPointer(HWND_DESKTOP, g_pointer);
    say("pointer-set");
  } else if (cmd == "hints") {
    drv.set_size_hints(g_frame, SIZEL{200, 150}, SIZEL{800, 600});
    say("hints-set");
  } else if (cmd == "mintrack") {
    // A wider minimum tracking size, handed on as the window core does
    // when it shows a frame.
    std::istringstream(rest) >> g_min_track_cx;
    // The message goes through frame_subclass, which applies g_min_track_cx, so the hints get the
    // same minimum that tracking would. The maximum starts at the screen size in case the frame
    // leaves it alone.
    TRACKINFO ti{};
    SIZEL screen = drv.screen_size();
    ti.ptlMaxTrackSize = POINTL{screen.cx, screen.cy};
    WinSendMsg(g_frame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_MOVE), &ti);
    drv.set_size_hints(g_frame, SIZEL{ti.ptlMinTrackSize.x, ti.ptlMinTrackSize.y},
                       SIZEL{ti.ptlMaxTrackSize.x, ti.ptlMaxTrackSize.y});
    say("mintrack-set");
  } else if (cmd == "place") {
    LONG x = 0, y = 0, cx = 0, cy = 0;
    std::istringstream(rest) >> x >> y >> cx >> cy;
    BOOL ok = WinSetWindowPos(g_frame, 0, x, y, cx, cy, SWP_MOVE | SWP_SIZE);
    // The rectangle is queried again after the move, so the answer shows what the frame got, not
    // what was asked for.
    say("placed ok=" + std::to_string(ok) + " " + screen_rect(g_frame));
  } else if (cmd == "trackinfo") {
    TRACKINFO ti{};
    WinSendMsg(g_frame, WM_QUERYTRACKINFO, MPFROMSHORT(TF_MOVE), &ti);
    say("trackinfo min=" + std::to_string(ti.ptlMinTrackSize.x) + "," +
        std::to_string(ti.ptlMinTrackSize.y));
  } else if (cmd == "dialog") {
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
    HWND client = 0;
    g_dialog = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "E2EDialog", "Dialog", 0, 0, 0, &client);
    WinSetOwner(g_dialog, g_frame);
    WinSetWindowPos(g_dialog, HWND_TOP, 200, 200, 240, 120, SWP_MOVE | SWP_SIZE | SWP_SHOW);
    say("dialog-shown");
  } else if (cmd == "quit") {
    WinPostMsg(g_client, WM_QUIT, nullptr, nullptr);
  } else {
    say("unknown " + cmd);
  }
}

}  // namespace

// Registers the classes, then builds the frame with its client, the panes and the switch entry
// before showing the window. The stdin thread starts only after ready is printed, when the handles
// that commands use are set.
int main() {
  g_hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(g_hab, 0);
  WinRegisterClass(g_hab, "E2EClient", client_proc, CS_SIZEREDRAW, 0);
  WinRegisterClass(g_hab, "E2EPane", pane_proc, 0, 0);
  WinRegisterClass(g_hab, "E2EPicture", picture_proc, 0, 0);
  WinRegisterClass(g_hab, "E2EDialog", client_proc, 0, 0);

  // The icon is pointer resource 1 of the test resources.
  ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_ICON;
  g_frame = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "E2EClient", "E2E Main", 0, 0, 1, &g_client);
  // The former procedure must be stored before the frame gets its next message, as frame_subclass
  // passes every message to it.
  g_frame_proc = WinSubclassWindow(g_frame, frame_subclass);
  // The 10 x 10 size does not last: placing the frame below sizes the client, whose WM_SIZE lays
  // out both panes.
  g_left = WinCreateWindow(g_client, "E2EPane", "", WS_VISIBLE, 0, 0, 10, 10, g_client, HWND_TOP, 1,
                           nullptr, nullptr);
  g_right = WinCreateWindow(g_client, "E2EPane", "", WS_VISIBLE, 10, 0, 10, 10, g_client, HWND_TOP,
                            2, nullptr, nullptr);
  SWCNTRL sw{};
  sw.hwnd = g_frame;
  std::snprintf(sw.szSwtitle, sizeof sw.szSwtitle, "E2E Main \xE9");
  WinAddSwitchEntry(&sw);
  // Placed while hidden, activated, then shown, as a program starts up.
  WinSetWindowPos(g_frame, HWND_TOP, 100, 300, 360, 240, SWP_SIZE | SWP_MOVE | SWP_ZORDER);
  WinSetWindowPos(g_frame, 0, 0, 0, 0, 0, SWP_ACTIVATE);
  WinShowWindow(g_frame, TRUE);
  say("ready pid=" + std::to_string(getpid()) + " driver=" + pm::drv::current().name());

  // Commands reach the main thread as messages, so they run between its
  // other messages and inside its modal loops alike.
  std::thread([] {
    // This thread only reads and posts; the window work stays with the main thread. Each string
    // passes to client_proc with its message. End of input posts WM_QUIT, so closing stdin ends
    // the program.
    std::string line;
    while (std::getline(std::cin, line))
      WinPostMsg(g_client, WM_E2E_COMMAND, new std::string(line), nullptr);
    WinPostMsg(g_client, WM_QUIT, nullptr, nullptr);
  }).detach();

  QMSG q;
  while (WinGetMsg(g_hab, &q, 0, 0, 0)) WinDispatchMsg(g_hab, &q);
  say("bye");
  WinDestroyWindow(g_frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(g_hab);
  std::fflush(stdout);
  // Ends without waiting for the stdin thread, which may still be blocked in getline, and without
  // running static destructors for objects it could be using. _exit does not flush stdio, hence
  // the fflush before it.
  _exit(0);
}
