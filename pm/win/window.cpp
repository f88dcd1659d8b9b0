// Window classes, creation and destruction, relations, window words,
// subclassing, enumeration.
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "drv/driver.h"
#include "pm/ctl_frame.h"
#include "win/foreign.h"
#include "win/state.h"

namespace pm::win {

// Climbs the parent links until it meets a window whose parent is the desktop, and returns that
// window; a top-level therefore returns itself. A chain that ends at HWND_OBJECT, at no parent or
// at an unknown handle gives 0.
HWND top_of_locked(HWND hwnd) {
  Window* w = find_any_locked(hwnd);
  while (w != nullptr && w->parent != HWND_DESKTOP) {
    if (w->parent == 0 || w->parent == HWND_OBJECT) return 0;
    w = find_any_locked(w->parent);
  }
  return w == nullptr ? 0 : w->hwnd;
}

// A window shows only if it and each ancestor below the desktop have WS_VISIBLE: a visible button
// in a hidden frame counts as hidden. The desktop is tested before the style bit, so its own style
// has no say. Chains that never reach the desktop, object windows among them, count as hidden.
bool is_visible_locked(const Window* w) {
  while (w != nullptr) {
    if (w->hwnd == HWND_DESKTOP) return true;
    if ((w->style & WS_VISIBLE) == 0) return false;
    if (w->parent == 0 || w->parent == HWND_OBJECT) return false;
    w = find_any_locked(w->parent);
  }
  return false;
}

// The walk starts at hwnd itself, so a window is its own descendant. WinSetParent relies on that
// to refuse a window as its own parent, and WinIsChild returns TRUE for two equal handles.
bool is_descendant_locked(HWND hwnd, HWND ancestor) {
  Window* w = find_any_locked(hwnd);
  while (w != nullptr) {
    if (w->hwnd == ancestor) return true;
    if (w->parent == 0) return false;
    w = find_any_locked(w->parent);
  }
  return false;
}

// Positions are stored relative to the parent, so the screen origin is the sum up the chain: a
// child at (10, 20) in a top-level at (100, 50) gives (110, 70). The desktop and the object window
// add nothing.
POINTL origin_on_screen_locked(const Window* w) {
  POINTL p{0, 0};
  while (w != nullptr && w->hwnd != HWND_DESKTOP && w->hwnd != HWND_OBJECT) {
    p.x += w->x;
    p.y += w->y;
    w = find_any_locked(w->parent);
  }
  return p;
}

namespace {

// The children list is the stacking order, front element topmost. With children A, B, inserting
// behind A gives A, new, B. A `behind` that is 0 or not among these children falls through to the
// top, as HWND_TOP does.
void insert_child_locked(Window* parent, HWND hwnd, HWND behind) {
  auto& c = parent->children;
  if (behind == HWND_BOTTOM) {
    c.push_back(hwnd);
    return;
  }
  if (behind != HWND_TOP && behind != 0) {
    auto it = std::find(c.begin(), c.end(), behind);
    if (it != c.end()) {
      c.insert(it + 1, hwnd);
      return;
    }
  }
  c.insert(c.begin(), hwnd);
}

// Lists the window before its descendants. Handles that no longer resolve are skipped, so each
// entry names a window that existed under the current lock.
void collect_subtree_locked(Window* w, std::vector<HWND>& out) {
  out.push_back(w->hwnd);
  for (HWND c : w->children) {
    Window* cw = find_any_locked(c);
    if (cw != nullptr) collect_subtree_locked(cw, out);
  }
}

// Sends WM_DESTROY to the window, then to its children: a parent still
// sees its children while it handles its own WM_DESTROY.
void send_destroy(HWND hwnd) {
  WinSendMsg(hwnd, WM_DESTROY, nullptr, nullptr);
  std::vector<HWND> children;
  {
    // The list is copied because the WM_DESTROY handlers may change the tree while the loop below
    // runs, and the lock isn't held here across a send. It is read after the parent's own handler,
    // so children which that handler removed are not visited.
    std::lock_guard lk(lock());
    Window* w = find_any_locked(hwnd);
    if (w != nullptr) children = w->children;
  }
  for (HWND c : children) send_destroy(c);
}

}  // namespace

// Gathers the handles first and destroys them afterwards, since WinDestroyWindow erases from the
// very map this loop walks. WinDestroyWindow refuses windows of a queue other than the caller's
// current one, so q has to be current here.
void destroy_queue_windows(Queue* q) {
  std::vector<HWND> mine;
  {
    std::lock_guard lk(lock());
    for (auto& [h, w] : state().windows) {
      if (w->queue != q || w->destroying) continue;
      Window* p = find_any_locked(w->parent);
      // Only roots of this queue's trees; their children go with them.
      if (p == nullptr || p->queue != q) mine.push_back(h);
    }
  }
  for (HWND h : mine) WinDestroyWindow(h);
}

}  // namespace pm::win

