#include <cctype>
#include <mutex>

#include "app/helpers.h"
#include "app/mpris.h"
#include "app/state.h"

namespace {

std::mutex& SnapshotLock() {
  static std::mutex lock;
  return lock;
}

MprisSnapshot& Snapshot() {
  static MprisSnapshot snapshot;
  return snapshot;
}

std::string& OpenSlot() {
  static std::string slot;
  return slot;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// %XX to bytes. A NUL would end the path early and name another file.
bool PercentDecode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    const int hi = i + 1 < in.size() ? HexValue(in[i + 1]) : -1;
    const int lo = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    const char byte = static_cast<char>(hi * 16 + lo);
    if (byte == '\0') return false;
    out += byte;
    i += 2;
  }
  return true;
}

bool HasControlChar(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

void StoreMprisSnapshot(const MprisSnapshot& s) {
  std::lock_guard<std::mutex> hold(SnapshotLock());
  Snapshot() = s;
}

MprisSnapshot LoadMprisSnapshot() {
  std::lock_guard<std::mutex> hold(SnapshotLock());
  return Snapshot();
}

void PutMprisOpenText(const std::string& text) {
  std::lock_guard<std::mutex> hold(SnapshotLock());
  OpenSlot() = text;
}

std::string TakeMprisOpenText() {
  std::lock_guard<std::mutex> hold(SnapshotLock());
  std::string text;
  text.swap(OpenSlot());
  return text;
}

bool MprisMayPlayNext(const MprisRules& r) {
  return !r.busy && !r.recording && r.entries > 0;
}

bool MprisMayOpen(const MprisRules& r) {
  return !r.busy && !r.recording;
}

MprisRules CurrentMprisRules() {
  const MprisSnapshot s = LoadMprisSnapshot();
  return {g_app.busy.load() == 1, s.recording, s.entries};
}

std::string MprisPlayTextOfUri(const std::string& uri) {
  if (HasControlChar(uri)) return {};
  if (StartsWithNoCase(uri, "http://") || StartsWithNoCase(uri, "https://")) {
    // An address with nothing after the scheme names no station.
    const size_t host = uri.find("//") + 2;
    return host < uri.size() ? uri : std::string();
  }
  if (!StartsWithNoCase(uri, "file:")) return {};
  std::string rest = uri.substr(5);
  if (rest.rfind("//", 0) == 0) {
    // file://HOST/path: only this machine's files can be played.
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return {};
    const std::string host = rest.substr(2, slash - 2);
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return {};
    rest = rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  // A query or fragment is no part of a file's name.
  if (rest.find_first_of("?#") != std::string::npos) return {};
  std::string path;
  if (!PercentDecode(rest, path)) return {};
  return path;
}

std::string MprisUrlOfEntry(const std::string& entry) {
  if (entry.empty()) return {};
  if (IsStreamAddress(entry.c_str())) return entry;
  std::string native;
  if (entry[0] == '/') {
    native = entry;
  } else if (entry.size() >= 3 && (entry[0] == 'C' || entry[0] == 'c') && entry[1] == ':' &&
             (entry[2] == '\\' || entry[2] == '/')) {
    native = entry.substr(2);
  } else {
    return {};
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (char c : native) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '\\' || c == '/') {
      url += '/';
    } else if (std::isalnum(b) || c == '-' || c == '.' || c == '_' || c == '~') {
      url += c;
    } else {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
    }
  }
  return url;
}

int64_t MprisMicrosOfTime(const char* text) {
  if (text == nullptr) return -1;
  int64_t minutes = 0;
  size_t i = 0;
  for (; std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (i >= 9) return -1;
    minutes = minutes * 10 + (text[i] - '0');
  }
  if (i == 0 || text[i] != ':') return -1;
  const char* sec = text + i + 1;
  if (!std::isdigit(static_cast<unsigned char>(sec[0])) ||
      !std::isdigit(static_cast<unsigned char>(sec[1])) || sec[2] != '\0')
    return -1;
  const int seconds = (sec[0] - '0') * 10 + (sec[1] - '0');
  if (seconds >= 60) return -1;
  return (minutes * 60 + seconds) * 1000000;
}
