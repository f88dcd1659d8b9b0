// The file lists other programs offer with a drag, as drivers receive them.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "drv/drop.h"

namespace pm::drv {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool starts_with_nocase(std::string_view s, std::string_view prefix) {
  // Keeps the loop from reading past the end of s.
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool equal_nocase(std::string_view a, std::string_view b) {
  // With equal lengths, a prefix match covers the whole string.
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
    // The slash stays, as it is the root of the path.
    uri.remove_prefix(slash);
  }
  // Refuses relative forms such as "file:p", which name no absolute path.
  if (uri.empty() || uri[0] != '/') return {};
  return uri;
}

}  // namespace

// Takes the list line by line and decodes a path only after local_path_part has accepted the URI,
// so an encoded slash cannot shift the end of the host. A line that fails any step is dropped
// alone and the rest still count.
std::vector<std::string> paths_from_uri_list(std::string_view text, std::string_view hostname) {
  std::vector<std::string> out;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may lack a newline; npos + 1 would wrap to 0, remove nothing and loop forever.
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
      // Both digits must lie inside the path: "%2" at the end is incomplete and drops the whole
      // URI.
      bool complete = i + 2 < path.size();
      int hi = complete ? hex_value(path[i + 1]) : -1;
      int lo = complete ? hex_value(path[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        ok = false;
        break;
      }
      // Yields a byte, not a character: "%20" gives 2 * 16 + 0 = 32, a space, and a UTF-8
      // character arrives as several escapes.
      decoded += static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    // A zero byte can name no file.
    if (ok && decoded.find('\0') == std::string::npos) out.push_back(std::move(decoded));
  }
  return out;
}

}  // namespace pm::drv
