// Top-level X windows: creation, placement, mapping, the hints a window
// manager reads, activation and grabs. X thread only.
#include <X11/Xatom.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "dos/utf8.h"
#include "drv/x11/x11.h"

namespace pm::drv::x11 {

namespace {

constexpr long kXdndVersion = 5;
constexpr unsigned long kBackground = 0xCCCCCC;  // what a new surface starts as
constexpr size_t kMaxFocusEchoes = 8;

constexpr long kTopEvents = ExposureMask | StructureNotifyMask | KeyPressMask | KeyReleaseMask |
                            ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            FocusChangeMask | PropertyChangeMask;

}  // namespace

// Xlib hands out format-32 items as C longs, whatever the size of a long, so the raw bytes can be
// copied straight over. Another format, or fewer bytes than the items need, gives an empty vector,
// so callers check for empty before they index.
std::vector<long> Property::longs() const {
  std::vector<long> out(items);
  if (format == 32 && data.size() >= items * sizeof(long))
    std::memcpy(out.data(), data.data(), items * sizeof(long));
  else
    out.clear();
  return out;
}

// Gives nullopt when the request fails or the property does not exist. A property that exists but
// is empty still comes back, with items 0, and on_fetch_property needs that difference: an empty
// chunk ends a chunked transfer. With del set the server deletes the property once it has been
// read to its end, which is what asks the owner for the next chunk.
std::optional<Property> read_property(Display* dpy, ::Window w, Atom prop, bool del) {
  Property p;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The length counts 32-bit units, hence the division by 4. It takes in the whole property at
  // once, so nothing loops on what is left in after.
  if (XGetWindowProperty(dpy, w, prop, 0, LONG_MAX / 4, del ? True : False, AnyPropertyType,
                         &p.type, &p.format, &p.items, &after, &data) != Success)
    return std::nullopt;
  if (p.type == None) {
    if (data != nullptr) XFree(data);
    return std::nullopt;
  }
  // This is the size of an item in memory, not on the wire: with 8-byte longs, 3 items of format
  // 32 fill 24 bytes, not 12.
  size_t unit = p.format == 32 ? sizeof(long) : p.format == 16 ? sizeof(short) : 1;
  if (data != nullptr) {
    p.data.assign(reinterpret_cast<const char*>(data), p.items * unit);
    XFree(data);
  }
  return p;
}

Top* X11Driver::top_of(HWND hwnd) {
  auto it = tops_.find(hwnd);
  return it == tops_.end() ? nullptr : &it->second;
}

Top* X11Driver::top_of_xid(::Window xid) {
  auto it = by_xid_.find(xid);
  return it == by_xid_.end() ? nullptr : top_of(it->second);
}

::Window X11Driver::xid_of(HWND hwnd) {
  Top* t = top_of(hwnd);
  return t != nullptr ? t->xid : 0;
}

// PM counts y upwards from the bottom of the screen, X downwards from the top. On a screen 768
// high, left 10, bottom 100, right 210, top 300 becomes x 10, y 468, 200 by 200. An empty
// rectangle grows to 1 by 1, as X refuses a window without size.
Geom X11Driver::geom_of(const RECTL& r) const {
  return Geom{r.xLeft, screen_.cy - r.yTop, std::max<int>(r.xRight - r.xLeft, 1),
              std::max<int>(r.yTop - r.yBottom, 1)};
}

// Undoes geom_of: y 468 and height 200 on a screen 768 high give top 300 and bottom 100 again.
// Only a rectangle that geom_of had to widen to 1 does not come back the same.
RECTL X11Driver::rect_of(const Geom& g) const {
  LONG top = screen_.cy - g.y;
  return RECTL{g.x, top - g.h, g.x + g.w, top};
}

// The top edge lies just outside the rectangle, so X row 0 is PM row yTop - 1. With yTop 300 and a
// height of 200, row 0 gives 299 and row 199 gives 100, the bottom row.
POINTL X11Driver::pm_point(const Top& t, int x, int y) const {
  return POINTL{t.pm.xLeft + x, t.pm.yTop - 1 - y};
}

// Makes the window but does not map it; x_show does that once the window is to be seen. A second
// call for the same hwnd changes nothing.
void X11Driver::x_create(HWND hwnd, TopKind kind, RECTL r) {
  if (tops_.count(hwnd) != 0) return;
  Top t;
  t.hwnd = hwnd;
  t.kind = kind;
  t.pm = r;
  t.x = geom_of(r);
  t.parent = root_;

  XSetWindowAttributes at{};
  at.background_pixel = kBackground;
  at.border_pixel = 0;
  // pm/win keeps a resized picture anchored at the lower left.
  at.bit_gravity = SouthWestGravity;
  at.event_mask = kTopEvents;
  // Override-redirect keeps the window manager from placing or framing a menu. The kind can still
  // change, and x_announce then sets this again.
  at.override_redirect = kind == TopKind::popup_menu ? True : False;
  at.colormap = DefaultColormap(dpy_, screen_no_);
  at.cursor = cursor_;
  t.xid = XCreateWindow(dpy_, root_, t.x.x, t.x.y, static_cast<unsigned>(t.x.w),
                        static_cast<unsigned>(t.x.h), 0, depth_, InputOutput, visual_,
                        CWBackPixel | CWBorderPixel | CWBitGravity | CWEventMask |
                            CWOverrideRedirect | CWColormap | CWCursor,
                        &at);

  Atom protocols[] = {a_.WM_DELETE_WINDOW};
  XSetWMProtocols(dpy_, t.xid, protocols, 1);
  long motif[5] = {1 << 1, 0, 0, 0, 0};  // decorations: none, our frames draw their own
  XChangeProperty(dpy_, t.xid, a_.MOTIF_WM_HINTS, a_.MOTIF_WM_HINTS, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(motif), 5);
  // Format 32 wants a long here, not a pid_t. The number means something only together with the
  // host name written next.
  long pid = getpid();
  XChangeProperty(dpy_, t.xid, a_.NET_WM_PID, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&pid), 1);
  XTextProperty machine{};
  char* host = hostname_.data();
  if (XStringListToTextProperty(&host, 1, &machine) != 0) {
    XSetWMClientMachine(dpy_, t.xid, &machine);
    XFree(machine.value);
  }
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;
  hints->initial_state = NormalState;
  XSetWMHints(dpy_, t.xid, hints);
  XFree(hints);
  if (kind != TopKind::popup_menu) {
    long version = kXdndVersion;
    XChangeProperty(dpy_, t.xid, a_.XdndAware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&version), 1);
  }
  x_write_size_hints(t);

  // The input method may need events beyond ours. XSelectInput replaces the whole mask, so both
  // sets go in together.
  if (long im_events = x_create_ic(t); (im_events & ~kTopEvents) != 0)
    XSelectInput(dpy_, t.xid, kTopEvents | im_events);
  ::Window xid = t.xid;
  tops_.emplace(hwnd, std::move(t));
  by_xid_[xid] = hwnd;
  // A title may have been set before the window existed. This has to follow the emplace, as
  // x_set_title finds the window through tops_.
  if (auto it = titles_.find(hwnd); it != titles_.end()) x_set_title(hwnd, it->second);
}

