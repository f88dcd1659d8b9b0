// The desktop's media controls, the program's side: what the main thread
// hands the platform's bus thread about the program, and the rules by which
// a request is refused. The bus itself is the platform's (pm/mediabus.h).
#pragma once

#include <cstdint>
#include <string>

#include "pm/os2def.h"
#include "pm/win.h"

// The bus name's last part; the platform publishes under kMprisBusName.
inline constexpr char kMprisName[] = "lirvan";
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
  int64_t position_us = 0;
  // The popup menu's busy rules need these; the busy flag is read live.
  bool recording = false;
  int32_t entries = 0;
  std::string desktop_entry = kMprisDefaultDesktopEntry;

  bool operator==(const MprisSnapshot&) const = default;
};

// Hands the snapshot to the bus thread.
void StoreMprisSnapshot(const MprisSnapshot& s);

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
// bus thread's requests (WM_MEDIAREQUEST) to the main client window.
HWND CreateMprisWindow(HWND client);
void DestroyMprisWindow();

// Publishes on the session bus until StopMprisBus. Without a session bus
// nothing is published and nothing is said. pid names a second instance.
void StartMprisBus(HWND requests, unsigned long pid);
void StopMprisBus();
