#include "app/startup.h"

#include <cstring>

#include "app/about.h"
#include "app/find_window.h"
#include "app/frame_proc.h"
#include "app/helpers.h"
#include "app/ids.h"
#include "app/look.h"
#include "app/main_window.h"
#include "app/newmp3_dir.h"
#include "app/popup_items.h"
#include "app/settings.h"
#include "app/state.h"
#include "controls/controls.h"
#include "engine/engine.h"
#include "playlist/playlist_files.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_menu.h"
#include "pm/shell.h"
#include "pm/win.h"

namespace {

constexpr char kProfileName[] = "lirvan.ini";
constexpr char kNewMp3Name[] = "NewMP3";

// Copies text only when all of it fits: a path cut short would name some
// other file, so an overlong one is refused and dst is left empty.
template <size_t N>
bool CopyWhole(char (&dst)[N], PCSZ text) {
  const size_t len = std::strlen(text);
  if (len >= N) {
    dst[0] = '\0';
    return false;
  }
  std::memcpy(dst, text, len + 1);
  return true;
}

// head followed by tail, on the same terms as CopyWhole.
template <size_t N>
bool JoinWhole(char (&dst)[N], PCSZ head, PCSZ tail) {
  const size_t head_len = std::strlen(head);
  const size_t tail_len = std::strlen(tail);
  if (head_len + tail_len >= N) {
    dst[0] = '\0';
    return false;
  }
  std::memmove(dst, head, head_len);
  std::memcpy(dst + head_len, tail, tail_len + 1);
  return true;
}

void AddSwitchEntry() {
  SWCNTRL& entry = g_app.switch_entry;
  entry.hwnd = g_app.frame;
  entry.hwndIcon = NULLHANDLE;
  entry.hprog = NULLHANDLE;
  WinQueryWindowProcess(g_app.frame, &entry.idProcess, nullptr);
  entry.idSession = 0;
  entry.uchVisibility = SWL_VISIBLE;
  entry.fbJump = SWL_JUMPABLE;
  CopyWhole(entry.szSwtitle, "Lirvan");
  g_app.switch_handle = WinAddSwitchEntry(&entry);
}

void TrimSystemMenu() {
  // The window has one size, chosen by the user, and no maximised state.
  HWND sysmenu = WinWindowFromID(g_app.frame, FID_SYSMENU);
  for (USHORT item : {SC_RESTORE, SC_MAXIMIZE, SC_HIDE})
    WinSendMsg(sysmenu, MM_DELETEITEM, MPFROM2SHORT(item, TRUE), nullptr);
}

// The program's own paths follow from where the program file lies. A
// program path too long to keep gives no directory at all, rather than
// the current one: the settings of some other place are not ours. False
// then, and the paths that follow from it stay empty.
bool SetProgramPaths(int argc, char* argv[]) {
  if (argc > 0 && !CopyWhole(g_app.program_path, argv[0])) return false;
  PathDriveDir(g_app.program_path, g_app.program_dir, sizeof g_app.program_dir);
  JoinWhole(g_app.profile_path, g_app.program_dir, kProfileName);
  return true;
}

void TakePendingSong(int argc, char* argv[]) {
  if (argc <= 1) return;
  std::memset(g_app.pending_song, 0, sizeof g_app.pending_song);
  // An overlong name is ignored like any other argument that is no song.
  if (IsMp3Name(argv[1])) CopyWhole(g_app.pending_song, argv[1]);
}

void PlaceMainWindow() {
  if (WinRestoreWindowPos(kAppName, kWindowPosKey, g_app.frame)) return;
  // First run: a narrow column near the right edge of the screen.
  const LONG w = g_app.screen_width;
  const LONG h = g_app.screen_height;
  const LONG m = g_app.menu_height;
  WinSetWindowPos(g_app.frame, HWND_TOP, w - w / 5 - 7 * m, 3 * m, w / 6, h / 2,
                  SWP_SIZE | SWP_MOVE | SWP_ZORDER);
}

void StartEngine() {
  if (!Exists(g_app.engine_path)) LocateEngine(g_app.frame);
  if (Exists(g_app.engine_path) && StartEngineSession(g_app.engine_path, nullptr))
    g_app.engine_started = 1;
}

}  // namespace