// The title goes even when there is no X window, because x_set_title keeps titles for those too.
// After that, whatever still refers to the window is dropped before the window itself.
void X11Driver::x_destroy(HWND hwnd) {
  titles_.erase(hwnd);
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  if (grab_ == t->xid) {
    grab_ = 0;
    grabbed_ = false;
  }
  if (moveresize_ == t->xid) moveresize_ = 0;
  if (pending_focus_ == t->xid) pending_focus_ = 0;
  if (dnd_.active && dnd_.top == hwnd) xdnd_reset(false);
  if (t->settle != 0) cancel_timer(t->settle);
  free_image(t->image);
  if (t->ic != nullptr) XDestroyIC(t->ic);
  XDestroyWindow(dpy_, t->xid);
  by_xid_.erase(t->xid);
  // This comes last: t points into the entry erased here.
  tops_.erase(hwnd);
}

// Tells apart three cases: a rectangle that echoes one of the window's recorded geometries, one X
// already has, and a real move, which is the only one that sends a request.
void X11Driver::x_place(HWND hwnd, RECTL r) {
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  t->pm = r;
  Geom g = geom_of(r);
  auto echo = std::find_if(t->echoes.begin(), t->echoes.end(),
                           [&g](const Top::Echo& e) { return e.g == g; });
  if (echo != t->echoes.end()) {
    // pm/win follows where the window manager put the window; when X has
    // moved on meanwhile (an answer to a later request of ours), it
    // follows again, so the two never stay apart.
    t->echoes.erase(t->echoes.begin(), echo + 1);
    if (g != t->x && t->kind != TopKind::popup_menu) report_geometry(*t, t->x);
    return;
  }
  if (g == t->x) return;
  // The new geometry is taken as current before the server answers, so a repeated call with the
  // same rectangle ends at the test above.
  t->x = g;
  expect_configure(*t, g);
  XMoveResizeWindow(dpy_, t->xid, g.x, g.y, static_cast<unsigned>(g.w), static_cast<unsigned>(g.h));
  if (!t->viewable) x_write_size_hints(*t);
}

