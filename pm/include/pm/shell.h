// Shell services: profiles, the window position store and desktop objects.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

// ---- Profiles ---------------------------------------------------------------
// A profile is a text file of [app] sections and key=value lines. Names and
// values are byte strings; every write replaces the file atomically, and a
// file changed by someone else is read again before the next call uses it.
using HINI = LHANDLE;

// The user profile ($XDG_CONFIG_HOME/pm/user.ini) and the system profile
// (system.ini beside it). Always open; PrfCloseProfile refuses them.
inline constexpr HINI HINI_USERPROFILE = 0xFFFFFFFF;
inline constexpr HINI HINI_SYSTEMPROFILE = 0xFFFFFFFE;

// Opens the profile at a DOS path. A missing file is not created here but by
// the first write, so opening and reading leave no trace on disk. Fails when
// the path cannot be translated, its directory does not exist or it names a
// directory or an unreadable file.
HINI PrfOpenProfile(HAB hab, PCSZ pszFileName);
BOOL PrfCloseProfile(HINI hini);

// Copies the value (or pszDefault when there is none; pszApp null: the app
// names, key null: the app's key names, each zero-terminated, the list ending
// in an empty name) into pBuffer, cut to fit and always terminated. Returns
// the bytes written including the terminating zero; 0 when nothing was found
// and there is no default.
ULONG PrfQueryProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszDefault, PVOID pBuffer,
                            ULONG cchBufferMax);

// The value read as a decimal number (optional sign, digits up to the first
// other character; 0 when it starts with none); sDefault when there is no value.
LONG PrfQueryProfileInt(HINI hini, PCSZ pszApp, PCSZ pszKey, LONG sDefault);

// Strings are stored without their terminating zero. pszKey null deletes
// the whole app; pszData null deletes the key.
BOOL PrfWriteProfileString(HINI hini, PCSZ pszApp, PCSZ pszKey, PCSZ pszData);

// Binary values. pData null deletes the key; pszKey null deletes the app.
BOOL PrfWriteProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, const void* pData, ULONG cbData);

// *pulBufferLength: in the buffer size, out the bytes copied. FALSE when the
// value is missing or did not fit (the part that fits is copied).
BOOL PrfQueryProfileData(HINI hini, PCSZ pszApp, PCSZ pszKey, PVOID pBuffer,
                         PULONG pulBufferLength);

// The stored size of a value, or of the name list PrfQueryProfileString
// returns for a null app or key.
BOOL PrfQueryProfileSize(HINI hini, PCSZ pszApp, PCSZ pszKey, PULONG pulReqLen);

// ---- Window positions -------------------------------------------------------
// The frame's position, size, minimised/maximised state and its own
// presentation parameters, kept in the user profile under app/key.
BOOL WinStoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd);
// Moves and sizes the frame as stored and gives back its presentation
// parameters; does not show it. FALSE when nothing usable is stored.
BOOL WinRestoreWindowPos(PCSZ pszAppName, PCSZ pszKeyName, HWND hwnd);

// ---- Desktop objects --------------------------------------------------------
using HOBJECT = LHANDLE;

inline constexpr ULONG CO_FAILIFEXISTS = 0;
inline constexpr ULONG CO_REPLACEIFEXISTS = 1;
inline constexpr ULONG CO_UPDATEIFEXISTS = 2;

// A DOS path: a handle when the file or directory exists. An object id
// ("<...>"): the registered object's handle. 0 otherwise.
HOBJECT WinQueryObject(PCSZ pszObjectID);

// Classes "WPProgram" and "WPFolder". Locations: "<WP_DESKTOP>",
// "<WP_NOWHERE>", a folder object's id or a directory path. The setup string
// is KEY=value pairs separated by ';'. A visible program on the desktop also
// gets a desktop entry on the user's desktop and among the applications.
HOBJECT WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation,
                        ULONG ulFlags);

// Changes an object's settings; "OPEN=DEFAULT" starts a program object or
// opens a folder or path in the file manager.
BOOL WinSetObjectData(HOBJECT hObject, PCSZ pszSetupString);

// Removes a registered object and its desktop entries. Handles of paths are
// refused: files are never deleted through an object.
BOOL WinDestroyObject(HOBJECT hObject);
