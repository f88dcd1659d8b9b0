// Presentation parameters: colours and fonts attached to windows.
//
// Inheritance: a window without a value of its own for an id uses the value
// of the window it inherits from, and so on up. A window inherits from its
// parent while the parent is a real window; a top-level window (child of
// HWND_DESKTOP or HWND_OBJECT) inherits from its owner instead. The desktop
// and object windows hold no values, so a chain ends there or at a window
// without an owner.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "gpi/color.h"
#include "win/internal.h"

namespace pm::win {
namespace {

// Owner links are free-form, so a chain could loop back on itself.
constexpr int kMaxChain = 256;
constexpr size_t kMaxNotified = 4096;

bool is_special(HWND h) {
  return h == 0 || h == HWND_DESKTOP || h == HWND_OBJECT;
}

HWND inherits_from(const Window& w) {
  if (!is_special(w.parent)) return w.parent;
  return is_special(w.owner) ? 0 : w.owner;
}

// The ids whose values are LONG colour indices rather than RGB.
bool is_index_id(ULONG id) {
  switch (id) {
    case PP_FOREGROUNDCOLORINDEX:
    case PP_BACKGROUNDCOLORINDEX:
    case PP_HILITEFOREGROUNDCOLORINDEX:
    case PP_HILITEBACKGROUNDCOLORINDEX:
    case PP_DISABLEDFOREGROUNDCOLORINDEX:
    case PP_DISABLEDBACKGROUNDCOLORINDEX:
    case PP_BORDERCOLORINDEX:
    case PP_ACTIVECOLORINDEX:
    case PP_INACTIVECOLORINDEX:
    case PP_ACTIVETEXTFGNDCOLORINDEX:
    case PP_ACTIVETEXTBGNDCOLORINDEX:
    case PP_INACTIVETEXTFGNDCOLORINDEX:
    case PP_INACTIVETEXTBGNDCOLORINDEX:
    case PP_MENUFOREGROUNDCOLORINDEX:
    case PP_MENUBACKGROUNDCOLORINDEX:
    case PP_MENUHILITEFGNDCOLORINDEX:
    case PP_MENUHILITEBGNDCOLORINDEX:
    case PP_MENUDISABLEDFGNDCOLORINDEX:
    case PP_MENUDISABLEDBGNDCOLORINDEX:
      return true;
    default:
      return false;
  }
}

const PresParam* own_value(const Window& w, ULONG id) {
  for (const PresParam& p : w.presparams)
    if (p.id == id) return &p;
  return nullptr;
}

void store(Window& w, ULONG id, const BYTE* data, size_t cb) {
  for (PresParam& p : w.presparams) {
    if (p.id == id) {
      p.value.assign(data, data + cb);
      return;
    }
  }
  w.presparams.push_back(PresParam{id, std::vector<BYTE>(data, data + cb)});
}

// The windows that inherit from w: its children, and the top-levels it owns.
void inheritors_locked(const Window& w, std::vector<const Window*>& out) {
  for (HWND c : w.children)
    if (const Window* cw = find_locked(c)) out.push_back(cw);
  for (HWND special : {HWND_DESKTOP, HWND_OBJECT}) {
    const Window* root = find_locked(special);
    if (root == nullptr) continue;
    for (HWND t : root->children) {
      const Window* tw = find_locked(t);
      if (tw != nullptr && tw->owner == w.hwnd && tw->hwnd != w.hwnd) out.push_back(tw);
    }
  }
}

// w, then depth first every window below it that sees w's value of id.
void affected_locked(const Window& w, ULONG id, std::vector<HWND>& out) {
  out.push_back(w.hwnd);
  std::vector<const Window*> next;
  inheritors_locked(w, next);
  for (const Window* n : next) {
    if (own_value(*n, id) != nullptr) continue;
    bool seen = false;
    for (HWND h : out) seen = seen || h == n->hwnd;
    if (!seen && out.size() < kMaxNotified) affected_locked(*n, id, out);
  }
}

void notify(const std::vector<HWND>& windows, ULONG id) {
  for (HWND h : windows) WinSendMsg(h, WM_PRESPARAMCHANGED, MPFROMLONG(id), nullptr);
}

// The desktop and object windows hold no values.
Window* real_window_locked(HWND hwnd) {
  return is_special(hwnd) ? nullptr : find_locked(hwnd);
}

}  // namespace

void apply_presparam_block_locked(Window& w, const void* block) {
  if (block == nullptr) return;
  const auto* base = static_cast<const BYTE*>(block);
  ULONG cb = 0;
  std::memcpy(&cb, base, sizeof cb);
  const BYTE* recs = base + offsetof(PRESPARAMS, aparam);
  constexpr size_t kHeader = offsetof(PARAM, ab);
  size_t pos = 0;
  while (cb - pos >= kHeader) {
    ULONG id = 0;
    ULONG len = 0;
    std::memcpy(&id, recs + pos, sizeof id);
    std::memcpy(&len, recs + pos + sizeof id, sizeof len);
    if (len > cb - pos - kHeader) break;  // claims more than the block holds
    if (id != 0) store(w, id, recs + pos + kHeader, len);
    pos += kHeader + len;
  }
}

}  // namespace pm::win

