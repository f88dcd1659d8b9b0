// Mouse pointers: system pointers, pointers loaded from the program's
// resources, and the one current pointer the display driver shows.
#include "win/pointer.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "drv/driver.h"
#include "gpi/png.h"
#include "win/resource.h"

namespace pm::win {
namespace {

struct SystemPointer {
  LONG id;
  const char* name;
};

constexpr SystemPointer kSystem[] = {
    {SPTR_ARROW, "ARROW"},
    {SPTR_TEXT, "TEXT"},
    {SPTR_WAIT, "WAIT"},
    {SPTR_SIZE, "SIZE"},
    {SPTR_MOVE, "MOVE"},
    {SPTR_SIZENWSE, "SIZENWSE"},
    {SPTR_SIZENESW, "SIZENESW"},
    {SPTR_SIZEWE, "SIZEWE"},
    {SPTR_SIZENS, "SIZENS"},
    {SPTR_APPICON, "APPICON"},
    {SPTR_ICONINFORMATION, "ICONINFORMATION"},
    {SPTR_ICONQUESTION, "ICONQUESTION"},
    {SPTR_ICONERROR, "ICONERROR"},
    {SPTR_ICONWARNING, "ICONWARNING"},
    {SPTR_ILLEGAL, "ILLEGAL"},
    {SPTR_CPTR, "CPTR"},
};

// System pointers have fixed handles, one per SPTR id; everything else is
// numbered from kFirstHandle up and never reused.
constexpr HPOINTER kSystemBase = 0x50000000;
constexpr HPOINTER kFirstHandle = 0x50010000;

bool is_system_id(LONG sptr) {
  for (const SystemPointer& s : kSystem)
    if (s.id == sptr) return true;
  return false;
}

HPOINTER system_handle(LONG sptr) {
  return kSystemBase + static_cast<HPOINTER>(sptr);
}

struct Pointer {
  ULONG resource = 0;  // 0 for a copy of a system pointer
  drv::PointerImage image;
};

struct Table {
  std::mutex mu;
  std::unordered_map<HPOINTER, Pointer> pointers;  // loaded pointers and system copies
  HPOINTER next = kFirstHandle;
  HPOINTER current = system_handle(SPTR_ARROW);
  bool shown = false;  // the driver has been given `current`
};

Table& table() {
  static auto* t = new Table;  // never destroyed: other threads may outlive static destructors
  return *t;
}

// The image of a valid handle; false for a stale one.
bool image_of_locked(Table& t, HPOINTER h, drv::PointerImage& out) {
  if (h > kSystemBase && h < kFirstHandle && is_system_id(static_cast<LONG>(h - kSystemBase))) {
    out = drv::PointerImage{};
    out.system = static_cast<LONG>(h - kSystemBase);
    return true;
  }
  auto it = t.pointers.find(h);
  if (it == t.pointers.end()) return false;
  out = it->second.image;
  return true;
}

// The driver is called with the table locked so that it always ends up
// showing the pointer that is current; drivers never call back into here.
void show_locked(Table& t, HPOINTER h, const drv::PointerImage& img) {
  t.current = h;
  t.shown = true;
  drv::current().set_pointer(img);
}

}  // namespace

HPOINTER current_pointer() {
  Table& t = table();
  std::lock_guard lk(t.mu);
  return t.current;
}

bool describe_pointer(HPOINTER hptr, LONG& system_id, ULONG& resource_id) {
  Table& t = table();
  std::lock_guard lk(t.mu);
  drv::PointerImage img;
  if (!image_of_locked(t, hptr, img)) return false;
  auto it = t.pointers.find(hptr);
  system_id = img.system;
  resource_id = it != t.pointers.end() ? it->second.resource : 0;
  return true;
}

bool pointer_image(HPOINTER hptr, drv::PointerImage& out) {
  Table& t = table();
  std::lock_guard lk(t.mu);
  return image_of_locked(t, hptr, out) && out.system == 0 && !out.argb.empty();
}

const char* system_pointer_name(LONG sptr) {
  for (const SystemPointer& s : kSystem)
    if (s.id == sptr) return s.name;
  return nullptr;
}

}  // namespace pm::win

using namespace pm::win;

// There is one resource table, the program's own, whatever module is named.
HPOINTER WinLoadPointer(HWND, HMODULE, ULONG idres) {
  const pm::res::Resource* r = pm::res::find(RT_POINTER, idres);
  if (r == nullptr || r->data == nullptr) return 0;
  pm::drv::PointerImage img;
  if (!pm::gpi::decode_png(r->data, r->size, img.width, img.height, img.argb)) return 0;
  if (img.width <= 0 || img.height <= 0) return 0;
  // Resources count the hot spot from the lower left, drivers from the top left.
  img.hot_x = std::clamp<int>(static_cast<int>(r->x), 0, img.width - 1);
  img.hot_y = std::clamp<int>(img.height - 1 - static_cast<int>(r->y), 0, img.height - 1);
  Table& t = table();
  std::lock_guard lk(t.mu);
  HPOINTER h = t.next++;
  t.pointers.emplace(h, Pointer{idres, std::move(img)});
  return h;
}

HPOINTER WinQuerySysPointer(HWND, LONG iptr, BOOL fCopy) {
  if (!is_system_id(iptr)) return 0;
  if (!fCopy) return system_handle(iptr);
  Table& t = table();
  std::lock_guard lk(t.mu);
  HPOINTER h = t.next++;
  Pointer p;
  p.image.system = iptr;
  t.pointers.emplace(h, std::move(p));
  return h;
}

// 0 means the arrow: the pointer never disappears.
BOOL WinSetPointer(HWND, HPOINTER hptrNew) {
  if (hptrNew == 0) hptrNew = system_handle(SPTR_ARROW);
  Table& t = table();
  std::lock_guard lk(t.mu);
  pm::drv::PointerImage img;
  if (!image_of_locked(t, hptrNew, img)) return FALSE;
  // Window procedures set the pointer on every mouse move; only changes go to the display.
  if (t.shown && t.current == hptrNew) return TRUE;
  show_locked(t, hptrNew, img);
  return TRUE;
}

HPOINTER WinQueryPointer(HWND) {
  return current_pointer();
}

BOOL WinDestroyPointer(HPOINTER hptr) {
  Table& t = table();
  std::lock_guard lk(t.mu);
  if (t.pointers.erase(hptr) == 0) return FALSE;  // system pointers are not in the table
  if (t.current == hptr) {
    pm::drv::PointerImage arrow;
    arrow.system = SPTR_ARROW;
    show_locked(t, system_handle(SPTR_ARROW), arrow);
  }
  return TRUE;
}
