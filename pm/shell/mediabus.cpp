// The media player on the session bus, through sd-bus on a thread of its
// own. Property reads come from the last state the program handed over;
// methods are posted to the program's window and never wait for it, so a
// program held up elsewhere never holds the bus, and withdrawing (which
// joins the thread) cannot deadlock with it.
#include "pm/mediabus.h"

#include <sys/stat.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Publishes an MPRIS player for a program and turns bus calls into window messages. PmMediaPublish
// copies the caller's names, resets the shared state and starts RunBus, which registers both
// vtables, claims a bus name and then alternates between handling calls and TellChanges.
// PmMediaUpdate overwrites the shared State under Lock(), and the bus thread finds the difference
// by comparing it with its last Told. An address from OpenUri waits in OpenSlot() for
// PmMediaTakeOpenText. Publishing and withdrawing use the thread holder without a lock, so these
// two calls must not overlap.
constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kRootInterface[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kNoTrack[] = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
constexpr char kNotSupportedError[] = "org.freedesktop.DBus.Error.NotSupported";
constexpr char kInvalidArgsError[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kFileNotFoundError[] = "org.freedesktop.DBus.Error.FileNotFound";
// How long the thread sleeps between looks at the state when the bus is
// quiet; also the longest a withdrawal waits for it to end.
constexpr uint64_t kWaitUsec = 50000;
constexpr uint64_t kCallTimeoutUsec = 2000000;

struct Names {
  std::string name, identity, busy_error, busy_text, empty_text, unsupported_text, track_prefix;
  std::vector<std::string> schemes, mime_types;
  // Counts the terminating NUL: OpenUri refuses a text of max_path bytes or more, so with 260 the
  // longest accepted has 259.
  size_t max_path = 0;
};

struct State {
  bool playing = false;
  uint32_t track = 0;
  std::string title, artist, url, desktop_entry;
  // Negative means unknown; GetMetadata then leaves mpris:length out.
  int64_t length_us = -1;
  int64_t position_us = 0;
  bool may_play_next = false;
  // Only picks the text of a refusal in PlayNext; whether playing is allowed hangs on
  // may_play_next.
  bool nothing_to_play = true;
  bool may_open = true;
};

// Set before the thread starts and cleared after it ends: read-only while
// it runs.
Names g_names;
HWND g_requests = NULLHANDLE;
// Borrowed from the caller of PmMediaPublish and read by the bus thread, so it must stay valid
// until the withdrawal.
const std::atomic<int32_t>* g_busy = nullptr;
std::atomic<bool> g_stop{false};

// Guards both Shared() and OpenSlot(). It is held just for copying or swapping, never across an
// sd-bus call or a post.
std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}
State& Shared() {
  static State state;
  return state;
}
// Holds one address at most: a second OpenUri before the program fetches the first replaces it.
std::string& OpenSlot() {
  static std::string slot;
  return slot;
}

// Returns a copy, so a handler decides and answers from one consistent state while the program is
// free to update the shared one.
State Load() {
  std::lock_guard<std::mutex> hold(Lock());
  return Shared();
}

// Exactly 1 counts as busy; any other value, or no counter at all, does not. It is read live
// rather than from State, so it can change without a PmMediaUpdate.
bool Busy() {
  return g_busy != nullptr && g_busy->load() == 1;
}

// Ended at the latest when the statics go, so that a program ending some
// other way than through a withdrawal never leaves a running thread.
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

bool Post(ULONG request) {
  return WinPostMsg(g_requests, WM_MEDIAREQUEST, MPFROMLONG(request), MPVOID) != FALSE;
}

// sd_bus_error_set copies the text and returns a negative errno, and returning that from a handler
// makes sd-bus send the error as the reply.
int Refuse(sd_bus_error* error, const char* name, const std::string& text) {
  return sd_bus_error_set(error, name, text.c_str());
}

// An empty list still opens and closes the container, which gives a valid empty array. After a
// failed append the container is left open, as the whole reply is dropped on a negative result.
int AppendList(sd_bus_message* reply, const std::vector<std::string>& list) {
  int r = sd_bus_message_open_container(reply, 'a', "s");
  for (size_t i = 0; r >= 0 && i < list.size(); ++i)
    r = sd_bus_message_append(reply, "s", list[i].c_str());
  if (r < 0) return r;
  return sd_bus_message_close_container(reply);
}

// ---- Root interface -------------------------------------------------------

int Raise(sd_bus_message* m, void*, sd_bus_error*) {
  Post(MEDIA_RAISE);
  return sd_bus_reply_method_return(m, "");
}

int Quit(sd_bus_message* m, void*, sd_bus_error*) {
  Post(MEDIA_QUIT);
  return sd_bus_reply_method_return(m, "");
}

// The "b" type takes an int in sd-bus's variadic calls, hence 1 and not true.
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
  return sd_bus_message_append(reply, "s", g_names.identity.c_str());
}

