// The X11 driver against a real X server: a private Xvfb, without a window
// manager or with openbox (E2E_WM=openbox), the test program e2e_app, and
// xdotool, xclip and a small XDND source for what a user and other programs
// do.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dos/path.h"
#include "e2e_support.h"

namespace {

using namespace e2e;

// A program talked to by lines: commands in, events out.
class App {
 public:
  App(const std::string& path, const std::map<std::string, std::string>& env) {
    pid_ = spawn({path}, env, &in_, &out_);
  }
  ~App() {
    close(in_);
    close(out_);
    stop(pid_);
    std::erase(children(), pid_);
  }
  pid_t pid() const { return pid_; }

  void send(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }

  // The next line from here on that matches; nullopt after the time-out.
  // The match stays valid until the next call.
  std::optional<std::smatch> expect(const std::string& pattern,
                                    std::chrono::milliseconds limit = 5s) {
    std::regex re(pattern);
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      while (next_ < lines_.size()) {
        std::smatch m;
        const std::string& l = lines_[next_++];
        if (std::regex_search(l, m, re)) {
          matched_ = l;
          std::smatch out;
          std::regex_search(matched_, out, re);
          return out;
        }
      }
      if (!read_more(deadline)) return std::nullopt;
    }
  }

  // Every line so far, and those that arrive until the program has answered
  // a command sent now: nothing in flight is missed.
  std::vector<std::string> settle() {
    send("query");
    expect("^frame ");
    return lines_;
  }

  bool any(const std::string& pattern) {
    std::regex re(pattern);
    for (const auto& l : settle())
      if (std::regex_search(l, re)) return true;
    return false;
  }

 private:
  bool read_more(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buf[4096];
    ssize_t n = read(out_, buf, sizeof buf);
    if (n <= 0) return false;
    partial_.append(buf, static_cast<size_t>(n));
    for (size_t nl; (nl = partial_.find('\n')) != std::string::npos;) {
      lines_.push_back(partial_.substr(0, nl));
      partial_.erase(0, nl + 1);
    }
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string partial_;
  std::vector<std::string> lines_;
  size_t next_ = 0;
  std::string matched_;
};

// ---- The X server -------------------------------------------------------------------

struct Server {
  Xserver x;
  Display* dpy = nullptr;
  std::string display;
  bool with_wm = false;
  std::string skip;  // why the suite cannot run
  fs::path home;     // the window manager's, and the spy sockets' runtime directory
};

Server* g_server = nullptr;

Atom atom(const char* name) {
  return XInternAtom(g_server->dpy, name, False);
}

std::optional<std::string> prop(Window w, const char* name, Atom* type = nullptr) {
  Atom t = None;
  int format = 0;
  unsigned long n = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_server->dpy, w, atom(name), 0, LONG_MAX / 4, False, AnyPropertyType, &t,
                         &format, &n, &after, &data) != Success ||
      t == None)
    return std::nullopt;
  size_t unit = format == 32 ? sizeof(long) : format == 16 ? 2 : 1;
  std::string s(reinterpret_cast<char*>(data), n * unit);
  XFree(data);
  if (type != nullptr) *type = t;
  return s;
}

std::vector<long> longs(const std::optional<std::string>& p) {
  std::vector<long> v;
  if (!p) return v;
  v.resize(p->size() / sizeof(long));
  std::memcpy(v.data(), p->data(), v.size() * sizeof(long));
  return v;
}

std::vector<Window> tree_children(Window w) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  std::vector<Window> out;
  if (XQueryTree(g_server->dpy, w, &root, &parent, &kids, &n) == 0) return out;
  out.assign(kids, kids + n);
  if (kids != nullptr) XFree(kids);
  return out;
}

// Windows of a process, found by _NET_WM_PID at the top and one level down
// (inside a window manager's frames).
std::vector<Window> windows_of(pid_t pid) {
  std::vector<Window> out;
  XSync(g_server->dpy, False);
  for (Window top : tree_children(DefaultRootWindow(g_server->dpy))) {
    std::vector<Window> candidates{top};
    for (Window c : tree_children(top)) candidates.push_back(c);
    for (Window w : candidates) {
      auto p = longs(prop(w, "_NET_WM_PID"));
      if (!p.empty() && p[0] == pid) out.push_back(w);
    }
  }
  return out;
}

Window x_focus() {
  Window f = 0;
  int revert = 0;
  XGetInputFocus(g_server->dpy, &f, &revert);
  return f;
}

std::optional<Window> window_named(pid_t pid, const std::string& title) {
  for (Window w : windows_of(pid))
    if (prop(w, "_NET_WM_NAME") == title) return w;
  return std::nullopt;
}

struct XGeom {
  int x = 0, y = 0, w = 0, h = 0;
  bool mapped = false, override_redirect = false;
};

XGeom geom(Window w) {
  XWindowAttributes at{};
  XGeom g;
  if (XGetWindowAttributes(g_server->dpy, w, &at) == 0) return g;
  Window child = 0;
  XTranslateCoordinates(g_server->dpy, w, DefaultRootWindow(g_server->dpy), 0, 0, &g.x, &g.y,
                        &child);
  g.w = at.width;
  g.h = at.height;
  g.mapped = at.map_state == IsViewable;
  g.override_redirect = at.override_redirect != 0;
  return g;
}

// A PM screen rectangle "x=.. y=.. cx=.. cy=.." from the test program.
struct PmRect {
  int x = 0, y = 0, cx = 0, cy = 0;
  int center_x() const { return x + cx / 2; }                   // X column
  int center_y() const { return kScreenH - 1 - (y + cy / 2); }  // X row
};

PmRect pm_rect(const std::string& line) {
  std::smatch m;
  PmRect r;
  if (std::regex_search(line, m, std::regex(R"(x=(-?\d+) y=(-?\d+) cx=(\d+) cy=(\d+))"))) {
    r.x = std::stoi(m[1]);
    r.y = std::stoi(m[2]);
    r.cx = std::stoi(m[3]);
    r.cy = std::stoi(m[4]);
  }
  return r;
}

constexpr unsigned long WS_MINIMIZED_BIT = 0x01000000;

std::string app_path() {
  return E2E_APP;
}

void send_root_message(Window w, const char* type, long l0, long l1 = 0, long l2 = 0) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = atom(type);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  XSendEvent(g_server->dpy, DefaultRootWindow(g_server->dpy), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &ev);
  XFlush(g_server->dpy);
}

