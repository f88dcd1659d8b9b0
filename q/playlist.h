// Station addresses that answer with a playlist (.pls or .m3u) instead of
// audio: telling the two apart and finding the stream the playlist names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "q/icy.h"

namespace q::playlist {

// Whether a response is a playlist: by its content type when that says
// either way, else by the address's extension or the first bytes of the body.
bool is_playlist(const icy::Headers& headers, std::string_view url, std::string_view body_start);

// The first http:// or https:// address of a .pls (the lowest FileN) or
// .m3u text; nullopt when it names none.
std::optional<std::string> first_stream(std::string_view body);

}  // namespace q::playlist
