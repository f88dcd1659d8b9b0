// main() for programs written against the platform.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "main/program_path.h"
#include "pm/startup.h"

// Resolves the program's own path, then calls PmMain with a null-terminated copy of the argument
// pointers; the first points into `self`, which therefore outlives the call.
int main(int argc, char** argv) {
  std::string cwd;
  if (char* c = getcwd(nullptr, 0)) {
    cwd = c;
    std::free(c);
  }
  std::string self =
      pm::startup::program_path(pm::startup::executable_path(), argc > 0 ? argv[0] : "", cwd);
  std::vector<char*> args(argv, argv + argc);
  args.push_back(nullptr);
  if (argc > 0) args[0] = self.data();
  return PmMain(argc, args.data());
}
