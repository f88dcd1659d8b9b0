// The spy server. One thread accepts; each connection gets a thread of its
// own, so a send that opens a modal loop does not stop the tool from
// inspecting and driving that loop through a second connection. These
// threads own no windows: they reach the program only through sends,
// posts and the test API.
#include "win/spy.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "dos/clock.h"
#include "dos/pipe.h"
#include "dos/private_dir.h"
#include "dos/utf8.h"
#include "pm/ctl_menu.h"
#include "pm/drag.h"
#include "pm/test.h"
#include "win/internal.h"
#include "win/pointer.h"
#include "win/switchlist.h"

namespace pm::win {
namespace {

using pm::dos::pipe::UniqueFd;
using Args = std::vector<std::string>;

// ---- Replies ----------------------------------------------------------------

struct Failure {
  // Sent as the first number of the reply; the message follows the command's normal output.
  int status;
  std::string message;
};

// Ends a command from any call depth: the exception unwinds to answer(), which turns it into a
// status and an error text. Call it only from code that runs below answer(), since no other
// handler here catches a Failure.
[[noreturn]] void fail(int status, std::string message) {
  throw Failure{status, std::move(message)};
}

std::string hex8(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08x", static_cast<unsigned>(v));
  return b;
}

// Four digits are the minimum width, not a limit: 0x12345 is printed whole.
std::string hex4(ULONG v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%04x", static_cast<unsigned>(v));
  return b;
}

// Text in double quotes, so that one item stays one line whatever it holds;
// valid UTF-8 goes as it is, so a terminal shows it, and every other byte
// as an escape, so the output stays UTF-8 and says which bytes they were.
std::string quoted(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const pm::dos::utf8::Char ch = pm::dos::utf8::next(s, i);
    const char c = s[i];
    const auto u = static_cast<unsigned char>(c);
    // The backslash is escaped as well as the quote, so a literal \x09 in the text cannot be
    // confused with an escaped tab.
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20 || u == 0x7F || !ch.valid) {
      // A tab becomes \x09, and a stray byte of value 255 becomes \xff.
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", u);
      out += b;
    } else {
      out.append(s.substr(i, ch.len));
    }
    i += ch.len;
  }
  out += '"';
  return out;
}

// ---- Arguments --------------------------------------------------------------

// Decimal, or hexadecimal after 0x; a leading minus either way. No octal:
// "010" is ten.
bool parse_number(std::string_view s, long long& v) {
  // The sign comes off before the base is detected, so -0x10 is read as minus sixteen.
  bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  // Sixteen digits cannot overflow the unsigned 64-bit sum in either base; the check after the
  // loop then rejects hexadecimal values above LLONG_MAX. A lone "-" arrives here empty and fails.
  // A bare "0x" keeps its prefix, because the prefix needs a digit after it, and fails at the x.
  if (s.empty() || s.size() > 16) return false;
  unsigned long long r = 0;
  for (char c : s) {
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : 99;
    // This one test rejects both non-digits, which map to 99, and the letters a to f (10 to 15) in
    // a decimal number.
    if (d >= base) return false;
    r = r * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (r > static_cast<unsigned long long>(LLONG_MAX)) return false;
  v = neg ? -static_cast<long long>(r) : static_cast<long long>(r);
  return true;
}

// Both bounds are inclusive. Callers rely on the range check to make their narrowing casts keep
// the value, so lo and hi must match the type the result is cast to.
long long number(const std::string& s, long long lo, long long hi, const char* what) {
  long long v = 0;
  if (!parse_number(s, v) || v < lo || v > hi)
    fail(kSpyUsage, std::string("bad ") + what + ": " + s);
  return v;
}

// Checks that the window exists at this moment and optionally hands back its details. The window
// can still go away before the caller uses the handle, so later calls need their own failure
// handling.
HWND window(const std::string& s, PMTESTWINDOW* info = nullptr) {
  auto h = static_cast<HWND>(number(s, 0, 0xFFFFFFFF, "window handle"));
  PMTESTWINDOW w;
  if (!PmTestQueryWindow(h, &w)) fail(kSpyFailed, "no window " + hex8(h));
  if (info != nullptr) *info = w;
  return h;
}

// A number, or A,B for two shorts (low word first).
MPARAM mparam(const std::string& s) {
  size_t comma = s.find(',');
  // The range spans signed and unsigned 32-bit values, so -1 and 0xFFFFFFFF give the same
  // parameter.
  if (comma == std::string::npos)
    return MPFROMLONG(static_cast<ULONG>(number(s, INT32_MIN, UINT32_MAX, "parameter")));
  auto lo = number(s.substr(0, comma), INT16_MIN, UINT16_MAX, "parameter");
  auto hi = number(s.substr(comma + 1), INT16_MIN, UINT16_MAX, "parameter");
  // The casts fold negatives into 16 bits: "1,2" packs to 0x00020001 and "-1,0" to 0x0000FFFF.
  return MPFROM2SHORT(static_cast<USHORT>(lo), static_cast<USHORT>(hi));
}

// ---- Commands ---------------------------------------------------------------

void cmd_hello(const Args&, std::string& out) {
  std::string program = "?";
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the name is built from the returned length. If the call
  // fails, the program is reported as "?".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n > 0) {
    std::string_view exe(buf, static_cast<size_t>(n));
    program = std::string(exe.substr(exe.rfind('/') + 1));
  }
  out += std::to_string(getpid()) + " " + program + "\n";
}

