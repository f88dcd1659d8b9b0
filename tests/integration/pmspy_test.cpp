// pmspy against a PM program running in this process: the real pmspy
// binary is started for every command and its output checked line by line.
#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/ctl_menu.h"
#include "pm/dos.h"
#include "pm/drag.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "win/spy.h"

// Runs a small PM program on a thread of the test process and checks a command line tool against
// it from outside. The fixture starts that program once for the suite; its window procedure
// records messages in a log guarded by a mutex. A test starts the tool as a child process, then
// compares exit status, output and the log with what it expects. Posted messages and clicks are
// handled after the tool has returned, so such tests run wait-idle before they read the log.
// Windows, focus and timers live on from test to test, while the log is emptied before each one.
extern char** environ;

namespace {

// Pads to eight digits, so 0x1001 becomes 0x00001001. The tests use the result both as a window
// argument and inside expected output, so it has to match the tool's own spelling of handles.
std::string hex8(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", static_cast<unsigned>(v));
  return b;
}

// A path compiled in wins. Otherwise the tool is looked for beside the directory of the running
// binary: /b/tests/pmspy_test leads to /b/tests/../tools/pmspy.
std::string pmspy_path() {
#ifdef PMSPY_BINARY
  return PMSPY_BINARY;
#else
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminating NUL, so the length has to come from its return value; a failure
  // gives an empty string.
  std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
  return exe.substr(0, exe.rfind('/')) + "/../tools/pmspy";
#endif
}

struct Result {
  // Stays -1 when the tool could not be started. Otherwise it is the exit code, or 128 plus the
  // signal number if a signal ended the tool.
  int status = -1;
  std::string out, err;
};

// Runs pmspy with args; xdg replaces XDG_RUNTIME_DIR when given.
Result pmspy(const std::vector<std::string>& args, const std::string* xdg = nullptr) {
  std::string exe = pmspy_path();
  std::vector<char*> argv{exe.data()};
  // posix_spawn takes pointers to writable chars, and args is const. The copy has its full size
  // before any pointer into it is taken, and it lives until the call is over.
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // All strings are stored before the pointers are collected below: growing the vector moves its
  // strings, which would leave earlier pointers dangling.
  std::vector<std::string> env_store;
  for (char** e = environ; *e != nullptr; ++e)
    if (xdg == nullptr || std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) env_store.push_back(*e);
  // The inherited entry was left out by the loop, so the child sees one XDG_RUNTIME_DIR and not
  // two with different values.
  if (xdg != nullptr) env_store.push_back("XDG_RUNTIME_DIR=" + *xdg);
  std::vector<char*> envp;
  envp.reserve(env_store.size() + 1);
  for (std::string& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  // Close-on-exec keeps these ends out of other tools started at the same time from another
  // thread; a stray write end would hold back end of file. The dup2 copies on 1 and 2 do not carry
  // the flag and so survive the exec.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_adddup2(&fa, err[1], 2);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write ends must go before reading starts, or the pipes would never report end of
  // file and the loop below would not finish.
  close(out[1]);
  close(err[1]);
  Result r;
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    r.err = "cannot start " + exe;
    return r;
  }
  // Both pipes are watched together. Reading one to its end first could hang, with the tool
  // blocked on a full second pipe.
  pollfd p[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(p, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (p[i].fd < 0 || p[i].revents == 0) continue;
      char buf[4096];
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(p[i].fd);
        // poll skips negative descriptors and reports no events for them, so the finished pipe
        // drops out while the other is still read.
        p[i].fd = -1;
        --open_fds;
      }
    }
  }
  int ws = 0;
  // Both streams have ended by now, so waiting here cannot block a tool that still has output to
  // write.
  waitpid(pid, &ws, 0);
  // A tool killed by signal 11, for example, gives 139, which no test mistakes for the exit codes
  // 0 to 3.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
  return r;
}

// The newline is not part of a line, and one at the very end of the text adds no empty line. Empty
// text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// ---- The program under inspection --------------------------------------------

struct Logged {
  HWND hwnd;
  ULONG msg, mp1, mp2;
  // Kernel thread id of the thread that ran the window procedure, for comparison with
  // Program::tid.
  TID tid;
  ULONG cp;  // CODEPOINTFROMMP(mp2) of a WM_CHAR
};

// The tests write these messages as WM_USER, WM_USER+1, 0x1001 and 4096 on the command line, so a
// changed value here has to be followed there.
constexpr ULONG kSum = WM_USER;         // -> mp1 + mp2
constexpr ULONG kPair = WM_USER + 1;    // -> low * 100 + high of mp1
constexpr ULONG kPosted = WM_USER + 2;  // logged
constexpr ULONG kBusy = WM_USER + 3;    // blocks until the test lets it go

// Escaping: a quote, a backslash, control bytes, bytes that are no UTF-8
// (a Latin-1 letter, a cut sequence) and UTF-8 of 2, 3 and 4 bytes.
constexpr char kOddTitle[] =
    "say \"hi\" \\ \x01\x1f\x7f \xe9 \xc3 \xc3\xb6\xe4\xb9\x85\xf0\x9f\x8e\xb5";
// The raw string part holds the escapes as visible characters: a quote, a backslash, control bytes
// and stray bytes come out as backslash sequences. The second part shows that well-formed UTF-8
// passes through unchanged.
constexpr char kOddTitleShown[] = R"("say \"hi\" \\ \x01\x1f\x7f \xe9 \xc3 )"
                                  "\xc3\xb6\xe4\xb9\x85\xf0\x9f\x8e\xb5\"";

// What remains of the overlong switch title: 20 * 2 + 7 * 3 = 61 bytes. An eighth three-byte
// character would end at byte 64, past the 63 that fit, so it is dropped whole.
const std::string kCutTitle = [] {
  std::string s;
  for (int i = 0; i < 20; ++i) s += "\xC3\xB6";
  for (int i = 0; i < 7; ++i) s += "\xE4\xB9\x85";
  return s;
}();

