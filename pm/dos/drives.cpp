/*
 * Maps drive letters to native directories in one process-wide table of 26 slots, and remembers
 * the current drive and a current directory for each slot. The table is built on first use from
 * the environment, the user's home and the mount list. Accessors first call loaded_state and then
 * take the mutex themselves; it is not recursive, so any helper that locks must run before the
 * caller's own lock. Removable media are merged in again when a lookup by letter misses or the
 * drive map is asked for. The text parsers touch no shared state and feed the loader and the
 * rescan.
 */
#include "dos/drives.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

namespace pm::dos {

namespace {

// An empty slot means that the letter is not in use. A medium that was unmounted keeps its slot
// with present false, so its root and cwd are there again when it returns. An empty cwd stands for
// the root itself.
struct Drive {
  std::string root;
  std::string real;  // realpath of root when it differs, else empty
  bool removable = false;
  bool present = true;
  std::vector<std::string> cwd;
};

// Every field below mu is read and written with mu held. The loader sets loaded last, under the
// same lock that swaps the table in.
struct State {
  std::mutex mu;
  bool loaded = false;
  std::array<std::optional<Drive>, 26> drives;
  char current = 'C';
  // A medium keeps its letter for the life of the process, so unplugging and
  // plugging it back never moves it to another drive.
  std::map<std::string, char> media_letters;
};

State& state() {
  static State s;
  return s;
}

// Nothing is checked here: only a letter gives an index from 0 to 25. The cast is needed because
// toupper is undefined for negative char values.
int index_of(char letter) {
  return std::toupper(static_cast<unsigned char>(letter)) - 'A';
}

// The pieces of text between the separators, empty ones included.
std::vector<std::string_view> split_text(std::string_view text, char sep) {
  // "a,,b" gives three pieces, but a separator at the very end adds none: "a," gives just "a". The
  // pieces point into the caller's text, which must outlive them.
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(sep, i);
    if (j == std::string_view::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// A file that cannot be opened reads as empty text, which the parsers turn into an empty result.
// Reading to the end of the stream matters for /proc, whose files report no size.
std::string read_file(const char* path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<MountRecord> current_mounts() {
  return parse_mountinfo(read_file("/proc/self/mountinfo"));
}

// The strings in pw point into buf, so the name is copied into the result before buf goes away. An
// empty result makes media_bases return no bases, and then no medium gets a letter.
std::string user_name() {
  if (const char* u = std::getenv("USER"); u != nullptr && *u != '\0') return u;
  struct passwd pw {};
  struct passwd* res = nullptr;
  std::array<char, 4096> buf{};
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res != nullptr) {
    return res->pw_name;
  }
  return {};
}

std::vector<std::string> media_bases() {
  std::string user = user_name();
  if (user.empty()) return {};
  return {"/media/" + user, "/run/media/" + user};
}

std::vector<std::string> split_native(std::string_view rel) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < rel.size()) {
    size_t j = rel.find('/', i);
    if (j == std::string_view::npos) j = rel.size();
    // Dropping empty parts lets load pass what follows a root with its leading slash: "/a/b" gives
    // "a" and "b".
    if (j > i) out.emplace_back(rel.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The character after the prefix must be a slash or the end, so "/home/meg" is not under
// "/home/me". The root "/" needs its own case because it already ends in the slash that the test
// looks for.
bool under(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.size() >= root.size() && path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

// Gives newly mounted media a letter and marks removed ones absent. Caller holds the lock.
void apply_media(State& s, const std::vector<std::string>& media) {
  std::set<std::string> now(media.begin(), media.end());
  std::vector<std::string> fresh;
  for (const std::string& m : media) {
    // A mount that is already the root of a configured drive gets no second letter.
    bool configured = std::any_of(s.drives.begin(), s.drives.end(), [&](const auto& d) {
      return d && !d->removable && d->root == m;
    });
    if (!configured) fresh.push_back(m);
  }
  ULONG used = 0;
  for (int i = 0; i < 26; ++i) {
    if (s.drives[i]) used |= 1u << i;
  }
  s.media_letters = assign_media_letters(s.media_letters, used, fresh);
  // This walks every medium that ever got a letter since the last load, not just the mounted ones.
  // That is how a removed medium becomes absent and a returning one present, with the slot's root
  // and cwd untouched.
  for (const auto& [m, l] : s.media_letters) {
    auto& d = s.drives[index_of(l)];
    if (!d) {
      d = Drive{};
      d->root = m;
      d->removable = true;
    }
    d->present = now.count(m) != 0;
  }
}

void rescan_media() {
  // The mount table is read before the lock is taken, so other threads do not wait for it.
  auto media = removable_mounts(current_mounts(), media_bases());
  State& s = state();
  std::lock_guard lock(s.mu);
  apply_media(s, media);
}

// Empty means either that the path cannot be resolved or that it has no other name. With /home
// linked to /data/home, "/home/me" gives "/data/home/me".
std::string real_of(const std::string& root) {
  char buf[PATH_MAX];
  if (realpath(root.c_str(), buf) == nullptr) return {};
  std::string r = buf;
  return r == root ? std::string() : r;
}

std::string home_dir() {
  if (const char* h = std::getenv("HOME"); h != nullptr && *h == '/') return h;
  struct passwd pw {};
  struct passwd* res = nullptr;
  std::array<char, 4096> buf{};
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res != nullptr &&
      res->pw_dir != nullptr && res->pw_dir[0] == '/') {
    return res->pw_dir;
  }
  return {};
}

bool is_dir(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// H: and M: of a user who names no drives.
std::vector<std::pair<char, std::string>> user_drives() {
  std::vector<std::pair<char, std::string>> out;
  std::string home = home_dir();
  if (home.empty()) return out;
  home = normalize_native(home);
  // A home of "/" would only repeat C:.
  if (home == "/" || !is_dir(home)) return out;
  out.emplace_back('H', home);
  std::string config;
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c != nullptr && *c == '/') {
    config = c;
  } else {
    config = home + "/.config";
  }
  std::string music = music_dir(read_file((config + "/user-dirs.dirs").c_str()), home);
  // A music directory equal to the home would be a second letter for H:, so it gets none.
  if (!music.empty() && music != home && music != "/" && is_dir(music))
    out.emplace_back('M', music);
  return out;
}

// Builds a fresh table outside the lock, then swaps it in.
void load(State& s) {
  std::array<std::optional<Drive>, 26> drives;
  // C: is the native root in every table; parse_drive_list accepts no letter below D, so PM_DRIVES
  // cannot replace it.
  drives[index_of('C')] = Drive{"/", {}, false, true, {}};
  // PM_DRIVES, when set at all, names every drive besides C: and the media.
  const char* env = std::getenv("PM_DRIVES");
  for (auto& [letter, root] : env != nullptr ? parse_drive_list(env) : user_drives()) {
    Drive d;
    d.root = root;
    d.real = real_of(root);
    drives[index_of(letter)] = d;
  }
  auto media = removable_mounts(current_mounts(), media_bases());

  std::string cwd;
  // With a null buffer getcwd allocates the result, which must be freed. If it fails, cwd stays
  // empty, the search below is skipped and C: at its root is current.
  if (char* c = getcwd(nullptr, 0)) {
    cwd = normalize_native(c);
    std::free(c);
  }

  std::lock_guard lock(s.mu);
  s.drives = std::move(drives);
  // Old letters must go before apply_media runs: one of them may now belong to a configured drive,
  // whose present flag the media loop would overwrite.
  s.media_letters.clear();
  apply_media(s, media);
  s.current = 'C';
  // The drive whose root is the longest prefix of the working directory
  // becomes current, with the working directory as its current directory.
  std::string rel;
  size_t best = 0;
  for (int i = 0; i < 26 && !cwd.empty(); ++i) {
    const auto& d = s.drives[i];
    if (!d || !d->present) continue;
    // In /home/me/Music/x, C: matches with length 1, H: at /home/me with 8 and M: at
    // /home/me/Music with 14, so M: wins and rel is "/x". The real path counts too, since getcwd
    // reports directories with links resolved. On equal lengths the earlier letter stays.
    for (const std::string& root : {d->root, d->real}) {
      if (root.empty() || root.size() <= best || !under(cwd, root)) continue;
      best = root.size();
      s.current = static_cast<char>('A' + i);
      rel = root == "/" ? cwd : cwd.substr(root.size());
    }
  }
  if (best > 0) {
    auto& d = s.drives[index_of(s.current)];
    d->cwd = split_native(rel);
    // 3 covers "C:\", and each name adds its length plus one for a backslash or the final
    // terminator. "home" and "me" give 3 + 5 + 3 = 11, which is "C:\home\me" with its terminator.
    size_t len = 3;
    for (auto& c : d->cwd) len += c.size() + 1;
    // A working directory too deep for a DOS path starts at the root instead.
    if (len >= 260) d->cwd.clear();
  }
  s.loaded = true;
}

// The inner scope releases the lock before load, which takes the same mutex. The state comes back
// unlocked, so callers lock it again before they touch it.
State& loaded_state() {
  State& s = state();
  {
    std::lock_guard lock(s.mu);
    if (s.loaded) return s;
  }
  load(s);
  return s;
}

// The view is a copy made under the lock, so callers can use it for file-system calls afterwards.
// It is left untouched when the result is false.
bool lookup(State& s, char letter, DriveView& view) {
  std::lock_guard lock(s.mu);
  char l =
      letter == 0 ? s.current : static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (l < 'A' || l > 'Z') return false;
  const auto& d = s.drives[index_of(l)];
  if (!d || !d->present) return false;
  view.letter = l;
  view.root = d->root;
  view.cwd = d->cwd;
  return true;
}

// tmpfs and ramfs are not in this list because is_pseudo_mount judges them by where they are
// mounted.
bool pseudo_type(std::string_view t) {
  static const std::set<std::string_view> kPseudo = {
      "proc",       "sysfs",      "devtmpfs",  "devpts", "cgroup",      "cgroup2",
      "securityfs", "debugfs",    "tracefs",   "pstore", "bpf",         "configfs",
      "fusectl",    "mqueue",     "hugetlbfs", "autofs", "binfmt_misc", "efivarfs",
      "selinuxfs",  "rpc_pipefs", "nsfs",      "devfs",  "usbfs",       "fuse.portal"};
  return kPseudo.count(t) != 0;
}

}  // namespace

bool drive_view(char letter, DriveView& view) {
  State& s = loaded_state();
  if (lookup(s, letter, view)) return true;
  // A miss on the current drive triggers no rescan. If its medium was marked absent, it stays
  // missing until a call that names a missing letter, or drive_map, scans the mounts again.
  if (letter == 0) return false;
  rescan_media();
  return lookup(s, letter, view);
}

// The pairs come in letter order, not by depth, and one letter may appear twice. A caller that
// wants the deepest root has to compare lengths itself.
std::vector<std::pair<char, std::string>> drive_roots() {
  State& s = loaded_state();
  std::lock_guard lock(s.mu);
  std::vector<std::pair<char, std::string>> out;
  for (int i = 0; i < 26; ++i) {
    const auto& d = s.drives[i];
    if (!d || !d->present) continue;
    out.emplace_back(static_cast<char>('A' + i), d->root);
    if (!d->real.empty()) out.emplace_back(static_cast<char>('A' + i), d->real);
  }
  return out;
}

char current_drive() {
  State& s = loaded_state();
  std::lock_guard lock(s.mu);
  return s.current;
}

bool set_current_drive(char letter) {
  // drive_view locks for itself and so runs before the lock below. It also supplies the letter in
  // upper case, the form in which s.current is kept.
  DriveView v;
  if (!drive_view(letter, v)) return false;
  State& s = state();
  std::lock_guard lock(s.mu);
  s.current = v.letter;
  return true;
}

void set_current_dir(char letter, std::vector<std::string> cwd) {
  State& s = loaded_state();
  std::lock_guard lock(s.mu);
  // The letter indexes the array unchecked, so it must be 'A' to 'Z'. An empty slot ignores the
  // call; an absent medium still stores the directory.
  auto& d = s.drives[index_of(letter)];
  if (d) d->cwd = std::move(cwd);
}

ULONG drive_map() {
  // rescan_media does not load the table, so loaded_state must come first. With C: and H: alone
  // the map is 0x84, bits 2 and 7.
  State& s = loaded_state();
  rescan_media();
  std::lock_guard lock(s.mu);
  ULONG map = 0;
  for (int i = 0; i < 26; ++i) {
    if (s.drives[i] && s.drives[i]->present) map |= 1u << i;
  }
  return map;
}

void reload_drives() {
  load(state());
}

bool is_pseudo_fs(dev_t dev) {
  // This cache has a mutex of its own, held even while the mount table is read, so a slow read
  // here does not block the drive table.
  static std::mutex mu;
  static std::unordered_map<dev_t, bool> known;
  std::lock_guard lock(mu);
  auto it = known.find(dev);
  if (it != known.end()) return it->second;
  // Unknown device: a new mount, or one (btrfs subvolumes) whose device is
  // not in mountinfo at all; read the table once and remember the answer.
  for (const MountRecord& m : current_mounts()) known[m.dev] = is_pseudo_mount(m);
  // emplace leaves an answer that the loop has just stored and adds false only for a device still
  // unknown. Either way pos is the entry for dev.
  auto [pos, added] = known.emplace(dev, false);
  return pos->second;
}

std::string normalize_native(std::string_view path) {
  bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The bound includes path.size(), so an empty path makes one pass with an empty part, which is
  // skipped.
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view p = path.substr(i, j - i);
    if (p.empty() || p == ".") {
    } else if (p == "..") {
      // Only a real name can be cancelled. "/a/../../b" becomes "/b", while the relative
      // "a/../../b" becomes "../b", because a leading ".." has nothing to remove.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(p);
      }
    } else {
      parts.push_back(p);
    }
    i = j + 1;
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out += '/';
    out += parts[k];
  }
  // A relative path that cancels out, such as "a/..", still has to name a directory.
  if (out.empty()) out = ".";
  return out;
}

bool is_pseudo_mount(const MountRecord& m) {
  if (pseudo_type(m.fstype)) return true;
  // Memory file systems under /run and /dev hold the system's runtime state
  // (sockets, locks, shared memory), never anybody's files; /tmp stays.
  if (m.fstype != "tmpfs" && m.fstype != "ramfs") return false;
  for (std::string_view top : {"/run", "/dev"}) {
    std::string_view p = m.mount_point;
    // Whole components are compared: "/run/user" matches, "/running" does not.
    if (p.substr(0, top.size()) == top && (p.size() == top.size() || p[top.size()] == '/')) {
      return true;
    }
  }
  return false;
}

std::string music_dir(std::string_view text, const std::string& home) {
  constexpr std::string_view kKey = "XDG_MUSIC_DIR=";
  std::string found;
  for (std::string_view line : split_text(text, '\n')) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    if (line.size() < 2 || line.front() != '"') continue;
    // The closing quote is the first one that no backslash escapes.
    size_t close = 1;
    while (close < line.size() && line[close] != '"') close += line[close] == '\\' ? 2 : 1;
    // A backslash at the very end moves close one past the line's size, hence >= and not ==. A
    // line without a closing quote is skipped, and an earlier definition stays in force.
    if (close >= line.size()) continue;
    std::string_view v = line.substr(1, close - 1);
    if (v.find('\0') != std::string_view::npos) continue;  // names no path the system can open
    std::string path;
    // Only the two forms the file may hold: "$HOME/..." and an absolute path.
    if (v == "$HOME") {
      path = home;
    } else if (v.substr(0, 6) == "$HOME/") {
      // Position 5 keeps the slash: "$HOME/Music" with home "/home/me" gives "/home/me/Music".
      path = home + std::string(v.substr(5));
    } else if (!v.empty() && v.front() == '/') {
      path = v;
    } else {
      continue;
    }
    // Each backslash is dropped and the character after it taken as it is, so an escaped quote or
    // backslash comes out as one plain character.
    std::string unescaped;
    for (size_t k = 0; k < path.size(); ++k) {
      if (path[k] == '\\' && k + 1 < path.size()) ++k;
      unescaped += path[k];
    }
    found = normalize_native(unescaped);  // the last definition counts, as in a shell
  }
  return found;
}

std::vector<std::pair<char, std::string>> parse_drive_list(std::string_view text) {
  std::vector<std::pair<char, std::string>> out;
  for (std::string_view item : split_text(text, ',')) {
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    // The shortest valid item is "D=/". The length test comes first, so the two index reads stay
    // inside the item.
    if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
    char l = static_cast<char>(std::toupper(static_cast<unsigned char>(item[0])));
    if (l < 'D' || l > 'Z') continue;
    // The first use of a letter wins: "d=/a,D=/b" gives D: the root "/a".
    if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == l; })) continue;
    out.emplace_back(l, normalize_native(item.substr(2)));
  }
  return out;
}

