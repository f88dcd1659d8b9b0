// The desktop's settings (XSETTINGS): the owner of _XSETTINGS_S<screen>
// publishes them in a property of its window; a new owner announces itself
// with a MANAGER message on the root. X thread.
#include <string>

#include "drv/x11/x11.h"
#include "drv/x11/xsettings.h"

namespace pm::drv::x11 {

void X11Driver::x_watch_settings() {
  if (xsettings_selection_ == None)
    xsettings_selection_ =
        XInternAtom(dpy_, ("_XSETTINGS_S" + std::to_string(screen_no_)).c_str(), False);
  // The owner may go away between the two requests.
  trap_errors(dpy_);
  ::Window owner = XGetSelectionOwner(dpy_, xsettings_selection_);
  if (owner != None) XSelectInput(dpy_, owner, PropertyChangeMask | StructureNotifyMask);
  settings_owner_ = trapped_error(dpy_) != 0 ? None : owner;
  x_read_settings();
}

void X11Driver::x_read_settings() {
  std::map<std::string, long> values;
  if (settings_owner_ != None) {
    trap_errors(dpy_);
    auto p = read_property(dpy_, settings_owner_, a_.XSETTINGS_SETTINGS);
    if (trapped_error(dpy_) == 0 && p && p->format == 8) values = xsettings_integers(p->data);
  }
  // Values out of any sensible range are somebody's mistake: ours then.
  auto value = [&](const char* name, long lo, long hi) -> LONG {
    auto it = values.find(name);
    return it != values.end() && it->second >= lo && it->second <= hi
               ? static_cast<LONG>(it->second)
               : 0;
  };
  dbl_ms_ = value("Net/DoubleClickTime", 1, 10000);
  dbl_distance_ = value("Net/DoubleClickDistance", 1, 200);
}

}  // namespace pm::drv::x11
