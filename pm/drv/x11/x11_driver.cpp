// The X11 driver's public operations, its two threads and its queues.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "drv/x11/x11.h"
#include "win/input.h"

namespace pm::drv::x11 {
namespace {

// Code of the latest X error, 0 when there was none since the last reset. It is global because
// Xlib has one error handler for the whole process.
std::atomic<int> g_error{0};

// Xlib's default handler would end the process; this one notes the code for trapped_error and lets
// the program go on.
int on_x_error(Display*, XErrorEvent* e) {
  g_error = e->error_code;
  // Windows of other processes vanish under us, and a window manager may
  // refuse a request; neither is worth more than a note when debugging.
  debug("error %d, request %d.%d", e->error_code, e->request_code, e->minor_code);
  return 0;
}

// Xlib ends the process anyway if this handler returns. _exit leaves at once, without running
// static destructors or exit handlers while other threads are still at work.
int on_x_io_error(Display*) {
  // The display is gone, and with it every window of ours.
  std::fprintf(stderr, "pm: lost the X display\n");
  _exit(1);
}

// The kernel's short name for the process, without its line end; "pm" when it cannot be read or is
// empty.
std::string program_name() {
  char buf[256] = {};
  FILE* f = std::fopen("/proc/self/comm", "r");
  if (f != nullptr) {
    if (std::fgets(buf, sizeof buf, f) == nullptr) buf[0] = 0;
    std::fclose(f);
  }
  std::string s = buf;
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s.empty() ? "pm" : s;
}

}  // namespace

// The environment is looked at once, on the first call, so setting the variable later has no
// effect. A message longer than 511 bytes is cut.
void debug(const char* fmt, ...) {
  static const bool on = std::getenv("PM_X11_DEBUG") != nullptr;
  if (!on) return;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  std::fprintf(stderr, "pm x11 %d: %s\n", static_cast<int>(getpid()), line);
}

void trap_errors(Display* dpy) {
  // Errors arrive asynchronously. Syncing first delivers those of earlier requests, so that
  // clearing the code below leaves only errors of what follows.
  XSync(dpy, False);
  g_error = 0;
}

int trapped_error(Display* dpy) {
  XSync(dpy, False);
  // Reads and clears in one step. If several requests failed, the code of the last one is
  // returned; 0 means none did.
  return g_error.exchange(0);
}

// Fills the atoms from a table so that one request to the server covers all the names. A new atom
// needs both its member and a row here, or it keeps whatever value it had.
void Atoms::intern(Display* dpy) {
  struct Name {
    Atom* atom;
    const char* name;
  };
  const Name names[] = {
      {&WM_PROTOCOLS, "WM_PROTOCOLS"},
      {&WM_DELETE_WINDOW, "WM_DELETE_WINDOW"},
      {&WM_STATE, "WM_STATE"},
      {&WM_CHANGE_STATE, "WM_CHANGE_STATE"},
      {&UTF8_STRING, "UTF8_STRING"},
      {&COMPOUND_TEXT, "COMPOUND_TEXT"},
      {&TARGETS, "TARGETS"},
      {&TIMESTAMP, "TIMESTAMP"},
      {&TEXT, "TEXT"},
      {&INCR, "INCR"},
      {&MULTIPLE, "MULTIPLE"},
      {&CLIPBOARD, "CLIPBOARD"},
      {&NET_WM_NAME, "_NET_WM_NAME"},
      {&NET_WM_PID, "_NET_WM_PID"},
      {&NET_WM_ICON, "_NET_WM_ICON"},
      {&NET_WM_WINDOW_TYPE, "_NET_WM_WINDOW_TYPE"},
      {&NET_WM_WINDOW_TYPE_NORMAL, "_NET_WM_WINDOW_TYPE_NORMAL"},
      {&NET_WM_WINDOW_TYPE_DIALOG, "_NET_WM_WINDOW_TYPE_DIALOG"},
      {&NET_WM_WINDOW_TYPE_POPUP_MENU, "_NET_WM_WINDOW_TYPE_POPUP_MENU"},
      {&NET_WM_MOVERESIZE, "_NET_WM_MOVERESIZE"},
      {&NET_ACTIVE_WINDOW, "_NET_ACTIVE_WINDOW"},
      {&NET_SUPPORTED, "_NET_SUPPORTED"},
      {&NET_SUPPORTING_WM_CHECK, "_NET_SUPPORTING_WM_CHECK"},
      {&MOTIF_WM_HINTS, "_MOTIF_WM_HINTS"},
      {&XdndAware, "XdndAware"},
      {&XdndEnter, "XdndEnter"},
      {&XdndPosition, "XdndPosition"},
      {&XdndStatus, "XdndStatus"},
      {&XdndLeave, "XdndLeave"},
      {&XdndDrop, "XdndDrop"},
      {&XdndFinished, "XdndFinished"},
      {&XdndSelection, "XdndSelection"},
      {&XdndTypeList, "XdndTypeList"},
      {&XdndActionCopy, "XdndActionCopy"},
      {&text_uri_list, "text/uri-list"},
      {&PM_CLIENT_CLASS, "_PM_CLIENT_CLASS"},
      {&PM_CLIP, "_PM_CLIP"},
      {&PM_DROP, "_PM_DROP"},
      {&PM_TIMESTAMP, "_PM_TIMESTAMP"},
      {&MANAGER, "MANAGER"},
      {&XSETTINGS_SETTINGS, "_XSETTINGS_SETTINGS"},
  };
  constexpr size_t n = std::size(names);
  char* list[n];
  Atom out[n];
  for (size_t i = 0; i < n; ++i) list[i] = const_cast<char*>(names[i].name);
  XInternAtoms(dpy, list, static_cast<int>(n), False, out);
  for (size_t i = 0; i < n; ++i) *names[i].atom = out[i];
}

// Clips a half-open rectangle to the shadow and grows a single bounding box. In a 100x100 shadow,
// damage (0,0)-(10,10) and then (90,90)-(100,100) leaves (0,0)-(100,100), so far-apart spots cost
// a full upload. An empty rectangle changes nothing.
void Shadow::add_damage(int ax0, int ay0, int ax1, int ay1) {
  ax0 = std::max(ax0, 0);
  ay0 = std::max(ay0, 0);
  ax1 = std::min(ax1, w);
  ay1 = std::min(ay1, h);
  if (ax0 >= ax1 || ay0 >= ay1) return;
  if (!dirty) {
    x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1;
    dirty = true;
    return;
  }
  x0 = std::min(x0, ax0), y0 = std::min(y0, ay0);
  x1 = std::max(x1, ax1), y1 = std::max(y1, ay1);
}

// ---- Construction -----------------------------------------------------------

X11Driver* X11Driver::open() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) return nullptr;
  return new X11Driver(dpy);
}