int GetDesktopEntry(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
  // The temporary State lives until the end of the full expression, so the pointer is valid while
  // sd-bus copies the string.
  return sd_bus_message_append(reply, "s", Load().desktop_entry.c_str());
}

int GetSchemes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return AppendList(reply, g_names.schemes);
}

int GetMimeTypes(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                 sd_bus_error*) {
  return AppendList(reply, g_names.mime_types);
}

// ---- Player interface -----------------------------------------------------

bool MayPlayNext(const State& s) {
  return !Busy() && s.may_play_next;
}

// PlayPause stops what plays, and Play leaves it playing: both work while a
// song plays, whatever is said about the next one.
bool MayPlay(const State& s) {
  return s.playing || MayPlayNext(s);
}

// Takes the caller's snapshot, so that Play and PlayPause judge "playing" and "may play next" from
// the same state. Both refusals carry the same error name; only the text tells an empty list from
// a busy program.
int PlayNext(sd_bus_message* m, const State& s, sd_bus_error* error) {
  if (!MayPlayNext(s)) {
    const bool empty = s.nothing_to_play && !Busy();
    return Refuse(error, g_names.busy_error.c_str(),
                  empty ? g_names.empty_text : g_names.busy_text);
  }
  Post(MEDIA_PLAYNEXT);
  return sd_bus_reply_method_return(m, "");
}

int Stop(sd_bus_message* m) {
  Post(MEDIA_STOP);
  return sd_bus_reply_method_return(m, "");
}

// Unlike Play, it asks for the next song even while one is playing.
int Next(sd_bus_message* m, void*, sd_bus_error* error) {
  return PlayNext(m, Load(), error);
}

int Play(sd_bus_message* m, void*, sd_bus_error* error) {
  const State s = Load();
  // Playing already: nothing to do, as the interface asks.
  if (s.playing) return sd_bus_reply_method_return(m, "");
  return PlayNext(m, s, error);
}

int StopMethod(sd_bus_message* m, void*, sd_bus_error*) {
  return Stop(m);
}

int PlayPause(sd_bus_message* m, void*, sd_bus_error* error) {
  const State s = Load();
  if (s.playing) return Stop(m);
  return PlayNext(m, s, error);
}

int Unsupported(sd_bus_message*, void*, sd_bus_error* error) {
  return Refuse(error, kNotSupportedError, g_names.unsupported_text);
}

// Only `text` is lowered, so `prefix` must be given in lower case. The cast matters because
// tolower is undefined for negative values, which bytes above 0x7f are where char is signed.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  for (size_t i = 0; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string TextOfUri(const std::string& uri);

// Checks run from the address itself to the program's state, so a bad address is reported as such
// even while the program is busy. Web addresses skip the stat, since only a decoded file path
// begins with a slash.
int OpenUri(sd_bus_message* m, void*, sd_bus_error* error) {
  const char* uri = nullptr;
  const int r = sd_bus_message_read(m, "s", &uri);
  if (r < 0) return r;
  const std::string text = TextOfUri(uri != nullptr ? uri : "");
  if (text.empty()) return Refuse(error, kInvalidArgsError, "Not a file, http or https address");
  if (text.size() >= g_names.max_path)
    return Refuse(error, kInvalidArgsError, "The path is too long");
  struct stat st {};
  if (text[0] == '/' && stat(text.c_str(), &st) != 0)
    return Refuse(error, kFileNotFoundError, "No such file");
  if (Busy() || !Load().may_open)
    return Refuse(error, g_names.busy_error.c_str(), g_names.busy_text);
  {
    // The text must be in the slot before the message is posted, or the window could fetch an
    // empty one. The inner block ends the lock before the post.
    std::lock_guard<std::mutex> hold(Lock());
    OpenSlot() = text;
  }
  Post(MEDIA_OPEN);
  return sd_bus_reply_method_return(m, "");
}

