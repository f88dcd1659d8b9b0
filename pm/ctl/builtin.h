// The standard controls register their classes once per process, at the
// first WinInitialize. Each control file provides one function below.
#pragma once

#include "pm/os2def.h"

namespace pm::ctl {

void register_builtin_classes(HAB hab);

// One per control family; defined in that control's file.
void register_frame_classes(HAB hab);  // frame, title bar, min/max buttons
void register_static_class(HAB hab);
void register_button_class(HAB hab);
void register_scrollbar_class(HAB hab);
void register_listbox_class(HAB hab);
void register_menu_class(HAB hab);
void register_entryfield_class(HAB hab);
void register_combobox_class(HAB hab);

}  // namespace pm::ctl