class X11E2E : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_server = new Server;
    const char* wm = std::getenv("E2E_WM");
    g_server->with_wm = wm != nullptr && std::string(wm) == "openbox";
    if (!have("Xvfb") || !have("xdotool") || !have("xclip")) {
      g_server->skip = "Xvfb, xdotool or xclip is not installed";
      return;
    }
    if (g_server->with_wm && !have("openbox")) {
      g_server->skip = "openbox is not installed";
      return;
    }
    g_server->home = fs::temp_directory_path() / ("e2e-home-" + std::to_string(getpid()));
    fs::create_directories(g_server->home / "runtime");
    fs::permissions(g_server->home / "runtime", fs::perms::owner_all);
    std::string failed = g_server->x.start(g_server->with_wm, g_server->home);
    ASSERT_EQ(failed, "");
    g_server->dpy = g_server->x.dpy;
    g_server->display = g_server->x.display;
    setenv("DISPLAY", g_server->display.c_str(), 1);
    // The programs' windows come and go while we look at them; a request on
    // one that just went fails, and the helpers report that as absent.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  static void TearDownTestSuite() {
    // The display goes first: Xlib ends a process whose server vanished.
    g_server->x.stop_all();
    stop_all_children();
    if (!g_server->home.empty()) fs::remove_all(g_server->home);
    delete g_server;
    g_server = nullptr;
  }

  void SetUp() override {
    if (!g_server->skip.empty()) GTEST_SKIP() << g_server->skip;
    ASSERT_NE(g_server->dpy, nullptr);
    dpy_ = g_server->dpy;
  }

  // The server drops a dead client's windows a moment after the process
  // ends; the next test must not drop or click onto them.
  void TearDown() override {
    for (pid_t pid : started_)
      EXPECT_TRUE(poll_until([&] { return windows_of(pid).empty(); })) << "windows of " << pid;
  }

  // The test program on the X server, ready.
  std::unique_ptr<App> start(const std::map<std::string, std::string>& extra = {}) {
    std::map<std::string, std::string> env = spy_env();
    env["PM_DRIVER"] = "x11";
    env["DISPLAY"] = g_server->display;
    env["PM_SPY"] = "1";
    for (const auto& [k, v] : extra) env[k] = v;
    auto app = std::make_unique<App>(app_path(), env);
    started_.push_back(app->pid());
    auto ready = app->expect("^ready pid=\\d+ driver=(\\w+)", 10s);
    EXPECT_TRUE(ready.has_value());
    if (ready) {
      EXPECT_EQ((*ready)[1], env["PM_DRIVER"]);
    }
    return app;
  }

  static std::map<std::string, std::string> spy_env() {
    return {{"XDG_RUNTIME_DIR", (g_server->home / "runtime").string()}};
  }

  // pmspy's answer about the app.
  RunResult spy(const App& app, const std::vector<std::string>& args) {
    std::vector<std::string> argv{PMSPY_BIN, "-p", std::to_string(app.pid())};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = run(argv, spy_env());
    EXPECT_EQ(r.status, 0) << "pmspy " << args[0] << ": " << r.out;
    return r;
  }

  // The app's windows once it has nothing left to do (`idle`: a modal loop,
  // such as a popup menu's, is never idle).
  std::vector<SpyWindow> tree(const App& app, bool idle = true) {
    if (idle) spy(app, {"wait-idle"});
    return parse_spy_tree(spy(app, {"tree"}).out);
  }

  // A window of the app's tree; one that is missing fails the test.
  SpyWindow window(const App& app, const std::function<bool(const SpyWindow&)>& match) {
    auto w = find_window(tree(app), match);
    EXPECT_TRUE(w.has_value()) << "no such window";
    return w.value_or(SpyWindow{});
  }

  SpyWindow pm_frame(const App& app) {
    return window(app, [](const SpyWindow& w) {
      return w.depth == 0 && w.cls == "#1" && w.text == "E2E Main";
    });
  }

  SpyWindow pane(const App& app, int id) {
    return window(app, [id](const SpyWindow& w) { return w.cls == "E2EPane" && w.id == id; });
  }

  // A drag finds only a window that is on the screen, and aims where
  // pm/win has it.
  bool on_screen_where_placed(const App& app, Window w) {
    return poll_until([&] {
      SpyWindow f = pm_frame(app);
      XGeom g = geom(w);
      return g.mapped && g.x == f.x && g.y == kScreenH - f.y - f.cy;
    });
  }

  Window frame_of(App& app) {
    std::optional<Window> w;
    poll_until([&] { return (w = window_named(app.pid(), "E2E Main \xC3\xA9")).has_value(); });
    EXPECT_TRUE(w.has_value());
    return w.value_or(0);
  }

  Display* dpy_ = nullptr;
  std::vector<pid_t> started_;
};

// ---- Windows --------------------------------------------------------------------------

TEST_F(X11E2E, FrameAppearsWherePlacedCarryingWhatTheWindowManagerReads) {
  auto app = start();
  Window w = frame_of(*app);
  // PM (100, 300) with 240 rows: the top row is 768 - 300 - 240 from the top.
  // The program placed it before showing it; late reports of the old place
  // must not pull it back.
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped; }));
  SpyWindow pm = pm_frame(*app);
  EXPECT_EQ(pm.x, 100);
  EXPECT_EQ(pm.y, 300);
  EXPECT_EQ(pm.cx, 360);
  EXPECT_EQ(pm.cy, 240);
  EXPECT_TRUE(pm.visible);
  XGeom g = geom(w);
  EXPECT_EQ(g.x, 100);
  EXPECT_EQ(g.y, kScreenH - 300 - 240);
  EXPECT_EQ(g.w, 360);
  EXPECT_EQ(g.h, 240);
  RunResult xd = run({"xdotool", "getwindowgeometry", std::to_string(w)});
  EXPECT_NE(xd.out.find("Position: 100,228"), std::string::npos) << xd.out;
  EXPECT_NE(xd.out.find("Geometry: 360x240"), std::string::npos) << xd.out;

  XClassHint ch{};
  ASSERT_NE(XGetClassHint(dpy_, w, &ch), 0);
  EXPECT_STREQ(ch.res_name, "E2EClient");
  EXPECT_STREQ(ch.res_class, "E2e_app");
  XFree(ch.res_name);
  XFree(ch.res_class);
  EXPECT_EQ(prop(w, "_PM_CLIENT_CLASS"), "E2EClient");
  EXPECT_EQ(prop(w, "WM_NAME"), "E2E Main \xE9");  // Latin-1
  auto type = longs(prop(w, "_NET_WM_WINDOW_TYPE"));
  ASSERT_EQ(type.size(), 1u);
  EXPECT_EQ(static_cast<Atom>(type[0]), atom("_NET_WM_WINDOW_TYPE_NORMAL"));
  auto motif = longs(prop(w, "_MOTIF_WM_HINTS"));
  ASSERT_EQ(motif.size(), 5u);
  EXPECT_EQ(motif[0] & 2, 2);
  EXPECT_EQ(motif[2], 0);  // no decorations
  Atom* protocols = nullptr;
  int n = 0;
  ASSERT_NE(XGetWMProtocols(dpy_, w, &protocols, &n), 0);
  EXPECT_TRUE(std::find(protocols, protocols + n, atom("WM_DELETE_WINDOW")) != protocols + n);
  XFree(protocols);
  EXPECT_EQ(longs(prop(w, "XdndAware")), std::vector<long>{5});

  // The minimum size comes from the frame's own WM_QUERYTRACKINFO answer.
  app->send("trackinfo");
  auto ti = app->expect(R"(^trackinfo min=(\d+),(\d+))");
  ASSERT_TRUE(ti.has_value());
  int min_w = std::stoi((*ti)[1]), min_h = std::stoi((*ti)[2]);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(poll_until([&] {
    return XGetWMNormalHints(dpy_, w, &hints, &supplied) != 0 && (hints.flags & PMinSize);
  }));
  EXPECT_EQ(hints.min_width, std::max(min_w, 1));
  EXPECT_EQ(hints.min_height, std::max(min_h, 1));
  EXPECT_TRUE(hints.flags & USPosition);
  app->send("hints");
  ASSERT_TRUE(app->expect("^hints-set"));
  ASSERT_TRUE(poll_until([&] {
    return XGetWMNormalHints(dpy_, w, &hints, &supplied) != 0 && hints.min_width == 200 &&
           hints.max_width == 800;
  }));
  EXPECT_EQ(hints.min_height, 150);
  EXPECT_EQ(hints.max_height, 600);

  // The frame's icon goes out with straight alpha. (A window manager may
  // have put a default icon there meanwhile.)
  std::vector<long> icon;
  ASSERT_TRUE(poll_until([&] {
    icon = longs(prop(w, "_NET_WM_ICON"));
    return icon.size() >= 2 && icon[0] == 4 && icon[1] == 4;
  }));
  ASSERT_EQ(icon.size(), 2u + 16u);
  cairo_surface_t* png = cairo_image_surface_create_from_png(E2E_POINTER_PNG);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  const auto* data = cairo_image_surface_get_data(png);
  int stride = cairo_image_surface_get_stride(png);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint32_t pre =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x];
      auto got = static_cast<uint32_t>(icon[2 + y * 4 + x]);
      uint32_t a = pre >> 24;
      EXPECT_EQ(got >> 24, a) << x << "," << y;
      if (a == 255 || a == 0) {
        EXPECT_EQ(got, pre) << x << "," << y;
      }
    }
  }
  cairo_surface_destroy(png);

  // A new icon goes out too, and no icon takes ours away (openbox then
  // puts its default one there).
  auto ours = [&] {
    auto now = longs(prop(w, "_NET_WM_ICON"));
    return now.size() == 2u + 16u && now[0] == 4 && now[1] == 4;
  };
  app->send("icon none");
  ASSERT_TRUE(app->expect("^icon-set"));
  EXPECT_TRUE(poll_until([&] { return !ours(); }));
  app->send("icon 1");
  ASSERT_TRUE(app->expect("^icon-set"));
  EXPECT_TRUE(poll_until(ours));
}

