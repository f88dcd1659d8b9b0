// The program's desktop objects in the whole program on the null driver:
// the program icon as a launcher on the desktop and in the applications
// menu, the volume control and the NewMP3 folder opened through fake
// programs on a PATH of the test's own, and the NewMP3 directory at start.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "support/child_process.h"
#include "support/lirvan_program.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

const bool g_env = ProgramClockAt("0.05");

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

std::vector<std::string> Launchers(const std::string& dir) {
  std::vector<std::string> out;
  if (!fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".desktop") out.push_back(e.path().string());
  return out;
}

std::map<std::string, std::string> Keys(const std::string& text) {
  std::map<std::string, std::string> keys;
  for (const std::string& l : Lines(text)) {
    const size_t eq = l.find('=');
    if (eq != std::string::npos) keys[l.substr(0, eq)] = l.substr(eq + 1);
  }
  return keys;
}

// A visible top-level window that shows text somewhere in it, or 0.
HWND BoxWith(const std::string& text) {
  for (HWND h : PmTestTopLevels())
    if (Info(h).visible && HasText(h, text)) return h;
  return 0;
}

class DesktopTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    bin_ = dir_ + "/bin";
    fs::create_directories(bin_);
    fs::create_directories(g_root + "/home/Desktop");
    old_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    // Only the fakes below: no real mixer or file manager ever starts.
    setenv("PATH", bin_.c_str(), 1);
    OpenQueue();
    ForgetProgramObject();
  }
  void TearDown() override {
    ProgramTest::TearDown();
    ForgetProgramObject();
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(g_root + "/home/Desktop");
    fs::remove_all(g_root + "/data/applications");
  }

  // A program that appends one line per run to a log of its name: "run"
  // and " arg:" before each argument, written at once, so that two runs at
  // the same moment cannot mix their lines.
  void Fake(const std::string& name, const std::string& where = "") {
    const std::string path = (where.empty() ? bin_ : where) + "/" + name;
    std::ofstream(path) << "#!/bin/sh\nline=run\nfor a in \"$@\"; do line=\"$line arg:$a\"; done\n"
                        << "echo \"$line\" >> '" << dir_ << "/" << name << ".log'\n";
    chmod(path.c_str(), 0755);
  }
  // Whether every run of the fake `name` has ended and been reaped.
  bool FakeEnded(const std::string& name) {
    return WaitUntil([&] { return child_process::RunningChildren(bin_ + "/" + name).empty(); });
  }
  std::vector<std::string> Log(const std::string& name, size_t runs) {
    std::vector<std::string> lines;
    WaitUntil([&] { return (lines = Lines(Slurp(dir_ + "/" + name + ".log"))).size() >= runs; });
    return lines;
  }

  // A second start in one test finds the profile and its engine in place.
  void Launch() {
    if (!fs::exists(dir_ + "/lirvan.ini")) ProfileWithEngine({{"Tagdata", "0"}});
    Start();
    WaitRunning();
  }

  static void Command(USHORT id) {
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(id), MPVOID));
  }

  // Waits for the box that shows text, answers it with the button and
  // waits for it to go.
  static bool Answer(const std::string& text, USHORT button) {
    HWND box = 0;
    if (!WaitUntil([&] { return (box = BoxWith(text)) != 0; })) return false;
    WinPostMsg(box, WM_COMMAND, MPFROMSHORT(button), MPFROM2SHORT(CMDSRC_PUSHBUTTON, FALSE));
    return WaitUntil([&] { return !WinIsWindow(0, box); }) && PmTestWaitIdle(100000);
  }

  // The object registry outlives each test.
  static void ForgetProgramObject() {
    if (HOBJECT h = WinQueryObject("<WP_Lirvan>")) WinDestroyObject(h);
  }

  std::string desktop() const { return g_root + "/home/Desktop"; }
  std::string apps() const { return g_root + "/data/applications"; }

  std::string bin_, old_path_;
};

TEST_F(DesktopTest, ProgramIconYesTwiceMakesOneLauncherThatOpensMp3Files) {
  Fake("lirvan", dir_);
  Launch();
  for (int i = 0; i < 2; ++i) {
    Command(kProgramIconItem);
    ASSERT_TRUE(Answer("Create Desktop Icon ?", MBID_YES));
  }
  EXPECT_EQ(BoxWith("WinCreateObject error:"), 0u);
  const std::vector<std::string> on_desktop = Launchers(desktop());
  const std::vector<std::string> in_menu = Launchers(apps());
  ASSERT_EQ(on_desktop.size(), 1u);
  ASSERT_EQ(in_menu.size(), 1u);
  std::map<std::string, std::string> keys = Keys(Slurp(in_menu[0]));
  EXPECT_EQ(keys["Name"], "Lirvan");
  EXPECT_EQ(keys["MimeType"], "audio/mpeg;");
  EXPECT_EQ(keys["Exec"], dir_ + "/lirvan %f");
  EXPECT_EQ(Slurp(on_desktop[0]), Slurp(in_menu[0]));
  Close();
}

