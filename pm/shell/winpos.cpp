// The window position store: one binary record per app/key in the user
// profile.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "pm/shell.h"

namespace {

// Each record starts with these four bytes, without a terminating zero; Reader begins just behind
// them.
constexpr char kMagic[4] = {'W', 'P', 'S', '1'};
// Stored state numbers, with 0 for neither. decode refuses anything above kMaximized, so a further
// state has to raise that bound too.
constexpr ULONG kMinimized = 1;
constexpr ULONG kMaximized = 2;
// Far above any colour or font name; a record claiming more is damaged.
constexpr ULONG kMaxParams = 64;
// Also the size of the buffer offered to WinQueryPresParam when storing, so writing and reading
// work to the same limit.
constexpr ULONG kMaxParamSize = 4096;

// The store asks for these ids one by one, and a parameter missing here is not saved. The list
// must not outgrow kMaxParams, or decode would refuse a record that uses them all.
constexpr ULONG kPresParamIds[] = {
    PP_FOREGROUNDCOLOR,
    PP_FOREGROUNDCOLORINDEX,
    PP_BACKGROUNDCOLOR,
    PP_BACKGROUNDCOLORINDEX,
    PP_HILITEFOREGROUNDCOLOR,
    PP_HILITEFOREGROUNDCOLORINDEX,
    PP_HILITEBACKGROUNDCOLOR,
    PP_HILITEBACKGROUNDCOLORINDEX,
    PP_DISABLEDFOREGROUNDCOLOR,
    PP_DISABLEDFOREGROUNDCOLORINDEX,
    PP_DISABLEDBACKGROUNDCOLOR,
    PP_DISABLEDBACKGROUNDCOLORINDEX,
    PP_BORDERCOLOR,
    PP_BORDERCOLORINDEX,
    PP_FONTNAMESIZE,
    PP_ACTIVECOLOR,
    PP_ACTIVECOLORINDEX,
    PP_INACTIVECOLOR,
    PP_INACTIVECOLORINDEX,
    PP_ACTIVETEXTFGNDCOLOR,
    PP_ACTIVETEXTFGNDCOLORINDEX,
    PP_ACTIVETEXTBGNDCOLOR,
    PP_ACTIVETEXTBGNDCOLORINDEX,
    PP_INACTIVETEXTFGNDCOLOR,
    PP_INACTIVETEXTFGNDCOLORINDEX,
    PP_INACTIVETEXTBGNDCOLOR,
    PP_INACTIVETEXTBGNDCOLORINDEX,
    PP_SHADOW,
    PP_MENUFOREGROUNDCOLOR,
    PP_MENUFOREGROUNDCOLORINDEX,
    PP_MENUBACKGROUNDCOLOR,
    PP_MENUBACKGROUNDCOLORINDEX,
    PP_MENUHILITEFGNDCOLOR,
    PP_MENUHILITEFGNDCOLORINDEX,
    PP_MENUHILITEBGNDCOLOR,
    PP_MENUHILITEBGNDCOLORINDEX,
    PP_MENUDISABLEDFGNDCOLOR,
    PP_MENUDISABLEDFGNDCOLORINDEX,
    PP_MENUDISABLEDBGNDCOLOR,
    PP_MENUDISABLEDBGNDCOLORINDEX,
};

struct Stored {
  LONG x = 0, y = 0, cx = 0, cy = 0;
  ULONG state = 0;
  struct Param {
    ULONG id;
    std::vector<BYTE> value;
  };
  std::vector<Param> params;
};

// Writes the bytes in the machine's own order, which is how Reader copies them back.
void put(std::string& out, ULONG v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// A cursor over a record whose magic has already been checked. That check matters: it puts pos_
// within the string from the start, and since a read that would pass the end fails without moving,
// the subtractions of pos_ from the size cannot wrap.
class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  bool get(ULONG& v) {
    if (s_.size() - pos_ < sizeof v) return false;
    std::memcpy(&v, s_.data() + pos_, sizeof v);
    pos_ += sizeof v;
    return true;
  }
  bool get(LONG& v) {
    ULONG u = 0;
    if (!get(u)) return false;
    std::memcpy(&v, &u, sizeof v);
    return true;
  }
  bool bytes(size_t n, std::vector<BYTE>& out) {
    if (s_.size() - pos_ < n) return false;
    out.assign(s_.begin() + static_cast<std::ptrdiff_t>(pos_),
               s_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
    pos_ += n;
    return true;
  }
  bool at_end() const { return pos_ == s_.size(); }

 private:
  const std::string& s_;
  size_t pos_ = sizeof kMagic;
};

// The layout is the magic, then x, y, cx, cy, state and the parameter count, then id, length and
// bytes for each parameter. One parameter of 3 bytes makes 4 bytes of magic, eight ULONGs and 3
// bytes of value. decode must read in the same order.
std::string encode(const Stored& st) {
  std::string out(kMagic, sizeof kMagic);
  for (LONG v : {st.x, st.y, st.cx, st.cy}) put(out, static_cast<ULONG>(v));
  put(out, st.state);
  put(out, static_cast<ULONG>(st.params.size()));
  for (const Stored::Param& p : st.params) {
    put(out, p.id);
    put(out, static_cast<ULONG>(p.value.size()));
    out.append(reinterpret_cast<const char*>(p.value.data()), p.value.size());
  }
  return out;
}

// On failure `st` may be partly filled, so the caller has to drop it.
bool decode(const std::string& blob, Stored& st) {
  if (blob.size() < sizeof kMagic || std::memcmp(blob.data(), kMagic, sizeof kMagic) != 0)
    return false;
  Reader r(blob);
  ULONG count = 0;
  if (!r.get(st.x) || !r.get(st.y) || !r.get(st.cx) || !r.get(st.cy) || !r.get(st.state) ||
      !r.get(count))
    return false;
  if (st.cx <= 0 || st.cy <= 0 || st.state > kMaximized || count > kMaxParams) return false;
  for (ULONG i = 0; i < count; ++i) {
    Stored::Param p{};
    ULONG cb = 0;
    // The length is checked against the limit before any bytes are copied, so a damaged length
    // cannot cause a huge allocation.
    if (!r.get(p.id) || !r.get(cb) || p.id == 0 || cb > kMaxParamSize || !r.bytes(cb, p.value))
      return false;
    st.params.push_back(std::move(p));
  }
  // Bytes left over after the last parameter also mark the record as damaged.
  return r.at_end();
}

bool read_stored(PCSZ app, PCSZ key, Stored& st) {
  ULONG size = 0;
  if (!PrfQueryProfileSize(HINI_USERPROFILE, app, key, &size) || size > (1u << 20)) return false;
  std::string blob(size, '\0');
  // Goes in as the room available and comes back as the length read; a difference means the entry
  // no longer has the size asked for above.
  ULONG got = size;
  if (!PrfQueryProfileData(HINI_USERPROFILE, app, key, blob.data(), &got) || got != size)
    return false;
  return decode(blob, st);
}

}  // namespace

BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
  if (pszAppName == nullptr || pszKeyName == nullptr) return FALSE;
  SWP swp{};
  if (!WinQueryWindowPos(hwnd, &swp)) return FALSE;
  Stored st;
  st.x = swp.x;
  st.y = swp.y;
  st.cx = swp.cx;
  st.cy = swp.cy;
  if (swp.fl & SWP_MINIMIZE) st.state = kMinimized;
  // Maximized wins should both flags be set.
  if (swp.fl & SWP_MAXIMIZE) st.state = kMaximized;
  std::vector<BYTE> buf(kMaxParamSize);
  for (ULONG id : kPresParamIds) {
    ULONG found = 0;
    // Without inheritance only the window's own settings are saved; otherwise a restore would pin
    // colours and fonts it had merely taken over from another window.
    ULONG n = WinQueryPresParam(hwnd, id, 0, &found, kMaxParamSize, buf.data(), QPF_NOINHERIT);
    if (found != id) continue;
    st.params.push_back(Stored::Param{id, std::vector<BYTE>(buf.begin(), buf.begin() + n)});
  }
  std::string blob = encode(st);
  return PrfWriteProfileData(HINI_USERPROFILE, pszAppName, pszKeyName, blob.data(),
                             static_cast<ULONG>(blob.size()));
}

