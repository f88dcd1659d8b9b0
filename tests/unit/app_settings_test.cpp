// The settings profile: what a save writes, what a load gives back, and
// what happens with a missing or unopenable profile, odd check values,
// overlong texts and short Recall lists. The check marks live in the
// program's own popup menu, inside its Setup submenu.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/state.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/shell.h"
#include "pm/win.h"

namespace {

// Ids of the two checkable items in menu 500. The tests pair 506 with the profile key "Random" and
// 505 with "Tagdata".
constexpr USHORT kRandom = 506;
constexpr USHORT kTagInfo = 505;
constexpr char kApp[] = "Lirvan";

// Asks the file system directly, so looking for the profile never opens it. True for a directory
// as well.
bool file_exists(const std::string& native) {
  struct stat st {};
  return ::stat(native.c_str(), &st) == 0;
}

// Gives each test a private directory, a message queue and a reset g_app whose menu and list box
// hold the marks and songs that are saved and loaded. The profile itself isn't made here, so a
// test starts without one until store() or SaveSettings creates it.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lirvan-settings-XXXXXX";
    // mkdtemp fills in the X's in place, so the template has to be a writable array.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ini_native_ = dir_ + "/lirvan.ini";
    // The program names its profile by a DOS path; C: is the root.
    profile_ = "C:" + ini_native_;
    // Turns /tmp/x/lirvan.ini into C:\tmp\x\lirvan.ini, while ini_native_ keeps the form that stat
    // and unlink need.
    for (char& c : profile_)
      if (c == '/') c = '\\';

    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    // The reset comes before the fields are filled, so it can't undo them.
    ResetAppState();
    g_app.hab = hab_;
    g_app.popup_menu = WinLoadMenu(HWND_DESKTOP, NULLHANDLE, 500);
    ASSERT_NE(g_app.popup_menu, 0u);
    g_app.recall_list = WinCreateWindow(HWND_DESKTOP, WC_LISTBOX, "", 0, 0, 0, 100, 100, 0,
                                        HWND_TOP, 702, nullptr, nullptr);
    ASSERT_NE(g_app.recall_list, 0u);
    // The list box doubles as the window handed to LoadSettings and SaveSettings.
    window_ = g_app.recall_list;
  }

  void TearDown() override {
    // Undoes SetUp in reverse: the windows go before the queue they were created on, and the queue
    // before its anchor block.
    WinDestroyWindow(g_app.recall_list);
    WinDestroyWindow(g_app.popup_menu);
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  static void set_check(USHORT id, bool on) {
    // TRUE beside the id makes the menu search its submenus too, which is needed because the items
    // sit one level down. The second parameter is a mask and the new value, so other attributes
    // stay as they are.
    WinSendMsg(g_app.popup_menu, MM_SETITEMATTR, MPFROM2SHORT(id, TRUE),
               MPFROM2SHORT(MIA_CHECKED, on ? MIA_CHECKED : 0));
  }

  static bool checked(USHORT id) {
    return (SHORT1FROMMR(WinSendMsg(g_app.popup_menu, MM_QUERYITEMATTR, MPFROM2SHORT(id, TRUE),
                                    MPFROMSHORT(MIA_CHECKED))) &
            MIA_CHECKED) != 0;
  }

  static void set_recall(const std::vector<std::string>& texts) {
    WinSendMsg(g_app.recall_list, LM_DELETEALL, nullptr, nullptr);
    // Appending keeps the order of the vector: texts[0] becomes item 0, which is saved under key
    // "0".
    for (const std::string& t : texts)
      WinSendMsg(g_app.recall_list, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)),
                 MPFROMP(t.c_str()));
  }

  static std::vector<std::string> recall() {
    std::vector<std::string> v;
    LONG n = static_cast<LONG>(
        LONGFROMMR(WinSendMsg(g_app.recall_list, LM_QUERYITEMCOUNT, nullptr, nullptr)));
    for (LONG i = 0; i < n; ++i) {
      // Cleared for each item, so a text never carries over from the item before.
      char buf[1024] = {};
      WinSendMsg(g_app.recall_list, LM_QUERYITEMTEXT,
                 MPFROM2LONG(static_cast<ULONG>(i), sizeof buf), buf);
      v.push_back(buf);
    }
    return v;
  }

  // The songs the list holds, ahead of the empty places missing keys leave.
  static std::vector<std::string> recall_songs() {
    std::vector<std::string> all = recall(), songs;
    size_t i = 0;
    // Stops at the first empty text: "a", "b", "", "" gives "a", "b", whereas "a", "", "b" reports
    // a failure at index 2.
    for (; i < all.size() && !all[i].empty(); ++i) songs.push_back(all[i]);
    for (; i < all.size(); ++i) EXPECT_EQ(all[i], "") << "a song after an empty place, at " << i;
    return songs;
  }

  // A stored value as the profile has it; "<missing>" when the key is absent.
  std::string stored(const char* key) {
    // Opened and closed within the call, so no handle of the test's is open while the settings
    // code runs. An ASSERT can't be used here, as it needs a function returning void.
    HINI ini = PrfOpenProfile(hab_, profile_.c_str());
    EXPECT_NE(ini, NULLHANDLE);
    char buf[1024] = {};
    PrfQueryProfileString(ini, kApp, key, "<missing>", buf, sizeof buf);
    PrfCloseProfile(ini);
    return buf;
  }

  void store(const char* key, const std::string& value) {
    // Makes the profile if there is none, so a test that begins with this call has a profile
    // holding just that key.
    HINI ini = PrfOpenProfile(hab_, profile_.c_str());
    ASSERT_NE(ini, NULLHANDLE);
    ASSERT_TRUE(PrfWriteProfileString(ini, kApp, key, value.c_str()));
    PrfCloseProfile(ini);
  }

  std::string dir_, ini_native_, profile_;
  HAB hab_ = 0;
  HMQ hmq_ = 0;
  HWND window_ = 0;
};

