// Registration of the 3-D classes and the instance memory both share.
#include "controls/controls.h"
#include "pm/dosmem.h"
#include "pm/win.h"

namespace {

constexpr ULONG kClassStyle = CS_SIZEREDRAW | CS_HITTEST | CS_SYNCPAINT | CS_PARENTCLIP;
constexpr ULONG kInstanceSize = 4096;

}  // namespace

BOOL RegisterControls(HAB hab) {
  if (!WinRegisterClass(hab, kFrame3DClass, Frame3DProc, kClassStyle, kControlWords)) return FALSE;
  return WinRegisterClass(hab, kText3DClass, Text3DProc, kClassStyle, kControlWords);
}

PVOID AllocInstance(HWND hwnd) {
  PVOID block = nullptr;
  if (DosAllocMem(&block, kInstanceSize, PAG_COMMIT | PAG_READ | PAG_WRITE) != NO_ERROR)
    block = nullptr;
  WinSetWindowPtr(hwnd, kInstanceWord, block);
  return block;
}

void FreeInstance(HWND hwnd) {
  PVOID block = WinQueryWindowPtr(hwnd, kInstanceWord);
  // Cleared first, so nothing reaches a freed block while the window goes.
  WinSetWindowPtr(hwnd, kInstanceWord, nullptr);
  if (block != nullptr) DosFreeMem(block);
}
