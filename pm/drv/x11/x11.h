// The X11 display driver.
//
// Threads: the driver opens its own connection and only the X thread ever
// touches it. Other threads hand it work through a command queue and an
// eventfd (post), or wait for an answer with a time-out (ask). What X tells
// us for pm/win (input, moves by the window manager, closes, drops) goes to
// a second thread, the input thread, which owns no windows and holds no
// driver lock, so it may block in WinSendMsg while the X thread keeps
// serving the display. Painted pixels are copied into a shadow of each
// top-level window by the painting thread; the X thread uploads the damaged
// parts in batches and repaints exposures from the same shadow.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <bitset>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "drv/driver.h"
#include "drv/x11/text.h"

namespace pm::drv::x11 {

struct Atoms {
  Atom WM_PROTOCOLS, WM_DELETE_WINDOW, WM_STATE, WM_CHANGE_STATE, UTF8_STRING, COMPOUND_TEXT,
      TARGETS, TIMESTAMP, TEXT, INCR, MULTIPLE, CLIPBOARD, NET_WM_NAME, NET_WM_PID, NET_WM_ICON,
      NET_WM_WINDOW_TYPE, NET_WM_WINDOW_TYPE_NORMAL, NET_WM_WINDOW_TYPE_DIALOG,
      NET_WM_WINDOW_TYPE_POPUP_MENU, NET_WM_MOVERESIZE, NET_ACTIVE_WINDOW, NET_SUPPORTED,
      NET_SUPPORTING_WM_CHECK, MOTIF_WM_HINTS, XdndAware, XdndEnter, XdndPosition, XdndStatus,
      XdndLeave, XdndDrop, XdndFinished, XdndSelection, XdndTypeList, XdndActionCopy, text_uri_list,
      PM_CLIENT_CLASS, PM_CLIP, PM_DROP, PM_TIMESTAMP, MANAGER, XSETTINGS_SETTINGS;
  void intern(Display* dpy);
};

// An X rectangle in root coordinates (y down).
struct Geom {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Geom&) const = default;
};

// A client-side image of a top-level window for uploads.
struct Image {
  XImage* xi = nullptr;
  XShmSegmentInfo shm{};
  bool shared = false;
  int w = 0, h = 0;
};

// X thread only.
struct Top {
  HWND hwnd = 0;
  ::Window xid = 0;
  ::Window parent = 0;  // the root, or a window manager's frame
  TopKind kind = TopKind::other;
  RECTL pm{};  // where pm/win has it
  Geom x{};    // where the X window is, as far as we know
  // Geometries the window manager gave the window, each while its report
  // to pm/win is on its way; the place_top that answers one is no request
  // to move.
  struct Echo {
    Geom g;
    unsigned long id = 0;
  };
  std::deque<Echo> echoes;
  unsigned long last_echo = 0;
  // What the ConfigureNotify of each of our own moves and restacks will
  // say, oldest first: those report nothing new, however late they come.
  struct Request {
    Geom g;
    unsigned long n = 0;
  };
  std::deque<Request> requested;
  unsigned long last_request = 0;
  // While it runs, the window manager answers our requests up to number
  // `settle_upto` its own way, and pm/win waits to hear where that ends.
  int settle = 0;
  unsigned long settle_upto = 0;
  bool want_mapped = false;
  bool viewable = false;
  bool announced = false;  // class, type and hints written before the first map
  bool iconic = false;
  std::string client_class;
  HWND owner_top = 0;
  SIZEL min{0, 0}, max{0, 0};
  Image image;
  XIC ic = nullptr;  // the input method's context, none without one
};

// The painting thread's copy of a top-level's surface, and what of it the
// display has yet to see (shadow coordinates, y down).
struct Shadow {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool dirty = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  void add_damage(int ax0, int ay0, int ax1, int ay1);
};

class X11Driver final : public Driver {
 public:
  // nullptr when no display can be opened.
  static X11Driver* open();
  ~X11Driver() override;

  const char* name() const override { return "x11"; }
  SIZEL screen_size() override { return screen_; }
  void create_top(HWND hwnd, const TopDesc& desc, const RECTL& screen_rect) override;
  void destroy_top(HWND hwnd) override;
  void place_top(HWND hwnd, const RECTL& screen_rect) override;
  void show_top(HWND hwnd, const TopDesc& desc) override;
  void restack_top(HWND hwnd, HWND above) override;
  void activate_top(HWND hwnd) override;
  void present(HWND hwnd, const Pixels& picture, const RECTL& rc) override;
  void set_title(HWND hwnd, const std::string& title) override;
  void set_pointer(const PointerImage& ptr) override;
  void beep(ULONG freq, ULONG ms) override;
  void clipboard_set(const std::string& text) override;
  void clipboard_clear() override;
  bool clipboard_get(std::string& text) override;
  void grab(HWND hwnd) override;
  void ungrab() override;
  bool begin_move_resize(HWND top, int edges, POINTL screen) override;
  void set_client_class(HWND top, const std::string& cls) override;
  void set_icon(HWND top, const PointerImage& icon) override;
  void set_size_hints(HWND top, SIZEL min, SIZEL max) override;
  void set_minimized(HWND top, bool minimized) override;
  std::vector<ForeignTop> foreign_tops() override;
  bool foreign_activate(uint64_t id) override;
  bool foreign_close(uint64_t id) override;
  bool foreign_show(uint64_t id) override;
  LONG double_click_ms() override { return dbl_ms_.load(std::memory_order_relaxed); }
  LONG double_click_distance() override { return dbl_distance_.load(std::memory_order_relaxed); }

