// The desktop's media controls: the program published on the session bus as
// a media player. The platform runs the bus on a thread of its own; it runs
// no program code there. It answers from the last state the program handed
// it and posts what a caller asks for to the program's window.
#pragma once

#include <atomic>
#include <cstdint>

#include "pm/os2def.h"
#include "pm/win.h"

// Posted to the request window; mp1 is one of the MEDIA_* requests.
inline constexpr ULONG WM_MEDIAREQUEST = 0x0440;
inline constexpr ULONG MEDIA_PLAYNEXT = 1;  // Play, Next, PlayPause while stopped
inline constexpr ULONG MEDIA_STOP = 2;      // Stop, Pause, PlayPause while playing
inline constexpr ULONG MEDIA_OPEN = 3;      // the text waits for PmMediaTakeOpenText
inline constexpr ULONG MEDIA_RAISE = 4;
inline constexpr ULONG MEDIA_QUIT = 5;

// What the program is called and what it plays. Texts are UTF-8 and are
// copied; the lists end in a null pointer.
struct PMMEDIANAMES {
  PCSZ pszName;          // the bus name's last part, also the track path's
  PCSZ pszIdentity;      // shown to the user
  PCSZ pszDesktopEntry;  // the launcher until an update names another
  const PCSZ* apszUriSchemes;
  const PCSZ* apszMimeTypes;
  PCSZ pszBusyText;         // a request refused while the program is busy
  PCSZ pszEmptyText;        // Play/Next refused with nothing to play
  PCSZ pszUnsupportedText;  // Previous, Seek, SetPosition
  ULONG cchMaxPath;         // an opened path or address this long or longer is refused
};

// The program's state as it last saw it. Texts are copied.
struct PMMEDIASTATE {
  BOOL fPlaying;
  ULONG ulTrack;  // a new number for every song that starts
  PCSZ pszTitle;
  PCSZ pszArtist;        // "" when unknown
  PCSZ pszUrl;           // "" when the song has none
  int64_t llLengthUs;    // -1 when unknown
  int64_t llPositionUs;  // 0 when stopped or unknown
  BOOL fMayPlayNext;     // Play/Next is allowed apart from the busy word
  BOOL fNothingToPlay;   // a refused Play/Next says pszEmptyText
  BOOL fMayOpen;         // OpenUri is allowed apart from the busy word
  PCSZ pszDesktopEntry;  // null keeps the one named before
};

// Starts publishing: under "org.mpris.MediaPlayer2.<pszName>", or, while
// another player holds that name, the same with ".instance<pid>". pBusy is
// the program's word, read live on the bus thread: 1 refuses Play/Next and
// OpenUri at once, before any state update says so. Without a session bus
// the thread ends at once, saying nothing; FALSE only for bad arguments or
// no thread.
BOOL PmMediaPublish(const PMMEDIANAMES* pNames, HWND hwndRequests, ULONG pid,
                    const std::atomic<int32_t>* pBusy);
// Hands the bus a new state; what differs from the last one is signalled.
BOOL PmMediaUpdate(const PMMEDIASTATE* pState);
// Stops publishing and waits for the bus thread. Safe to call twice.
void PmMediaWithdraw();

// The text of the latest MEDIA_OPEN (cut to cb, always terminated) and
// forgets it; returns its length, 0 when there is none.
ULONG PmMediaTakeOpenText(PSZ pszText, ULONG cb);

// What an opened URI plays: the native path of a file:// URI (this machine
// only, percent-decoded) or an http:// or https:// address as it is. Empty
// for other kinds, malformed URIs and paths with a NUL or control byte.
// Returns the length written (cut to cb, always terminated).
ULONG PmMediaTextOfUri(PCSZ pszUri, PSZ pszText, ULONG cb);