// The record is read and checked in full before the window is touched, so a missing or damaged one
// leaves it as it was.
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd) {
  if (pszAppName == nullptr || pszKeyName == nullptr) return FALSE;
  SWP now{};
  if (!WinQueryWindowPos(hwnd, &now)) return FALSE;
  Stored st;
  if (!read_stored(pszAppName, pszKeyName, st)) return FALSE;

  // A window stored on a larger screen, or on a monitor that is gone, would
  // come back where nobody can see or reach it: when none of it is on the
  // screen, it is moved just far enough to lie on it.
  LONG cxScreen = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG cyScreen = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  if (cxScreen > 0 && cyScreen > 0) {
    bool off = st.x >= cxScreen || st.y >= cyScreen || st.x + st.cx <= 0 || st.y + st.cy <= 0;
    if (off) {
      // On a screen 1024 wide, a window 400 wide stored at x = 1500 moves to 624. One 1200 wide
      // goes to 0, as the inner max keeps the upper bound from falling below the lower one, which
      // clamp does not allow. A window that still shows in part is not moved.
      st.x = std::clamp<LONG>(st.x, 0, std::max<LONG>(0, cxScreen - st.cx));
      st.y = std::clamp<LONG>(st.y, 0, std::max<LONG>(0, cyScreen - st.cy));
    }
  }

  // Showing stays the caller's decision: the program places its window
  // first and shows it later.
  ULONG fl = SWP_MOVE | SWP_SIZE;
  if (st.state == kMinimized) fl |= SWP_MINIMIZE;
  if (st.state == kMaximized) fl |= SWP_MAXIMIZE;
  // A record in normal state must also undo a minimized or maximized state the window has now,
  // which a plain move and size does not ask for.
  if (st.state == 0 && (now.fl & (SWP_MINIMIZE | SWP_MAXIMIZE))) fl |= SWP_RESTORE;
  if (!WinSetWindowPos(hwnd, NULLHANDLE, st.x, st.y, st.cx, st.cy, fl)) return FALSE;
  for (Stored::Param& p : st.params)
    WinSetPresParam(hwnd, p.id, static_cast<ULONG>(p.value.size()),
                    p.value.empty() ? nullptr : p.value.data());
  return TRUE;
}
