// The bus thread: the program on the session bus as an MPRIS 2 media
// player. It runs no program code: it reads the main thread's snapshot and
// posts requests to the main thread's object window, which acts on them.
#include <systemd/sd-bus.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/helpers.h"
#include "app/ids.h"
#include "app/mpris.h"
#include "app/state.h"
#include "pm/win.h"

namespace {

constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr char kTrackPrefix[] = "/org/lirvan/Track/";
constexpr char kBusyError[] = "org.mpris.MediaPlayer2.lirvan.Error.Busy";
constexpr char kBusyText[] =
    "Lirvan is busy: a song is starting, a playlist is loading or a stream is being recorded";
constexpr char kEmptyText[] = "The playlist is empty";
constexpr char kNotSupportedError[] = "org.freedesktop.DBus.Error.NotSupported";
constexpr char kInvalidArgsError[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kFileNotFoundError[] = "org.freedesktop.DBus.Error.FileNotFound";
// How long the thread sleeps between looks at the snapshot when the bus is
// quiet; also the longest the main thread waits for it to end.
constexpr uint64_t kWaitUsec = 50000;
constexpr uint64_t kCallTimeoutUsec = 2000000;

std::atomic<bool> g_stop{false};
HWND g_requests = NULLHANDLE;

// Ended at the latest when the program's statics go, so that a message
// loop ended some other way than through the main window's close never
// leaves a running thread behind it.
struct BusThread {
  std::thread thread;
  ~BusThread() {
    g_stop = true;
    if (thread.joinable()) thread.join();
  }
};

std::thread& Thread() {
  static BusThread holder;
  return holder.thread;
}

int Refuse(sd_bus_error* error, const char* name, const char* text) {
  return sd_bus_error_set(error, name, text);
}

bool Post(ULONG msg, ULONG value = 0) {
  return WinPostMsg(g_requests, msg, MPFROMLONG(value), MPVOID) != FALSE;
}

// ---- Root interface -------------------------------------------------------

int Raise(sd_bus_message* m, void*, sd_bus_error*) {
  Post(WM_MPRIS_RAISE);
  return sd_bus_reply_method_return(m, "");
}

int Quit(sd_bus_message* m, void*, sd_bus_error*) {
  Post(WM_MPRIS_QUIT);
  return sd_bus_reply_method_return(m, "");
}

int GetTrue(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
            sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 1);
}

int GetFalse(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
             sd_bus_error*) {
  return sd_bus_message_append(reply, "b", 0);
}

int GetOne(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
           sd_bus_error*) {
  return sd_bus_message_append(reply, "d", 1.0);
}

int GetIdentity(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
  return sd_bus_message_append(reply, "s", kMprisIdentity);
}

int GetDesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
  return sd_bus_message_append(reply, "s", LoadMprisSnapshot().desktop_entry.c_str());
}

int GetSchemes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "as", 3, "file", "http", "https");
}

int GetMimeTypes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  return sd_bus_message_append(reply, "as", 1, "audio/mpeg");
}

// ---- Player interface -----------------------------------------------------

int PlayNext(sd_bus_message* m, sd_bus_error* error) {
  const MprisRules rules = CurrentMprisRules();
  if (!MprisMayPlayNext(rules))
    return Refuse(error, kBusyError, rules.entries > 0 || rules.busy ? kBusyText : kEmptyText);
  Post(WM_MPRIS_COMMAND, kPlayNextItem);
  return sd_bus_reply_method_return(m, "");
}

int Stop(sd_bus_message* m) {
  // Stop is never refused: the popup menu never disables it.
  Post(WM_MPRIS_COMMAND, kStopItem);
  return sd_bus_reply_method_return(m, "");
}

int Next(sd_bus_message* m, void*, sd_bus_error* error) {
  return PlayNext(m, error);
}

int Play(sd_bus_message* m, void*, sd_bus_error* error) {
  // Playing already: nothing to do, as the interface asks.
  if (LoadMprisSnapshot().playing) return sd_bus_reply_method_return(m, "");
  return PlayNext(m, error);
}

int StopMethod(sd_bus_message* m, void*, sd_bus_error*) {
  return Stop(m);
}

int PlayPause(sd_bus_message* m, void*, sd_bus_error* error) {
  if (LoadMprisSnapshot().playing) return Stop(m);
  return PlayNext(m, error);
}

int Unsupported(sd_bus_message*, void*, sd_bus_error* error) {
  return Refuse(error, kNotSupportedError, "Lirvan cannot do this");
}

