// Desktop objects. Registered objects live in an INI file of ours under
// $XDG_DATA_HOME/pm, one section per handle; paths get handles of this
// process only.
#include "shell/objects.h"

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>

#include "dos/path.h"
#include "pm/clock.h"
#include "pm/win.h"
#include "shell/desktop_file.h"
#include "shell/fsutil.h"
#include "shell/ini_file.h"
#include "shell/setup.h"
#include "shell/spawn.h"
#include "shell/xdg.h"

namespace pm::shell {
namespace {

// Handles tell their kind by value alone: registry objects lie from 0x10000 up to but not
// including 0x80000000, and path handles lie above 0x80000000. load() and path_of() each refuse
// the other's range, and kPathBase itself belongs to neither.
constexpr HOBJECT kFirstObject = 0x10000;
constexpr HOBJECT kPathBase = 0x80000000;
constexpr std::string_view kSectionPrefix = "object ";
constexpr std::string_view kSetupPrefix = "setup:";
constexpr std::string_view kFilePrefix = "file:";
constexpr char kDesktop[] = "<WP_DESKTOP>";
constexpr char kNowhere[] = "<WP_NOWHERE>";

// ---- Path handles -----------------------------------------------------------

struct PathTable {
  std::mutex mu;
  // Entries are only appended, because a handle is a position in this list: the first path gets
  // 0x80000001, the second 0x80000002. Removing or reordering one would make handles already given
  // out name other paths.
  std::vector<std::string> paths;
  std::map<std::string, HOBJECT> by_path;
};

PathTable& paths() {
  static PathTable t;
  return t;
}

// Asking again for the same string returns the same handle. The comparison is on text, so two
// spellings of one directory get two handles.
HOBJECT path_handle(const std::string& native) {
  PathTable& t = paths();
  std::lock_guard lk(t.mu);
  auto it = t.by_path.find(native);
  if (it != t.by_path.end()) return it->second;
  t.paths.push_back(native);
  HOBJECT h = kPathBase + static_cast<HOBJECT>(t.paths.size());
  t.by_path.emplace(native, h);
  return h;
}

// Returns a copy, so the caller can use the path after the lock is released while other threads
// add entries. A handle of a registry object, or one past the end of the list, gives nullopt,
// which callers use to tell the two kinds apart.
std::optional<std::string> path_of(HOBJECT h) {
  if (h <= kPathBase) return std::nullopt;
  PathTable& t = paths();
  std::lock_guard lk(t.mu);
  size_t i = h - kPathBase - 1;
  if (i >= t.paths.size()) return std::nullopt;
  return t.paths[i];
}

bool exists(const std::string& native) {
  struct stat st {};
  // stat fails on a symbolic link whose target is gone; the lstat lets such a link still count as
  // existing.
  return ::stat(native.c_str(), &st) == 0 || ::lstat(native.c_str(), &st) == 0;
}

bool is_dir(const std::string& native) {
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_object_id(std::string_view s) {
  return s.size() > 2 && s.front() == '<' && s.back() == '>';
}

// ---- Registry records -------------------------------------------------------

struct Object {
  HOBJECT handle = 0;
  std::string cls, title, location;
  std::vector<SetupPair> setup;
  std::string folder;              // a folder object's directory, when it has one
  std::vector<std::string> files;  // desktop entries written for it

  // A missing key and an empty value look the same to callers, who test the result with empty().
  std::string get(std::string_view key) const {
    const std::string* v = setup_value(setup, key);
    return v != nullptr ? *v : std::string();
  }
  bool is_program() const { return equals_ignore_case(cls, "WPProgram"); }
  bool is_folder() const { return equals_ignore_case(cls, "WPFolder"); }
};

std::string section_name(HOBJECT h) {
  return std::string(kSectionPrefix) + std::to_string(h);
}

// Rebuilds an object from its section. Sections that are not objects, such as "registry", give
// nullopt, as do a number that does not parse or is out of range and a record with no class, so
// callers can scan the whole file and skip what does not load.
std::optional<Object> load(const ini::Section& s) {
  if (s.name.rfind(kSectionPrefix, 0) != 0) return std::nullopt;
  Object o;
  try {
    o.handle = static_cast<HOBJECT>(std::stoul(s.name.substr(kSectionPrefix.size())));
  } catch (...) {
    return std::nullopt;
  }
  if (o.handle < kFirstObject || o.handle >= kPathBase) return std::nullopt;
  for (const ini::Entry& e : s.entries) {
    if (e.key == "class")
      o.cls = e.value;
    else if (e.key == "title")
      o.title = e.value;
    else if (e.key == "location")
      o.location = e.value;
    else if (e.key == "folder")
      o.folder = e.value;
    else if (e.key.rfind(kSetupPrefix, 0) == 0)
      o.setup.push_back({e.key.substr(kSetupPrefix.size()), e.value});
    else if (e.key.rfind(kFilePrefix, 0) == 0)
      o.files.push_back(e.value);
  }
  if (o.cls.empty()) return std::nullopt;
  return o;
}

std::optional<Object> load(const ini::Data& d, HOBJECT h) {
  const ini::Section* s = d.section(section_name(h));
  return s != nullptr ? load(*s) : std::nullopt;
}

std::optional<Object> find_by_id(const ini::Data& d, std::string_view id) {
  for (const ini::Section& s : d.sections()) {
    std::optional<Object> o = load(s);
    // An object without an OBJECTID yields an empty string here, so an empty id would match it.
    // Callers therefore search only with an id that is_object_id() accepts. The first match in
    // file order wins.
    if (o && equals_ignore_case(o->get("OBJECTID"), id)) return o;
  }
  return std::nullopt;
}

void store(ini::Data& d, const Object& o) {
  std::string app = section_name(o.handle);
  // The old section goes first because the number of entries can shrink: if an object had file:0
  // and file:1 and now has none, both keys would otherwise remain and load() would read them back.
  d.erase(app);
  d.set(app, "class", o.cls);
  d.set(app, "title", o.title);
  d.set(app, "location", o.location);
  if (!o.folder.empty()) d.set(app, "folder", o.folder);
  // The prefix keeps the caller's setup keys apart from the object's own fields: a setup key
  // "title" is stored as "setup:title" and cannot overwrite the title.
  for (const SetupPair& p : o.setup) d.set(app, std::string(kSetupPrefix) + p.key, p.value);
  for (size_t i = 0; i < o.files.size(); ++i)
    d.set(app, std::string(kFilePrefix) + std::to_string(i), o.files[i]);
}

// Takes the next free handle from a counter kept in the registry file itself, so numbering goes on
// across processes. A missing or unreadable counter starts again at kFirstObject.
HOBJECT take_handle(ini::Data& d) {
  HOBJECT next = kFirstObject;
  if (const std::string* v = d.find("registry", "next")) {
    try {
      next = static_cast<HOBJECT>(std::stoul(*v));
    } catch (...) {
    }
  }
  // A counter that was reset may point at handles still in use, so the loop below steps over every
  // number that already has a section.
  if (next < kFirstObject || next >= kPathBase) next = kFirstObject;
  while (d.section(section_name(next)) != nullptr) ++next;
  // One past the handle given is saved, so destroying the newest object does not make its number
  // the next one handed out. After 65536 is taken, the file holds 65537.
  d.set("registry", "next", std::to_string(next + 1));
  return next;
}

std::shared_ptr<IniFile> registry() {
  return IniFile::shared(object_registry_path());
}

// ---- Turning objects into things on disk ------------------------------------

bool is_volume_control(std::string_view exe) {
  // The boot drive's volume control, whatever letter the caller assumed.
  if (exe.size() != 17 || exe[1] != ':') return false;
  // The drive takes two characters and \MMOS2\AMPM.EXE fifteen, which makes the 17 tested above.
  // With slashes turned and case ignored, D:/mmos2/ampm.exe matches too.
  std::string rest(exe.substr(2));
  for (char& c : rest)
    if (c == '/') c = '\\';
  return equals_ignore_case(rest, "\\MMOS2\\AMPM.EXE");
}

// An empty path and one that cannot be converted both give an empty string, which callers read as
// "none given".
std::string native_or_empty(const std::string& dos) {
  std::string native;
  if (dos.empty() || pm::dos::to_native(dos, native) != NO_ERROR) return {};
  return native;
}

// Turns a title into a single directory name. A slash would add a path level, so a folded title
// "A/B" becomes "A_B", and "." or ".." would name the parent directory or the one above it, so
// they are replaced, as is an empty name.
std::string sanitized_name(std::string_view title) {
  std::string name = fold_title(title);
  for (char& c : name)
    if (c == '/') c = '_';
  if (name.empty() || name == "." || name == "..") name = "Folder";
  return name;
}

// The directory a location names, for folders placed in it; empty for none.
std::string location_dir(const ini::Data& d, const std::string& location) {
  if (equals_ignore_case(location, kDesktop)) return xdg::desktop_dir();
  if (equals_ignore_case(location, kNowhere)) return {};
  if (is_object_id(location)) {
    std::optional<Object> f = find_by_id(d, location);
    // A folder object may have no directory of its own, for instance one placed in <WP_NOWHERE>;
    // folders put into it then get none either.
    return f && f->is_folder() ? f->folder : std::string();
  }
  std::string native = native_or_empty(location);
  return is_dir(native) ? native : std::string();
}

// Kept apart from location_dir(), whose empty result cannot tell a bad location from a good one
// without a directory: <WP_NOWHERE> is valid here but has no directory there.
bool valid_location(const ini::Data& d, const std::string& location) {
  if (equals_ignore_case(location, kDesktop) || equals_ignore_case(location, kNowhere)) return true;
  if (is_object_id(location)) {
    std::optional<Object> f = find_by_id(d, location);
    return f && f->is_folder();
  }
  // stat fails on an empty path, so a location that does not convert is refused here as well.
  return is_dir(native_or_empty(location));
}

// Named by handle and not by title, so objects with equal titles do not collide and a new title
// rewrites the same file. Handle 65536 gives pm-object-65536.desktop.
std::string entry_name(HOBJECT h) {
  return "pm-object-" + std::to_string(h) + ".desktop";
}

// Writes what an object shows outside the registry and records it in
// o.files / o.folder. `written` collects every file created, for undoing.
bool materialize(const ini::Data& d, Object& o, std::vector<std::string>& written) {
  // The lists are rebuilt from nothing on each call; remove_stale() later compares them with the
  // earlier object to find files no longer wanted.
  o.files.clear();
  if (o.is_folder()) {
    o.folder.clear();
    std::string parent = location_dir(d, o.location);
    // Having no parent directory is not a failure: the folder object is registered with an empty
    // o.folder.
    if (parent.empty()) return true;
    std::string dir = parent + "/" + sanitized_name(o.title);
    if (!make_dirs(dir)) return false;
    o.folder = dir;
    return true;
  }
  bool visible = !equals_ignore_case(o.get("NOTVISIBLE"), "YES");
  // A hidden program, or one not on the desktop, succeeds with no files. If it had entries before,
  // remove_stale() then deletes them, since o.files is empty.
  if (!visible || !equals_ignore_case(o.location, kDesktop)) return true;

  DesktopEntry e;
  e.name = o.title;
  e.exec = program_command(o.get("EXENAME"), o.get("PARAMETERS"));
  // A program that cannot be found fails the whole create or update, so no entry is written that
  // could not start.
  if (e.exec.empty()) return false;
  e.mime_types = mime_types_for(o.get("ASSOCFILTER"), o.get("ASSOCTYPE"));
  e.takes_file = !o.get("ASSOCFILTER").empty() || !o.get("ASSOCTYPE").empty();
  e.path = native_or_empty(o.get("STARTUPDIR"));
  e.icon = native_or_empty(o.get("ICONFILE"));
  std::optional<std::string> text = desktop_entry_text(e);
  if (!text) return false;

  // No desktop, no icon on it; the menu entry is made all the same.
  std::string desktop = xdg::desktop_dir();
  std::string apps = xdg::data_home() + "/applications";
  std::vector<std::pair<std::string, mode_t>> targets;
  // The mode also marks which copy is the desktop one: 0755 is tested below to decide on the
  // chmod, so the two targets must keep different modes.
  if (is_dir(desktop)) targets.emplace_back(desktop + "/" + entry_name(o.handle), 0755);
  if (make_dirs(apps)) targets.emplace_back(apps + "/" + entry_name(o.handle), 0644);
  if (targets.empty()) return false;
  for (auto& [file, mode] : targets) {
    // Has to be asked before the write, which creates the file. Only files that were not there go
    // into `written`, so undo() does not delete an entry that an earlier version of the object
    // still owns.
    bool existed = exists(file);
    // If the second target fails, the first is already in `written` and is left for the caller to
    // undo.
    if (!atomic_write(file, *text, mode)) return false;
    // Desktops only launch entries marked executable.
    if (mode == 0755) ::chmod(file.c_str(), 0755);
    if (!existed) written.push_back(file);
    o.files.push_back(file);
  }
  return true;
}

// Deletes the entries the old object had and the new one lacks. Entries rewritten under the same
// path are in both lists and stay.
void remove_stale(const Object& old, const Object& now) {
  for (const std::string& f : old.files) {
    bool kept = false;
    for (const std::string& g : now.files) kept = kept || f == g;
    if (!kept) ::unlink(f.c_str());
  }
}

void undo(const std::vector<std::string>& written) {
  for (const std::string& f : written) ::unlink(f.c_str());
}

// A second open of a view that is already opening only shows that view on
// the desktop the programs were written for; a file manager would open a
// second window instead, so a repeat soon after is taken as done.
constexpr ULONG kReopenMs = 1500;

bool opened_just_now(const std::string& native) {
  static std::mutex m;
  static std::string last;
  static ULONG last_ms = 0;
  std::lock_guard lk(m);
  const ULONG now = pm::clock::now_ms();
  // Only the last path is remembered, so opening A, B and A again opens A twice. Each call
  // restarts the time, repeats included: calls at 0, 1000 and 2000 ms count as one opening. The
  // unsigned subtraction stays right when the counter wraps.
  const bool repeat = !last.empty() && native == last && now - last_ms < kReopenMs;
  last = native;
  last_ms = now;
  return repeat;
}

bool open_with_file_manager(const std::string& native) {
  std::string opener;
  // Checked before opened_just_now(), so a path or opener that is missing is not recorded as
  // opened.
  if (!exists(native) || !find_program("xdg-open", opener)) return false;
  if (opened_just_now(native)) return true;
  return spawn_detached({opener, native}, xdg::home());
}

bool is_folder_view(std::string_view v) {
  return equals_ignore_case(v, "DEFAULT") || equals_ignore_case(v, "ICON") ||
         equals_ignore_case(v, "TREE") || equals_ignore_case(v, "DETAILS");
}

}  // namespace

std::string object_registry_path() {
  return xdg::data_home() + "/pm/objects.ini";
}

std::vector<std::string> object_entry_files(HOBJECT hobj) {
  std::vector<std::string> files;
  registry()->read([&](const ini::Data& d) {
    if (std::optional<Object> o = load(d, hobj)) files = o->files;
  });
  return files;
}

std::vector<std::string> program_command(const std::string& exename, const std::string& params) {
  std::vector<std::string> cmd;
  if (is_volume_control(exename)) {
    cmd = mixer_command();
  } else {
    std::string native = native_or_empty(exename);
    if (native.empty() || !find_program(native, native)) return {};
    cmd.push_back(native);
  }
  // Without this, an empty mixer command would be followed by the arguments, and the first of them
  // would be run as the program.
  if (cmd.empty()) return {};
  for (std::string& a : split_arguments(params)) cmd.push_back(std::move(a));
  return cmd;
}

}  // namespace pm::shell

using namespace pm::shell;

HOBJECT WinQueryObject(PCSZ pszObjectID) {
  // An id in angle brackets is looked up in the registry and gives a handle that is kept on disk;
  // anything else is taken as a DOS path, which must exist and gets a handle of this process.
  if (pszObjectID == nullptr || pszObjectID[0] == '\0') return 0;
  std::string_view id = pszObjectID;
  if (is_object_id(id)) {
    HOBJECT h = 0;
    registry()->read([&](const ini::Data& d) {
      if (std::optional<Object> o = find_by_id(d, id)) h = o->handle;
    });
    return h;
  }
  std::string native;
  if (pm::dos::to_native(id, native) != NO_ERROR || !exists(native)) return 0;
  return path_handle(native);
}

HOBJECT WinCreateObject(PCSZ pszClassName, PCSZ pszTitle, PCSZ pszSetupString, PCSZ pszLocation,
                        ULONG ulFlags) {
  if (pszClassName == nullptr || pszLocation == nullptr) return 0;
  Object fresh;
  fresh.cls = pszClassName;
  if (!fresh.is_program() && !fresh.is_folder()) return 0;
  // Stores one spelling of the class, whatever case the caller used.
  fresh.cls = fresh.is_program() ? "WPProgram" : "WPFolder";
  fresh.title = pszTitle != nullptr ? pszTitle : "";
  fresh.location = pszLocation;
  fresh.setup = parse_setup(pszSetupString != nullptr ? pszSetupString : "");
  std::string id = fresh.get("OBJECTID");
  if (!id.empty() && !is_object_id(id)) return 0;

  HOBJECT result = 0;
  std::vector<std::string> written;
  std::optional<Object> replaced;
  Object made;
  bool committed = registry()->update(
      [&](ini::Data& d) {
        std::optional<Object> old = id.empty() ? std::nullopt : find_by_id(d, id);
        // With neither flag, an id that is already taken makes the call fail and leaves the
        // existing object as it was.
        if (old && ulFlags != CO_REPLACEIFEXISTS && ulFlags != CO_UPDATEIFEXISTS) return false;
        if (old && ulFlags == CO_UPDATEIFEXISTS) {
          // An update starts from the stored object: handle, class and location stay, and the
          // class and location passed in are not used. New setup values are laid over the old
          // ones, and an empty title keeps the old title.
          made = *old;
          for (const SetupPair& p : fresh.setup) set_setup_value(made.setup, p.key, p.value);
          if (!fresh.title.empty()) made.title = fresh.title;
        } else {
          if (!valid_location(d, fresh.location)) return false;
          made = fresh;
          // A replaced object keeps its handle, so whoever kept it still
          // reaches the object.
          made.handle = old ? old->handle : take_handle(d);
        }
        // Must come before store(), since it fills in the files and folder that store() saves.
        if (!materialize(d, made, written)) {
          undo(written);
          written.clear();
          return false;
        }
        store(d, made);
        replaced = old;
        result = made.handle;
        return true;
      },
      true);
  // The update can fail after entries were written, so they are removed here. Where the callback
  // already undid them, `written` is empty and this does nothing.
  if (!committed || result == 0) {
    undo(written);
    return 0;
  }
  // Old entries are deleted only once the new record is committed; a failed update leaves the old
  // object with its files.
  if (replaced) remove_stale(*replaced, made);
  return result;
}

namespace {

// The running view of each program object that allows only one.
struct Views {
  std::mutex mu;
  std::map<HOBJECT, PID> pids;
};
Views& views() {
  static Views v;
  return v;
}

void remember_view(HOBJECT h, PID pid) {
  std::lock_guard lk(views().mu);
  views().pids[h] = pid;
}

// True when the object's view still runs; its windows are brought forward
// when it has any on this display.
bool bring_forward_view(HOBJECT h) {
  PID pid = 0;
  {
    std::lock_guard lk(views().mu);
    auto it = views().pids.find(h);
    if (it == views().pids.end()) return false;
    // A view that has ended is forgotten, so the caller starts a new one.
    if (!still_running(it->second)) {
      views().pids.erase(it);
      return false;
    }
    // The id is copied out so that the window calls below run without holding the lock.
    pid = it->second;
  }
  HENUM e = WinBeginEnumWindows(HWND_DESKTOP);
  HWND front = NULLHANDLE;
  for (HWND w = WinGetNextWindow(e); w != NULLHANDLE && front == NULLHANDLE;
       w = WinGetNextWindow(e)) {
    PID owner = 0;
    TID tid = 0;
    if (WinQueryWindowProcess(w, &owner, &tid) && owner == pid) front = w;
  }
  WinEndEnumWindows(e);
  if (front != NULLHANDLE) WinSetActiveWindow(HWND_DESKTOP, front);
  return true;
}

}  // namespace

BOOL WinSetObjectData(HOBJECT hObject, PCSZ pszSetupString) {
  std::vector<SetupPair> pairs = parse_setup(pszSetupString != nullptr ? pszSetupString : "");
  const std::string* open = setup_value(pairs, "OPEN");
  if (std::optional<std::string> native = path_of(hObject)) {
    if (!exists(*native)) return FALSE;
    // For a path handle only OPEN has an effect; other setup pairs are accepted and not stored.
    if (open == nullptr) return TRUE;
    if (!is_folder_view(*open)) return FALSE;
    return open_with_file_manager(*native) ? TRUE : FALSE;
  }

  bool found = false;
  std::vector<std::string> written;
  std::optional<Object> before;
  Object after;
  bool committed = registry()->update([&](ini::Data& d) {
    std::optional<Object> o = load(d, hObject);
    if (!o) return false;
    found = true;
    before = o;
    after = *o;
    bool changed = false;
    for (const SetupPair& p : pairs) {
      // OPEN is an action and not a property, so it is never saved with the object.
      if (equals_ignore_case(p.key, "OPEN")) continue;
      const std::string* cur = setup_value(after.setup, p.key);
      // Equal values do not count as a change, so a call that only opens the object neither
      // rewrites its files nor stores it.
      if (cur != nullptr && *cur == p.value) continue;
      set_setup_value(after.setup, p.key, p.value);
      changed = true;
    }
    if (!changed) return false;
    if (!materialize(d, after, written)) {
      undo(written);
      written.clear();
      // Both this failure and the unchanged case leave the callback with false; clearing `found`
      // is what tells them apart below.
      found = false;
      return false;
    }
    store(d, after);
    return true;
  });
  if (!committed || !found) {
    undo(written);
    return FALSE;
  }
  remove_stale(*before, after);
  // The new setup is in place by now, so a FALSE from here on means that the open failed, not the
  // change.
  if (open == nullptr) return TRUE;

  if (after.is_folder()) {
    if (!is_folder_view(*open) || after.folder.empty()) return FALSE;
    return open_with_file_manager(after.folder) ? TRUE : FALSE;
  }
  if (!equals_ignore_case(*open, "DEFAULT")) return FALSE;
  // CCVIEW=NO: while the program started last runs, it is the one view.
  const bool one_view = equals_ignore_case(after.get("CCVIEW"), "NO");
  if (one_view && bring_forward_view(after.handle)) return TRUE;
  // Built from the merged object, so an EXENAME set in the same call is the one that runs.
  std::vector<std::string> cmd = program_command(after.get("EXENAME"), after.get("PARAMETERS"));
  std::string cwd = native_or_empty(after.get("STARTUPDIR"));
  // Never our own directory: it could keep a removable drive busy.
  if (cwd.empty() || !is_dir(cwd)) cwd = xdg::home();
  PID pid = 0;
  if (cmd.empty() || !spawn_detached(cmd, cwd, &pid)) return FALSE;
  if (one_view) remember_view(after.handle, pid);
  return TRUE;
}

BOOL WinDestroyObject(HOBJECT hObject) {
  // Path handles stand for files that the registry does not own, so they cannot be destroyed here.
  if (path_of(hObject)) return FALSE;
  std::optional<Object> gone;
  bool committed = registry()->update([&](ini::Data& d) {
    gone = load(d, hObject);
    if (!gone) return false;
    d.erase(section_name(hObject));
    return true;
  });
  if (!committed || !gone) return FALSE;
  // The copy in `gone` still lists the entry files after its section is erased. A folder's
  // directory is not among them and stays on disk with its contents.
  for (const std::string& f : gone->files) ::unlink(f.c_str());
  return TRUE;
}
