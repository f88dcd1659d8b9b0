// The layer check (scripts/check-layers) against a small tree made here:
// a tree that keeps every rule passes, and each kind of crossing added to
// it is reported on its own line with the file and line it is on.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Climbs three levels from this source file, dropping the file name, unit/ and tests/, to reach
// the project root. Moving this file to another depth breaks the lookup, and a relative __FILE__
// resolves only from the directory the compiler ran in.
fs::path script() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "check-layers";
}

// A status of -1 means no exit code was obtained: the pipe could not be opened, or the shell did
// not exit normally. No test expects -1, so either case fails.
struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the script through the shell and captures stdout and stderr together, so error text shows
// up in failure messages too. Both paths stand in single quotes, which keeps spaces in them intact
// but would not survive a quote character.
Outcome check(const fs::path& root) {
  Outcome r;
  std::string cmd = "bash '" + script().string() + "' '" + root.string() + "' 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return r;
  char buf[4096];
  // Reads to end of file before pclose, since a script with much to say would otherwise block on a
  // full pipe. The buffer is not null-terminated, hence the append with a byte count.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
  int ws = pclose(p);
  // pclose gives a wait status, not the exit code, so it has to be unpacked before it can be
  // compared with 0, 1 or 2.
  r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return r;
}

// Keeps the lines that report a crossing and drops those the script prefixes with its own name.
// For "a.cpp:2: x\ncheck-layers: y\n" the result is the one entry "a.cpp:2: x". A last piece
// without a newline is not returned.
std::vector<std::string> report_lines(const std::string& out) {
  std::vector<std::string> v;
  size_t at = 0;
  for (size_t nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1) {
    std::string line = out.substr(at, nl - at);
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind("check-layers:", 0) != 0) v.push_back(line);
  }
  return v;
}

// Replaces the file if it exists. The temporary stream is closed at the end of its statement, so
// the text is on disk before the script is run.
void write(const fs::path& root, const std::string& rel, const std::string& text) {
  fs::create_directories((root / rel).parent_path());
  std::ofstream(root / rel) << text;
}

class CheckLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/check-layers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    // Headers the includes below find.
    for (const char* h :
         {"pm/include/pm/win.h", "pm/drv/driver.h", "pm/drv/x11/x11.h", "pm/drv/null/null.h",
          "pm/dos/path.h", "pm/win/spy.h", "pm/gpi/ps.h", "q/engine.h", "app/a.h", "engine/e.h",
          "playlist/p.h", "tools/own.h", "tests/support/s.h"})
      write(root_, h, "#pragma once\n");
    // Everything a layer may include.
    write(root_, "pm/win/ok.cpp",
          "#include \"drv/driver.h\"\n#include \"pm/win.h\"\n#include \"gpi/ps.h\"\n"
          "#include \"dos/path.h\"\n#include <vector>\n");
    // Controls may use win/ headers; tools/ may not, as the win/spy.h case further down shows.
    write(root_, "pm/ctl/ok.cpp", "#include \"pm/win.h\"\n#include \"win/spy.h\"\n");
    write(root_, "pm/drv/x11/ok.cpp", "#include <X11/Xlib.h>\n#include <cairo.h>\n");
    write(root_, "q/ok.cpp",
          "#include \"q/engine.h\"\n#include \"pm/win.h\"\n#include <curl/curl.h>\n");
    write(root_, "tools/ok.cpp",
          "#include \"own.h\"\n#include \"pm/win.h\"\n#include <unistd.h>\n");
    write(root_, "app/ok.cpp",
          "#include \"engine/e.h\"\n#include \"playlist/p.h\"\n#include \"a.h\"\n"
          "#include \"pm/win.h\"\n#include <cstdio>\n#include <vector>\n");
    // Tests may reach into a driver's own header, which pm/win/ may not.
    write(root_, "tests/unit/ok.cpp", "#include \"drv/x11/x11.h\"\n");
  }
  void TearDown() override {
    // The error_code overload keeps a failed clean-up from throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  fs::path root_;
};

// The raw output is checked, not report_lines, so even a summary line on success would fail this.
TEST_F(CheckLayers, ATreeThatKeepsTheRulesPasses) {
  Outcome r = check(root_);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST_F(CheckLayers, EachKindOfCrossingIsReportedWhereItIs) {
  struct Case {
    const char* file;
    const char* include;  // the line written after a harmless first line
    const char* rule;     // part of what the report says
  } cases[] = {
      {"pm/win/bad.cpp", "#include \"drv/x11/x11.h\"", "only through drv/driver.h"},
      {"pm/win/bad.h", "#include \"drv/null/null.h\"", "only through drv/driver.h"},
      {"pm/win/bad.cpp", "#include <X11/Xlib.h>", "never include X11"},
      {"pm/win/bad.cpp", "  #  include <cairo.h>", "never cairo"},
      {"pm/ctl/bad.cpp", "#include \"drv/driver.h\"", "through the window core only"},
      {"pm/ctl/bad.cpp", "#include <cairo/cairo.h>", "never cairo"},
      {"pm/dlg/bad.cpp", "#include \"../drv/x11/x11.h\"", "through the window core only"},
      {"pm/dlg/bad.cpp", "#include <X11/Xutil.h>", "never include X11"},
      {"q/bad.cpp", "#include \"dos/path.h\"", "q/ includes only the public headers"},
      {"q/bad.cpp", "#include \"app/a.h\"", "q/ includes only the public headers"},
      {"tools/bad.cpp", "#include \"win/spy.h\"", "tools/ includes only the public headers"},
      {"app/bad.cpp", "#include \"support/s.h\"", "app/ includes only the public headers"},
      {"engine/bad.cpp", "#include \"q/engine.h\"", "engine/ includes only"},
      {"finder/bad.cpp", "#include \"../pm/drv/driver.h\"", "finder/ includes only"},
      {"playlist/bad.cpp", "#include <dos/path.h>", "playlist/ includes only"},
      {"controls/bad.h", "#include \"gpi/ps.h\"", "controls/ includes only"},
      // From outside the project, only the C++ standard library.
      {"app/bad.cpp", "#include <systemd/sd-bus.h>", "and the C++ standard library's"},
      {"engine/bad.cpp", "#include <X11/Xlib.h>", "and the C++ standard library's"},
      {"finder/bad.cpp", "#include <cairo.h>", "and the C++ standard library's"},
      {"controls/bad.cpp", "#include <unistd.h>", "and the C++ standard library's"},
      {"playlist/bad.h", "#include \"curl/curl.h\"", "and the C++ standard library's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.include);
    write(root_, c.file, std::string("#include <string>\n") + c.include + "\n");
    Outcome r = check(root_);
    // Removed before the checks, so the next case again starts from the tree that passes and sees
    // only its own crossing.
    fs::remove(root_ / c.file);
    EXPECT_EQ(r.status, 1) << r.out;
    std::vector<std::string> lines = report_lines(r.out);
    // Exactly one line: an include that trips two rules must still be reported once. It is an
    // ASSERT because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << r.out;
    // The path is relative to the root and the directive is spelled "#include " even for the case
    // written as "  #  include <cairo.h>".
    EXPECT_EQ(lines[0].rfind(std::string(c.file) + ":2: #include ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find(c.rule), std::string::npos) << lines[0];
  }
}

// Status 2 keeps a run that could not check anything apart from status 1, which means crossings
// were found.
TEST_F(CheckLayers, ARootThatIsNoDirectoryIsAnError) {
  Outcome r = check(root_ / "nowhere");
  EXPECT_EQ(r.status, 2) << r.out;
}

}  // namespace