int OpenUri(sd_bus_message* m, void*, sd_bus_error* error) {
  const char* uri = nullptr;
  const int r = sd_bus_message_read(m, "s", &uri);
  if (r < 0) return r;
  const std::string text = MprisPlayTextOfUri(uri != nullptr ? uri : "");
  if (text.empty()) return Refuse(error, kInvalidArgsError, "Not a file, http or https address");
  if (text.size() >= kPathSize) return Refuse(error, kInvalidArgsError, "The path is too long");
  if (!IsStreamAddress(text.c_str()) && !Exists(text.c_str()))
    return Refuse(error, kFileNotFoundError, "No such file");
  if (!MprisMayOpen(CurrentMprisRules())) return Refuse(error, kBusyError, kBusyText);
  PutMprisOpenText(text);
  Post(WM_MPRIS_OPEN);
  return sd_bus_reply_method_return(m, "");
}

int GetStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  return sd_bus_message_append(reply, "s", LoadMprisSnapshot().playing ? "Playing" : "Stopped");
}

int GetMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
  const MprisSnapshot s = LoadMprisSnapshot();
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  if (!s.playing) {
    r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", kNoTrack);
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
  }
  const std::string track = kTrackPrefix + std::to_string(s.track);
  r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", track.c_str());
  if (r >= 0) r = sd_bus_message_append(reply, "{sv}", "xesam:title", "s", s.title.c_str());
  if (r >= 0 && !s.artist.empty())
    r = sd_bus_message_append(reply, "{sv}", "xesam:artist", "as", 1, s.artist.c_str());
  if (r >= 0 && !s.url.empty())
    r = sd_bus_message_append(reply, "{sv}", "xesam:url", "s", s.url.c_str());
  if (r >= 0 && s.length_us >= 0)
    r = sd_bus_message_append(reply, "{sv}", "mpris:length", "x", s.length_us);
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

int GetPosition(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
  const MprisSnapshot s = LoadMprisSnapshot();
  int64_t us = 0;
  if (s.playing && !s.stream) us = int64_t{g_app.elapsed_seconds.load()} * 1000000;
  return sd_bus_message_append(reply, "x", us);
}

// PlayPause stops what plays, and Play leaves it playing: both work while a
// song plays, whatever the rules say about the next one.
bool MayPlay(const MprisSnapshot& s) {
  return s.playing || MprisMayPlayNext(CurrentMprisRules());
}

int GetMayPlay(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "b", MayPlay(LoadMprisSnapshot()) ? 1 : 0);
}

int GetMayPlayNext(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
  return sd_bus_message_append(reply, "b", MprisMayPlayNext(CurrentMprisRules()) ? 1 : 0);
}

constexpr uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;
constexpr uint64_t kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
constexpr uint64_t kAnyone = SD_BUS_VTABLE_UNPRIVILEGED;

