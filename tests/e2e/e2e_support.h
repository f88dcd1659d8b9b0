// What the end-to-end tests share: starting and stopping processes, a
// private Xvfb (with openbox on request), and pmspy's answers.
// Include after gtest: Xlib's macros (None, Bool, Status) would break its headers.
#pragma once

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline constexpr int kScreenW = 1024, kScreenH = 768;

// ---- Processes ------------------------------------------------------------------

inline std::vector<pid_t>& children() {
  static std::vector<pid_t> c;
  return c;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(10ms);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

inline void stop_all_children() {
  for (pid_t p : children()) stop(p);
  children().clear();
}

// Starts argv with the environment plus `env`; stdin and stdout become
// pipes when asked for. Whatever becomes of the test, nothing it started
// outlives it.
inline pid_t spawn(const std::vector<std::string>& argv,
                   const std::map<std::string, std::string>& env, int* to_child = nullptr,
                   int* from_child = nullptr) {
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (to_child != nullptr && pipe2(in, O_CLOEXEC) != 0) return -1;
  if (from_child != nullptr && pipe2(out, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string kv = *e;
    if (env.count(kv.substr(0, kv.find('='))) == 0) envs.push_back(kv);
  }
  for (const auto& [k, v] : env) envs.push_back(k + "=" + v);
  pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (to_child != nullptr) dup2(in[0], 0);
    if (from_child != nullptr) dup2(out[1], 1);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
  }
  if (to_child != nullptr) {
    close(in[0]);
    *to_child = in[1];
  }
  if (from_child != nullptr) {
    close(out[1]);
    *from_child = out[0];
  }
  children().push_back(pid);
  return pid;
}

struct RunResult {
  int status = -1;  // the exit code, 128 + signal, or -1 when it had to be stopped
  std::string out;
};

// Runs a tool to its end, feeding it `input`.
inline RunResult run(const std::vector<std::string>& argv,
                     const std::map<std::string, std::string>& env = {},
                     const std::string& input = "", std::chrono::milliseconds limit = 10s) {
  int to = -1, from = -1;
  pid_t pid = spawn(argv, env, &to, &from);
  RunResult r;
  if (pid < 0) return r;
  if (!input.empty() && write(to, input.data(), input.size()) < 0) {
    // A tool that reads nothing has closed its end: its output still counts.
  }
  close(to);
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{from, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) break;
    r.out.append(buf, static_cast<size_t>(n));
  }
  close(from);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(10ms);
  }
  if (ended)
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  else
    stop(pid);
  std::erase(children(), pid);
  return r;
}

inline bool poll_until(const std::function<bool()>& ok, std::chrono::milliseconds limit = 5s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ok()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return ok();
}

// The DOS path of a native one on drive C:, the root.
inline std::string dos_path(const fs::path& native) {
  std::string dos = "C:" + native.string();
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

// Whether this run is the one under a window manager (E2E_WM=openbox).
inline bool openbox_wanted() {
  const char* wm = std::getenv("E2E_WM");
  return wm != nullptr && std::string(wm) == "openbox";
}

inline bool have(const std::string& tool) {
  return run({"sh", "-c", "command -v " + tool}).status == 0;
}

// ---- The X server -------------------------------------------------------------------

// A private Xvfb of 1024 x 768 x 24, managed by openbox when asked.
struct Xserver {
  pid_t xvfb = -1, wm = -1;
  std::string display;
  Display* dpy = nullptr;

  // An empty answer when it runs, else what went wrong.
  std::string start(bool with_wm, const fs::path& wm_home) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    // Xvfb picks a free display itself and writes its number when ready.
    xvfb = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24",
                  "-nolisten", "tcp"},
                 {});
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb did not start";
    display = ":" + number;
    dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr) return "cannot open " + display;
    if (!with_wm) return "";
    wm = spawn({"openbox", "--sm-disable"}, {{"DISPLAY", display}, {"HOME", wm_home.string()}});
    // Up means managing: a window of ours gets its WM_STATE.
    Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
    XMapWindow(dpy, probe);
    XFlush(dpy);
    Atom wm_state = XInternAtom(dpy, "WM_STATE", False);
    bool up = poll_until(
        [&] {
          Atom type = 0;
          int format = 0;
          unsigned long n = 0, after = 0;
          unsigned char* data = nullptr;
          bool got = XGetWindowProperty(dpy, probe, wm_state, 0, 2, False, AnyPropertyType, &type,
                                        &format, &n, &after, &data) == Success &&
                     type != 0;
          if (data != nullptr) XFree(data);
          return got;
        },
        10s);
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    return up ? "" : "openbox did not start";
  }

  void stop_all() {
    if (dpy != nullptr) XCloseDisplay(dpy);
    dpy = nullptr;
    stop(wm);
    stop(xvfb);
    std::erase(children(), wm);
    std::erase(children(), xvfb);
    wm = xvfb = -1;
  }
};