using namespace pm::win;
using pm::Region;

BOOL WinRegisterClass(HAB hab, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle,
                      ULONG cbWindowData) {
  if (hab == 0 || pszClassName == nullptr || pszClassName[0] == 0 || pfnWndProc == nullptr)
    return FALSE;
  std::lock_guard lk(lock());
  auto& classes = state().classes;
  // An existing WindowClass is updated in place because windows keep a raw pointer to it. Windows
  // already made hold their own copy of the procedure and their already sized words, so a new
  // registration changes those only for windows created later.
  auto it = classes.find(pszClassName);
  if (it != classes.end()) {
    // Registering again replaces the procedure and style, as the platform does.
    it->second->proc = pfnWndProc;
    it->second->style = flStyle;
    it->second->cb_words = cbWindowData;
    return TRUE;
  }
  auto c = std::make_unique<WindowClass>();
  c->name = pszClassName;
  c->proc = pfnWndProc;
  c->style = flStyle;
  c->cb_words = cbWindowData;
  classes.emplace(c->name, std::move(c));
  return TRUE;
}

// Works in three stages: enter the window in the tables under the lock, run WM_CREATE without it,
// then announce the size and show the window under a fresh lookup. The window must be in the
// tables before WM_CREATE, because its procedure may already use the handle. The calling thread
// needs a queue, and the parent must exist and not be on its way out.
HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID pPresParams) {
  if (pszClass == nullptr) return 0;
  HWND hwnd = 0;
  Queue* q = nullptr;
  PFNWP proc = nullptr;
  {
    std::lock_guard lk(lock());
    q = current_queue_locked();
    if (q == nullptr) return 0;
    State& s = state();
    auto cit = s.classes.find(pszClass);
    if (cit == s.classes.end()) return 0;
    Window* parent = find_any_locked(hwndParent);
    if (parent == nullptr || parent->destroying) return 0;
    // An unknown owner is dropped and the window is still made, whereas an unknown class or parent
    // makes the call fail.
    if (hwndOwner != 0 && find_any_locked(hwndOwner) == nullptr) hwndOwner = 0;
    auto w = std::make_unique<Window>();
    hwnd = s.next_hwnd++;
    w->hwnd = hwnd;
    w->cls = cit->second.get();
    w->proc = w->cls->proc;
    w->style = flStyle;
    w->id = id;
    w->parent = parent->hwnd;
    w->owner = hwndOwner;
    w->x = x;
    w->y = y;
    w->cx = std::max<LONG>(cx, 0);
    w->cy = std::max<LONG>(cy, 0);
    w->text = pszName != nullptr ? pszName : "";
    // Sizes are in bytes, slots in units of four, rounded up: 10 bytes give (10 + 3) / 4 = 3
    // slots. Each slot is a full uintptr_t, so a pointer fits where the index counts four bytes.
    w->words.assign((w->cls->cb_words + 3) / 4, 0);
    w->queue = q;
    w->pid = static_cast<PID>(getpid());
    w->tid = q->tid;
    proc = w->proc;
    apply_presparam_block_locked(*w, pPresParams);
    insert_child_locked(parent, hwnd, hwndInsertBehind);
    bool top = parent->hwnd == HWND_DESKTOP;
    // The raw pointer is taken before the move into the map; the Window itself stays where it is,
    // so `made` remains valid for describe_top_locked.
    const Window* made = w.get();
    s.windows.emplace(hwnd, std::move(w));
    if (top) {
      RECTL r{x, y, x + std::max<LONG>(cx, 0), y + std::max<LONG>(cy, 0)};
      pm::drv::TopDesc desc = describe_top_locked(made);
      desc.visible = false;  // shown once it is made
      pm::drv::current().create_top(hwnd, desc, r);
    }
  }

  CREATESTRUCT cs{pPresParams, pCtlData, id,      hwndInsertBehind, hwndOwner, cy,        cx,
                  y,           x,        flStyle, pszName,          pszClass,  hwndParent};
  MRESULT r = call_proc(q, proc, hwnd, WM_CREATE, pCtlData, &cs);
  // A non-null answer to WM_CREATE means the window refuses to be made. It then goes through the
  // normal destruction, so it and any children it already created receive WM_DESTROY.
  if (r != nullptr) {
    WinDestroyWindow(hwnd);
    return 0;
  }
  // The handler may have destroyed its own window and still returned null, so the handle is tested
  // again before use.
  if (!WinIsWindow(0, hwnd)) return 0;

  // Tells the procedure of its first size as a change from nothing: swp[0] holds the present
  // position and size, swp[1] the same position with a zero size. A window asked for with both
  // sizes 0 gets no such message.
  if (cx != 0 || cy != 0) {
    SWP swp[2] = {};
    WinQueryWindowPos(hwnd, &swp[0]);
    swp[0].fl = SWP_SIZE | SWP_MOVE;
    swp[1] = swp[0];
    swp[1].cx = swp[1].cy = 0;
    WinSendMsg(hwnd, WM_WINDOWPOSCHANGED, swp, MPFROMLONG(SWP_SIZE | SWP_MOVE));
  }
  bool hints = false;
  {
    std::lock_guard lk(lock());
    Window* w = find_locked(hwnd);
    if (w == nullptr) return 0;
    // Other processes find a program by its frame's client class.
    if (id == FID_CLIENT && w->parent != HWND_DESKTOP) {
      Window* p = find_locked(w->parent);
      if (p != nullptr && p->parent == HWND_DESKTOP)
        pm::drv::current().set_client_class(p->hwnd, w->cls->name);
    }
    // The style is read from the window, not from flStyle, so a change made during WM_CREATE or
    // WM_WINDOWPOSCHANGED counts.
    if (w->style & WS_VISIBLE) {
      invalidate_locked(w, Region(RECTL{0, 0, w->cx, w->cy}), true);
      if (w->parent == HWND_DESKTOP) hints = show_top_locked(w);
    }
  }
  // show_top_locked only reports that hints are due; they are sent here, after the lock's scope
  // has ended.
  if (hints) send_top_hints(hwnd);
  return hwnd;
}

