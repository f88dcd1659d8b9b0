// The display driver interface. pm/win speaks to the display only through
// this table of operations; drv/null and drv/x11 implement it. Coordinates
// are PM screen coordinates (origin lower left, y up). The pictures of
// top-level windows belong to pm/win; a driver is lent their pixels to copy.
//
// A driver keeps its own record of each top-level, made of what it is told
// here (a TopDesc, places, titles, hints); it never reads pm/win's window
// records and never takes the window lock. pm/win calls create_top,
// destroy_top, place_top, show_top, restack_top, activate_top,
// set_minimized and set_client_class with that lock held, so no operation
// may block on pm/win or call into it. What the display reports (input,
// moves by a window manager, closes) a driver hands to pm/win from a thread
// of its own that owns no windows and holds none of the driver's locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pm/os2def.h"

namespace pm::drv {

enum class TopKind { frame, dialog, popup_menu, other };

// What pm/win tells a driver about a top-level window, when it is made and
// each time it is shown or hidden. pm/win alone decides the kind.
struct TopDesc {
  TopKind kind = TopKind::other;
  std::string title;         // the window text, system code page
  std::string client_class;  // of a frame's client window; empty for none
  HWND owner_top = 0;        // the top-level its owner belongs to, 0 for none
  bool visible = false;
};

// A pointer image: premultiplied ARGB pixels, top row first, or a system pointer.
struct PointerImage {
  LONG system = 0;  // SPTR_* when this is a system pointer, else 0
  int width = 0, height = 0;
  int hot_x = 0, hot_y = 0;  // from the top left corner
  std::vector<uint32_t> argb;
};

// A top-level's picture for the length of one present: premultiplied ARGB32,
// top row first, rows `stride` bytes apart.
struct Pixels {
  const unsigned char* data = nullptr;
  int width = 0, height = 0;
  int stride = 0;
};

class Driver {
 public:
  virtual ~Driver() = default;
  virtual const char* name() const = 0;

  // Screen size in pixels.
  virtual SIZEL screen_size() = 0;

  // Top-level windows.
  virtual void create_top(HWND hwnd, const TopDesc& desc, const RECTL& screen_rect) = 0;
  virtual void destroy_top(HWND hwnd) = 0;
  virtual void place_top(HWND hwnd, const RECTL& screen_rect) = 0;
  // Shows or hides it as desc.visible says; a driver that names a window's
  // kind to others does so at the first show, when its owner is known.
  virtual void show_top(HWND hwnd, const TopDesc& desc) = 0;
  // Stack hwnd directly below `above` (0: on top of every window of ours).
  virtual void restack_top(HWND hwnd, HWND above) = 0;
  virtual void activate_top(HWND hwnd) = 0;
  // Copy `rc` (window coordinates, PM orientation) of the picture to the
  // screen; the pixels are only valid during the call.
  virtual void present(HWND hwnd, const Pixels& picture, const RECTL& rc) = 0;

  // Texts here are the system code page: UTF-8, with any stray bytes a
  // program's text may hold; a driver shows those as Windows-1252.
  virtual void set_title(HWND hwnd, const std::string& title) = 0;
  virtual void set_pointer(const PointerImage& ptr) = 0;
  virtual void beep(ULONG freq, ULONG ms) = 0;

  // Clipboard text; what clipboard_set gave comes back byte for byte.
  virtual void clipboard_set(const std::string& text) = 0;
  virtual bool clipboard_get(std::string& text) = 0;
  // Nobody's text is on the clipboard afterwards, other programs' included.
  virtual void clipboard_clear() = 0;

  // Pointer and keyboard grab for popup menus and drop-down lists.
  virtual void grab(HWND hwnd) = 0;
  virtual void ungrab() = 0;

  // ---- Window manager cooperation; the defaults suit a display without one.

  // Hands a move (edges 0 or kMoveAll) or a resize by the TF_* edges that a
  // button press at `screen` started to the window manager. False: nobody
  // will move the window, so the frame tracks the pointer itself.
  static constexpr int kMoveAll = 0xF;
  virtual bool begin_move_resize(HWND top, int edges, POINTL screen) {
    (void)top, (void)edges, (void)screen;
    return false;
  }
  // The class name of a frame's client, published for other processes.
  virtual void set_client_class(HWND top, const std::string& cls) { (void)top, (void)cls; }
  virtual void set_icon(HWND top, const PointerImage& icon) { (void)top, (void)icon; }
  // Tracking limits from WM_QUERYTRACKINFO; a zero size means no limit.
  // pm/win asks a frame for them and its icon each time it shows it.
  virtual void set_size_hints(HWND top, SIZEL min, SIZEL max) { (void)top, (void)min, (void)max; }
  virtual void set_minimized(HWND top, bool minimized) { (void)top, (void)minimized; }
  // The desktop's double-click interval (ms) and distance (pixels); 0 leaves
  // the platform's own. Called for every mouse event: must be cheap.
  virtual LONG double_click_ms() { return 0; }
  virtual LONG double_click_distance() { return 0; }

  // ---- Other processes' frames.
  struct ForeignTop {
    uint64_t id = 0;  // the driver's handle for it (an X window id)
    PID pid = 0;
    std::string client_class;
    std::string title;  // system code page
    RECTL rect{};       // screen
    bool visible = false;
  };
  // Top-level windows of other processes that carry a client class, topmost first.
  virtual std::vector<ForeignTop> foreign_tops() { return {}; }
  // Each false when the window is gone; a display without other programs
  // never has one.
  virtual bool foreign_activate(uint64_t) { return false; }
  virtual bool foreign_close(uint64_t) { return false; }  // as WM_CLOSE
  virtual bool foreign_show(uint64_t) { return false; }   // map and raise
};

// The driver chosen at the first WinInitialize: PM_DRIVER=null|x11, else x11
// when DISPLAY is set, else null.
Driver& current();

// Drivers available in this build; each call returns a new driver owned by
// the caller (current() keeps its own).
Driver* make_null_driver();
Driver* make_x11_driver();  // nullptr when no display could be opened

}  // namespace pm::drv
