// Playing one song: the play request, the threads that start the file or the
// stream in the engine, and the two timers that carry playback forward.
#pragma once

#include "pm/os2def.h"

// Hands text (a file path or an "HTTP" address) to a new play thread.
// index is the entry's place in the Playlist box, or -1 (LIT_NONE) when the
// request does not come from the playlist. Failures are told in message
// boxes owned by owner: no engine, and a text of 260 bytes or more (the
// record holds 259 and the zero; a cut text would name another file),
// leave the display as it was.
// Never waits for the thread. Called on the main thread.
void PlayRequest(HWND owner, PCSZ text, LONG index);

// WM_TIMER of the elapsed timer (32766): counts a second, detects the end.
void ElapsedTimerTick();

// WM_TIMER of the title poll timer (32765): asks a playing stream for its
// track title and shows it when it differs from the shown one anywhere,
// not counting case.
void TitlePollTick();
