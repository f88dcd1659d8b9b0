// Prf calls: a table of open handles over shared IniFile objects.
#include "shell/profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>

#include "dos/path.h"
#include "shell/xdg.h"

namespace pm::shell {
namespace {

// Holds only handles made by PrfOpenProfile; the user and system profiles are resolved by
// profile_file() without it. The mutex guards both the map and the counter.
struct Table {
  std::mutex mu;
  std::map<HINI, std::shared_ptr<IniFile>> open;
  HINI next = 0x100;
};

Table& table() {
  static Table t;
  return t;
}

bool is_system(HINI hini) {
  return hini == HINI_USERPROFILE || hini == HINI_SYSTEMPROFILE;
}

// A name given by the caller: a null or empty one names nothing.
bool usable(PCSZ name) {
  return name != nullptr && name[0] != '\0';
}

// The zero-separated list that a null app or key asks for, ending in an
// empty name.
std::string name_list(const ini::Data& data, PCSZ app) {
  std::string list;
  if (app == nullptr) {
    for (const ini::Section& s : data.sections()) list += s.name + '\0';
  } else if (const ini::Section* s = data.section(app)) {
    for (const ini::Entry& e : s->entries) list += e.key + '\0';
  }
  // Sections A and B give "A\0B\0\0"; with no names the list is a single zero, so it is never
  // empty.
  list += '\0';
  return list;
}

// The value, or the name list, that a query names; false when there is none.
bool lookup(HINI hini, PCSZ app, PCSZ key, std::string& out) {
  std::shared_ptr<IniFile> file = profile_file(hini);
  if (!file) return false;
  bool found = false;
  file->read([&](const ini::Data& data) {
    if (app == nullptr || key == nullptr) {
      // An unknown app counts as not found instead of giving an empty list, so a query can fall
      // back to its default. With a null app the key is ignored and the sections are listed.
      if (app != nullptr && data.section(app) == nullptr) return;
      out = name_list(data, app);
      found = true;
    } else if (const std::string* v = data.find(app, key)) {
      out = *v;
      found = true;
    }
  });
  return found;
}

// Copies what fits and always ends it with a zero; the count returned includes that zero. "hello"
// into 4 bytes gives "hel" and returns 4. The test for cb == 0 must come first, or cb - 1 would
// wrap.
ULONG copy_terminated(std::string_view text, PVOID buf, ULONG cb) {
  if (buf == nullptr || cb == 0) return 0;
  ULONG n = static_cast<ULONG>(std::min<size_t>(text.size(), cb - 1));
  std::memcpy(buf, text.data(), n);
  static_cast<char*>(buf)[n] = '\0';
  return n + 1;
}

BOOL write_value(HINI hini, PCSZ app, PCSZ key, const char* data, size_t cb) {
  if (!usable(app) || (key != nullptr && key[0] == '\0')) return FALSE;
  std::shared_ptr<IniFile> file = profile_file(hini);
  if (!file) return FALSE;
  bool ok = file->update(
      [&](ini::Data& d) {
        // The order of the tests matters: a null key removes the whole section, whatever the data,
        // and null data removes one key. Data that is not null but has length 0 stores an empty
        // value instead.
        if (key == nullptr) return d.erase(app);
        if (data == nullptr) return d.erase(app, key);
        // The length is passed explicitly, so zeros inside binary data do not cut the value short.
        return d.set(app, key, std::string_view(data, cb));
      },
      is_system(hini));
  return ok ? TRUE : FALSE;
}

}  // namespace

std::string user_profile_path() {
  return xdg::config_home() + "/pm/user.ini";
}
std::string system_profile_path() {
  return xdg::config_home() + "/pm/system.ini";
}

// Hands out its own reference, so a file in use stays alive when another thread closes the handle.
// An unknown handle gives null.
std::shared_ptr<IniFile> profile_file(HINI hini) {
  if (hini == HINI_USERPROFILE) return IniFile::shared(user_profile_path());
  if (hini == HINI_SYSTEMPROFILE) return IniFile::shared(system_profile_path());
  Table& t = table();
  std::lock_guard lk(t.mu);
  auto it = t.open.find(hini);
  return it == t.open.end() ? nullptr : it->second;
}

}  // namespace pm::shell

using namespace pm::shell;

