// Moving a row of the results list to another place by dragging it with
// the drag button. The list's owner is asked whether a row may be dropped
// (notification 991) and told of mouse button 2 (990).
#pragma once

#include "pm/os2def.h"

// Subclasses the list window; its drag pointers come from module. The drag
// state lives in the list's QWL_USER word (its previous value is kept and
// put back) until the list is destroyed. FALSE when the list cannot be
// subclassed.
BOOL EnableRowDrag(HWND list, HMODULE module);

// The row of list at height y of window from (kind 1: the row under y,
// kind 2: the gap nearest to y, counted as the row below it).
LONG RowAtPointer(HWND list, HWND from, LONG y, int kind);