// Each request gets its own rising number. Only the newest 16 are kept, so a 17th pushes out the
// first.
void X11Driver::expect_configure(Top& t, const Geom& g) {
  constexpr size_t kMaxPending = 16;
  t.requested.push_back(Top::Request{g, ++t.last_request});
  while (t.requested.size() > kMaxPending) t.requested.pop_front();
}

// Works on want_mapped, what was last asked for, and not on whether the window is viewable yet.
// Repeated calls therefore map or withdraw only once.
void X11Driver::x_show(HWND hwnd, const TopDesc& desc) {
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  if (!desc.visible) {
    if (!t->want_mapped) return;
    t->want_mapped = false;
    t->iconic = false;
    if (grab_ == t->xid) {
      // Unmapping ends the grab.
      grab_ = 0;
      grabbed_ = false;
    }
    // Withdrawing also sends the root a synthetic UnmapNotify, so a window manager lets go of a
    // window that is iconic and thus already unmapped.
    XWithdrawWindow(dpy_, t->xid, screen_no_);
    return;
  }
  // The class, type and owner must be in place before the map request, as that is when a window
  // manager reads them.
  if (!t->announced) x_announce(*t, desc);
  if (t->want_mapped) return;
  t->want_mapped = true;
  x_write_size_hints(*t);
  if (t->kind == TopKind::popup_menu)
    XMapRaised(dpy_, t->xid);
  else
    XMapWindow(dpy_, t->xid);
}

// Runs once, at the first showing, and writes the hints that depend on what the window has become
// since x_create.
void X11Driver::x_announce(Top& t, const TopDesc& info) {
  t.announced = true;
  // A frame given an owner after it was made is a dialog by now.
  t.kind = info.kind;
  if (t.kind == TopKind::popup_menu) {
    // x_create may have made this window as another kind, so the two things that set a menu apart
    // there are put right here.
    XSetWindowAttributes at{};
    at.override_redirect = True;
    XChangeWindowAttributes(dpy_, t.xid, CWOverrideRedirect, &at);
    XDeleteProperty(dpy_, t.xid, a_.XdndAware);
  }
  if (t.client_class.empty()) t.client_class = info.client_class;
  if (!t.client_class.empty() && t.kind != TopKind::popup_menu)
    XChangeProperty(dpy_, t.xid, a_.PM_CLIENT_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.client_class.data()),
                    static_cast<int>(t.client_class.size()));

  // Without a client class the program's name stands in. A program "edit" gets the class "Edit".
  // Both strings must live until XSetClassHint has copied them; XFree releases only the structure.
  std::string res_name = t.client_class.empty() ? program_ : t.client_class;
  std::string res_class = program_;
  if (!res_class.empty())
    res_class[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(res_class[0])));
  XClassHint* ch = XAllocClassHint();
  ch->res_name = res_name.data();
  ch->res_class = res_class.data();
  XSetClassHint(dpy_, t.xid, ch);
  XFree(ch);

  Atom type = t.kind == TopKind::dialog       ? a_.NET_WM_WINDOW_TYPE_DIALOG
              : t.kind == TopKind::popup_menu ? a_.NET_WM_WINDOW_TYPE_POPUP_MENU
                                              : a_.NET_WM_WINDOW_TYPE_NORMAL;
  XChangeProperty(dpy_, t.xid, a_.NET_WM_WINDOW_TYPE, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&type), 1);
  // A title set through x_set_title wins over the one in the description.
  if (titles_.count(t.hwnd) == 0 && !info.title.empty() && t.kind != TopKind::popup_menu)
    x_set_title(t.hwnd, info.title);
  t.owner_top = info.owner_top;
  if (t.kind == TopKind::dialog && info.owner_top != 0) {
    if (::Window owner = xid_of(info.owner_top)) XSetTransientForHint(dpy_, t.xid, owner);
  }
}

