// What the rest of pm (gpi, controls, drivers, the test API) may reach of
// the window manager's state. Everything here runs under the one window
// lock: functions named *_locked expect the caller to hold it, the others
// take it themselves.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "gpi/surface.h"
#include "pm/win.h"
#include "win/input.h"
#include "win/region.h"

namespace pm::win {

struct Queue;

struct WindowClass {
  std::string name;
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG cb_words = 0;
};

struct PresParam {
  ULONG id = 0;
  std::vector<BYTE> value;
};

struct Window {
  HWND hwnd = 0;
  const WindowClass* cls = nullptr;
  PFNWP proc = nullptr;
  ULONG style = 0;
  ULONG id = 0;
  HWND parent = 0;
  HWND owner = 0;
  std::vector<HWND> children;         // z-order, topmost first
  LONG x = 0, y = 0, cx = 0, cy = 0;  // relative to the parent
  std::string text;
  std::vector<uintptr_t> words;  // one slot per 4 bytes of class window words
  uintptr_t user = 0;            // QWL_USER
  std::vector<PresParam> presparams;
  Queue* queue = nullptr;  // of the owning thread; null for the desktop and object windows
  PID pid = 0;
  TID tid = 0;
  Region update;  // invalid area, window coordinates
  bool destroying = false;
  int update_disabled = 0;
  gpi::Surface surface;  // top-level windows only
};

// The one lock over windows, classes and queues.
std::mutex& lock();

// Null for stale, foreign or special handles other than HWND_DESKTOP / HWND_OBJECT.
Window* find_locked(HWND hwnd);

// Presentation parameters of a creation block (PRESPARAMS); applied before WM_CREATE.
void apply_presparam_block_locked(Window& w, const void* block);

// Where a window draws: the top-level's surface (empty when there is no
// memory for one), the window's lower-left corner in
// the top-level's coordinates, and the visible part of the window in window
// coordinates (children and overlapping siblings excluded).
struct PaintTarget {
  HWND top = 0;
  gpi::Surface surface;
  LONG top_cy = 0;
  POINTL origin{0, 0};
  Region visible;
};
bool paint_target(HWND hwnd, PaintTarget& out);

// Takes the window's update region and validates it (WinBeginPaint).
bool take_update(HWND hwnd, Region& out);

// Tells the driver that a rectangle of a window (window coordinates) was drawn.
void damage(HWND hwnd, const RECTL& rc);

// Every running timer of the process, for tools: window, id, period.
struct TimerInfo {
  HWND hwnd;
  ULONG id;
  ULONG period_ms;
};
std::vector<TimerInfo> timer_list();

}  // namespace pm::win