// Prints one line per window, parent before children, indented two spaces a level. The rectangle
// is shown as left, bottom, width and height: edges 10,20,110,70 appear as 10,20,100,50.
void tree_of(HWND hwnd, int depth, std::string& out) {
  PMTESTWINDOW w;
  // Gone since its parent was listed: the tree is read piece by piece.
  if (!PmTestQueryWindow(hwnd, &w)) return;
  const RECTL& r = w.rect;
  out += std::string(static_cast<size_t>(depth) * 2, ' ') + hex8(hwnd) +
         " class=" + quoted(w.className) + " id=" + std::to_string(w.id) +
         " style=" + hex8(w.style) + " visible=" + (w.visible ? "1" : "0") +
         " enabled=" + (w.enabled ? "1" : "0") + " owner=" + hex8(w.owner) +
         " rect=" + std::to_string(r.xLeft) + "," + std::to_string(r.yBottom) + "," +
         std::to_string(r.xRight - r.xLeft) + "," + std::to_string(r.yTop - r.yBottom) +
         " text=" + quoted(w.text) + "\n";
  // Bounds the recursion: a window at depth 64 is still printed, but its children are not.
  if (depth >= 64) return;
  for (HWND c : PmTestChildren(hwnd)) tree_of(c, depth + 1, out);
}

void cmd_tree(const Args&, std::string& out) {
  for (HWND h : PmTestTopLevels()) tree_of(h, 0, out);
}

// Deeper than any menu the templates allow.
constexpr int kMaxMenuDepthShown = 16;