int GetStatus(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
              sd_bus_error*) {
  return sd_bus_message_append(reply, "s", Load().playing ? "Playing" : "Stopped");
}

int GetMetadata(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                sd_bus_error*) {
  const State s = Load();
  int r = sd_bus_message_open_container(reply, 'a', "{sv}");
  if (r < 0) return r;
  // A stopped player reports only the NoTrack id, whatever title or artist the last update left in
  // the state.
  if (!s.playing) {
    r = sd_bus_message_append(reply, "{sv}", "mpris:trackid", "o", kNoTrack);
    if (r < 0) return r;
    return sd_bus_message_close_container(reply);
  }
  // With the prefix "/org/foo/Track/" and track 7 the id is "/org/foo/Track/7". It is sent as type
  // "o", so the result must be a valid D-Bus object path.
  const std::string track = g_names.track_prefix + std::to_string(s.track);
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
  return sd_bus_message_append(reply, "x", Load().position_us);
}

int GetMayPlay(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
               sd_bus_error*) {
  return sd_bus_message_append(reply, "b", MayPlay(Load()) ? 1 : 0);
}

int GetMayPlayNext(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                   sd_bus_error*) {
  return sd_bus_message_append(reply, "b", MayPlayNext(Load()) ? 1 : 0);
}

// These flags tell clients what they may cache: a constant property never changes while published,
// an emitting one is announced through PropertiesChanged.
constexpr uint64_t kConst = SD_BUS_VTABLE_PROPERTY_CONST;
constexpr uint64_t kEmits = SD_BUS_VTABLE_PROPERTY_EMITS_CHANGE;
// Without this flag sd-bus checks the caller's privileges before it runs a method.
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

// Pause is handled as a stop, which is why CanPause is false. Each property named in TellChanges
// must carry kEmits here, since sd-bus refuses to announce one without it, and that failure ends
// the loop in RunBus. Position has no flag because it moves all the time; clients ask for it.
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
  State state;
  // Kept beside the state because both answers also depend on Busy(), which may flip while the
  // state stays the same.
  bool may_play_next = false;
  bool may_play = false;
};

Told Now() {
  Told now{Load(), false, false};
  now.may_play_next = MayPlayNext(now.state);
  // Built from the value above rather than through MayPlay, so that both answers rest on a single
  // reading of Busy().
  now.may_play = now.state.playing || now.may_play_next;
  return now;
}

// sd-bus takes the names as char**.
char kStatus[] = "PlaybackStatus";
char kMetadata[] = "Metadata";
char kCanGoNext[] = "CanGoNext";
char kCanPlay[] = "CanPlay";

// Sends the names of what differs between `told` and now; sd-bus fetches the values through the
// getters. These load the state again, so a signal may carry something newer than `now`, and the
// next round then announces it once more.
int TellChanges(sd_bus* bus, Told& told) {
  const Told now = Now();
  const State& a = told.state;
  const State& b = now.state;
  std::vector<char*> names;
  if (a.playing != b.playing) names.push_back(kStatus);
  // Starting or stopping changes the metadata even for the same track, as GetMetadata switches
  // between the song and NoTrack. The position is left out, or every round during a song would
  // send a signal.
  if (a.playing != b.playing || a.track != b.track || a.title != b.title || a.artist != b.artist ||
      a.url != b.url || a.length_us != b.length_us)
    names.push_back(kMetadata);
  if (told.may_play_next != now.may_play_next) names.push_back(kCanGoNext);
  if (told.may_play != now.may_play) names.push_back(kCanPlay);
  int r = 0;
  if (!names.empty()) {
    // The list ends at a null pointer, as sd-bus expects of a string vector.
    names.push_back(nullptr);
    r = sd_bus_emit_properties_changed_strv(bus, kObjectPath, kPlayerInterface, names.data());
  }
  if (r >= 0 && a.desktop_entry != b.desktop_entry)
    r = sd_bus_emit_properties_changed(bus, kObjectPath, kRootInterface, "DesktopEntry", nullptr);
  // `a` refers into `told`, so this must come after the last comparison.
  told = now;
  return r;
}

