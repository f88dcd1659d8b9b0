// The switch list: this process's task-list entries. The title of an entry
// is what the display driver shows as its window's name in the task bar.
#include "win/switchlist.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "dos/utf8.h"
#include "drv/driver.h"

namespace pm::win {
namespace {

// Error codes of the query, change and remove calls.
constexpr ULONG kBadHandle = 1;
constexpr ULONG kBadPointer = 2;

struct Table {
  std::mutex mu;
  std::map<HSWITCH, SWCNTRL> entries;  // handles only grow, so this is creation order
  HSWITCH next = 1;
};

Table& table() {
  static auto* t = new Table;  // never destroyed: other threads may outlive static destructors
  return *t;
}

PID own_pid() {
  return static_cast<PID>(getpid());
}

// The stored form: the title always ends within the field, at most 63
// bytes and never inside a UTF-8 character; an entry without a process id
// is this process's.
SWCNTRL normalised(const SWCNTRL& in) {
  SWCNTRL e = in;
  constexpr size_t kMaxTitle = 63;
  static_assert(sizeof e.szSwtitle > kMaxTitle);
  size_t n = strnlen(in.szSwtitle, sizeof in.szSwtitle);
  if (n > kMaxTitle) n = dos::utf8::fit(std::string_view(in.szSwtitle, n), kMaxTitle);
  std::memset(e.szSwtitle, 0, sizeof e.szSwtitle);
  std::memcpy(e.szSwtitle, in.szSwtitle, n);
  if (e.idProcess == 0) e.idProcess = own_pid();
  return e;
}

// Called with the table locked, so the driver sees titles in the order they were set.
void show_title(const SWCNTRL& e) {
  if (e.hwnd != 0) drv::current().set_title(e.hwnd, e.szSwtitle);
}

}  // namespace

std::vector<SWCNTRL> switch_entries() {
  Table& t = table();
  std::lock_guard lk(t.mu);
  std::vector<SWCNTRL> out;
  out.reserve(t.entries.size());
  for (const auto& [h, e] : t.entries) out.push_back(e);
  return out;
}

}  // namespace pm::win

using namespace pm::win;

HSWITCH WinAddSwitchEntry(const SWCNTRL* pswctl) {
  if (pswctl == nullptr) return 0;
  SWCNTRL e = normalised(*pswctl);
  Table& t = table();
  std::lock_guard lk(t.mu);
  HSWITCH h = t.next++;
  t.entries.emplace(h, e);
  show_title(e);
  return h;
}

HSWITCH WinQuerySwitchHandle(HWND hwnd, PID pid) {
  Table& t = table();
  std::lock_guard lk(t.mu);
  if (hwnd == 0 && pid == 0) pid = own_pid();
  for (const auto& [h, e] : t.entries) {
    if (hwnd != 0 && e.hwnd != hwnd) continue;
    if (pid != 0 && e.idProcess != pid) continue;
    return h;
  }
  return 0;
}

ULONG WinQuerySwitchEntry(HSWITCH hswitch, PSWCNTRL pswctl) {
  if (pswctl == nullptr) return kBadPointer;
  Table& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.entries.find(hswitch);
  if (it == t.entries.end()) return kBadHandle;
  *pswctl = it->second;
  return 0;
}

ULONG WinChangeSwitchEntry(HSWITCH hswitch, const SWCNTRL* pswctl) {
  if (pswctl == nullptr) return kBadPointer;
  SWCNTRL e = normalised(*pswctl);
  Table& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.entries.find(hswitch);
  if (it == t.entries.end()) return kBadHandle;
  it->second = e;
  show_title(e);
  return 0;
}

ULONG WinRemoveSwitchEntry(HSWITCH hswitch) {
  Table& t = table();
  std::lock_guard lk(t.mu);
  return t.entries.erase(hswitch) != 0 ? 0 : kBadHandle;
}
