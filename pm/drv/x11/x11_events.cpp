// X events: input for pm/win, and what the window manager does to our
// windows. X thread; everything for pm/win goes through to_pm.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <vector>

#include "dos/utf8.h"
#include "drv/x11/keys.h"
#include "drv/x11/x11.h"
#include "pm/win.h"
#include "win/input.h"

namespace pm::drv::x11 {

namespace {

USHORT kc_of(unsigned state) {
  USHORT kc = 0;
  if (state & ShiftMask) kc |= KC_SHIFT;
  if (state & ControlMask) kc |= KC_CTRL;
  if (state & Mod1Mask) kc |= KC_ALT;
  return kc;
}

bool is_modifier(KeySym sym) {
  return sym == XK_Shift_L || sym == XK_Shift_R || sym == XK_Control_L || sym == XK_Control_R ||
         sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L || sym == XK_Meta_R;
}

}  // namespace

void X11Driver::handle(XEvent& ev) {
  switch (ev.type) {
    case ButtonPress:
      last_time_ = ev.xbutton.time;
      on_button(ev.xbutton, true);
      break;
    case ButtonRelease:
      last_time_ = ev.xbutton.time;
      on_button(ev.xbutton, false);
      break;
    case MotionNotify:
      last_time_ = ev.xmotion.time;
      on_motion(ev.xmotion);
      break;
    case KeyPress:
      last_time_ = ev.xkey.time;
      on_key(ev.xkey, true);
      break;
    case KeyRelease:
      last_time_ = ev.xkey.time;
      on_key(ev.xkey, false);
      break;
    case Expose:
      on_expose(ev.xexpose);
      break;
    case ConfigureNotify:
      on_configure(ev.xconfigure);
      break;
    case MapNotify:
      on_map(ev.xmap);
      break;
    case UnmapNotify:
      on_unmap(ev.xunmap);
      break;
    case DestroyNotify:
      if (ev.xdestroywindow.window == settings_owner_ && settings_owner_ != None)
        x_watch_settings();
      break;
    case ReparentNotify:
      if (Top* t = top_of_xid(ev.xreparent.window)) t->parent = ev.xreparent.parent;
      break;
    case FocusIn:
    case FocusOut:
      on_focus(ev.xfocus);
      break;
    case PropertyNotify:
      last_time_ = ev.xproperty.time;
      on_property(ev.xproperty);
      break;
    case ClientMessage:
      on_client_message(ev.xclient);
      break;
    case SelectionNotify:
      on_selection_notify(ev.xselection);
      break;
    case SelectionRequest:
      on_selection_request(ev.xselectionrequest);
      break;
    case SelectionClear:
      on_selection_clear(ev.xselectionclear);
      break;
    case MappingNotify:
      XRefreshKeyboardMapping(&ev.xmapping);
      break;
    default:
      break;
  }
}

void X11Driver::on_button(const XButtonEvent& ev, bool press) {
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  if (press) {
    button_down_ = ev.button;
    lone_key_ = keys_down_.any() ? -1 : 0;
  } else if (ev.button == button_down_) {
    button_down_ = 0;
  }
  if (!press && moveresize_ == ev.window) {
    // The window manager never took the move over: call it off.
    XEvent cm{};
    cm.xclient.type = ClientMessage;
    cm.xclient.window = moveresize_;
    cm.xclient.message_type = a_.NET_WM_MOVERESIZE;
    cm.xclient.format = 32;
    cm.xclient.data.l[2] = 11;  // cancel
    cm.xclient.data.l[3] = ev.button;
    cm.xclient.data.l[4] = 1;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &cm);
    moveresize_ = 0;
  }
  using pm::win::Mouse;
  Mouse m;
  // X numbers the middle button 2 and the right one 3; PM's button 2 is the right one.
  switch (ev.button) {
    case 1:
      m = press ? Mouse::b1down : Mouse::b1up;
      break;
    case 3:
      m = press ? Mouse::b2down : Mouse::b2up;
      break;
    case 2:
      m = press ? Mouse::b3down : Mouse::b3up;
      break;
    default:
      return;  // wheels
  }
  POINTL p = pm_point(*t, ev.x, ev.y);
  USHORT kc = kc_of(ev.state);
  to_pm([p, m, kc] { pm::win::input_mouse(p, m, kc); });
}

void X11Driver::on_motion(XMotionEvent ev) {
  // Only the latest of a run of moves matters.
  XEvent next;
  while (XCheckTypedWindowEvent(dpy_, ev.window, MotionNotify, &next)) ev = next.xmotion;
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  POINTL p = pm_point(*t, ev.x, ev.y);
  USHORT kc = kc_of(ev.state);
  to_pm([p, kc] { pm::win::input_mouse(p, pm::win::Mouse::move, kc); });
}

// ---- Keys and the input method ----------------------------------------------