TEST_F(X11E2E, DialogIsTransientForItsOwner) {
  auto app = start();
  Window main = frame_of(*app);
  app->send("dialog");
  ASSERT_TRUE(app->expect("^dialog-shown"));
  std::optional<Window> dlg;
  ASSERT_TRUE(poll_until([&] {
    for (Window w : windows_of(app->pid())) {
      auto type = longs(prop(w, "_NET_WM_WINDOW_TYPE"));
      if (geom(w).mapped && type.size() == 1 &&
          static_cast<Atom>(type[0]) == atom("_NET_WM_WINDOW_TYPE_DIALOG"))
        dlg = w;
    }
    return dlg.has_value();
  }));
  Window owner = 0;
  ASSERT_NE(XGetTransientForHint(dpy_, *dlg, &owner), 0);
  EXPECT_EQ(owner, main);
  // Without a switch entry it is named by its window text.
  EXPECT_EQ(prop(*dlg, "_NET_WM_NAME"), "Dialog");
}

// ---- Input ----------------------------------------------------------------------------

TEST_F(X11E2E, ClicksReachTheWindowUnderThePointer) {
  auto app = start();
  frame_of(*app);
  SpyWindow left = pane(*app, 1);
  SpyWindow right = pane(*app, 2);
  ASSERT_GT(right.cx, 0);

  // Point (7, 9) of the right pane, counted from its lower left.
  int x = right.sx + 7, y = kScreenH - 1 - (right.sy + 9);
  run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
  EXPECT_TRUE(app->expect("^WM_BUTTON1DOWN win=right x=7 y=9$"));
  EXPECT_TRUE(app->expect("^WM_BUTTON1UP win=right x=7 y=9$"));

  // X's third button is PM's second.
  run({"xdotool", "mousemove", std::to_string(left.center_x()), std::to_string(left.center_y()),
       "click", "3"});
  EXPECT_TRUE(app->expect("^WM_BUTTON2DOWN win=left "));
  run({"xdotool", "click", "2"});
  EXPECT_TRUE(app->expect("^WM_BUTTON3DOWN win=left "));

  run({"xdotool", "click", "--repeat", "2", "--delay", "60", "1"});
  EXPECT_TRUE(app->expect("^WM_BUTTON1DBLCLK win=left "));

  // pmspy's clicks take the same way through the window core.
  spy(*app, {"click", right.hwnd, "7", "9"});
  EXPECT_TRUE(app->expect("^WM_BUTTON1DOWN win=right x=7 y=9$"));
  spy(*app, {"click", left.hwnd, "--button", "2"});
  EXPECT_TRUE(app->expect("^WM_BUTTON2DOWN win=left "));
  EXPECT_TRUE(app->expect("^WM_CONTEXTMENU win=left keyboard=0$"));
}

// The test as the desktop's settings manager, publishing one integer.
class SettingsManager {
 public:
  explicit SettingsManager(Display* dpy) : dpy_(dpy) {
    win_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), -10, -10, 1, 1, 0, 0, 0);
    selection_ = XInternAtom(dpy_, "_XSETTINGS_S0", False);
  }
  ~SettingsManager() {
    XDestroyWindow(dpy_, win_);
    XSync(dpy_, False);
  }
  // Little-endian contents: one setting of type integer.
  void publish(const std::string& name, int32_t value) {
    std::string d{'\0', '\0', '\0', '\0'};
    auto card = [&d](uint32_t v, int width) {
      for (int i = 0; i < width; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    card(++serial_, 4);
    card(1, 4);
    d += '\0';
    d += '\0';
    card(static_cast<uint32_t>(name.size()), 2);
    d += name;
    d.append((4 - name.size() % 4) % 4, '\0');
    card(serial_, 4);
    card(static_cast<uint32_t>(value), 4);
    Atom prop = XInternAtom(dpy_, "_XSETTINGS_SETTINGS", False);
    XChangeProperty(dpy_, win_, prop, prop, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(d.data()), static_cast<int>(d.size()));
    if (XGetSelectionOwner(dpy_, selection_) != win_) {
      XSetSelectionOwner(dpy_, selection_, win_, CurrentTime);
      XEvent ev{};
      ev.xclient.type = ClientMessage;
      ev.xclient.window = DefaultRootWindow(dpy_);
      ev.xclient.message_type = XInternAtom(dpy_, "MANAGER", False);
      ev.xclient.format = 32;
      ev.xclient.data.l[0] = CurrentTime;
      ev.xclient.data.l[1] = static_cast<long>(selection_);
      ev.xclient.data.l[2] = static_cast<long>(win_);
      XSendEvent(dpy_, DefaultRootWindow(dpy_), False, StructureNotifyMask, &ev);
    }
    XSync(dpy_, False);
  }

 private:
  Display* dpy_;
  Window win_ = 0;
  Atom selection_ = None;
  uint32_t serial_ = 0;
};

TEST_F(X11E2E, DoubleClicksFollowTheDesktopsInterval) {
  auto app = start();
  frame_of(*app);
  SpyWindow left = pane(*app, 1);
  // Two clicks this far apart make a double click by the platform's own
  // 500 ms... Each pair goes to a new place, out of reach of the one before.
  int pair = 0;
  auto clicks_make_double = [&](int delay_ms) {
    ++pair;
    run({"xdotool", "mousemove", std::to_string(left.sx + 10 * pair),
         std::to_string(left.center_y()), "click", "--repeat", "2", "--delay",
         std::to_string(delay_ms), "1"});
    EXPECT_TRUE(app->expect("^WM_BUTTON1DOWN win=left "));
    auto second = app->expect("^WM_BUTTON1(DOWN|DBLCLK) win=left ");
    EXPECT_TRUE(second);
    return second && (*second)[1] == "DBLCLK";
  };
  EXPECT_TRUE(clicks_make_double(250));
  // ...and not by a desktop that asks for 150 ms, whether its manager
  // arrives while the program runs or changes its mind later.
  SettingsManager desktop(dpy_);
  desktop.publish("Net/DoubleClickTime", 150);
  EXPECT_TRUE(poll_until([&] { return !clicks_make_double(400); }, 10s));
  desktop.publish("Net/DoubleClickTime", 1500);
  EXPECT_TRUE(poll_until([&] { return clicks_make_double(900); }, 10s));
}

TEST_F(X11E2E, TypedTextArrivesAsCharactersOfTheKeyboardLayout) {
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped; }));
  app->send("entry");
  ASSERT_TRUE(app->expect("^entry-focused"));
  ASSERT_TRUE(poll_until([&] { return x_focus() == w; }))
      << "the frame never got the X input focus";

  auto entry_text = [&] {
    auto e = find_window(tree(*app), [](const SpyWindow& s) { return s.cls == "#6" && s.id == 3; });
    return e ? e->text : std::string("(no entry field)");
  };
  // Beyond ASCII, each character goes in as its UTF-8 bytes.
  run({"xdotool", "type", "--delay", "30", "Hi, \xC3\xBC!"});
  std::string text;
  EXPECT_TRUE(poll_until([&] { return (text = entry_text()) == "Hi, \xC3\xBC!"; })) << text;
  run({"xdotool", "type", "--delay", "30", "\xC3\xB6"});
  EXPECT_TRUE(poll_until([&] { return (text = entry_text()) == "Hi, \xC3\xBC!\xC3\xB6"; })) << text;
  // A dead key and the letter after it make one character, through the input method.
  run({"xdotool", "key", "--delay", "30", "dead_diaeresis", "o"});
  EXPECT_TRUE(poll_until([&] { return (text = entry_text()) == "Hi, \xC3\xBC!\xC3\xB6\xC3\xB6"; }))
      << text;

  app->send("focus left");
  ASSERT_TRUE(app->expect("^focused"));
  // One WM_CHAR per character, its code point in the upper half.
  run({"xdotool", "type", "--delay", "30", "\xD0\xB9\xE4\xB9\x85"});
  EXPECT_TRUE(app->expect(R"(^WM_CHAR win=left fs=0x[0-9a-f]+ ch=0x439 cp=0x439$)"));
  EXPECT_TRUE(app->expect(R"(^WM_CHAR win=left fs=0x[0-9a-f]+ ch=0x4e45 cp=0x4e45$)"));

  run({"xdotool", "key", "Return"});
  EXPECT_TRUE(app->expect(R"(^WM_CHAR win=left fs=0x[0-9a-f]+ ch=0xd vk=0x8$)"));
  run({"xdotool", "key", "ctrl+a"});
  auto ctrl = app->expect(R"(^WM_CHAR win=left fs=(0x[0-9a-f]+) ch=0x61$)");
  ASSERT_TRUE(ctrl);
  EXPECT_TRUE(std::stoi((*ctrl)[1], nullptr, 16) & 0x10) << "KC_CTRL";
  // The menu key asks for the context menu, as the keyboard's own request.
  run({"xdotool", "key", "Menu"});
  EXPECT_TRUE(app->expect("^WM_CONTEXTMENU win=left keyboard=1$"));
}