// Walks a menu purely by sending it messages, so each answer reflects the menu at that moment and
// an item may vanish between two sends. The seen set is shared by the whole walk, so a submenu is
// expanded only at the first place it is reached.
void menu_of(HWND menu, int depth, std::set<HWND>& seen, std::string& out) {
  // A submenu reachable twice would otherwise be walked forever.
  if (!seen.insert(menu).second || depth > kMaxMenuDepthShown) return;
  auto count = static_cast<LONG>(LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, nullptr, nullptr)));
  for (LONG pos = 0; pos < count; ++pos) {
    ULONG id = LONGFROMMR(
        WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(pos)), nullptr));
    if (id > 0xFFFF) continue;  // MIT_ERROR: the menu changed under us
    MENUITEM mi{};
    // FALSE limits the lookup to this menu; submenus are visited by the recursion below.
    if (!WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(static_cast<USHORT>(id), FALSE), &mi))
      continue;
    std::string text;
    if ((mi.afStyle & (MIS_SEPARATOR | MIS_BITMAP)) == 0) {
      ULONG len = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMTEXTLENGTH, MPFROMLONG(id), nullptr));
      // Makes room for the terminating zero while keeping the size within the 16 bits that carry
      // it in the message: the largest buffer is 0xFFFF bytes.
      text.resize(std::min<ULONG>(len, 0xFFFE) + 1);
      ULONG got = LONGFROMMR(WinSendMsg(
          menu, MM_QUERYITEMTEXT,
          MPFROM2SHORT(static_cast<USHORT>(id), static_cast<USHORT>(text.size())), text.data()));
      // Cuts the string back to the text itself. The cap also covers a reply that claims more than
      // the buffer could hold.
      text.resize(std::min<size_t>(got, text.size() - 1));
    }
    out += std::string(static_cast<size_t>(depth) * 2, ' ') + "id=" + std::to_string(id) +
           " text=" + quoted(text) + " style=" + hex4(mi.afStyle) +
           " checked=" + ((mi.afAttribute & MIA_CHECKED) ? "1" : "0") +
           " disabled=" + ((mi.afAttribute & MIA_DISABLED) ? "1" : "0");
    bool sub = (mi.afStyle & MIS_SUBMENU) != 0 && mi.hwndSubMenu != 0;
    if (sub) out += " submenu=" + hex8(mi.hwndSubMenu);
    out += "\n";
    if (sub) menu_of(mi.hwndSubMenu, depth + 1, seen, out);
  }
}

void cmd_menu(const Args& a, std::string& out) {
  PMTESTWINDOW w;
  HWND h = window(a[0], &w);
  if (w.className != WC_MENU) fail(kSpyFailed, hex8(h) + " is no menu");
  std::set<HWND> seen;
  menu_of(h, 0, seen, out);
}

void cmd_send(const Args& a, std::string& out) {
  HWND h = window(a[0]);
  auto msg = static_cast<ULONG>(number(a[1], 0, UINT32_MAX, "message"));
  // Waits for the window procedure to return, so the connection stays occupied for as long as the
  // handler runs, for instance through a modal loop.
  MRESULT r = WinSendMsg(h, msg, mparam(a[2]), mparam(a[3]));
  out += std::to_string(static_cast<LONG>(LONGFROMMR(r))) + "\n";
}

void cmd_post(const Args& a, std::string& out) {
  HWND h = window(a[0]);
  auto msg = static_cast<ULONG>(number(a[1], 0, UINT32_MAX, "message"));
  BOOL ok = WinPostMsg(h, msg, mparam(a[2]), mparam(a[3]));
  // The 0 is written before fail() throws, and answer() keeps output already gathered, so a
  // refused post yields both the 0 and an error text.
  out += ok ? "1\n" : "0\n";
  if (!ok) fail(kSpyFailed, "the post to " + hex8(h) + " was refused");
}

void cmd_click(const Args& a, std::string&) {
  PMTESTWINDOW w;
  HWND h = window(a[0], &w);
  // Options and coordinates may come in any order: the first two arguments that are not options
  // become X and Y. A trailing --button without a value is taken as a coordinate and fails to
  // parse there.
  std::vector<LONG> at;
  ULONG button = 1;
  BOOL dbl = FALSE;
  for (size_t i = 1; i < a.size(); ++i) {
    if (a[i] == "--double") {
      dbl = TRUE;
    } else if (a[i] == "--button" && i + 1 < a.size()) {
      button = static_cast<ULONG>(number(a[++i], 1, 3, "button"));
    } else if (at.size() < 2) {
      at.push_back(static_cast<LONG>(number(a[i], INT32_MIN, INT32_MAX, "coordinate")));
    } else {
      fail(kSpyUsage, "unexpected argument: " + a[i]);
    }
  }
  if (at.size() == 1) fail(kSpyUsage, "a point needs both X and Y");
  // Without a point the click goes to the middle, relative to the window's own lower left corner:
  // a window from x 100 to 300 is clicked at 100, not 200.
  if (at.empty()) at = {(w.rect.xRight - w.rect.xLeft) / 2, (w.rect.yTop - w.rect.yBottom) / 2};
  if (!PmTestClick(h, at[0], at[1], button, dbl)) fail(kSpyFailed, "the click was not delivered");
}