// The ids, order and flags here are repeated in the expected output of the menu test, and
// program_main looks up item 310 to learn the submenu's handle.
constexpr char kMenu[] =
    "MENU 300\n"
    "  ITEM \"~Open\\tCtrl+O\" 301\n"
    "  ITEM \"Say \\\"x\\\"\" 302 MIA_CHECKED\n"
    "  SEPARATOR\n"
    "  SUBMENU \"~More\" 310\n"
    "    ITEM \"Deep\" 311 MIA_DISABLED\n"
    "  END\n"
    "  ITEM \"Last\" 303\n"
    "END\n";

// The handles and ids are written by program_main before it sets ready and are just read
// afterwards, so tests use them without the lock. The flags, log and dropped change while both
// sides run and belong to mu.
struct Program {
  std::thread thread;
  HAB hab = 0;
  TID tid = 0;
  HWND top = 0, child = 0, grandchild = 0, hidden = 0, menu = 0, submenu = 0;
  HPOINTER resource_pointer = 0;
  bool serving = false;

  std::mutex mu;
  std::condition_variable cv;
  bool ready = false;
  // Handshake for kBusy: the window procedure sets busy_entered, the test answers with
  // busy_release. Neither is reset, so once released a later kBusy returns without waiting.
  bool busy_entered = false;
  bool busy_release = false;
  std::vector<Logged> log;
  std::vector<std::string> dropped;  // container + source of each item at DM_DROP

  // Returns a copy, so the caller can go through it without the lock. It locks mu itself, and the
  // mutex is not recursive: calling it with mu held would deadlock.
  std::vector<Logged> logged(ULONG msg) {
    std::lock_guard lk(mu);
    std::vector<Logged> out;
    for (const Logged& l : log)
      if (l.msg == msg) out.push_back(l);
    return out;
  }
  void clear_log() {
    std::lock_guard lk(mu);
    log.clear();
    dropped.clear();
  }
};

// The window procedure's signature has no room for a context pointer, so it finds its program
// here. It must be set before the program's thread starts.
Program* g_program = nullptr;

// One plain colour per window as 0xRRGGBB, so a single pixel of a screenshot tells which window
// was painted there. The top-level gets the blue at the end.
LONG colour_of(HWND hwnd) {
  if (hwnd == g_program->child) return 0xFF0000;
  if (hwnd == g_program->grandchild) return 0x00FF00;
  return 0x0000FF;
}

