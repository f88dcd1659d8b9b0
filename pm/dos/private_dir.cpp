/*
 * Finds, and on request makes, a two-level directory private to the effective user, and explains
 * any refusal. The location is first worked out as text from the environment; private_dir then
 * opens the base and walks down from it, opening each level relative to the descriptor of the one
 * above. The first level that fails ends the walk, and its fault, path and errno travel back in
 * the PrivateDir, which why() turns into words.
 */
#include "dos/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dos/pipe.h"

namespace pm::dos {
namespace {

using pipe::UniqueFd;

struct Levels {
  std::string base, first;
};

// An unset, empty or relative XDG_RUNTIME_DIR selects the fallback: for effective uid 1000 that is
// base "/tmp" and first "pm-1000".
Levels levels() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg != nullptr && xdg[0] == '/') return {xdg, "pm"};
  return {"/tmp", "pm-" + std::to_string(geteuid())};
}

PrivateDir refused(PrivateDir::Fault fault, std::string where, int err = 0) {
  PrivateDir d;
  d.fault = fault;
  d.where = std::move(where);
  d.err = err;
  return d;
}

PrivateDir::Fault from_errno(int err) {
  return err == ENOENT ? PrivateDir::Fault::missing : PrivateDir::Fault::unreadable;
}

// Opens (with create first makes) one level below parent and checks that it
// is ours alone; `path` names it for the refusal.
PrivateDir open_level(int parent, const std::string& name, const std::string& path, bool create,
                      UniqueFd& out) {
  // EEXIST is no failure, since the level may be there already or another process may have just
  // made it; the checks below decide whether it is acceptable.
  if (create && mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
    return refused(errno == ENOENT ? PrivateDir::Fault::missing : PrivateDir::Fault::cannot_make,
                   path, errno);
  // O_NOFOLLOW: a symlink planted here could lead anywhere.
  UniqueFd fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) {
    int err = errno;
    // Depending on the flags and the kernel's order of checks, a symlink is reported as either of
    // these.
    if (err == ELOOP || err == ENOTDIR) return refused(PrivateDir::Fault::not_directory, path, err);
    return refused(from_errno(err), path, err);
  }
  struct stat st {};
  // Examines the opened descriptor, not the path, so the directory checked is the very one the
  // next level is opened under.
  if (fstat(fd.get(), &st) != 0) return refused(PrivateDir::Fault::unreadable, path, errno);
  if (st.st_uid != geteuid()) return refused(PrivateDir::Fault::foreign_owner, path);
  // Only write permission counts: mode 0755 passes, 0775 is refused.
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return refused(PrivateDir::Fault::open_to_others, path);
  out = std::move(fd);
  return {};
}

}  // namespace

std::string PrivateDir::why() const {
  switch (fault) {
    case Fault::none:
      return {};
    case Fault::cannot_make:
      return "cannot make " + where + ": " + std::strerror(err);
    case Fault::not_directory:
      return where + ": not a directory";
    case Fault::foreign_owner:
      return where + " belongs to another user";
    case Fault::open_to_others:
      return where + " is writable by others";
    case Fault::missing:
    case Fault::unreadable:
      break;
  }
  return where + ": " + std::strerror(err);
}

// socket_path compares this text with its cached key, so a changed XDG_RUNTIME_DIR leads to a
// fresh check.
std::string private_dir_path(std::string_view leaf) {
  Levels l = levels();
  return l.base + "/" + l.first + "/" + std::string(leaf);
}

PrivateDir private_dir(std::string_view leaf, bool create) {
  Levels l = levels();
  // The base is the system's (a runtime directory, /tmp); it may be a link.
  UniqueFd base(open(l.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base) return refused(from_errno(errno), l.base, errno);
  const std::string first = l.base + "/" + l.first;
  const std::string last = first + "/" + std::string(leaf);
  UniqueFd l1, l2;
  // The order matters: l1 is the parent for the second call and is filled only once the first
  // level has passed.
  if (PrivateDir d = open_level(base.get(), l.first, first, create, l1); !d) return d;
  if (PrivateDir d = open_level(l1.get(), std::string(leaf), last, create, l2); !d) return d;
  PrivateDir ok;
  ok.path = last;
  return ok;
}

}  // namespace pm::dos