// The override-redirect window of the process that is mapped now, if any.
std::optional<Window> popup_of(pid_t pid) {
  for (Window w : windows_of(pid)) {
    XGeom g = geom(w);
    if (g.mapped && g.override_redirect) return w;
  }
  return std::nullopt;
}

bool pointer_grabbed_elsewhere(Display* dpy) {
  int r = XGrabPointer(dpy, DefaultRootWindow(dpy), False, ButtonPressMask, GrabModeAsync,
                       GrabModeAsync, None, None, CurrentTime);
  if (r == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
  XSync(dpy, False);
  return r == AlreadyGrabbed;
}

TEST_F(X11E2E, PopupMenuOpensWithGrabsAndEveryWayOutReleasesThem) {
  auto app = start();
  frame_of(*app);
  struct Way {
    const char* name;
    std::function<void(Window, const SpyWindow&)> close;
    const char* command;  // expected WM_COMMAND, or nullptr
  };
  const Way ways[] = {
      {"Escape",
       [](Window, const SpyWindow&) {
         run({"xdotool", "key", "Escape"});
       },
       nullptr},
      {"Escape from pmspy",
       [&](Window, const SpyWindow& menu) {
         spy(*app, {"key", menu.hwnd, "--vk", "ESC"});
       },
       nullptr},
      {"click on an item",
       [](Window w, const SpyWindow&) {
         XGeom g = geom(w);
         run({"xdotool", "mousemove", std::to_string(g.x + g.w / 2), std::to_string(g.y + g.h / 4),
              "click", "1"});
       },
       "301"},
      {"click outside",
       [](Window, const SpyWindow&) {
         run({"xdotool", "mousemove", "900", "700", "click", "1"});
       },
       nullptr},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    app->send("popup");
    ASSERT_TRUE(app->expect("^popup-open"));
    std::optional<Window> popup;
    ASSERT_TRUE(poll_until([&] { return (popup = popup_of(app->pid())).has_value(); }));
    auto type = longs(prop(*popup, "_NET_WM_WINDOW_TYPE"));
    ASSERT_EQ(type.size(), 1u);
    EXPECT_EQ(static_cast<Atom>(type[0]), atom("_NET_WM_WINDOW_TYPE_POPUP_MENU"));
    EXPECT_TRUE(poll_until([&] { return pointer_grabbed_elsewhere(dpy_); }))
        << "the menu holds no pointer grab";
    std::optional<SpyWindow> menu;
    ASSERT_TRUE(poll_until([&] {
      menu = find_window(tree(*app, false), [](const SpyWindow& m) {
        return m.depth == 0 && m.cls == "#4" && m.visible;
      });
      return menu.has_value();
    }));
    std::string items = spy(*app, {"menu", menu->hwnd}).out;
    EXPECT_NE(items.find("id=301 text=\"~First\""), std::string::npos) << items;
    EXPECT_NE(items.find("id=302 text=\"~Second\""), std::string::npos) << items;
    way.close(*popup, *menu);
    ASSERT_TRUE(app->expect("^popup-done"));
    if (way.command != nullptr) {
      EXPECT_TRUE(app->expect(std::string("^WM_COMMAND id=") + way.command));
    }
    EXPECT_TRUE(poll_until([&] { return !popup_of(app->pid()).has_value(); }));
    EXPECT_TRUE(poll_until([&] { return !pointer_grabbed_elsewhere(dpy_); }))
        << "the grab outlived the menu";
  }
}

// ---- Drag and drop ---------------------------------------------------------------------

TEST_F(X11E2E, DroppedFileReachesTheTargetAndRefusedOnesNever) {
  fs::path dir = fs::temp_directory_path() / ("e2e-drop-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const char* f : {"My Song.mp3", "notes.txt", "b.mp3"}) std::ofstream(dir / f) << "x";
  std::string base = "file://" + dir.string() + "/";
  std::string container = pm::dos::to_dos(dir.string()) + "\\";

  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(on_screen_where_placed(*app, w));
  SpyWindow left = pane(*app, 1);
  SpyWindow right = pane(*app, 2);
  auto drag = [&](const SpyWindow& at, std::vector<std::string> args) {
    std::vector<std::string> argv{XDND_SOURCE, std::to_string(at.center_x()),
                                  std::to_string(at.center_y())};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv).out;
  };

  std::string out = drag(left, {base + "My%20Song.mp3"});
  EXPECT_NE(out.find("status accept=1 action=XdndActionCopy"), std::string::npos) << out;
  EXPECT_NE(out.find("finished accept=1 action=XdndActionCopy"), std::string::npos) << out;
  auto over = app->expect("^DM_DRAGOVER win=left items=1 name=(.*) reply=drop$");
  ASSERT_TRUE(over);
  EXPECT_EQ((*over)[1], container + "My Song.mp3");
  auto drop = app->expect("^DM_DROP win=left name=(.*)$");
  ASSERT_TRUE(drop);
  EXPECT_EQ((*drop)[1], container + "My Song.mp3");

  struct Refused {
    const char* what;
    SpyWindow at;
    std::vector<std::string> args;
  };
  const Refused refused[] = {
      {"a text file", left, {base + "notes.txt"}},
      {"two files", left, {base + "b.mp3", base + "My%20Song.mp3"}},
      {"a window that takes nothing", right, {base + "b.mp3"}},
      {"a source that drops anyway", left, {"--force-drop", base + "notes.txt"}},
      {"no local file", left, {"--force-drop", "http://example.invalid/a.mp3"}},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    std::string got = drag(r.at, r.args);
    EXPECT_NE(got.find("status accept=0 action=None"), std::string::npos) << got;
    EXPECT_EQ(got.find("accept=1"), std::string::npos) << got;
    bool forced = r.args[0] == "--force-drop";
    EXPECT_NE(got.find(forced ? "finished accept=0 action=None" : "left"), std::string::npos)
        << got;
  }
  auto lines = app->settle();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("DM_DROP", 0) == 0; }),
            1);
  // A target that said no hears that the drag has gone.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l == "DM_DRAGLEAVE win=right"; }));
  fs::remove_all(dir);
}

