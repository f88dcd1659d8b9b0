// Starting other programs for the desktop objects: no shell ever runs, so
// nothing in a title, a path or a parameter is interpreted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pm/os2def.h"

namespace pm::shell {

// A program name (searched in PATH) or path to an executable file's path.
bool find_program(const std::string& name, std::string& full);

// Starts argv (argv[0] a full path) in its own session with no terminal,
// reading and writing /dev/null, in `cwd` when it is not empty. It outlives
// us; a thread of ours reaps it so it never lingers as a zombie.
// Its process id goes to *pid when one is given.
bool spawn_detached(const std::vector<std::string>& argv, const std::string& cwd,
                    PID* pid = nullptr);

// Whether a program that spawn_detached started still runs. Its id cannot
// have passed to another process, since it is only forgotten once reaped.
bool still_running(PID pid);

// Runs argv and returns what it wrote to its standard output; false when it
// could not start, failed or took longer than timeout_ms platform ms.
bool capture_output(const std::vector<std::string>& argv, ULONG timeout_ms, std::string& out);

// Splits a parameter text into arguments at blanks; double quotes group
// blanks into one argument and are removed.
std::vector<std::string> split_arguments(std::string_view text);

// The command line of the first volume control found in PATH; empty when
// there is none.
std::vector<std::string> mixer_command();

}  // namespace pm::shell
