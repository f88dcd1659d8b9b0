// The NewMP3 directory beside the program file, where recorded streams go.
#pragma once

#include "pm/os2def.h"

// Creates the directory unless something of that name exists. When it
// cannot be made the user is told, and the answer is FALSE.
BOOL EnsureNewMp3Dir(PCSZ path);
