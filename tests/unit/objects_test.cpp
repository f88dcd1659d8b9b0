// Desktop objects: setup strings, the registry, desktop entries (escaping
// checked by reading them back the way a desktop does), replacing objects and
// opening programs and folders through fake programs on PATH.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dos/path.h"
#include "pm/dos.h"
#include "pm/shell.h"
#include "shell/desktop_file.h"
#include "shell/objects.h"
#include "shell/setup.h"
#include "shell/spawn.h"
#include "support/child_process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A file that can't be opened gives an empty string. The wait_log method relies on this while a
// program has not yet written its log.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A final line break doesn't add an empty line, and an empty text gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// ---- A reader of desktop entries, written from the desktop entry rules ----

std::string unescape_string(const std::string& v) {
  // This is the first of two layers of escaping. A backslash followed by s, n, t or r stands for a
  // blank or a control character; before anything else it is dropped and the character kept. A
  // lone backslash at the very end stays. Four backslashes become two here, and split_exec then
  // turns those two into one inside quotes.
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char c = v[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// Exec after string unescaping: blanks separate arguments, double quotes
// group them with \" \` \$ \\ inside, %% is a percent sign, %f stays a code.
// Reserved characters outside quotes, or unescaped inside, break the rules.
std::vector<std::string> split_exec(const std::string& exec) {
  const std::string reserved = "\t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> args;
  std::string cur;
  // Kept apart from cur so that an empty pair of quotes still counts as an argument, while several
  // blanks in a row add none.
  bool in_arg = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == '"') {
      in_arg = true;
      // Quoted text is added to cur without ending the argument, so quoted and plain pieces that
      // touch form one argument. Only a blank outside quotes, or the end of the string, closes it.
      for (++i; i < exec.size() && exec[i] != '"'; ++i) {
        if (exec[i] == '\\' && i + 1 < exec.size()) {
          ++i;
          EXPECT_NE(std::string("\"`$\\").find(exec[i]), std::string::npos) << exec;
        } else {
          EXPECT_TRUE(exec[i] != '`' && exec[i] != '$') << "unescaped in quotes: " << exec;
        }
        // Inside quotes a percent sign must be doubled, and the pair is read as one. A field code
        // such as %f is accepted only outside quotes.
        if (exec[i] == '%') {
          EXPECT_TRUE(i + 1 < exec.size() && exec[i + 1] == '%') << "lone % in " << exec;
          ++i;
        }
        cur += exec[i];
      }
      // The inner loop stops either at the closing quote or at the end of the string; reaching the
      // end means that the quote was never closed.
      EXPECT_LT(i, exec.size()) << "unterminated quote: " << exec;
    } else if (c == ' ') {
      if (in_arg) args.push_back(cur);
      cur.clear();
      in_arg = false;
    } else {
      in_arg = true;
      EXPECT_EQ(reserved.find(c), std::string::npos) << "unquoted '" << c << "' in " << exec;
      if (c == '%') {
        char next = i + 1 < exec.size() ? exec[i + 1] : '\0';
        EXPECT_TRUE(next == '%' || next == 'f') << "lone % in " << exec;
        // Only %% shrinks to one sign. For %f the sign is kept and the f follows on the next
        // round, so the code comes out as the argument %f.
        if (next == '%') ++i;
      }
      cur += c;
    }
  }
  if (in_arg) args.push_back(cur);
  return args;
}

// Keys of the [Desktop Entry] group; every key appears once.
std::map<std::string, std::string> read_entry(const std::string& text) {
  // Reading is strict on purpose: every line after the header must have an equals sign, and no key
  // may come twice. A line break that slipped into a value would therefore show up as a malformed
  // line or as a second key.
  std::map<std::string, std::string> keys;
  std::vector<std::string> lines = lines_of(text);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return keys;
  EXPECT_EQ(lines[0], "[Desktop Entry]");
  for (size_t i = 1; i < lines.size(); ++i) {
    // The split is at the first equals sign, so a value may contain more of them.
    size_t eq = lines[i].find('=');
    EXPECT_NE(eq, std::string::npos) << lines[i];
    if (eq == std::string::npos) continue;
    std::string key = lines[i].substr(0, eq);
    EXPECT_EQ(keys.count(key), 0u) << "key twice: " << key;
    keys[key] = lines[i].substr(eq + 1);
  }
  return keys;
}