// Runs in two locked stages with the WM_DESTROY messages between them, so handlers can still query
// the windows they are losing. The first stage marks the subtree and takes it out of focus,
// capture and activation; the second unlinks and erases it. A window can be destroyed only while
// its own queue is the current one.
BOOL WinDestroyWindow(HWND hwnd) {
  RECTL old_area{0, 0, 0, 0};
  HWND parent = 0;
  {
    std::lock_guard lk(lock());
    Window* w = find_locked(hwnd);
    if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
    if (w->queue != current_queue_locked()) return FALSE;
    // A handler that destroys a window already being torn down gets TRUE at once, which keeps the
    // teardown from starting twice.
    if (w->destroying) return TRUE;
    std::vector<HWND> sub;
    collect_subtree_locked(w, sub);
    // The whole subtree is marked before any message goes out. From here on WinCreateWindow
    // refuses these windows as parents, so handlers cannot hang new children on them.
    for (HWND h : sub) find_any_locked(h)->destroying = true;
    State& s = state();
    if (s.focus != 0 && std::find(sub.begin(), sub.end(), s.focus) != sub.end()) s.focus = 0;
    if (s.capture != 0 && std::find(sub.begin(), sub.end(), s.capture) != sub.end()) s.capture = 0;
    if (s.active != 0 && std::find(sub.begin(), sub.end(), s.active) != sub.end()) s.active = 0;
    // The area is noted now, in the parent's coordinates, because after the handlers have run the
    // window may be gone or moved. A window that wasn't visible leaves `parent` at 0.
    if (is_visible_locked(w)) {
      old_area = RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy};
      parent = w->parent;
    }
  }

  send_destroy(hwnd);

  // Freed once the lock is released.
  std::vector<pm::gpi::Surface> surfaces;
  {
    std::lock_guard lk(lock());
    State& s = state();
    Window* w = find_locked(hwnd);
    if (w == nullptr) return TRUE;
    std::vector<HWND> sub;
    // Collected anew, since the handlers may have changed the tree since the first stage. If they
    // removed the window itself, the lookup above has already ended the call with TRUE.
    collect_subtree_locked(w, sub);
    if (Window* p = find_any_locked(w->parent)) {
      auto& c = p->children;
      c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    }
    bool top = w->parent == HWND_DESKTOP;
    for (HWND h : sub) {
      remove_timers_locked(h);
      auto it = s.windows.find(h);
      if (it == s.windows.end()) continue;
      if (it->second->surface) surfaces.push_back(std::move(it->second->surface));
      s.windows.erase(it);
    }
    // Windows owned by a destroyed one live on without an owner; clearing the handle keeps it from
    // naming a window that no longer exists.
    for (auto& [h, other] : s.windows) {
      if (other->owner != 0 && std::find(sub.begin(), sub.end(), other->owner) != sub.end())
        other->owner = 0;
    }
    if (top) pm::drv::current().destroy_top(hwnd);
    if (Window* p = find_any_locked(parent); p != nullptr && parent != HWND_DESKTOP)
      invalidate_locked(p, Region(old_area), true);
  }
  surfaces.clear();
  return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) {
  std::lock_guard lk(lock());
  if (hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT || foreign_is_proxy_locked(hwnd)) return TRUE;
  return find_locked(hwnd) != nullptr ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
  std::lock_guard lk(lock());
  if (foreign_is_proxy_locked(hwnd)) {
    HWND client = foreign_client_locked(hwnd);
    if (cmd == QW_PARENT) return client != 0 ? HWND_DESKTOP : 0;
    return 0;
  }
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return 0;
  // Steps through the parent's stacking order: +1 is the next window below, -1 the one above.
  // Beyond either end the answer is 0; with children A, B, C, QW_NEXT of C finds position 3 of 3
  // and gives 0.
  auto sibling = [&](int step) -> HWND {
    Window* p = find_any_locked(w->parent);
    if (p == nullptr) return 0;
    auto& c = p->children;
    auto it = std::find(c.begin(), c.end(), hwnd);
    if (it == c.end()) return 0;
    auto pos = it - c.begin() + step;
    if (pos < 0 || pos >= static_cast<long>(c.size())) return 0;
    return c[static_cast<size_t>(pos)];
  };
  switch (cmd) {
    case QW_NEXT:
      return sibling(1);
    case QW_PREV:
      return sibling(-1);
    case QW_TOP:
      return w->children.empty() ? 0 : w->children.front();
    case QW_BOTTOM:
      return w->children.empty() ? 0 : w->children.back();
    case QW_OWNER:
      return w->owner;
    case QW_PARENT:
      return w->parent;
    case QW_FRAMEOWNER: {
      Window* o = find_any_locked(w->owner);
      return o == nullptr ? 0 : o->hwnd;
    }
    default:
      return 0;
  }
}

