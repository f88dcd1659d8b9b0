// The whole program with its Find Songs window open, on drives made at test
// time: the fixture and the readers of the window's menus, rows and boxes.
#pragma once

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "dos/drives.h"
#include "finder/find_state.h"
#include "pm/ctl_listbox.h"
#include "pm/mclb.h"
#include "support/lirvan_program.h"

namespace lirvan_find_test {

using namespace lirvan_test;
using namespace std::chrono_literals;

inline void Touch(const std::string& path, const std::string& bytes = "") {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// An MP3 file as far as the tag reader cares: some audio bytes and an
// ID3v1 record at the end.
inline void TaggedSong(const std::string& path, const std::string& title, const std::string& artist,
                       const std::string& album, const std::string& year, unsigned char genre) {
  std::string tag(128, '\0');
  auto put = [&](size_t at, size_t n, const std::string& s) {
    tag.replace(at, std::min(n, s.size()), s.substr(0, n));
  };
  put(0, 3, "TAG");
  put(3, 30, title);
  put(33, 30, artist);
  put(63, 30, album);
  put(93, 4, year);
  tag[127] = static_cast<char>(genre);
  Touch(path, std::string(1024, '\x55') + tag);
}

inline std::string MenuText(HWND menu, USHORT item) {
  char text[300] = "";
  WinSendMsg(menu, MM_QUERYITEMTEXT, MPFROM2SHORT(item, sizeof text), MPFROMP(text));
  return text;
}

inline USHORT MenuAttrs(HWND menu, USHORT item) {
  return SHORT1FROMMR(WinSendMsg(menu, MM_QUERYITEMATTR, MPFROM2SHORT(item, TRUE),
                                 MPFROMSHORT(MIA_CHECKED | MIA_DISABLED)));
}

// The ids of a menu's items in order.
inline std::vector<USHORT> MenuIds(HWND menu) {
  std::vector<USHORT> ids;
  const LONG n = LONGFROMMR(WinSendMsg(menu, MM_QUERYITEMCOUNT, nullptr, nullptr));
  for (LONG i = 0; i < n; ++i)
    ids.push_back(SHORT1FROMMR(
        WinSendMsg(menu, MM_ITEMIDFROMPOSITION, MPFROMSHORT(static_cast<USHORT>(i)), nullptr)));
  return ids;
}

inline MENUITEM Item(HWND menu, USHORT id) {
  MENUITEM mi{};
  WinSendMsg(menu, MM_QUERYITEM, MPFROM2SHORT(id, TRUE), &mi);
  return mi;
}

inline std::vector<std::string> Rows(HWND list) {
  std::vector<std::string> rows;
  const LONG n = LONGFROMMR(WinSendMsg(list, LM_QUERYITEMCOUNT, nullptr, nullptr));
  for (LONG i = 0; i < n; ++i) {
    char text[1024] = "";
    WinSendMsg(list, LM_QUERYITEMTEXT, MPFROM2LONG(static_cast<ULONG>(i), sizeof text),
               MPFROMP(text));
    rows.push_back(text);
  }
  return rows;
}

// Field n (0-based) of every row.
inline std::vector<std::string> Column(HWND list, size_t n) {
  std::vector<std::string> out;
  for (const std::string& row : Rows(list)) {
    std::vector<std::string> fields(1);
    for (char c : row) {
      if (c == '\x02') {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    out.push_back(n < fields.size() ? fields[n] : std::string());
  }
  return out;
}

inline std::string WindowText(HWND hwnd) {
  char text[600] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

inline void Answer(HWND box, USHORT button) {
  ASSERT_NE(box, 0u);
  WinPostMsg(box, WM_COMMAND, MPFROMSHORT(button), MPFROM2SHORT(CMDSRC_PUSHBUTTON, 0));
  ASSERT_TRUE(WaitUntil([&] { return !WinIsWindow(0, box); }));
}

// The program on drives that the test names (PM_DRIVES), with its Find Songs
// window open.
class FindSongsTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (HasFatalFailure()) return;
    drives_ = g_root + "/drives" + std::to_string(count_);
    fs::create_directories(drives_);
  }

  void TearDown() override {
    ProgramTest::TearDown();
    EXPECT_TRUE(WaitUntil([] { return g_find.search_threads.load() == 0; }));
    unsetenv("PM_DRIVES");
    pm::dos::reload_drives();
  }

  // A directory for each letter, mapped before the program starts.
  void Drives(const std::string& letters) {
    std::string spec;
    for (char l : letters) {
      const std::string dir = Drive(l);
      fs::create_directories(dir);
      if (!spec.empty()) spec += ",";
      spec += std::string(1, l) + "=" + dir;
    }
    setenv("PM_DRIVES", spec.c_str(), 1);
    pm::dos::reload_drives();
  }

  std::string Drive(char letter) const { return drives_ + "/" + letter; }

  void StartWithFindSongs(const std::string& letters) {
    Drives(letters);
    ProfileWithEngine();
    Start();
    WaitRunning();
    if (HasFatalFailure()) return;
    OpenFindSongs();
  }

  void OpenFindSongs() {
    WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kFindSongsItem), MPFROM2SHORT(CMDSRC_MENU, 0));
    ASSERT_NE(WaitForTopLevel("C:\\*.mp3"), 0u);
    ASSERT_TRUE(PmTestWaitIdle(100000));
    ASSERT_NE(g_find.results_list, 0u);
  }

  static void Command(USHORT id) {
    WinPostMsg(g_find.client, WM_COMMAND, MPFROMSHORT(id), MPFROM2SHORT(CMDSRC_MENU, 0));
  }

  // Chooses the drive and waits for "Search Complete.", which stays open.
  static HWND SearchUntilComplete(char letter) {
    Command(static_cast<USHORT>(letter - 'A' + 1));
    return WaitForTopLevel("Information");
  }

  // Chooses the drive and answers "Search Complete.".
  static void Search(char letter) {
    HWND box = SearchUntilComplete(letter);
    ASSERT_NE(box, 0u) << "no Search Complete. for " << letter;
    EXPECT_TRUE(HasText(box, "Search Complete."));
    Answer(box, MBID_OK);
    ASSERT_TRUE(WaitUntil([] { return g_find.search_threads.load() == 0; }));
    ASSERT_TRUE(PmTestWaitIdle(100000));
  }

  static std::string Title() { return WindowText(WinWindowFromID(g_find.frame, FID_TITLEBAR)); }

  std::string drives_;
};

}  // namespace lirvan_find_test
