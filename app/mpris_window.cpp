// The main thread's side of the media controls: an object window that looks
// at what the main window shows a few times a second and hands the bus
// thread a snapshot of it, and that turns the bus thread's requests into the
// messages the program already understands.
#include <cstdint>
#include <cstring>
#include <string>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/mpris.h"
#include "app/popup_items.h"
#include "app/state.h"
#include "engine/engine.h"
#include "engine/play.h"
#include "playlist/playlist.h"
#include "pm/ctl_listbox.h"
#include "pm/mediabus.h"
#include "pm/shell.h"
#include "pm/win.h"

namespace {

constexpr char kMprisWindowClass[] = "Lirvan Media Controls";
constexpr ULONG kSampleTimer = 1;
constexpr ULONG kSamplePeriodMs = 100;
// The launcher is looked for about once a second, not at every sample.
constexpr int kDesktopEntryEvery = 10;
constexpr char kIdleTitle[] = "Lirvan";
constexpr char kNoDataTitle[] = "Error: Radio Stream No Data";
constexpr char kProgramObjectId[] = "<WP_Lirvan>";

// Main thread only.
struct Sampler {
  HWND window = NULLHANDLE;
  HWND client = NULLHANDLE;
  MprisSnapshot snap;
  std::string announced;  // the last path or address a play thread showed
  int32_t last_elapsed = 0;
  bool tags_asked = false;
  std::string stream_title;  // the station's track title last taken
  int ticks = 0;
};

Sampler& S() {
  static Sampler s;
  return s;
}

std::string Ask(PCSZ command) {
  char reply[kReplySize] = "";
  EngineCommand(command, reply);
  char folded[kReplySize];
  std::memcpy(folded, reply, sizeof folded);
  folded[sizeof folded - 1] = '\0';
  FoldWhiteSpace(folded);
  return folded;
}

// A file's name without directory and extension, the title of a song
// without a tag.
std::string NameOf(const std::string& entry) {
  char name[kPathSize];
  if (entry.size() < kPathSize && PathName(entry.c_str(), name, sizeof name) && name[0] != '\0')
    return name;
  return entry;
}

std::string DesktopEntry() {
  // The desktop program object becomes the launcher; its file is named
  // after the object's handle.
  const HOBJECT h = WinQueryObject(kProgramObjectId);
  if (h == 0) return kMprisDefaultDesktopEntry;
  return "pm-object-" + std::to_string(h);
}

bool LiveRules(MprisRules& r) {
  r.busy = g_app.busy.load() == 1;
  r.recording = PopupItemChecked(kSaveStreamItem);
  r.entries = EntryCount();
  return true;
}

void NewTrack(Sampler& s, const std::string& entry) {
  s.announced = entry;
  s.tags_asked = false;
  s.stream_title.clear();
  MprisSnapshot& n = s.snap;
  ++n.track;
  n.entry = entry;
  n.stream = IsStreamAddress(entry.c_str()) != FALSE;
  n.url = MprisUrlOfEntry(entry);
  n.title = n.stream ? entry : NameOf(entry);
  n.artist.clear();
  n.length_us = -1;
}

void Sample() {
  Sampler& s = S();
  char shown[kTextSize] = "";
  WinQueryWindowText(g_app.frame, sizeof shown, shown);
  const std::string title = shown;
  const bool busy = g_app.busy.load() == 1;
  const bool stream = g_app.stream.load() == 1;
  const int32_t elapsed = g_app.elapsed_seconds.load();
  char total[kTimeTextSize];
  LoadSharedText(g_app.total_time_text, total);

  const bool song_shown = !title.empty() && title != kIdleTitle && title != kNoDataTitle;
  // A play thread shows its path or address while it is busy, before any
  // second is counted and before a station is taken as delivering. Later
  // texts of the title bar (a station's status line, its artist) come
  // while the stream flag is set.
  if (busy && !stream && elapsed == 0 && song_shown &&
      (title != s.announced || s.last_elapsed > 0 || !s.snap.playing)) {
    NewTrack(s, title);
  }
  s.last_elapsed = elapsed;

  MprisSnapshot& n = s.snap;
  const int64_t length = MprisMicrosOfTime(total);
  const bool counting = length > 0;
  n.playing = n.track != 0 && song_shown && (busy || stream || counting);

  if (n.playing && !n.stream && counting && !s.tags_asked) {
    // The engine knows the tag once it knows the length.
    s.tags_asked = true;
    n.length_us = length;
    const std::string tag_title = Ask(kCmdId3Track);
    if (!tag_title.empty()) n.title = tag_title;
    n.artist = Ask(kCmdId3Artist);
  }
  if (n.playing && n.stream) {
    char current[kTextSize];
    LoadSharedText(g_app.current_title, current);
    if (s.stream_title != current || !s.tags_asked) {
      s.tags_asked = true;
      s.stream_title = current;
      n.title = current[0] != '\0' ? current : n.entry;
      n.artist = Ask(kCmdId3Artist);
    }
  }

  n.position_us = int64_t{elapsed} * 1000000;
  MprisRules rules;
  LiveRules(rules);
  n.recording = rules.recording;
  n.entries = rules.entries;
  if (s.ticks++ % kDesktopEntryEvery == 0) n.desktop_entry = DesktopEntry();
  StoreMprisSnapshot(n);
}

void Raise() {
  SWP swp{};
  WinQueryWindowPos(g_app.frame, &swp);
  ULONG fl = SWP_SHOW | SWP_ZORDER | SWP_ACTIVATE;
  if ((swp.fl & SWP_MINIMIZE) != 0) fl |= SWP_RESTORE;
  WinSetWindowPos(g_app.frame, HWND_TOP, 0, 0, 0, 0, fl);
}

// The bus thread checked the rules when the request came; they are checked
// again here, where nothing can change under them, so a request that
// crossed a play request or a load on its way is dropped.
void Command(USHORT id) {
  MprisRules rules;
  LiveRules(rules);
  if (id == kPlayNextItem && !MprisMayPlayNext(rules)) return;
  WinPostMsg(S().client, WM_COMMAND, MPFROMSHORT(id), MPVOID);
}

void Open() {
  char taken[kPathSize];
  const ULONG length = PmMediaTakeOpenText(taken, sizeof taken);
  // Longer texts were refused on the bus; one cut here would name another file.
  if (length >= sizeof taken) return;
  const std::string text = taken;
  MprisRules rules;
  LiveRules(rules);
  if (text.empty() || !MprisMayOpen(rules)) return;
  PlayRequest(S().client, text.c_str(), LIT_NONE);
}

void Request(ULONG request) {
  switch (request) {
    case MEDIA_PLAYNEXT:
      Command(kPlayNextItem);
      break;
    case MEDIA_STOP:
      // Stop is never refused: the popup menu never disables it.
      Command(kStopItem);
      break;
    case MEDIA_OPEN:
      Open();
      break;
    case MEDIA_RAISE:
      Raise();
      break;
    case MEDIA_QUIT:
      WinPostMsg(S().client, WM_CLOSE, MPVOID, MPVOID);
      break;
    default:
      break;
  }
}

MRESULT EXPENTRY MprisWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  switch (msg) {
    case WM_TIMER:
      if (SHORT1FROMMP(mp1) == kSampleTimer) Sample();
      return 0;
    case WM_MEDIAREQUEST:
      Request(LONGFROMMP(mp1));
      return 0;
    default:
      return WinDefWindowProc(hwnd, msg, mp1, mp2);
  }
}

}  // namespace

HWND CreateMprisWindow(HWND client) {
  DestroyMprisWindow();
  Sampler& s = S();
  s = Sampler{};
  StoreMprisSnapshot(s.snap);
  const HAB hab = WinQueryAnchorBlock(client);
  if (!WinRegisterClass(hab, kMprisWindowClass, MprisWindowProc, 0, 0)) return NULLHANDLE;
  s.client = client;
  s.window = WinCreateWindow(HWND_OBJECT, kMprisWindowClass, "", 0, 0, 0, 0, 0, NULLHANDLE,
                             HWND_BOTTOM, 0, nullptr, nullptr);
  if (s.window != NULLHANDLE) WinStartTimer(hab, s.window, kSampleTimer, kSamplePeriodMs);
  return s.window;
}

void DestroyMprisWindow() {
  Sampler& s = S();
  if (s.window == NULLHANDLE) return;
  WinStopTimer(WinQueryAnchorBlock(s.window), s.window, kSampleTimer);
  WinDestroyWindow(s.window);
  s.window = NULLHANDLE;
}
