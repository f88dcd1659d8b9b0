// Drags from other programs as the platform hands them to drop targets.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pm/drag.h"

namespace pm::drv {

// The local files a text/uri-list names, percent-decoded, in order: file
// URIs whose host is empty, "localhost" or `hostname`. Comment lines and
// every other URI are skipped; lines may end in CRLF or LF.
std::vector<std::string> paths_from_uri_list(std::string_view text, std::string_view hostname);

// A drag of native paths: one item each, container = the DOS directory
// with its final backslash, source = the name. Readable by targets until
// some time after end_drag.
PDRAGINFO begin_drag(const std::vector<std::string>& paths, USHORT operation);
void end_drag(PDRAGINFO pdinfo);

}  // namespace pm::drv
