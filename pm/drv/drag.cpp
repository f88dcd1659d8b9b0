// Drag information for drop targets, and the string handles it is made of.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dos/path.h"
#include "drv/drop.h"

namespace pm::drv {
namespace {

struct Drag {
  DRAGINFO* info = nullptr;
  std::vector<DRAGITEM> items;
  std::vector<HSTR> strings;
};

// Ended drags stay readable for a while: a target may still look at the
// items after its DM_DROP returned. After that a stale pointer must fail,
// not reach a newer drag, so the small DRAGINFO records are never freed
// and their addresses never come back.
constexpr size_t kKeepEnded = 8;

struct Store {
  std::mutex mu;
  std::map<HSTR, std::string> strings;
  HSTR next_string = 1;
  std::map<PDRAGINFO, std::unique_ptr<Drag>> drags;
  std::deque<PDRAGINFO> ended;
  std::vector<std::unique_ptr<DRAGINFO>> retired;  // kept so their addresses stay taken
};

Store& store() {
  static auto* s = new Store;  // never destroyed: other threads may outlive static destructors
  return *s;
}

HSTR add_string_locked(Store& s, std::string text) {
  HSTR h = s.next_string++;
  s.strings.emplace(h, std::move(text));
  return h;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && starts_with_nocase(a, b);
}

// "file:///p", "file://host/p" or "file:/p" to "/p" (still encoded); empty
// when it is no local file.
std::string_view local_path_part(std::string_view uri, std::string_view hostname) {
  if (!starts_with_nocase(uri, "file:")) return {};
  uri.remove_prefix(5);
  if (uri.substr(0, 2) == "//") {
    uri.remove_prefix(2);
    size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view host = uri.substr(0, slash);
    if (!host.empty() && !equal_nocase(host, "localhost") && !equal_nocase(host, hostname))
      return {};
    uri.remove_prefix(slash);
  }
  if (uri.empty() || uri[0] != '/') return {};
  return uri;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view text, std::string_view hostname) {
  std::vector<std::string> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\0' || line.back() == ' '))
      line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    std::string_view path = local_path_part(line, hostname);
    if (path.empty()) continue;
    std::string decoded;
    bool ok = true;
    for (size_t i = 0; i < path.size(); ++i) {
      if (path[i] != '%') {
        decoded += path[i];
        continue;
      }
      bool complete = i + 2 < path.size();
      int hi = complete ? hex_value(path[i + 1]) : -1;
      int lo = complete ? hex_value(path[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        ok = false;
        break;
      }
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A zero byte can name no file.
    if (ok && decoded.find('\0') == std::string::npos) out.push_back(std::move(decoded));
  }
  return out;
}

PDRAGINFO begin_drag(const std::vector<std::string>& paths, USHORT operation) {
  auto d = std::make_unique<Drag>();
  d->info = new DRAGINFO{};
  Store& s = store();
  std::lock_guard lk(s.mu);
  for (const std::string& native : paths) {
    std::string p = native;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    std::string dir = slash == 0 ? "/" : p.substr(0, slash);
    std::string name = p.substr(slash + 1);
    std::string container = pm::dos::to_dos(dir);
    if (container.empty() || container.back() != '\\') container += '\\';
    std::error_code ec;
    bool folder = std::filesystem::is_directory(native, ec);

    DRAGITEM item{};
    item.ulItemID = static_cast<ULONG>(d->items.size());
    item.hstrType = add_string_locked(s, folder ? "Folder" : "File");
    item.hstrRMF = add_string_locked(s, "<DRM_OS2FILE,DRF_UNKNOWN>");
    item.hstrContainerName = add_string_locked(s, container);
    item.hstrSourceName = add_string_locked(s, name);
    item.hstrTargetName = add_string_locked(s, name);
    item.fsSupportedOps = DO_COPYABLE;
    for (HSTR h : {item.hstrType, item.hstrRMF, item.hstrContainerName, item.hstrSourceName,
                   item.hstrTargetName})
      d->strings.push_back(h);
    d->items.push_back(item);
  }
  DRAGINFO& info = *d->info;
  info.cbDraginfo = static_cast<ULONG>(sizeof(DRAGINFO) + d->items.size() * sizeof(DRAGITEM));
  info.cbDragitem = sizeof(DRAGITEM);
  info.usOperation = operation;
  info.cditem = static_cast<USHORT>(std::min<size_t>(d->items.size(), 0xFFFF));
  PDRAGINFO p = d->info;
  s.drags.emplace(p, std::move(d));
  return p;
}

void end_drag(PDRAGINFO pdinfo) {
  Store& s = store();
  std::lock_guard lk(s.mu);
  if (s.drags.count(pdinfo) == 0) return;
  if (std::find(s.ended.begin(), s.ended.end(), pdinfo) != s.ended.end()) return;
  s.ended.push_back(pdinfo);
  while (s.ended.size() > kKeepEnded) {
    auto it = s.drags.find(s.ended.front());
    s.ended.pop_front();
    if (it == s.drags.end()) continue;
    for (HSTR h : it->second->strings) s.strings.erase(h);
    *it->second->info = DRAGINFO{};
    s.retired.emplace_back(it->second->info);
    s.drags.erase(it);
  }
}

}  // namespace pm::drv

using pm::drv::store;

BOOL DrgAccessDraginfo(PDRAGINFO pdinfo) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  return s.drags.count(pdinfo) != 0 ? TRUE : FALSE;
}

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.drags.find(pdinfo);
  if (it == s.drags.end() || i >= it->second->items.size()) return nullptr;
  return &it->second->items[i];
}

// The platform owns the record and ends it with the drag.
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo) {
  return DrgAccessDraginfo(pdinfo);
}

HSTR DrgAddStrHandle(PCSZ psz) {
  if (psz == nullptr) return 0;
  auto& s = store();
  std::lock_guard lk(s.mu);
  return pm::drv::add_string_locked(s, psz);
}

BOOL DrgDeleteStrHandle(HSTR hstr) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  return s.strings.erase(hstr) != 0 ? TRUE : FALSE;
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer) {
  if (pBuffer == nullptr || cbBuffer == 0) return 0;
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.strings.find(hstr);
  if (it == s.strings.end()) {
    pBuffer[0] = 0;
    return 0;
  }
  size_t n = std::min<size_t>(it->second.size(), cbBuffer - 1);
  std::memcpy(pBuffer, it->second.data(), n);
  pBuffer[n] = 0;
  return static_cast<ULONG>(n);
}

ULONG DrgQueryStrNameLen(HSTR hstr) {
  auto& s = store();
  std::lock_guard lk(s.mu);
  auto it = s.strings.find(hstr);
  return it == s.strings.end() ? 0 : static_cast<ULONG>(it->second.size());
}
