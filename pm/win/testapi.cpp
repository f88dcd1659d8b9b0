// The test API: synthesised input, idle waits and read-only views.

#include <algorithm>
#include <thread>

#include "dos/beep.h"
#include "dos/clock.h"
#include "dos/utf8.h"
#include "pm/test.h"
#include "win/pointer.h"
#include "win/state.h"

using namespace pm::win;

namespace {

// Drives and observes the window manager in-process. Mouse calls map window coordinates to the
// screen and, like key calls, enter through input_mouse or input_key; PmTestWaitIdle then polls
// every queue until the resulting work has drained. The queries and screenshots read the shared
// window records under lock() and return copies or write a file. A test therefore normally injects
// input, waits for idle, then looks.
bool to_screen(HWND hwnd, LONG x, LONG y, POINTL& out) {
  out = POINTL{x, y};
  return WinMapWindowPoints(hwnd, HWND_DESKTOP, &out, 1) != FALSE;
}

bool queue_idle_locked(Queue* q) {
  if (!q->sent.empty() || !q->posted.empty()) return false;
  // The caller's own message in hand cannot be in the way: it is waiting here.
  if (q->holding && q != current_queue_locked()) return false;
  // A procedure that runs its own message loop and is blocked in WinGetMsg has depth 1 and waiting
  // 1, which counts as idle; depth 1 with waiting 0 is still working.
  if (q->depth > 0 && q->waiting == 0) return false;
  auto now = Clock::now();
  // Only a timer already due blocks idleness, so a periodic timer doesn't keep a queue busy
  // between ticks.
  for (const Timer& t : q->timers)
    if (t.due <= now) return false;
  // The paint list holds candidates only: destroyed or hidden windows and those with an empty
  // update region are passed over.
  for (HWND h : q->paint) {
    Window* w = find_locked(h);
    if (w != nullptr && !w->update.empty() && is_visible_locked(w)) return false;
  }
  return true;
}

// One lock spans all queues, so the answer describes a single moment.
bool all_idle() {
  std::lock_guard lk(lock());
  for (auto& [h, q] : state().queues)
    if (!queue_idle_locked(q.get())) return false;
  return true;
}

}  // namespace

// hwnd only gives the origin for x and y; input_mouse receives just the screen point. event
// indexes kinds, so that table must keep the order of the PMT_ codes.
BOOL PmTestMouse(HWND hwnd, LONG x, LONG y, ULONG event, ULONG fsKeys) {
  POINTL p;
  if (!to_screen(hwnd, x, y, p)) return FALSE;
  static constexpr Mouse kinds[] = {Mouse::move, Mouse::b1down, Mouse::b1up, Mouse::b2down,
                                    Mouse::b2up, Mouse::b3down, Mouse::b3up};
  if (event >= std::size(kinds)) return FALSE;
  input_mouse(p, kinds[event], static_cast<USHORT>(fsKeys));
  return TRUE;
}

BOOL PmTestClick(HWND hwnd, LONG x, LONG y, ULONG button, BOOL fDouble) {
  if (button < 1 || button > 3) return FALSE;
  ULONG down = button == 1 ? PMT_BUTTON1DOWN : button == 2 ? PMT_BUTTON2DOWN : PMT_BUTTON3DOWN;
  for (int i = 0; i < (fDouble ? 2 : 1); ++i) {
    if (!PmTestMouse(hwnd, x, y, PMT_MOVE, 0)) return FALSE;
    PmTestMouse(hwnd, x, y, down, 0);
    // Each release code directly follows its press code, as b2up follows b2down in kinds.
    PmTestMouse(hwnd, x, y, down + 1, 0);
  }
  return TRUE;
}

namespace {

// A press and release; ch is a code point, 0 for none.
void stroke(ULONG fsKeys, ULONG ch, USHORT vk) {
  // Modifiers travel only as flags on this stroke; no separate Shift, Ctrl or Alt key events are
  // sent.
  USHORT fs = static_cast<USHORT>(fsKeys & (KC_SHIFT | KC_CTRL | KC_ALT));
  if (ch != 0) fs |= KC_CHAR;
  if (vk != 0) fs |= KC_VIRTUALKEY;
  input_key(fs, ch, vk, 0);
  input_key(static_cast<USHORT>(fs | KC_KEYUP | KC_PREVDOWN), ch, vk, 0);
}

}  // namespace

