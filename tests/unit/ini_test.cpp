// Profiles: the text format with awkward bytes, damaged and cut-off files,
// atomic writes that fail, first-run detection, changes made by others and
// concurrent writers.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/shell.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing file and an empty one look
// alike here.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Rewrites the file in place, truncating it first. The stream closes on return, so the bytes are
// there for the next open.
void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Every profile location of the test inside a fresh directory.
class ProfileTest : public ::testing::Test {
 protected:
  // mkdtemp writes the final name over the X's, so the template has to be a writable array. HOME
  // and XDG_CONFIG_HOME point below the new directory so that the user and system profiles land
  // there too. The config directory itself is not created here.
  void SetUp() override {
    char tmpl[] = "/tmp/pm-ini-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    path_ = dir_ + "/lirvan.ini";
  }
  // One test takes write permission from the directory. It is given back first, or the files
  // inside could not be removed.
  void TearDown() override {
    chmod(dir_.c_str(), 0700);
    fs::remove_all(dir_);
  }

  // A failed open is reported but does not stop the test. The caller gets whatever came back and
  // closes it.
  HINI open() {
    HINI h = PrfOpenProfile(0, path_.c_str());
    EXPECT_NE(h, NULLHANDLE);
    return h;
  }

  // The value as bytes; "<missing>" when there is none.
  static std::string data(HINI h, const std::string& app, const std::string& key) {
    // The size query also tells whether the value exists: an empty value succeeds with size 0 and
    // returns "", which stays distinct from "<missing>".
    ULONG size = 0;
    if (!PrfQueryProfileSize(h, app.c_str(), key.c_str(), &size)) return "<missing>";
    std::string v(size, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes stored, which must
    // agree with the size query.
    ULONG got = size;
    EXPECT_TRUE(PrfQueryProfileData(h, app.c_str(), key.c_str(), v.data(), &got));
    EXPECT_EQ(got, size);
    return v;
  }

  // A zero-separated name list as a vector.
  static std::vector<std::string> names(HINI h, const char* app) {
    // Room for 4096 bytes of names, zeros included. The longest list read here, k0 to k299, takes
    // 1390, so a test with many more names needs a larger buffer.
    char buf[4096];
    ULONG n = PrfQueryProfileString(h, app, nullptr, nullptr, buf, sizeof buf);
    std::vector<std::string> out;
    // Steps from name to name over the zeros and stops at an empty name or at the returned count.
    // "k1\0k2\0\0" is read at offsets 0 and 3 and ends at 6.
    for (ULONG i = 0; i < n && buf[i] != '\0'; i += static_cast<ULONG>(std::strlen(buf + i)) + 1)
      out.emplace_back(buf + i);
    return out;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(ProfileTest, AwkwardBytesRoundTripThroughTheFile) {
  // The values with a zero or a single odd byte give their length explicitly. From a plain
  // literal, "zero\0inside" would end after four characters instead of keeping its 11.
  const std::vector<std::string> values = {
      "",
      "  blanks at both ends  ",
      "a=b==c",
      "[x]",
      "]",
      "line one\nline two\r\nthree\r",
      std::string("\x01", 1),
      std::string("\xFF", 1),
      std::string("zero\0inside", 11),
      std::string(300, 'v'),
      "back\\slash \\x41 not an escape",
      "\ttab",
  };
  // Used both as section names and as the start of key names, so blanks, '=', brackets and
  // non-ASCII bytes have to survive in either place.
  const std::vector<std::string> names_used = {"plain", " lead", "trail ",
                                               "k=ey",  "[sec]", std::string("\x01\xFF", 2)};
  HINI h = open();
  // Value i goes to section i % 6 under the following name with i appended. Value 0 is " lead0" in
  // "plain", value 5 is "plain5" in the section named by bytes 01 FF. The number keeps the two
  // keys that share a section apart.
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& app = names_used[i % names_used.size()];
    std::string key = names_used[(i + 1) % names_used.size()] + std::to_string(i);
    ASSERT_TRUE(PrfWriteProfileData(h, app.c_str(), key.c_str(), values[i].data(),
                                    static_cast<ULONG>(values[i].size())));
  }
  ASSERT_TRUE(PrfCloseProfile(h));

  // The file is plain lines: no raw byte that an editor or a cut could mangle.
  std::string text = slurp(path_);
  // Tabs and carriage returns fail this check as well, so values holding them must have been
  // written as escapes. Reading as unsigned char makes a high byte print as 255 rather than -1.
  for (unsigned char c : text) {
    EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "raw byte " << int(c);
  }

  // The same index arithmetic as in the writing loop finds each value again; the two must change
  // together.
  h = open();
  for (size_t i = 0; i < values.size(); ++i) {
    const std::string& app = names_used[i % names_used.size()];
    std::string key = names_used[(i + 1) % names_used.size()] + std::to_string(i);
    EXPECT_EQ(data(h, app, key), values[i]) << "value " << i;
  }
  PrfCloseProfile(h);
}

// The returned count includes the closing zero and is capped by the buffer size: "hello" gives 6
// with room for 10, but 4 with room for 4, where only "hel" and the zero fit. A missing key with a
// null default gives 0 and an empty text.
TEST_F(ProfileTest, QueriesAreBoundedAndCountTheZero) {
  HINI h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Qapp", "hello"));
  struct Case {
    const char* key;
    const char* def;
    ULONG cb;
    ULONG ret;
    const char* text;
  } cases[] = {
      {"Qapp", "", 10, 6, "hello"}, {"Qapp", "", 6, 6, "hello"},     {"Qapp", "", 4, 4, "hel"},
      {"Qapp", "", 1, 1, ""},       {"None", "dflt", 10, 5, "dflt"}, {"None", "dflt", 3, 3, "df"},
      {"None", nullptr, 10, 0, ""},
  };
  for (const Case& c : cases) {
    char buf[16];
    // The filler makes an overrun visible: buf[cb] must still be '#' after the call. The array
    // must therefore stay longer than the largest cb in the table, now 10.
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(PrfQueryProfileString(h, "Lirvan", c.key, c.def, buf, c.cb), c.ret) << c.key << c.cb;
    EXPECT_STREQ(buf, c.text) << c.key << " cb " << c.cb;
    EXPECT_EQ(buf[c.cb], '#') << "wrote past the buffer";
  }
  // With a size of 0 there is no room even for the closing zero, so nothing may be stored.
  char untouched = '#';
  EXPECT_EQ(PrfQueryProfileString(h, "Lirvan", "Qapp", "", &untouched, 0), 0u);
  EXPECT_EQ(untouched, '#');
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, IntegersReadAsTheirLeadingNumber) {
  HINI h = open();
  struct Case {
    const char* value;
    LONG expect;
  } cases[] = {{"1", 1},    {"2", 2},
               {"0", 0},    {"abc", 0},
               {"", 0},     {"-17x", -17},
               {" 42", 42}, {"99999999999", 2147483647},
               {"+5", 5},   {"-99999999999", -2147483647 - 1}};
  // The default 7 is none of the expected results, so a wrong fall back to it would show. A value
  // without a number, such as "abc" or "", reads as 0 and not as the default. Numbers beyond the
  // range of LONG stop at its limits.
  for (const Case& c : cases) {
    ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Random", c.value));
    EXPECT_EQ(PrfQueryProfileInt(h, "Lirvan", "Random", 7), c.expect) << '"' << c.value << '"';
  }
  // The default is returned only when the key or its whole section is absent.
  EXPECT_EQ(PrfQueryProfileInt(h, "Lirvan", "Missing", 7), 7);
  EXPECT_EQ(PrfQueryProfileInt(h, "NoApp", "Random", -3), -3);
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, NullKeyDeletesTheAppNullValueTheKey) {
  HINI h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k1", "1"));
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k2", "2"));
  ASSERT_TRUE(PrfWriteProfileString(h, "B", "k", "3"));
  EXPECT_EQ(names(h, nullptr), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(names(h, "A"), (std::vector<std::string>{"k1", "k2"}));

  // Through the string call a null value removes one key, and the section stays while it has
  // others.
  ASSERT_TRUE(PrfWriteProfileString(h, "A", "k1", nullptr));
  EXPECT_EQ(names(h, "A"), (std::vector<std::string>{"k2"}));
  // With the key null as well, the section goes together with its remaining key k2.
  ASSERT_TRUE(PrfWriteProfileString(h, "A", nullptr, nullptr));
  EXPECT_EQ(names(h, nullptr), (std::vector<std::string>{"B"}));
  // The data call deletes on a null pointer too. As k was the last key of B, the section must drop
  // out of the name list with it.
  ASSERT_TRUE(PrfWriteProfileData(h, "B", "k", nullptr, 0));
  EXPECT_TRUE(names(h, nullptr).empty());
  // An empty text is a value, not a deletion.
  ASSERT_TRUE(PrfWriteProfileString(h, "C", "Mp3List", ""));
  EXPECT_EQ(data(h, "C", "Mp3List"), "");
  PrfCloseProfile(h);

  // After reopening only C is left, so the deletions as well as the empty value reached the file.
  h = open();
  EXPECT_EQ(names(h, nullptr), (std::vector<std::string>{"C"}));
  PrfCloseProfile(h);
}

// The program tests for its profile before loading settings, so a read-only
// session must leave no file behind; the first save creates it.
TEST_F(ProfileTest, OpeningAndReadingCreateNoFile) {
  EXPECT_EQ(WinQueryObject(path_.c_str()), 0u);
  HINI h = open();
  char buf[261];
  // The count of 1 is the closing zero of the empty default.
  EXPECT_EQ(PrfQueryProfileString(h, "Lirvan", "0", "", buf, sizeof buf), 1u);
  EXPECT_EQ(PrfQueryProfileInt(h, "Lirvan", "Random", 0), 0);
  ASSERT_TRUE(PrfCloseProfile(h));
  EXPECT_FALSE(fs::exists(path_));
  EXPECT_EQ(WinQueryObject(path_.c_str()), 0u);

  // Opening alone still creates nothing; the write is the step after which both existence checks
  // must turn.
  h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Random", "1"));
  PrfCloseProfile(h);
  EXPECT_TRUE(fs::exists(path_));
  EXPECT_NE(WinQueryObject(path_.c_str()), 0u);
}

TEST_F(ProfileTest, OpenRefusesWhatCannotBeAProfile) {
  // A directory at the profile's own path must be refused, just as a path whose parent does not
  // exist. Parents are not made on demand for a profile opened by path, unlike for the user
  // profile.
  fs::create_directory(dir_ + "/adir");
  for (const std::string& bad : {dir_ + "/missing-dir/lirvan.ini", dir_ + "/adir", std::string()}) {
    EXPECT_EQ(PrfOpenProfile(0, bad.c_str()), NULLHANDLE) << bad;
  }
  EXPECT_EQ(PrfOpenProfile(0, nullptr), NULLHANDLE);
}

TEST_F(ProfileTest, StaleAndSystemHandles) {
  HINI h = open();
  ASSERT_TRUE(PrfCloseProfile(h));
  // A second close of the same handle must fail, and so must a write through it, which may not
  // bring the file into being either.
  EXPECT_FALSE(PrfCloseProfile(h));
  EXPECT_FALSE(PrfWriteProfileString(h, "A", "k", "v"));
  char buf[8] = "x";
  // On a closed handle the string query returns 0 without counting the default, while the integer
  // query still hands back its default.
  EXPECT_EQ(PrfQueryProfileString(h, "A", "k", "dflt", buf, sizeof buf), 0u);
  EXPECT_EQ(PrfQueryProfileInt(h, "A", "k", 5), 5);
  EXPECT_FALSE(fs::exists(path_));
  // The predefined handles are not opened by the caller and cannot be closed; the user profile is
  // still written through below.
  EXPECT_FALSE(PrfCloseProfile(HINI_USERPROFILE));

  // The user profile follows the environment, its directory made on demand.
  ASSERT_TRUE(PrfWriteProfileString(HINI_USERPROFILE, "U", "k", "in config"));
  EXPECT_NE(slurp(dir_ + "/config/pm/user.ini").find("in config"), std::string::npos);
  // Without XDG_CONFIG_HOME the location falls back to .config under HOME. It must be worked out
  // again after the change, not remembered from the earlier call.
  unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(PrfWriteProfileString(HINI_SYSTEMPROFILE, "S", "k", "in home"));
  EXPECT_NE(slurp(dir_ + "/.config/pm/system.ini").find("in home"), std::string::npos);
  // The handle now stands for the file under HOME, where this key was not written, so the value
  // stored under config is out of view.
  EXPECT_EQ(data(HINI_USERPROFILE, "U", "k"), "<missing>");
}

// A small valid file, line by line, with the keys each complete line holds.
struct Line {
  // Includes the line feed, so that adding up the sizes gives offsets in the file.
  std::string text;
  std::string app, key, value;  // key empty: not a key line
};
// Lirvan appears twice and its keys belong to one section. The escapes cover a section name ending
// in a blank, a key containing '=' and a value with a line feed, so cuts also fall inside escapes.
const std::vector<Line> kFixture = {
    {"[Lirvan]\n", "", "", ""},
    {"0=C:\\x5CMusic\\x5Ca.mp3\n", "Lirvan", "0", "C:\\Music\\a.mp3"},
    {"Random=1\n", "Lirvan", "Random", "1"},
    {"\n", "", "", ""},
    {"[Other\\x20]\n", "", "", ""},
    {"k\\x3Dy=v\\x0Aw\\xFF\n", "Other ", "k=y", "v\nw\xFF"},
    {"Empty=\n", "Other ", "Empty", ""},
    {"\n", "", "", ""},
    {"[Lirvan]\n", "", "", ""},
    {"Qapp=q\n", "Lirvan", "Qapp", "q"},
};

// A line is read up to where the file ends, line feed or not; a line cut
// inside its value keeps what is sound of it, and nothing else is lost.
TEST_F(ProfileTest, FileCutAtEveryOffsetKeepsItsCompleteLines) {
  std::string full;
  for (const Line& l : kFixture) full += l.text;
  // Runs from the empty file to the whole one, both included.
  for (size_t cut = 0; cut <= full.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    spit(path_, full.substr(0, cut));
    std::set<std::string> expected_apps;
    std::vector<std::string> seen;
    HINI h = open();
    size_t start = 0;
    for (const Line& l : kFixture) {
      const size_t end = start + l.text.size();
      if (!l.key.empty()) {
        std::string got = data(h, l.app, l.key);
        // The line feed sits at end - 1, so a cut there leaves the line otherwise whole.
        // "Random=1" spans offsets 32 to 41: at cut 40 it must read "1", at cut 39 only "Random="
        // is left and "" is accepted, and at cut 32 the key must be missing.
        if (end - 1 <= cut) {
          EXPECT_EQ(got, l.value) << l.key << ": complete without its line feed";
        } else if (start >= cut) {
          EXPECT_EQ(got, "<missing>") << l.key;
        } else if (got != "<missing>") {
          EXPECT_TRUE(l.value.starts_with(got)) << l.key << " read as " << got;
        }
        // Only sections with a key that could be read are expected, so a header left alone by the
        // cut must not appear in the name list.
        if (got != "<missing>") expected_apps.insert(l.app);
        // Missing keys are recorded too. That keeps one entry for each key line, which the second
        // loop relies on when it counts through them, and makes it check that the save does not
        // invent a value.
        seen.push_back(got);
      }
      start = end;
    }
    std::vector<std::string> apps = names(h, nullptr);
    EXPECT_EQ(std::set<std::string>(apps.begin(), apps.end()), expected_apps);

    // The next write keeps every value that was read.
    ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Tagdata", "1"));
    PrfCloseProfile(h);
    h = open();
    size_t i = 0;
    for (const Line& l : kFixture) {
      if (!l.key.empty()) {
        EXPECT_EQ(data(h, l.app, l.key), seen[i++]) << l.key;
      }
    }
    EXPECT_EQ(data(h, "Lirvan", "Tagdata"), "1");
    PrfCloseProfile(h);
  }
}

// As editors leave files: a byte-order mark, no final line feed, CR LF.
TEST_F(ProfileTest, HandEditedFilesKeepEverySetting) {
  struct Case {
    std::string text;
    std::vector<std::string> lirvan_keys;
  };
  // The mark is dropped only at the very start. In the last case the second mark stands before the
  // '[', so the header is not recognised and Qapp belongs to no section. A carriage return at the
  // end of the file counts as part of the line ending.
  const Case cases[] = {
      {"\xEF\xBB\xBF[Lirvan]\nQapp=q\nLast=1", {"Qapp", "Last"}},
      {"\xEF\xBB\xBF[Lirvan]\r\nQapp=q\r\nLast=1\r\n", {"Qapp", "Last"}},
      {"[Lirvan]\nQapp=q\nLast=1\r", {"Qapp", "Last"}},
      // One mark is skipped, not whatever follows it.
      {"\xEF\xBB\xBF\xEF\xBB\xBF[Lirvan]\nQapp=q\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    spit(path_, c.text);
    HINI h = open();
    EXPECT_EQ(names(h, "Lirvan"), c.lirvan_keys);
    // An unrelated key makes the whole profile be written out again, which is where settings that
    // were misread would be lost.
    ASSERT_TRUE(PrfWriteProfileString(h, "New", "k", "v"));
    PrfCloseProfile(h);
    h = open();
    EXPECT_EQ(names(h, "Lirvan"), c.lirvan_keys) << "lost by the save";
    if (!c.lirvan_keys.empty()) {
      EXPECT_EQ(data(h, "Lirvan", "Qapp"), "q");
      EXPECT_EQ(data(h, "Lirvan", "Last"), "1");
    }
    PrfCloseProfile(h);
  }
}

// A profile far larger than any the program writes: every key is found,
// erasing keeps the order and positions of the rest, and it survives a save.
TEST_F(ProfileTest, HundredThousandKeysLoadAndSave) {
  // That is 10000 keys a section, k0 to k9999. Values are section * 100000 + key, so k9999 of S9
  // holds v909999 and a lookup that strays into another section or key shows at once.
  constexpr int kKeys = 100000, kSections = 10;
  std::string text;
  for (int s = 0; s < kSections; ++s) {
    text += "[S" + std::to_string(s) + "]\n";
    for (int k = 0; k < kKeys / kSections; ++k)
      text += "k" + std::to_string(k) + "=v" + std::to_string(s * 100000 + k) + "\n";
  }
  spit(path_, text);
  HINI h = open();
  EXPECT_EQ(names(h, nullptr).size(), size_t{kSections});
  EXPECT_EQ(data(h, "S0", "k0"), "v0");
  EXPECT_EQ(data(h, "S9", "k9999"), "v909999");
  // One past the last key of the section.
  EXPECT_EQ(data(h, "S4", "k10000"), "<missing>");
  // Erases a key near the start of a large section, changes the one right after it, drops a whole
  // section and adds a new one, all before the reload.
  ASSERT_TRUE(PrfWriteProfileString(h, "S3", "k5", nullptr));
  ASSERT_TRUE(PrfWriteProfileString(h, "S3", "k6", "changed"));
  ASSERT_TRUE(PrfWriteProfileString(h, "S1", nullptr, nullptr));
  ASSERT_TRUE(PrfWriteProfileString(h, "S10", "new", "n"));
  PrfCloseProfile(h);

  h = open();
  // The order is that of first appearance, not alphabetical: S1 leaves no gap and S10 comes last.
  EXPECT_EQ(names(h, nullptr), (std::vector<std::string>{"S0", "S2", "S3", "S4", "S5", "S6", "S7",
                                                         "S8", "S9", "S10"}));
  EXPECT_EQ(data(h, "S3", "k5"), "<missing>");
  EXPECT_EQ(data(h, "S3", "k4"), "v300004");
  EXPECT_EQ(data(h, "S3", "k6"), "changed");
  EXPECT_EQ(data(h, "S3", "k9999"), "v309999");
  EXPECT_EQ(data(h, "S1", "k1"), "<missing>");
  EXPECT_EQ(data(h, "S9", "k9998"), "v909998");
  EXPECT_EQ(data(h, "S10", "new"), "n");
  // Positions after the erased key moved down: a lookup past it still hits.
  ASSERT_TRUE(PrfWriteProfileString(h, "S3", "k9999", "last"));
  EXPECT_EQ(data(h, "S3", "k9999"), "last");
  EXPECT_EQ(data(h, "S3", "k9998"), "v309998");
  PrfCloseProfile(h);
  // What is on disk is what was written, unparsed.
  std::string disk = slurp(path_);
  EXPECT_NE(disk.find("[S3]\nk0=v300000\n"), std::string::npos);
  // The erased value occurs nowhere else, so finding it would mean the key was still written.
  EXPECT_EQ(disk.find("k5=v300005\n"), std::string::npos);
  EXPECT_NE(disk.find("k9999=last\n"), std::string::npos);
}

// Lines are scanned many bytes at a time: every byte that ends a key, ends
// a line, starts an escape or damages the line counts wherever it falls.
TEST_F(ProfileTest, EachByteOfALineIsReadWhereverItFalls) {
  using Entries = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string lines;  // after "[S]\n"
    Entries s;          // section S as read, in order
  };
  // A line spoiled by a stray control byte or a bad escape is dropped whole, and the ok=1 after it
  // shows that reading picks up at the next line. Raw tabs and bytes above 7F are accepted. One
  // carriage return before the line feed is removed; a second one spoils the line. A repeated key
  // keeps its first place and takes the last value.
  std::vector<Case> cases = {
      {"k\tx=v\tw\n", {{"k\tx", "v\tw"}}},
      {"k=a=b\n", {{"k", "a=b"}}},
      {"k=caf\xC3\xA9\n", {{"k", "caf\xC3\xA9"}}},
      {"k=\\x41\\x6a\\x6A\n", {{"k", "Ajj"}}},
      {"k\\x3D=v\n", {{"k=", "v"}}},
      {"longer than a word=v\n", {{"longer than a word", "v"}}},
      {"k=\n", {{"k", ""}}},
      {"k=v\\x41", {{"k", "vA"}}},
      {"k=a\rb\nok=1\n", {{"ok", "1"}}},
      {"k=ab\r\r\nok=1\n", {{"ok", "1"}}},
      {"k=ab\x7F\nok=1\n", {{"ok", "1"}}},
      {"k\\x=v\nok=1\n", {{"ok", "1"}}},
      {"k=v\\x4", {}},
      {"k=v\\", {}},
      {"a=1\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
      {"a=1\n[T]\nt=1\n[S]\nb=2\na=3\n", {{"a", "3"}, {"b", "2"}}},
      {std::string(1000, '\n') + "k=v\n", {{"k", "v"}}},
  };
  // Each kind of byte at every offset across two words, in keys and values.
  for (size_t at = 0; at < 18; ++at) {
    const std::string pad(at, 'p');
    const std::string kpad = "k" + pad;
    // With no padding the line starts with '=' and has no key, so no entry is expected.
    cases.push_back({pad + "=\\x41\n", pad.empty() ? Entries{} : Entries{{pad, "A"}}});
    cases.push_back({"k=" + pad + "\\x41b\n", {{"k", pad + "Ab"}}});
    // The first '=' ends the key and later ones belong to the value: at offset 2 the line
    // "kpp=pp=" gives key "kpp" and value "pp=".
    std::string equals_twice = kpad + "=";
    equals_twice += pad;
    equals_twice += "=\n";
    cases.push_back({equals_twice, {{kpad, pad + "="}}});
    cases.push_back({"k=" + pad + "\x01\nok=1\n", {{"ok", "1"}}});
    cases.push_back({kpad + "\x1F=v\nok=1\n", {{"ok", "1"}}});
    cases.push_back({"k=" + pad + "\r\n", {{"k", pad}}});
    cases.push_back({"k=" + pad, {{"k", pad}}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    spit(path_, "[S]\n" + c.lines);
    HINI h = open();
    std::vector<std::string> keys;
    for (const auto& [key, value] : c.s) {
      keys.push_back(key);
      EXPECT_EQ(data(h, "S", key), value) << key;
    }
    // Compares the full list, so a damaged line that still left a key behind fails here, as does a
    // wrong order.
    EXPECT_EQ(names(h, "S"), keys);
    PrfCloseProfile(h);
  }
}

// A section that comes back again and again gathers its keys in the order
// they first came, and so do large ones.
TEST_F(ProfileTest, SectionsOpenedAgainKeepOneOrder) {
  // Each round opens S with a new key and then T0, T1 or T2 with the same key t. The 601 headers
  // must come down to four sections.
  constexpr int kTimes = 300;
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < kTimes; ++i) {
    text += "[S]\nk" + std::to_string(i) + "=" + std::to_string(i) + "\n[T" +
            std::to_string(i % 3) + "]\nt=" + std::to_string(i) + "\n";
    expected.push_back("k" + std::to_string(i));
  }
  // Repeats an early key at the very end: its value changes, but k7 must stay in eighth place.
  text += "[S]\nk7=last\n";
  spit(path_, text);
  HINI h = open();
  EXPECT_EQ(names(h, nullptr), (std::vector<std::string>{"S", "T0", "T1", "T2"}));
  EXPECT_EQ(names(h, "S"), expected);
  EXPECT_EQ(data(h, "S", "k7"), "last");
  EXPECT_EQ(data(h, "S", "k299"), "299");
  EXPECT_EQ(data(h, "T2", "t"), "299");
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, BrokenLinesAreSkippedAndTheRestSurvivesAWrite) {
  // Keys before the first header have no section and are dropped. After a damaged or empty header,
  // keys are dropped until the next sound one, so lost and lost2 must not end up in Good. The line
  // with zero bytes needs its length of 12, since a plain literal would be empty.
  std::string damaged =
      "k0=before any section\n"
      "[Good]\n"
      "k1=v1\n"
      "a line without an equals sign\n"
      "k2=bad \\xZZ escape\n"
      "k3=v3\n"
      "[Bad\\x]\n"
      "lost=1\n"
      "[]\n"
      "lost2=1\n"
      "[Good]\n"
      "k4=raw \x01 control\n"
      "k5=v5\r\n"
      "=no key\n" +
      std::string("\0\0\0gar=bage\n", 12) +
      "k6=cut escape \\x4\n"
      "k7=v7\n"
      "[Half";
  spit(path_, damaged);
  HINI h = open();
  EXPECT_EQ(names(h, nullptr), (std::vector<std::string>{"Good"}));
  EXPECT_EQ(names(h, "Good"), (std::vector<std::string>{"k1", "k3", "k5", "k7"}));
  EXPECT_EQ(data(h, "Good", "k5"), "v5");
  // The save writes out only what was understood. The new key must follow k7 in Good, whatever the
  // unfinished "[Half" at the end was.
  ASSERT_TRUE(PrfWriteProfileString(h, "Good", "k8", "v8"));
  PrfCloseProfile(h);

  h = open();
  EXPECT_EQ(names(h, "Good"), (std::vector<std::string>{"k1", "k3", "k5", "k7", "k8"}));
  EXPECT_EQ(data(h, "Good", "k1"), "v1");
  EXPECT_EQ(data(h, "Good", "k7"), "v7");
  PrfCloseProfile(h);
}

// Bare file names in no particular order, so comparing against a list works only when one entry is
// expected.
std::vector<std::string> entries_of(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  return out;
}

TEST_F(ProfileTest, FailedWriteInReadOnlyDirectoryKeepsTheOldFile) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  HINI h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Qapp", "old"));
  std::string before = slurp(path_);
  // The file itself stays writable and readable. What is taken away is creating another file
  // beside it, which a save by replacement needs.
  ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
  EXPECT_FALSE(PrfWriteProfileString(h, "Lirvan", "Qapp", "new"));
  chmod(dir_.c_str(), 0700);
  EXPECT_EQ(slurp(path_), before);
  // The refused value must not linger in memory either: a read after the failure gives what the
  // file holds.
  EXPECT_EQ(data(h, "Lirvan", "Qapp"), "old");
  PrfCloseProfile(h);
}

// A file size limit makes the temporary file's write fail for root too.
TEST_F(ProfileTest, FailedTemporaryWriteKeepsTheOldFile) {
  HINI h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Qapp", "old"));
  std::string before = slurp(path_);

  // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // lets the write return an error instead.
  struct sigaction ignore {
  }, old_action{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit is lowered, because without privileges a lowered hard limit could not be
  // raised again.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string big(8000, 'n');
  // The result is kept and judged later. The limit applies to the whole process, so it is lifted
  // before an assertion can report or leave the test.
  BOOL wrote = PrfWriteProfileString(h, "Lirvan", "Qapp", big.c_str());
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);

  EXPECT_FALSE(wrote);
  EXPECT_EQ(slurp(path_), before);
  EXPECT_EQ(data(h, "Lirvan", "Qapp"), "old");
  EXPECT_EQ(entries_of(dir_), (std::vector<std::string>{"lirvan.ini"})) << "temporary file left";
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, ReadOnlyFileIsNeverRewritten) {
  HINI h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Qapp", "old"));
  // Replacing a file by rename needs permission on the directory only, so a save could succeed in
  // spite of this mode. The write must therefore respect the file's own mode, and the test expects
  // that for root as well.
  ASSERT_EQ(chmod(path_.c_str(), 0444), 0);
  EXPECT_FALSE(PrfWriteProfileString(h, "Lirvan", "Qapp", "new"));
  EXPECT_EQ(data(h, "Lirvan", "Qapp"), "old");
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, ChangesMadeOnDiskAreSeen) {
  HINI h = open();
  ASSERT_TRUE(PrfWriteProfileString(h, "Lirvan", "Random", "1"));
  EXPECT_EQ(data(h, "Lirvan", "Random"), "1");
  // In place, same size, within the same clock tick: only the content differs.
  {
    // Opening for both reading and writing keeps the contents, so the file stays the same one with
    // the same size.
    std::fstream f(path_, std::ios::in | std::ios::out | std::ios::binary);
    std::string text = slurp(path_);
    size_t at = text.find("Random=1");
    ASSERT_NE(at, std::string::npos);
    // "Random=" is seven characters, which puts the position on the digit.
    f.seekp(static_cast<std::streamoff>(at + 7));
    f.put('0');
  }
  EXPECT_EQ(data(h, "Lirvan", "Random"), "0");
  // Replaced by another file, as another process's save does.
  spit(path_ + ".new", "[Lirvan]\nRandom=1\nTagdata=1\n");
  // The path now names a different file, while the handle was opened before the swap and must
  // follow the path.
  ASSERT_EQ(rename((path_ + ".new").c_str(), path_.c_str()), 0);
  EXPECT_EQ(data(h, "Lirvan", "Tagdata"), "1");
  // Once the file is gone, values read earlier may not be served from memory.
  ASSERT_EQ(unlink(path_.c_str()), 0);
  EXPECT_EQ(data(h, "Lirvan", "Random"), "<missing>");
  PrfCloseProfile(h);
}

TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 6, kKeysEach = 20;
  // Forked before the threads start: a child gets only the thread that called fork, and a lock
  // held by another one would stay locked in it.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Another process writing the same file at the same time.
    HINI h = PrfOpenProfile(0, path_.c_str());
    bool ok = h != NULLHANDLE;
    for (int k = 0; k < kKeysEach * 2; ++k)
      ok = PrfWriteProfileString(h, "Proc", std::to_string(k).c_str(), "p") && ok;
    // Leaves at once, without the exit handlers and the rest of the test run, which belong to the
    // parent. The exit status is the child's only report, as its own assertions would not be
    // counted.
    _exit(ok ? 0 : 1);
  }
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    // Every thread opens its own handle to the same path and writes keys that start with its
    // number, so no two writers touch the same key.
    threads.emplace_back([this, t] {
      HINI h = PrfOpenProfile(0, path_.c_str());
      for (int k = 0; k < kKeysEach; ++k) {
        std::string key = std::to_string(t) + "-" + std::to_string(k);
        EXPECT_TRUE(PrfWriteProfileString(h, "Threads", key.c_str(), key.c_str()));
      }
      PrfCloseProfile(h);
    });
  }
  for (auto& th : threads) th.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  HINI h = open();
  // Expects 6 * 20 = 120 keys from the threads and 40 from the child. A writer that saved an
  // outdated copy would wipe out keys of others, and a count would fall short.
  EXPECT_EQ(names(h, "Threads").size(), size_t{kThreads} * kKeysEach);
  EXPECT_EQ(names(h, "Proc").size(), size_t{kKeysEach} * 2);
  EXPECT_EQ(data(h, "Threads", "3-7"), "3-7");
  PrfCloseProfile(h);
}

}  // namespace