// Moves a window within the tree and puts it on top of its new siblings. x and y are left alone,
// so the same numbers now count from the new parent's origin. Both the area left behind and the
// window itself are marked for repainting.
BOOL WinSetParent(HWND hwnd, HWND hwndNewParent, BOOL) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  Window* np = find_any_locked(hwndNewParent);
  if (w == nullptr || np == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
  // Refuses the window itself and anything below it as the new parent. Otherwise the parent links
  // would form a ring, and the loops that climb them would never end.
  if (is_descendant_locked(hwndNewParent, hwnd)) return FALSE;
  bool was_top = w->parent == HWND_DESKTOP;
  bool now_top = np->hwnd == HWND_DESKTOP;
  if (was_top != now_top) return FALSE;  // surfaces belong to top-levels; keep it simple
  if (Window* op = find_any_locked(w->parent)) {
    auto& c = op->children;
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    if (op->hwnd != HWND_DESKTOP)
      invalidate_locked(op, Region(RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy}), true);
  }
  w->parent = np->hwnd;
  np->children.insert(np->children.begin(), hwnd);
  invalidate_locked(w, Region(RECTL{0, 0, w->cx, w->cy}), true);
  return TRUE;
}

BOOL WinSetOwner(HWND hwnd, HWND hwndNewOwner) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || hwnd == HWND_DESKTOP || hwnd == HWND_OBJECT) return FALSE;
  if (hwndNewOwner != 0 && find_any_locked(hwndNewOwner) == nullptr) return FALSE;
  w->owner = hwndNewOwner;
  return TRUE;
}

