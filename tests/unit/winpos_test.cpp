// The window position store: position, size, state and presentation
// parameters round trip through the user profile; damaged records and
// positions off the screen.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pm/shell.h"
#include "pm/win.h"

namespace {

namespace fs = std::filesystem;

// Stores one invisible window's position under an application and key name, restores it into a
// second window and compares what that window then reports. The fixture gives each test its own
// home directory, PM session and message queue; the damaged-record test relies on this, because
// its first restore must find nothing. Windows made by frame() are read back through pos() and
// param(), while stored_blob() fetches the raw record so that a test can corrupt it and write it
// back.
constexpr char kClass[] = "WinPosTest";

MRESULT EXPENTRY plain_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

class WinPosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/pm-winpos-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("HOME", dir_.c_str(), 1);
    // Both variables are set before the first PM call, so whatever PM reads from them already
    // points into the temporary directory.
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    hab_ = WinInitialize(0);
    ASSERT_NE(hab_, 0u);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_NE(hmq_, 0u);
    ASSERT_TRUE(WinRegisterClass(hab_, kClass, plain_proc, 0, 0));
    cx_screen_ = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
    cy_screen_ = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
    // The off-screen test needs room to fit a whole 200 by 100 window; this floor guarantees it.
    ASSERT_GT(cx_screen_, 300);
    ASSERT_GT(cy_screen_, 300);
  }
  void TearDown() override {
    // Windows go first, then the queue, then the anchor block: the reverse of their creation.
    for (HWND w : windows_) WinDestroyWindow(w);
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    fs::remove_all(dir_);
  }

  // An invisible top-level window, as the program's frame is before it shows.
  HWND frame(LONG x, LONG y, LONG cx, LONG cy) {
    HWND w = WinCreateWindow(HWND_DESKTOP, kClass, "", 0, x, y, cx, cy, 0, HWND_TOP, 0, nullptr,
                             nullptr);
    EXPECT_NE(w, 0u);
    windows_.push_back(w);
    return w;
  }

  static SWP pos(HWND w) {
    SWP swp{};
    // ASSERT_TRUE would not compile in a function that returns a value, so after a failed query
    // the caller gets an all-zero SWP.
    EXPECT_TRUE(WinQueryWindowPos(w, &swp));
    return swp;
  }

  static std::string param(HWND w, ULONG id) {
    char buf[128] = {};
    ULONG found = 0;
    // QPF_NOINHERIT keeps an owner's parameter from passing for the window's own. The returned
    // length is kept, so embedded and trailing null bytes take part in comparisons.
    ULONG n = WinQueryPresParam(w, id, 0, &found, sizeof buf, buf, QPF_NOINHERIT);
    return found == id ? std::string(buf, n) : "<none>";
  }

  // Asks for the size first, then reads that many bytes. No record gives an empty string.
  std::string stored_blob() {
    ULONG size = 0;
    if (!PrfQueryProfileSize(HINI_USERPROFILE, "Lirvan", "Main", &size)) return {};
    std::string blob(size, '\0');
    EXPECT_TRUE(PrfQueryProfileData(HINI_USERPROFILE, "Lirvan", "Main", blob.data(), &size));
    return blob;
  }

  std::string dir_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  LONG cx_screen_ = 0, cy_screen_ = 0;
  std::vector<HWND> windows_;
};

