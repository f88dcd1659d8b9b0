// Sending, posting and reading messages; timers.
#include <algorithm>
#include <thread>

#include "dos/clock.h"
#include "win/foreign.h"
#include "win/state.h"

namespace pm::win {

MRESULT call_proc(Queue* q, PFNWP proc, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (proc == nullptr) return nullptr;
  if (q != nullptr) {
    std::lock_guard lk(lock());
    q->depth++;
  }
  MRESULT r = proc(hwnd, msg, mp1, mp2);
  if (q != nullptr) {
    std::lock_guard lk(lock());
    q->depth--;
  }
  return r;
}

bool process_sent_locked(std::unique_lock<std::mutex>& lk, Queue* q) {
  bool any = false;
  while (!q->sent.empty()) {
    SentMsg* m = q->sent.front();
    q->sent.pop_front();
    Window* w = find_locked(m->hwnd);
    PFNWP proc = (w != nullptr && w->queue == q) ? w->proc : nullptr;
    q->depth++;
    lk.unlock();
    MRESULT r = proc != nullptr ? proc(m->hwnd, m->msg, m->mp1, m->mp2) : nullptr;
    lk.lock();
    q->depth--;
    m->result = r;
    std::condition_variable* wake = m->wake;
    m->done.store(true, std::memory_order_release);
    wake->notify_all();
    any = true;
  }
  return any;
}

std::vector<TimerInfo> timer_list() {
  std::lock_guard lk(lock());
  std::vector<TimerInfo> out;
  for (auto& [h, q] : state().queues)
    for (const Timer& t : q->timers) out.push_back(TimerInfo{t.hwnd, t.id, t.period_ms});
  return out;
}

void remove_timers_locked(HWND hwnd) {
  for (auto& [h, q] : state().queues) {
    auto& t = q->timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == hwnd; }),
            t.end());
  }
}

