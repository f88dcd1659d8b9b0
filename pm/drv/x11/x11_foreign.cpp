// Other processes' frames: found by the client class their X windows carry,
// activated, closed and shown on request. X thread.
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "drv/x11/x11.h"

namespace pm::drv::x11 {

namespace {

std::vector<::Window> children_of(Display* dpy, ::Window w) {
  ::Window root = 0, parent = 0;
  ::Window* kids = nullptr;
  unsigned n = 0;
  std::vector<::Window> out;
  if (XQueryTree(dpy, w, &root, &parent, &kids, &n) == 0) return out;
  out.assign(kids, kids + n);
  if (kids != nullptr) XFree(kids);
  return out;
}

// A frame that is hidden while a dialog of its own asks the user something
// (start-up's questions come before the main window shows) hands the
// activation to that dialog, which is transient for it: activating the
// hidden frame would leave the user with no active window at all.
::Window shown_for(Display* dpy, ::Window root, ::Window w) {
  XWindowAttributes at{};
  if (XGetWindowAttributes(dpy, w, &at) == 0 || at.map_state == IsViewable) return w;
  for (::Window top : children_of(dpy, root)) {
    // Under a reparenting window manager the dialog is one level down.
    std::vector<::Window> candidates = children_of(dpy, top);
    candidates.push_back(top);
    for (::Window c : candidates) {
      ::Window owner = 0;
      if (XGetTransientForHint(dpy, c, &owner) == 0 || owner != w) continue;
      XWindowAttributes ca{};
      if (XGetWindowAttributes(dpy, c, &ca) != 0 && ca.map_state == IsViewable) return c;
    }
  }
  return w;
}

}  // namespace

bool X11Driver::x_exists(::Window w) {
  XWindowAttributes at{};
  trap_errors(dpy_);
  Status ok = XGetWindowAttributes(dpy_, w, &at);
  return trapped_error(dpy_) == 0 && ok != 0;
}

std::vector<Driver::ForeignTop> X11Driver::x_foreign_tops() {
  std::vector<ForeignTop> out;
  std::vector<::Window> tops = children_of(dpy_, root_);
  const PID self = static_cast<PID>(getpid());
  // XQueryTree lists bottom to top.
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    // A reparenting window manager puts the client one level down.
    std::vector<::Window> candidates{*it};
    if (!read_property(dpy_, *it, a_.PM_CLIENT_CLASS)) candidates = children_of(dpy_, *it);
    for (::Window w : candidates) {
      if (by_xid_.count(w) != 0) continue;
      auto cls = read_property(dpy_, w, a_.PM_CLIENT_CLASS);
      if (!cls || cls->format != 8) continue;
      ForeignTop f;
      f.id = w;
      f.client_class = cls->data;
      if (auto pid = read_property(dpy_, w, a_.NET_WM_PID); pid && !pid->longs().empty())
        f.pid = static_cast<PID>(pid->longs()[0]);
      if (f.pid == self) continue;
      if (auto name = read_property(dpy_, w, a_.NET_WM_NAME); name && name->format == 8)
        f.title = std::move(name->data);
      else if (auto old = read_property(dpy_, w, XA_WM_NAME); old && old->format == 8)
        f.title = text_from(old->type, std::move(old->data));
      XWindowAttributes at{};
      if (XGetWindowAttributes(dpy_, w, &at) == 0) continue;
      int rx = 0, ry = 0;
      ::Window child = 0;
      XTranslateCoordinates(dpy_, w, root_, 0, 0, &rx, &ry, &child);
      f.rect = rect_of(Geom{rx, ry, at.width, at.height});
      f.visible = at.map_state == IsViewable;
      out.push_back(std::move(f));
    }
  }
  return out;
}

bool X11Driver::x_foreign_activate(::Window frame) {
  if (!x_exists(frame)) return false;
  trap_errors(dpy_);
  const ::Window w = shown_for(dpy_, root_, frame);
  trapped_error(dpy_);
  if (wm_active_window_) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = a_.NET_ACTIVE_WINDOW;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = 2;  // on the user's behalf, as a pager asks
    ev.xclient.data.l[1] = static_cast<long>(last_time_);
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    // Out before the answer: the caller may be a second copy about to exit.
    XFlush(dpy_);
    return true;
  }
  XRaiseWindow(dpy_, w);
  XWindowAttributes at{};
  if (XGetWindowAttributes(dpy_, w, &at) != 0 && at.map_state == IsViewable) {
    trap_errors(dpy_);
    XSetInputFocus(dpy_, w, RevertToParent, CurrentTime);
    trapped_error(dpy_);
  }
  XFlush(dpy_);
  return true;
}

bool X11Driver::x_foreign_close(::Window w) {
  if (!x_exists(w)) return false;
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = a_.WM_PROTOCOLS;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(a_.WM_DELETE_WINDOW);
  ev.xclient.data.l[1] = static_cast<long>(last_time_);
  XSendEvent(dpy_, w, False, NoEventMask, &ev);
  XFlush(dpy_);
  return true;
}

bool X11Driver::x_foreign_show(::Window w) {
  if (!x_exists(w)) return false;
  XMapRaised(dpy_, w);
  XFlush(dpy_);
  return true;
}

}  // namespace pm::drv::x11
