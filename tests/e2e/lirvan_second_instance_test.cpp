// Starting Lirvan twice on a real X server: the second copy finds the
// first one's window among the other programs' windows, beeps, says so,
// brings the first one forward and ends. Both copies are the real program,
// each with its engine, in a private Xvfb (without a window manager, or
// with openbox when E2E_WM=openbox); pmspy reads their beeps and windows.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "pm/shell.h"

namespace {

using namespace e2e;

// The exit status once the process has ended by itself, or -1.
int WaitExit(pid_t pid, std::chrono::milliseconds limit = 20s) {
  int status = 0;
  if (!poll_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, limit)) return -1;
  std::erase(children(), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SecondInstanceE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const bool with_wm = openbox_wanted();
    if (with_wm && !have("openbox")) GTEST_SKIP() << "openbox is not installed";

    root_ = fs::temp_directory_path() / ("lirvan-second-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* sub : {"home", "config", "data", "runtime", "prog"})
      fs::create_directories(root_ / sub);
    fs::permissions(root_ / "runtime", fs::perms::owner_all);

    std::string failed = x_.start(with_wm, home());
    ASSERT_EQ(failed, "");

    // The program directory: the program, its engine and a profile that
    // names the engine, so neither copy asks for it.
    prog_ = root_ / "prog";
    fs::copy_file(LIRVAN_BIN, prog_ / "lirvan");
    fs::copy_file(Q_EXE, prog_ / "q.exe");
    HINI ini = PrfOpenProfile(0, dos_path(prog_ / "lirvan.ini").c_str());
    ASSERT_NE(ini, NULLHANDLE);
    ASSERT_TRUE(PrfWriteProfileString(ini, "Lirvan", "Qapp", dos_path(prog_ / "q.exe").c_str()));
    PrfCloseProfile(ini);
  }

  void TearDown() override {
    for (pid_t pid : started_) stop(pid);
    x_.stop_all();
    stop_all_children();
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::string home() const { return (root_ / "home").string(); }

  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", x_.display},
            {"PM_DRIVER", "x11"},
            {"PM_SPY", "1"},
            {"HOME", home()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"Q_OUTPUT", "wav:" + (root_ / "out.wav").string()}};
  }

  pid_t StartLirvan() {
    pid_t pid = spawn({(prog_ / "lirvan").string()}, Env());
    started_.push_back(pid);
    return pid;
  }

  // pmspy's exit status and output for one command to one process.
  RunResult RunSpy(pid_t pid, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {PMSPY_BIN, "-p", std::to_string(pid)};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, Env(), "", 15s);
  }

  // The output, or empty when pmspy failed.
  std::string Spy(pid_t pid, const std::vector<std::string>& args) {
    RunResult r = RunSpy(pid, args);
    return r.status == 0 ? r.out : std::string();
  }

  // The line of pmspy's tree for the first window matching re, or empty.
  std::string TreeLine(pid_t pid, const std::string& re) {
    std::string tree = Spy(pid, {"tree"});
    std::smatch m;
    if (std::regex_search(tree, m,
                          std::regex("^ *0x[0-9a-f]+ .*" + re + ".*$", std::regex::multiline)))
      return m.str();
    return {};
  }

  static std::string HandleOf(const std::string& tree_line) {
    std::smatch m;
    return std::regex_search(tree_line, m, std::regex("0x[0-9a-f]+")) ? m.str() : std::string();
  }

  bool Property(Window w, const char* name, long* first = nullptr) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Atom atom = XInternAtom(x_.dpy, name, False);
    if (XGetWindowProperty(x_.dpy, w, atom, 0, 1, False, AnyPropertyType, &type, &format, &count,
                           &after, &data) != Success ||
        data == nullptr)
      return false;
    if (first != nullptr && format == 32 && count > 0) *first = reinterpret_cast<long*>(data)[0];
    XFree(data);
    return count > 0;
  }

  // The process whose window, or an ancestor of it, has the input focus.
  long FocusedPid() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_.dpy, &focus, &revert);
    const Window root = DefaultRootWindow(x_.dpy);
    for (Window w = focus; w != 0 && w != root && w != PointerRoot;) {
      long pid = 0;
      if (Property(w, "_NET_WM_PID", &pid)) return pid;
      Window parent = 0, r = 0, *kids = nullptr;
      unsigned int n = 0;
      if (!XQueryTree(x_.dpy, w, &r, &parent, &kids, &n)) break;
      if (kids != nullptr) XFree(kids);
      w = parent;
    }
    return 0;
  }

  // A window of some other program, mapped and holding the focus away from
  // process `away_from`; 0 when it never got the focus.
  Window FocusAnotherProgram(pid_t away_from) {
    Window other = XCreateSimpleWindow(x_.dpy, DefaultRootWindow(x_.dpy), 0, 0, 200, 100, 0, 0, 0);
    XMapRaised(x_.dpy, other);
    XSync(x_.dpy, False);
    const bool focused = poll_until(
        [&] {
          XWindowAttributes at{};
          XGetWindowAttributes(x_.dpy, other, &at);
          if (at.map_state != IsViewable) return false;
          XSetInputFocus(x_.dpy, other, RevertToParent, CurrentTime);
          XSync(x_.dpy, False);
          return FocusedPid() != away_from;
        },
        20s);
    return focused ? other : 0;
  }

  fs::path root_, prog_;
  Xserver x_;
  std::vector<pid_t> started_;
};

