// The window manager's private state: queues, the handle tables and the
// process-wide focus, capture and pointer position. Guarded by lock().
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "drv/driver.h"
#include "win/internal.h"

namespace pm::win {

using Clock = std::chrono::steady_clock;

// A message sent from another thread, waiting on the receiver's queue.
struct SentMsg {
  HWND hwnd = 0;
  ULONG msg = 0;
  MPARAM mp1 = nullptr;
  MPARAM mp2 = nullptr;
  MRESULT result = nullptr;
  std::atomic<bool> done{false};  // set under the lock; a spinning sender reads it without
  std::condition_variable* wake = nullptr;  // the sender's
};

struct Timer {
  HWND hwnd = 0;
  ULONG id = 0;
  ULONG period_ms = 0;
  Clock::time_point due;
};

struct Queue {
  HMQ hmq = 0;
  HAB hab = 0;
  TID tid = 0;
  std::condition_variable cv;
  std::deque<SentMsg*> sent;
  std::deque<QMSG> posted;
  std::vector<Timer> timers;
  std::vector<HWND> paint;  // windows that may have an update region
  int depth = 0;            // messages being handled right now
  int waiting = 0;          // blocked in WinGetMsg
  // A message read off the queue and not yet dispatched: the thread is busy
  // with it though nothing is queued and no procedure runs yet.
  bool holding = false;
  // Bumped with every send, post and wake-up, so a thread spinning without
  // the lock sees that something came.
  std::atomic<unsigned> arrivals{0};
  POINTL msg_pos{0, 0};
  ULONG msg_time = 0;
};

// How long a thread spins before it sleeps, learnt from its last waits of
// one kind: worth it only while the answer keeps coming within the spin.
struct Spin {
  Clock::duration budget{0};
};

struct ThreadState {
  HAB hab = 0;
  Queue* queue = nullptr;
  std::condition_variable cv;  // for sends from a thread without a queue
  Spin send_spin;              // waiting for the answer to a send
  Spin wait_spin;              // waiting in WinGetMsg for the next send
  ~ThreadState();
};

struct State {
  std::unordered_map<HWND, std::unique_ptr<Window>> windows;
  std::unordered_map<std::string, std::unique_ptr<WindowClass>> classes;
  std::unordered_map<HMQ, std::unique_ptr<Queue>> queues;
  std::unordered_map<HENUM, std::vector<HWND>> enums;
  Window desktop;
  Window object;
  HWND next_hwnd = 0x80000001;
  HMQ next_hmq = 1;
  HAB next_hab = 1;
  HENUM next_enum = 1;
  ULONG next_timer_id = TID_USERMAX + 1;
  HWND focus = 0;
  HWND active = 0;
  HWND capture = 0;
  POINTL pointer{0, 0};
  bool initialised = false;
  bool classes_registered = false;
};

State& state();
ThreadState& thread_state();

// Lock held for all of these.
void ensure_init_locked();
Queue* current_queue_locked();
Window* find_any_locked(HWND hwnd);  // also the desktop and object windows
HWND top_of_locked(HWND hwnd);       // the top-level ancestor (child of the desktop)
bool is_visible_locked(const Window* w);
bool is_descendant_locked(HWND hwnd, HWND ancestor);  // hwnd == ancestor counts
POINTL origin_on_screen_locked(const Window* w);
void invalidate_locked(Window* w, const Region& rgn, bool children);
void add_paint_locked(Window* w);
void remove_timers_locked(HWND hwnd);
void destroy_queue_windows(Queue* q);  // takes the lock itself

// Calls a window procedure with the lock released by the caller; keeps
// the queue's depth for the idle test.
MRESULT call_proc(Queue* q, PFNWP proc, HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// Handles every sent message waiting on q; releases the lock around each
// call. True when there was any.
bool process_sent_locked(std::unique_lock<std::mutex>& lk, Queue* q);

}  // namespace pm::win

namespace pm::win {

// The one answer to what a top-level of this class is to the display.
drv::TopKind top_kind(std::string_view class_name, bool owned);
// What the driver is told of a top-level, from its record now.
drv::TopDesc describe_top_locked(const Window* w);
bool describe_top(HWND hwnd, drv::TopDesc& out);  // false: no top-level of ours
// Tells the driver that w was shown or hidden. True when w is a frame just
// shown: the caller, once the lock is released, hands send_top_hints its
// tracking limits and icon.
bool show_top_locked(const Window* w);
void send_top_hints(HWND top);

bool post_input_locked(Window* w, const QMSG& m);
// Surface of a top-level, made or resized to the window's size.
const gpi::Surface& ensure_surface_locked(Window* top);
}  // namespace pm::win
