// Locating the engine in the file dialog: the dialog the user sees, and
// which choices become the engine path. Only a file named Q.EXE, in any
// case of letters, is taken; every other outcome keeps the old path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "engine/engine.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_listbox.h"
#include "pm/dlg.h"
#include "pm/dosfile.h"
#include "pm/filedlg.h"
#include "pm/test.h"
#include "pm/win.h"

namespace {

using namespace std::chrono_literals;

// Runs during static initialisation, before any fixture, so the scale is in the environment when
// SetUp first calls WinInitialize. At 0.05, 1000 platform ms pass in 50.
const bool g_env = [] {
  setenv("PM_TIME_SCALE", "0.05", 1);
  return true;
}();

// No folder made by these tests has this path, so an untouched engine path can be told from a
// newly chosen one.
constexpr char kStalePath[] = "C:\\gone\\q.exe";

// Maps "/tmp/a/b" to "C:\tmp\a\b".
std::string dos_of(const std::string& native) {
  std::string dos = "C:" + native;
  for (char& c : dos)
    if (c == '/') c = '\\';
  return dos;
}

std::string text_of(HWND hwnd) {
  char buf[CCHMAXPATH] = {};
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

std::vector<std::string> items(HWND lb) {
  std::vector<std::string> v;
  LONG n = static_cast<LONG>(LONGFROMMR(WinSendMsg(lb, LM_QUERYITEMCOUNT, nullptr, nullptr)));
  for (LONG i = 0; i < n; ++i) {
    char buf[CCHMAXPATH] = {};
    WinSendMsg(lb, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf);
    v.push_back(buf);
  }
  return v;
}

// The visible file dialog, found among the top-level windows by its title.
HWND wait_for_dialog() {
  // The limit is ten real seconds, as steady_clock does not follow PM_TIME_SCALE. When it passes,
  // the caller gets 0.
  const auto until = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < until) {
    for (HWND h : PmTestTopLevels()) {
      PMTESTWINDOW w;
      if (PmTestQueryWindow(h, &w) && w.visible && w.text == "Locate q.exe") {
        PmTestWaitIdle(100000);
        return h;
      }
    }
    std::this_thread::sleep_for(2ms);
  }
  return 0;
}

// What the dialog showed before any key was sent. The driver thread fills it in, and the test
// reads it once locate has joined that thread.
struct Seen {
  std::string field;
  std::string ok_text;
  std::vector<std::string> files;
};

class LocateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_env);
    char tmpl[] = "/tmp/lirvan-locate-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ResetAppState();
    std::strcpy(g_app.engine_path, kStalePath);
  }

  void TearDown() override {
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // A directory holding these files, made the current one so the dialog
  // opens there.
  std::string folder(const std::string& name, const std::vector<std::string>& files) {
    // mkdir refuses an existing name, so each call within a test needs a name of its own.
    std::string native = dir_ + "/" + name;
    EXPECT_EQ(mkdir(native.c_str(), 0755), 0);
    for (const std::string& f : files) {
      int fd = ::open((native + "/" + f).c_str(), O_CREAT | O_WRONLY, 0755);
      EXPECT_GE(fd, 0);
      ::close(fd);
    }
    // Drives count from 1 for A:, so 3 is C:, the drive that dos_of puts in front.
    EXPECT_EQ(DosSetDefaultDisk(3), NO_ERROR);
    EXPECT_EQ(DosSetCurrentDir(dos_of(native).c_str()), NO_ERROR);
    return dos_of(native);
  }

  // Runs the locate dialog; typed is entered in the name field, or Esc
  // pressed when it is null.
  BOOL locate(const char* typed, Seen* seen = nullptr) {
    // LocateEngine holds this thread while the dialog is open, so a second thread plays the user.
    // Both threads use the flag, hence the atomic.
    std::atomic<bool> returned{false};
    std::thread driver([&] {
      HWND dlg = wait_for_dialog();
      ASSERT_NE(dlg, 0u) << "no file dialog titled \"Locate q.exe\" appeared";
      HWND field = WinWindowFromID(dlg, DID_FILENAME_ED);
      if (seen) {
        seen->field = text_of(field);
        seen->ok_text = text_of(WinWindowFromID(dlg, DID_OK));
        seen->files = items(WinWindowFromID(dlg, DID_FILES_LB));
      }
      if (typed) {
        WinSetFocus(HWND_DESKTOP, field);
        // Selects the whole field, so that the typed name replaces the "q.*" standing there and is
        // not added to it.
        WinSendMsg(field, EM_SETSEL, MPFROM2SHORT(0, 0xFFFF), nullptr);
        PmTestType(typed);
        // Lets the typed characters be handled first, so that Enter acts on the complete name.
        PmTestWaitIdle(100000);
        PmTestKey(VK_NEWLINE, 0, 0);
      } else {
        PmTestKey(VK_ESC, 0, 0);
      }
      // A dialog that stayed open must not hang the test.
      for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(10ms);
      if (!returned) {
        ADD_FAILURE() << "the dialog stayed open";
        // The failure is already recorded. Esc and Enter in turn, twenty presses over about a
        // second, try to close what is still open so that LocateEngine can return and the join can
        // finish.
        for (int i = 0; i < 20 && !returned; ++i) {
          PmTestKey(i % 2 ? VK_NEWLINE : VK_ESC, 0, 0);
          std::this_thread::sleep_for(50ms);
        }
      }
    });
    BOOL ok = LocateEngine(HWND_DESKTOP);
    returned = true;
    driver.join();
    return ok;
  }

  std::string dir_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
};

