// A thread with a message queue and one window that answers WM_USER with
// its first parameter plus one: the other end of the send benchmarks.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "pm/win.h"

namespace bench {

inline constexpr const char* kAnswerClass = "BenchAnswer";

inline MRESULT EXPENTRY answer_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_USER) return MRFROMLONG(LONGFROMMP(mp1) + 1);
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A thread with a queue and one window that answers WM_USER.
class Server {
 public:
  Server() {
    thread_ = std::thread([this] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      WinRegisterClass(hab, kAnswerClass, answer_proc, 0, 0);
      HWND w = WinCreateWindow(HWND_OBJECT, kAnswerClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1,
                               nullptr, nullptr);
      {
        std::lock_guard lk(mu_);
        hwnd_ = w;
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
  ~Server() {
    WinPostQueueMsg(hmq_, WM_QUIT, nullptr, nullptr);
    thread_.join();
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  HWND hwnd() const { return hwnd_; }
  HMQ hmq() const { return hmq_; }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool ready_ = false;
  HWND hwnd_ = 0;
  HMQ hmq_ = 0;
  std::thread thread_;
};

}  // namespace bench
