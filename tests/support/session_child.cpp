// The program the session and pipe tests start. Each mode reports what a
// test cannot see from outside into a file named on the command line:
//   report FILE ARGS...       how it was started and its arguments, then exits
//   sleep FILE [ignore-term]  writes its pid to FILE, then waits to be ended
//   parent FILE READY MODE    starts "sleep READY" as a session, writes that
//                             session's pid to FILE, waits for READY, then
//                             exits (MODE exit) or waits to be ended (wait)
//   create-pipe NAME          exits with the code DosCreateNPipe returned
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "pm/dospipe.h"
#include "pm/session.h"

namespace {

// Written under a temporary name first, so a reader never sees half a file.
void write_file(const std::string& path, const std::string& text) {
  std::string tmp = path + ".tmp";
  std::ofstream(tmp, std::ios::binary) << text;
  std::rename(tmp.c_str(), path.c_str());
}

std::string link_of(const char* path) {
  char buf[256];
  ssize_t n = readlink(path, buf, sizeof buf - 1);
  return n < 0 ? std::string("?") : std::string(buf, static_cast<size_t>(n));
}

std::string self() {
  return link_of("/proc/self/exe");
}

[[noreturn]] void wait_forever() {
  for (;;) pause();
}

int report(int argc, char** argv) {
  std::string out;
  int tty = open("/dev/tty", O_RDWR);
  int pdeath = 0;
  prctl(PR_GET_PDEATHSIG, &pdeath);
  out += "session_leader " + std::to_string(getsid(0) == getpid()) + "\n";
  out += "tty " + std::to_string(tty >= 0) + "\n";
  out += "pdeathsig " + std::to_string(pdeath) + "\n";
  for (int fd = 0; fd < 3; ++fd)
    out += "fd" + std::to_string(fd) + " " +
           link_of(("/proc/self/fd/" + std::to_string(fd)).c_str()) + "\n";
  int inherited = 0;
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != tty && fcntl(fd, F_GETFD) != -1) ++inherited;
  out += "inherited_fds " + std::to_string(inherited) + "\n";
  for (int i = 3; i < argc; ++i) out += std::string("arg ") + argv[i] + "\n";
  write_file(argv[2], out);
  return 0;
}

int parent(char** argv) {
  std::string inputs = std::string("sleep ") + argv[3];
  std::string prog = self();
  STARTDATA sd{};
  sd.Length = 60;
  sd.Related = SSF_RELATED_CHILD;
  sd.PgmName = prog.data();
  sd.PgmInputs = reinterpret_cast<PBYTE>(inputs.data());
  ULONG id = 0;
  PID pid = 0;
  if (DosStartSession(&sd, &id, &pid) != NO_ERROR) return 2;
  write_file(argv[2], std::to_string(pid));
  while (access(argv[3], F_OK) != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (std::strcmp(argv[4], "exit") == 0) return 0;
  wait_forever();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "report") == 0) return report(argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "sleep") == 0) {
    if (argc >= 4 && std::strcmp(argv[3], "ignore-term") == 0) signal(SIGTERM, SIG_IGN);
    write_file(argv[2], std::to_string(getpid()));
    wait_forever();
  }
  if (argc >= 5 && std::strcmp(argv[1], "parent") == 0) return parent(argv);
  if (argc >= 3 && std::strcmp(argv[1], "create-pipe") == 0) {
    HPIPE h = 0;
    return static_cast<int>(DosCreateNPipe(argv[2], &h, NP_ACCESS_DUPLEX,
                                           NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1,
                                           2048, 2048, 0));
  }
  std::fprintf(stderr, "usage: see the comment at the top of the source\n");
  return 64;
}