MRESULT EXPENTRY spy_test_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  Program& p = *g_program;
  switch (msg) {
    case kSum:
    case kPair:
    case kPosted:
    case WM_BUTTON1DOWN:
    case WM_BUTTON1DBLCLK:
    case WM_BUTTON2DOWN:
    case WM_CHAR: {
      // Key releases are answered but not logged, so one typed character makes one entry.
      if (msg == WM_CHAR && (SHORT1FROMMP(mp1) & KC_KEYUP)) return MRFROMLONG(TRUE);
      std::lock_guard lk(p.mu);
      p.log.push_back(Logged{hwnd, msg, LONGFROMMP(mp1), LONGFROMMP(mp2),
                             static_cast<TID>(syscall(SYS_gettid)), CODEPOINTFROMMP(mp2)});
      if (msg == kSum) return MRFROMLONG(LONGFROMMP(mp1) + LONGFROMMP(mp2));
      // Keeps the two halves of mp1 apart in one number: 3 and 4 give 3 * 100 + 4 = 304, while
      // swapped halves would give 403.
      if (msg == kPair) return MRFROMLONG(SHORT1FROMMP(mp1) * 100u + SHORT2FROMMP(mp1));
      return MRFROMLONG(TRUE);
    }
    // The child takes files; every other window never does.
    case DM_DRAGOVER:
    case DM_DRAGLEAVE:
    case DM_DROP: {
      // mp1 is a pointer to the drag information, which tests could not compare with anything, so
      // the log entry gets 0 in its place.
      auto info = static_cast<PDRAGINFO>(mp1);
      std::lock_guard lk(p.mu);
      p.log.push_back(
          Logged{hwnd, msg, 0, LONGFROMMP(mp2), static_cast<TID>(syscall(SYS_gettid)), 0});
      if (msg == DM_DRAGOVER)
        return MRFROM2SHORT(hwnd == p.child ? DOR_DROP : DOR_NEVERDROP, DO_COPY);
      // The items may be read only after access to the shared drag information is granted. If that
      // fails, the message is in the log but dropped stays empty.
      if (msg == DM_DROP && DrgAccessDraginfo(info)) {
        for (ULONG i = 0; i < info->cditem; ++i) {
          PDRAGITEM it = DrgQueryDragitemPtr(info, i);
          char dir[300], name[300];
          DrgQueryStrName(it->hstrContainerName, sizeof dir, dir);
          DrgQueryStrName(it->hstrSourceName, sizeof name, name);
          p.dropped.push_back(std::string(dir) + name);
        }
      }
      return nullptr;
    }
    case kBusy: {
      std::unique_lock lk(p.mu);
      p.busy_entered = true;
      p.cv.notify_all();
      // The wait gives up mu while it blocks, so the test can take the lock to look at
      // busy_entered and set busy_release. The program's thread handles no other message until
      // then.
      p.cv.wait(lk, [&] { return p.busy_release; });
      return MRFROMLONG(TRUE);
    }
    // The pointer depends on the window under the mouse, so the pointer test can tell a loaded
    // resource from a system pointer.
    case WM_MOUSEMOVE:
      WinSetPointer(HWND_DESKTOP, hwnd == p.child
                                      ? p.resource_pointer
                                      : WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE));
      return MRFROMLONG(TRUE);
    case WM_PAINT: {
      RECTL rc;
      HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rc);
      // Switches the presentation space to RGB values; without it the fill colour would be taken
      // as an index into the colour table.
      GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
      WinFillRect(hps, &rc, colour_of(hwnd));
      WinEndPaint(hps);
      return nullptr;
    }
  }
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// Builds everything the tests look at, starts the spy, reports ready and then runs the message
// loop until WM_QUIT. The window sizes and positions are the base of the coordinates in the tests.
void program_main(Program& p) {
  p.hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(p.hab, 0);
  p.tid = static_cast<TID>(syscall(SYS_gettid));
  WinRegisterClass(p.hab, "SpyTest", spy_test_proc, 0, 0);
  p.top = WinCreateWindow(HWND_DESKTOP, "SpyTest", "Spy top", WS_VISIBLE, 100, 200, 300, 150, 0,
                          HWND_TOP, 7, nullptr, nullptr);
  p.child = WinCreateWindow(p.top, "SpyTest", "child", WS_VISIBLE, 10, 20, 120, 60, p.top, HWND_TOP,
                            10, nullptr, nullptr);
  p.grandchild = WinCreateWindow(p.child, "SpyTest", kOddTitle, WS_VISIBLE, 5, 5, 40, 30, p.child,
                                 HWND_TOP, 11, nullptr, nullptr);
  // Created after child with HWND_TOP, so it lies above it and comes first in the tree. Without
  // WS_VISIBLE it takes no clicks and is not painted.
  p.hidden = WinCreateWindow(p.top, "SpyTest", "", WS_DISABLED, 200, 10, 50, 50, 0, HWND_TOP, 12,
                             nullptr, nullptr);
  p.menu = WinCreateMenu(HWND_DESKTOP, const_cast<char*>(kMenu));
  MENUITEM mi{};
  // The submenu's window handle is known only from its item. If the query fails, submenu stays 0
  // and the menu test will not match.
  if (p.menu != 0 && WinSendMsg(p.menu, MM_QUERYITEM, MPFROM2SHORT(310, FALSE), &mi))
    p.submenu = mi.hwndSubMenu;
  p.resource_pointer = WinLoadPointer(HWND_DESKTOP, 0, 1);
  // Five and ten minutes: long enough that the timers are there to be listed without firing during
  // a short run. The child's is started first although it is listed second, which shows the
  // sorting.
  WinStartTimer(p.hab, p.child, 2, 300000);
  WinStartTimer(p.hab, p.top, 5, 600000);
  SWCNTRL sw{};
  sw.hwnd = p.top;
  sw.uchVisibility = SWL_VISIBLE;
  sw.fbJump = SWL_JUMPABLE;
  std::strcpy(sw.szSwtitle, "Spy \"switch\"");
  WinAddSwitchEntry(&sw);
  SWCNTRL quiet{};
  quiet.uchVisibility = SWL_INVISIBLE;
  quiet.fbJump = SWL_NOTJUMPABLE;
  std::strcpy(quiet.szSwtitle, "hidden one");
  WinAddSwitchEntry(&quiet);
  // 20 two-byte and 8 three-byte characters: 64 bytes, one more than a title holds.
  SWCNTRL wide{};
  std::string long_title;
  for (int i = 0; i < 20; ++i) long_title += "\xC3\xB6";
  for (int i = 0; i < 8; ++i) long_title += "\xE4\xB9\x85";
  // memcpy moves exactly the 64 bytes; strcpy would write a terminator as a 65th.
  std::memcpy(wide.szSwtitle, long_title.data(), long_title.size());
  WinAddSwitchEntry(&wide);
  DosBeep(440, 5);
  DosBeep(1000, 7);
  // Comes after windows, switch entries and beeps, and before ready is set, so the test thread
  // sees a settled value of serving.
  p.serving = pm::win::spy_start_if_enabled();
  {
    // Setting the flag under the lock keeps the fixture from missing it between its check and its
    // wait.
    std::lock_guard lk(p.mu);
    p.ready = true;
  }
  p.cv.notify_all();
  QMSG q;
  while (WinGetMsg(p.hab, &q, 0, 0, 0)) WinDispatchMsg(p.hab, &q);
  // Reached when WM_QUIT ends the loop. Windows go before the queue that serves them, and the
  // queue before the anchor block.
  WinDestroyWindow(p.top);
  WinDestroyMsgQueue(hmq);
  WinTerminate(p.hab);
}

std::string make_temp_dir() {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/pmspy-test-XXXXXX";
  const char* d = mkdtemp(tmpl);
  // A std::string cannot be built from a null pointer, so failure is passed on as an empty name.
  return d != nullptr ? d : "";
}

// A socket file at path that nobody listens on.
void plant_dead_socket(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
  // Closing the descriptor does not remove the file. What stays behind is a socket that refuses
  // connections, as after a program that died.
  close(fd);
}

// A child that waits to be killed: a live pid that is no spy. Killed
// however the test ends, or it would hold our output pipes open.
class Sleeper {
 public:
  Sleeper() : pid_(fork()) {
    if (pid_ == 0) {
      // pause returns only when a signal handler has run. _exit then ends the child without
      // running the test process's exit handlers or flushing its buffered output a second time.
      pause();
      _exit(0);
    }
  }
  ~Sleeper() {
    kill(pid_, SIGKILL);
    // Collects the killed child, so no zombie keeps its pid in use.
    waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and wait for the same pid a second time.
  Sleeper(const Sleeper&) = delete;
  Sleeper& operator=(const Sleeper&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_;
};

bool exists(const std::string& path) {
  return access(path.c_str(), F_OK) == 0;
}

class PmSpy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    runtime_ = new std::string(make_temp_dir());
    // The environment is complete before the program's thread exists: changing it while another
    // thread reads it is a race, and the program and the tool must agree on the directory.
    setenv("XDG_RUNTIME_DIR", runtime_->c_str(), 1);
    setenv("PM_SPY", "1", 1);
    g_program = new Program;
    // std::thread copies its arguments, and a Program with its mutex cannot be copied, hence the
    // reference wrapper.
    g_program->thread = std::thread(program_main, std::ref(*g_program));
    std::unique_lock lk(g_program->mu);
    g_program->cv.wait(lk, [] { return g_program->ready; });
  }