// All X calls here run on the opening thread, which is sound only because the X thread does not
// exist yet.
X11Driver::X11Driver(Display* dpy) : dpy_(dpy) {
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_x_io_error);
  // Programs we start must not inherit the connection.
  fcntl(ConnectionNumber(dpy_), F_SETFD, FD_CLOEXEC);
  // Non-blocking, so neither a writer at a full counter nor the X thread reading an empty one can
  // hang.
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  screen_no_ = DefaultScreen(dpy_);
  root_ = RootWindow(dpy_, screen_no_);
  visual_ = DefaultVisual(dpy_, screen_no_);
  depth_ = DefaultDepth(dpy_, screen_no_);
  screen_ = SIZEL{DisplayWidth(dpy_, screen_no_), DisplayHeight(dpy_, screen_no_)};
  a_.intern(dpy_);
  program_ = program_name();
  char host[256] = {};
  // One byte is held back because gethostname may cut a long name without ending it; the zeroed
  // last byte ends it.
  if (gethostname(host, sizeof host - 1) == 0) hostname_ = host;

  int major = 0, minor = 0;
  Bool pixmaps = False;
  // PM_X11_NO_SHM=1 takes the path a remote display takes.
  const char* no_shm = std::getenv("PM_X11_NO_SHM");
  shm_ok_ = (no_shm == nullptr || std::string(no_shm) != "1") &&
            XShmQueryVersion(dpy_, &major, &minor, &pixmaps) == True;
  Bool detectable = False;
  // Asks for auto-repeat as repeated presses without releases between them, so a held key can be
  // told from one struck again.
  XkbSetDetectableAutoRepeat(dpy_, True, &detectable);

  XSetWindowAttributes at{};
  at.event_mask = PropertyChangeMask;
  at.override_redirect = True;
  // InputOnly and override-redirect: it draws nothing and window managers leave it alone. Property
  // events are selected because changes to its properties have to be seen.
  hidden_ = XCreateWindow(dpy_, root_, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWEventMask | CWOverrideRedirect, &at);
  // Structure events bring the MANAGER message of a new settings manager.
  XSelectInput(dpy_, root_, PropertyChangeMask | StructureNotifyMask);
  // pm/win starts with the arrow and tells us only of changes.
  cursor_ = cursor_for(PointerImage{});
  x_check_wm();
  x_watch_settings();
  x_open_im();
  XFlush(dpy_);

  // The threads start last, since they use the fields set above without a lock.
  x_thread_ = std::thread([this] { x_loop(); });
  in_thread_ = std::thread([this] { in_loop(); });
}