std::vector<MountRecord> parse_mountinfo(std::string_view text) {
  auto unescape = [](std::string_view f) {
    std::string r;
    for (size_t k = 0; k < f.size(); ++k) {
      // The kernel writes a space in a path as \040, since fields are split at spaces: 0*64 + 4*8
      // + 0 = 32. A first digit of at most 3 keeps the value within one byte.
      if (f[k] == '\\' && k + 3 < f.size() && f[k + 1] >= '0' && f[k + 1] <= '3') {
        r += static_cast<char>((f[k + 1] - '0') * 64 + (f[k + 2] - '0') * 8 + (f[k + 3] - '0'));
        k += 3;
      } else {
        r += f[k];
      }
    }
    return r;
  };
  std::vector<MountRecord> out;
  for (std::string_view line : split_text(text, '\n')) {
    std::vector<std::string_view> f;
    size_t a = 0;
    while (a < line.size()) {
      size_t b = line.find(' ', a);
      if (b == std::string_view::npos) b = line.size();
      if (b > a) f.push_back(line.substr(a, b - a));
      a = b + 1;
    }
    // id parent major:minor root mount-point options [optional...] - fstype source super-options
    auto dash = std::find(f.begin(), f.end(), std::string_view("-"));
    // The number of optional fields varies, so the type is found from the dash and not by a fixed
    // index. At least six fields must precede the dash, which guarantees that f[2] and f[4] below
    // are the device and the mount point.
    if (f.size() < 6 || dash == f.end() || dash + 1 == f.end() || dash - f.begin() < 6) continue;
    std::string_view mm = f[2];
    size_t colon = mm.find(':');
    if (colon == std::string_view::npos) continue;
    unsigned maj = 0, min = 0;
    // stoul throws on text that is no number or too large; that costs this one record, not the
    // whole table.
    try {
      maj = static_cast<unsigned>(std::stoul(std::string(mm.substr(0, colon))));
      min = static_cast<unsigned>(std::stoul(std::string(mm.substr(colon + 1))));
    } catch (...) {
      continue;
    }
    // makedev gives the same form as st_dev, the value by which is_pseudo_fs looks records up.
    out.push_back({makedev(maj, min), unescape(f[4]), std::string(*(dash + 1))});
  }
  return out;
}