TEST(SetupString, SplitsIntoKeysAndValues) {
  using pm::shell::parse_setup;
  using pm::shell::SetupPair;
  // The rows pin down the edges of the format. Empty and blank pieces between semicolons are
  // dropped, and only the first equals sign splits, so PARAMETERS=a=b c has the value a=b c. A key
  // without an equals sign gets an empty value. Blanks are trimmed around a key but kept in its
  // value, and a repeated key keeps the last value.
  struct Case {
    std::string text;
    std::vector<std::pair<std::string, std::string>> pairs;
  } cases[] = {
      {"PROGTYPE=PM;EXENAME=C:\\x\\lirvan;OBJECTID=<WP_Lirvan>;ASSOCFILTER=*.MP3;STARTUPDIR=",
       {{"PROGTYPE", "PM"},
        {"EXENAME", "C:\\x\\lirvan"},
        {"OBJECTID", "<WP_Lirvan>"},
        {"ASSOCFILTER", "*.MP3"},
        {"STARTUPDIR", ""}}},
      {"open=default;AlwaysSort=YES;", {{"OPEN", "default"}, {"ALWAYSSORT", "YES"}}},
      {"PARAMETERS=a=b c;;  ;CcView=NO", {{"PARAMETERS", "a=b c"}, {"CcView", "NO"}}},
      {"EXENAME=one;exename=two", {{"EXENAME", "two"}}},
      {" ICONFILE = x.ico ;NOTVISIBLE", {{"ICONFILE", " x.ico "}, {"NOTVISIBLE", ""}}},
      {"PARAMETERS=" + std::string(2000, 'p'), {{"PARAMETERS", std::string(2000, 'p')}}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    // The pairs are copied into standard ones so that the whole list, order included, can be
    // compared and printed by the test library.
    for (const SetupPair& p : parse_setup(c.text)) got.emplace_back(p.key, p.value);
    // The message is cut to 80 characters because one row has a value of 2000.
    EXPECT_EQ(got, c.pairs) << c.text.substr(0, 80);
  }
}

// A round trip: exec_value writes the line, unescape_string removes the outer layer of escaping
// and split_exec the inner one, and the result must be the argument list that went in.
TEST(DesktopEntryExec, EveryArgumentReadsBackUnchanged) {
  // Among the arguments are each kind of trouble the format has: blanks, quotes, shell characters,
  // control characters and an empty argument. A literal %f is there as well, and must come back as
  // text.
  const std::vector<std::vector<std::string>> argvs = {
      {"/usr/bin/plain"},
      {"/opt/my apps/lirvan", "--flag"},
      {"/q\"uote/x", "it's", "a\\b", "$HOME", "`id`", "50%", "%f"},
      {"/x", "semi;colon", "pipe|amp&", "<>", "~user", "#hash", "*?", "(p)"},
      {"/x", "line\nbreak", "tab\there", ""},
      {"/x", " lead", "trail "},
  };
  for (const auto& argv : argvs) {
    for (bool takes_file : {false, true}) {
      std::optional<std::string> exec = pm::shell::exec_value(argv, takes_file);
      ASSERT_TRUE(exec);
      // An entry holds one key per line, so a line break in an argument must be written as an
      // escape and never as itself.
      EXPECT_EQ(exec->find('\n'), std::string::npos);
      std::vector<std::string> expect = argv;
      if (takes_file) expect.push_back("%f");
      EXPECT_EQ(split_exec(unescape_string(*exec)), expect) << *exec;
    }
  }
  // The exact text shows both layers. The single backslash of a\b is doubled for the quotes and
  // doubled again for the string value, which makes four in the entry. The %f stays outside quotes
  // so that it is still a field code.
  EXPECT_EQ(*pm::shell::exec_value({"/opt/my apps/l", "a\\b"}, true),
            "\"/opt/my apps/l\" \"a\\\\\\\\b\" %f");
  // A line break or a tab can be written as an escape, but a control character such as the bell
  // makes exec_value return no value.
  EXPECT_FALSE(pm::shell::exec_value({"/x", "bell\x07"}, false));
}

TEST(DesktopEntryName, TitleFoldsToOneLine) {
  struct Case {
    // In the first row, an unfolded line break would start a line of its own and give the entry a
    // second Exec key. Runs of blanks and line breaks shrink to one blank, the ends are trimmed,
    // and other control characters become blanks. A lone 0xE9 is not valid UTF-8, so it is read as
    // Latin-1.
    std::string title, name;
  } cases[] = {
      {"a\nExec=rm -rf /", "a Exec=rm -rf /"},
      {"  Lirvan \r\n\t Player  ", "Lirvan Player"},
      {"caf\xE9", "caf\xC3\xA9"},      // Latin-1 becomes UTF-8
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // UTF-8 stays
      {"x\x01y\x7Fz", "x y z"},
  };
  for (const Case& c : cases) EXPECT_EQ(pm::shell::fold_title(c.title), c.name);
}

// ---- Objects on disk ------------------------------------------------------

class ObjectsTest : public ::testing::Test {
 protected:
  // Builds a private home, desktop and configuration under a temporary directory and points the
  // environment there, so the tests neither see nor change the user's own objects.
  void SetUp() override {
    // This must be a writable array, because mkdtemp replaces the X characters with the name it
    // chose.
    char tmpl[] = "/tmp/pm-objects-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    home_ = dir_ + "/home";
    bin_ = dir_ + "/bin";
    for (const std::string& d : {home_ + "/Desktop", bin_, dir_ + "/data", dir_ + "/config"})
      fs::create_directories(d);
    const char* path = std::getenv("PATH");
    // Copied into a string because PATH is about to be overwritten, which may invalidate the
    // pointer from getenv. It is null when PATH is not set.
    old_path_ = path != nullptr ? path : "";
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    // With bin_ as the whole PATH, only programs the test puts there can be found by name. The
    // fake programs still run, since they name /bin/sh in full and use only what the shell has
    // built in.
    setenv("PATH", bin_.c_str(), 1);
  }
  // PATH goes back to the saved value before the directory it points into is removed.
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  // A program that appends its arguments and working directory to a log.
  std::string fake(const std::string& name, const std::string& dir = "") {
    // Without a directory the program lands in bin_ and can be found on PATH; with one, it can be
    // reached only by its full path.
    std::string where = dir.empty() ? bin_ : dir;
    fs::create_directories(where);
    std::string path = where + "/" + name;
    // Every argument gets its own line, so one that contains a blank can be told from two. Run
    // with one and two three, the script logs arg:one, arg:two three, the working directory and
    // then end. The end line marks a complete run for wait_log. The stream is a temporary, so the
    // file is written and closed before anyone starts it.
    std::ofstream(path) << "#!/bin/sh\n{ for a in \"$@\"; do echo \"arg:$a\"; done; "
                        << "echo \"cwd:$PWD\"; echo end; } >> '" << log_for(name) << "'\n";
    chmod(path.c_str(), 0755);
    return path;
  }
  std::string log_for(const std::string& name) { return dir_ + "/" + name + ".log"; }

  // The log of `name` once it has ended `runs` times; bounded so a program
  // that never ran fails the test instead of hanging it.
  std::vector<std::string> wait_log(const std::string& name, int runs = 1) {
    // The limit is 500 rounds of 20 ms, about ten seconds.
    for (int i = 0; i < 500; ++i) {
      std::vector<std::string> lines = lines_of(slurp(log_for(name)));
      int ends = 0;
      // Adds 1 for each line that is exactly end; the comparison is evaluated before the addition.
      for (const std::string& l : lines) ends += l == "end";
      if (ends >= runs) return lines;
      std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << name << " did not run " << runs << " time(s)";
    return {};
  }

  std::vector<std::string> desktop_entries(const std::string& dir) {
    std::vector<std::string> out;
    // A missing directory counts as empty. This matters for the applications directory, which
    // SetUp doesn't create. The order of the files found is not defined, so the tests check how
    // many there are before they use the first.
    if (!fs::exists(dir)) return out;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().extension() == ".desktop") out.push_back(e.path().string());
    return out;
  }
  std::string desktop() { return home_ + "/Desktop"; }
  std::string apps() { return dir_ + "/data/applications"; }

  // All paths lie under dir_, so removing that one directory cleans up everything; old_path_ is
  // the PATH to restore.
  std::string dir_, home_, bin_, old_path_;
};

TEST_F(ObjectsTest, QueryObjectFindsPathsAndRegisteredIds) {
  std::ofstream(dir_ + "/lirvan.ini") << "[x]\n";
  fs::create_directory(dir_ + "/NewMP3");
  HOBJECT file = WinQueryObject((dir_ + "/lirvan.ini").c_str());
  // The folder is asked for in its DOS form and the file by its Unix path; both forms must be
  // understood.
  HOBJECT folder = WinQueryObject(pm::dos::to_dos(dir_ + "/NewMP3").c_str());
  EXPECT_NE(file, 0u);
  EXPECT_NE(folder, 0u);
  EXPECT_NE(file, folder);
  // Asking again for the same path must give the same handle, not a new one.
  EXPECT_EQ(WinQueryObject((dir_ + "/lirvan.ini").c_str()), file);
  EXPECT_EQ(WinQueryObject((dir_ + "/missing.ini").c_str()), 0u);
  EXPECT_EQ(WinQueryObject(""), 0u);
  EXPECT_EQ(WinQueryObject(nullptr), 0u);

  EXPECT_EQ(WinQueryObject("<MVC>"), 0u);
  HOBJECT mvc = WinCreateObject("WPProgram", "Vol", "NOTVISIBLE=YES;EXENAME=x;OBJECTID=<MVC>",
                                "<WP_DESKTOP>", CO_REPLACEIFEXISTS);
  ASSERT_NE(mvc, 0u);
  EXPECT_EQ(WinQueryObject("<MVC>"), mvc);
  EXPECT_EQ(WinQueryObject("<OTHER>"), 0u);
  // Handles of paths and of registered ids come from one set of numbers, so two different objects
  // must not share one.
  EXPECT_NE(mvc, file);
}

TEST_F(ObjectsTest, VisibleProgramBecomesADesktopEntry) {
  // The directory name has a blank in it, so Exec is right only if the path is quoted.
  std::string exe = fake("lirvan", dir_ + "/my apps");
  // The program is named in DOS form here, yet the entry must hold the Unix path, which is what
  // the check on Exec compares.
  std::string setup = "PROGTYPE=PM;EXENAME=" + pm::dos::to_dos(exe) +
                      ";OBJECTID=<WP_Lirvan>;ASSOCFILTER=*.MP3;STARTUPDIR=";
  HOBJECT h = WinCreateObject("WPProgram", "a\nExec=rm -rf /", setup.c_str(), "<WP_DESKTOP>",
                              CO_REPLACEIFEXISTS);
  ASSERT_NE(h, 0u);

  std::vector<std::string> on_desktop = desktop_entries(desktop());
  std::vector<std::string> in_apps = desktop_entries(apps());
  ASSERT_EQ(on_desktop.size(), 1u);
  ASSERT_EQ(in_apps.size(), 1u);
  std::string text = slurp(on_desktop[0]);
  // The object is written twice, on the desktop and among the applications, with identical
  // content.
  EXPECT_EQ(slurp(in_apps[0]), text);
  struct stat st {};
  ASSERT_EQ(stat(on_desktop[0].c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR) << "desktops launch only executable entries";

  std::map<std::string, std::string> keys = read_entry(text);
  EXPECT_EQ(keys["Type"], "Application");
  EXPECT_EQ(unescape_string(keys["Name"]), "a Exec=rm -rf /");
  EXPECT_EQ(split_exec(unescape_string(keys["Exec"])), (std::vector<std::string>{exe, "%f"}));
  EXPECT_EQ(keys["MimeType"], "audio/mpeg;");
  // Uses count because indexing the map would add the key it asks about, and Path is not in the
  // list allowed below.
  EXPECT_EQ(keys.count("Path"), 0u) << "an empty STARTUPDIR gives no Path";
  for (const auto& [key, value] : keys) {
    EXPECT_TRUE(key == "Type" || key == "Version" || key == "Name" || key == "Exec" ||
                key == "MimeType" || key == "Terminal")
        << "unexpected key " << key;
  }

  // The desktop the user's directory configuration names, with a Path.
  std::ofstream(bin_ + "/xdg-user-dir") << "#!/bin/sh\necho '" << home_ << "/Bureau'\n";
  // Once this program is on PATH and prints the Bureau folder, the location <WP_DESKTOP> must mean
  // that folder and no longer Desktop.
  chmod((bin_ + "/xdg-user-dir").c_str(), 0755);
  fs::create_directory(home_ + "/Bureau");
  fs::create_directory(dir_ + "/start dir");
  std::string setup2 = "EXENAME=" + exe + ";OBJECTID=<WP_Two>;STARTUPDIR=" + dir_ + "/start dir";
  HOBJECT h2 = WinCreateObject("WPProgram", "Two", setup2.c_str(), "<WP_DESKTOP>", 0);
  ASSERT_NE(h2, 0u);
  EXPECT_NE(h2, h);
  std::vector<std::string> on_bureau = desktop_entries(home_ + "/Bureau");
  ASSERT_EQ(on_bureau.size(), 1u);
  keys = read_entry(slurp(on_bureau[0]));
  EXPECT_EQ(unescape_string(keys["Path"]), dir_ + "/start dir");
  // This setup has no ASSOCFILTER, so the command must not take a file and the entry must not name
  // a type.
  EXPECT_EQ(split_exec(unescape_string(keys["Exec"])), (std::vector<std::string>{exe}));
  EXPECT_EQ(keys.count("MimeType"), 0u);
}

TEST_F(ObjectsTest, ReplaceFailAndUpdateWhenTheIdExists) {
  std::string exe = fake("lirvan");
  // The id is the same in every call, so all that varies is the title, the extra settings and the
  // flag that decides what happens to the existing object.
  auto create = [&](const char* title, const std::string& extra, ULONG flags) {
    std::string setup = "EXENAME=" + exe + ";OBJECTID=<WP_T>;" + extra;
    return WinCreateObject("WPProgram", title, setup.c_str(), "<WP_DESKTOP>", flags);
  };
  // Also checks that there is exactly one entry on the desktop, so a replacement that left the old
  // icon behind would fail here.
  auto name_on_desktop = [&] {
    std::vector<std::string> files = desktop_entries(desktop());
    EXPECT_EQ(files.size(), 1u) << "one icon per object";
    return files.empty() ? std::string() : read_entry(slurp(files[0]))["Name"];
  };

  HOBJECT h = create("One", "", CO_FAILIFEXISTS);
  ASSERT_NE(h, 0u);
  // A refused creation must also leave the existing entry alone, which the next line checks
  // through its name.
  EXPECT_EQ(create("Again", "", CO_FAILIFEXISTS), 0u);
  EXPECT_EQ(name_on_desktop(), "One");

  EXPECT_EQ(create("Two", "", CO_REPLACEIFEXISTS), h) << "a replaced object keeps its handle";
  EXPECT_EQ(name_on_desktop(), "Two");
  EXPECT_EQ(desktop_entries(apps()).size(), 1u);

  EXPECT_EQ(create("", "PARAMETERS=--x", CO_UPDATEIFEXISTS), h);
  EXPECT_EQ(name_on_desktop(), "Two") << "an update without a title keeps the title";
  std::vector<std::string> files = desktop_entries(desktop());
  ASSERT_EQ(files.size(), 1u);
  // The new parameter must show up in the command of the same entry, after the program.
  EXPECT_EQ(split_exec(unescape_string(read_entry(slurp(files[0]))["Exec"])),
            (std::vector<std::string>{exe, "--x"}));

  // Hidden now: its entries go, the object stays.
  EXPECT_EQ(create("Three", "NOTVISIBLE=YES", CO_REPLACEIFEXISTS), h);
  EXPECT_TRUE(desktop_entries(desktop()).empty());
  EXPECT_TRUE(desktop_entries(apps()).empty());
  EXPECT_EQ(WinQueryObject("<WP_T>"), h);

  // Replacing starts from the new setup, so NOTVISIBLE from the call before no longer applies and
  // the icon comes back.
  EXPECT_EQ(create("Four", "", CO_REPLACEIFEXISTS), h);
  EXPECT_EQ(name_on_desktop(), "Four");
  EXPECT_TRUE(WinDestroyObject(h));
  EXPECT_TRUE(desktop_entries(desktop()).empty());
  EXPECT_TRUE(desktop_entries(apps()).empty());
  EXPECT_EQ(WinQueryObject("<WP_T>"), 0u);
  // The handle is worthless once its object is destroyed: a second destroy and a change of
  // settings must both fail.
  EXPECT_FALSE(WinDestroyObject(h));
  EXPECT_FALSE(WinSetObjectData(h, "OPEN=DEFAULT"));
}

TEST_F(ObjectsTest, RefusesWhatCannotBeMade) {
  std::string exe = fake("lirvan");
  std::string setup = "EXENAME=" + exe;
  // Each row breaks one thing: a class that can't be created, no class, a folder path that doesn't
  // exist, an unknown folder id, an object id without angle brackets, and a program that isn't
  // there.
  struct Case {
    const char* cls;
    std::string setup, location;
  } cases[] = {
      {"WPShadow", setup, "<WP_DESKTOP>"},
      {nullptr, setup, "<WP_DESKTOP>"},
      {"WPProgram", setup, dir_ + "/no such folder"},
      {"WPProgram", setup, "<NO_SUCH_FOLDER>"},
      {"WPProgram", setup + ";OBJECTID=not-an-id", "<WP_DESKTOP>"},
      // A visible program needs a program to run.
      {"WPProgram", "EXENAME=" + dir_ + "/missing", "<WP_DESKTOP>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WinCreateObject(c.cls, "T", c.setup.c_str(), c.location.c_str(), 0), 0u)
        << c.setup << " at " << c.location;
  }
  // A refused call must not leave a half-made entry behind in either place.
  EXPECT_TRUE(desktop_entries(desktop()).empty());
  EXPECT_TRUE(desktop_entries(apps()).empty());
}

TEST_F(ObjectsTest, HiddenVolumeObjectLivesOnlyInTheRegistry) {
  // The program path can't exist here, which is allowed because the object is hidden. Opening this
  // id is expected to start a volume control and not the program it names.
  HOBJECT h = WinCreateObject(
      "WPProgram", "Lirvan",
      "NOTVISIBLE=YES;EXENAME=?:\\MMOS2\\AMPM.EXE;PROGTYPE=PM;CCVIEW=NO;OBJECTID=<MVC>",
      "<WP_DESKTOP>", CO_REPLACEIFEXISTS);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(desktop_entries(desktop()).empty());
  EXPECT_TRUE(desktop_entries(apps()).empty());
  std::string registry = slurp(pm::shell::object_registry_path());
  EXPECT_NE(registry.find("CCVIEW=NO"), std::string::npos) << "unknown keys are kept";

  // Another process sees the same handle.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit code and leaves with _exit, so it runs neither the rest of
  // the test nor the exit handlers copied from the parent.
  if (child == 0) _exit(WinQueryObject("<MVC>") == h ? 0 : 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is checked first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // No mixer installed: opening fails, so the program can say so.
  EXPECT_FALSE(WinSetObjectData(h, "OPEN=DEFAULT"));
  // Installed between two opens of the same object, so the mixer has to be looked for at each open
  // and not once when the object is made.
  fake("pavucontrol");
  EXPECT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT"));
  // The log has no arg line, so the mixer is started without arguments, and its working directory
  // is the home directory.
  EXPECT_EQ(wait_log("pavucontrol"), (std::vector<std::string>{"cwd:" + home_, "end"}));
}

TEST_F(ObjectsTest, VolumeControlIsTheFirstMixerInstalled) {
  // The rows list what is installed in an order unlike the preference, so the answer can't come
  // from the order of installation. The console mixer counts only when there is a terminal to run
  // it in; alone it gives an empty command, as does an empty directory.
  struct Case {
    std::vector<std::string> installed;
    std::vector<std::string> command;  // names; the first one a full path in bin
  } cases[] = {
      {{"xfce4-mixer", "pavucontrol-qt", "pavucontrol"}, {"pavucontrol"}},
      {{"xfce4-mixer", "pavucontrol-qt"}, {"pavucontrol-qt"}},
      {{"mate-volume-control", "gnome-control-center"}, {"gnome-control-center", "sound"}},
      {{"xfce4-mixer", "mate-volume-control", "alsamixer"}, {"mate-volume-control"}},
      {{"alsamixer"}, {}},
      {{"alsamixer", "x-terminal-emulator"}, {"x-terminal-emulator", "-e", "alsamixer"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    // The directory is emptied for each row so that programs from the row before can't be found.
    fs::remove_all(bin_);
    fs::create_directory(bin_);
    for (const std::string& p : c.installed) fake(p);
    std::vector<std::string> expect;
    for (const std::string& part : c.command)
      expect.push_back(part == "sound" || part == "-e" ? part : bin_ + "/" + part);
    EXPECT_EQ(pm::shell::mixer_command(), expect) << c.installed.size() << " installed";
  }
}

TEST_F(ObjectsTest, OpenDefaultStartsTheProgramWithItsParameters) {
  std::string exe = fake("player");
  fs::create_directory(dir_ + "/run-here");
  // The location <WP_NOWHERE> doesn't exist, but a hidden object puts nothing there, so creating
  // it succeeds. Visible objects with an unknown location are refused in an earlier test.
  std::string setup = "EXENAME=" + exe + ";PARAMETERS=one \"two three\";STARTUPDIR=" + dir_ +
                      "/run-here;NOTVISIBLE=YES";
  HOBJECT h = WinCreateObject("WPProgram", "P", setup.c_str(), "<WP_NOWHERE>", 0);
  ASSERT_NE(h, 0u);
  ASSERT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT"));
  // The quotes in PARAMETERS group two three into one argument and are not passed on themselves.
  EXPECT_EQ(wait_log("player"), (std::vector<std::string>{"arg:one", "arg:two three",
                                                          "cwd:" + dir_ + "/run-here", "end"}));
  // Of the views, only the default one can be opened; asking for the settings view fails.
  EXPECT_FALSE(WinSetObjectData(h, "OPEN=SETTINGS"));

  // Settings change through the same call; the program is gone, so it fails.
  ASSERT_TRUE(WinSetObjectData(h, ("EXENAME=" + dir_ + "/gone").c_str()));
  EXPECT_FALSE(WinSetObjectData(h, "OPEN=DEFAULT"));
}

TEST_F(ObjectsTest, FoldersOpenInTheFileManager) {
  std::string newmp3 = dir_ + "/NewMP3";
  fs::create_directory(newmp3);
  HOBJECT h = WinQueryObject(newmp3.c_str());
  ASSERT_NE(h, 0u);
  EXPECT_FALSE(WinSetObjectData(h, "OPEN=DEFAULT;ALWAYSSORT=YES")) << "no xdg-open installed";

  fake("xdg-open");
  // Opened twice in a row, as a sorted open asks: one file manager window.
  EXPECT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT;ALWAYSSORT=YES"));
  // The repeated open must report success although it starts nothing; the count of 1 below shows
  // that.
  EXPECT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT;ALWAYSSORT=YES"));
  // Waits for the first run to finish, so that its log lines can't mix with those of the next one.
  std::vector<std::string> log = wait_log("xdg-open", 1);

  // A folder object makes its directory in its location and opens it.
  HOBJECT folder = WinCreateObject("WPFolder", "Songs", "OBJECTID=<SONGS>", newmp3.c_str(), 0);
  ASSERT_NE(folder, 0u);
  EXPECT_TRUE(fs::is_directory(newmp3 + "/Songs"));
  EXPECT_TRUE(WinSetObjectData(folder, "OPEN=DEFAULT"));
  log = wait_log("xdg-open", 2);
  // Whole lines are compared, so the line for the Songs folder is not counted as one for its
  // parent.
  EXPECT_EQ(std::count(log.begin(), log.end(), "arg:" + newmp3), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "arg:" + newmp3 + "/Songs"), 1);
  // Later, the same folder opens again: the user may have closed its window.
  DosSleep(1600);
  // By now 1600 ms have passed, so this open no longer counts as a repeat of the earlier ones and
  // must start the file manager again.
  EXPECT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT"));
  log = wait_log("xdg-open", 3);
  EXPECT_EQ(std::count(log.begin(), log.end(), "arg:" + newmp3), 2);

  // Files are never deleted through an object; a vanished path cannot open.
  EXPECT_FALSE(WinDestroyObject(h));
  EXPECT_TRUE(fs::is_directory(newmp3));
  fs::remove_all(newmp3);
  // The handle still names the path, but the folder behind it is gone by now, so the open must
  // fail.
  EXPECT_FALSE(WinSetObjectData(h, "OPEN=DEFAULT"));
  EXPECT_FALSE(WinSetObjectData(0, "OPEN=DEFAULT"));
}

}  // namespace

TEST_F(ObjectsTest, OneViewWhileItRunsWhenConcurrentViewsAreRefused) {
  // A program that runs until it is ended, started straight from its own
  // name, so a view is a child with that name from the moment it starts.
  const std::string exe = bin_ + "/view";
  // A link to a real binary runs under this name, whereas a shell script would run as the shell.
  fs::create_symlink("/bin/sleep", exe);
  auto views = [&] { return child_process::RunningChildren(exe); };
  auto end_views = [&] {
    // Asks every view to end, then waits up to 500 rounds of 10 ms, about five seconds, until none
    // is listed. The result tells whether they are all gone.
    for (pid_t pid : views()) kill(pid, SIGTERM);
    for (int i = 0; i < 500 && !views().empty(); ++i) std::this_thread::sleep_for(10ms);
    return views().empty();
  };

  // Only a CCVIEW of NO, in capitals or small letters, limits the object to one view. YES and a
  // missing key both allow a second.
  struct Case {
    const char* ccview;
    size_t views_after_two_opens;
  } cases[] = {{";CCVIEW=NO", 1}, {";CCVIEW=no", 1}, {"", 2}, {";CCVIEW=YES", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ccview);
    // The parameter makes each view sleep for 30 seconds, long enough to be still running when it
    // is counted, yet it ends by itself if the test stops early.
    const std::string setup = "EXENAME=" + exe + ";PARAMETERS=30;NOTVISIBLE=YES" + c.ccview;
    HOBJECT h = WinCreateObject("WPProgram", "V", setup.c_str(), "<WP_NOWHERE>", 0);
    ASSERT_NE(h, 0u);
    ASSERT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT"));
    // With concurrent views refused this open starts nothing, but it still has to report success.
    EXPECT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT"));
    EXPECT_EQ(views().size(), c.views_after_two_opens);

    // Once the view has ended, an open starts one again.
    ASSERT_TRUE(end_views());
    ASSERT_TRUE(WinSetObjectData(h, "OPEN=DEFAULT"));
    EXPECT_EQ(views().size(), 1u);
    // Leaves no view running, so the counts of the next row start from zero.
    ASSERT_TRUE(end_views());
    EXPECT_TRUE(WinDestroyObject(h));
  }
}