using namespace pm::win;

BOOL WinSetPresParam(HWND hwnd, ULONG id, ULONG cbParam, PVOID pbParam) {
  if (id == 0 || (cbParam > 0 && pbParam == nullptr)) return FALSE;
  std::vector<HWND> targets;
  {
    std::lock_guard lk(lock());
    Window* w = real_window_locked(hwnd);
    if (w == nullptr) return FALSE;
    store(*w, id, static_cast<const BYTE*>(pbParam), cbParam);
    affected_locked(*w, id, targets);
  }
  notify(targets, id);
  return TRUE;
}

BOOL WinRemovePresParam(HWND hwnd, ULONG id) {
  std::vector<HWND> targets;
  {
    std::lock_guard lk(lock());
    Window* w = real_window_locked(hwnd);
    if (w == nullptr) return FALSE;
    auto& pp = w->presparams;
    auto it = pp.begin();
    while (it != pp.end() && it->id != id) ++it;
    if (it == pp.end()) return FALSE;  // nothing changed, nobody to tell
    pp.erase(it);
    affected_locked(*w, id, targets);
  }
  notify(targets, id);
  return TRUE;
}

ULONG WinQueryPresParam(HWND hwnd, ULONG id1, ULONG id2, PULONG pulId, ULONG cbBuf, PVOID pbBuf,
                        ULONG fs) {
  if ((fs & ~QPF_VALIDFLAGS) != 0) return 0;
  struct Ask {
    ULONG id;
    bool index_to_rgb;
  };
  const Ask asks[] = {{id1, (fs & QPF_ID1COLORINDEX) != 0}, {id2, (fs & QPF_ID2COLORINDEX) != 0}};

  ULONG found = 0;
  bool convert = false;
  std::vector<BYTE> value;
  {
    std::lock_guard lk(lock());
    const Window* w = real_window_locked(hwnd);
    for (int step = 0; w != nullptr && found == 0 && step < kMaxChain; ++step) {
      for (const Ask& a : asks) {
        if (a.id == 0) continue;
        if (const PresParam* p = own_value(*w, a.id)) {
          found = a.id;
          convert = a.index_to_rgb && is_index_id(a.id);
          value = p->value;
          break;
        }
      }
      if (found != 0 || (fs & QPF_NOINHERIT) != 0) break;
      HWND next = inherits_from(*w);
      w = next != 0 ? find_locked(next) : nullptr;
    }
  }
  if (found == 0) return 0;

  if (convert) {
    // The gpi colour table is consulted without the window lock held.
    LONG index = 0;
    if (value.size() < sizeof index) return 0;
    std::memcpy(&index, value.data(), sizeof index);
    LONG rgb = pm::gpi::index_to_rgb(index);
    if (rgb == -1) return 0;
    value.resize(sizeof rgb);
    std::memcpy(value.data(), &rgb, sizeof rgb);
  }
  if (pulId != nullptr) *pulId = found;
  if (pbBuf == nullptr) return 0;
  ULONG n = std::min<ULONG>(cbBuf, static_cast<ULONG>(value.size()));
  if (n > 0) std::memcpy(pbBuf, value.data(), n);
  return n;
}