std::map<std::string, char> assign_media_letters(const std::map<std::string, char>& known,
                                                 ULONG used,
                                                 const std::vector<std::string>& media) {
  std::map<std::string, char> out = known;
  // Letters of known media count as taken even if the caller's mask lacks them, so an absent
  // medium's letter is not handed out again.
  for (const auto& [m, l] : known) used |= 1u << (l - 'A');
  for (const std::string& m : media) {
    if (out.count(m) != 0) continue;
    // With C: and H: in use, five new media get D, E, F, G and I. When no letter is left the
    // medium gets no entry, and the next rescan offers it again.
    for (char l = 'D'; l <= 'Z'; ++l) {
      if ((used & (1u << (l - 'A'))) != 0) continue;
      out[m] = l;
      used |= 1u << (l - 'A');
      break;
    }
  }
  return out;
}

std::vector<std::string> removable_mounts(const std::vector<MountRecord>& mounts,
                                          const std::vector<std::string>& bases) {
  // The set drops mount points listed twice, and its order decides which new medium gets the lower
  // letter.
  std::set<std::string> found;
  for (const MountRecord& m : mounts) {
    // "/media/me/USB" has the parent "/media/me" and is taken; "/media/me/USB/sub" lies one level
    // too deep. A slash at position 0 leaves no parent to compare.
    size_t slash = m.mount_point.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == m.mount_point.size()) continue;
    std::string parent = m.mount_point.substr(0, slash);
    if (std::find(bases.begin(), bases.end(), parent) != bases.end()) found.insert(m.mount_point);
  }
  return {found.begin(), found.end()};
}

}  // namespace pm::dos