// A drag of files from another program, dropped at a point of a window.
void cmd_drop(const Args& a, std::string& out) {
  HWND h = window(a[0]);
  POINTL p{static_cast<LONG>(number(a[1], INT32_MIN, INT32_MAX, "coordinate")),
           static_cast<LONG>(number(a[2], INT32_MIN, INT32_MAX, "coordinate"))};
  // These pointers borrow the strings in the argument list, which answer() keeps alive until the
  // command returns.
  std::vector<const char*> paths;
  for (size_t i = 3; i < a.size(); ++i) {
    if (a[i].empty() || a[i][0] != '/') fail(kSpyUsage, "the files must be absolute paths");
    paths.push_back(a[i].c_str());
  }
  // The point is given relative to the window, but the drop is made in desktop coordinates. The
  // drop therefore goes by screen position, and the handle serves only for the conversion.
  POINTL screen = p;
  if (!WinMapWindowPoints(h, HWND_DESKTOP, &screen, 1)) fail(kSpyFailed, "no window " + hex8(h));
  LONG verdict =
      PmTestDrop(paths.data(), static_cast<ULONG>(paths.size()), screen.x, screen.y, TRUE);
  // Negative results must be dealt with here, before the value is cast to size_t and used as an
  // index.
  if (verdict < 0)
    fail(kSpyFailed,
         "no window of ours at " + std::to_string(screen.x) + "," + std::to_string(screen.y));
  static constexpr const char* kAnswers[] = {"DOR_NODROP", "DOR_DROP", "DOR_NODROPOP",
                                             "DOR_NEVERDROP"};
  out += static_cast<size_t>(verdict) < std::size(kAnswers) ? kAnswers[verdict]
                                                            : std::to_string(verdict);
  out += "\n";
  // The answer is already in the output by now, so a refusal reports which answer it was as well
  // as failing.
  if (verdict != DOR_DROP) fail(kSpyFailed, "the window refused the drop");
}

// Links a key name to what PmTestKey needs. Names must be in upper case, because cmd_key converts
// the request before comparing; ch is 0 for a key that yields no character.
struct VirtualKey {
  const char* name;
  USHORT vk;
  USHORT ch;  // what the keyboard also reports as a character
};

// ENTER is the main keyboard's Enter key, which PM calls the new-line key.
constexpr VirtualKey kVirtualKeys[] = {
    {"ENTER", VK_NEWLINE, '\r'},
    {"ESC", VK_ESC, 0x1B},
    {"TAB", VK_TAB, '\t'},
    {"UP", VK_UP, 0},
    {"DOWN", VK_DOWN, 0},
    {"LEFT", VK_LEFT, 0},
    {"RIGHT", VK_RIGHT, 0},
    {"HOME", VK_HOME, 0},
    {"END", VK_END, 0},
    {"PAGEUP", VK_PAGEUP, 0},
    {"PAGEDOWN", VK_PAGEDOWN, 0},
    {"DELETE", VK_DELETE, 0},
    {"BACKSPACE", VK_BACKSPACE, '\b'},
    {"F10", VK_F10, 0},
    {"MENU", VK_MENU, 0},
};

// Keys go to the focus window: leave the focus where it is when it already
// lies inside the target (a frame's entry field), else give it to the target.
void focus_into(HWND hwnd) {
  for (HWND f = WinQueryFocus(HWND_DESKTOP); f != 0 && f != HWND_DESKTOP;
       f = WinQueryWindow(f, QW_PARENT))
    if (f == hwnd) return;
  if (!WinSetFocus(HWND_DESKTOP, hwnd)) fail(kSpyFailed, "cannot focus " + hex8(hwnd));
}

