// The test API: synthesised input routed like real input, idle waits and
// read-only views of windows, beeps and the pointer. Used by the tests and by
// pmspy; works on every driver.
#pragma once

#include <string>
#include <vector>

#include "pm/os2def.h"
#include "pm/win.h"

// Mouse events for PmTestMouse.
inline constexpr ULONG PMT_MOVE = 0;
inline constexpr ULONG PMT_BUTTON1DOWN = 1;
inline constexpr ULONG PMT_BUTTON1UP = 2;
inline constexpr ULONG PMT_BUTTON2DOWN = 3;
inline constexpr ULONG PMT_BUTTON2UP = 4;
inline constexpr ULONG PMT_BUTTON3DOWN = 5;
inline constexpr ULONG PMT_BUTTON3UP = 6;

// Mouse input at a point of a window (window coordinates), routed like real
// input: to the capture window, else to the window under the point, skipping
// windows that answer WM_HITTEST with HT_TRANSPARENT. fsKeys: KC_SHIFT, KC_CTRL, KC_ALT.
BOOL PmTestMouse(HWND hwnd, LONG x, LONG y, ULONG event, ULONG fsKeys);
// A press and release of button 1, 2 or 3 at a window point; fDouble makes
// it a double click (two clicks within the double-click time).
BOOL PmTestClick(HWND hwnd, LONG x, LONG y, ULONG button, BOOL fDouble);
// A key press (and release) delivered to the focus window. vk 0 = character
// only; ch is the character's code point (WM_CHAR as MPFROMCHARVK makes it).
BOOL PmTestKey(USHORT vk, USHORT ch, ULONG fsKeys);
// Each character of UTF-8 text as a key press to the focus window: one
// WM_CHAR per character with its code point; a byte that is no UTF-8 types
// its Windows-1252 character.
BOOL PmTestType(PCSZ text);

// A drag of `count` native file paths from another program to the screen
// point (x, y) (PM screen coordinates: origin lower left, as
// WinMapWindowPoints to HWND_DESKTOP gives them), over whichever window of
// ours lies there. That window gets DM_DRAGOVER with a DRAGINFO holding one
// DRAGITEM per path (container = the DOS directory with its final
// backslash, source = the name); with drop and a DOR_DROP answer it then
// gets DM_DROP, with drop and another answer DM_DRAGLEAVE. Without drop
// the drag stays over it: the next call with the same paths moves that drag
// (a window it leaves gets DM_DRAGLEAVE), a call with other paths first
// makes it leave, and count 0 only makes it leave. Returns the DOR_* answer
// to DM_DRAGOVER, or -1 when no window of ours is there (or a path is empty).
LONG PmTestDrop(const char* const* paths, ULONG count, LONG x, LONG y, BOOL drop);

// Waits until every queue of the process is idle: no sent, posted, input
// or due timer message pending, no paint pending, and no thread inside a
// message other than waiting for one. FALSE on time-out (platform ms).
BOOL PmTestWaitIdle(ULONG timeoutMs);

struct PMTESTWINDOW {
  HWND hwnd;
  HWND parent;
  HWND owner;
  std::string className;
  ULONG id;
  std::string text;
  ULONG style;
  BOOL visible;  // WinIsWindowVisible
  BOOL enabled;
  RECTL rect;  // relative to the parent, PM coordinates (xLeft, yBottom, xRight, yTop)
};

// Top-level windows (children of HWND_DESKTOP) of this process in z-order, topmost first.
std::vector<HWND> PmTestTopLevels();
// Children of a window in z-order, topmost first.
std::vector<HWND> PmTestChildren(HWND hwnd);
// A window's class, id, text (the record's text, read without sending), style, visibility,
// rectangle.
BOOL PmTestQueryWindow(HWND hwnd, PMTESTWINDOW* info);

struct PMTESTBEEP {
  ULONG frequency;
  ULONG duration;
};
std::vector<PMTESTBEEP> PmTestBeeps();
void PmTestClearBeeps();

// The current pointer: system = SPTR_* (0 when not a system pointer),
// resource = the pointer resource id it was loaded from (0 when none).
struct PMTESTPOINTER {
  HPOINTER hptr;
  LONG system;
  ULONG resource;
};
PMTESTPOINTER PmTestPointer();

// Writes a PNG of a top-level window's surface (hwnd a top-level or any of
// its descendants: the top-level's whole surface), or of the whole screen
// with every visible top-level composed in z-order when hwnd is HWND_DESKTOP.
BOOL PmTestScreenshot(HWND hwnd, PCSZ pngPath);
