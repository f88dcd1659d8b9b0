// Finding the top-level windows of a window class: another running copy of
// the program, or one of its own windows such as Find Songs.
#pragma once

#include "pm/os2def.h"

// Looks at every top-level window whose client has the class class_name
// (own_class when null). For own_class it beeps and tells the user another
// copy runs; for another class it closes the window (close set) or beeps
// (close clear). Each window found gets the focus. TRUE when one was found.
BOOL FindProgramWindow(PCSZ class_name, PCSZ own_class, BOOL close);
