// DOS paths that name every directory and file as the disk writes them, taken
// to native paths by their text alone. A walk hands its readers paths it has
// just listed; opening those as written spares each the lookup's stat, and
// anything this cannot vouch for goes through resolve.
#pragma once

#include <string>
#include <string_view>

namespace pm::dos {

// The native path that resolve gives for dos when every name in it exists as
// written. True only for an absolute path ("X:\..." on an existing drive, or
// a native "/...") within the limits, without control characters, empty
// names, "." or ".."; the caller resolves any other path in full, and also
// this one when nothing is found under the path given.
bool native_as_written(std::string_view dos, std::string& native);

}  // namespace pm::dos
