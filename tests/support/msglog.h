// A recorder of the messages windows receive, compared against tables of
// expected sequences. Window procedures of the tests call record(); a test
// then checks log.matches({...}) for the messages it cares about.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/win.h"

namespace pmtest {

struct Logged {
  HWND hwnd;
  ULONG msg;
  ULONG mp1;
  ULONG mp2;
};

// Flags of an expected entry: which parameters must match, and whether the
// entry may be missing.
inline constexpr unsigned kMp1 = 1;
inline constexpr unsigned kMp2 = 2;
inline constexpr unsigned kOptional = 4;

struct Expected {
  HWND hwnd;
  ULONG msg;
  unsigned flags = 0;
  ULONG mp1 = 0;
  ULONG mp2 = 0;
};

inline std::string msg_name(ULONG msg) {
  static const struct {
    ULONG msg;
    const char* name;
  } names[] = {
      {WM_CREATE, "WM_CREATE"},
      {WM_DESTROY, "WM_DESTROY"},
      {WM_ENABLE, "WM_ENABLE"},
      {WM_SHOW, "WM_SHOW"},
      {WM_MOVE, "WM_MOVE"},
      {WM_SIZE, "WM_SIZE"},
      {WM_ADJUSTWINDOWPOS, "WM_ADJUSTWINDOWPOS"},
      {WM_SETWINDOWPARAMS, "WM_SETWINDOWPARAMS"},
      {WM_QUERYWINDOWPARAMS, "WM_QUERYWINDOWPARAMS"},
      {WM_HITTEST, "WM_HITTEST"},
      {WM_ACTIVATE, "WM_ACTIVATE"},
      {WM_SETFOCUS, "WM_SETFOCUS"},
      {WM_PAINT, "WM_PAINT"},
      {WM_TIMER, "WM_TIMER"},
      {WM_CLOSE, "WM_CLOSE"},
      {WM_QUIT, "WM_QUIT"},
      {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
      {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
      {WM_BUTTON1DOWN, "WM_BUTTON1DOWN"},
      {WM_BUTTON1UP, "WM_BUTTON1UP"},
      {WM_BUTTON1DBLCLK, "WM_BUTTON1DBLCLK"},
      {WM_BUTTON2DOWN, "WM_BUTTON2DOWN"},
      {WM_BUTTON2UP, "WM_BUTTON2UP"},
      {WM_BUTTON2DBLCLK, "WM_BUTTON2DBLCLK"},
      {WM_BUTTON3DOWN, "WM_BUTTON3DOWN"},
      {WM_BUTTON3UP, "WM_BUTTON3UP"},
      {WM_CHAR, "WM_CHAR"},
      {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
      {WM_BEGINDRAG, "WM_BEGINDRAG"},
      {WM_ENDDRAG, "WM_ENDDRAG"},
  };
  for (const auto& n : names) {
    if (n.msg == msg) return n.name;
  }
  char buf[32];
  if (msg >= WM_USER) {
    std::snprintf(buf, sizeof buf, "WM_USER+%u", static_cast<unsigned>(msg - WM_USER));
  } else {
    std::snprintf(buf, sizeof buf, "0x%04x", static_cast<unsigned>(msg));
  }
  return buf;
}

class MsgLog {
 public:
  // Starts a new log that records only these messages (empty: all).
  void watch(std::initializer_list<ULONG> msgs) {
    std::lock_guard lk(mu_);
    watched_ = msgs;
    log_.clear();
  }

  void record(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::lock_guard lk(mu_);
    if (!watched_.empty() && watched_.count(msg) == 0) return;
    log_.push_back(Logged{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2)});
  }

  void clear() {
    std::lock_guard lk(mu_);
    log_.clear();
  }

  std::vector<Logged> entries() const {
    std::lock_guard lk(mu_);
    return log_;
  }

  size_t count(HWND hwnd, ULONG msg) const {
    std::lock_guard lk(mu_);
    return static_cast<size_t>(std::count_if(
        log_.begin(), log_.end(), [&](const Logged& l) { return l.hwnd == hwnd && l.msg == msg; }));
  }

  // The recorded sequence equals want, where optional entries may be absent.
  ::testing::AssertionResult matches(const std::vector<Expected>& want) const;

  static std::string hex(ULONG v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(v));
    return buf;
  }

  static bool same(const Expected& e, const Logged& l) {
    if (e.hwnd != l.hwnd || e.msg != l.msg) return false;
    if ((e.flags & kMp1) != 0 && e.mp1 != l.mp1) return false;
    if ((e.flags & kMp2) != 0 && e.mp2 != l.mp2) return false;
    return true;
  }

  static std::string describe(const std::vector<Expected>& v) {
    std::string s;
    for (const Expected& e : v) {
      s += "\n  " + hex(e.hwnd) + " " + msg_name(e.msg);
      if ((e.flags & kMp1) != 0) s += " mp1=" + hex(e.mp1);
      if ((e.flags & kMp2) != 0) s += " mp2=" + hex(e.mp2);
      if ((e.flags & kOptional) != 0) s += " (optional)";
    }
    return s;
  }

  static std::string describe(const std::vector<Logged>& v) {
    std::string s;
    for (const Logged& l : v) {
      s += "\n  " + hex(l.hwnd) + " " + msg_name(l.msg) + " mp1=" + hex(l.mp1) +
           " mp2=" + hex(l.mp2);
    }
    return s;
  }

 private:
  mutable std::mutex mu_;
  std::set<ULONG> watched_;
  std::vector<Logged> log_;
};

// got equals want, where optional entries of want may be absent.
inline bool sequence_fits(const std::vector<Logged>& got, size_t j,
                          const std::vector<Expected>& want, size_t i) {
  if (i == want.size()) return j == got.size();
  bool here = j < got.size() && MsgLog::same(want[i], got[j]);
  if ((want[i].flags & kOptional) != 0 && sequence_fits(got, j, want, i + 1)) return true;
  return here && sequence_fits(got, j + 1, want, i + 1);
}

inline ::testing::AssertionResult match_sequence(const std::vector<Logged>& got,
                                                 const std::vector<Expected>& want) {
  if (sequence_fits(got, 0, want, 0)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "\nexpected: " << MsgLog::describe(want) << "\nreceived: " << MsgLog::describe(got);
}

inline ::testing::AssertionResult MsgLog::matches(const std::vector<Expected>& want) const {
  return match_sequence(entries(), want);
}

// ---- A logging window class and a fixture around it ------------------------

// Scaled platform time keeps timer tests short; fixed before the first
// WinInitialize of the process.
inline const bool g_test_env = [] {
  setenv("PM_TIME_SCALE", "0.05", 1);
  setenv("PM_DRIVER", "null", 1);
  return true;
}();

// What a window does beyond logging: true when it handled the message and
// set *result; false lets WinDefWindowProc have it.
using Handler = std::function<bool(HWND, ULONG, MPARAM, MPARAM, MRESULT*)>;

inline MsgLog& msglog() {
  static MsgLog l;
  return l;
}

inline std::mutex& handlers_mu() {
  static std::mutex m;
  return m;
}
inline std::map<HWND, Handler>& handlers() {
  static std::map<HWND, Handler> h;
  return h;
}

inline void set_handler(HWND hwnd, Handler h) {
  std::lock_guard lk(handlers_mu());
  handlers()[hwnd] = std::move(h);
}

inline Handler handler_of(HWND hwnd) {
  std::lock_guard lk(handlers_mu());
  auto it = handlers().find(hwnd);
  return it == handlers().end() ? Handler() : it->second;
}

// The class procedure: logs, then asks the window's handler. A Handler passed
// as creation data becomes the window's handler before WM_CREATE is handled.
inline MRESULT EXPENTRY logging_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  msglog().record(hwnd, msg, mp1, mp2);
  if (msg == WM_CREATE && mp1 != nullptr) set_handler(hwnd, *static_cast<const Handler*>(mp1));
  Handler h = handler_of(hwnd);
  MRESULT r = nullptr;
  if (h && h(hwnd, msg, mp1, mp2, &r)) return r;
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

inline constexpr const char* kLogClass = "PmTestLog";
inline constexpr ULONG kLogWords = 8;  // two window words

// Creates a window of the logging class on the calling thread.
inline HWND make_window(HWND parent, LONG x, LONG y, LONG cx, LONG cy, ULONG style = WS_VISIBLE,
                        ULONG id = 0, HWND behind = HWND_TOP, const Handler* h = nullptr) {
  return WinCreateWindow(parent, kLogClass, "", style, x, y, cx, cy, 0, behind, id,
                         const_cast<Handler*>(h), nullptr);
}

// Reads and dispatches everything the calling thread's queue holds; returns
// what was read, in order.
inline std::vector<Logged> pump(HAB hab) {
  std::vector<Logged> read;
  QMSG q;
  while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE)) {
    read.push_back(Logged{q.hwnd, q.msg, LONGFROMMP(q.mp1), LONGFROMMP(q.mp2)});
    if (q.msg != WM_QUIT) WinDispatchMsg(hab, &q);
  }
  return read;
}

// Pumps the calling thread's queue until `done()` holds or `limit` (real
// time) has passed; returns done(). For a thread that waits on another one
// that may still send to its windows.
template <typename F>
bool pump_until(HAB hab, F done, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < until) {
    pump(hab);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

// Each test gets a fresh queue on the test thread and an empty log;
// destroying the queue afterwards takes the test's windows with it.
class WinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_test_env);
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, kLogClass, logging_proc, 0, kLogWords));
    msglog().watch({});
    msglog().clear();
  }

  void TearDown() override {
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    std::lock_guard lk(handlers_mu());
    handlers().clear();
  }

  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

// A thread with its own queue running a message loop, for cross-thread
// cases. setup runs on the thread before the loop (creating its windows);
// the loop ends at WM_QUIT, and the queue is destroyed with the thread.
class UiThread {
 public:
  explicit UiThread(std::function<void(HAB)> setup) {
    thread_ = std::thread([this, setup = std::move(setup)] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      setup(hab);
      {
        std::lock_guard lk(mu_);
        hab_ = hab;
        hmq_ = hmq;
        ready_ = true;
      }
      cv_.notify_all();
      QMSG q;
      while (WinGetMsg(hab, &q, 0, 0, 0)) WinDispatchMsg(hab, &q);
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    std::unique_lock lk(mu_);
    cv_.wait(lk, [this] { return ready_; });
  }

  ~UiThread() { stop(); }

  HMQ hmq() const { return hmq_; }

  void stop() {
    if (!thread_.joinable()) return;
    WinPostQueueMsg(hmq_, WM_QUIT, nullptr, nullptr);
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  std::thread thread_;
};

}  // namespace pmtest
