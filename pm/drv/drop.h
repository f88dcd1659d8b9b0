// Drags from other programs as a driver receives them; the conversation
// with our windows is pm/win/drop.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pm::drv {

// The local files a text/uri-list names, percent-decoded, in order: file
// URIs whose host is empty, "localhost" or `hostname`. Comment lines and
// every other URI are skipped; lines may end in CRLF or LF.
std::vector<std::string> paths_from_uri_list(std::string_view text, std::string_view hostname);

}  // namespace pm::drv