// Takes either text to type or --vk with a key name. The argument count alone tells them apart, so
// the text "--vk" by itself is typed literally. Focus is moved only after a key name has been
// recognised, so a misspelt name changes nothing.
void cmd_key(const Args& a, std::string&) {
  HWND h = window(a[0]);
  if (a.size() == 3) {
    if (a[1] != "--vk") fail(kSpyUsage, "unexpected argument: " + a[1]);
    std::string name = a[2];
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto it = std::find_if(std::begin(kVirtualKeys), std::end(kVirtualKeys),
                           [&](const VirtualKey& k) { return name == k.name; });
    if (it == std::end(kVirtualKeys)) fail(kSpyUsage, "unknown key: " + a[2]);
    focus_into(h);
    PmTestKey(it->vk, it->ch, 0);
  } else {
    focus_into(h);
    PmTestType(a[1].c_str());
  }
}

void cmd_shot(const Args& a, std::string&) {
  // A relative path would be resolved against this process's working directory, not the client's.
  if (a[0].empty() || a[0][0] != '/') fail(kSpyUsage, "the file must be an absolute path");
  HWND h = a.size() > 1 ? window(a[1]) : HWND_DESKTOP;
  if (!PmTestScreenshot(h, a[0].c_str())) fail(kSpyFailed, "cannot write " + a[0]);
}

void cmd_beeps(const Args&, std::string& out) {
  for (const PMTESTBEEP& b : PmTestBeeps())
    out += std::to_string(b.frequency) + " " + std::to_string(b.duration) + "\n";
}

void cmd_pointer(const Args&, std::string& out) {
  PMTESTPOINTER p = PmTestPointer();
  if (p.system != 0) {
    const char* name = system_pointer_name(p.system);
    out += "system=" + (name != nullptr ? std::string(name) : std::to_string(p.system)) + "\n";
  } else if (p.resource != 0) {
    out += "resource=" + std::to_string(p.resource) + "\n";
  } else {
    out += "none\n";
  }
}

void cmd_switchlist(const Args&, std::string& out) {
  // strnlen stops at the end of the array, so a title that fills it without a terminating zero is
  // still read within bounds.
  for (const SWCNTRL& e : switch_entries())
    out +=
        "title=" + quoted(std::string_view(e.szSwtitle, strnlen(e.szSwtitle, sizeof e.szSwtitle))) +
        " visible=" + ((e.uchVisibility & SWL_VISIBLE) ? "1" : "0") +
        " jumpable=" + ((e.fbJump & SWL_JUMPABLE) ? "1" : "0") + "\n";
}

void cmd_timers(const Args&, std::string& out) {
  std::vector<TimerInfo> timers = timer_list();
  // The queues keep no order among themselves; the output must.
  std::sort(timers.begin(), timers.end(), [](const TimerInfo& x, const TimerInfo& y) {
    return x.hwnd != y.hwnd ? x.hwnd < y.hwnd : x.id < y.id;
  });
  for (const TimerInfo& t : timers)
    out +=
        hex8(t.hwnd) + " id=" + std::to_string(t.id) + " ms=" + std::to_string(t.period_ms) + "\n";
}

void cmd_wait_idle(const Args& a, std::string&) {
  // The default wait is ten seconds; an explicit 0 is accepted and passed on.
  auto ms = a.empty() ? 10000 : static_cast<ULONG>(number(a[0], 0, UINT32_MAX, "time-out"));
  if (!PmTestWaitIdle(ms)) fail(kSpyFailed, "still busy after " + std::to_string(ms) + " ms");
}

// The argument limits are inclusive and do not count the command name. The handlers index their
// arguments without checking, so min_args must cover every index a handler reads unconditionally.
struct Command {
  const char* name;
  size_t min_args, max_args;
  void (*run)(const Args&, std::string& out);
};

constexpr Command kCommands[] = {
    {"hello", 0, 0, cmd_hello},
    {"tree", 0, 0, cmd_tree},
    {"menu", 1, 1, cmd_menu},
    {"send", 4, 4, cmd_send},
    {"post", 4, 4, cmd_post},
    {"click", 1, 6, cmd_click},
    {"drop", 4, kSpyMaxRequest, cmd_drop},
    {"key", 2, 3, cmd_key},
    {"shot", 1, 2, cmd_shot},
    {"beeps", 0, 0, cmd_beeps},
    {"pointer", 0, 0, cmd_pointer},
    {"switchlist", 0, 0, cmd_switchlist},
    {"timers", 0, 0, cmd_timers},
    {"wait-idle", 0, 1, cmd_wait_idle},
};

