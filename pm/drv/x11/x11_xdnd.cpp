// Drops from other programs (XDND version 5, target side). The file list
// is fetched at the first position, so the window under the pointer can
// judge the files by name while the drag goes on. X thread; the drag
// itself (which window is asked, DM_DRAGOVER, DM_DRAGLEAVE, DM_DROP) is
// pm/win's, told on the input thread what the pointer does.
#include <X11/Xatom.h>

#include <algorithm>
#include <memory>

#include "drv/drop.h"
#include "drv/x11/x11.h"
#include "win/drop.h"

namespace pm::drv::x11 {

namespace {

constexpr int kOurVersion = 5;

void send_to(Display* dpy, ::Window to, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = to;
  ev.xclient.message_type = type;
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, to, False, NoEventMask, &ev);
}

}  // namespace

// pm/win's side of a drag, made on the X thread once the file list came
// and used on the input thread from then on.
struct X11Driver::PmDrag {
  std::unique_ptr<pm::win::FileDrag> drag;
};

void X11Driver::xdnd_message(Top& t, const XClientMessageEvent& ev) {
  Atom type = ev.message_type;
  debug("xdnd message %lu from %lx, drag of %lx, data %d, asking %d", type, ev.data.l[0],
        dnd_.source, static_cast<int>(dnd_.data), dnd_.asking ? 1 : 0);
  if (type == a_.XdndEnter) {
    int version = static_cast<int>((ev.data.l[1] >> 24) & 0xFF);
    if (version > kOurVersion) return;  // a source newer than us must not talk to us
    xdnd_reset(true);
    dnd_.active = true;
    dnd_.source = static_cast<::Window>(ev.data.l[0]);
    dnd_.top = t.hwnd;
    dnd_.target_xid = t.xid;
    dnd_.version = version;
    dnd_.pm = std::make_shared<PmDrag>();
    std::vector<Atom> types;
    if (ev.data.l[1] & 1) {
      if (auto list = read_property(dpy_, dnd_.source, a_.XdndTypeList))
        for (long a : list->longs()) types.push_back(static_cast<Atom>(a));
    } else {
      for (int i = 2; i <= 4; ++i)
        if (ev.data.l[i] != 0) types.push_back(static_cast<Atom>(ev.data.l[i]));
    }
    dnd_.has_uris = std::find(types.begin(), types.end(), a_.text_uri_list) != types.end();
    return;
  }
  if (!dnd_.active || static_cast<::Window>(ev.data.l[0]) != dnd_.source) return;

  if (type == a_.XdndPosition) {
    long xy = ev.data.l[2];
    int rx = static_cast<int>((xy >> 16) & 0xFFFF);
    int ry = static_cast<int>(xy & 0xFFFF);
    dnd_.pos = POINTL{rx, screen_.cy - 1 - ry};
    if (!dnd_.has_uris) {
      xdnd_status(false);
      return;
    }
    switch (dnd_.data) {
      case Xdnd::Data::none: {
        dnd_.data = Xdnd::Data::pending;
        int generation = dnd_.generation;
        fetch(a_.XdndSelection, a_.text_uri_list, a_.PM_DROP, static_cast<Time>(ev.data.l[3]),
              [this, generation](bool ok, Atom, const std::string& data) {
                debug("xdnd list ok=%d, %zu bytes, generation %d of %d", ok ? 1 : 0, data.size(),
                      generation, dnd_.generation);
                if (!dnd_.active || dnd_.generation != generation) return;
                std::vector<std::string> paths;
                if (ok) paths = paths_from_uri_list(data, hostname_);
                if (paths.empty()) {
                  dnd_.data = Xdnd::Data::failed;
                  xdnd_status(false);
                  if (dnd_.drop_waiting) xdnd_drop();
                  return;
                }
                dnd_.pm->drag = std::make_unique<pm::win::FileDrag>(paths);
                dnd_.data = Xdnd::Data::ready;
                xdnd_ask_pm();
              });
        return;
      }
      case Xdnd::Data::pending:
        return;  // answered when the list arrives
      case Xdnd::Data::failed:
        xdnd_status(false);
        return;
      case Xdnd::Data::ready:
        if (dnd_.asking)
          dnd_.ask_again = true;
        else
          xdnd_ask_pm();
        return;
    }
    return;
  }
  if (type == a_.XdndLeave) {
    xdnd_reset(true);
    return;
  }
  if (type == a_.XdndDrop) {
    if (dnd_.asking || dnd_.data == Xdnd::Data::pending) {
      // The verdict on the last position is still out.
      dnd_.drop_waiting = true;
      return;
    }
    xdnd_drop();
  }
}