void X11Driver::x_open_im() {
  // The input method speaks the locale's encoding; a process still in the
  // C locale takes the user's, and UTF-8 when the user's is none either.
  const char* now = std::setlocale(LC_CTYPE, nullptr);
  if (now == nullptr || std::strcmp(now, "C") == 0 || std::strcmp(now, "POSIX") == 0) {
    const char* user = std::setlocale(LC_CTYPE, "");
    if (user == nullptr || std::strcmp(user, "C") == 0 || std::strcmp(user, "POSIX") == 0)
      std::setlocale(LC_CTYPE, "C.UTF-8");
  }
  if (XSupportsLocale() == False) return;
  // The user's input method (XMODIFIERS), else the built-in one, which does
  // dead keys and compose.
  if (XSetLocaleModifiers("") != nullptr) im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  if (im_ == nullptr && XSetLocaleModifiers("@im=none") != nullptr)
    im_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
  debug("input method %s", im_ != nullptr ? "open" : "none: keys by their keysyms");
  if (im_ == nullptr) return;
  XIMCallback gone{};
  gone.client_data = reinterpret_cast<XPointer>(this);
  gone.callback = [](XIM, XPointer self, XPointer) {
    reinterpret_cast<X11Driver*>(self)->x_im_gone();
  };
  XSetIMValues(im_, XNDestroyCallback, &gone, nullptr);
}

void X11Driver::x_im_gone() {
  debug("input method gone: keys by their keysyms");
  im_ = nullptr;
  for (auto& [hwnd, t] : tops_) t.ic = nullptr;
}

long X11Driver::x_create_ic(Top& t) {
  if (im_ == nullptr) return 0;
  t.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, t.xid,
                   XNFocusWindow, t.xid, nullptr);
  long wanted = 0;
  if (t.ic == nullptr || XGetICValues(t.ic, XNFilterEvents, &wanted, nullptr) != nullptr) return 0;
  return wanted;
}