// The one place where failures become replies.
int answer(const Args& request, std::string& out, std::string& err) {
  // The request must not be empty; serve() makes sure of that. Exceptions have to stop here,
  // because one that escaped a connection thread would terminate the whole program.
  try {
    auto it = std::find_if(std::begin(kCommands), std::end(kCommands),
                           [&](const Command& c) { return request[0] == c.name; });
    if (it == std::end(kCommands)) fail(kSpyUsage, "unknown command: " + request[0]);
    Args args(request.begin() + 1, request.end());
    if (args.size() < it->min_args || args.size() > it->max_args)
      fail(kSpyUsage, "wrong number of arguments for " + request[0]);
    it->run(args, out);
    return kSpyOk;
  } catch (const Failure& f) {
    // Failure does not derive from std::exception, so it needs this handler of its own. Whatever
    // the command had already added to out is kept.
    err = f.message + "\n";
    return f.status;
  } catch (const std::exception& e) {
    err = std::string(e.what()) + "\n";
    return kSpyFailed;
  }
}

// ---- Connections ------------------------------------------------------------

constexpr int kMaxConnections = 32;
// Platform time a client has to send its request.
constexpr ULONG kRequestTimeoutMs = 60000;

// Shared by the accept thread, the connection threads and the exit handler. Everything but the
// connection count is filled in before the object is published and stays unchanged afterwards, so
// only the count is atomic.
struct Server {
  UniqueFd listener;
  std::string path;
  pid_t pid = 0;
  std::atomic<int> connections{0};
};

// Set once and never freed: connection threads may outlive exit's destructors.
std::atomic<Server*> g_server{nullptr};

// The request: arguments, each ending in a zero byte, up to the client's
// end of writing. An empty request is a liveness probe.
bool read_request(int fd, Args& args) {
  std::string buf;
  auto deadline = pm::clock::deadline(kRequestTimeoutMs);
  char chunk[4096];
  for (;;) {
    // Recomputed on every pass, so the deadline covers the whole request and a slow trickle of
    // bytes cannot extend it. Rounding up turns a remaining 0.4 ms into 1, where rounding down
    // would time out early.
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    int n = poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
    if (n < 0 && errno != EINTR) return false;
    // A timeout or an interrupted poll goes back to the deadline test, which decides whether to
    // give up.
    if (n <= 0) continue;
    ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    // End of input marks the end of the request, so the client must shut down its writing side
    // before it can get an answer.
    if (got == 0) break;
    buf.append(chunk, static_cast<size_t>(got));
    if (buf.size() > kSpyMaxRequest) return false;
  }
  // A missing final zero means the last argument was cut short, so the request is refused as a
  // whole. It also guarantees that the find below succeeds.
  if (!buf.empty() && buf.back() != '\0') return false;
  for (size_t at = 0; at < buf.size();) {
    size_t end = buf.find('\0', at);
    // The bytes "tree\0" give one argument, and "a\0\0" gives "a" followed by an empty string.
    args.emplace_back(buf, at, end - at);
    at = end + 1;
  }
  return true;
}