TEST_F(SettingsTest, WhatASaveWritesALoadGivesBack) {
  struct Case {
    bool random, tag_info;
    std::vector<std::string> songs;
    const char* engine;
    const char* playlist;
  };
  // A part-filled list with blanks and an address in it, then all nine places taken with the
  // playlist left empty, then nothing set at all. The two marks differ in the first two cases, so
  // swapped keys would show.
  const Case cases[] = {
      {true,
       false,
       {"C:\\MUSIC\\b.mp3", "http://radio.example:8000/live", "C:\\MUSIC\\with blanks.mp3"},
       "C:\\Q\\q.exe",
       "C:\\LISTS\\a.lst"},
      {false,
       true,
       {"1", "2", "3", "4", "5", "6", "7", "8", "C:\\ninth.mp3"},
       "D:\\Engine\\Q.EXE",
       ""},
      {false, false, {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    // Each case starts without a profile, or a value left by the case before could pass for a
    // saved one.
    unlink(ini_native_.c_str());
    set_check(kRandom, c.random);
    set_check(kTagInfo, c.tag_info);
    set_recall(c.songs);
    std::strcpy(g_app.engine_path, c.engine);
    std::strcpy(g_app.last_playlist_path, c.playlist);
    SaveSettings(window_, profile_.c_str(), kApp);

    for (int i = 0; i < 9; ++i) {
      // Builds "0" to "8". Places beyond the songs must be stored as empty texts; a key that was
      // left out would read back as "<missing>" and fail.
      const char key[2] = {static_cast<char>('0' + i), 0};
      EXPECT_EQ(stored(key), i < static_cast<int>(c.songs.size()) ? c.songs[i] : "") << key;
    }
    EXPECT_EQ(stored("Random"), c.random ? "1" : "0");
    EXPECT_EQ(stored("Tagdata"), c.tag_info ? "1" : "0");
    EXPECT_EQ(stored("Qapp"), c.engine);
    EXPECT_EQ(stored("Mp3List"), c.playlist);

    // A fresh start: nothing checked, nothing recalled, no paths.
    set_check(kRandom, false);
    set_check(kTagInfo, false);
    set_recall({});
    // Everything is wiped between save and load, so what is found afterwards can only come from
    // the profile. The marks need it most, since a load never clears one.
    g_app.engine_path[0] = g_app.last_playlist_path[0] = '\0';
    LoadSettings(window_, profile_.c_str(), kApp);

    EXPECT_EQ(checked(kRandom), c.random);
    EXPECT_EQ(checked(kTagInfo), c.tag_info);
    EXPECT_EQ(recall_songs(), c.songs);
    EXPECT_STREQ(g_app.engine_path, c.engine);
    EXPECT_STREQ(g_app.last_playlist_path, c.playlist);
  }
}

TEST_F(SettingsTest, AMissingProfileKeepsTheFirstRunMarksAndIsMadeBySave) {
  // What start-up does when there is no profile yet.
  set_check(kRandom, true);
  // Both marks are on beforehand, so a load that treated missing keys as "0" and cleared them
  // would be caught.
  set_check(kTagInfo, true);
  LoadSettings(window_, profile_.c_str(), kApp);
  EXPECT_TRUE(checked(kRandom));
  EXPECT_TRUE(checked(kTagInfo));
  EXPECT_EQ(recall_songs(), std::vector<std::string>{});
  EXPECT_STREQ(g_app.engine_path, "");
  EXPECT_STREQ(g_app.last_playlist_path, "");
  EXPECT_FALSE(file_exists(ini_native_)) << "loading must leave no trace";

  SaveSettings(window_, profile_.c_str(), kApp);
  EXPECT_TRUE(file_exists(ini_native_));
  EXPECT_EQ(stored("Random"), "1");
  EXPECT_EQ(stored("Tagdata"), "1");
  // "8" is the last Recall key. Reading an empty text and not "<missing>" shows that a save with
  // no songs still writes it.
  EXPECT_EQ(stored("8"), "");
}

TEST_F(SettingsTest, AProfileWithOnlyRandomLeavesTheRestEmpty) {
  store("Random", "1");
  LoadSettings(window_, profile_.c_str(), kApp);
  EXPECT_TRUE(checked(kRandom));
  EXPECT_FALSE(checked(kTagInfo));
  EXPECT_EQ(recall_songs(), std::vector<std::string>{});
  EXPECT_FALSE(recall().empty()) << "missing Recall keys still take their places";
  EXPECT_STREQ(g_app.engine_path, "");
  EXPECT_STREQ(g_app.last_playlist_path, "");
}

TEST_F(SettingsTest, KeyZeroIsTheNewestAndMissingKeysAreEmptyPlaces) {
  // Stored out of key order on purpose: the list must follow the key numbers, not the order of
  // writing.
  store("2", "C:\\c.mp3");
  store("0", "C:\\a.mp3");
  store("5", "C:\\f.mp3");
  LoadSettings(window_, profile_.c_str(), kApp);
  std::vector<std::string> all = recall();
  // Guards the fixed indexes below. The song under "5" is only looked for somewhere in the list,
  // so its exact place isn't pinned.
  ASSERT_GE(all.size(), 4u);
  EXPECT_EQ(all[0], "C:\\a.mp3");
  // "1" is missing: its place comes between "0" and "2", empty.
  EXPECT_EQ(all[1], "");
  EXPECT_EQ(all[2], "C:\\c.mp3");
  EXPECT_NE(std::find(all.begin(), all.end(), "C:\\f.mp3"), all.end());
}

TEST_F(SettingsTest, OnlyAnExactOneSetsAMarkAndNothingClearsOne) {
  struct Case {
    const char* value;
    bool before;
    bool after;
  };
  // "01" sets the mark, so the value counts as a number and isn't compared as text. The last two
  // rows start with the mark on and keep it: a load can only add marks, and a caller who wants
  // them off must clear them first.
  const Case cases[] = {
      {"1", false, true},  {"01", false, true},  {"2", false, false},
      {"0", false, false}, {"-1", false, false}, {"abc", false, false},
      {"", false, false},  {"0", true, true},    {"2", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("value \"") + c.value + "\", before " + (c.before ? "on" : "off"));
    store("Random", c.value);
    store("Tagdata", c.value);
    set_check(kRandom, c.before);
    set_check(kTagInfo, c.before);
    LoadSettings(window_, profile_.c_str(), kApp);
    EXPECT_EQ(checked(kRandom), c.after);
    EXPECT_EQ(checked(kTagInfo), c.after);
  }
}

TEST_F(SettingsTest, OverlongValuesAreCutToTheirBuffers) {
  // The three texts are 409, 307 and 507 characters long, and each must come back as its first
  // 260.
  const std::string engine = "C:\\" + std::string(400, 'e') + "\\q.exe";
  const std::string playlist = "C:\\" + std::string(300, 'p') + ".lst";
  const std::string song = "C:\\" + std::string(500, 's') + ".mp3";
  store("Qapp", engine);
  store("Mp3List", playlist);
  store("0", song);
  // A marker that would change if an overlong copy ran on into this field.
  std::strcpy(g_app.newmp3_dir, "next field");

  LoadSettings(window_, profile_.c_str(), kApp);
  EXPECT_EQ(std::string(g_app.engine_path), engine.substr(0, 260));
  EXPECT_EQ(std::string(g_app.last_playlist_path), playlist.substr(0, 260));
  EXPECT_STREQ(g_app.newmp3_dir, "next field");
  ASSERT_FALSE(recall().empty());
  EXPECT_EQ(recall()[0], song.substr(0, 260));
}

TEST_F(SettingsTest, EmptyPathsAreStoredAsEmptyTexts) {
  store("Qapp", "C:\\old\\q.exe");
  store("Mp3List", "C:\\old\\a.lst");
  // Both paths in g_app are empty at this point, so the save has to overwrite the old texts.
  // Skipping empty paths would leave the old ones, and deleting the keys would give "<missing>".
  SaveSettings(window_, profile_.c_str(), kApp);
  EXPECT_EQ(stored("Qapp"), "");
  EXPECT_EQ(stored("Mp3List"), "");
}

TEST_F(SettingsTest, AnUnopenableProfileIsNeitherReadNorWritten) {
  // The parent directory doesn't exist, so the profile can be neither opened nor created.
  const std::string elsewhere = dir_ + "/no such dir/lirvan.ini";
  const std::string dos = "C:" + elsewhere;
  // Values a load from an empty profile could alter, set so that the checks below show the failed
  // load touched nothing.
  std::strcpy(g_app.engine_path, "C:\\Q\\q.exe");
  set_check(kRandom, false);
  set_check(kTagInfo, true);
  LoadSettings(window_, dos.c_str(), kApp);
  // Not even the empty places appear that missing keys leave after a successful open.
  EXPECT_TRUE(recall().empty());
  EXPECT_STREQ(g_app.engine_path, "C:\\Q\\q.exe");
  EXPECT_FALSE(checked(kRandom));
  EXPECT_TRUE(checked(kTagInfo));

  set_recall({"C:\\a.mp3"});
  SaveSettings(window_, dos.c_str(), kApp);
  EXPECT_FALSE(file_exists(elsewhere));

  // A profile path naming a directory cannot be opened either.
  SaveSettings(window_, ("C:" + dir_).c_str(), kApp);
  LoadSettings(window_, ("C:" + dir_).c_str(), kApp);
  // The song set above is still the only item, so the failed load neither emptied the list nor
  // added to it.
  EXPECT_EQ(recall(), std::vector<std::string>{"C:\\a.mp3"});
}

}  // namespace