namespace {

// Text from XLookupString: UTF-8 in a UTF-8 locale, Latin-1 in others.
std::string lookup_text(const char* buf, int n) {
  std::string_view s(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return pm::dos::utf8::valid(s) ? std::string(s) : latin1_to_utf8(s);
}

}  // namespace

std::string X11Driver::typed_text(XKeyEvent& ev, bool press, Top& t, KeySym& sym) {
  char buf[64] = {};
  sym = NoSymbol;
  // With Control held, PM wants the letter, not a control character; the
  // input method only ever sees presses.
  if (press && t.ic != nullptr && (ev.state & ControlMask) == 0) {
    Status st = 0;
    int n = Xutf8LookupString(t.ic, &ev, buf, sizeof buf, &sym, &st);
    std::string text;
    if (st == XBufferOverflow && n > 0) {
      text.resize(static_cast<size_t>(n));
      n = Xutf8LookupString(t.ic, &ev, text.data(), n, &sym, &st);
      text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    } else if (n > 0) {
      text.assign(buf, static_cast<size_t>(n));
    }
    if (st != XLookupKeySym && st != XLookupBoth) sym = NoSymbol;
    if (st != XLookupChars && st != XLookupBoth) text.clear();
    return text;
  }
  XLookupString(&ev, buf, sizeof buf, &sym, nullptr);
  XKeyEvent plain = ev;
  plain.state &= ~ControlMask;
  KeySym plain_sym = NoSymbol;
  int n = XLookupString(&plain, buf, sizeof buf - 1, &plain_sym, nullptr);
  std::string text = lookup_text(buf, n);
  if (text.empty()) {
    if (char32_t cp = keysym_code_point(plain_sym); cp != 0) pm::dos::utf8::append(text, cp);
  }
  return text;
}

void X11Driver::on_key(XKeyEvent& ev, bool press) {
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  KeySym sym = NoSymbol;
  std::string text = typed_text(ev, press, *t, sym);

  KeyIn in;
  in.keysym = sym;
  in.state = ev.state;
  in.keycode = ev.keycode;
  in.release = !press;
  unsigned code = ev.keycode & 0xFF;
  // Keycode 0 is the input method's: a composed character, no key of its own.
  if (press && code != 0) {
    in.repeat = keys_down_.test(code);
    keys_down_.set(code);
    lone_key_ = is_modifier(sym) && (lone_key_ == 0 || lone_key_ == static_cast<int>(code))
                    ? static_cast<int>(code)
                    : -1;
  } else if (!press) {
    keys_down_.reset(code);
    in.lone = lone_key_ == static_cast<int>(code);
    if (keys_down_.none()) lone_key_ = 0;
  }
  // One WM_CHAR per character; the key's own flags go with the first.
  std::vector<KeyOut> outs;
  size_t i = 0;
  do {
    in.ch = 0;
    if (i < text.size()) {
      pm::dos::utf8::Char c = pm::dos::utf8::next(text, i);
      in.ch = c.valid ? c.cp : 0;
      i += c.len;
    }
    KeyOut out;
    if (translate_key(in, out)) outs.push_back(out);
    in.keysym = NoSymbol;
  } while (i < text.size());
  if (outs.empty()) return;
  to_pm([outs] {
    for (const KeyOut& o : outs) pm::win::input_key(o.fs, o.ch, o.vk, o.scan);
  });
}

void X11Driver::on_expose(const XExposeEvent& ev) {
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  // The shadow holds every pixel pm/win painted: no need to ask it again.
  std::lock_guard lk(px_mu_);
  auto it = shadows_.find(t->hwnd);
  debug("expose %lx %d,%d %dx%d, shadow %d", t->xid, ev.x, ev.y, ev.width, ev.height,
        it == shadows_.end() ? -1 : it->second.w);
  if (it == shadows_.end() || it->second.w == 0) return;
  it->second.add_damage(ev.x, ev.y, ev.x + ev.width, ev.y + ev.height);
}

void X11Driver::on_configure(const XConfigureEvent& ev) {
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  Geom g{ev.x, ev.y, ev.width, ev.height};
  if (!ev.send_event && t->parent != root_) {
    // Real events inside a window manager's frame are relative to the frame.
    ::Window child = 0;
    XTranslateCoordinates(dpy_, t->xid, root_, 0, 0, &g.x, &g.y, &child);
  }
  debug("configured %lx at %d,%d %dx%d%s", t->xid, g.x, g.y, g.w, g.h,
        ev.send_event ? " (window manager)" : "");
  // Whatever it answers, the window is there now.
  t->x = g;
  auto is = [](const Geom& want) { return [want](const Top::Request& r) { return r.g == want; }; };
  auto ours = std::find_if(t->requested.begin(), t->requested.end(), is(g));
  const bool answer = ours != t->requested.end();
  // The answer to a request of ours, perhaps overtaken by a later one.
  if (answer) t->requested.erase(t->requested.begin(), ours + 1);
  if (t->kind == TopKind::popup_menu) return;
  const Geom pm = geom_of(t->pm);
  if (answer) {
    // pm/win may have followed a late answer of the window manager's to an
    // older request meanwhile; unless a report or a request of ours is
    // still on its way to put that right, it follows this one.
    if (g == pm || !t->echoes.empty() ||
        std::any_of(t->requested.begin(), t->requested.end(), is(pm)))
      return;
  } else if (!t->requested.empty()) {
    // Most likely the window manager's own take on a request of ours (held
    // to the size hints), with later ones still to answer: pm/win hears
    // where the window ends up, not every step on the way there.
    // A request made since is as likely answered its own way.
    t->settle_upto = t->requested.back().n;
    if (t->settle == 0) {
      constexpr auto kSettle = std::chrono::milliseconds(100);
      HWND hwnd = t->hwnd;
      t->settle = add_timer(kSettle, [this, hwnd] { x_settled(hwnd); });
    }
    return;
  } else if (g == pm && t->echoes.empty()) {
    return;
  }
  report_geometry(*t, g);
}

void X11Driver::x_settled(HWND hwnd) {
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  t->settle = 0;
  // What the window manager has not answered as asked by now, it answered
  // its own way.
  while (!t->requested.empty() && t->requested.front().n <= t->settle_upto)
    t->requested.pop_front();
  const Geom pm = geom_of(t->pm);
  if (t->x == pm && t->echoes.empty()) return;
  // A later request of ours to where pm/win has it is still on its way.
  if (std::any_of(t->requested.begin(), t->requested.end(),
                  [&pm](const Top::Request& r) { return r.g == pm; }))
    return;
  report_geometry(*t, t->x);
}

void X11Driver::report_geometry(Top& t, const Geom& g) {
  if (!t.echoes.empty() && t.echoes.back().g == g) return;  // on its way already
  const unsigned long id = ++t.last_echo;
  t.echoes.push_back(Top::Echo{g, id});
  RECTL r = rect_of(g);
  HWND hwnd = t.hwnd;
  to_pm([this, hwnd, r, id] {
    WinSetWindowPos(hwnd, 0, r.xLeft, r.yBottom, r.xRight - r.xLeft, r.yTop - r.yBottom,
                    SWP_MOVE | SWP_SIZE);
    post([this, hwnd, id] { x_report_taken(hwnd, id); });
  });
}

void X11Driver::x_report_taken(HWND hwnd, unsigned long id) {
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  // A report pm/win took elsewhere (or not at all) leaves no echo behind to
  // swallow a later move of the program's own.
  while (!t->echoes.empty() && t->echoes.front().id <= id) t->echoes.pop_front();
}

void X11Driver::on_map(const XMapEvent& ev) {
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  debug("mapped %lx", t->xid);
  t->viewable = true;
  HWND hwnd = t->hwnd;
  if (!t->want_mapped) {
    // Another program showed our window (a second instance bringing us
    // back): pm/win shows it too.
    t->want_mapped = true;
    to_pm([hwnd] { WinShowWindow(hwnd, TRUE); });
  }
  if (t->iconic) {
    t->iconic = false;
    to_pm([hwnd] { WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE); });
  }
  if (pending_focus_ == t->xid) x_focus(*t);
  if (grab_ == t->xid) x_grab_now();
}