// X refuses the focus to a window that is not viewable, so the wish is kept in pending_focus_.
// There is room for one: a later call replaces it.
void X11Driver::x_activate(HWND hwnd) {
  Top* t = top_of(hwnd);
  if (t == nullptr || t->kind == TopKind::popup_menu) return;
  if (!t->viewable) {
    pending_focus_ = t->xid;
    return;
  }
  x_focus(*t);
}

void X11Driver::x_focus(Top& t) {
  pending_focus_ = 0;
  ::Window current = 0;
  int revert = 0;
  XGetInputFocus(dpy_, &current, &revert);
  if (current == t.xid) return;  // no change, so no FocusIn to wait for
  // Notes that this focus change is our own doing. The list is held to 8, oldest out first, so
  // echoes that never come cannot pile up.
  focus_echoes_.push_back(t.xid);
  while (focus_echoes_.size() > kMaxFocusEchoes) focus_echoes_.pop_front();
  // A window manager that lists _NET_ACTIVE_WINDOW is asked through the root window and decides
  // itself; otherwise the focus is set directly.
  if (wm_active_window_) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = t.xid;
    ev.xclient.message_type = a_.NET_ACTIVE_WINDOW;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 1;  // an application asks
    ev.xclient.data.l[1] = static_cast<long>(last_time_);
    ev.xclient.data.l[2] = 0;
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    return;
  }
  XSetInputFocus(dpy_, t.xid, RevertToParent, CurrentTime);
}

void X11Driver::x_write_size_hints(Top& t) {
  XSizeHints* h = XAllocSizeHints();
  // pm/win always knows where a window goes: tell the window manager to
  // leave it there.
  h->flags = USPosition | PPosition | USSize | PSize | PWinGravity;
  h->x = t.x.x;
  h->y = t.x.y;
  h->width = t.x.w;
  h->height = t.x.h;
  h->win_gravity = NorthWestGravity;
  // The limits hold for sizing by the user only: a window the program made
  // smaller than its minimum (or larger than its maximum) stays as made, so
  // the window manager is never told a limit the window already breaks.
  const int w = std::max<int>(t.pm.xRight - t.pm.xLeft, 1);
  // Both sizes are at least 1, which std::clamp below relies on: its lower bound must not exceed
  // the upper one.
  const int ht = std::max<int>(t.pm.yTop - t.pm.yBottom, 1);
  // One limit is enough here, and the missing one becomes 1. A minimum of 300 on a window 200 wide
  // is told as 200.
  if (t.min.cx > 0 || t.min.cy > 0) {
    h->flags |= PMinSize;
    h->min_width = std::clamp<int>(t.min.cx, 1, w);
    h->min_height = std::clamp<int>(t.min.cy, 1, ht);
  }
  // A maximum counts only when both directions have one. A maximum of 100 on a window 200 wide is
  // told as 200.
  if (t.max.cx > 0 && t.max.cy > 0) {
    h->flags |= PMaxSize;
    h->max_width = std::max<int>(t.max.cx, w);
    h->max_height = std::max<int>(t.max.cy, ht);
  }
  XSetWMNormalHints(dpy_, t.xid, h);
  XFree(h);
}

// The title is stored first, so one that arrives before the window is not lost: x_create writes it
// later.
void X11Driver::x_set_title(HWND hwnd, const std::string& title) {
  titles_[hwnd] = title;
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  // A UTF8_STRING must be UTF-8: bytes of an old tag go as what they show.
  std::string utf8 = pm::dos::utf8::shown(title);
  XChangeProperty(dpy_, t->xid, a_.NET_WM_NAME, a_.UTF8_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()),
                  static_cast<int>(utf8.size()));
  // For window managers that only read WM_NAME: STRING is Latin-1, so
  // anything beyond it goes as compound text.
  std::optional<std::string> latin1 = latin1_of(title);
  std::string old = latin1 ? *latin1 : compound_text(title);
  XChangeProperty(dpy_, t->xid, XA_WM_NAME, latin1 ? XA_STRING : a_.COMPOUND_TEXT, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(old.data()),
                  static_cast<int>(old.size()));
}