 private:
  explicit X11Driver(Display* dpy);

  // ---- Any thread.
  void post(std::function<void()> fn);  // runs on the X thread, in order
  // Starts `start` on the X thread and waits (real time) for the answer it
  // hands to its reply function; nullopt on time-out.
  template <class T>
  std::optional<T> ask(std::function<void(std::function<void(T)>)> start,
                       std::chrono::milliseconds wait);
  void to_pm(std::function<void()> fn);  // runs on the input thread, in order

  // ---- X thread: x11_driver.cpp
  void x_loop();
  void run_commands();
  int add_timer(std::chrono::milliseconds after, std::function<void()> fn);
  void cancel_timer(int id);
  int next_timer_ms();
  void run_timers();
  void in_loop();

  // ---- X thread: x11_window.cpp
  void x_create(HWND hwnd, TopKind kind, RECTL r);
  void x_destroy(HWND hwnd);
  void x_place(HWND hwnd, RECTL r);
  void x_show(HWND hwnd, const TopDesc& desc);
  void x_announce(Top& t, const TopDesc& desc);
  void x_activate(HWND hwnd);
  void x_focus(Top& t);
  void x_write_size_hints(Top& t);
  void expect_configure(Top& t, const Geom& g);
  void x_set_title(HWND hwnd, const std::string& title);
  // Text of a property or selection of type STRING, UTF8_STRING or COMPOUND_TEXT.
  std::string text_from(Atom type, std::string data) const;
  void x_set_icon(HWND hwnd, const PointerImage& icon);
  void x_grab_now();
  void x_check_wm();
  void x_open_im();
  // The input method's server went away; its contexts went with it.
  void x_im_gone();
  // The input context of a new top-level; the events its input method
  // wants besides ours.
  long x_create_ic(Top& t);
  // The characters a key event types, UTF-8.
  std::string typed_text(XKeyEvent& ev, bool press, Top& t, KeySym& sym);
  Top* top_of(HWND hwnd);
  Top* top_of_xid(::Window xid);
  Geom geom_of(const RECTL& r) const;
  RECTL rect_of(const Geom& g) const;
  POINTL pm_point(const Top& t, int x, int y) const;
  ::Window xid_of(HWND hwnd);

  // ---- X thread: x11_events.cpp
  void handle(XEvent& ev);
  void on_button(const XButtonEvent& ev, bool press);
  void on_motion(XMotionEvent ev);
  void on_key(XKeyEvent& ev, bool press);
  void on_configure(const XConfigureEvent& ev);
  // Tells pm/win the window is at `g` now.
  void report_geometry(Top& t, const Geom& g);
  // pm/win has dealt with report `id`, and its place_top, if any, is in.
  void x_report_taken(HWND hwnd, unsigned long id);
  void x_settled(HWND hwnd);
  void on_map(const XMapEvent& ev);
  void on_unmap(const XUnmapEvent& ev);
  void on_focus(const XFocusChangeEvent& ev);
  void check_focus_left();
  void on_property(const XPropertyEvent& ev);
  void on_client_message(const XClientMessageEvent& ev);
  void on_expose(const XExposeEvent& ev);

  // ---- X thread: x11_present.cpp
  void flush_presents();
  bool ensure_image(Top& t, int w, int h);
  void free_image(Image& img);

  // ---- X thread: x11_cursor.cpp
  Cursor cursor_for(const PointerImage& ptr);
  void x_set_pointer(const PointerImage& ptr);
  void x_beep(ULONG freq, ULONG ms);

  // ---- X thread: x11_selection.cpp
  using FetchDone = std::function<void(bool ok, Atom type, std::string data)>;
  void fetch(Atom selection, Atom target, Atom property, Time time, FetchDone done);
  void fetch_finish(size_t i, bool ok);
  // A timer that gives up the fetch into `property` when its owner goes quiet.
  int fetch_deadline(Atom property);
  void on_selection_notify(const XSelectionEvent& ev);
  void on_selection_request(const XSelectionRequestEvent& ev);
  void on_selection_clear(const XSelectionClearEvent& ev);
  bool on_fetch_property(const XPropertyEvent& ev);
  void x_clipboard_set(std::string text);
  void x_clipboard_clear();
  void x_clipboard_get(std::function<void(std::optional<std::string>)> reply);
  void x_own_clipboard(Time t);
  void clip_start();
  void clip_answer(std::optional<std::string> text);

