#include <cstdlib>

#include "app/helpers.h"
#include "pm/dlg.h"
#include "pm/win.h"

void* ReportingAlloc(size_t size) {
  // A zero size still gets a block of its own, so nullptr always means failure.
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) {
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Mem Error", "Bug Info", 0,
                  MB_OK | MB_INFORMATION | MB_MOVEABLE);
  }
  return block;
}

void ReportingRelease(void* block) {
  std::free(block);
}