TEST_F(X11E2E, ADragThatMovesOnLeavesTheWindowItWasOver) {
  fs::path dir = fs::temp_directory_path() / ("e2e-drag-move-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "a.mp3") << "x";
  const std::string uri = "file://" + dir.string() + "/a.mp3";

  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(on_screen_where_placed(*app, w));
  SpyWindow left = pane(*app, 1);
  SpyWindow right = pane(*app, 2);
  // Over the right pane, which takes nothing, then on to the left one, which takes it.
  std::string out =
      run({XDND_SOURCE, std::to_string(left.center_x()), std::to_string(left.center_y()), "--via",
           std::to_string(right.center_x()), std::to_string(right.center_y()), uri})
          .out;
  EXPECT_EQ(out.find("status accept=0"), 0u) << out;
  EXPECT_NE(out.find("finished accept=1 action=XdndActionCopy"), std::string::npos) << out;
  for (const char* line : {"^DM_DRAGOVER win=right .* reply=nodrop$", "^DM_DRAGLEAVE win=right$",
                           "^DM_DRAGOVER win=left .* reply=drop$", "^DM_DROP win=left "}) {
    EXPECT_TRUE(app->expect(line)) << "no " << line << " after the lines before it";
  }
  fs::remove_all(dir);
}

// ---- Clipboard ---------------------------------------------------------------------------

TEST_F(X11E2E, ClipboardRoundTripsWithXclip) {
  auto app = start();
  app->send(
      "clip-set Gr\xC3\xBC\xC3\x9F"
      "e");
  ASSERT_TRUE(app->expect("^clip-set"));
  RunResult utf8;
  ASSERT_TRUE(poll_until([&] {
    utf8 = run({"xclip", "-selection", "clipboard", "-o"});
    return utf8.status == 0;
  }));
  EXPECT_EQ(utf8.out,
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(run({"xclip", "-selection", "clipboard", "-o", "-t", "STRING"}).out,
            "Gr\xFC\xDF"
            "e");
  std::string targets = run({"xclip", "-selection", "clipboard", "-o", "-t", "TARGETS"}).out;
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos) << targets;
  EXPECT_NE(targets.find("STRING"), std::string::npos) << targets;
  app->send("clip-get");
  EXPECT_TRUE(
      app->expect("^clip ok=1 len=7 text=Gr\xC3\xBC\xC3\x9F"
                  "e$"));
  // Emptied, the clipboard has no owner: nothing to paste anywhere.
  auto owner = [&] { return XGetSelectionOwner(dpy_, atom("CLIPBOARD")); };
  app->send("clip-empty");
  ASSERT_TRUE(app->expect("^clip-emptied"));
  EXPECT_TRUE(poll_until([&] { return owner() == None; }));
  EXPECT_NE(run({"xclip", "-selection", "clipboard", "-o"}).status, 0);

  // Another owner: small, and large enough for a chunked transfer.
  const std::string small = "from xclip \xC3\xB1";
  const std::string large(size_t{3} * 1024 * 1024, 'z');
  for (const std::string& text : {small, large}) {
    Window before = XGetSelectionOwner(dpy_, atom("CLIPBOARD"));
    int to = -1;
    pid_t xclip = spawn({"xclip", "-selection", "clipboard", "-i", "-quiet"}, {}, &to, nullptr);
    ASSERT_EQ(write(to, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(to);
    ASSERT_TRUE(poll_until([&] {
      Window owner = XGetSelectionOwner(dpy_, atom("CLIPBOARD"));
      return owner != None && owner != before;
    }));
    app->send("clip-get");
    auto got = app->expect("^clip ok=1 len=" + std::to_string(text.size()) + " text=", 10s);
    EXPECT_TRUE(got) << "size " << text.size();
    if (got && text == small) {
      EXPECT_EQ(got->suffix().str(), small);
      // Emptying takes another program's text away as well.
      app->send("clip-empty");
      ASSERT_TRUE(app->expect("^clip-emptied"));
      EXPECT_TRUE(poll_until([&] { return owner() == None; }));
    }
    stop(xclip);
    std::erase(children(), xclip);
  }
}

// ---- Text beyond Latin-1 -----------------------------------------------------------------

// Three CJK characters, an en dash and a Latin-1 letter: UTF-8 of 3 and 2 bytes.
const std::string kMixed = "\xE4\xB9\x85\xE7\x9F\xB3\xE8\xAD\xB2 \xE2\x80\x93 Bj\xC3\xB6rk";
const std::map<std::string, std::string> kUtf8Locale{{"LC_ALL", "C.UTF-8"}};

TEST_F(X11E2E, TitlesGoToTheWindowManagerAndOtherProgramsAsUtf8) {
  auto app = start();
  Window w = frame_of(*app);
  struct Case {
    const char* what;
    std::string title;    // the program's bytes
    std::string shown;    // what _NET_WM_NAME and xprop say
    const char* wm_name;  // WM_NAME's type
  } cases[] = {
      {"CJK, a dash and Latin-1", kMixed, kMixed, "COMPOUND_TEXT"},
      {"Cyrillic", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE", "\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE",
       "COMPOUND_TEXT"},
      // An old tag's bytes: what the title bar shows, never invalid UTF-8.
      {"Windows-1252 bytes", "D\xE9j\xE0", "D\xC3\xA9j\xC3\xA0", "STRING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->send("title " + c.title);
    ASSERT_TRUE(app->expect("^titled"));
    EXPECT_TRUE(poll_until([&] { return prop(w, "_NET_WM_NAME") == c.shown; }));
    Atom type = None;
    prop(w, "WM_NAME", &type);
    EXPECT_EQ(type, atom(c.wm_name));
    // xprop reads either property through Xlib, compound text included.
    for (const char* name : {"_NET_WM_NAME", "WM_NAME"}) {
      RunResult x = run({"xprop", "-id", std::to_string(w), name}, kUtf8Locale);
      EXPECT_NE(x.out.find("= \"" + c.shown + "\""), std::string::npos) << name << ": " << x.out;
    }
  }

  // Another process of ours reads the title as it is.
  app->send("title " + kMixed);
  ASSERT_TRUE(app->expect("^titled"));
  auto second = start();
  frame_of(*second);
  second->send("foreign");
  EXPECT_TRUE(second->expect("^foreign id=0x[0-9a-f]+ pid=" + std::to_string(app->pid()) +
                             " class=E2EClient title=" + kMixed + " "));

  // A program that names its window in WM_NAME alone, as compound text.
  Window other = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 10, 10, 0, 0, 0);
  const std::string cls = "Other";
  const std::string ct = "caf\xE9 \x1B%G\xE4\xB9\x85\x1B%@";
  XChangeProperty(dpy_, other, atom("_PM_CLIENT_CLASS"), XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(cls.data()), static_cast<int>(cls.size()));
  XChangeProperty(dpy_, other, XA_WM_NAME, atom("COMPOUND_TEXT"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(ct.data()), static_cast<int>(ct.size()));
  XSync(dpy_, False);
  second->send("foreign");
  EXPECT_TRUE(
      second->expect("^foreign id=0x[0-9a-f]+ pid=0 class=Other title=caf\xC3\xA9 "
                     "\xE4\xB9\x85 "));
  XDestroyWindow(dpy_, other);
  XSync(dpy_, False);
}

TEST_F(X11E2E, ClipboardCarriesUtf8BothWays) {
  auto app = start();
  auto xclip_out = [&](const char* target) {
    return run({"xclip", "-selection", "clipboard", "-o", "-t", target});
  };
  app->send("clip-set " + kMixed);
  ASSERT_TRUE(app->expect("^clip-set"));
  RunResult got;
  ASSERT_TRUE(poll_until([&] { return (got = xclip_out("UTF8_STRING")).status == 0; }));
  EXPECT_EQ(got.out, kMixed);
  // Latin-1 cannot hold it: no STRING on offer.
  EXPECT_NE(xclip_out("STRING").status, 0);
  EXPECT_EQ(xclip_out("TARGETS").out.find("\nSTRING"), std::string::npos);

  // An old tag's bytes go out as what they show, and come back to the
  // program byte for byte.
  app->send("clip-set D\xE9j\xE0");
  ASSERT_TRUE(app->expect("^clip-set"));
  EXPECT_TRUE(poll_until([&] { return xclip_out("UTF8_STRING").out == "D\xC3\xA9j\xC3\xA0"; }));
  EXPECT_EQ(xclip_out("STRING").out, "D\xE9j\xE0");
  app->send("clip-get");
  EXPECT_TRUE(app->expect("^clip ok=1 len=4 text=D\xE9j\xE0$"));

  // Other owners: UTF-8, and one that only knows Latin-1.
  struct Owner {
    const char* target;
    std::string bytes, read;
  } owners[] = {
      {"UTF8_STRING", kMixed, kMixed},
      {"STRING", "caf\xE9", "caf\xC3\xA9"},
  };
  for (const Owner& o : owners) {
    SCOPED_TRACE(o.target);
    Window before = XGetSelectionOwner(dpy_, atom("CLIPBOARD"));
    int to = -1;
    pid_t xclip = spawn({"xclip", "-selection", "clipboard", "-i", "-quiet", "-t", o.target}, {},
                        &to, nullptr);
    ASSERT_EQ(write(to, o.bytes.data(), o.bytes.size()), static_cast<ssize_t>(o.bytes.size()));
    close(to);
    ASSERT_TRUE(poll_until([&] {
      Window owner = XGetSelectionOwner(dpy_, atom("CLIPBOARD"));
      return owner != None && owner != before;
    }));
    app->send("clip-get");
    auto line = app->expect("^clip ok=1 len=" + std::to_string(o.read.size()) + " text=");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->suffix().str(), o.read);
    stop(xclip);
    std::erase(children(), xclip);
  }
}

TEST_F(X11E2E, DroppedFileNamesArriveAsTheirOwnBytes) {
  fs::path dir = fs::temp_directory_path() / ("e2e-drop-" + std::to_string(getpid())) / "x";
  fs::create_directories(dir);
  const std::string container = pm::dos::to_dos(dir.string()) + "\\";
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(on_screen_where_placed(*app, w));
  SpyWindow left = pane(*app, 1);
  struct Case {
    const char* what;
    std::string uri_name;  // percent-encoded, as a file manager sends it
    std::string name;      // the file name's bytes
  } cases[] = {
      {"UTF-8", "Bj%C3%B6rk.mp3", "Bj\xC3\xB6rk.mp3"},
      {"CJK", "%E4%B9%85%E7%9F%B3%E8%AD%B2.mp3", "\xE4\xB9\x85\xE7\x9F\xB3\xE8\xAD\xB2.mp3"},
      {"a Latin-1 name from an old disk", "caf%E9.mp3", "caf\xE9.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(dir / c.name) << "x";
    std::string uri = "file://" + dir.string() + "/" + c.uri_name;
    RunResult out =
        run({XDND_SOURCE, std::to_string(left.center_x()), std::to_string(left.center_y()), uri});
    EXPECT_NE(out.out.find("finished accept=1"), std::string::npos) << out.out;
    auto drop = app->expect("^DM_DROP win=left name=(.*)$");
    ASSERT_TRUE(drop);
    EXPECT_EQ((*drop)[1], container + c.name);
  }
  fs::remove_all(dir.parent_path());
}

// ---- Other processes ---------------------------------------------------------------------

TEST_F(X11E2E, SecondProcessFindsFirstByClientClassAndReachesIt) {
  auto first = start();
  Window first_frame = frame_of(*first);
  auto second = start();
  Window second_frame = frame_of(*second);
  second->send("foreign");
  auto found = second->expect("^foreign id=(0x[0-9a-f]+) pid=" + std::to_string(first->pid()) +
                              " class=E2EClient title=E2E Main \xC3\xA9 x=100 y=300 cx=360 "
                              "cy=240 visible=1$");
  ASSERT_TRUE(found);
  std::string id = (*found)[1];
  EXPECT_EQ(std::stoul(id, nullptr, 16), first_frame);
  auto end = second->expect("^foreign-end");
  ASSERT_TRUE(end);
  EXPECT_FALSE(second->any("^foreign .*pid=" + std::to_string(second->pid()) + " "))
      << "lists itself";

  // The same through the window API, as a second instance does it: the
  // other frame is a top-level with a client of that class.
  second->send("find E2EClient none");
  EXPECT_TRUE(second->expect("^found pid=" + std::to_string(first->pid()) + "$"));
  EXPECT_TRUE(second->expect("^find-end"));
  EXPECT_TRUE(second->any("^found own$"));

  // Focusing it moves the X focus across.
  XSetInputFocus(dpy_, second_frame, RevertToParent, CurrentTime);
  XSync(dpy_, False);
  second->send("find E2EClient focus");
  ASSERT_TRUE(second->expect("^find-end"));
  EXPECT_TRUE(poll_until([&] { return x_focus() == first_frame; }));

  // A hidden frame shown from outside shows in its own process too.
  first->send("hide");
  ASSERT_TRUE(first->expect("^hidden"));
  ASSERT_TRUE(poll_until([&] { return !geom(first_frame).mapped; }));
  // A window manager must have let go of it too, or it would take the
  // request to map it as one for a window it still manages.
  ASSERT_TRUE(poll_until([&] {
    auto state = longs(prop(first_frame, "WM_STATE"));
    return state.empty() || state[0] == WithdrawnState;
  }));
  second->send("find E2EClient show");
  ASSERT_TRUE(second->expect("^find-end"));
  EXPECT_TRUE(poll_until([&] { return geom(first_frame).mapped; }));
  EXPECT_TRUE(poll_until([&] { return pm_frame(*first).visible; }));

  second->send("find E2EClient close");
  ASSERT_TRUE(second->expect("^find-end"));
  EXPECT_TRUE(first->expect("^WM_CLOSE win=client"));
}

// ---- Bell, pointer, pictures ---------------------------------------------------------------

TEST_F(X11E2E, BeepRingsTheBellWithItsPitchAndLength) {
  int opcode = 0, event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
  ASSERT_TRUE(XkbQueryExtension(dpy_, &opcode, &event, &error, &major, &minor));
  XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask);
  XSync(dpy_, False);
  auto app = start();
  app->send("beep 440 120");
  ASSERT_TRUE(app->expect("^beeped"));
  bool rang = poll_until([&] {
    while (XPending(dpy_) > 0) {
      XEvent ev;
      XNextEvent(dpy_, &ev);
      if (ev.type != event) continue;
      auto* xkb = reinterpret_cast<XkbEvent*>(&ev);
      if (xkb->any.xkb_type != XkbBellNotify) continue;
      EXPECT_EQ(xkb->bell.pitch, 440);
      EXPECT_EQ(xkb->bell.duration, 120);
      return true;
    }
    return false;
  });
  EXPECT_TRUE(rang);
  EXPECT_EQ(spy(*app, {"beeps"}).out, "440 120\n");
  XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbBellNotifyMask, 0);
}

TEST_F(X11E2E, PointerFromResourcesBecomesTheCursor) {
  auto app = start();
  frame_of(*app);
  SpyWindow left = pane(*app, 1);
  run({"xdotool", "mousemove", std::to_string(left.center_x()), std::to_string(left.center_y())});
  auto cursor = [&] {
    std::vector<unsigned long> out;
    if (XFixesCursorImage* c = XFixesGetCursorImage(dpy_)) {
      out.assign(c->pixels, c->pixels + static_cast<ptrdiff_t>(c->width) * c->height);
      out.push_back(c->width);
      XFree(c);
    }
    return out;
  };
  std::vector<unsigned long> arrow = cursor();
  ASSERT_FALSE(arrow.empty());
  app->send("pointer");
  ASSERT_TRUE(app->expect("^pointer-set"));
  EXPECT_EQ(spy(*app, {"pointer"}).out, "resource=1\n");
  XFixesCursorImage* img = nullptr;
  ASSERT_TRUE(poll_until([&] {
    if (img != nullptr) XFree(img);
    img = XFixesGetCursorImage(dpy_);
    return img != nullptr && img->width == 4 && img->height == 4;
  }));
  // The resource's hot spot (1, 2) counts from the lower left.
  EXPECT_EQ(img->xhot, 1);
  EXPECT_EQ(img->yhot, 4 - 1 - 2);
  cairo_surface_t* png = cairo_image_surface_create_from_png(E2E_POINTER_PNG);
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(png);
  auto* data = cairo_image_surface_get_data(png);
  int stride = cairo_image_surface_get_stride(png);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(static_cast<uint32_t>(img->pixels[y * 4 + x]),
                reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride)[x])
          << x << "," << y;
  cairo_surface_destroy(png);
  XFree(img);

  // A system pointer is a cursor of the server's own, another shape.
  app->send("pointer-wait");
  ASSERT_TRUE(app->expect("^pointer-set"));
  EXPECT_EQ(spy(*app, {"pointer"}).out, "system=WAIT\n");
  EXPECT_TRUE(poll_until([&] {
    std::vector<unsigned long> now = cursor();
    return now.size() > 17 && now != arrow;
  }));
}

// A PNG's size and pixels, empty when it cannot be read.
std::vector<uint32_t> png_pixels(const fs::path& file) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  std::vector<uint32_t> out;
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(png);
    int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
    int stride = cairo_image_surface_get_stride(png);
    const auto* data = cairo_image_surface_get_data(png);
    out = {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
    for (int y = 0; y < h; ++y) {
      const auto* row =
          reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
      out.insert(out.end(), row, row + w);
    }
  }
  cairo_surface_destroy(png);
  return out;
}