namespace {

// A wake-up costs tens of microseconds, an answer from a thread that is
// already running a few. So a thread that is waiting for the answer to a
// send, or for the next send of a stream, spins a while before it sleeps,
// as long as its last waits of that kind ended within the spin; when they
// do not, the spin shrinks to nothing and the thread sleeps at once.
constexpr Clock::duration kSpinSeed = std::chrono::microseconds(2);
constexpr Clock::duration kSpinMax = std::chrono::microseconds(200);
constexpr Clock::duration kLockSpinMax = std::chrono::microseconds(20);
constexpr Clock::duration kPaintHoldMax = std::chrono::milliseconds(50);
constexpr Clock::duration kPaintSpin = std::chrono::microseconds(50);

bool can_spin() {
  static const bool several = std::thread::hardware_concurrency() > 1;
  return several;
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Takes the lock, spinning a little first: in a stream of sends the other
// thread holds it only briefly, and sleeping on it would cost the wake-up
// the spin saves.
void lock_spinning(std::unique_lock<std::mutex>& lk) {
  if (lk.try_lock()) return;
  if (can_spin()) {
    const auto end = Clock::now() + kLockSpinMax;
    for (unsigned i = 1;; ++i) {
      cpu_relax();
      if (lk.try_lock()) return;
      if ((i & 15) == 0 && Clock::now() >= end) break;
    }
  }
  lk.lock();
}

// Spins with the lock released until ready() holds, the budget is spent or
// `limit` comes; the lock is held again on return, and ready() is asked once
// more under it. A spin that ends in time keeps its budget (grown to twice
// what it took), one that does not halves it.
template <class Ready>
bool spin_unlocked(std::unique_lock<std::mutex>& lk, Spin& s, Clock::time_point limit,
                   Ready ready) {
  if (s.budget <= Clock::duration::zero() || !can_spin()) return false;
  const auto start = Clock::now();
  const auto end = std::min(start + s.budget, limit);
  lk.unlock();
  bool seen = false;
  for (unsigned i = 0;; ++i) {
    if (ready()) {
      seen = true;
      break;
    }
    cpu_relax();
    if ((i & 15) == 15 && Clock::now() >= end) break;
  }
  const auto took = Clock::now() - start;
  lock_spinning(lk);
  // What came while we let go of the lock found nobody asleep to wake.
  const bool late = !seen && ready();
  if (seen) {
    s.budget = std::min(kSpinMax, std::max(s.budget, 2 * took));
  } else {
    s.budget /= 2;
    if (s.budget < kSpinSeed) s.budget = Clock::duration::zero();
  }
  return seen || late;
}

// A thread that slept and was woken by what it waited for soon after: the
// next such wait spins.
void learn_from_sleep(Spin& s, Clock::duration waited) {
  if (can_spin() && waited < kSpinMax) s.budget = std::clamp(2 * waited, kSpinSeed, kSpinMax);
}

void wake_locked(Queue* q) {
  q->arrivals.fetch_add(1, std::memory_order_relaxed);
  q->cv.notify_all();
}

bool in_range(ULONG msg, ULONG first, ULONG last) {
  if (first == 0 && last == 0) return true;
  if (first <= last) return msg >= first && msg <= last;
  return msg >= first || msg <= last;  // a reversed range excludes the middle
}

bool matches_window(HWND msg_hwnd, HWND filter) {
  if (filter == 0) return true;
  if (msg_hwnd == 0) return false;
  return is_descendant_locked(msg_hwnd, filter);
}

int depth_of_locked(const Window* w) {
  int d = 0;
  while (w != nullptr && w->parent != 0) {
    ++d;
    w = find_any_locked(w->parent);
  }
  return d;
}

void note_retrieved_locked(Queue* q, const QMSG& m) {
  q->msg_pos = m.ptl;
  q->msg_time = m.time;
}

// Finds the next message for q without waiting. Sent messages are handled
// by the caller before this runs.
bool peek_locked(Queue* q, PQMSG out, HWND filter, ULONG first, ULONG last, bool remove) {
  for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
    if (!matches_window(it->hwnd, filter) || !in_range(it->msg, first, last)) continue;
    *out = *it;
    if (remove) {
      q->posted.erase(it);
      note_retrieved_locked(q, *out);
    }
    return true;
  }
  auto now = Clock::now();
  if (in_range(WM_TIMER, first, last)) {
    Timer* due = nullptr;
    for (Timer& t : q->timers) {
      if (t.due > now || !matches_window(t.hwnd, filter)) continue;
      if (due == nullptr || t.due < due->due) due = &t;
    }
    if (due != nullptr) {
      *out = QMSG{due->hwnd,       WM_TIMER, MPFROMLONG(due->id), nullptr, clock::now_ms(),
                  state().pointer, 0};
      if (remove) {
        // Made when read, never stored: a busy thread sees one WM_TIMER, not a backlog.
        due->due = now + clock::to_real(due->period_ms);
        note_retrieved_locked(q, *out);
      }
      return true;
    }
  }
  if (in_range(WM_PAINT, first, last)) {
    Window* best = nullptr;
    int best_depth = 0;
    auto& p = q->paint;
    for (size_t i = 0; i < p.size();) {
      Window* w = find_locked(p[i]);
      if (w == nullptr || w->update.empty() || w->queue != q) {
        p.erase(p.begin() + static_cast<long>(i));
        continue;
      }
      ++i;
      if (!is_visible_locked(w) || !matches_window(w->hwnd, filter)) continue;
      int d = depth_of_locked(w);
      if (best == nullptr || d < best_depth) {
        best = w;
        best_depth = d;
      }
    }
    if (best != nullptr) {
      *out = QMSG{best->hwnd, WM_PAINT, nullptr, nullptr, clock::now_ms(), state().pointer, 0};
      if (remove) note_retrieved_locked(q, *out);
      return true;
    }
  }
  return false;
}

Clock::time_point next_timer_locked(Queue* q) {
  auto t = Clock::time_point::max();
  for (const Timer& x : q->timers) t = std::min(t, x.due);
  return t;
}

bool post_locked(Queue* q, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  q->posted.push_back(QMSG{hwnd, msg, mp1, mp2, clock::now_ms(), state().pointer, 0});
  wake_locked(q);
  return true;
}

}  // namespace

void add_paint_locked(Window* w) {
  if (w->queue == nullptr) return;
  auto& p = w->queue->paint;
  if (std::find(p.begin(), p.end(), w->hwnd) == p.end()) p.push_back(w->hwnd);
  wake_locked(w->queue);
}

// Used by the input code to queue device input behind posted messages.
bool post_input_locked(Window* w, const QMSG& m) {
  if (w->queue == nullptr) return false;
  w->queue->posted.push_back(m);
  wake_locked(w->queue);
  return true;
}

}  // namespace pm::win

using namespace pm::win;

MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock lk(lock(), std::defer_lock);
  lock_spinning(lk);
  if (foreign_is_proxy_locked(hwnd)) {
    // Another program's frame understands only being asked to close.
    lk.unlock();
    return msg == WM_CLOSE && foreign_close(hwnd) ? MRFROMLONG(TRUE) : nullptr;
  }
  Window* w = find_locked(hwnd);
  if (w == nullptr || w->queue == nullptr) return nullptr;
  Queue* mine = current_queue_locked();
  if (w->queue == mine) {
    PFNWP proc = w->proc;
    mine->depth++;
    lk.unlock();
    MRESULT r = proc(hwnd, msg, mp1, mp2);
    lk.lock();
    mine->depth--;
    return r;
  }
  Queue* target = w->queue;
  SentMsg m;
  m.hwnd = hwnd;
  m.msg = msg;
  m.mp1 = mp1;
  m.mp2 = mp2;
  m.wake = mine != nullptr ? &mine->cv : &thread_state().cv;
  target->sent.push_back(&m);
  wake_locked(target);
  Spin& spin = thread_state().send_spin;
  const auto start = Clock::now();
  bool slept = false;
  while (!m.done) {
    // Answer whoever sends to us meanwhile, so two threads sending to each
    // other never deadlock.
    if (mine != nullptr && !mine->sent.empty()) {
      process_sent_locked(lk, mine);
      continue;
    }
    if (!slept) {
      const unsigned seen = mine != nullptr ? mine->arrivals.load(std::memory_order_relaxed) : 0;
      slept = !spin_unlocked(lk, spin, Clock::time_point::max(), [&] {
        return m.done.load(std::memory_order_acquire) ||
               (mine != nullptr && mine->arrivals.load(std::memory_order_relaxed) != seen);
      });
      if (!slept) continue;
    }
    m.wake->wait(lk);
  }
  // Back under the lock before returning: whoever answered still holds it
  // while it wakes us, and m lives on this stack.
  if (slept) learn_from_sleep(spin, Clock::now() - start);
  return m.result;
}

BOOL WinPostMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::unique_lock lk(lock());
  if (foreign_is_proxy_locked(hwnd)) {
    lk.unlock();
    return msg == WM_CLOSE && foreign_close(hwnd) ? TRUE : FALSE;
  }
  if (hwnd == 0) {
    Queue* q = current_queue_locked();
    return q != nullptr && post_locked(q, 0, msg, mp1, mp2) ? TRUE : FALSE;
  }
  Window* w = find_locked(hwnd);
  if (w == nullptr || w->queue == nullptr) return FALSE;
  return post_locked(w->queue, hwnd, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinPostQueueMsg(HMQ hmq, ULONG msg, MPARAM mp1, MPARAM mp2) {
  std::lock_guard lk(lock());
  auto it = state().queues.find(hmq);
  if (it == state().queues.end()) return FALSE;
  return post_locked(it->second.get(), 0, msg, mp1, mp2) ? TRUE : FALSE;
}

BOOL WinGetMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast) {
  if (pqmsg == nullptr) return FALSE;
  std::unique_lock lk(lock());
  Queue* q = current_queue_locked();
  if (q == nullptr) return FALSE;
  q->holding = false;
  Spin& spin = thread_state().wait_spin;
  // Only a thread that is answering sends spins for the next one; an idle
  // one sleeps at once.
  bool answering = false;
  Clock::time_point paint_held{};
  for (;;) {
    if (process_sent_locked(lk, q)) answering = true;
    auto until = next_timer_locked(q);
    if (peek_locked(q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, true)) {
      // A paint waits while a stream of sends goes on (a list filled by a
      // worker thread), so it shows the stream's end rather than each step;
      // never for long.
      if (pqmsg->msg != WM_PAINT || !answering) break;
      const auto now = Clock::now();
      if (paint_held == Clock::time_point{}) paint_held = now;
      if (now - paint_held >= kPaintHoldMax) break;
      const unsigned seen = q->arrivals.load(std::memory_order_relaxed);
      q->waiting++;
      // Worth a short spin even when sends have not come within one of late:
      // a paint costs more, and it may be the paints that keep them apart.
      spin.budget = std::max(spin.budget, kPaintSpin);
      bool came = spin_unlocked(
          lk, spin, until, [&] { return q->arrivals.load(std::memory_order_relaxed) != seen; });
      q->waiting--;
      if (!came) break;
      continue;
    }
    q->waiting++;
    const unsigned seen = q->arrivals.load(std::memory_order_relaxed);
    bool came = answering && spin_unlocked(lk, spin, until, [&] {
                  return q->arrivals.load(std::memory_order_relaxed) != seen;
                });
    if (!came) {
      const auto from = Clock::now();
      if (until == Clock::time_point::max())
        q->cv.wait(lk);
      else
        q->cv.wait_until(lk, until);
      if (answering && !q->sent.empty()) learn_from_sleep(spin, Clock::now() - from);
      answering = false;
    }
    q->waiting--;
  }
  if (pqmsg->msg == WM_QUIT) return FALSE;
  q->holding = true;
  return TRUE;
}