// The order matters. The X thread stops first because it feeds the input thread, which then
// finishes its queue. Only after both joins may this thread touch the display: input contexts go
// before their input method, and both before the connection. It must not run on either of the two
// threads, which cannot join themselves.
X11Driver::~X11Driver() {
  {
    std::lock_guard lk(q_mu_);
    quit_ = true;
  }
  uint64_t one = 1;
  if (write(wake_fd_, &one, sizeof one) < 0) {
  }
  x_thread_.join();
  {
    std::lock_guard lk(in_mu_);
    in_quit_ = true;
  }
  in_cv_.notify_all();
  in_thread_.join();
  for (auto& [h, t] : tops_) {
    free_image(t.image);
    if (t.ic != nullptr) XDestroyIC(t.ic);
  }
  if (im_ != nullptr) XCloseIM(im_);
  XCloseDisplay(dpy_);
  close(wake_fd_);
}

// ---- Queues -------------------------------------------------------------------

void X11Driver::post(std::function<void()> fn) {
  // Only the command that finds the queue empty rings. run_commands takes the whole queue at once,
  // so a non-empty queue means the bell has rung already or the X thread is about to look.
  bool first = false;
  {
    std::lock_guard lk(q_mu_);
    first = q_.empty();
    q_.push_back(std::move(fn));
  }
  if (first) {
    uint64_t one = 1;
    if (write(wake_fd_, &one, sizeof one) < 0) {
      // The counter is only a doorbell; a full one still rings.
    }
  }
}

template <class T>
std::optional<T> X11Driver::ask(std::function<void(std::function<void(T)>)> start,
                                std::chrono::milliseconds wait) {
  // Promise and flag are shared with the reply function, so an answer that comes after the
  // time-out still writes to live objects. The flag drops a second answer, which would make
  // set_value throw. Calling ask on the X thread would only wait out the time, as the command
  // could not run. start must call its reply or keep it: if the last copy goes unanswered, get
  // throws.
  auto promise = std::make_shared<std::promise<T>>();
  auto answered = std::make_shared<std::atomic<bool>>(false);
  std::future<T> answer = promise->get_future();
  post([start = std::move(start), promise, answered] {
    start([promise, answered](T value) {
      if (!answered->exchange(true)) promise->set_value(std::move(value));
    });
  });
  if (answer.wait_for(wait) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

void X11Driver::to_pm(std::function<void()> fn) {
  {
    std::lock_guard lk(in_mu_);
    in_q_.push_back(std::move(fn));
  }
  in_cv_.notify_one();
}

// Runs tasks one at a time with the lock released, so a task may block while to_pm goes on
// queueing.
void X11Driver::in_loop() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock lk(in_mu_);
      in_cv_.wait(lk, [&] { return in_quit_ || !in_q_.empty(); });
      // An empty queue after the wait means quitting; tasks queued before that still run first.
      if (in_q_.empty()) return;
      fn = std::move(in_q_.front());
      in_q_.pop_front();
    }
    fn();
  }
}

// The batch is swapped out and run without the lock, so a command may itself call post. What it
// posts waits for the next round.
void X11Driver::run_commands() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard lk(q_mu_);
    batch.swap(q_);
  }
  for (auto& fn : batch) fn();
}

int X11Driver::add_timer(std::chrono::milliseconds after, std::function<void()> fn) {
  // Ids count from 1, which leaves 0 free to mean no timer.
  int id = next_timer_++;
  timers_.push_back(Timer{id, std::chrono::steady_clock::now() + after, std::move(fn)});
  return id;
}

// An unknown or spent id does nothing. A timer already collected by run_timers in this round can
// no longer be stopped.
void X11Driver::cancel_timer(int id) {
  std::erase_if(timers_, [id](const Timer& t) { return t.id == id; });
}