BOOL PmTestKey(USHORT vk, USHORT ch, ULONG fsKeys) {
  stroke(fsKeys, ch, vk);
  return TRUE;
}

BOOL PmTestType(PCSZ text) {
  if (text == nullptr) return FALSE;
  const std::string_view s(text);
  for (size_t i = 0; i < s.size();) {
    const pm::dos::utf8::Char c = pm::dos::utf8::next(s, i);
    i += c.len;
    // A byte that is no UTF-8 is the character the platform shows for it.
    ULONG ch = c.valid ? c.cp : pm::dos::utf8::cp1252(static_cast<unsigned char>(c.cp));
    USHORT vk = 0;
    // Either line-end character becomes a newline key carrying '\r', so "\r\n" types two strokes.
    if (ch == '\n' || ch == '\r') {
      vk = VK_NEWLINE;
      ch = '\r';
    } else if (ch == '\t') {
      vk = VK_TAB;
    } else if (ch == '\b') {
      vk = VK_BACKSPACE;
    } else if (ch == ' ') {
      vk = VK_SPACE;
    }
    stroke(0, ch, vk);
  }
  return TRUE;
}

BOOL PmTestWaitIdle(ULONG timeoutMs) {
  auto deadline = pm::clock::deadline(timeoutMs);
  int quiet = 0;
  for (;;) {
    // Twice in a row, so a message handed from one queue to another
    // between two looks is not missed.
    quiet = all_idle() ? quiet + 1 : 0;
    if (quiet >= 2) return TRUE;
    if (Clock::now() >= deadline) return FALSE;
    // Sleeps without the lock, so the queues' threads can progress between looks.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<HWND> PmTestTopLevels() {
  return PmTestChildren(HWND_DESKTOP);
}

std::vector<HWND> PmTestChildren(HWND hwnd) {
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return {};
  return w->children;
}

BOOL PmTestQueryWindow(HWND hwnd, PMTESTWINDOW* info) {
  if (info == nullptr) return FALSE;
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return FALSE;
  info->hwnd = hwnd;
  info->parent = w->parent;
  info->owner = w->owner;
  info->className = w->cls != nullptr ? w->cls->name : "";
  info->id = w->id;
  info->text = w->text;
  info->style = w->style;
  // Visibility comes from is_visible_locked, whereas enabled below reflects only the window's own
  // style bit.
  info->visible = is_visible_locked(w) ? TRUE : FALSE;
  info->enabled = (w->style & WS_DISABLED) ? FALSE : TRUE;
  // Right and top are exclusive: x 10 with cx 100 gives 110.
  info->rect = RECTL{w->x, w->y, w->x + w->cx, w->y + w->cy};
  return TRUE;
}

std::vector<PMTESTBEEP> PmTestBeeps() {
  std::vector<PMTESTBEEP> out;
  for (const auto& b : pm::dos::beep_log()) out.push_back(PMTESTBEEP{b.freq, b.ms});
  return out;
}

void PmTestClearBeeps() {
  pm::dos::clear_beep_log();
}

PMTESTPOINTER PmTestPointer() {
  PMTESTPOINTER p{current_pointer(), 0, 0};
  describe_pointer(p.hptr, p.system, p.resource);
  return p;
}

BOOL PmTestScreenshot(HWND hwnd, PCSZ pngPath) {
  if (pngPath == nullptr) return FALSE;
  std::lock_guard lk(lock());
  pm::gpi::Surface out;
  if (hwnd == HWND_DESKTOP) {
    Window* d = find_any_locked(HWND_DESKTOP);
    std::vector<pm::gpi::PlacedSurface> tops;
    // Walks children from last to first; a PlacedSurface carries no depth, so list order is the
    // only stacking information passed on.
    for (auto it = d->children.rbegin(); it != d->children.rend(); ++it) {
      Window* t = find_locked(*it);
      if (t == nullptr || (t->style & WS_VISIBLE) == 0 || !t->surface) continue;
      tops.push_back({t->surface, RECTL{t->x, t->y, t->x + t->cx, t->y + t->cy}});
    }
    out = pm::gpi::compose_desktop(d->cx, d->cy, tops);
  } else {
    // A child's handle yields a picture of its whole top-level window.
    Window* t = find_locked(top_of_locked(hwnd));
    if (t == nullptr) return FALSE;
    out = ensure_surface_locked(t);
  }
  return out.write_png(pngPath) ? TRUE : FALSE;
}
