/*
 * Turns a setup string into an ordered list of key/value pairs and lets callers look up or change
 * single entries. Parsing stores its pairs through the same setter that callers use, so a repeated
 * key ends as one entry holding the last value. Case folding covers ASCII letters only and does
 * not depend on the locale.
 */
#include "shell/setup.h"

#include <algorithm>

namespace pm::shell {
namespace {

constexpr std::string_view kKnownKeys[] = {
    "OBJECTID",   "EXENAME",  "PARAMETERS", "STARTUPDIR", "ASSOCFILTER", "ASSOCTYPE",
    "NOTVISIBLE", "ICONFILE", "PROGTYPE",   "OPEN",       "ALWAYSSORT",
};

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool equals_ignore_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return upper(x) == upper(y); });
}

std::vector<SetupPair> parse_setup(std::string_view text) {
  std::vector<SetupPair> pairs;
  while (!text.empty()) {
    size_t end = text.find(';');
    std::string_view part = text.substr(0, end);
    // The separator goes with its part; the last part has none, so the rest is emptied and the
    // loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    size_t eq = part.find('=');
    std::string_view key = trim(part.substr(0, eq));
    if (key.empty()) continue;
    // Only the first '=' splits: EXENAME=a=b gives the value a=b.
    std::string_view value =
        eq == std::string_view::npos ? std::string_view() : part.substr(eq + 1);
    std::string name(key);
    for (std::string_view known : kKnownKeys)
      if (equals_ignore_case(key, known)) name = known;
    set_setup_value(pairs, name, value);
  }
  return pairs;
}

// The result points into the vector, so adding a pair may leave it dangling.
const std::string* setup_value(const std::vector<SetupPair>& pairs, std::string_view key) {
  for (const SetupPair& p : pairs)
    if (equals_ignore_case(p.key, key)) return &p.value;
  return nullptr;
}

void set_setup_value(std::vector<SetupPair>& pairs, std::string_view key, std::string_view value) {
  for (SetupPair& p : pairs) {
    if (equals_ignore_case(p.key, key)) {
      p.value.assign(value);
      return;
    }
  }
  pairs.push_back(SetupPair{std::string(key), std::string(value)});
}

}  // namespace pm::shell
