// Direct manipulation: what a drop target sees of a drag. Files dragged
// from other programs arrive as a DRAGINFO with one DRAGITEM per file;
// DM_DRAGOVER (mp1 = PDRAGINFO, mp2 = the pointer on the screen) asks the
// window under the pointer whether it takes them, DM_DRAGLEAVE tells it the
// pointer went elsewhere, DM_DROP delivers them. The conversation is the
// same on every display driver; PmTestDrop (pm/test.h) starts one.
#pragma once

#include "pm/os2def.h"
#include "pm/win.h"

using HSTR = LHANDLE;

// ---- Messages ---------------------------------------------------------------
inline constexpr ULONG DM_DROP = 0x032F;
inline constexpr ULONG DM_DRAGOVER = 0x032E;
inline constexpr ULONG DM_DRAGLEAVE = 0x032D;
inline constexpr ULONG DM_DROPHELP = 0x032C;
inline constexpr ULONG DM_ENDCONVERSATION = 0x032B;

// ---- DM_DRAGOVER replies: MRFROM2SHORT(DOR_*, DO_*) --------------------------
inline constexpr USHORT DOR_NODROP = 0x0000;     // not here, not now
inline constexpr USHORT DOR_DROP = 0x0001;       // a drop here is welcome
inline constexpr USHORT DOR_NODROPOP = 0x0002;   // not with this operation
inline constexpr USHORT DOR_NEVERDROP = 0x0003;  // never here

// ---- Operations -------------------------------------------------------------
inline constexpr USHORT DO_UNKNOWN = 0x0000;
inline constexpr USHORT DO_DEFAULT = 0x0001;
inline constexpr USHORT DO_COPY = 0x0010;
inline constexpr USHORT DO_LINK = 0x0018;
inline constexpr USHORT DO_MOVE = 0x0020;
inline constexpr USHORT DO_CREATE = 0x0040;

// ---- DRAGITEM fsSupportedOps ------------------------------------------------
inline constexpr USHORT DO_COPYABLE = 0x0001;
inline constexpr USHORT DO_MOVEABLE = 0x0002;
inline constexpr USHORT DO_LINKABLE = 0x0004;

struct DRAGITEM {
  HWND hwndItem;           // the source's window for the item (0 from another program)
  ULONG ulItemID;          // its index in the drag
  HSTR hstrType;           // "File" or "Folder"
  HSTR hstrRMF;            // rendering mechanism and format
  HSTR hstrContainerName;  // the directory, with its final backslash
  HSTR hstrSourceName;     // the name in that directory
  HSTR hstrTargetName;     // suggested name at the target: the source name
  SHORT cxOffset;
  SHORT cyOffset;
  USHORT fsControl;
  USHORT fsSupportedOps;
};
using PDRAGITEM = DRAGITEM*;

struct DRAGINFO {
  ULONG cbDraginfo;
  USHORT cbDragitem;
  USHORT usOperation;  // DO_*
  HWND hwndSource;     // 0 when the drag comes from another program
  SHORT xDrop;         // the pointer, screen coordinates
  SHORT yDrop;
  USHORT cditem;
  USHORT usReserved;
};
using PDRAGINFO = DRAGINFO*;

// TRUE when pdinfo is a drag the platform knows about; every other call
// below fails on a pointer that fails here.
BOOL DrgAccessDraginfo(PDRAGINFO pdinfo);
// Item i (0 to cditem - 1), or NULL.
PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i);
// The target is done with the drag. The platform owns the record: it stays
// readable while the drag goes on and for a few drags after it ended (a
// target may look once more after its DM_DROP returned), then every call
// above fails on it and the address never names another drag.
BOOL DrgFreeDraginfo(PDRAGINFO pdinfo);

// String handles: at most cbBuffer - 1 bytes and a zero are copied; the
// result is the number of bytes copied without the zero (0 for a stale handle).
HSTR DrgAddStrHandle(PCSZ psz);
BOOL DrgDeleteStrHandle(HSTR hstr);
ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer);
ULONG DrgQueryStrNameLen(HSTR hstr);