void X11Driver::on_unmap(const XUnmapEvent& ev) {
  if (ev.send_event) return;  // our own withdrawal notice to the window manager
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  t->viewable = false;
  if (grab_ == t->xid) grabbed_ = false;
}

void X11Driver::on_focus(const XFocusChangeEvent& ev) {
  if (Top* t = top_of_xid(ev.window); t != nullptr && t->ic != nullptr) {
    if (ev.type == FocusIn)
      XSetICFocus(t->ic);
    else
      XUnsetICFocus(t->ic);
  }
  if (ev.mode == NotifyGrab || ev.mode == NotifyUngrab) return;
  if (ev.detail == NotifyInferior || ev.detail == NotifyPointer) return;
  Top* t = top_of_xid(ev.window);
  if (t == nullptr) return;
  if (ev.type == FocusOut) {
    // The focus may be on its way to another window of ours, through the
    // window manager; only where it lands says whether another program has it.
    if (focus_check_ == 0)
      focus_check_ = add_timer(std::chrono::milliseconds(100), [this] {
        focus_check_ = 0;
        check_focus_left();
      });
    return;
  }
  auto echo = std::find(focus_echoes_.begin(), focus_echoes_.end(), t->xid);
  if (echo != focus_echoes_.end()) {
    // pm/win asked for this itself.
    focus_echoes_.erase(focus_echoes_.begin(), echo + 1);
    return;
  }
  HWND hwnd = t->hwnd;
  to_pm([hwnd] {
    if (WinQueryActiveWindow(HWND_DESKTOP) != hwnd) WinSetActiveWindow(HWND_DESKTOP, hwnd);
  });
}

void X11Driver::check_focus_left() {
  ::Window now = None;
  int revert = 0;
  XGetInputFocus(dpy_, &now, &revert);
  if (now == hidden_) return;
  for (const auto& [hwnd, t] : tops_)
    if (now == t.xid || (now == t.parent && t.parent != root_)) return;
  // A focus we asked for may still arrive (a slow window manager): it must
  // then activate again what this deactivates.
  focus_echoes_.clear();
  to_pm([] { pm::win::deactivate_all(); });
}

void X11Driver::on_property(const XPropertyEvent& ev) {
  if (ev.window == settings_owner_ && settings_owner_ != None) {
    if (ev.atom == a_.XSETTINGS_SETTINGS) x_read_settings();
    return;
  }
  if (ev.window == root_) {
    if (ev.atom == a_.NET_SUPPORTING_WM_CHECK || ev.atom == a_.NET_SUPPORTED) x_check_wm();
    return;
  }
  if (ev.window == hidden_) {
    if (ev.atom == a_.PM_TIMESTAMP) {
      x_own_clipboard(ev.time);
      return;
    }
    on_fetch_property(ev);
    return;
  }
  Top* t = top_of_xid(ev.window);
  if (t == nullptr || ev.atom != a_.WM_STATE) return;
  auto state = read_property(dpy_, t->xid, a_.WM_STATE);
  std::vector<long> v = state ? state->longs() : std::vector<long>{};
  if (v.empty()) return;
  HWND hwnd = t->hwnd;
  if (v[0] == IconicState && !t->iconic) {
    t->iconic = true;
    to_pm([hwnd] { WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_MINIMIZE); });
  } else if (v[0] == NormalState && t->iconic) {
    t->iconic = false;
    to_pm([hwnd] { WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, SWP_RESTORE); });
  }
}

void X11Driver::on_client_message(const XClientMessageEvent& ev) {
  if (ev.window == root_ && ev.message_type == a_.MANAGER && ev.format == 32 &&
      static_cast<Atom>(ev.data.l[1]) == xsettings_selection_) {
    x_watch_settings();
    return;
  }
  Top* t = top_of_xid(ev.window);
  if (t == nullptr || ev.format != 32) return;
  if (ev.message_type == a_.WM_PROTOCOLS &&
      static_cast<Atom>(ev.data.l[0]) == a_.WM_DELETE_WINDOW) {
    HWND hwnd = t->hwnd;
    to_pm([hwnd] { WinPostMsg(hwnd, WM_CLOSE, nullptr, nullptr); });
    return;
  }
  xdnd_message(*t, ev);
}

}  // namespace pm::drv::x11