TEST_F(WinPosTest, PositionSizeAndPresParamsRoundTrip) {
  HWND saved = frame(100, 120, 300, 200);
  LONG green = 0x00FF00;
  ASSERT_TRUE(WinSetPresParam(saved, PP_BACKGROUNDCOLOR, sizeof green, &green));
  // The length 7 counts the six characters of "8.Helv" and the terminating null.
  ASSERT_TRUE(WinSetPresParam(saved, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv")));
  ASSERT_TRUE(WinStoreWindowPos("Lirvan", "Main", saved));

  // All four numbers differ from the saved window's, so a restore that changed nothing would fail
  // below.
  HWND restored = frame(5, 6, 50, 60);
  ASSERT_TRUE(WinRestoreWindowPos("Lirvan", "Main", restored));
  SWP swp = pos(restored);
  EXPECT_EQ(swp.x, 100);
  EXPECT_EQ(swp.y, 120);
  EXPECT_EQ(swp.cx, 300);
  EXPECT_EQ(swp.cy, 200);
  EXPECT_FALSE(WinIsWindowVisible(restored)) << "restoring must not show the window";
  EXPECT_EQ(param(restored, PP_BACKGROUNDCOLOR),
            std::string(reinterpret_cast<const char*>(&green), sizeof green));
  EXPECT_EQ(param(restored, PP_FONTNAMESIZE), std::string("8.Helv", 7));
  EXPECT_EQ(param(restored, PP_FOREGROUNDCOLOR), "<none>");

  // Another key is another record.
  EXPECT_FALSE(WinRestoreWindowPos("Lirvan", "Other", restored));
}

TEST_F(WinPosTest, MaximisedAndMinimisedStatesComeBack) {
  struct Case {
    ULONG set;
    ULONG expect;
  } cases[] = {{SWP_MAXIMIZE, SWP_MAXIMIZE}, {SWP_MINIMIZE, SWP_MINIMIZE}, {SWP_RESTORE, 0}};
  for (const Case& c : cases) {
    HWND saved = frame(10, 10, 200, 100);
    // Without SWP_MOVE or SWP_SIZE the zero coordinates are ignored and only the state changes.
    ASSERT_TRUE(WinSetWindowPos(saved, 0, 0, 0, 0, 0, c.set));
    ASSERT_TRUE(WinStoreWindowPos("Lirvan", "Main", saved));
    HWND restored = frame(10, 10, 200, 100);
    // A window that is maximised now goes back to normal when that was stored.
    ASSERT_TRUE(WinSetWindowPos(restored, 0, 0, 0, 0, 0, SWP_MAXIMIZE));
    ASSERT_TRUE(WinRestoreWindowPos("Lirvan", "Main", restored));
    // The mask drops unrelated flags; a normal window has neither bit, hence the expected 0 for
    // SWP_RESTORE.
    EXPECT_EQ(pos(restored).fl & (SWP_MINIMIZE | SWP_MAXIMIZE), c.expect) << "set " << c.set;
    EXPECT_FALSE(WinIsWindowVisible(restored));
  }
}

TEST_F(WinPosTest, NothingStoredOrDamagedRecordFails) {
  // These numbers differ from those of the saved window, so the checks after the loop reveal a
  // damaged record that was partly applied.
  HWND w = frame(11, 22, 333, 144);
  EXPECT_FALSE(WinRestoreWindowPos("Lirvan", "Main", w));

  HWND saved = frame(40, 50, 260, 170);
  ASSERT_TRUE(WinSetPresParam(saved, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv")));
  ASSERT_TRUE(WinStoreWindowPos("Lirvan", "Main", saved));
  std::string good = stored_blob();
  ASSERT_GT(good.size(), 8u);

  std::vector<std::string> damaged = {std::string(), "garbage", std::string(64, '\xFF')};
  // Tries each proper prefix, from 0 bytes up to one byte short. With the extra "x" below, this
  // requires the length to match exactly.
  for (size_t cut = 0; cut < good.size(); ++cut) damaged.push_back(good.substr(0, cut));
  damaged.push_back(good + "x");
  std::string wrong_magic = good;
  wrong_magic[0] = 'X';
  damaged.push_back(wrong_magic);
  for (const std::string& blob : damaged) {
    ASSERT_TRUE(PrfWriteProfileData(HINI_USERPROFILE, "Lirvan", "Main", blob.data(),
                                    static_cast<ULONG>(blob.size())));
    EXPECT_FALSE(WinRestoreWindowPos("Lirvan", "Main", w)) << "record of " << blob.size();
  }
  SWP swp = pos(w);
  EXPECT_EQ(swp.x, 11);
  EXPECT_EQ(swp.cx, 333);
  EXPECT_EQ(param(w, PP_FONTNAMESIZE), "<none>");

  EXPECT_FALSE(WinStoreWindowPos("Lirvan", "Main", 0xDEAD));
  EXPECT_FALSE(WinRestoreWindowPos("Lirvan", "Main", 0xDEAD));
}

TEST_F(WinPosTest, PositionOffTheScreenComesBackOnIt) {
  const LONG W = cx_screen_, H = cy_screen_;
  struct Case {
    LONG x, y;
    bool moved;
  } cases[] = {
      {W + 500, H + 300, true}, {-1000, 40, true},       {30, -900, true}, {W, 10, true},
      {-150, 10, false},        {W - 10, H - 10, false},
  };
  // A 200 by 100 window at x = -150 still shows 50 columns, and one at W - 10, H - 10 shows a 10
  // by 10 corner, so both stay put. At x = -1000 it ends at -800, and at x = W it starts past the
  // last column, so it must be moved.
  for (const Case& c : cases) {
    HWND saved = frame(c.x, c.y, 200, 100);
    ASSERT_TRUE(WinStoreWindowPos("Lirvan", "Main", saved));
    HWND restored = frame(1, 1, 10, 10);
    ASSERT_TRUE(WinRestoreWindowPos("Lirvan", "Main", restored));
    SWP swp = pos(restored);
    SCOPED_TRACE("stored at " + std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(swp.cx, 200);
    EXPECT_EQ(swp.cy, 100);
    // A moved window may land anywhere as long as it lies wholly on the screen; no exact place is
    // required.
    if (c.moved) {
      EXPECT_GE(swp.x, 0);
      EXPECT_GE(swp.y, 0);
      EXPECT_LE(swp.x + swp.cx, W);
      EXPECT_LE(swp.y + swp.cy, H);
    } else {
      EXPECT_EQ(swp.x, c.x);
      EXPECT_EQ(swp.y, c.y);
    }
  }
}

}  // namespace
