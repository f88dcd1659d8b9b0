// The desktop's media controls, inside: what the main thread shows the bus
// thread about the program (a snapshot under a lock of its own), the rules
// by which a request is refused, and the bus thread itself.
#pragma once

#include <cstdint>
#include <string>

#include "pm/os2def.h"
#include "pm/win.h"

inline constexpr char kMprisBusName[] = "org.mpris.MediaPlayer2.lirvan";
inline constexpr char kMprisIdentity[] = "Lirvan";
// The launcher's name when the desktop program object has not been made.
inline constexpr char kMprisDefaultDesktopEntry[] = "lirvan";

// What the bus may know, as the main thread last saw it.
struct MprisSnapshot {
  bool playing = false;
  bool stream = false;
  uint32_t track = 0;  // grows with every song that starts; 0 before the first
  std::string entry;   // the path or address that plays
  std::string url;     // xesam:url, empty when the path has no native form
  std::string title;   // of the tag, the file's name, or the station's track
  std::string artist;
  int64_t length_us = -1;  // of a file; -1 unknown or a stream
  // The popup menu's busy rules need these; the busy flag is read live.
  bool recording = false;
  int32_t entries = 0;
  std::string desktop_entry = kMprisDefaultDesktopEntry;

  bool operator==(const MprisSnapshot&) const = default;
};

void StoreMprisSnapshot(const MprisSnapshot& s);
MprisSnapshot LoadMprisSnapshot();

// ---- Refusals: the popup menu's rules for the items a request stands for.

struct MprisRules {
  bool busy = false;       // a song starts or a playlist loads
  bool recording = false;  // Save Stream is checked
  int32_t entries = 0;     // in the Playlist box
};
// Play/Next is offered.
bool MprisMayPlayNext(const MprisRules& r);
// Load, Recall and a double click are offered: a song of the user's choice.
bool MprisMayOpen(const MprisRules& r);
// The rules as they are now: the busy flag live, the rest from the snapshot.
MprisRules CurrentMprisRules();

// ---- Texts

// What OpenUri hands to the play request: the native path of a file:// URI
// (percent-decoded, local host only) or an http:// or https:// address as it
// is. Empty when the URI is of another kind, malformed, or names a path
// that could not be played (a NUL in it).
std::string MprisPlayTextOfUri(const std::string& uri);
// xesam:url of an entry: the address itself, or file:// and the percent-
// encoded native path of a native or C: path; empty for other drives.
std::string MprisUrlOfEntry(const std::string& entry);
// Microseconds of a total-time text ("03:25", "125:07"); -1 when it is none.
int64_t MprisMicrosOfTime(const char* text);

// ---- The two threads

// Main thread: the object window that samples the program and carries the
// bus thread's requests to the main client window.
HWND CreateMprisWindow(HWND client);
void DestroyMprisWindow();

// Requests the bus thread posts to that window.
inline constexpr ULONG WM_MPRIS_COMMAND = WM_USER + 0x301;  // mp1: the WM_COMMAND id
inline constexpr ULONG WM_MPRIS_OPEN = WM_USER + 0x302;     // the text waits in the slot
inline constexpr ULONG WM_MPRIS_RAISE = WM_USER + 0x303;
inline constexpr ULONG WM_MPRIS_QUIT = WM_USER + 0x304;

// The OpenUri text between the two threads: the latest one wins.
void PutMprisOpenText(const std::string& text);
std::string TakeMprisOpenText();

// The bus thread: publishes on the session bus until StopMprisBus. Without a
// session bus it ends at once, saying nothing. pid names a second instance.
void StartMprisBus(HWND requests, unsigned long pid);
void StopMprisBus();