TEST_F(SecondInstanceE2E, ASecondStartBeepsSaysSoBringsTheFirstForwardAndEnds) {
  const pid_t first = StartLirvan();
  // The title poll timer starts just before the message loop.
  ASSERT_TRUE(
      poll_until([&] { return Spy(first, {"timers"}).find("id=32765") != std::string::npos; }, 20s))
      << "the first copy never got to its message loop";

  // Another program's window is in front when the user starts Lirvan again.
  const Window other = FocusAnotherProgram(first);
  ASSERT_NE(other, 0u);

  const pid_t second = StartLirvan();
  std::string box;
  ASSERT_TRUE(poll_until([&] { return !(box = TreeLine(second, "text=\"Error\"")).empty(); }, 20s))
      << "the second copy showed no message box";
  EXPECT_FALSE(TreeLine(second, "text=\"Another instance of Lirvan was detected.\"").empty());
  EXPECT_EQ(Spy(second, {"beeps"}), "1750 100\n");
  // The second copy has no main window of its own.
  EXPECT_TRUE(TreeLine(second, "class=\"Lirvan\"").empty());

  EXPECT_EQ(RunSpy(second, {"key", HandleOf(box), "--vk", "ENTER"}).status, 0);
  EXPECT_EQ(WaitExit(second), 0);
  started_.erase(std::find(started_.begin(), started_.end(), second));

  // The first copy is in front and runs on, still where it placed itself
  // on its first run, narrower than its minimum tracking size: that limit
  // is for the user's sizing, and a window manager must not apply it.
  EXPECT_TRUE(poll_until([&] { return FocusedPid() == first; }, 20s));
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0);
  std::optional<SpyWindow> frame;
  for (const SpyWindow& w : parse_spy_tree(Spy(first, {"tree"}))) {
    if (w.depth == 0) frame = w;
    if (w.cls == "Lirvan") break;
  }
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ((std::vector<int>{frame->x, frame->y, frame->cx, frame->cy}),
            (std::vector<int>{680, 60, 170, 384}));
  XDestroyWindow(x_.dpy, other);
  XSync(x_.dpy, False);

  // And it still ends as it should when closed.
  std::string client = HandleOf(TreeLine(first, "class=\"Lirvan\""));
  ASSERT_FALSE(client.empty());
  EXPECT_EQ(Spy(first, {"post", client, "WM_CLOSE", "0", "0"}), "1\n");
  EXPECT_EQ(WaitExit(first), 0);
  started_.erase(std::find(started_.begin(), started_.end(), first));
}

TEST_F(SecondInstanceE2E, ASecondStartDuringTheFirstsEngineQuestionBringsThatQuestionForward) {
  // No engine named: the first copy asks for it while its main window is
  // still hidden.
  HINI ini = PrfOpenProfile(0, dos_path(prog_ / "lirvan.ini").c_str());
  ASSERT_NE(ini, NULLHANDLE);
  ASSERT_TRUE(PrfWriteProfileString(ini, "Lirvan", "Qapp", ""));
  PrfCloseProfile(ini);
  const pid_t first = StartLirvan();
  ASSERT_TRUE(poll_until([&] { return !TreeLine(first, "text=\"Locate q.exe\"").empty(); }, 20s))
      << "the first copy did not ask for its engine";

  const Window other = FocusAnotherProgram(first);
  ASSERT_NE(other, 0u);

  const pid_t second = StartLirvan();
  std::string box;
  ASSERT_TRUE(poll_until([&] { return !(box = TreeLine(second, "text=\"Error\"")).empty(); }, 20s));
  EXPECT_EQ(RunSpy(second, {"key", HandleOf(box), "--vk", "ENTER"}).status, 0);
  EXPECT_EQ(WaitExit(second), 0);
  started_.erase(std::find(started_.begin(), started_.end(), second));

  // The user is left with the question to answer, in front and active.
  EXPECT_TRUE(poll_until([&] { return FocusedPid() == first; }, 20s));
  XDestroyWindow(x_.dpy, other);
  XSync(x_.dpy, False);
}

}  // namespace
