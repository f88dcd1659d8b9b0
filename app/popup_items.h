// The main popup menu's item attributes, through which its check marks
// serve as settings; any thread may ask, the menu answers on the main one.
#pragma once

#include "pm/os2def.h"

// Sets (on) or clears an attribute (MIA_CHECKED, MIA_DISABLED) of an item,
// submenus included.
void SetPopupItemAttr(USHORT item, USHORT attr, bool on);

// Whether the item carries its check mark.
bool PopupItemChecked(USHORT item);
