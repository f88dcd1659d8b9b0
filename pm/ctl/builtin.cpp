#include "ctl/builtin.h"

#include <initializer_list>

namespace pm::ctl {

// Controls not built yet are weak, so the platform links before every
// control exists; a missing one simply has no class.
__attribute__((weak)) void register_frame_classes(HAB);
__attribute__((weak)) void register_static_class(HAB);
__attribute__((weak)) void register_button_class(HAB);
__attribute__((weak)) void register_scrollbar_class(HAB);
__attribute__((weak)) void register_listbox_class(HAB);
__attribute__((weak)) void register_menu_class(HAB);
__attribute__((weak)) void register_entryfield_class(HAB);

void register_builtin_classes(HAB hab) {
  for (auto* fn : {register_frame_classes, register_static_class, register_button_class,
                   register_scrollbar_class, register_listbox_class, register_menu_class,
                   register_entryfield_class})
    if (fn != nullptr) fn(hab);
}

}  // namespace pm::ctl
