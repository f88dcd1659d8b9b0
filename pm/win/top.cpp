// Top-level windows as the display driver knows them: the one answer to
// what kind of window each is, the description it is given, and what the
// controls ask of the display (grabs, icons, moves by a window manager).
#include "win/top.h"

#include "pm/ctl_frame.h"
#include "win/pointer.h"
#include "win/state.h"

namespace pm::win {

drv::TopKind top_kind(std::string_view class_name, bool owned) {
  // Menus and a combo box's drop-down list: no decoration, grabs.
  if (class_name == "#4" || class_name == "#7") return drv::TopKind::popup_menu;
  // A frame with an owner is a dialog, kept above its owner.
  if (class_name == "#1") return owned ? drv::TopKind::dialog : drv::TopKind::frame;
  return drv::TopKind::other;
}

drv::TopDesc describe_top_locked(const Window* w) {
  drv::TopDesc d;
  if (w == nullptr || w->cls == nullptr) return d;
  d.kind = top_kind(w->cls->name, w->owner != 0);
  d.title = w->text;
  d.visible = (w->style & WS_VISIBLE) != 0;
  if (w->cls->name == "#1") {
    for (HWND c : w->children) {
      const Window* cw = find_locked(c);
      if (cw != nullptr && cw->id == FID_CLIENT && cw->cls != nullptr)
        d.client_class = cw->cls->name;
    }
  }
  for (HWND o = w->owner; o != 0;) {
    const Window* ow = find_locked(o);
    if (ow == nullptr) break;
    if (ow->parent == HWND_DESKTOP) {
      d.owner_top = o;
      break;
    }
    o = ow->parent;
  }
  return d;
}

bool describe_top(HWND hwnd, drv::TopDesc& out) {
  std::lock_guard lk(lock());
  const Window* w = find_locked(hwnd);
  if (w == nullptr || w->parent != HWND_DESKTOP) return false;
  out = describe_top_locked(w);
  return true;
}

bool show_top_locked(const Window* w) {
  drv::TopDesc d = describe_top_locked(w);
  drv::current().show_top(w->hwnd, d);
  return d.visible && (d.kind == drv::TopKind::frame || d.kind == drv::TopKind::dialog);
}

void send_top_hints(HWND top) {
  // A window manager keeps to the frame's tracking limits and shows its
  // icon; the frame is asked as it would be for tracking.
  TRACKINFO ti{};
  SIZEL screen = drv::current().screen_size();
  ti.ptlMaxTrackSize = POINTL{screen.cx, screen.cy};
  if (WinSendMsg(top, WM_QUERYTRACKINFO, MPFROMSHORT(TF_MOVE), &ti) != nullptr)
    drv::current().set_size_hints(top, SIZEL{ti.ptlMinTrackSize.x, ti.ptlMinTrackSize.y},
                                  SIZEL{ti.ptlMaxTrackSize.x, ti.ptlMaxTrackSize.y});
  auto icon = static_cast<HPOINTER>(LONGFROMMR(WinSendMsg(top, WM_QUERYICON, nullptr, nullptr)));
  drv::PointerImage img;
  if (icon != 0 && pointer_image(icon, img)) drv::current().set_icon(top, img);
}

namespace {

// The top-level of a window of ours, 0 for none.
HWND own_top(HWND hwnd) {
  std::lock_guard lk(lock());
  return find_locked(hwnd) != nullptr ? top_of_locked(hwnd) : 0;
}

}  // namespace

void set_popup_grab(HWND hwnd) {
  if (hwnd == 0) {
    drv::current().ungrab();
    return;
  }
  if (HWND top = own_top(hwnd)) drv::current().grab(top);
}

void top_icon_changed(HWND hwnd, HPOINTER icon) {
  {
    std::lock_guard lk(lock());
    const Window* w = find_locked(hwnd);
    if (w == nullptr || w->parent != HWND_DESKTOP) return;
  }
  drv::PointerImage img;
  if (icon == 0 || !pointer_image(icon, img)) img = drv::PointerImage{};
  drv::current().set_icon(hwnd, img);
}

bool hand_track_to_display(HWND frame, ULONG edges, POINTL start, SIZEL min, SIZEL max) {
  {
    std::lock_guard lk(lock());
    const Window* w = find_locked(frame);
    if (w == nullptr || w->parent != HWND_DESKTOP) return false;
  }
  drv::Driver& d = drv::current();
  d.set_size_hints(frame, min, max);
  // The TF_ edge bits are the driver's; all four mean a move.
  return d.begin_move_resize(frame, static_cast<int>(edges & TF_MOVE), start);
}

}  // namespace pm::win