// The time-out for poll: -1 waits without limit, 0 does not wait.
int X11Driver::next_timer_ms() {
  if (timers_.empty()) return -1;
  auto now = std::chrono::steady_clock::now();
  auto due = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
               return a.due < b.due;
             })->due;
  if (due <= now) return 0;
  // Rounded up: with 0.4 ms left the cast gives 0, and poll would spin until the timer is due; 1
  // lets it sleep past that point.
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(due - now).count() +
                          1);
}

void X11Driver::run_timers() {
  auto now = std::chrono::steady_clock::now();
  // Due timers leave the list before any runs, since their functions may add or cancel timers and
  // so upset the iteration. They run in the order they were added, not by due time.
  std::vector<std::function<void()>> due;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->due <= now) {
      due.push_back(std::move(it->fn));
      it = timers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& fn : due) fn();
}

// One round runs commands, then events, then uploads, and sleeps only when the command queue and
// Xlib's queue are both empty; timers run after the sleep. A continue that skips poll also skips
// the timers until a later round.
void X11Driver::x_loop() {
  pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  for (;;) {
    {
      std::lock_guard lk(q_mu_);
      // Checked before the commands, so those still queued when quitting starts are not run.
      if (quit_) return;
    }
    run_commands();
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      // The input method's own: the keys of a compose sequence and its traffic.
      if (im_ != nullptr && XFilterEvent(&ev, None) == True) continue;
      handle(ev);
    }
    // Paint after the events, so exposures join the batch.
    flush_presents();
    // Any reply read since (XSync in the uploads) may have brought events
    // that now sit in the library's queues, where poll cannot see them.
    // XPending also sends what is buffered.
    if (XPending(dpy_) > 0) continue;
    {
      // A command posted while we handled events has rung the doorbell.
      std::lock_guard lk(q_mu_);
      if (!q_.empty() || quit_) continue;
    }
    // Only the doorbell needs reading, which resets its counter to zero. Data on the display
    // connection is picked up by XPending in the next round.
    if (poll(fds, 2, next_timer_ms()) > 0 && (fds[1].revents & POLLIN)) {
      uint64_t n = 0;
      if (read(wake_fd_, &n, sizeof n) < 0) {
        // Nothing to read: another wake-up took it.
      }
    }
    run_timers();
  }
}

// ---- Operations -----------------------------------------------------------------

void X11Driver::create_top(HWND hwnd, const TopDesc& desc, const RECTL& screen_rect) {
  {
    // The shadow is made here, not on the X thread, so a present right after create_top finds it
    // even before the X window exists.
    std::lock_guard lk(px_mu_);
    shadows_[hwnd] = Shadow{};
  }
  post([this, hwnd, kind = desc.kind, r = screen_rect] { x_create(hwnd, kind, r); });
}

void X11Driver::destroy_top(HWND hwnd) {
  {
    // Once the shadow is gone, present ignores the window, even while the X window still waits for
    // its destruction.
    std::lock_guard lk(px_mu_);
    shadows_.erase(hwnd);
  }
  post([this, hwnd] { x_destroy(hwnd); });
}

void X11Driver::place_top(HWND hwnd, const RECTL& screen_rect) {
  post([this, hwnd, r = screen_rect] { x_place(hwnd, r); });
}

void X11Driver::show_top(HWND hwnd, const TopDesc& desc) {
  post([this, hwnd, desc] { x_show(hwnd, desc); });
}

void X11Driver::restack_top(HWND hwnd, HWND above) {
  post([this, hwnd, above] {
    Top* t = top_of(hwnd);
    if (t == nullptr) return;
    // A restack is reported with the geometry the window has by then.
    expect_configure(*t, t->x);
    ::Window sibling = above != 0 ? xid_of(above) : 0;
    // With no window to go below, or none known to X, the window goes to the top.
    if (sibling == 0) {
      XRaiseWindow(dpy_, t->xid);
      return;
    }
    XWindowChanges wc{};
    wc.sibling = sibling;
    wc.stack_mode = Below;
    // Under a window manager that puts windows into frames, the two are no longer siblings and a
    // plain configure request would fail. This call then passes the request to the window manager
    // instead.
    XReconfigureWMWindow(dpy_, t->xid, screen_no_, CWSibling | CWStackMode, &wc);
  });
}

void X11Driver::activate_top(HWND hwnd) {
  post([this, hwnd] { x_activate(hwnd); });
}

