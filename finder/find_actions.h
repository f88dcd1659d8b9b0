// What the user does with the rows of the results list: Remove, Save.
#pragma once

#include "pm/os2def.h"

// Deletes every selected row; the others keep their order.
void RemoveSelectedRows(HWND list);

// The Save As dialog proposing the chosen drive's letter with ".lst" in the
// current directory, the overwrite question, then WriteResults.
void SaveResults(HWND owner);

// Writes the Location of every row of the results list, one a line, into a
// new file beside path that then takes path's place, so a failed write never
// costs the old file. On failure "Error allocating file." and FALSE.
BOOL WriteResults(HWND owner, PCSZ path);