TEST_F(X11E2E, ScreenShowsExactlyWhatTheHeadlessDriverKeeps) {
  // Runs of the suite may share the test folder.
  std::string suite = (g_server->with_wm ? "openbox_" : "nowm_") + std::to_string(getpid());
  fs::path null_png = fs::current_path() / ("e2e_picture_" + suite + "_null.png");
  auto picture = [&](const App& app) {
    return window(app, [](const SpyWindow& w) { return w.cls == "E2EPicture"; });
  };
  {
    auto headless = start({{"PM_DRIVER", "null"}});
    headless->send("picture");
    ASSERT_TRUE(headless->expect("^picture "));
    spy(*headless, {"shot", null_png.string(), picture(*headless).hwnd});
  }
  cairo_surface_t* expected = cairo_image_surface_create_from_png(null_png.c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
  cairo_surface_flush(expected);
  const auto* want = cairo_image_surface_get_data(expected);
  int want_stride = cairo_image_surface_get_stride(expected);

  // Shared memory, and the plain uploads a remote display gets.
  for (const char* shm : {"0", "1"}) {
    SCOPED_TRACE(std::string("PM_X11_NO_SHM=") + shm);
    fs::path x11_png = fs::current_path() / ("e2e_picture_" + suite + "_x11_noshm" + shm + ".png");
    auto app = start({{"PM_X11_NO_SHM", shm}});
    app->send("picture");
    auto placed = app->expect("^picture .*");
    ASSERT_TRUE(placed);
    PmRect r = pm_rect(placed->str());
    ASSERT_EQ(cairo_image_surface_get_width(expected), r.cx);
    ASSERT_EQ(cairo_image_surface_get_height(expected), r.cy);
    std::optional<Window> w;
    ASSERT_TRUE(poll_until([&] {
      for (Window c : windows_of(app->pid())) {
        XGeom g = geom(c);
        if (g.mapped && g.w == r.cx && g.h == r.cy && !prop(c, "_NET_WM_NAME")) w = c;
      }
      return w.has_value();
    }));
    XGeom g = geom(*w);
    EXPECT_EQ(g.x, 500);
    EXPECT_EQ(g.y, kScreenH - 100 - 140);

    // What the server shows, read back once the upload has settled.
    cairo_surface_t* shown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, r.cx, r.cy);
    int mismatches = 0;
    poll_until([&] {
      XImage* xi = XGetImage(dpy_, *w, 0, 0, static_cast<unsigned>(r.cx),
                             static_cast<unsigned>(r.cy), AllPlanes, ZPixmap);
      if (xi == nullptr) return false;
      cairo_surface_flush(shown);
      auto* dst = cairo_image_surface_get_data(shown);
      int stride = cairo_image_surface_get_stride(shown);
      mismatches = 0;
      for (int y = 0; y < r.cy; ++y) {
        for (int x = 0; x < r.cx; ++x) {
          uint32_t px = static_cast<uint32_t>(XGetPixel(xi, x, y)) & 0xFFFFFF;
          reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(y) * stride)[x] = px;
          uint32_t exp =
              reinterpret_cast<const uint32_t*>(want + static_cast<ptrdiff_t>(y) * want_stride)[x] &
              0xFFFFFF;
          if (px != exp) ++mismatches;
        }
      }
      cairo_surface_mark_dirty(shown);
      XDestroyImage(xi);
      return mismatches == 0;
    });
    cairo_surface_write_to_png(shown, x11_png.c_str());
    EXPECT_EQ(mismatches, 0) << "compare " << null_png << " with " << x11_png;
    cairo_surface_destroy(shown);

    // And the X11 process's own screenshot is the headless one, byte for byte.
    fs::path spy_png = fs::current_path() / ("e2e_picture_" + suite + "_spy_noshm" + shm + ".png");
    spy(*app, {"shot", spy_png.string(), picture(*app).hwnd});
    EXPECT_EQ(png_pixels(spy_png), png_pixels(null_png))
        << "compare " << null_png << " with " << spy_png;
  }
  cairo_surface_destroy(expected);
}