void X11Driver::restart_drag_state() {
  int generation = dnd_.generation + 1;
  dnd_ = Xdnd{};
  dnd_.generation = generation;
}

void X11Driver::xdnd_ask_pm() {
  dnd_.asking = true;
  dnd_.ask_again = false;
  auto pm = dnd_.pm;
  HWND top = dnd_.top;
  POINTL pos = dnd_.pos;
  int generation = dnd_.generation;
  to_pm([this, pm, top, pos, generation] {
    bool accept = pm->drag->over(pos, top) == DOR_DROP;
    post([this, generation, accept] {
      debug("xdnd verdict %d, generation %d of %d", accept ? 1 : 0, generation, dnd_.generation);
      if (!dnd_.active || dnd_.generation != generation) return;
      dnd_.asking = false;
      dnd_.accepted = accept;
      xdnd_status(accept);
      if (dnd_.drop_waiting)
        xdnd_drop();
      else if (dnd_.ask_again)
        xdnd_ask_pm();
    });
  });
}

void X11Driver::xdnd_drop() {
  if (!dnd_.accepted || dnd_.data != Xdnd::Data::ready) {
    xdnd_finish(false);
    xdnd_reset(true);
    return;
  }
  // The drop goes ahead; the next drag may start while pm/win handles it.
  auto pm = dnd_.pm;
  ::Window source = dnd_.source, target = dnd_.target_xid;
  int version = dnd_.version;
  restart_drag_state();
  to_pm([this, pm, source, target, version] {
    bool done = pm->drag->drop();
    pm->drag.reset();
    post([this, source, target, version, done] {
      send_to(dpy_, source, a_.XdndFinished, static_cast<long>(target), done ? 1 : 0,
              done && version >= 5 ? static_cast<long>(a_.XdndActionCopy) : 0, 0, 0);
    });
  });
}

void X11Driver::xdnd_status(bool accept) {
  // Bit 1: every move wants an answer, as different windows judge differently.
  send_to(dpy_, dnd_.source, a_.XdndStatus, static_cast<long>(dnd_.target_xid),
          (accept ? 1 : 0) | 2, 0, 0, accept ? static_cast<long>(a_.XdndActionCopy) : 0);
}

void X11Driver::xdnd_finish(bool accepted) {
  send_to(dpy_, dnd_.source, a_.XdndFinished, static_cast<long>(dnd_.target_xid), accepted ? 1 : 0,
          accepted && dnd_.version >= 5 ? static_cast<long>(a_.XdndActionCopy) : 0, 0, 0);
}

void X11Driver::xdnd_reset(bool leave) {
  auto pm = dnd_.pm;
  // A new generation first: answers still on their way for this drag are dropped.
  restart_drag_state();
  for (size_t i = 0; i < fetches_.size(); ++i) {
    if (fetches_[i].property == a_.PM_DROP) {
      fetch_finish(i, false);
      break;
    }
  }
  if (pm == nullptr) return;
  to_pm([pm, leave] {
    if (pm->drag == nullptr) return;
    if (leave) pm->drag->leave();
    pm->drag.reset();
  });
}

}  // namespace pm::drv::x11
