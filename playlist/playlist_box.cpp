#include "playlist/playlist_box.h"

#include <cstring>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "engine/play.h"
#include "pm/drag.h"
#include "pm/win.h"

namespace {

constexpr ULONG kNameSize = 260;

HPOINTER CurrentPointer() {
  if (g_app.busy != 0) return WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  return g_app.ptr_list;
}

// The container name of the first item followed by its source name: a
// file's full path. FALSE when there is no item or the two together do not
// fit, for a cut path would name some other file.
bool DraggedName(PDRAGINFO info, char (&name)[kNameSize]) {
  name[0] = '\0';
  if (info == nullptr || !DrgAccessDraginfo(info)) return false;
  PDRAGITEM item = DrgQueryDragitemPtr(info, 0);
  if (item == nullptr) return false;
  const ULONG container = DrgQueryStrNameLen(item->hstrContainerName);
  const ULONG source = DrgQueryStrNameLen(item->hstrSourceName);
  if (container + source >= kNameSize) return false;
  DrgQueryStrName(item->hstrContainerName, container + 1, name);
  DrgQueryStrName(item->hstrSourceName, source + 1, name + container);
  return true;
}

MRESULT DragOver(MPARAM mp1) {
  auto* info = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
  char name[kNameSize];
  const bool named = DraggedName(info, name);
  if (!named || info->cditem > 1 || g_app.busy != 0 || !IsMp3Name(name) ||
      PopupItemChecked(kSaveStreamItem))
    return MRFROM2SHORT(DOR_NODROP, DO_UNKNOWN);
  return MRFROM2SHORT(DOR_DROP, DO_UNKNOWN);
}

void Drop(HWND hwnd, MPARAM mp1) {
  auto* info = static_cast<PDRAGINFO>(PVOIDFROMMP(mp1));
  char name[kNameSize];
  // Not an entry of the playlist: it plays once and selects nothing.
  if (DraggedName(info, name) && IsMp3Name(name)) PlayRequest(hwnd, name, LIT_NONE);
}

}  // namespace

MRESULT EXPENTRY PlaylistBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  auto previous = reinterpret_cast<PFNWP>(WinQueryWindowPtr(hwnd, QWL_USER));
  switch (msg) {
    case WM_MOUSEMOVE:
      WinSetPointer(HWND_DESKTOP, CurrentPointer());
      return MRFROMLONG(TRUE);
    case WM_CONTROLPOINTER:
      return MRFROMLONG(static_cast<ULONG>(CurrentPointer()));
    case DM_DRAGOVER:
      return DragOver(mp1);
    case DM_DROP: {
      Drop(hwnd, mp1);
      const MRESULT result = previous != nullptr ? previous(hwnd, msg, mp1, mp2)
                                                 : WinDefWindowProc(hwnd, msg, mp1, mp2);
      DrgFreeDraginfo(static_cast<PDRAGINFO>(PVOIDFROMMP(mp1)));
      return result;
    }
    default:
      break;
  }
  return previous != nullptr ? previous(hwnd, msg, mp1, mp2)
                             : WinDefWindowProc(hwnd, msg, mp1, mp2);
}