BOOL WinPeekMsg(HAB, PQMSG pqmsg, HWND hwndFilter, ULONG msgFilterFirst, ULONG msgFilterLast,
                ULONG fl) {
  if (pqmsg == nullptr) return FALSE;
  std::unique_lock lk(lock());
  Queue* q = current_queue_locked();
  if (q == nullptr) return FALSE;
  q->holding = false;
  process_sent_locked(lk, q);
  const bool remove = (fl & PM_REMOVE) != 0;
  if (!peek_locked(q, pqmsg, hwndFilter, msgFilterFirst, msgFilterLast, remove)) return FALSE;
  q->holding = remove && pqmsg->msg != WM_QUIT;
  return TRUE;
}

MRESULT WinDispatchMsg(HAB, PQMSG pqmsg) {
  if (pqmsg == nullptr || pqmsg->hwnd == 0) return nullptr;
  std::unique_lock lk(lock());
  Window* w = find_locked(pqmsg->hwnd);
  Queue* q = current_queue_locked();
  if (q != nullptr) q->holding = false;
  if (w == nullptr || w->queue != q) return nullptr;
  PFNWP proc = w->proc;
  q->depth++;
  lk.unlock();
  MRESULT r = proc(pqmsg->hwnd, pqmsg->msg, pqmsg->mp1, pqmsg->mp2);
  lk.lock();
  q->depth--;
  return r;
}

BOOL WinQueryMsgPos(HAB, PPOINTL pptl) {
  if (pptl == nullptr) return FALSE;
  std::lock_guard lk(lock());
  Queue* q = current_queue_locked();
  if (q == nullptr) return FALSE;
  *pptl = q->msg_pos;
  return TRUE;
}

ULONG WinQueryMsgTime(HAB) {
  std::lock_guard lk(lock());
  Queue* q = current_queue_locked();
  return q == nullptr ? 0 : q->msg_time;
}

BOOL WinInSendMsg(HAB) {
  std::lock_guard lk(lock());
  Queue* q = current_queue_locked();
  return q != nullptr && q->depth > 0 ? TRUE : FALSE;
}

ULONG WinStartTimer(HAB, HWND hwnd, ULONG idTimer, ULONG dtTimeout) {
  std::lock_guard lk(lock());
  Queue* q = nullptr;
  if (hwnd == 0) {
    q = current_queue_locked();
    idTimer = state().next_timer_id++;
  } else {
    Window* w = find_locked(hwnd);
    if (w == nullptr || w->queue == nullptr) return 0;
    q = w->queue;
  }
  if (q == nullptr || idTimer == 0) return 0;
  auto due = pm::clock::deadline(dtTimeout);
  for (Timer& t : q->timers) {
    if (t.hwnd == hwnd && t.id == idTimer) {
      t.period_ms = dtTimeout;
      t.due = due;
      wake_locked(q);
      return idTimer;
    }
  }
  q->timers.push_back(Timer{hwnd, idTimer, dtTimeout, due});
  wake_locked(q);
  return idTimer;
}

BOOL WinStopTimer(HAB, HWND hwnd, ULONG idTimer) {
  std::lock_guard lk(lock());
  Queue* q = nullptr;
  if (hwnd == 0) {
    q = current_queue_locked();
  } else {
    Window* w = find_locked(hwnd);
    if (w == nullptr) return FALSE;
    q = w->queue;
  }
  if (q == nullptr) return FALSE;
  auto& t = q->timers;
  auto it = std::find_if(t.begin(), t.end(),
                         [&](const Timer& x) { return x.hwnd == hwnd && x.id == idTimer; });
  if (it == t.end()) return FALSE;
  t.erase(it);
  return TRUE;
}
