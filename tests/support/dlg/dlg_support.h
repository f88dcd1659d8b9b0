// Helpers of the dialog and message box tests: resources registered at run
// time (template texts, and the files of this folder), and a script thread
// that works a modal dialog while the test thread sits in its loop.
#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pm/test.h"
#include "pm/win.h"
#include "win/resource.h"

namespace dlgtest {

// Registers data as resource (type, id) for the rest of the run; a later
// registration of the same resource wins.
inline void add_resource(ULONG type, ULONG id, std::string data) {
  static std::mutex mu;
  static std::deque<std::string> texts;
  static std::deque<pm::res::Resource> entries;
  std::lock_guard lk(mu);
  texts.push_back(std::move(data));
  const std::string& t = texts.back();
  entries.push_back(
      pm::res::Resource{type, id, reinterpret_cast<const uint8_t*>(t.c_str()), t.size(), 0, 0});
  pm::res::register_table(&entries.back(), 1);
}

// A file of this folder.
inline std::string support_file(const char* name) {
  std::filesystem::path p = std::filesystem::path(__FILE__).parent_path() / name;
  std::ifstream in(p, std::ios::binary);
  EXPECT_TRUE(in.good()) << p;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Long enough for a slow machine; platform milliseconds run scaled in tests.
inline bool idle() {
  return PmTestWaitIdle(400000) != FALSE;
}

// A visible top-level frame with this title, 0 when none.
inline HWND find_frame(const std::string& title) {
  for (HWND h : PmTestTopLevels()) {
    PMTESTWINDOW w;
    if (PmTestQueryWindow(h, &w) && w.className == "#1" && w.visible && w.text == title) return h;
  }
  return 0;
}

// Waits (in real time) for the frame to show and the process to settle.
inline HWND wait_for_frame(const std::string& title) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (HWND h = find_frame(title)) {
      idle();
      return h;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ADD_FAILURE() << "no window titled \"" << title << "\" appeared";
  return 0;
}

inline void click(HWND hwnd) {
  RECTL r;
  WinQueryWindowRect(hwnd, &r);
  EXPECT_TRUE(PmTestClick(hwnd, r.xRight / 2, r.yTop / 2, 1, FALSE));
}

inline void key(USHORT vk, USHORT ch = 0, ULONG fs = 0) {
  PmTestKey(vk, ch, fs);
  idle();
}

// Runs body on a thread without a message queue while the test thread is
// in a modal loop; the body's last action should end that loop. Should the
// loop still run a while after the body, it is ended with WM_QUIT, so a
// broken dialog fails the test instead of hanging it.
class Script {
 public:
  Script(HMQ loop, std::function<void()> body)
      : loop_(loop), thread_([this, body = std::move(body)] {
          body();
          rescue();
          finished_ = true;
        }) {}
  Script(const Script&) = delete;
  Script& operator=(const Script&) = delete;
  ~Script() { join(); }

  // Called by the test thread once its modal call has returned. The body's
  // last idle wait needs this thread's queue read, so it is read meanwhile.
  void join() {
    returned_ = true;
    HAB hab = WinQueryAnchorBlock(HWND_DESKTOP);
    while (!finished_) {
      QMSG q;
      while (WinPeekMsg(hab, &q, 0, 0, 0, PM_REMOVE))
        if (q.msg != WM_QUIT) WinDispatchMsg(hab, &q);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (thread_.joinable()) thread_.join();
  }

 private:
  void rescue() {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!returned_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (returned_) return;
    ADD_FAILURE() << "the modal loop did not end";
    WinPostQueueMsg(loop_, WM_QUIT, nullptr, nullptr);
  }

  HMQ loop_;
  std::atomic<bool> returned_{false};
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace dlgtest
