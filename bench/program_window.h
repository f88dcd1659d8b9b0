// The program's own main window on a UI thread of its own, as start-up makes
// it, with a plain window beside it that answers sends: what the playlist
// benchmarks measure loads and scans against.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "answer_server.h"
#include "app/ids.h"
#include "app/main_window.h"
#include "app/state.h"
#include "controls/controls.h"
#include "playlist/playlist_files.h"
#include "pm/ctl_frame.h"
#include "pm/win.h"

namespace bench {

// The main window as start-up makes it, on the calling thread (hidden).
inline void MakeMainWindow(HAB hab, HMQ hmq) {
  g_app.hab = hab;
  g_app.hmq = hmq;
  g_app.menu_height = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  g_app.screen_width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  g_app.screen_height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  WinRegisterClass(hab, kMainClass, MainWindowProc, CS_SIZEREDRAW | CS_SAVEBITS, 0);
  RegisterControls(hab);
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_ICON;
  g_app.frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kMainClass, nullptr, 0, NULLHANDLE,
                                   kProgramIconId, &g_app.client);
}

class ProgramWindow {
 public:
  ProgramWindow() : ui_([this] { Run(); }) {
    while (!ready_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ProgramWindow() {
    WinPostQueueMsg(queue_, WM_QUIT, nullptr, nullptr);
    ui_.join();
  }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  bool ok() const { return g_app.frame != NULLHANDLE && answer_ != NULLHANDLE; }

  // Seconds per send of `count` back-to-back sends from a thread with a
  // queue, as the read file thread is.
  double StreamedSend(int count) const {
    double seconds = 0;
    std::thread sender([&] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < count; ++i) WinSendMsg(answer_, WM_USER, MPFROMLONG(i), nullptr);
      seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / count;
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    sender.join();
    return seconds;
  }

 private:
  void Run() {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    MakeMainWindow(hab, hmq);
    // The answering window lives on the program's own thread, which the
    // loads' sends go to.
    WinRegisterClass(hab, kAnswerClass, answer_proc, 0, 0);
    WinSetWindowPos(g_app.frame, HWND_TOP, 100, 100, 320, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    answer_ = WinCreateWindow(HWND_OBJECT, kAnswerClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr,
                              nullptr);
    queue_ = hmq;
    ready_ = true;
    QMSG q;
    while (WinGetMsg(hab, &q, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &q);
    WinDestroyWindow(g_app.frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  }

  HWND answer_ = NULLHANDLE;
  HMQ queue_ = NULLHANDLE;
  std::atomic<bool> ready_{false};
  std::thread ui_;  // last: it starts once the rest is made
};

inline std::string DosOf(const std::string& native) {
  std::string dos = "C:" + native;
  std::replace(dos.begin(), dos.end(), '/', '\\');
  return dos;
}

// Seconds from the start of a load to its last step.
inline double LoadOnce(const std::string& list) {
  const auto start = std::chrono::steady_clock::now();
  if (!StartupLoad(list.c_str())) return -1;
  while (PlaylistLoadRunning()) std::this_thread::sleep_for(std::chrono::microseconds(20));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace bench
