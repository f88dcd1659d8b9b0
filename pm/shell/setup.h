// Setup strings of desktop objects: KEY=value pairs separated by ';'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pm::shell {

struct SetupPair {
  std::string key;  // the keys we know in upper case; any other as written
  std::string value;
};

// Keys are trimmed of blanks, values kept exactly; empty parts are skipped,
// a part without '=' is a key with an empty value.
std::vector<SetupPair> parse_setup(std::string_view text);

// Case-insensitive lookup; null when the key is absent.
const std::string* setup_value(const std::vector<SetupPair>& pairs, std::string_view key);

// Sets or replaces (the first of) a key, keeping the order of the others.
void set_setup_value(std::vector<SetupPair>& pairs, std::string_view key, std::string_view value);

bool equals_ignore_case(std::string_view a, std::string_view b);

}  // namespace pm::shell