std::string X11Driver::text_from(Atom type, std::string data) const {
  if (type == XA_STRING) return latin1_to_utf8(data);
  if (type == a_.COMPOUND_TEXT) return compound_to_utf8(data);
  return data;  // UTF8_STRING, or an owner that names no type of text
}

void X11Driver::x_set_icon(HWND hwnd, const PointerImage& icon) {
  Top* t = top_of(hwnd);
  if (t == nullptr) return;
  // An image without size, or whose pixel count does not match its size, takes the icon away.
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.argb.size() != static_cast<size_t>(icon.width) * icon.height) {
    XDeleteProperty(dpy_, t->xid, a_.NET_WM_ICON);
    return;
  }
  // Format 32 data must be an array of longs: width, height, then the pixels.
  std::vector<long> data;
  data.reserve(2 + icon.argb.size());
  data.push_back(icon.width);
  data.push_back(icon.height);
  for (uint32_t p : icon.argb) {
    // Dividing by alpha undoes the premultiplication, rounded to nearest: alpha 128 and colour 64
    // give (64 * 255 + 64) / 128 = 128. Alpha 0 has no colour to recover and stays 0, which also
    // avoids dividing by it.
    uint32_t a = p >> 24;
    uint32_t out = 0;
    if (a != 0) {
      // Straight alpha on the wire, premultiplied in our images.
      auto un = [a](uint32_t c) { return std::min<uint32_t>((c * 255 + a / 2) / a, 255); };
      out = (a << 24) | (un((p >> 16) & 0xFF) << 16) | (un((p >> 8) & 0xFF) << 8) | un(p & 0xFF);
    }
    data.push_back(static_cast<long>(out));
  }
  XChangeProperty(dpy_, t->xid, a_.NET_WM_ICON, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(data.data()), static_cast<int>(data.size()));
}

// Takes pointer and keyboard together or not at all. It may be called at any time: with no grab
// wanted, or one already held, it does nothing.
void X11Driver::x_grab_now() {
  if (grab_ == 0 || grabbed_) return;
  Top* t = top_of_xid(grab_);
  if (t == nullptr) {
    grab_ = 0;
    return;
  }
  // A window that is not viewable yet cannot be grabbed; MapNotify retries.
  if (!t->viewable) return;
  int p = XGrabPointer(
      dpy_, grab_, True,
      ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask,
      GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  int k = XGrabKeyboard(dpy_, grab_, True, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (p == GrabSuccess && k == GrabSuccess) {
    grabbed_ = true;
    return;
  }
  // One half alone is given back, so that no half grab stays behind while waiting.
  if (p == GrabSuccess) XUngrabPointer(dpy_, CurrentTime);
  if (k == GrabSuccess) XUngrabKeyboard(dpy_, CurrentTime);
  // Someone else holds a grab for a moment (a window manager's key binding).
  if (++grab_tries_ < 50) {
    ::Window w = grab_;
    // The wanted window may change within the 20 ms; the retry then drops out, as it was meant for
    // w.
    add_timer(std::chrono::milliseconds(20), [this, w] {
      if (grab_ == w) x_grab_now();
    });
  }
}

// The root property can outlive the window manager that wrote it. The window it names must
// therefore carry the same property holding its own id before one counts as present.
void X11Driver::x_check_wm() {
  bool present = false, moveresize = false, active = false;
  if (auto check = read_property(dpy_, root_, a_.NET_SUPPORTING_WM_CHECK)) {
    std::vector<long> w = check->longs();
    if (!w.empty()) {
      auto self = read_property(dpy_, static_cast<::Window>(w[0]), a_.NET_SUPPORTING_WM_CHECK);
      present = self && !self->longs().empty() && self->longs()[0] == w[0];
    }
  }
  if (present) {
    if (auto supported = read_property(dpy_, root_, a_.NET_SUPPORTED)) {
      for (long atom : supported->longs()) {
        if (static_cast<Atom>(atom) == a_.NET_WM_MOVERESIZE) moveresize = true;
        if (static_cast<Atom>(atom) == a_.NET_ACTIVE_WINDOW) active = true;
      }
    }
  }
  // Without a window manager all three end up false, whatever _NET_SUPPORTED still says, and
  // x_focus then sets the focus itself.
  wm_present_ = present;
  wm_moveresize_ = moveresize;
  wm_active_window_ = active;
}

}  // namespace pm::drv::x11
