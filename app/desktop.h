// The program's desktop objects: the hidden volume control object, the
// program's own icon that opens MP3 files, and the NewMP3 folder.
#pragma once

#include "pm/os2def.h"
#include "pm/shell.h"

// The volume control object "<MVC>", made when missing; 0 when it can be
// neither found nor made.
HOBJECT EnsureVolumeObject();

// "~Volume": opens the volume control, or tells the owner it cannot.
void OpenVolumeObject(HWND owner);

// "~Program Icon": asks, then puts the program on the desktop as the
// program MP3 files open with. A program path that the object's setup
// cannot hold whole is refused with a message.
void OfferProgramObject(PCSZ program_path, PCSZ title);

// "~NewMP3's": opens the NewMP3 directory as a sorted folder.
void OpenNewMp3Folder(HWND owner);