int LirvanMain(int argc, char* argv[]) {
  HAB hab = WinInitialize(0);
  HMQ hmq = WinCreateMsgQueue(hab, 0);
  const LONG menu_height = WinQuerySysValue(HWND_DESKTOP, SV_CYMENU);
  const LONG screen_width = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  const LONG screen_height = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);

  // One copy of the program at a time: the running one comes forward. The
  // record is only filled once this copy goes on, so the one that found a
  // running copy leaves no trace in it.
  if (FindProgramWindow(nullptr, kMainClass, FALSE)) {
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
  }
  g_app.hab = hab;
  g_app.hmq = hmq;
  g_app.menu_height = menu_height;
  g_app.screen_width = screen_width;
  g_app.screen_height = screen_height;

  WinRegisterClass(hab, kMainClass, MainWindowProc, CS_SIZEREDRAW | CS_SAVEBITS, 0);
  RegisterControls(hab);

  // Made invisible: it shows only once it is placed and the engine runs.
  ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_ICON;
  g_app.frame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kMainClass, nullptr, 0, NULLHANDLE,
                                   kProgramIconId, &g_app.client);

  AddSwitchEntry();

  PFNWP previous = WinSubclassWindow(g_app.frame, FrameProc);
  WinSetWindowPtr(g_app.frame, QWL_USER, reinterpret_cast<PVOID>(previous));

  TrimSystemMenu();

  WinSetWindowText(g_app.frame, "Lirvan");
  GRAB(WinWindowFromID(g_app.frame, FID_TITLEBAR));

  const bool placed = SetProgramPaths(argc, argv);

  // No profile yet: a first run starts with Random and Tag Info on.
  if (!Exists(g_app.profile_path)) {
    SetPopupItemAttr(kRandomItem, MIA_CHECKED, true);
    SetPopupItemAttr(kTagInfoItem, MIA_CHECKED, true);
  }

  TakePendingSong(argc, argv);

  LoadSettings(g_app.frame, g_app.profile_path, kAppName);

  // The splash: it closes itself while start-up has not finished.
  ShowAbout(HWND_DESKTOP);

  PlaceMainWindow();
  // After the placement, which may have brought back colours and fonts of
  // its own.
  ApplyColoursAndFonts();

  if (Exists(g_app.last_playlist_path)) StartupLoad(g_app.last_playlist_path);

  StartEngine();

  // Without a program directory there is no place for recordings.
  if (placed && JoinWhole(g_app.newmp3_dir, g_app.program_dir, kNewMp3Name))
    EnsureNewMp3Dir(g_app.newmp3_dir);

  WinSetWindowPos(g_app.frame, NULLHANDLE, 0, 0, 0, 0, SWP_ACTIVATE);
  WinShowWindow(g_app.frame, TRUE);
  WinSetFocus(HWND_DESKTOP, g_app.frame);

  WinStartTimer(hab, g_app.client, kTitlePollTimer, kTimerPeriodMs);

  g_app.startup_finished = 1;

  // The song named on the command line plays once the reload is done; with
  // no reload running any more, nothing else would ask for it.
  if (!PlaylistLoadRunning())
    WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kListReadyCommand),
               MPFROM2SHORT(CMDSRC_OTHER, FALSE));

  QMSG qmsg;
  while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab, &qmsg);

  HSWITCH switch_handle;
  {
    // A play thread may still be updating the entry.
    std::lock_guard<std::mutex> hold(SharedTextLock());
    switch_handle = g_app.switch_handle;
  }
  WinRemoveSwitchEntry(switch_handle);
  WinDestroyWindow(g_app.frame);
  WinDestroyMsgQueue(hmq);
  WinTerminate(hab);
  return 0;
}
