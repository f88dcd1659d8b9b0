// Basic types of the platform API: integers, handles, message parameters,
// points and rectangles. Handles are opaque 32-bit numbers checked against
// handle tables inside pm; message parameters are pointer sized.
#pragma once

#include <cstddef>
#include <cstdint>

#define EXPENTRY
#define APIENTRY

using CHAR = char;
using UCHAR = unsigned char;
using BYTE = uint8_t;
using SHORT = int16_t;
using USHORT = uint16_t;
using LONG = int32_t;
using ULONG = uint32_t;
using BOOL = uint32_t;
using APIRET = ULONG;
using PSZ = char*;
using PCSZ = const char*;
using PCH = char*;
using PVOID = void*;
using PBYTE = BYTE*;
using PULONG = ULONG*;
using PLONG = LONG*;
using PUSHORT = USHORT*;
using PID = ULONG;
using TID = ULONG;
using COLOR = LONG;

// BOOL is a plain 32-bit integer, so a true value can be something other than 1. Test a result for
// nonzero instead of comparing it with TRUE.
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using LHANDLE = uint32_t;
using HAB = LHANDLE;
using HMQ = LHANDLE;
using HWND = LHANDLE;
using HPS = LHANDLE;
using HDC = LHANDLE;
using HPOINTER = LHANDLE;
using HBITMAP = LHANDLE;
using HSWITCH = LHANDLE;
using HMODULE = LHANDLE;
using HENUM = LHANDLE;
using HPROGRAM = LHANDLE;
using HRGN = LHANDLE;

inline constexpr LHANDLE NULLHANDLE = 0;

using MPARAM = void*;
using MRESULT = void*;
using PFNWP = MRESULT (*)(HWND, ULONG, MPARAM, MPARAM);

struct POINTL {
  LONG x;
  LONG y;
};
using PPOINTL = POINTL*;

// The origin is the lower left corner and y grows upward, so the height is yTop - yBottom.
struct RECTL {
  LONG xLeft;
  LONG yBottom;
  LONG xRight;
  LONG yTop;
};
using PRECTL = RECTL*;

struct SIZEL {
  LONG cx;
  LONG cy;
};

// Packing and unpacking of message parameters and results.
inline constexpr MPARAM MPVOID = nullptr;
// Only the address travels, so the data must stay alive until the receiver is done with it, which
// for a posted message is after the posting call returns. The const_cast lets a receiver write, so
// constant data must not go to a message that fills its buffer.
inline MPARAM MPFROMP(const void* p) {
  return const_cast<void*>(p);
}
inline MPARAM MPFROMHWND(HWND h) {
  return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(h));
}
// Zero-extends: a LONG of -1 travels as 0x00000000FFFFFFFF, and the reader gets the sign back by
// casting the result of LONGFROMMP to LONG.
inline MPARAM MPFROMLONG(ULONG l) {
  return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(l));
}
inline MPARAM MPFROMSHORT(USHORT s) {
  return MPFROMLONG(s);
}
// Both halves widen to ULONG before the shift, because a promoted int could overflow into its sign
// bit when hi is 0x8000 or more. With lo 1 and hi 0x0100 the result is 0x01000001.
inline MPARAM MPFROM2SHORT(USHORT lo, USHORT hi) {
  return MPFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline MPARAM MPFROMSH2CH(USHORT s, UCHAR c1, UCHAR c2) {
  return MPFROMLONG(static_cast<ULONG>(s) | (static_cast<ULONG>(c1) << 16) |
                    (static_cast<ULONG>(c2) << 24));
}
// Two 32-bit values in one parameter, for messages whose 16-bit halves
// cannot hold an index: the first in the low half, the second in the high.
static_assert(sizeof(void*) == 8, "MPFROM2LONG needs 64-bit message parameters");
inline MPARAM MPFROM2LONG(ULONG lo, ULONG hi) {
  return reinterpret_cast<MPARAM>(static_cast<uintptr_t>(lo) | (static_cast<uintptr_t>(hi) << 32));
}
// Gives 0 for a parameter made by the 16-bit or 32-bit packers, since they leave the upper half
// clear. MPFROM2LONG(5, 7) reads back as 5 through LONGFROMMP and as 7 here.
inline ULONG LONG2FROMMP(MPARAM mp) {
  return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mp) >> 32);
}
inline ULONG LONGFROMMP(MPARAM mp) {
  return static_cast<ULONG>(reinterpret_cast<uintptr_t>(mp));
}
inline PVOID PVOIDFROMMP(MPARAM mp) {
  return mp;
}
inline HWND HWNDFROMMP(MPARAM mp) {
  return static_cast<HWND>(LONGFROMMP(mp));
}
// The result is unsigned. A mouse x of -1, possible while the mouse is captured, arrives as 0xFFFF
// and must be cast to SHORT before it is compared or widened.
inline USHORT SHORT1FROMMP(MPARAM mp) {
  return static_cast<USHORT>(LONGFROMMP(mp) & 0xFFFF);
}
inline USHORT SHORT2FROMMP(MPARAM mp) {
  return static_cast<USHORT>(LONGFROMMP(mp) >> 16);
}
inline UCHAR CHAR3FROMMP(MPARAM mp) {
  return static_cast<UCHAR>((LONGFROMMP(mp) >> 16) & 0xFF);
}
inline UCHAR CHAR4FROMMP(MPARAM mp) {
  return static_cast<UCHAR>(LONGFROMMP(mp) >> 24);
}

inline MRESULT MRFROMP(const void* p) {
  return const_cast<void*>(p);
}
inline MRESULT MRFROMLONG(ULONG l) {
  return reinterpret_cast<MRESULT>(static_cast<uintptr_t>(l));
}
inline MRESULT MRFROMSHORT(USHORT s) {
  return MRFROMLONG(s);
}
inline MRESULT MRFROM2SHORT(USHORT lo, USHORT hi) {
  return MRFROMLONG(static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16));
}
inline ULONG LONGFROMMR(MRESULT mr) {
  return LONGFROMMP(mr);
}
inline USHORT SHORT1FROMMR(MRESULT mr) {
  return SHORT1FROMMP(mr);
}
inline USHORT SHORT2FROMMR(MRESULT mr) {
  return SHORT2FROMMP(mr);
}
inline PVOID PVOIDFROMMR(MRESULT mr) {
  return mr;
}

inline ULONG MAKEULONG(USHORT lo, USHORT hi) {
  return static_cast<ULONG>(lo) | (static_cast<ULONG>(hi) << 16);
}
inline USHORT LOUSHORT(ULONG l) {
  return static_cast<USHORT>(l & 0xFFFF);
}
inline USHORT HIUSHORT(ULONG l) {
  return static_cast<USHORT>(l >> 16);
}