BOOL WinIsChild(HWND hwnd, HWND hwndParent) {
  std::lock_guard lk(lock());
  if (find_any_locked(hwnd) == nullptr || find_any_locked(hwndParent) == nullptr) return FALSE;
  return is_descendant_locked(hwnd, hwndParent) ? TRUE : FALSE;
}

// Looks at direct children only, topmost first, so of two children with the same id the upper one
// is found. For another program's frame only FID_CLIENT has an answer.
HWND WinWindowFromID(HWND hwndParent, ULONG id) {
  std::lock_guard lk(lock());
  if (foreign_is_proxy_locked(hwndParent))
    return id == FID_CLIENT ? foreign_client_locked(hwndParent) : 0;
  Window* p = find_any_locked(hwndParent);
  if (p == nullptr) return 0;
  for (HWND c : p->children) {
    Window* cw = find_any_locked(c);
    if (cw != nullptr && cw->id == id) return c;
  }
  return 0;
}

// Returns the length copied, without the terminating zero, for which one byte of cchMax is kept:
// with cchMax 5, "#desktop" becomes "#des" and the result is 4.
LONG WinQueryClassName(HWND hwnd, LONG cchMax, PCH pch) {
  if (pch == nullptr || cchMax <= 0) return 0;
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  std::string foreign;
  if (w == nullptr && foreign_class_locked(hwnd, foreign)) {
    size_t n = std::min(foreign.size(), static_cast<size_t>(cchMax - 1));
    std::memcpy(pch, foreign.data(), n);
    pch[n] = 0;
    return static_cast<LONG>(n);
  }
  if (w == nullptr) return 0;
  // The desktop and the object window can lack a class, so fixed names stand in for them.
  std::string name = w->cls != nullptr      ? w->cls->name
                     : hwnd == HWND_DESKTOP ? std::string("#desktop")
                                            : std::string("#object");
  size_t n = std::min(name.size(), static_cast<size_t>(cchMax - 1));
  std::memcpy(pch, name.data(), n);
  pch[n] = 0;
  return static_cast<LONG>(n);
}

