// Other processes' frames, seen through the display driver: each gets a
// proxy handle for its frame and one for its client, enough for finding a
// running program by its client class, activating it and closing it.
#pragma once

#include <string>
#include <vector>

#include "pm/win.h"

namespace pm::win {

// Asks the driver for the current foreign frames; returns their proxies,
// topmost first. Call without the window lock.
std::vector<HWND> refresh_foreign();

// Lock held for these. Null / false when hwnd is no proxy.
bool foreign_is_proxy_locked(HWND hwnd);
HWND foreign_client_locked(HWND top);  // FID_CLIENT of a proxy frame
bool foreign_class_locked(HWND hwnd, std::string& cls);
bool foreign_process_locked(HWND hwnd, PID& pid);

// Actions on a proxy frame; false when hwnd is no proxy or the window is gone.
// Call without the window lock.
bool foreign_activate(HWND hwnd);
bool foreign_close(HWND hwnd);
bool foreign_show(HWND hwnd);

}  // namespace pm::win