// ---- Moving, sizing, closing ---------------------------------------------------------------

// Whether another client holds the keyboard: a window manager running a
// move or a size does (Escape calls it off), a frame tracking the pointer
// itself does not.
bool keyboard_grabbed_elsewhere(Display* dpy) {
  int r =
      XGrabKeyboard(dpy, DefaultRootWindow(dpy), False, GrabModeAsync, GrabModeAsync, CurrentTime);
  if (r == GrabSuccess) XUngrabKeyboard(dpy, CurrentTime);
  XSync(dpy, False);
  return r == AlreadyGrabbed;
}

// Presses button 1 at (x, y), moves by (dx, dy) in `steps` and asks, with
// the button still down, who runs the drag; then lets go.
bool drag_is_run_by_window_manager(Display* dpy, int x, int y, int dx, int dy, int steps) {
  run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"});
  for (int i = 1; i <= steps; ++i) {
    run({"xdotool", "mousemove", std::to_string(x + dx * i / steps),
         std::to_string(y + dy * i / steps)});
    std::this_thread::sleep_for(50ms);
  }
  bool wm = poll_until([&] { return keyboard_grabbed_elsewhere(dpy); }, 1s);
  run({"xdotool", "mouseup", "1"});
  return wm;
}

TEST_F(X11E2E, TitleBarAndBorderGoToTheWindowManagerWhenOneRunsElseTheFrameTracks) {
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped; }));
  app->send("trackinfo");
  auto ti = app->expect(R"(^trackinfo min=(\d+),(\d+))");
  ASSERT_TRUE(ti.has_value());
  int min_w = std::stoi((*ti)[1]);
  ASSERT_LT(min_w, 300);

  // Dragging the title bar moves the frame either way.
  XGeom g = geom(w);
  EXPECT_EQ(drag_is_run_by_window_manager(dpy_, g.x + g.w / 2, g.y + 10, 30, 30, 3),
            g_server->with_wm);
  EXPECT_TRUE(poll_until([&] {
    XGeom now = geom(w);
    return now.x == g.x + 30 && now.y == g.y + 30;
  })) << geom(w).x
      << "," << geom(w).y;
  SpyWindow f;
  EXPECT_TRUE(poll_until([&] {
    f = pm_frame(*app);
    return f.x == g.x + 30 && f.y == kScreenH - (g.y + 30) - 240 && f.cx == 360;
  })) << f.x
      << "," << f.y;

  // The right border sizes it, down to the frame's own minimum and no further.
  g = geom(w);
  EXPECT_EQ(drag_is_run_by_window_manager(dpy_, g.x + g.w - 2, g.y + g.h / 2, -340, 0, 4),
            g_server->with_wm);
  EXPECT_TRUE(poll_until([&] { return geom(w).w == min_w; })) << geom(w).w << " vs " << min_w;
  EXPECT_TRUE(poll_until([&] {
    f = pm_frame(*app);
    return f.cx == min_w && f.x == g.x;
  })) << f.x
      << " " << f.cx;
}

TEST_F(X11E2E, AMoveTheWindowManagerTookLeavesNoButtonHeld) {
  if (!g_server->with_wm) GTEST_SKIP() << "needs a window manager";
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped; }));
  // X's third button is PM's second: it moves a frame by its title bar too.
  XGeom g = geom(w);
  int tx = g.x + g.w / 2, ty = g.y + 10;
  // What counts here is what follows a move the window manager took; now and
  // then openbox does not take one (its own click handling races with ours).
  bool taken = false;
  for (int attempt = 0; attempt < 3 && !taken; ++attempt) {
    run({"xdotool", "mousemove", std::to_string(tx), std::to_string(ty), "mousedown", "3"});
    taken = poll_until([&] { return keyboard_grabbed_elsewhere(dpy_); }, 1s);
    if (!taken) run({"xdotool", "mouseup", "3"});
  }
  ASSERT_TRUE(taken) << "the window manager never ran the move";
  run({"xdotool", "mousemove", std::to_string(tx + 30), std::to_string(ty + 30)});
  run({"xdotool", "mouseup", "3"});
  EXPECT_TRUE(poll_until([&] { return geom(w).x == g.x + 30; }));
  // The release was the window manager's; moving on over the frame must
  // not look like a drag with button 2 still down.
  SpyWindow left = pane(*app, 1);
  for (int i = 0; i < 3; ++i) {
    run({"xdotool", "mousemove", std::to_string(left.center_x() + 20 * i),
         std::to_string(left.center_y())});
    std::this_thread::sleep_for(30ms);
  }
  EXPECT_FALSE(app->any("^WM_BEGINDRAG "));
}

TEST_F(X11E2E, KeyboardMoveFromTheSystemMenuFollowsTheArrowKeys) {
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped && x_focus() == w; }));
  XGeom g = geom(w);
  // SC_MOVE from the keyboard, as the system menu's Move sends it: the
  // frame tracks the arrow keys itself, window manager or not.
  spy(*app, {"post", pm_frame(*app).hwnd, "WM_SYSCOMMAND", "0x8001", "1,0"});
  spy(*app, {"wait-idle"});
  for (int i = 0; i < 3; ++i) run({"xdotool", "key", "Right"});
  run({"xdotool", "key", "Up", "Return"});
  EXPECT_TRUE(poll_until([&] { return geom(w).x == g.x + 24 && geom(w).y == g.y - 8; }))
      << geom(w).x << "," << geom(w).y;
  SpyWindow f = pm_frame(*app);
  EXPECT_EQ(f.x, g.x + 24);
  EXPECT_EQ(f.y, kScreenH - (g.y - 8) - f.cy);
}