BOOL WinQueryWindowProcess(HWND hwnd, PID* ppid, TID* ptid) {
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  PID fpid = 0;
  if (w == nullptr && foreign_process_locked(hwnd, fpid)) {
    if (ppid != nullptr) *ppid = fpid;
    // For another program's window just the process is known here; the thread is reported as 0.
    if (ptid != nullptr) *ptid = 0;
    return TRUE;
  }
  if (w == nullptr) return FALSE;
  if (ppid != nullptr) *ppid = w->pid;
  if (ptid != nullptr) *ptid = w->tid;
  return TRUE;
}

// Replaces the procedure of this one window and leaves its class alone. The old procedure is
// returned so that the new one can pass messages on to it; null means that nothing was changed.
PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
  if (pfnwp == nullptr) return nullptr;
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || w->cls == nullptr) return nullptr;
  PFNWP old = w->proc;
  w->proc = pfnwp;
  return old;
}

// ---- Window words -----------------------------------------------------------

namespace {

// Maps a byte offset to its slot: offset 8 is words[2]. With 3 slots, offset 12 is out of range
// and offset 6 is not a multiple of four, so both give null. QWL_USER has a field of its own
// outside the words.
uintptr_t* slot_locked(Window* w, LONG index) {
  if (index == QWL_USER) return &w->user;
  if (index < 0 || index % 4 != 0) return nullptr;
  auto i = static_cast<size_t>(index / 4);
  return i < w->words.size() ? &w->words[i] : nullptr;
}

}  // namespace

BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || w->cls == nullptr) return FALSE;
  if (index == QWP_PFNWP) {
    // A null procedure is refused here as in WinRegisterClass and WinSubclassWindow, so messages
    // always have a procedure to go to.
    if (p == nullptr) return FALSE;
    w->proc = reinterpret_cast<PFNWP>(p);
    return TRUE;
  }
  uintptr_t* s = slot_locked(w, index);
  if (s == nullptr) return FALSE;
  *s = reinterpret_cast<uintptr_t>(p);
  return TRUE;
}

PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr) return nullptr;
  if (index == QWP_PFNWP) return reinterpret_cast<PVOID>(w->proc);
  uintptr_t* s = slot_locked(w, index);
  return s == nullptr ? nullptr : reinterpret_cast<PVOID>(*s);
}

BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr || w->cls == nullptr) return FALSE;
  // Only the stored bits change: nothing is shown, hidden or repainted by this call.
  if (index == QWL_STYLE) {
    w->style = ul;
    return TRUE;
  }
  if (index == QWS_ID) {
    w->id = ul;
    return TRUE;
  }
  uintptr_t* s = slot_locked(w, index);
  if (s == nullptr) return FALSE;
  *s = ul;
  return TRUE;
}

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr) return 0;
  if (index == QWL_STYLE) return w->style;
  if (index == QWS_ID) return w->id;
  if (index == QWL_HMQ) return w->queue != nullptr ? w->queue->hmq : 0;
  uintptr_t* s = slot_locked(w, index);
  return s == nullptr ? 0 : static_cast<ULONG>(*s);
}

// Two 16-bit values share one slot. Offset 6 is rounded down to 4, which is words[1], and its bit
// 2 selects bits 16 to 31; offset 4 would select bits 0 to 15. The rest of the slot is kept.
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us) {
  if (index == QWS_ID) return WinSetWindowULong(hwnd, QWS_ID, us);
  if (index < 0 || index % 2 != 0) return FALSE;
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr) return FALSE;
  uintptr_t* s = slot_locked(w, index & ~3);
  if (s == nullptr) return FALSE;
  int shift = (index & 2) != 0 ? 16 : 0;
  *s = (*s & ~(static_cast<uintptr_t>(0xFFFF) << shift)) | (static_cast<uintptr_t>(us) << shift);
  return TRUE;
}

USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
  if (index == QWS_ID) return static_cast<USHORT>(WinQueryWindowULong(hwnd, QWS_ID));
  if (index < 0 || index % 2 != 0) return 0;
  std::lock_guard lk(lock());
  Window* w = find_locked(hwnd);
  if (w == nullptr) return 0;
  uintptr_t* s = slot_locked(w, index & ~3);
  if (s == nullptr) return 0;
  return static_cast<USHORT>((*s >> ((index & 2) != 0 ? 16 : 0)) & 0xFFFF);
}

// Bits under the mask come from flData, the others stay: value 0x0F, mask 0x03 and data 0x02 give
// 0x0C | 0x02 = 0x0E. The query returns 0 for a missing window as well as for a true 0, hence the
// separate test of the handle.
BOOL WinSetWindowBits(HWND hwnd, LONG index, ULONG flData, ULONG flMask) {
  ULONG v = WinQueryWindowULong(hwnd, index);
  if (!WinIsWindow(0, hwnd)) return FALSE;
  return WinSetWindowULong(hwnd, index, (v & ~flMask) | (flData & flMask));
}

// ---- Window text ------------------------------------------------------------

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
  // The text is not stored here but offered to the window's procedure by message, so a control can
  // react to it. A null text is sent as an empty one.
  if (!WinIsWindow(0, hwnd)) return FALSE;
  const char* t = pszText != nullptr ? pszText : "";
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.cchText = static_cast<ULONG>(std::strlen(t));
  wp.pszText = const_cast<PSZ>(t);
  return WinSendMsg(hwnd, WM_SETWINDOWPARAMS, &wp, nullptr) != nullptr ? TRUE : FALSE;
}

LONG WinQueryWindowTextLength(HWND hwnd) {
  WNDPARAMS wp{};
  wp.fsStatus = WPM_CCHTEXT;
  if (WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &wp, nullptr) == nullptr) return 0;
  return static_cast<LONG>(wp.cchText);
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCH pchBuffer) {
  if (pchBuffer == nullptr || cchBufferMax <= 0) return 0;
  // Emptied first, so a procedure that reports success without writing anything leaves an empty
  // text. After success the last byte is set to zero as well, which bounds the strlen whatever the
  // procedure wrote.
  pchBuffer[0] = 0;
  WNDPARAMS wp{};
  wp.fsStatus = WPM_TEXT;
  wp.cchText = static_cast<ULONG>(cchBufferMax);
  wp.pszText = pchBuffer;
  if (WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, &wp, nullptr) == nullptr) {
    pchBuffer[0] = 0;
    return 0;
  }
  pchBuffer[cchBufferMax - 1] = 0;
  return static_cast<LONG>(std::strlen(pchBuffer));
}

// ---- Enumeration ------------------------------------------------------------

HENUM WinBeginEnumWindows(HWND hwnd) {
  // Other programs' frames are top-levels too, after our own.
  std::vector<HWND> foreign;
  if (hwnd == HWND_DESKTOP) foreign = refresh_foreign();
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return 0;
  State& s = state();
  HENUM h = s.next_enum++;
  // The enumeration works on a copy of the list, topmost first. Windows created later don't appear
  // in it, and changes in stacking don't disturb its order.
  std::vector<HWND> list = w->children;
  list.insert(list.end(), foreign.begin(), foreign.end());
  s.enums.emplace(h, std::move(list));
  return h;
}

// Takes handles off the front of the copy and passes over those whose windows have gone since. 0
// means the end or an unknown enumeration; the emptied list stays until WinEndEnumWindows.
HWND WinGetNextWindow(HENUM henum) {
  std::lock_guard lk(lock());
  auto& enums = state().enums;
  auto it = enums.find(henum);
  if (it == enums.end()) return 0;
  auto& list = it->second;
  while (!list.empty()) {
    HWND h = list.front();
    list.erase(list.begin());
    if (find_locked(h) != nullptr || foreign_is_proxy_locked(h)) return h;
  }
  return 0;
}

BOOL WinEndEnumWindows(HENUM henum) {
  std::lock_guard lk(lock());
  return state().enums.erase(henum) != 0 ? TRUE : FALSE;
}