// Copies the painted part into the shadow on the calling thread, so the picture is not needed
// after the return. Rows must hold at least four bytes a pixel; other pictures and unknown windows
// are ignored.
void X11Driver::present(HWND hwnd, const Pixels& picture, const RECTL& rc) {
  const int w = picture.width, h = picture.height, stride = picture.stride;
  const unsigned char* data = picture.data;
  if (data == nullptr || w <= 0 || h <= 0 || stride < w * 4) return;
  bool wake = false;
  {
    std::lock_guard lk(px_mu_);
    auto it = shadows_.find(hwnd);
    if (it == shadows_.end()) return;
    Shadow& sh = it->second;
    int x0 = 0, x1 = w, y0 = 0, y1 = h;
    if (sh.w != w || sh.h != h) {
      // A new size: the display needs every pixel, painted or not.
      sh.w = w;
      sh.h = h;
      sh.px.assign(static_cast<size_t>(w) * h, 0);
      // Old damage belongs to the old size. The full range set above now copies and marks the
      // whole picture.
      sh.dirty = false;
    } else {
      x0 = std::clamp<int>(rc.xLeft, 0, w);
      x1 = std::clamp<int>(rc.xRight, 0, w);
      // rc counts y upwards from the bottom edge, the shadow downwards from the top. With h = 100,
      // yBottom 10 and yTop 30 give rows 70 up to, but not including, 90.
      y0 = std::clamp<int>(h - rc.yTop, 0, h);
      y1 = std::clamp<int>(h - rc.yBottom, 0, h);
    }
    if (x0 >= x1 || y0 >= y1) return;
    for (int y = y0; y < y1; ++y)
      std::memcpy(&sh.px[static_cast<size_t>(y) * w + x0],
                  data + static_cast<size_t>(y) * stride + static_cast<size_t>(x0) * 4,
                  static_cast<size_t>(x1 - x0) * 4);
    sh.add_damage(x0, y0, x1, y1);
    // Decided under the lock so that of several painters only one sends the wake-up; the post
    // itself waits until the lock is released.
    wake = !flush_posted_;
    flush_posted_ = true;
  }
  // One wake-up for a burst: the X thread uploads everything damaged by then.
  if (wake) post([] {});
}

void X11Driver::set_title(HWND hwnd, const std::string& title) {
  post([this, hwnd, title] { x_set_title(hwnd, title); });
}

void X11Driver::set_pointer(const PointerImage& ptr) {
  post([this, ptr] { x_set_pointer(ptr); });
}

void X11Driver::beep(ULONG freq, ULONG ms) {
  post([this, freq, ms] { x_beep(freq, ms); });
}

void X11Driver::clipboard_set(const std::string& text) {
  post([this, text] { x_clipboard_set(text); });
}

void X11Driver::clipboard_clear() {
  post([this] { x_clipboard_clear(); });
}

bool X11Driver::clipboard_get(std::string& text) {
  // The X side gives up on a silent owner after a second; this wait only
  // covers a busy X thread.
  auto got = ask<std::optional<std::string>>(
      [this](std::function<void(std::optional<std::string>)> reply) {
        x_clipboard_get(std::move(reply));
      },
      std::chrono::milliseconds(3000));
  // Two layers: an empty got is a time-out, an empty *got is an answer without text. Either way
  // the caller's string stays untouched.
  if (!got || !*got) return false;
  text = std::move(**got);
  return true;
}

void X11Driver::grab(HWND hwnd) {
  post([this, hwnd] {
    grab_ = xid_of(hwnd);
    grabbed_ = false;
    grab_tries_ = 0;
    x_grab_now();
  });
}

void X11Driver::ungrab() {
  post([this] {
    if (grabbed_) {
      XUngrabPointer(dpy_, CurrentTime);
      XUngrabKeyboard(dpy_, CurrentTime);
    }
    grab_ = 0;
    grabbed_ = false;
  });
}

