// The source side of an XDND drag, as a file manager would speak it, for
// the end-to-end tests:
//
//   xdnd_source X Y [--via VX VY] [--force-drop] URI...
//
// drags the URIs to the window at root point X, Y (by way of VX, VY inside
// the same window, when given), moves once by a pixel, drops when the
// target accepts (or always with --force-drop, as a careless
// source would) and leaves otherwise. Prints "status accept=N action=NAME"
// for each answer, then "finished accept=N action=NAME" or "left".
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// One connection, one source window and one set of atoms serve the whole run. main fills them in
// before any helper uses them, and payload is complete before the selection is claimed, so serve
// can answer from it whenever wait_for meets a request.
Display* dpy;
Window src;
Atom XdndAware, XdndEnter, XdndPosition, XdndStatus, XdndLeave, XdndDrop, XdndFinished,
    XdndSelection, XdndActionCopy, uri_list;
std::string payload;

std::string atom_name(Atom a) {
  if (a == None) return "None";
  char* n = XGetAtomName(dpy, a);
  std::string s = n != nullptr ? n : "?";
  if (n != nullptr) XFree(n);
  return s;
}

// Asks for a single 32-bit item, so n is 1 as soon as one atom is stored there. A window without
// the property comes back with type None and fails the test. The version number it holds is not
// compared.
bool aware(Window w) {
  Atom type = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, w, XdndAware, 0, 1, False, XA_ATOM, &type, &format, &n, &after,
                         &data) != Success)
    return false;
  if (data != nullptr) XFree(data);
  return type == XA_ATOM && n == 1;
}

// The XdndAware window under a root point, looking down from the root.
Window target_at(int x, int y) {
  Window root = DefaultRootWindow(dpy), w = root;
  // Each pass translates the same root point and learns which child of w contains it, so w moves
  // one level down. The outermost aware window wins, and the root itself is not tested.
  for (int depth = 0; depth < 16; ++depth) {
    int cx = 0, cy = 0;
    Window child = None;
    if (!XTranslateCoordinates(dpy, root, w, x, y, &cx, &cy, &child) || child == None) break;
    w = child;
    if (aware(w)) return w;
  }
  return None;
}

void send(Window to, Atom type, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = to;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(src);
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  // With an empty event mask the server delivers the event to the client that created the window,
  // whatever that client has selected.
  XSendEvent(dpy, to, False, NoEventMask, &ev);
  XFlush(dpy);
}

void serve(const XSelectionRequestEvent& r) {
  XEvent reply{};
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r.requestor;
  reply.xselection.selection = r.selection;
  reply.xselection.target = r.target;
  reply.xselection.time = r.time;
  // None tells the requestor that the conversion was refused, and it stays so for any target but
  // text/uri-list.
  reply.xselection.property = None;
  if (r.selection == XdndSelection && r.target == uri_list) {
    Atom prop = r.property != None ? r.property : r.target;
    // The data has to be on the requestor's window before the notify goes out, because the notify
    // is its signal to read the property.
    XChangeProperty(dpy, r.requestor, prop, uri_list, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(payload.data()),
                    static_cast<int>(payload.size()));
    reply.xselection.property = prop;
  }
  XSendEvent(dpy, r.requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

// Serves the selection until a message of `type` arrives.
bool wait_for(Atom type, XClientMessageEvent& out) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  for (;;) {
    // Xlib may already have read events from the socket into its own queue, where poll cannot see
    // them, so the queue is drained before sleeping.
    while (XPending(dpy) > 0) {
      XEvent ev;
      XNextEvent(dpy, &ev);
      if (ev.type == SelectionRequest) serve(ev.xselectionrequest);
      if (ev.type == ClientMessage && ev.xclient.message_type == type) {
        out = ev.xclient;
        return true;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    // The result is not needed: after data, a timeout or a signal alike, the loop looks at the
    // queue and the deadline again.
    poll(&fd, 1, static_cast<int>(left));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: xdnd_source X Y [--via VX VY] [--force-drop] URI...\n");
    return 2;
  }
  int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  bool force = false;
  std::vector<std::pair<int, int>> points;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--force-drop") == 0) {
      force = true;
      continue;
    }
    if (std::strcmp(argv[i], "--via") == 0 && i + 2 < argc) {
      points.emplace_back(std::atoi(argv[i + 1]), std::atoi(argv[i + 2]));
      i += 2;
      continue;
    }
    payload += argv[i];
    payload += "\r\n";
  }
  dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return 2;
  XdndAware = XInternAtom(dpy, "XdndAware", False);
  XdndEnter = XInternAtom(dpy, "XdndEnter", False);
  XdndPosition = XInternAtom(dpy, "XdndPosition", False);
  XdndStatus = XInternAtom(dpy, "XdndStatus", False);
  XdndLeave = XInternAtom(dpy, "XdndLeave", False);
  XdndDrop = XInternAtom(dpy, "XdndDrop", False);
  XdndFinished = XInternAtom(dpy, "XdndFinished", False);
  XdndSelection = XInternAtom(dpy, "XdndSelection", False);
  XdndActionCopy = XInternAtom(dpy, "XdndActionCopy", False);
  uri_list = XInternAtom(dpy, "text/uri-list", False);
  src = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  // Claimed before the first message, since a target may ask for the data while the drag is still
  // moving.
  XSetSelectionOwner(dpy, XdndSelection, src, CurrentTime);

  // Via points were collected first, so "100 50 --via 10 20" visits (10,20), (100,50) and
  // (101,50). All of them go to the one window found at X, Y.
  points.emplace_back(x, y);
  points.emplace_back(x + 1, y);
  Window target = target_at(x, y);
  if (target == None) {
    std::printf("no-target\n");
    return 1;
  }
  // The top byte carries the protocol version, here 5. Bit 0 stays clear because the whole type
  // list fits in the message.
  send(target, XdndEnter, 5L << 24, static_cast<long>(uri_list), 0, 0);
  bool accepted = false;
  for (const auto& [px, py] : points) {
    // Root x takes the high 16 bits and y the low ones: (100, 50) becomes 100 * 65536 + 50 =
    // 6553650.
    send(target, XdndPosition, 0, (static_cast<long>(px) << 16) | py, CurrentTime,
         static_cast<long>(XdndActionCopy));
    XClientMessageEvent status{};
    if (!wait_for(XdndStatus, status)) {
      std::printf("timeout\n");
      return 1;
    }
    // Each answer overwrites the one before, so the answer at the last point decides between drop
    // and leave.
    accepted = (status.data.l[1] & 1) != 0;
    std::printf("status accept=%d action=%s\n", accepted ? 1 : 0,
                atom_name(static_cast<Atom>(status.data.l[4])).c_str());
    std::fflush(stdout);
  }
  if (!accepted && !force) {
    send(target, XdndLeave, 0, 0, 0, 0);
    std::printf("left\n");
    return 0;
  }
  send(target, XdndDrop, 0, CurrentTime, 0, 0);
  XClientMessageEvent done{};
  if (!wait_for(XdndFinished, done)) {
    std::printf("timeout\n");
    return 1;
  }
  // XdndFinished has its action in l[2], where XdndStatus has it in l[4].
  std::printf("finished accept=%d action=%s\n", (done.data.l[1] & 1) != 0 ? 1 : 0,
              atom_name(static_cast<Atom>(done.data.l[2])).c_str());
  return 0;
}
