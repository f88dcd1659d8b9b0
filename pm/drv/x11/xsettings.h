// The desktop's settings as a settings manager publishes them on the X
// server (the _XSETTINGS_SETTINGS property). No I/O.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace pm::drv::x11 {

// The integer settings of a property's contents, by name ("Net/DoubleClickTime").
// Strings and colours are skipped; a record that runs past the end ends
// the list, so a damaged property yields the records before the damage.
std::map<std::string, long> xsettings_integers(std::string_view data);

}  // namespace pm::drv::x11
