/*
 * Decides from plain values whether a request may go ahead, and converts between playlist entries,
 * URIs and time texts. Nothing here keeps state between calls. An entry or time text that cannot
 * be converted yields an empty text or -1.
 */
#include <cctype>

#include "app/helpers.h"
#include "app/mpris.h"
#include "pm/mediabus.h"

bool MprisMayPlayNext(const MprisRules& r) {
  return !r.busy && !r.recording && r.entries > 0;
}

bool MprisMayOpen(const MprisRules& r) {
  return !r.busy && !r.recording;
}

std::string MprisPlayTextOfUri(const std::string& uri) {
  // Decoding never lengthens the text.
  std::string text(uri.size() + 1, '\0');
  const ULONG n = PmMediaTextOfUri(uri.c_str(), text.data(), static_cast<ULONG>(text.size()));
  // Capping the reported length at the URI's own means the resize only ever shrinks the buffer.
  text.resize(n < uri.size() ? n : uri.size());
  return text;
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
    // Unsigned, because a negative char would be invalid for isalnum and would index outside kHex.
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
    // At most nine digits, so the product in microseconds stays far inside int64_t.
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
  // "03:25" gives (3 * 60 + 25) * 1000000 = 205000000.
  return (minutes * 60 + seconds) * 1000000;
}