// False means the window manager offers no such service. True only says that the request was
// queued: the X thread still drops it if the window or the held button is gone by then.
bool X11Driver::begin_move_resize(HWND top, int edges, POINTL screen) {
  if (!wm_moveresize_.load()) return false;
  post([this, top, edges, screen] {
    Top* t = top_of(top);
    if (t == nullptr) return;
    int e = edges & 0xF;
    // A click already over has nothing left for the window manager to follow.
    if (button_down_ == 0) return;
    long dir = 8;  // move
    if (e != 0 && e != kMoveAll) {
      // TF_LEFT 1, TF_TOP 2, TF_RIGHT 4, TF_BOTTOM 8.
      static constexpr long kDir[16] = {8, 7, 1, 0, 3, 8, 2, 8, 5, 6, 8, 8, 4, 8, 8, 8};
      // Edges map to the direction numbers of _NET_WM_MOVERESIZE: right and bottom, 4 + 8 = 12,
      // give 4, the bottom-right corner. Contradictory sets such as left with right, 5, fall back
      // to 8.
      dir = kDir[e];
    }
    // The button press left the pointer grabbed by us, and the window manager cannot take it
    // before we let go.
    XUngrabPointer(dpy_, CurrentTime);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = t->xid;
    ev.xclient.message_type = a_.NET_WM_MOVERESIZE;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = screen.x;
    // The message wants root coordinates with y down: on a screen 1080 high, y = 0 becomes 1079.
    ev.xclient.data.l[1] = screen_.cy - 1 - screen.y;
    ev.xclient.data.l[2] = dir;
    ev.xclient.data.l[3] = button_down_;
    ev.xclient.data.l[4] = 1;
    // The button lets the window manager know whose release ends the move.
    XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &ev);
    moveresize_ = t->xid;
    // The window manager now has the pointer; the release will be its own.
    to_pm([] { pm::win::input_buttons_lost(); });
  });
  return true;
}

void X11Driver::set_client_class(HWND top, const std::string& cls) {
  post([this, top, cls] {
    Top* t = top_of(top);
    if (t == nullptr) return;
    t->client_class = cls;
    XChangeProperty(dpy_, t->xid, a_.PM_CLIENT_CLASS, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(cls.data()),
                    static_cast<int>(cls.size()));
  });
}

void X11Driver::set_icon(HWND top, const PointerImage& icon) {
  post([this, top, icon] { x_set_icon(top, icon); });
}

void X11Driver::set_size_hints(HWND top, SIZEL min, SIZEL max) {
  post([this, top, min, max] {
    Top* t = top_of(top);
    if (t == nullptr) return;
    t->min = min;
    t->max = max;
    x_write_size_hints(*t);
  });
}

void X11Driver::set_minimized(HWND top, bool minimized) {
  post([this, top, minimized] {
    Top* t = top_of(top);
    if (t == nullptr || t->iconic == minimized) return;
    if (!wm_present_.load()) return;  // nobody could give it back
    // Noted at once, before the window manager acts, so a repeated call with the same value sends
    // nothing more.
    t->iconic = minimized;
    if (minimized)
      XIconifyWindow(dpy_, t->xid, screen_no_);
    else
      XMapRaised(dpy_, t->xid);
  });
}

std::vector<Driver::ForeignTop> X11Driver::foreign_tops() {
  auto got = ask<std::vector<ForeignTop>>(
      [this](const std::function<void(std::vector<ForeignTop>)>& reply) {
        reply(x_foreign_tops());
      },
      std::chrono::milliseconds(3000));
  // A time-out looks the same to the caller as a desktop without foreign windows.
  return got ? std::move(*got) : std::vector<ForeignTop>{};
}

// The id is an X window id. False also covers a time-out, after which the queued request may still
// be carried out; the two calls below behave alike.
bool X11Driver::foreign_activate(uint64_t id) {
  auto got = ask<bool>(
      [this, id](const std::function<void(bool)>& reply) {
        reply(x_foreign_activate(static_cast<::Window>(id)));
      },
      std::chrono::milliseconds(3000));
  return got.value_or(false);
}

bool X11Driver::foreign_close(uint64_t id) {
  auto got = ask<bool>(
      [this, id](const std::function<void(bool)>& reply) {
        reply(x_foreign_close(static_cast<::Window>(id)));
      },
      std::chrono::milliseconds(3000));
  return got.value_or(false);
}

bool X11Driver::foreign_show(uint64_t id) {
  auto got = ask<bool>(
      [this, id](const std::function<void(bool)>& reply) {
        reply(x_foreign_show(static_cast<::Window>(id)));
      },
      std::chrono::milliseconds(3000));
  return got.value_or(false);
}

}  // namespace pm::drv::x11

namespace pm::drv {

// Hands on the nullptr of open when there is no display, so the result has to be checked.
Driver* make_x11_driver() {
  return x11::X11Driver::open();
}

}  // namespace pm::drv
