// Drags of files from other programs: the drag information targets read,
// the string handles it is made of, the conversation with the window under
// the pointer, and the test API's drop.
#include "win/drop.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dos/path.h"
#include "pm/test.h"

namespace pm::win {
namespace {

// Items beyond what DRAGINFO can count are left out.
constexpr size_t kMaxItems = 0xFFFF;

struct Record {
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
  std::map<PDRAGINFO, std::unique_ptr<Record>> drags;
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

PDRAGINFO begin_drag(const std::vector<std::string>& paths, USHORT operation) {
  auto d = std::make_unique<Record>();
  d->info = new DRAGINFO{};
  Store& s = store();
  std::lock_guard lk(s.mu);
  for (const std::string& given : paths) {
    if (d->items.size() == kMaxItems) break;
    std::error_code ec;
    // A relative path would yield no directory to name the container by.
    std::string p = given.empty() || given[0] == '/'
                        ? given
                        : (std::filesystem::current_path(ec) / given).string();
    if (p.empty() || p[0] != '/') continue;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    std::string dir = slash == 0 ? "/" : p.substr(0, slash);
    std::string name = p.substr(slash + 1);
    std::string container = pm::dos::to_dos(dir);
    if (container.empty() || container.back() != '\\') container += '\\';
    bool folder = std::filesystem::is_directory(p, ec);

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
  info.cditem = static_cast<USHORT>(d->items.size());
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

SHORT to_short(LONG v) {
  return static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767));
}

// The window of ours under a screen point, 0 when none.
HWND window_under(POINTL screen, HWND top) {
  if (top == 0) {
    POINTL p = screen;
    HWND h = WinWindowFromPoint(HWND_DESKTOP, &p, TRUE);
    return h == HWND_DESKTOP ? 0 : h;
  }
  POINTL local = screen;
  if (!WinMapWindowPoints(HWND_DESKTOP, top, &local, 1)) return 0;
  return WinWindowFromPoint(top, &local, TRUE);
}

}  // namespace

FileDrag::FileDrag(const std::vector<std::string>& native_paths)
    : paths_(native_paths), info_(begin_drag(native_paths, DO_DEFAULT)) {}

FileDrag::~FileDrag() {
  end_drag(info_);
}

LONG FileDrag::over(POINTL screen, HWND top) {
  if (done_) return -1;
  HWND target = window_under(screen, top);
  info_->xDrop = to_short(screen.x);
  info_->yDrop = to_short(screen.y);
  if (last_ != 0 && last_ != target) WinSendMsg(last_, DM_DRAGLEAVE, info_, nullptr);
  last_ = target;
  answer_ = -1;
  if (target == 0) return answer_;
  MRESULT r =
      WinSendMsg(target, DM_DRAGOVER, info_,
                 MPFROM2SHORT(static_cast<USHORT>(screen.x), static_cast<USHORT>(screen.y)));
  answer_ = SHORT1FROMMR(r);
  return answer_;
}

void FileDrag::leave() {
  if (done_) return;
  if (last_ != 0) WinSendMsg(last_, DM_DRAGLEAVE, info_, nullptr);
  last_ = 0;
  answer_ = -1;
}

bool FileDrag::drop() {
  if (done_) return false;
  bool ok = allowed() && last_ != 0;
  if (ok)
    WinSendMsg(last_, DM_DROP, info_, nullptr);
  else
    leave();
  done_ = true;
  return ok;
}

}  // namespace pm::win

using pm::win::store;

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
  return pm::win::add_string_locked(s, psz);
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

// ---- The test API's drop ------------------------------------------------------

namespace {

// The drag a hover left over our windows, continued by the next call.
struct TestDrag {
  std::mutex mu;
  std::unique_ptr<pm::win::FileDrag> hovering;
};

TestDrag& test_drag() {
  static auto* t = new TestDrag;  // never destroyed, like the store
  return *t;
}

}  // namespace

LONG PmTestDrop(const char* const* paths, ULONG count, LONG x, LONG y, BOOL drop) {
  std::vector<std::string> list;
  if (count > 0 && paths == nullptr) return -1;
  for (ULONG i = 0; i < count; ++i) {
    if (paths[i] == nullptr || paths[i][0] == 0) return -1;
    list.emplace_back(paths[i]);
  }
  // The hover is taken out while it talks to windows, so that a window
  // procedure that drops in turn cannot deadlock on the lock.
  std::unique_ptr<pm::win::FileDrag> d;
  {
    TestDrag& t = test_drag();
    std::lock_guard lk(t.mu);
    d = std::move(t.hovering);
  }
  if (d != nullptr && (count == 0 || d->paths() != list)) {
    d->leave();
    d.reset();
  }
  if (count == 0) return -1;
  if (d == nullptr) d = std::make_unique<pm::win::FileDrag>(list);
  LONG answer = d->over(POINTL{x, y});
  if (drop) {
    d->drop();
    return answer;
  }
  std::unique_ptr<pm::win::FileDrag> other;
  {
    TestDrag& t = test_drag();
    std::lock_guard lk(t.mu);
    other = std::move(t.hovering);
    t.hovering = std::move(d);
  }
  if (other != nullptr) other->leave();
  return answer;
}