  // ---- X thread: x11_xdnd.cpp
  void xdnd_message(Top& t, const XClientMessageEvent& ev);
  void restart_drag_state();  // answers still on their way for the old drag are dropped
  void xdnd_ask_pm();
  void xdnd_drop();
  void xdnd_status(bool accept);
  void xdnd_finish(bool accepted);
  void xdnd_reset(bool leave);  // leave: tell the window asked last that the drag left

  // ---- X thread: x11_settings.cpp
  void x_watch_settings();  // finds the settings manager (again) and reads its settings
  void x_read_settings();

  // ---- X thread: x11_foreign.cpp
  std::vector<ForeignTop> x_foreign_tops();
  bool x_exists(::Window w);
  bool x_foreign_activate(::Window w);
  bool x_foreign_close(::Window w);
  bool x_foreign_show(::Window w);

  // ---- Shared state, each under its own lock.
  std::mutex q_mu_;
  std::vector<std::function<void()>> q_;
  bool quit_ = false;
  int wake_fd_ = -1;

  std::mutex in_mu_;
  std::condition_variable in_cv_;
  std::deque<std::function<void()>> in_q_;
  bool in_quit_ = false;

  std::mutex px_mu_;
  std::unordered_map<HWND, Shadow> shadows_;
  bool flush_posted_ = false;

  std::atomic<bool> wm_moveresize_{false};
  std::atomic<bool> wm_present_{false};
  std::atomic<LONG> dbl_ms_{0}, dbl_distance_{0};
  SIZEL screen_{0, 0};

  // ---- X thread state.
  Display* dpy_ = nullptr;
  int screen_no_ = 0;
  ::Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  Atoms a_{};
  bool shm_ok_ = false;
  ::Window hidden_ = 0;  // owns the clipboard, receives selections
  std::string program_;  // WM_CLASS instance when no client class is set
  std::string hostname_;
  std::unordered_map<HWND, Top> tops_;
  std::unordered_map<::Window, HWND> by_xid_;
  std::map<HWND, std::string> titles_;  // set before or after the window exists
  bool wm_active_window_ = false;
  Atom xsettings_selection_ = None;  // the settings manager's, for our screen
  ::Window settings_owner_ = None;

  struct Timer {
    int id;
    std::chrono::steady_clock::time_point due;
    std::function<void()> fn;
  };
  std::vector<Timer> timers_;
  int next_timer_ = 1;

  // Input bookkeeping.
  XIM im_ = nullptr;  // typed characters, dead keys and compose
  std::bitset<256> keys_down_;
  int lone_key_ = 0;          // keycode of a modifier pressed alone so far, else 0
  unsigned button_down_ = 0;  // X button of the last press still held
  Time last_time_ = CurrentTime;
  ::Window moveresize_ = 0;            // handed to the window manager, until our own release
  std::deque<::Window> focus_echoes_;  // focus we asked for and have yet to see
  ::Window pending_focus_ = 0;         // to focus once it maps
  int focus_check_ = 0;                // timer looking where a focus that left us went

  // Pointer.
  PointerImage pointer_{};
  Cursor cursor_ = None;
  std::map<LONG, Cursor> system_cursors_;
  std::map<std::vector<uint32_t>, Cursor> image_cursors_;  // key: w, h, hot, pixels

  // Grab for popup menus.
  ::Window grab_ = 0;
  bool grabbed_ = false;
  int grab_tries_ = 0;

  // Clipboard.
  std::string clip_text_;  // the system code page, as the program set it
  bool clip_owned_ = false;
  bool clip_pending_ = false;   // waiting for a time stamp to claim it with
  bool clip_clearing_ = false;  // ...to give it up with, whoever owns it
  Time clip_time_ = CurrentTime;
  struct Fetch {
    Atom selection, target, property;
    FetchDone done;
    bool incr = false;
    Atom type = None;
    std::string data;
    int timer = 0;
  };
  std::vector<Fetch> fetches_;
  std::deque<std::function<void(std::optional<std::string>)>> clip_waiting_;

  // The drag over us, if any.
  struct PmDrag;  // pm/win's side of it (x11_xdnd.cpp)
  struct Xdnd {
    bool active = false;
    ::Window source = 0;
    HWND top = 0;
    ::Window target_xid = 0;
    int version = 0;
    bool has_uris = false;
    enum class Data { none, pending, ready, failed } data = Data::none;
    POINTL pos{0, 0};        // PM screen
    bool asking = false;     // pm/win has the latest position to judge
    bool ask_again = false;  // another position came meanwhile
    bool accepted = false;
    bool drop_waiting = false;  // dropped while an answer was outstanding
    int generation = 0;
    std::shared_ptr<PmDrag> pm;
  } dnd_;

  std::thread x_thread_;
  std::thread in_thread_;
};

// A line on stderr when PM_X11_DEBUG is set.
void debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Catching the error of a request: trap_errors before it, trapped_error
// after it (both wait for the server).
void trap_errors(Display* dpy);
int trapped_error(Display* dpy);

// A window property, whole; format-32 items are longs, as Xlib hands them out.
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  std::string data;
  std::vector<long> longs() const;
};
std::optional<Property> read_property(Display* dpy, ::Window w, Atom prop, bool del = false);

}  // namespace pm::drv::x11