TEST_F(DesktopTest, ProgramIconNoMakesNothing) {
  Fake("lirvan", dir_);
  Launch();
  Command(kProgramIconItem);
  ASSERT_TRUE(Answer("Create Desktop Icon ?", MBID_NO));
  EXPECT_TRUE(Launchers(desktop()).empty());
  EXPECT_TRUE(Launchers(apps()).empty());
  EXPECT_EQ(WinQueryObject("<WP_Lirvan>"), 0u);
  EXPECT_EQ(BoxWith("Error"), 0u);
  Close();
}

TEST_F(DesktopTest, AProgramPathTooLongForTheSetupIsRefusedWithoutAsking) {
  // 200 characters: the setup string of 255 bytes holds at most 183.
  std::string deep = dir_;
  while (DosOf(deep).size() < 190) deep += "/longer-directory";
  fs::create_directories(deep);
  dir_ = deep;
  program_ = DosOf(dir_) + "\\lirvan";
  ini_ = DosOf(dir_) + "\\lirvan.ini";
  ASSERT_GT(program_.size(), 183u);
  ASSERT_LT(program_.size(), 260u);
  Fake("lirvan", dir_);
  Launch();
  Command(kProgramIconItem);
  ASSERT_TRUE(Answer("The program's path is too long for a desktop icon.", MBID_OK));
  EXPECT_EQ(BoxWith("Create Desktop Icon ?"), 0u);
  EXPECT_TRUE(Launchers(desktop()).empty());
  EXPECT_TRUE(Launchers(apps()).empty());
  EXPECT_EQ(WinQueryObject("<WP_Lirvan>"), 0u);
  Close();
}

TEST_F(DesktopTest, VolumeOpensTheFirstMixerInstalled) {
  Launch();
  ASSERT_NE(g_app.volume_object, 0u);
  EXPECT_EQ(WinQueryObject("<MVC>"), g_app.volume_object);

  // None installed.
  Command(kVolumeItem);
  ASSERT_TRUE(Answer("Volume Control Object", MBID_OK));

  Fake("xfce4-mixer");
  Fake("gnome-control-center");
  Command(kVolumeItem);
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(BoxWith("Volume Control Object"), 0u);
  EXPECT_EQ(Log("gnome-control-center", 1), (std::vector<std::string>{"run arg:sound"}));
  // The object allows one view: another mixer starts once this one has ended.
  ASSERT_TRUE(FakeEnded("gnome-control-center"));

  Fake("pavucontrol");
  Command(kVolumeItem);
  EXPECT_EQ(Log("pavucontrol", 1), (std::vector<std::string>{"run"}));
  EXPECT_FALSE(fs::exists(dir_ + "/xfce4-mixer.log"));
  Close();
}

TEST_F(DesktopTest, NewMp3sOpensTheFolderInTheFileManager) {
  Fake("xdg-open");
  Launch();
  Command(kNewMp3Item);
  // Asked twice, as the folder is opened sorted, but one window opens.
  const std::vector<std::string> log = Log("xdg-open", 1);
  EXPECT_EQ(log, (std::vector<std::string>(1, "run arg:" + dir_ + "/NewMP3")));

  fs::remove_all(dir_ + "/NewMP3");
  Command(kNewMp3Item);
  ASSERT_TRUE(Answer("Error accessing: " + DosOf(dir_) + "\\NewMP3", MBID_OK));
  EXPECT_EQ(Lines(Slurp(dir_ + "/xdg-open.log")).size(), 1u);
  Close();
}

TEST_F(DesktopTest, StartUpMakesTheNewMp3DirectoryOnlyWhenNothingHasItsName) {
  enum class Before { kNothing, kDirectory, kPlainFile };
  struct Case {
    const char* what;
    Before before;
    bool directory_after;
    std::string kept;  // what the file there holds afterwards, if any
  } cases[] = {
      {"nothing", Before::kNothing, true, ""},
      {"a directory", Before::kDirectory, true, "recorded"},
      {"a plain file", Before::kPlainFile, false, "not a directory"},
  };
  const std::string newmp3 = dir_ + "/NewMP3";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(newmp3);
    if (c.before == Before::kDirectory) {
      fs::create_directories(newmp3);
      std::ofstream(newmp3 + "/kept.mp3") << "recorded";
    } else if (c.before == Before::kPlainFile) {
      std::ofstream(newmp3) << "not a directory";
    }
    Launch();
    EXPECT_EQ(BoxWith("Error"), 0u);
    EXPECT_EQ(fs::is_directory(newmp3), c.directory_after);
    switch (c.before) {
      case Before::kNothing:
        EXPECT_TRUE(fs::is_empty(newmp3));
        break;
      case Before::kDirectory:
        EXPECT_EQ(Slurp(newmp3 + "/kept.mp3"), c.kept);
        break;
      case Before::kPlainFile:
        EXPECT_EQ(Slurp(newmp3), c.kept);
        break;
    }
    Close();
    ASSERT_TRUE(WaitUntil([] { return Children().empty(); }));
    ResetAppState();
  }
}

}  // namespace
