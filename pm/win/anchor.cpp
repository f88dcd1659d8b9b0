// Anchor blocks, message queues and the handle tables behind them.
#include <sys/syscall.h>
#include <unistd.h>

#include "ctl/builtin.h"
#include "drv/driver.h"
#include "win/spy.h"
#include "win/state.h"

namespace pm::win {

std::mutex& lock() {
  static auto* m = new std::mutex;  // never destroyed: threads may outlive static destructors
  return *m;
}

State& state() {
  static auto* s = new State;
  return *s;
}

ThreadState& thread_state() {
  thread_local ThreadState ts;
  return ts;
}

ThreadState::~ThreadState() {
  // A thread that ends with its queue still alive must not leave senders
  // waiting for answers that can never come.
  if (queue != nullptr) WinDestroyMsgQueue(queue->hmq);
}

// Needs the window lock. The screen size is taken from the driver on the first call only; later
// calls return at once.
void ensure_init_locked() {
  State& s = state();
  if (s.initialised) return;
  s.initialised = true;
  SIZEL screen = drv::current().screen_size();
  s.desktop.hwnd = HWND_DESKTOP;
  s.desktop.style = WS_VISIBLE;
  s.desktop.cx = screen.cx;
  s.desktop.cy = screen.cy;
  s.desktop.pid = static_cast<PID>(getpid());
  s.object.hwnd = HWND_OBJECT;
  s.object.pid = s.desktop.pid;
}

Queue* current_queue_locked() {
  return thread_state().queue;
}

// The state keeps ownership of the window, so the pointer is for use under the lock. A handle that
// is not in the table gives null.
Window* find_any_locked(HWND hwnd) {
  State& s = state();
  if (hwnd == HWND_DESKTOP) {
    ensure_init_locked();
    return &s.desktop;
  }
  if (hwnd == HWND_OBJECT) return &s.object;
  auto it = s.windows.find(hwnd);
  return it == s.windows.end() ? nullptr : it->second.get();
}

Window* find_locked(HWND hwnd) {
  return find_any_locked(hwnd);
}

}  // namespace pm::win

using namespace pm::win;

HAB WinInitialize(ULONG) {
  HAB hab = 0;
  bool first = false;
  {
    std::lock_guard lk(lock());
    ensure_init_locked();
    ThreadState& ts = thread_state();
    // A repeated call on the same thread gets the same anchor block back.
    if (ts.hab == 0) ts.hab = state().next_hab++;
    hab = ts.hab;
    // Claimed under the lock, so just one thread does the registration. The work itself waits
    // until the non-recursive mutex is free again.
    first = !state().classes_registered;
    state().classes_registered = true;
  }
  if (first) {
    pm::ctl::register_builtin_classes(hab);
    pm::win::spy_start_if_enabled();
  }
  return hab;
}

BOOL WinTerminate(HAB hab) {
  ThreadState& ts = thread_state();
  if (hab == 0 || ts.hab != hab) return FALSE;
  if (ts.queue != nullptr) WinDestroyMsgQueue(ts.queue->hmq);
  ts.hab = 0;
  return TRUE;
}

HMQ WinCreateMsgQueue(HAB hab, LONG) {
  std::lock_guard lk(lock());
  ThreadState& ts = thread_state();
  if (hab == 0 || ts.hab != hab) return 0;
  // A thread has at most one queue; asking again returns the existing one.
  if (ts.queue != nullptr) return ts.queue->hmq;
  State& s = state();
  auto q = std::make_unique<Queue>();
  q->hmq = s.next_hmq++;
  q->hab = hab;
  q->tid = static_cast<TID>(syscall(SYS_gettid));
  // The thread keeps a bare pointer while the table owns the queue. Moving the unique_ptr does not
  // move the Queue, so the pointer stays good.
  ts.queue = q.get();
  HMQ h = q->hmq;
  s.queues.emplace(h, std::move(q));
  return h;
}

BOOL WinDestroyMsgQueue(HMQ hmq) {
  Queue* q = nullptr;
  {
    std::lock_guard lk(lock());
    auto it = state().queues.find(hmq);
    // Only the thread that owns the queue may destroy it. That also keeps `q` valid below while
    // the lock is released for destroying the windows.
    if (it == state().queues.end() || thread_state().queue != it->second.get()) return FALSE;
    q = it->second.get();
  }
  destroy_queue_windows(q);
  std::lock_guard lk(lock());
  // Whoever still waits on this queue gets 0.
  for (SentMsg* m : q->sent) {
    // The result and the done mark are set under the lock before the wake-up, so a woken sender
    // finds both in place.
    m->result = nullptr;
    m->done = true;
    m->wake->notify_all();
  }
  q->sent.clear();
  // Cleared before the erase frees the queue, so the thread is not left with a dangling pointer.
  thread_state().queue = nullptr;
  state().queues.erase(hmq);
  return TRUE;
}

HAB WinQueryAnchorBlock(HWND hwnd) {
  std::lock_guard lk(lock());
  Window* w = find_any_locked(hwnd);
  if (w == nullptr) return 0;
  // A window without a queue answers with the caller's own anchor block, which is 0 before
  // WinInitialize.
  if (w->queue == nullptr) return thread_state().hab;
  return w->queue->hab;
}
