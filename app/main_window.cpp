#include "app/main_window.h"

#include <ctime>

#include "app/commands.h"
#include "app/desktop.h"
#include "app/media_controls.h"
#include "app/random.h"
#include "app/shutdown.h"
#include "app/state.h"
#include "controls/controls.h"
#include "engine/play.h"
#include "playlist/playlist.h"
#include "playlist/playlist_box.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace {

// Status fields: elapsed, total, count and status word right-aligned in
// 50-pixel boxes, the title left-aligned after them.
constexpr ULONG kRightField = DT_RIGHT | DT_VCENTER;
constexpr ULONG kLeftField = DT_VCENTER;  // DT_LEFT is 0
static_assert(kRightField == 0x600 && kLeftField == 0x400);
constexpr LONG kFieldY = 5;
constexpr LONG kFieldHeight = 20;
constexpr LONG kTitleFieldX = 250;
// The title field ends this far before the strip's right edge.
constexpr LONG kTitleFieldMargin = 10;

HWND MakeListBox(HWND parent, ULONG style, LONG x, LONG y, LONG cx, LONG cy, HWND behind,
                 ULONG id) {
  return WinCreateWindow(parent, WC_LISTBOX, "", style, x, y, cx, cy, parent, behind, id, nullptr,
                         nullptr);
}

void MakeStatusStrip(HWND client) {
  g_app.status_strip = WinCreateWindow(client, kFrame3DClass, "", WS_VISIBLE, 0, 0, 0, 0, client,
                                       HWND_TOP, kStatusStripId, nullptr, nullptr);
  struct Field {
    LONG x;
    LONG cx;
    ULONG align;
    PCSZ text;
  };
  static constexpr Field kFields[] = {
      {10, 50, kRightField, "00:00"}, {70, 50, kRightField, "00:00"}, {130, 50, kRightField, "0"},
      {190, 50, kRightField, "0"},    {250, 250, kLeftField, ""},
  };
  for (int i = 0; i < 5; ++i) {
    const Field& f = kFields[i];
    g_app.status_field[i] = WinCreateWindow(
        g_app.status_strip, kText3DClass, f.text, WS_VISIBLE | f.align, f.x, kFieldY, f.cx,
        kFieldHeight, client, HWND_TOP, kElapsedFieldId + static_cast<ULONG>(i), nullptr, nullptr);
  }
}

MRESULT Create(HWND hwnd) {
  // Play/Next at random must not repeat the same order on every run; the
  // low bit keeps the seed odd.
  SeedRandom(static_cast<uint32_t>(std::time(nullptr)) | 1u);

  g_app.volume_object = EnsureVolumeObject();

  g_app.playlist_box = MakeListBox(hwnd, WS_VISIBLE | LS_OWNERDRAW | LS_NOADJUSTPOS, 5, 250, 950,
                                   300, HWND_TOP, kPlaylistBoxId);
  // The three hidden lists keep the entries' paths, display texts and the
  // songs played last, item for item beside the Playlist box.
  g_app.path_list = MakeListBox(hwnd, LS_NOADJUSTPOS, 0, 0, 0, 0, HWND_BOTTOM, kPathListId);
  g_app.display_list = MakeListBox(hwnd, LS_NOADJUSTPOS, 0, 0, 0, 0, HWND_BOTTOM, kDisplayListId);
  g_app.recall_list = MakeListBox(hwnd, LS_NOADJUSTPOS, 0, 0, 0, 0, HWND_BOTTOM, kRecallListId);
  MakeStatusStrip(hwnd);

  g_app.popup_menu = WinLoadMenu(hwnd, NULLHANDLE, kPopupMenuId);
  AUTOMENUON(g_app.popup_menu);

  g_app.ptr_scan = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kScanPointerId);
  g_app.ptr_busy = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kBusyPointerId);
  g_app.ptr_list = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, kListPointerId);

  // For drops and its pointers. The previous procedure goes in a pointer
  // word: a 32-bit one would cut a 64-bit address.
  g_app.prev_playlist_proc = WinSubclassWindow(g_app.playlist_box, PlaylistBoxProc);
  WinSetWindowPtr(g_app.playlist_box, QWL_USER, reinterpret_cast<PVOID>(g_app.prev_playlist_proc));

  StartMediaControls(hwnd);
  return 0;
}

// The height of one line of the client's font: a Playlist box row, and
// half the status strip.
LONG LineHeight(HWND hwnd) {
  HPS hps = WinGetPS(hwnd);
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  WinReleasePS(hps);
  return fm.lMaxBaselineExt;
}

MRESULT Layout(HWND hwnd) {
  const LONG h = 2 * LineHeight(hwnd);
  WinEnableWindowUpdate(hwnd, FALSE);
  RECTL rcl;
  WinQueryWindowRect(hwnd, &rcl);
  const LONG width = rcl.xRight;
  const LONG height = rcl.yTop;
  constexpr ULONG kFlags = SWP_SIZE | SWP_MOVE | SWP_ZORDER | SWP_SHOW;
  WinSetWindowPos(g_app.status_strip, HWND_BOTTOM, 0, 0, width, h, kFlags);
  // A client narrower than the fields before it leaves the title no room,
  // never a negative width.
  LONG title_width = width - kTitleFieldX - kTitleFieldMargin;
  if (title_width < 0) title_width = 0;
  WinSetWindowPos(g_app.status_field[kTitleField], HWND_TOP, kTitleFieldX, kFieldY, title_width,
                  kFieldHeight, kFlags);
  WinSetWindowPos(g_app.playlist_box, HWND_TOP, 0, h, width, height - h, kFlags);
  WinEnableWindowUpdate(hwnd, TRUE);
  return 0;
}

MRESULT Paint(HWND hwnd) {
  HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
  RECTL rcl;
  WinQueryWindowRect(hwnd, &rcl);
  WinFillRect(hps, &rcl, CLR_PALEGRAY);
  WinEndPaint(hps);
  return 0;
}

MRESULT Timer(MPARAM mp1) {
  switch (SHORT1FROMMP(mp1)) {
    case kTitlePollTimer:
      TitlePollTick();
      break;
    case kElapsedTimer:
      ElapsedTimerTick();
      break;
    default:
      break;  // not ours
  }
  return 0;
}

}  // namespace

MRESULT EXPENTRY MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_CREATE:
      return Create(hwnd);
    case WM_WINDOWPOSCHANGED:
      return Layout(hwnd);
    case WM_PAINT:
      return Paint(hwnd);
    case WM_ERASEBACKGROUND:
      return MRFROMLONG(TRUE);
    case WM_MEASUREITEM:
      return MRFROMLONG(static_cast<ULONG>(LineHeight(hwnd)));
    case WM_PRESPARAMCHANGED:
      WinInvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_DRAWITEM:
      if (SHORT1FROMMP(mp1) == kPlaylistBoxId) return DrawPlaylistItem(mp2);
      return MRFROMLONG(FALSE);
    case WM_COMMAND:
      return MainCommand(hwnd, mp1, mp2);
    case WM_CONTROL:
      return MainControl(hwnd, mp1, mp2);
    case WM_BUTTON2DOWN:
      return PopupMenu(hwnd);
    case WM_TIMER:
      return Timer(mp1);
    case WM_CLOSE:
      return CloseMainWindow();
    case WM_QUIT:
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}
