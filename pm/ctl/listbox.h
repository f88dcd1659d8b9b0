// What controls built from list boxes share with the list box: how
// LM_SEARCHSTRING finds an item.
#pragma once

#include <functional>
#include <string_view>

#include "pm/os2def.h"

namespace pm::ctl {

// Whether `text` matches `what` under the LSS_ flags. Both are read as
// UTF-8 characters, a byte that is no UTF-8 as a character of its own, so a
// match never begins or ends inside a character. Without LSS_CASESENSITIVE
// characters compare folded, a stray byte as the Windows-1252 character it
// shows; with it they must be the same bytes.
bool search_matches(std::string_view text, std::string_view what, USHORT flags);

// LM_SEARCHSTRING over n items: the first item after `start` that matches,
// going round to `start` itself; from item 0 when start is LIT_FIRST or no
// item. LIT_NONE when none matches.
LONG search_items(LONG n, LONG start, USHORT flags, std::string_view what,
                  const std::function<std::string_view(LONG)>& text_of);

}  // namespace pm::ctl
