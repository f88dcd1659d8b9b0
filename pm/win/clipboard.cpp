// The clipboard over the display driver. Its state sits behind the window
// lock, so a thread waiting to open it can go on answering messages sent to
// its windows, as a cross-thread WinSendMsg does.
#include "pm/clipboard.h"

#include <algorithm>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "drv/driver.h"
#include "win/state.h"

namespace pm::win {
namespace {

struct Clipboard {
  std::thread::id holder;
  int depth = 0;  // nested opens by the holder
  // What this open changed: text set, or emptied without new text.
  std::optional<std::string> staged;
  bool emptied = false;
  // The display's text, read at most once per open.
  std::optional<std::string> fetched;
  std::vector<std::condition_variable*> waiters;
};

Clipboard& clip() {
  static auto* c = new Clipboard;  // never destroyed: threads may outlive static destructors
  return *c;
}

bool valid_hab_locked(HAB hab) {
  return hab != 0 && hab < state().next_hab;
}

bool holds_locked() {
  const Clipboard& c = clip();
  return c.depth > 0 && c.holder == std::this_thread::get_id();
}

// Hands the display what this open changed, then lets the next thread in.
// The holder keeps the clipboard while the driver is called without the lock.
void release_locked(std::unique_lock<std::mutex>& lk) {
  Clipboard& c = clip();
  std::optional<std::string> push = std::move(c.staged);
  bool clear = !push && c.emptied;
  c.staged.reset();
  c.fetched.reset();
  c.emptied = false;
  if (push || clear) {
    lk.unlock();
    if (push)
      drv::current().clipboard_set(*push);
    else
      drv::current().clipboard_clear();
    lk.lock();
  }
  c.holder = std::thread::id();
  c.depth = 0;
  for (std::condition_variable* cv : c.waiters) cv->notify_all();
}

// A thread that ends holding the clipboard must not lock everyone else out.
struct ExitGuard {
  bool used = false;
  ~ExitGuard() {
    if (!used) return;
    std::unique_lock lk(lock());
    if (holds_locked()) release_locked(lk);
  }
};
thread_local ExitGuard t_exit_guard;

// The text the holder sees; null when there is none.
const std::string* text_locked(std::unique_lock<std::mutex>& lk) {
  Clipboard& c = clip();
  if (c.staged) return c.staged->empty() ? nullptr : &*c.staged;
  if (c.emptied) return nullptr;
  if (!c.fetched) {
    std::string text;
    lk.unlock();
    bool ok = drv::current().clipboard_get(text);
    lk.lock();
    if (!ok) text.clear();
    // Text cannot hold a zero; what follows one is not part of it.
    text.resize(std::min(text.size(), text.find('\0')));
    c.fetched = std::move(text);
  }
  return c.fetched->empty() ? nullptr : &*c.fetched;
}

}  // namespace
}  // namespace pm::win

using namespace pm::win;

BOOL WinOpenClipbrd(HAB hab) {
  std::unique_lock lk(lock());
  if (!valid_hab_locked(hab)) return FALSE;
  Clipboard& c = clip();
  if (holds_locked()) {
    ++c.depth;
    return TRUE;
  }
  Queue* q = current_queue_locked();
  std::condition_variable* cv = q != nullptr ? &q->cv : &thread_state().cv;
  c.waiters.push_back(cv);
  while (c.depth > 0) {
    if (q != nullptr && !q->sent.empty()) {
      process_sent_locked(lk, q);
      continue;
    }
    cv->wait(lk);
  }
  c.waiters.erase(std::find(c.waiters.begin(), c.waiters.end(), cv));
  c.holder = std::this_thread::get_id();
  c.depth = 1;
  t_exit_guard.used = true;
  return TRUE;
}

BOOL WinCloseClipbrd(HAB hab) {
  std::unique_lock lk(lock());
  if (!valid_hab_locked(hab) || !holds_locked()) return FALSE;
  Clipboard& c = clip();
  if (c.depth > 1) {
    --c.depth;
    return TRUE;
  }
  release_locked(lk);
  return TRUE;
}

BOOL WinEmptyClipbrd(HAB hab) {
  std::lock_guard lk(lock());
  if (!valid_hab_locked(hab) || !holds_locked()) return FALSE;
  Clipboard& c = clip();
  c.staged.reset();
  c.fetched.reset();
  c.emptied = true;
  return TRUE;
}

BOOL WinSetClipbrdData(HAB hab, uintptr_t ulData, ULONG fmt, ULONG rgfFmtInfo) {
  std::lock_guard lk(lock());
  if (!valid_hab_locked(hab) || !holds_locked()) return FALSE;
  if (fmt != CF_TEXT || (rgfFmtInfo & CFI_POINTER) == 0 || ulData == 0) return FALSE;
  clip().staged.emplace(reinterpret_cast<const char*>(ulData));
  return TRUE;
}

uintptr_t WinQueryClipbrdData(HAB hab, ULONG fmt) {
  std::unique_lock lk(lock());
  if (!valid_hab_locked(hab) || !holds_locked() || fmt != CF_TEXT) return 0;
  const std::string* text = text_locked(lk);
  return text != nullptr ? reinterpret_cast<uintptr_t>(text->c_str()) : 0;
}

BOOL WinQueryClipbrdFmtInfo(HAB hab, ULONG fmt, PULONG prgfFmtInfo) {
  std::unique_lock lk(lock());
  if (!valid_hab_locked(hab) || !holds_locked() || fmt != CF_TEXT) return FALSE;
  if (text_locked(lk) == nullptr) return FALSE;
  if (prgfFmtInfo != nullptr) *prgfFmtInfo = CFI_POINTER;
  return TRUE;
}