// ---- pmspy --------------------------------------------------------------------------

// One window of pmspy's `tree`, with its place on the screen added up.
struct SpyWindow {
  std::string hwnd, cls, owner, text;
  int depth = 0, id = 0;
  unsigned long style = 0;
  bool visible = false, enabled = false;
  int x = 0, y = 0, cx = 0, cy = 0;             // in the parent, PM coordinates
  int sx = 0, sy = 0;                           // lower left on the screen, PM coordinates
  int center_x() const { return sx + cx / 2; }  // X column
  int center_y() const { return kScreenH - 1 - (sy + cy / 2); }  // X row
};

// The quoted fields come back unescaped.
inline std::string spy_unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
    } else if (s[i + 1] == 'x' && i + 3 < s.size()) {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[++i];
    }
  }
  return out;
}

inline std::vector<SpyWindow> parse_spy_tree(const std::string& tree) {
  static const std::regex line(
      R"re(^( *)(0x[0-9a-f]+) class="((?:[^"\\]|\\.)*)" id=(-?\d+) style=0x([0-9a-f]+) )re"
      R"re(visible=([01]) enabled=([01]) owner=(0x[0-9a-f]+) )re"
      R"re(rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+) text="((?:[^"\\]|\\.)*)"$)re");
  std::vector<SpyWindow> out;
  std::vector<std::pair<int, int>> origin;  // screen origin of the last window at each depth
  size_t start = 0;
  while (start < tree.size()) {
    size_t end = tree.find('\n', start);
    if (end == std::string::npos) end = tree.size();
    std::string l = tree.substr(start, end - start);
    start = end + 1;
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    SpyWindow w;
    w.depth = static_cast<int>(m[1].length()) / 2;
    w.hwnd = m[2];
    w.cls = spy_unescape(m[3]);
    w.id = std::stoi(m[4]);
    w.style = std::stoul(m[5], nullptr, 16);
    w.visible = m[6] == "1";
    w.enabled = m[7] == "1";
    w.owner = m[8];
    w.x = std::stoi(m[9]);
    w.y = std::stoi(m[10]);
    w.cx = std::stoi(m[11]);
    w.cy = std::stoi(m[12]);
    w.text = spy_unescape(m[13]);
    origin.resize(static_cast<size_t>(w.depth));
    w.sx = w.x + (w.depth > 0 ? origin.back().first : 0);
    w.sy = w.y + (w.depth > 0 ? origin.back().second : 0);
    origin.emplace_back(w.sx, w.sy);
    out.push_back(w);
  }
  return out;
}

// The first window for which `match` holds, from a parsed tree.
inline std::optional<SpyWindow> find_window(const std::vector<SpyWindow>& tree,
                                            const std::function<bool(const SpyWindow&)>& match) {
  for (const SpyWindow& w : tree)
    if (match(w)) return w;
  return std::nullopt;
}

}  // namespace e2e