// The objects are registered before the name is requested, so a client that sees the name appear
// finds them in place. With the name "foo" and pid 42 it asks for org.mpris.MediaPlayer2.foo, then
// for org.mpris.MediaPlayer2.foo.instance42.
bool Publish(sd_bus* bus, unsigned long pid) {
  if (sd_bus_add_object_vtable(bus, nullptr, kObjectPath, kRootInterface, kRootVtable, nullptr) <
          0 ||
      sd_bus_add_object_vtable(bus, nullptr, kObjectPath, kPlayerInterface, kPlayerVtable,
                               nullptr) < 0)
    return false;
  const std::string name = std::string(kRootInterface) + "." + g_names.name;
  // Flags of 0 neither queue for the name nor replace its owner, so a taken name fails here at
  // once.
  if (sd_bus_request_name(bus, name.c_str(), 0) >= 0) return true;
  // Another player of this name runs on the bus (a second desktop login):
  // the interface's way is a name of our own beside it.
  const std::string instance = name + ".instance" + std::to_string(pid);
  return sd_bus_request_name(bus, instance.c_str(), 0) >= 0;
}

// The connection is opened, used and closed on this thread alone, because an sd-bus connection
// must not be shared between threads.
void RunBus(unsigned long pid) {
  sd_bus* bus = nullptr;
  // No session bus: nothing to publish on, and nothing to say about it.
  if (sd_bus_open_user(&bus) < 0) return;
  // A bus that stopped answering must not keep the program's exit waiting
  // for the name request.
  sd_bus_set_method_call_timeout(bus, kCallTimeoutUsec);
  if (Publish(bus, pid)) {
    Told told = Now();
    // Nothing wakes the thread on an update or a stop; both are noticed after sd_bus_wait returns,
    // within about 50 ms on a quiet bus.
    while (!g_stop.load()) {
      int r = 0;
      // A positive result means something was handled and more may be queued, so this drains the
      // queue before waiting. Looking at g_stop each time keeps a stream of calls from delaying
      // the end.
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX to bytes. A NUL would end the path early and name another file.
bool PercentDecode(const std::string& in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      out += in[i];
      continue;
    }
    const int hi = i + 1 < in.size() ? HexValue(in[i + 1]) : -1;
    const int lo = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
    if (hi < 0 || lo < 0) return false;
    const char byte = static_cast<char>(hi * 16 + lo);
    if (byte == '\0') return false;
    out += byte;
    // The loop's own step passes the third character of the escape.
    i += 2;
  }
  return true;
}

// The cast keeps UTF-8 bytes from 0x80 up out of the range; as negative chars they would compare
// below 0x20.
bool HasControlChar(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string TextOfUri(const std::string& uri) {
  if (HasControlChar(uri)) return {};
  if (StartsWithNoCase(uri, "http://") || StartsWithNoCase(uri, "https://")) {
    // An address with nothing after the scheme names no station.
    const size_t host = uri.find("//") + 2;
    return host < uri.size() ? uri : std::string();
  }
  if (!StartsWithNoCase(uri, "file:")) return {};
  std::string rest = uri.substr(5);
  // The short form "file:/path" has no host part and goes straight to the checks below.
  if (rest.rfind("//", 0) == 0) {
    // file://HOST/path: only this machine's files can be played.
    const size_t slash = rest.find('/', 2);
    if (slash == std::string::npos) return {};
    const std::string host = rest.substr(2, slash - 2);
    // The length test turns the prefix match into a full one, so "localhost.example" is refused.
    if (!host.empty() && !(host.size() == 9 && StartsWithNoCase(host, "localhost"))) return {};
    rest = rest.substr(slash);
  }
  if (rest.empty() || rest[0] != '/') return {};
  // A query or fragment is no part of a file's name.
  if (rest.find_first_of("?#") != std::string::npos) return {};
  std::string path;
  // Decoding comes last, so an escaped "%3F" or "%23" can be part of a file name, while a bare ?
  // or # was refused above.
  if (!PercentDecode(rest, path)) return {};
  return path;
}

std::string Text(PCSZ text) {
  return text != nullptr ? text : "";
}

// The array ends at a null pointer; a null array gives an empty list.
std::vector<std::string> List(const PCSZ* list) {
  std::vector<std::string> out;
  for (; list != nullptr && *list != nullptr; ++list) out.emplace_back(*list);
  return out;
}

// Returns the full length without the NUL, even when the copy was cut: ten bytes into a buffer of
// 8 copy seven and a NUL, and return 10. A result of cb or more therefore means the text was
// truncated. A null buffer only asks for the length.
ULONG CopyOut(const std::string& text, PSZ out, ULONG cb) {
  if (out != nullptr && cb > 0) {
    const size_t n = text.size() < cb - 1 ? text.size() : cb - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<ULONG>(text.size());
}

}  // namespace

BOOL PmMediaPublish(const PMMEDIANAMES* pNames, HWND hwndRequests, ULONG pid,
                    const std::atomic<int32_t>* pBusy) {
  // Comes before the argument checks, so a refused call also ends the earlier publication. The old
  // thread must be gone before the globals it reads are replaced, and assigning to a std::thread
  // that is still joinable would terminate the program.
  PmMediaWithdraw();
  if (pNames == nullptr || pNames->pszName == nullptr || pNames->pszName[0] == '\0' ||
      hwndRequests == NULLHANDLE)
    return FALSE;
  Names n;
  n.name = pNames->pszName;
  n.identity = Text(pNames->pszIdentity);
  n.busy_error = std::string(kRootInterface) + "." + n.name + ".Error.Busy";
  n.busy_text = Text(pNames->pszBusyText);
  n.empty_text = Text(pNames->pszEmptyText);
  n.unsupported_text = Text(pNames->pszUnsupportedText);
  // The name becomes part of an object path, where D-Bus allows only letters, digits and
  // underscores between the slashes.
  n.track_prefix = "/org/" + n.name + "/Track/";
  n.schemes = List(pNames->apszUriSchemes);
  n.mime_types = List(pNames->apszMimeTypes);
  n.max_path = pNames->cchMaxPath;
  g_names = std::move(n);
  g_requests = hwndRequests;
  g_busy = pBusy;
  {
    std::lock_guard<std::mutex> hold(Lock());
    // Nothing from an earlier publication carries over; until the first PmMediaUpdate the player
    // is stopped, with nothing to play.
    Shared() = State{};
    Shared().desktop_entry = Text(pNames->pszDesktopEntry);
    OpenSlot().clear();
  }
  // Must precede the thread's start, since the withdrawal above left it true and RunBus would
  // leave its loop at once.
  g_stop = false;
  try {
    Thread() = std::thread(RunBus, static_cast<unsigned long>(pid));
  } catch (const std::system_error&) {
    // No thread, no media controls; the program goes on without them.
    return FALSE;
  }
  // Says only that the thread runs; a missing bus or a refused name shows up later, on that
  // thread, and is not reported.
  return TRUE;
}

// All fields change under one lock, so no reader sees the title of one song with the length of
// another. Null strings become empty, except the desktop entry, where null keeps the earlier
// value.
BOOL PmMediaUpdate(const PMMEDIASTATE* p) {
  if (p == nullptr) return FALSE;
  std::lock_guard<std::mutex> hold(Lock());
  State& s = Shared();
  s.playing = p->fPlaying != FALSE;
  s.track = p->ulTrack;
  s.title = Text(p->pszTitle);
  s.artist = Text(p->pszArtist);
  s.url = Text(p->pszUrl);
  s.length_us = p->llLengthUs;
  s.position_us = p->llPositionUs;
  s.may_play_next = p->fMayPlayNext != FALSE;
  s.nothing_to_play = p->fNothingToPlay != FALSE;
  s.may_open = p->fMayOpen != FALSE;
  if (p->pszDesktopEntry != nullptr) s.desktop_entry = p->pszDesktopEntry;
  return TRUE;
}

// Returns once the bus thread has ended. With nothing published, or on a second call, there is no
// joinable thread and it returns at once. It must not be called on the bus thread, which would
// then join itself.
void PmMediaWithdraw() {
  g_stop = true;
  std::thread& thread = Thread();
  if (thread.joinable()) thread.join();
}

// Takes the text out of the slot, so a second call returns 0 until another OpenUri arrives. The
// slot is emptied even if the buffer is too small; one of cchMaxPath bytes always suffices, given
// OpenUri's length check.
ULONG PmMediaTakeOpenText(PSZ pszText, ULONG cb) {
  std::string text;
  {
    std::lock_guard<std::mutex> hold(Lock());
    text.swap(OpenSlot());
  }
  return CopyOut(text, pszText, cb);
}

// Gives the program the same reading of an address that OpenUri uses, without the length,
// existence and busy checks. A result of 0 means the address was not accepted.
ULONG PmMediaTextOfUri(PCSZ pszUri, PSZ pszText, ULONG cb) {
  return CopyOut(TextOfUri(Text(pszUri)), pszText, cb);
}