  static void TearDownTestSuite() {
    // WM_QUIT makes WinGetMsg return false. The thread is joined before the runtime directory
    // goes, so the program does not lose its socket while it still runs.
    WinPostMsg(g_program->top, WM_QUIT, nullptr, nullptr);
    g_program->thread.join();
    std::error_code ignored;
    std::filesystem::remove_all(*runtime_, ignored);
  }

  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs against a program without its
    // spy or its menu.
    ASSERT_TRUE(g_program->serving);
    ASSERT_NE(g_program->menu, 0u);
    // Whatever an earlier test left in the queues is handled before this one looks.
    ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
    g_program->clear_log();
  }

  static std::string spy_dir() { return *runtime_ + "/pm/spy"; }
  static std::string top() { return hex8(g_program->top); }
  static std::string child() { return hex8(g_program->child); }

  static std::string* runtime_;
};

std::string* PmSpy::runtime_ = nullptr;

TEST_F(PmSpy, ServesFromAPrivateDirectory) {
  struct stat st {};
  // lstat does not follow links, so a symbolic link in place of a directory would fail the check
  // below.
  for (const std::string& d : {*runtime_ + "/pm", spy_dir()}) {
    ASSERT_EQ(lstat(d.c_str(), &st), 0) << d;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  std::string socket = spy_dir() + "/" + std::to_string(getpid());
  EXPECT_EQ(pm::win::spy_socket_path(), socket);
  ASSERT_EQ(lstat(socket.c_str(), &st), 0);
  EXPECT_TRUE(S_ISSOCK(st.st_mode));
  EXPECT_EQ(st.st_mode & 0077, 0u);

  Result r = pmspy({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, std::to_string(getpid()) + " pmspy_test\n");
}

TEST_F(PmSpy, TreeListsWindowsInZOrderWithEscapedTexts) {
  Result r = pmspy({"tree"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Program& p = *g_program;
  // Our frame's part of the tree; the menus are top-levels of their own.
  std::vector<std::string> mine;
  bool inside = false;
  for (const std::string& l : lines(r.out)) {
    // A line without indentation starts a new top-level window. The flag then holds for the
    // indented lines below it, which are its descendants.
    if (l[0] != ' ') inside = l.rfind(hex8(p.top) + " ", 0) == 0;
    if (inside) mine.push_back(l);
  }
  // Two spaces of indentation per level. Each rect is position and size relative to the parent, as
  // passed to WinCreateWindow, and the latest created sibling stands first.
  std::vector<std::string> expected = {
      hex8(p.top) + " class=\"SpyTest\" id=7 style=0x80000000 visible=1 enabled=1 " +
          "owner=0x00000000 rect=100,200,300,150 text=\"Spy top\"",
      "  " + hex8(p.hidden) + " class=\"SpyTest\" id=12 style=0x40000000 visible=0 enabled=0 " +
          "owner=0x00000000 rect=200,10,50,50 text=\"\"",
      "  " + hex8(p.child) + " class=\"SpyTest\" id=10 style=0x80000000 visible=1 enabled=1 " +
          "owner=" + hex8(p.top) + " rect=10,20,120,60 text=\"child\"",
      "    " + hex8(p.grandchild) + " class=\"SpyTest\" id=11 style=0x80000000 visible=1 " +
          "enabled=1 owner=" + hex8(p.child) + " rect=5,5,40,30 text=" + kOddTitleShown,
  };
  EXPECT_EQ(mine, expected) << r.out;

  // The popup menu: a hidden top-level of its own.
  std::string menu = hex8(p.menu) + " class=\"#4\" id=300 style=";
  // The style's value is left open by ending the prefix at "style=", and the visible and enabled
  // flags are looked for separately.
  bool found = false;
  for (const std::string& l : lines(r.out))
    found =
        found || (l.rfind(menu, 0) == 0 && l.find(" visible=0 enabled=1 ") != std::string::npos);
  EXPECT_TRUE(found) << r.out;
}

TEST_F(PmSpy, MenuListsItemsWithSubmenusIndented) {
  Result r = pmspy({"menu", hex8(g_program->menu)});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "id=301 text=\"~Open\\x09Ctrl+O\" style=0x0001 checked=0 disabled=0\n"
            "id=302 text=\"Say \\\"x\\\"\" style=0x0001 checked=1 disabled=0\n"
            "id=0 text=\"\" style=0x0004 checked=0 disabled=0\n"
            "id=310 text=\"~More\" style=0x0011 checked=0 disabled=0 submenu=" +
                hex8(g_program->submenu) +
                "\n"
                "  id=311 text=\"Deep\" style=0x0001 checked=0 disabled=1\n"
                "id=303 text=\"Last\" style=0x0001 checked=0 disabled=0\n");
}

TEST_F(PmSpy, SendIsAnsweredByTheWindowOnItsOwnThread) {
  // The arithmetic of spy_test_proc decides the results: 16 * 100 + 65535 = 67135 for the third
  // case, and 2147483647 + 1 wraps to 0x80000000, which is printed as a signed number.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"WM_USER", "5", "-7"}, "-2\n"},                // a signed result
      {{"WM_USER+1", "3,4", "0"}, "304\n"},            // NAME+N and a pair of shorts
      {{"0x1001", "0x10,-1", "0"}, "67135\n"},         // -1 as a short is 65535
      {{"4096", "2147483647", "1"}, "-2147483648\n"},  // results are 32-bit
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"send", top()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = pmspy(args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0];
  }
  std::vector<Logged> sums = g_program->logged(kSum);
  // The first and last case reach kSum, once by name and once by number. No wait-idle is needed: a
  // send returns after the window procedure has answered, and so after the entry was logged.
  ASSERT_EQ(sums.size(), 2u);
  for (const Logged& l : sums) EXPECT_EQ(l.tid, g_program->tid);
}

TEST_F(PmSpy, PostArrivesLater) {
  Result r = pmspy({"post", top(), "WM_USER+2", "77", "1,2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\n");
  // post returns once the message is queued, so the log may still be empty until the queue has
  // been worked off.
  ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
  std::vector<Logged> got = g_program->logged(kPosted);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].hwnd, g_program->top);
  EXPECT_EQ(got[0].mp1, 77u);
  // The first number of a pair is the low half: 1,2 becomes 0x00020001.
  EXPECT_EQ(got[0].mp2, 0x00020001u);
}

TEST_F(PmSpy, ClicksAreRoutedLikeRealInput) {
  const Program& p = *g_program;
  struct Case {
    std::vector<std::string> args;
    HWND hwnd;
    ULONG msg;
    // In coordinates of the window that gets the message. The grandchild sits at (5, 5) in the
    // child, so child point (10, 10) arrives there as (5, 5).
    std::vector<ULONG> at;  // one point per message
  } cases[] = {
      {{"click", child()}, p.child, WM_BUTTON1DOWN, {MAKEULONG(60, 30)}},  // the centre
      // The grandchild lies on top there and takes the click.
      {{"click", child(), "10", "10"}, p.grandchild, WM_BUTTON1DOWN, {MAKEULONG(5, 5)}},
      {{"click", child(), "100", "50", "--button", "2"},
       p.child,
       WM_BUTTON2DOWN,
       {MAKEULONG(100, 50)}},
  };
  for (const Case& c : cases) {
    g_program->clear_log();
    Result r = pmspy(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
    std::vector<Logged> got = g_program->logged(c.msg);
    ASSERT_EQ(got.size(), c.at.size()) << c.args.back();
    EXPECT_EQ(got[0].hwnd, c.hwnd) << c.args.back();
    EXPECT_EQ(got[0].mp1, c.at[0]) << c.args.back();
  }

  g_program->clear_log();
  // Point (280, 130) lies on the bare frame, as the child ends at x 130 and y 80. The first press
  // comes as WM_BUTTON1DOWN and the second as WM_BUTTON1DBLCLK.
  ASSERT_EQ(pmspy({"click", top(), "280", "130", "--double"}).status, 0);
  ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
  std::vector<Logged> down = g_program->logged(WM_BUTTON1DOWN);
  std::vector<Logged> dbl = g_program->logged(WM_BUTTON1DBLCLK);
  ASSERT_EQ(down.size(), 1u);
  ASSERT_EQ(dbl.size(), 1u);
  EXPECT_EQ(dbl[0].hwnd, p.top);
  EXPECT_EQ(dbl[0].mp1, MAKEULONG(280, 130));
}

TEST_F(PmSpy, DropsFilesAtAPointOfAWindow) {
  const Program& p = *g_program;
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string out;
    HWND asked;
    ULONG then;  // what the window asked gets after DM_DRAGOVER
    // Left empty where there is nothing to compare inside the loop: a refused drop, or a name that
    // depends on the working directory.
    std::vector<std::string> dropped;
  } cases[] = {
      {"the child takes them",
       {"drop", child(), "100", "50", "/Music/a.mp3", "/b c.mp3"},
       0,
       "DOR_DROP\n",
       p.child,
       DM_DROP,
       {"C:\\Music\\a.mp3", "C:\\b c.mp3"}},
      {"the top-level refuses them",
       {"drop", top(), "280", "130", "/Music/a.mp3"},
       1,
       "DOR_NEVERDROP\n",
       p.top,
       DM_DRAGLEAVE,
       {}},
      {"a relative name is pmspy's",
       {"drop", child(), "100", "50", "x.mp3"},
       0,
       "DOR_DROP\n",
       p.child,
       DM_DROP,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_program->clear_log();
    Result r = pmspy(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
    std::vector<Logged> over = g_program->logged(DM_DRAGOVER);
    std::vector<Logged> then = g_program->logged(c.then);
    ASSERT_EQ(over.size(), 1u);
    ASSERT_EQ(then.size(), 1u);
    EXPECT_EQ(over[0].hwnd, c.asked);
    EXPECT_EQ(then[0].hwnd, c.asked);
    // DM_DRAGOVER carries the screen point: the frame lies at (100, 200).
    POINTL at{std::stoi(c.args[2]), std::stoi(c.args[3])};
    // For the child, (100, 50) becomes (100 + 10 + 100, 50 + 20 + 200) = (210, 270) on the screen.
    WinMapWindowPoints(c.asked, HWND_DESKTOP, &at, 1);
    EXPECT_EQ(over[0].mp2, MAKEULONG(static_cast<USHORT>(at.x), static_cast<USHORT>(at.y)));
    // Taken after the logged() calls above, which lock the same mutex themselves.
    std::lock_guard lk(g_program->mu);
    if (!c.dropped.empty()) {
      EXPECT_EQ(g_program->dropped, c.dropped);
    }
  }
  {
    std::lock_guard lk(g_program->mu);
    // Looks at what the last case of the loop left behind, so the relative name has to stay the
    // last one. The drive letter is left open; just the characters after it and the end of the
    // path are fixed.
    ASSERT_EQ(g_program->dropped.size(), 1u);
    const std::string& got = g_program->dropped[0];
    EXPECT_TRUE(got.ends_with("\\x.mp3")) << got;
    EXPECT_EQ(got.substr(1, 2), ":\\");
  }

  // Off every window of ours: nobody is asked.
  g_program->clear_log();
  // The frame's origin is (100, 200), so (-90, -190) is screen point (10, 10), the one named in
  // the error text.
  Result r = pmspy({"drop", top(), "-90", "-190", "/a.mp3"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_NE(r.err.find("no window of ours at 10,10"), std::string::npos) << r.err;
  ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
  EXPECT_TRUE(g_program->logged(DM_DRAGOVER).empty());
}

TEST_F(PmSpy, PointerShowsWhatTheWindowUnderTheMouseSet) {
  struct Case {
    std::string window, x, y, shown;
  } cases[] = {
      {child(), "50", "50", "resource=1\n"},
      {top(), "150", "130", "system=TEXT\n"},
  };
  for (const Case& c : cases) {
    // The click also moves the mouse, and the WM_MOUSEMOVE that follows sets the pointer. Both
    // points avoid smaller windows: (50, 50) is past the grandchild, (150, 130) above the child.
    ASSERT_EQ(pmspy({"click", c.window, c.x, c.y}).status, 0);
    ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
    Result r = pmspy({"pointer"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.shown);
  }
}

TEST_F(PmSpy, KeysGoToTheWindowOrTheFocusInsideIt) {
  const Program& p = *g_program;
  struct Key {
    HWND hwnd;
    ULONG cp;
    USHORT vk;
  };
  // The order of the cases matters. The first needs the focus outside the child, and the third
  // expects it on the child, where the second has put it.
  struct Case {
    std::vector<std::string> args;
    std::vector<Key> keys;
  } cases[] = {
      {{"key", top(), "ab"}, {{p.top, 'a', 0}, {p.top, 'b', 0}}},
      {{"key", child(), "--vk", "ENTER"}, {{p.child, '\r', VK_NEWLINE}}},
      // The focus already lies inside the frame: it stays on the child.
      {{"key", top(), "x"}, {{p.child, 'x', 0}}},
      {{"key", child(), "--vk", "F10"}, {{p.child, 0, VK_F10}}},
      {{"key", child(), "--vk", "esc"}, {{p.child, 0x1B, VK_ESC}}},
      // One WM_CHAR per UTF-8 character of 2, 3 or 4 bytes.
      {{"key", child(), "\xc3\xa9-\xd0\xb9\xe4\xb9\x85\xf0\x9f\x8e\xb5"},
       {{p.child, 0xE9, 0},
        {p.child, '-', 0},
        {p.child, 0x439, 0},
        {p.child, 0x4E45, 0},
        {p.child, 0x1F3B5, 0}}},
      // Bytes that are no UTF-8 type their Windows-1252 characters.
      {{"key", child(), "\xe9\x80"}, {{p.child, 0xE9, 0}, {p.child, 0x20AC, 0}}},
  };
  for (const Case& c : cases) {
    g_program->clear_log();
    Result r = pmspy(c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
    std::vector<Logged> got = g_program->logged(WM_CHAR);
    ASSERT_EQ(got.size(), c.keys.size()) << c.args.back();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].hwnd, c.keys[i].hwnd) << c.args.back();
      // The low half holds the character too, while it fits.
      const USHORT low = c.keys[i].cp < 0x10000 ? static_cast<USHORT>(c.keys[i].cp) : 0xFFFD;
      // mp2 holds the character in its low half and the virtual key in its high half. 0x1F3B5 does
      // not fit into 16 bits, so 0xFFFD stands there and the full value is checked through cp.
      EXPECT_EQ(got[i].mp2, MAKEULONG(low, c.keys[i].vk)) << c.args.back();
      EXPECT_EQ(got[i].cp, c.keys[i].cp) << c.args.back();
      EXPECT_EQ((got[i].mp1 & KC_VIRTUALKEY) != 0, c.keys[i].vk != 0) << c.args.back();
    }
  }
}

TEST_F(PmSpy, ReadsBeepsSwitchListAndTimers) {
  struct Case {
    const char* command;
    std::string out;
  } cases[] = {
      {"beeps", "440 5\n1000 7\n"},
      {"switchlist",
       "title=\"Spy \\\"switch\\\"\" visible=1 jumpable=1\n"
       "title=\"hidden one\" visible=0 jumpable=0\n"
       // Cut to whole characters, never inside one.
       "title=\"" +
           kCutTitle + "\" visible=0 jumpable=0\n"},
      // Sorted by window, then id.
      {"timers", top() + " id=5 ms=600000\n" + child() + " id=2 ms=300000\n"},
  };
  for (const Case& c : cases) {
    Result r = pmspy({c.command});
    EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.command;
  }
}

// A send that does not return holds only its own connection: the tool can
// still look at the program meanwhile, and wait-idle sees it busy.
TEST_F(PmSpy, OtherCommandsRunWhileASendIsBusy) {
  Result sent;
  // The send blocks until kBusy is released, so it needs a thread of its own. sent is written by
  // that thread and may be read only after the join.
  std::thread sender([&] { sent = pmspy({"send", top(), std::to_string(kBusy), "0", "0"}); });
  {
    std::unique_lock lk(g_program->mu);
    // Without this wait the next command could run before the message has arrived and find the
    // program idle.
    g_program->cv.wait(lk, [] { return g_program->busy_entered; });
  }
  Result r = pmspy({"wait-idle", "50"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("busy"), std::string::npos) << r.err;
  // The program's thread is parked in spy_test_proc at this point, so an answer shows that this
  // request does not need it.
  r = pmspy({"beeps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "440 5\n1000 7\n");
  {
    std::lock_guard lk(g_program->mu);
    // Must come before the join: the sender finishes only when the window procedure returns.
    g_program->busy_release = true;
  }
  g_program->cv.notify_all();
  sender.join();
  EXPECT_EQ(sent.status, 0) << sent.err;
  EXPECT_EQ(sent.out, "1\n");
  r = pmspy({"wait-idle"});
  EXPECT_EQ(r.status, 0) << r.err;
}

uint32_t pixel(cairo_surface_t* s, int x, int y) {
  // Rows may be padded, so the step from row to row is the stride and not width * 4. Here y counts
  // from the top, as in the image.
  const unsigned char* row = cairo_image_surface_get_data(s) +
                             static_cast<ptrdiff_t>(y) * cairo_image_surface_get_stride(s);
  uint32_t v;
  std::memcpy(&v, row + static_cast<ptrdiff_t>(x) * 4, 4);
  // The top byte is alpha or unused, depending on the surface format, and is masked off to leave
  // 0xRRGGBB.
  return v & 0xFFFFFF;
}

TEST_F(PmSpy, ShotWritesThePngOfAWindowOrTheScreen) {
  std::string window_png = "pmspy_shot_window.png", screen_png = "pmspy_shot_screen.png";
  // Files from an earlier run are removed first, so a picture found later was written by this run.
  std::remove(window_png.c_str());
  std::remove(screen_png.c_str());
  // A relative name is the client's: it lands in our working directory.
  Result r = pmspy({"shot", window_png, child()});
  ASSERT_EQ(r.status, 0) << r.err;
  r = pmspy({"shot", screen_png});
  ASSERT_EQ(r.status, 0) << r.err;

  cairo_surface_t* w = cairo_image_surface_create_from_png(window_png.c_str());
  ASSERT_EQ(cairo_surface_status(w), CAIRO_STATUS_SUCCESS);
  // The child's top-level's whole surface, PM's y counted from the bottom.
  EXPECT_EQ(cairo_image_surface_get_width(w), 300);
  EXPECT_EQ(cairo_image_surface_get_height(w), 150);
  EXPECT_EQ(pixel(w, 200, 10), 0x0000FFu);           // the frame
  // Image rows run downwards: PM height 50 in a 150 high frame is row 150 - 1 - 50 = 99. Frame
  // point (80, 50) is (70, 30) in the child, to the right of the grandchild, which ends at x 45.
  EXPECT_EQ(pixel(w, 80, 150 - 1 - 50), 0xFF0000u);  // the child
  EXPECT_EQ(pixel(w, 20, 150 - 1 - 30), 0x00FF00u);  // the grandchild
  cairo_surface_destroy(w);

  cairo_surface_t* s = cairo_image_surface_create_from_png(screen_png.c_str());
  ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(s), WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN));
  LONG cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  EXPECT_EQ(cairo_image_surface_get_height(s), cy);
  // The child at frame (10, 20) + child (70, 30) on the screen.
  EXPECT_EQ(pixel(s, 100 + 80, cy - 1 - (200 + 50)), 0xFF0000u);
  cairo_surface_destroy(s);
}

TEST_F(PmSpy, BadRequestsFailWithTheirExitCodes) {
  // Exit code 3 stands for a command line that makes no sense, such as 70000 for a 16-bit half or
  // a number with trailing letters. Code 1 stands for a well-formed request that could not be
  // carried out.
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{}, 3},
      {{"bogus"}, 3},
      {{"-p"}, 3},
      {{"menu"}, 3},
      {{"tree", "extra"}, 3},
      {{"send", top(), "WM_NOSUCH", "0", "0"}, 3},
      {{"send", top(), "WM_USER", "70000,0", "0"}, 3},
      {{"send", top(), "WM_USER", "0x1g", "0"}, 3},
      {{"click", top(), "1"}, 3},
      {{"drop", top(), "1", "1"}, 3},
      {{"drop", top(), "x", "1", "/a.mp3"}, 3},
      {{"drop", top(), "1", "1", ""}, 3},
      {{"drop", "0x7ffffff0", "1", "1", "/a.mp3"}, 1},
      {{"key", top(), "--vk", "NOSUCH"}, 3},
      {{"wait-idle", "soon"}, 3},
      {{"send", "0x7ffffff0", "WM_USER", "0", "0"}, 1},  // no such window
      {{"menu", top()}, 1},                              // no menu
      {{"shot", "/nonexistent-dir/x.png"}, 1},
  };
  for (const Case& c : cases) {
    Result r = pmspy(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    // A failure has to explain itself on the error stream and leave standard output empty, so that
    // scripts reading it get no half result.
    EXPECT_FALSE(r.err.empty()) << what;
    EXPECT_TRUE(r.out.empty()) << what << ": " << r.out;
  }
}

// Sockets of dead processes and sockets nobody listens on are ignored and
// removed; two live spies need -p.
TEST_F(PmSpy, FindsTheOnlyLiveSpyOrAsksForOne) {
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  // The child has to be collected: as a zombie its pid would still count as existing.
  waitpid(dead, nullptr, 0);
  Sleeper sleeper;
  std::string stale_dead = spy_dir() + "/" + std::to_string(dead);
  std::string stale_live = spy_dir() + "/" + std::to_string(sleeper.pid());
  plant_dead_socket(stale_dead);
  plant_dead_socket(stale_live);
  // Works without -p although three sockets are in the directory, because two of them lead
  // nowhere.
  Result r = pmspy({"beeps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(exists(stale_dead));
  EXPECT_FALSE(exists(stale_live));

  // A second spy: a listener under the sleeper's pid.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, stale_live.c_str(), sizeof a.sun_path - 1);
  // The bind also relies on the first command having removed the planted file, since an existing
  // path cannot be bound again.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Nobody accepts here. A connection to a listening socket completes in its backlog, which is
  // enough to look alive.
  ASSERT_EQ(listen(fd, 8), 0);
  r = pmspy({"beeps"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.empty());
  EXPECT_NE(r.err.find(std::to_string(getpid())), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::to_string(sleeper.pid())), std::string::npos) << r.err;
  r = pmspy({"-p", std::to_string(getpid()), "beeps"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "440 5\n1000 7\n");
  close(fd);
  // close leaves the file in place, and a leftover would stay in the directory for the tests that
  // follow.
  unlink(stale_live.c_str());

  r = pmspy({"-p", std::to_string(dead), "beeps"});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(r.err.empty());

  std::string empty = make_temp_dir();
  r = pmspy({"tree"}, &empty);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no process"), std::string::npos) << r.err;
  rmdir(empty.c_str());
}

// One request on a raw connection: 11 when answered, 10 when the
// connection could not be made, 0 when it was closed without an answer.
int raw_request(const std::string& path, const std::string& request) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return 10;
  if (write(fd, request.data(), request.size()) < 0) return 12;
  // Ends our sending side while the reading side stays open, so the peer sees the end of the
  // request and can still answer.
  shutdown(fd, SHUT_WR);
  char buf[64];
  ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  // Codes 10 to 12 are apart from 20, which the forked child uses when it cannot change its user
  // id.
  return n > 0 ? 11 : 0;
}

TEST_F(PmSpy, RefusesPeersOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  std::string path = pm::win::spy_socket_path();
  // Builds the request as words that each end in a NUL: post, window, message, mark and 0. The
  // string is sent by its size, as C string functions would stop at the first NUL.
  auto post = [](ULONG mark) {
    std::string r = "post";
    for (const std::string& a :
         {hex8(g_program->top), std::to_string(kPosted), std::to_string(mark), std::string("0")})
      r += '\0' + a;
    return r + '\0';
  };
  // The same request from us is carried out.
  EXPECT_EQ(raw_request(path, post(4141)), 11);

  struct Case {
    const char* what;
    bool keep_file_access;  // euid another user's, file access still root's
    ULONG mark;
    int expected;
  } cases[] = {
      {"another user", false, 4242, 10},  // the private directory stops it
      {"another uid past the directory", true, 4343, 0},
  };
  for (const Case& c : cases) {
    // Built before the fork, so the child of this threaded process has little more than system
    // calls left to do.
    std::string request = post(c.mark);
    pid_t pid = fork();
    if (pid == 0) {
      // With -1 the real and saved ids stay root's and just the effective id changes. File access
      // follows the effective id, so setfsuid below puts it back to root, and the child gets
      // through the private directory as another user.
      long rc = c.keep_file_access ? syscall(SYS_setresuid, -1, 65534, -1)
                                   : syscall(SYS_setresuid, 65534, 65534, 65534);
      if (rc != 0) _exit(20);
      if (c.keep_file_access) syscall(SYS_setfsuid, 0);
      _exit(raw_request(path, request));
    }
    int ws = 0;
    waitpid(pid, &ws, 0);
    ASSERT_TRUE(WIFEXITED(ws));
    // 10 means the connection itself failed at the directory; 0 means it was made and then closed
    // without an answer.
    EXPECT_EQ(WEXITSTATUS(ws), c.expected) << c.what;
  }
  ASSERT_EQ(pmspy({"wait-idle"}).status, 0);
  std::set<ULONG> marks;
  for (const Logged& l : g_program->logged(kPosted)) marks.insert(l.mp1);
  // The log was emptied before this test, so a single mark of 4141 shows that neither refused
  // request reached the window.
  EXPECT_EQ(marks, std::set<ULONG>{4141});
}

bool is_message_name(const std::string& name) {
  for (const char* family :
       {"WM_", "LM_", "MM_", "EM_", "SBM_", "BM_", "CBM_", "TBM_", "SM_", "DM_"})
    if (name.rfind(family, 0) == 0) return true;
  return false;
}

// Every message constant of the public headers can be named.
TEST_F(PmSpy, NamesEveryMessageOfThePublicHeaders) {
  Result r = pmspy({"names"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::set<std::string> known;
  // The name is the text up to the first space; a line without a space is taken whole.
  for (const std::string& l : lines(r.out)) known.insert(l.substr(0, l.find(' ')));
  EXPECT_EQ(known.count("WM_USER"), 1u);

  std::string here = __FILE__;
  // Derived from the path the compiler saw: /src/tests/integration/x.cpp leads to
  // /src/pm/include/pm. The sources must therefore still be there when the test runs.
  std::string include = here.substr(0, here.rfind("/tests/")) + "/pm/include/pm";
  std::vector<std::string> missing;
  int headers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(include)) {
    std::ifstream in(entry.path());
    ++headers;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A plain text search: a constant is found only if its declaration is spelled like this, with
    // single spaces and a space after the name.
    static constexpr std::string_view kDecl = "inline constexpr ULONG ";
    for (size_t at = text.find(kDecl); at != std::string::npos; at = text.find(kDecl, at + 1)) {
      std::string name = text.substr(at + kDecl.size());
      name = name.substr(0, name.find(' '));
      // Gaps are collected and not reported one at a time, so a single run names all that have to
      // be added.
      if (is_message_name(name) && known.count(name) == 0) missing.push_back(name);
    }
  }
  // Without a minimum, a directory with no headers in it would leave missing empty and the test
  // would pass without checking anything.
  EXPECT_GE(headers, 4);
  EXPECT_TRUE(missing.empty()) << "add to tools/pmspy_names.cpp: "
                               << ::testing::PrintToString(missing);
}

}  // namespace