TEST_F(LocateTest, TheDialogOffersTheEngineFilesOfTheCurrentDirectory) {
  // The pattern "q.*" needs a dot right after the q, in either case: Q.EXE and q.txt match, qq.exe
  // and lirvan do not.
  folder("bin", {"Q.EXE", "q.txt", "qq.exe", "lirvan"});
  Seen seen;
  EXPECT_FALSE(locate(nullptr, &seen));
  EXPECT_EQ(seen.field, "q.*");
  EXPECT_EQ(seen.ok_text, "~OK");
  EXPECT_EQ(seen.files, (std::vector<std::string>{"Q.EXE", "q.txt"}));
  EXPECT_STREQ(g_app.engine_path, kStalePath);
}

TEST_F(LocateTest, QExeInAnyCaseBecomesTheEnginePath) {
  struct Case {
    const char* on_disk;
    const char* typed;
  };
  // The third pair types another spelling than the one on disk. The path must then end in the name
  // on disk, q.Exe, and not in the typed Q.eXE.
  const Case cases[] = {{"Q.EXE", "Q.EXE"}, {"q.exe", "q.exe"}, {"q.Exe", "Q.eXE"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on_disk);
    std::strcpy(g_app.engine_path, kStalePath);
    std::string dos = folder("ok" + std::to_string(n++), {c.on_disk, "q.txt"});
    EXPECT_TRUE(locate(c.typed));
    EXPECT_EQ(std::string(g_app.engine_path), dos + "\\" + c.on_disk);
  }
}

TEST_F(LocateTest, AnyOtherChoiceKeepsTheOldPath) {
  // Each typed file exists, so a refusal comes from its name and not from a missing file.
  // q.exe.bak would pass a check of the beginning alone, and xq.exe a check of the end alone.
  folder("other", {"q.exe", "q.txt", "qq.exe", "q.exe.bak", "xq.exe"});
  for (const char* typed : {"q.txt", "qq.exe", "q.exe.bak", "xq.exe"}) {
    SCOPED_TRACE(typed);
    EXPECT_FALSE(locate(typed));
    EXPECT_STREQ(g_app.engine_path, kStalePath);
  }
  SCOPED_TRACE("cancelled");
  EXPECT_FALSE(locate(nullptr));
  EXPECT_STREQ(g_app.engine_path, kStalePath);
}

}  // namespace
