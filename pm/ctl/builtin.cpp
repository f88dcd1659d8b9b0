#include "ctl/builtin.h"

namespace pm::ctl {

// Named here strongly: a control's file is linked into a program only
// because this list refers to it.
void register_builtin_classes(HAB hab) {
  register_frame_classes(hab);
  register_static_class(hab);
  register_button_class(hab);
  register_scrollbar_class(hab);
  register_listbox_class(hab);
  register_menu_class(hab);
  register_entryfield_class(hab);
  register_combobox_class(hab);
}

}  // namespace pm::ctl