const sd_bus_vtable kRootVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Raise", "", "", Raise, kAnyone),
    SD_BUS_METHOD("Quit", "", "", Quit, kAnyone),
    SD_BUS_PROPERTY("CanQuit", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("CanRaise", "b", GetTrue, 0, kConst),
    SD_BUS_PROPERTY("HasTrackList", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("Identity", "s", GetIdentity, 0, kConst),
    SD_BUS_PROPERTY("DesktopEntry", "s", GetDesktopEntry, 0, kEmits),
    SD_BUS_PROPERTY("SupportedUriSchemes", "as", GetSchemes, 0, kConst),
    SD_BUS_PROPERTY("SupportedMimeTypes", "as", GetMimeTypes, 0, kConst),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kPlayerVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Next", "", "", Next, kAnyone),
    SD_BUS_METHOD("Previous", "", "", Unsupported, kAnyone),
    SD_BUS_METHOD("Pause", "", "", StopMethod, kAnyone),
    SD_BUS_METHOD("PlayPause", "", "", PlayPause, kAnyone),
    SD_BUS_METHOD("Stop", "", "", StopMethod, kAnyone),
    SD_BUS_METHOD("Play", "", "", Play, kAnyone),
    SD_BUS_METHOD("Seek", "x", "", Unsupported, kAnyone),
    SD_BUS_METHOD("SetPosition", "ox", "", Unsupported, kAnyone),
    SD_BUS_METHOD("OpenUri", "s", "", OpenUri, kAnyone),
    SD_BUS_SIGNAL("Seeked", "x", 0),
    SD_BUS_PROPERTY("PlaybackStatus", "s", GetStatus, 0, kEmits),
    SD_BUS_PROPERTY("Rate", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("Metadata", "a{sv}", GetMetadata, 0, kEmits),
    SD_BUS_PROPERTY("Volume", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("Position", "x", GetPosition, 0, 0),
    SD_BUS_PROPERTY("MinimumRate", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("MaximumRate", "d", GetOne, 0, kConst),
    SD_BUS_PROPERTY("CanGoNext", "b", GetMayPlayNext, 0, kEmits),
    SD_BUS_PROPERTY("CanGoPrevious", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("CanPlay", "b", GetMayPlay, 0, kEmits),
    SD_BUS_PROPERTY("CanPause", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("CanSeek", "b", GetFalse, 0, kConst),
    SD_BUS_PROPERTY("CanControl", "b", GetTrue, 0, kConst),
    SD_BUS_VTABLE_END,
};

// What was last told to the bus, to tell only what changed.
struct Told {
  MprisSnapshot snap;
  bool may_play_next = false;
  bool may_play = false;
};

Told Now() {
  Told now{LoadMprisSnapshot(), MprisMayPlayNext(CurrentMprisRules()), false};
  now.may_play = now.snap.playing || now.may_play_next;
  return now;
}

int TellChanges(sd_bus* bus, Told& told) {
  const Told now = Now();
  const MprisSnapshot& a = told.snap;
  const MprisSnapshot& b = now.snap;
  std::vector<char*> names;
  static char kStatus[] = "PlaybackStatus";
  static char kMetadata[] = "Metadata";
  static char kCanGoNext[] = "CanGoNext";
  static char kCanPlay[] = "CanPlay";
  if (a.playing != b.playing) names.push_back(kStatus);
  if (a.playing != b.playing || a.track != b.track || a.title != b.title || a.artist != b.artist ||
      a.url != b.url || a.length_us != b.length_us)
    names.push_back(kMetadata);
  if (told.may_play_next != now.may_play_next) names.push_back(kCanGoNext);
  if (told.may_play != now.may_play) names.push_back(kCanPlay);
  int r = 0;
  if (!names.empty()) {
    names.push_back(nullptr);
    r = sd_bus_emit_properties_changed_strv(bus, kObjectPath, kPlayerInterface, names.data());
  }
  if (r >= 0 && a.desktop_entry != b.desktop_entry)
    r = sd_bus_emit_properties_changed(bus, kObjectPath, kRootInterface, "DesktopEntry", nullptr);
  told = now;
  return r;
}

bool Publish(sd_bus* bus, unsigned long pid) {
  if (sd_bus_add_object_vtable(bus, nullptr, kObjectPath, kRootInterface, kRootVtable, nullptr) <
          0 ||
      sd_bus_add_object_vtable(bus, nullptr, kObjectPath, kPlayerInterface, kPlayerVtable,
                               nullptr) < 0)
    return false;
  if (sd_bus_request_name(bus, kMprisBusName, 0) >= 0) return true;
  // Another player of this name runs on the bus (a second desktop login):
  // the interface's way is a name of our own beside it.
  const std::string instance = std::string(kMprisBusName) + ".instance" + std::to_string(pid);
  return sd_bus_request_name(bus, instance.c_str(), 0) >= 0;
}

void RunBus(unsigned long pid) {
  sd_bus* bus = nullptr;
  // No session bus: nothing to publish on, and nothing to say about it.
  if (sd_bus_open_user(&bus) < 0) return;
  // A bus that stopped answering must not keep the program's exit waiting
  // for the name request.
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
  if (Publish(bus, pid)) {
    Told told = Now();
    while (!g_stop.load()) {
      int r = 0;
      while ((r = sd_bus_process(bus, nullptr)) > 0 && !g_stop.load()) {
      }
      // The bus went away: the program goes on without it.
      if (r < 0 || TellChanges(bus, told) < 0) break;
      if (sd_bus_wait(bus, kWaitUsec) < 0) break;
    }
  }
  // Not flushed: a hung bus would hold the exit. The bus drops our name
  // with the connection.
  sd_bus_close_unref(bus);
}

}  // namespace

void StartMprisBus(HWND requests, unsigned long pid) {
  StopMprisBus();
  g_requests = requests;
  g_stop = false;
  try {
    Thread() = std::thread(RunBus, pid);
  } catch (const std::system_error&) {
    // No thread, no media controls; the program plays on without them.
  }
}

void StopMprisBus() {
  g_stop = true;
  std::thread& thread = Thread();
  if (thread.joinable()) thread.join();
}