void write_all(int fd, const std::string& data) {
  for (size_t at = 0; at < data.size();) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into an error return instead of a SIGPIPE, which by default would end the program.
    ssize_t n = send(fd, data.data() + at, data.size() - at, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
}

void serve(UniqueFd fd) {
  // The directory keeps other users out; this catches whoever gets past it
  // (another uid with root's file access).
  ucred cred{};
  socklen_t len = sizeof cred;
  // The uid is checked before anything is read, so a foreign peer is dropped without its request
  // being looked at.
  if (getsockopt(fd.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != geteuid())
    return;
  Args request;
  // Probes and malformed or late requests get no reply; the connection just closes.
  if (!read_request(fd.get(), request) || request.empty()) return;
  std::string out, err;
  int status = answer(request, out, err);
  // "STATUS LENGTH\n", LENGTH bytes for standard output, the rest for errors.
  write_all(fd.get(), std::to_string(status) + " " + std::to_string(out.size()) + "\n" + out + err);
}

void accept_loop(Server* s) {
  for (;;) {
    int c = accept4(s->listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // When descriptors or memory run out, accept4 can fail again at once, so the pause keeps
        // this loop from spinning until something is released.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        continue;
      }
      return;
    }
    UniqueFd fd(c);
    // Being over the limit closes the new connection, as fd goes out of scope. Only this thread
    // raises the count, so testing and then incrementing cannot overshoot it.
    if (s->connections.load() >= kMaxConnections) continue;
    // Counted before the thread exists, so that the decrement at its end cannot come first. If the
    // thread cannot be created, the handler below takes the count back.
    s->connections++;
    try {
      std::thread([s, fd = std::move(fd)]() mutable {
        serve(std::move(fd));
        s->connections--;
      }).detach();
    } catch (const std::system_error&) {
      s->connections--;
    }
  }
}

void remove_socket() {
  Server* s = g_server.load();
  // A forked child runs its parent's atexit handlers too; the socket is not its own.
  if (s != nullptr && s->pid == getpid()) unlink(s->path.c_str());
}

// Sets up the socket and starts the accept thread. On failure it returns false with the reason in
// why and publishes no server.
bool start(std::string& why) {
  std::string dir;
  if (!spy_directory(true, dir, why)) return false;
  pid_t pid = getpid();
  std::string path = dir + "/" + std::to_string(pid);
  // Bound and listening under a hidden name first, then renamed into place,
  // so a client never finds a socket that refuses connections while starting.
  std::string temp = dir + "/." + std::to_string(pid) + ".new";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero, so a path exactly as long as the array is
  // already too long. The final path is shorter than the temporary one and needs no check.
  if (temp.size() >= sizeof addr.sun_path) {
    why = "socket path too long: " + temp;
    return false;
  }
  std::memcpy(addr.sun_path, temp.c_str(), temp.size() + 1);
  UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) {
    why = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  // bind fails if the name already exists, so a leftover from an earlier process with the same pid
  // is removed first.
  unlink(temp.c_str());
  // The mode is set before listen, so no client can connect while the socket still has its default
  // permissions. The rename replaces any old socket under the final name in one step.
  if (bind(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      chmod(temp.c_str(), 0600) != 0 || listen(fd.get(), 16) != 0 ||
      rename(temp.c_str(), path.c_str()) != 0) {
    why = path + ": " + std::strerror(errno);
    unlink(temp.c_str());
    return false;
  }
  auto* s = new Server;
  s->listener = std::move(fd);
  s->path = path;
  s->pid = pid;
  // Published only once all fields are set, and before the exit handler is registered, as that
  // handler finds the server through this pointer.
  g_server.store(s);
  std::atexit(remove_socket);
  std::thread(accept_loop, s).detach();
  return true;
}

}  // namespace

// Finds the directory that holds the sockets, making it if create is set. Only dir is written on
// success and only why on failure.
bool spy_directory(bool create, std::string& dir, std::string& why) {
  pm::dos::PrivateDir d = pm::dos::private_dir("spy", create);
  if (!d) {
    why = d.why();
    return false;
  }
  dir = d.path;
  return true;
}

// Returns an empty string until start() has published a server, which includes the case where the
// spy is switched off.
std::string spy_socket_path() {
  Server* s = g_server.load();
  return s != nullptr ? s->path : std::string();
}

bool spy_start_if_enabled() {
  static std::once_flag once;
  static bool serving = false;
  // Environment and socket are dealt with by the first call alone. Concurrent callers wait for it,
  // and every later call returns the same result, so a failed start is not retried.
  std::call_once(once, [] {
    const char* on = std::getenv("PM_SPY");
    if (on == nullptr || std::strcmp(on, "1") != 0) return;
    std::string why;
    serving = start(why);
    if (!serving) std::fprintf(stderr, "pm: PM_SPY is set but the spy is off: %s\n", why.c_str());
  });
  return serving;
}

}  // namespace pm::win
