/*
 * Keeps a pair of handles, frame and client, for each window the display driver reports from other
 * programs. refresh_foreign rebuilds the table from the driver's list, and the lookups read only
 * what the last refresh left there. Activating, closing and showing turn a frame handle back into
 * the driver's id under the lock, then call the driver with the lock released.
 */
#include "win/foreign.h"

#include <unordered_map>

#include "drv/driver.h"
#include "win/state.h"

namespace pm::win {
namespace {

struct Proxy {
  uint64_t id = 0;
  HWND frame = 0;
  HWND client = 0;
  std::string client_class;
  PID pid = 0;
};

// Guarded by lock(). Proxies live as long as the driver reports their window.
std::unordered_map<uint64_t, Proxy>& proxies() {
  static auto* m = new std::unordered_map<uint64_t, Proxy>;
  return *m;
}

// Scans the whole table, since it is keyed by driver id and not by handle.
const Proxy* by_handle_locked(HWND hwnd) {
  if (hwnd == 0) return nullptr;
  for (const auto& [id, p] : proxies())
    if (p.frame == hwnd || p.client == hwnd) return &p;
  return nullptr;
}

// Gives 0 for a client handle as well as for an unknown one, so the actions below work on frames
// only.
uint64_t frame_id(HWND hwnd) {
  std::lock_guard lk(lock());
  const Proxy* p = by_handle_locked(hwnd);
  return p != nullptr && p->frame == hwnd ? p->id : 0;
}

}  // namespace

std::vector<HWND> refresh_foreign() {
  std::vector<drv::Driver::ForeignTop> tops = drv::current().foreign_tops();
  std::lock_guard lk(lock());
  State& s = state();
  auto& m = proxies();
  std::unordered_map<uint64_t, Proxy> next;
  std::vector<HWND> out;
  for (const auto& t : tops) {
    Proxy p;
    // A window seen before keeps its handles, so those a program holds stay valid across
    // refreshes; class and process are taken afresh.
    auto it = m.find(t.id);
    if (it != m.end()) {
      p = it->second;
    } else {
      p.id = t.id;
      p.frame = s.next_hwnd++;
      p.client = s.next_hwnd++;
    }
    p.client_class = t.client_class;
    p.pid = t.pid;
    out.push_back(p.frame);
    next.emplace(t.id, std::move(p));
  }
  // Windows the driver no longer reports drop out here, and their handles stop matching.
  m.swap(next);
  return out;
}

bool foreign_is_proxy_locked(HWND hwnd) {
  return by_handle_locked(hwnd) != nullptr;
}

HWND foreign_client_locked(HWND top) {
  const Proxy* p = by_handle_locked(top);
  return p != nullptr && p->frame == top ? p->client : 0;
}

bool foreign_class_locked(HWND hwnd, std::string& cls) {
  const Proxy* p = by_handle_locked(hwnd);
  if (p == nullptr) return false;
  // The frame answers as a frame; its client carries the published class.
  cls = hwnd == p->client ? p->client_class : std::string("#1");
  return true;
}

bool foreign_process_locked(HWND hwnd, PID& pid) {
  const Proxy* p = by_handle_locked(hwnd);
  if (p == nullptr) return false;
  pid = p->pid;
  return true;
}

bool foreign_activate(HWND hwnd) {
  uint64_t id = frame_id(hwnd);
  return id != 0 && drv::current().foreign_activate(id);
}

bool foreign_close(HWND hwnd) {
  uint64_t id = frame_id(hwnd);
  return id != 0 && drv::current().foreign_close(id);
}

bool foreign_show(HWND hwnd) {
  uint64_t id = frame_id(hwnd);
  return id != 0 && drv::current().foreign_show(id);
}

}  // namespace pm::win