TEST_F(X11E2E, AnotherProgramTakingTheFocusDeactivatesTheFrame) {
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped; }));
  app->send("focus left");
  ASSERT_TRUE(app->expect("^WM_SETFOCUS win=left"));
  ASSERT_TRUE(poll_until([&] { return x_focus() == w; }));
  auto hilite = [&] {
    SpyWindow title =
        window(*app, [](const SpyWindow& t) { return t.cls == "#9" && t.id == 0x8003; });
    return spy(*app, {"send", title.hwnd, "TBM_QUERYHILITE", "0", "0"}).out;
  };
  EXPECT_EQ(hilite(), "1\n");

  Window other = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 600, 20, 200, 100, 0, 0, 0);
  XMapRaised(dpy_, other);
  XSync(dpy_, False);
  ASSERT_TRUE(poll_until([&] {
    if (!geom(other).mapped) return false;
    XSetInputFocus(dpy_, other, RevertToParent, CurrentTime);
    XSync(dpy_, False);
    return x_focus() == other;
  }));
  EXPECT_TRUE(poll_until([&] { return hilite() == "0\n"; })) << "still drawn active";

  // A click on it brings it back, with the focus where it was.
  SpyWindow left = pane(*app, 1);
  run({"xdotool", "mousemove", std::to_string(left.center_x()), std::to_string(left.center_y()),
       "click", "1"});
  EXPECT_TRUE(app->expect("^WM_SETFOCUS win=left"));
  EXPECT_TRUE(poll_until([&] { return hilite() == "1\n"; }));
  XDestroyWindow(dpy_, other);
  XSync(dpy_, False);
}

TEST_F(X11E2E, WindowManagerClosesAndMinimisesThroughTheProtocols) {
  if (!g_server->with_wm) GTEST_SKIP() << "needs a window manager";
  auto app = start();
  Window w = frame_of(*app);
  ASSERT_TRUE(poll_until([&] { return geom(w).mapped; }));

  send_root_message(w, "_NET_CLOSE_WINDOW", CurrentTime, 2);
  EXPECT_TRUE(app->expect("^WM_CLOSE win=client"));

  auto minimized = [&] { return (pm_frame(*app).style & WS_MINIMIZED_BIT) != 0; };
  auto wm_state = [&] {
    auto state = longs(prop(w, "WM_STATE"));
    return state.empty() ? -1L : state[0];
  };
  run({"xdotool", "windowminimize", std::to_string(w)});
  EXPECT_TRUE(poll_until(minimized)) << "the window manager's iconify never reached pm/win";
  send_root_message(w, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  EXPECT_TRUE(poll_until([&] { return !minimized(); }));

  // And the other way: the program minimises and restores its frame.
  app->send("minimize");
  ASSERT_TRUE(app->expect("^minimized"));
  EXPECT_TRUE(poll_until([&] { return wm_state() == IconicState; }));
  app->send("restore");
  ASSERT_TRUE(app->expect("^restored"));
  EXPECT_TRUE(poll_until([&] { return wm_state() == NormalState && geom(w).mapped; }));
  EXPECT_FALSE(minimized());
}

// What the server shows of a window, laid out as png_pixels has it: width,
// height, then the rows, colours only.
std::vector<uint32_t> x_pixels(Display* dpy, Window w) {
  XGeom g = geom(w);
  std::vector<uint32_t> out;
  if (!g.mapped) return out;
  XImage* xi = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(g.w), static_cast<unsigned>(g.h),
                         AllPlanes, ZPixmap);
  if (xi == nullptr) return out;
  out = {static_cast<uint32_t>(g.w), static_cast<uint32_t>(g.h)};
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x)
      out.push_back(static_cast<uint32_t>(XGetPixel(xi, x, y)) & 0xFFFFFF);
  XDestroyImage(xi);
  return out;
}

TEST_F(X11E2E, AProgramsResizeOfAFrameTheWindowManagerWidenedEndsWhereXHasIt) {
  // The window manager holds a frame to its minimum tracking width, so it
  // widens the first request; the second follows at once, while the first
  // one's answers are still on their way. Without a window manager the
  // limits are the user's only and every request stands as made.
  struct Case {
    const char* name;
    int x, y, cx, cy;  // the second request, PM screen coordinates
    int wm_cx;         // its width under the window manager
    bool settled;      // the first request's outcome reached the program before
  };
  const Case cases[] = {
      {"grown past the minimum", 150, 250, 330, 300, 330, false},
      {"still below the minimum", 120, 280, 200, 260, 300, false},
      {"grown once the widening settled", 150, 250, 330, 300, 330, true},
  };
  constexpr int kMinTrack = 300;
  // Runs of the suite may share the test folder.
  std::string suite = (g_server->with_wm ? "openbox_" : "nowm_") + std::to_string(getpid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = start();
    Window w = frame_of(*app);
    ASSERT_TRUE(on_screen_where_placed(*app, w));
    app->send("mintrack " + std::to_string(kMinTrack));
    ASSERT_TRUE(app->expect("^mintrack-set"));
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(poll_until([&] {
      return XGetWMNormalHints(dpy_, w, &hints, &supplied) != 0 && hints.min_width == kMinTrack;
    }));

    // WinSetWindowPos answers as it does without a window manager.
    auto answered = [&] {
      auto placed = app->expect("^placed ok=(\\d)");
      return placed.has_value() && (*placed)[1] == "1";
    };
    const std::string second = "place " + std::to_string(c.x) + " " + std::to_string(c.y) + " " +
                               std::to_string(c.cx) + " " + std::to_string(c.cy);
    app->send("place 100 300 170 240");
    if (c.settled) {
      EXPECT_TRUE(answered());
      const int first_cx = g_server->with_wm ? kMinTrack : 170;
      const std::string size = "^WM_SIZE win=frame cx=" + std::to_string(first_cx) + " cy=240$";
      ASSERT_TRUE(poll_until([&] { return app->any(size); }));
      ASSERT_TRUE(poll_until([&] { return geom(w).w == first_cx; }));
      app->send(second);
    } else {
      app->send(second);
      EXPECT_TRUE(answered());
    }
    EXPECT_TRUE(answered());

    const int want_cx = g_server->with_wm ? c.wm_cx : c.cx;
    const int want_top = kScreenH - c.y - c.cy;  // X row of the top edge
    // WinQueryWindowPos, the X window and the picture agree, and stay so.
    auto agree = [&] {
      XGeom g = geom(w);
      app->send("query");
      auto q = app->expect("^frame .*");
      PmRect pm = q ? pm_rect(q->str()) : PmRect{};
      return g.x == c.x && g.y == want_top && g.w == want_cx && g.h == c.cy && pm.x == g.x &&
             pm.y == kScreenH - g.y - g.h && pm.cx == g.w && pm.cy == g.h;
    };
    EXPECT_TRUE(poll_until(agree))
        << "X " << geom(w).x << "," << geom(w).y << " " << geom(w).w << "x" << geom(w).h
        << ", core " << pm_frame(*app).cx << "x" << pm_frame(*app).cy;
    // And the server shows the picture the window core drew, all of it.
    fs::path shot = fs::current_path() / ("e2e_resized_" + suite + ".png");
    std::vector<uint32_t> drawn, shown;
    EXPECT_TRUE(poll_until([&] {
      spy(*app, {"shot", shot.string(), pm_frame(*app).hwnd});
      drawn = png_pixels(shot);
      for (size_t i = 2; i < drawn.size(); ++i) drawn[i] &= 0xFFFFFF;
      shown = x_pixels(dpy_, w);
      return !drawn.empty() && drawn == shown;
    })) << "drawn "
        << (drawn.size() >= 2 ? drawn[0] : 0) << "x" << (drawn.size() >= 2 ? drawn[1] : 0)
        << ", shown " << (shown.size() >= 2 ? shown[0] : 0) << "x"
        << (shown.size() >= 2 ? shown[1] : 0);
    fs::remove(shot);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(agree()) << "came apart again";

    // The program was told the size it ended with.
    const std::string final_size =
        "WM_SIZE win=frame cx=" + std::to_string(want_cx) + " cy=" + std::to_string(c.cy);
    std::string sizes;
    bool told = false;
    for (const std::string& l : app->settle())
      if (l.rfind("WM_SIZE win=frame ", 0) == 0) {
        told = told || l == final_size;
        sizes += l.substr(sizeof "WM_SIZE win=frame " - 1) + "; ";
      }
    EXPECT_TRUE(told) << "no " << final_size << " among " << sizes;
  }
}

}  // namespace