HINI PrfOpenProfile(HAB, PCSZ pszFileName) {
  if (!usable(pszFileName)) return NULLHANDLE;
  std::string native;
  if (pm::dos::to_native(pszFileName, native) != NO_ERROR) return NULLHANDLE;
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    // A file that exists must be a regular one and readable; a directory or a device is refused.
    if (!S_ISREG(st.st_mode) || ::access(native.c_str(), R_OK) != 0) return NULLHANDLE;
  } else {
    // Not created until the first write, so a first run stays visible to
    // whoever looks for the file before the program saves its settings.
    std::string dir = native.substr(0, native.find_last_of('/') + 1);
    // For /a/b.ini this tests /a/: the file may be missing, but its directory must exist.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return NULLHANDLE;
  }
  std::shared_ptr<IniFile> file = IniFile::shared(native);
  Table& t = table();
  std::lock_guard lk(t.mu);
  HINI h = t.next++;
  // Steps the counter away from zero and the two predefined handles, which would otherwise be
  // given out as ordinary ones.
  if (is_system(t.next) || t.next == NULLHANDLE) t.next = 0x100;
  t.open.emplace(h, std::move(file));
  return h;
}

BOOL PrfCloseProfile(HINI hini) {
  Table& t = table();
  std::lock_guard lk(t.mu);
  return t.open.erase(hini) == 1 ? TRUE : FALSE;
}

ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax) {
  std::string value;
  if (lookup(hini, pszApp, pszKey, value)) {
    if (pszApp != nullptr && pszKey != nullptr)
      return copy_terminated(value, pBuffer, cchBufferMax);
    // A name list ends in two zeros; cut, it still must.
    if (pBuffer == nullptr || cchBufferMax == 0) return 0;
    // n is at least 1, since a list holds at least one zero and the buffer is not empty.
    // "A\0B\0\0" cut to 3 bytes is "A\0B"; zeroing the last two bytes leaves "A\0\0", a proper
    // list with one name.
    ULONG n = static_cast<ULONG>(std::min<size_t>(value.size(), cchBufferMax));
    std::memcpy(pBuffer, value.data(), n);
    auto* out = static_cast<char*>(pBuffer);
    out[n - 1] = '\0';
    if (n >= 2) out[n - 2] = '\0';
    return n;
  }
  // The default is used only when the handle itself is good; a bad handle gives an empty string
  // and 0.
  if (pszDefault != nullptr && profile_file(hini))
    return copy_terminated(pszDefault, pBuffer, cchBufferMax);
  if (pBuffer != nullptr && cchBufferMax > 0) static_cast<char*>(pBuffer)[0] = '\0';
  return 0;
}

LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault) {
  std::string value;
  if (pszApp == nullptr || pszKey == nullptr || !lookup(hini, pszApp, pszKey, value))
    return sDefault;
  // Reads blanks, a sign and then digits up to the first other character: "12abc" gives 12. A
  // value without digits gives 0, not sDefault, which is only for a missing one.
  size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = n * 10 + (value[i] - '0');
    // Capping at one above the maximum stops long digit strings from overflowing, yet lets the
    // smallest LONG through: with 32 bits, "-2147483648" needs the magnitude 2147483648. Without
    // the minus sign, the clamp below brings it down to the maximum.
    n = std::min<long long>(n, static_cast<long long>(std::numeric_limits<LONG>::max()) + 1);
  }
  if (negative) n = -n;
  n = std::clamp<long long>(n, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max());
  return static_cast<LONG>(n);
}

BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData) {
  // The ending zero is not part of the stored value; PrfQueryProfileString adds one when it
  // copies. Null data deletes the key.
  return write_value(hini, pszApp, pszKey, pszData, pszData ? std::strlen(pszData) : 0);
}

BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData) {
  return write_value(hini, pszApp, pszKey, static_cast<const char*>(pData), cbData);
}

BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer,
                         PULONG pulBufferLength) {
  if (pulBufferLength == nullptr) return FALSE;
  std::string value;
  // A null buffer is accepted only with length 0.
  if (!lookup(hini, pszApp, pszKey, value) || (pBuffer == nullptr && *pulBufferLength > 0)) {
    *pulBufferLength = 0;
    return FALSE;
  }
  ULONG n = static_cast<ULONG>(std::min<size_t>(value.size(), *pulBufferLength));
  if (n > 0) std::memcpy(pBuffer, value.data(), n);
  *pulBufferLength = n;
  // A value that does not fit is still copied in part: 10 bytes into a buffer of 4 set the length
  // to 4 and return FALSE.
  return n == value.size() ? TRUE : FALSE;
}

// The size leaves out the ending zero of a string, so a 5-character value reports 5 but needs 6
// bytes in PrfQueryProfileString. With a null app or key it is the size of the name list, final
// zero included.
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen) {
  if (pulReqLen == nullptr) return FALSE;
  std::string value;
  if (!lookup(hini, pszApp, pszKey, value)) {
    *pulReqLen = 0;
    return FALSE;
  }
  *pulReqLen = static_cast<ULONG>(value.size());
  return TRUE;
}
