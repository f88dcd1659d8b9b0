// The file dialog's decisions over a fake file system: what typed text
// means, how directories list and filter, and the directory chain.
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dlg/filedlg_fs.h"
#include "dlg/filedlg_model.h"

namespace {

using namespace pm::dlg::filedlg;

// Directories by their DOS text; drives C: and D:, the current place
// C:\HOME\ME and D:'s current directory D:\SONGS.
class FakeFs : public FileSystem {
 public:
  // The keys are the exact text place_text() gives, so lookups here heed case: whatever matches
  // "music" to "Music" must happen in the model. A directory exists only if it has a key of its
  // own, and an empty vector is an existing directory with nothing in it. The files of C:\HOME\ME
  // stand out of order, so the sorted lists expected below cannot come from this order.
  std::map<std::string, std::vector<Entry>> dirs = {
      {"C:\\", {{"HOME", true}, {"tmp", true}, {"autoexec.bat", false}}},
      {"C:\\HOME", {{"ME", true}}},
      {"C:\\HOME\\ME",
       {{"Music", true},
        {"list.LST", false},
        {"Q.EXE", false},
        {"q.txt", false},
        {"qq.exe", false},
        {"q", false},
        {"b.lst", false},
        {"C.Lst", false},
        {"notes", false}}},
      {"C:\\HOME\\ME\\Music", {}},
      {"C:\\tmp", {{"twins", true}}},
      {"C:\\tmp\\twins", {{"q.exe", false}, {"Q.EXE", false}}},
      {"D:\\", {{"SONGS", true}}},
      {"D:\\SONGS", {{"a.mp3", false}}},
  };

  // Bit 0 stands for A:, so bits 2 and 3 give C: and D:. The bit for E: is clear, which fits the
  // no_drive row for "E:x.lst" further down.
  ULONG drives() override { return (1u << 2) | (1u << 3); }
  Place current() override { return Place{'C', {"HOME", "ME"}}; }
  // Writes `out` only for a drive it knows; for others it returns false and leaves `out` as it
  // was.
  bool current_of(char drive, Place& out) override {
    if (drive == 'C')
      out = current();
    else if (drive == 'D')
      out = Place{'D', {"SONGS"}};
    else
      return false;
    return true;
  }
  // False means that the directory does not exist, which is not the same as true with an empty
  // list, as for C:\HOME\ME\Music.
  bool list(const Place& dir, std::vector<Entry>& out) override {
    auto it = dirs.find(place_text(dir));
    if (it == dirs.end()) return false;
    out = it->second;
    return true;
  }
  bool set_current(const Place&) override { return true; }
  // Turns the slashes and puts C: in front, but keeps the case: "/home/me/q.exe" becomes
  // "C:\home\me\q.exe", and the model still has to find HOME, ME and Q.EXE by a match without
  // case.
  std::string dos_path_of(std::string_view native) override {
    std::string s = "C:";
    for (char c : native) s += c == '/' ? '\\' : c;
    return s;
  }
};

TEST(FileDialogModel, PlacesPrintAsDosPaths) {
  EXPECT_EQ(place_text(Place{'C', {}}), "C:\\");
  EXPECT_EQ(place_text(Place{'D', {"A", "b c"}}), "D:\\A\\b c");
  // The text of a root already ends in a backslash, so joining a name to it must not add a second
  // one; below the root the separator has to be added.
  EXPECT_EQ(full_path(Place{'C', {}}, "x.lst"), "C:\\x.lst");
  EXPECT_EQ(full_path(Place{'M', {"Music"}}, "x.lst"), "M:\\Music\\x.lst");
}

TEST(FileDialogModel, ListingFiltersByPatternIgnoringCaseAndSortsLikewise) {
  FakeFs fs;
  Place me{'C', {"HOME", "ME"}};
  // "q.*" also takes "q", which has no dot, but not "qq.exe". "?.*" takes names with exactly one
  // character before the dot or the end, so "notes" and "qq.exe" stay out.
  struct Case {
    const char* pattern;
    std::vector<std::string> files;
  } cases[] = {
      {"*.lst", {"b.lst", "C.Lst", "list.LST"}},
      {"*.LST", {"b.lst", "C.Lst", "list.LST"}},
      {"q.*", {"q", "Q.EXE", "q.txt"}},
      {"Q.exe", {"Q.EXE"}},
      {"?.*", {"b.lst", "C.Lst", "q", "Q.EXE", "q.txt"}},
      {"*.mp3", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Listing l;
    ASSERT_TRUE(list_place(fs, me, c.pattern, l));
    EXPECT_EQ(l.files, c.files);
    // The pattern applies to files only: "Music" is listed for each pattern, even for "*.mp3",
    // which matches no file.
    EXPECT_EQ(l.dirs, std::vector<std::string>{"Music"});
  }
  Listing all;
  // An empty pattern filters nothing out.
  ASSERT_TRUE(list_place(fs, Place{'C', {}}, "", all));
  EXPECT_EQ(all.dirs, (std::vector<std::string>{"HOME", "tmp"}));
  EXPECT_EQ(all.files, std::vector<std::string>{"autoexec.bat"});
  EXPECT_FALSE(list_place(fs, Place{'C', {"nowhere"}}, "*", all));
}

TEST(FileDialogModel, NamesSortWithoutCaseAndTieBreakByBytes) {
  EXPECT_TRUE(name_less("alpha", "Bravo"));
  EXPECT_TRUE(name_less("Bravo", "charlie"));
  EXPECT_FALSE(name_less("charlie", "Bravo"));
  // The shorter name comes first when it is a prefix without regard to case. Comparing plain bytes
  // would put "ABC" first, as 'A' (65) is below 'a' (97).
  EXPECT_TRUE(name_less("ab", "ABC"));
  // Equal without case: still a strict order, so a sort never depends on arrival.
  EXPECT_NE(name_less("Q.EXE", "q.exe"), name_less("q.exe", "Q.EXE"));
  // A name is not less than itself, which std::sort requires of its comparison.
  EXPECT_FALSE(name_less("same", "same"));
}

TEST(FileDialogModel, TypedTextDecidesWhatHappens) {
  FakeFs fs;
  Place me = fs.current();
  // A drive without a backslash starts from that drive's current directory, so "d:A.MP3" leads to
  // D:\SONGS, while "d:\" is the root. The same missing name is an error when opening and a file
  // with `exists` false when saving. A file used as a directory, as in "q.txt\x.lst", counts as a
  // path that is not found.
  struct Case {
    const char* text;
    bool save;
    Kind kind;
    const char* dir;   // where it leads
    const char* what;  // the pattern or file name
    bool exists;
    Error error;
  } cases[] = {
      {"", false, Kind::nothing, "C:\\HOME\\ME", "", false, Error::none},
      {"   ", true, Kind::nothing, "C:\\HOME\\ME", "", false, Error::none},
      {"*.lst", false, Kind::filter, "C:\\HOME\\ME", "*.lst", false, Error::none},
      {"q.*", false, Kind::filter, "C:\\HOME\\ME", "q.*", false, Error::none},
      {"music\\*.mp3", false, Kind::filter, "C:\\HOME\\ME\\Music", "*.mp3", false, Error::none},
      {"music", false, Kind::change_dir, "C:\\HOME\\ME\\Music", "", false, Error::none},
      {"MUSIC\\", true, Kind::change_dir, "C:\\HOME\\ME\\Music", "", false, Error::none},
      {"..", false, Kind::change_dir, "C:\\HOME", "", false, Error::none},
      {"..\\..\\TMP", false, Kind::change_dir, "C:\\tmp", "", false, Error::none},
      {"\\", false, Kind::change_dir, "C:\\", "", false, Error::none},
      {"D:", false, Kind::change_dir, "D:\\SONGS", "", false, Error::none},
      {"d:\\", false, Kind::change_dir, "D:\\", "", false, Error::none},
      {"d:A.MP3", false, Kind::file, "D:\\SONGS", "a.mp3", true, Error::none},
      {"q.exe", false, Kind::file, "C:\\HOME\\ME", "Q.EXE", true, Error::none},
      {"  q.txt  ", false, Kind::file, "C:\\HOME\\ME", "q.txt", true, Error::none},
      {"C:\\home\\me\\LIST.lst", false, Kind::file, "C:\\HOME\\ME", "list.LST", true, Error::none},
      {"C:/HOME/ME/Q.EXE", false, Kind::file, "C:\\HOME\\ME", "Q.EXE", true, Error::none},
      {"/home/me/q.exe", false, Kind::file, "C:\\HOME\\ME", "Q.EXE", true, Error::none},
      {"new.lst", true, Kind::file, "C:\\HOME\\ME", "new.lst", false, Error::none},
      {"..\\new.lst", true, Kind::file, "C:\\HOME", "new.lst", false, Error::none},
      {"new.lst", false, Kind::error, "", "", false, Error::file_not_found},
      {"nodir\\x.lst", true, Kind::error, "", "", false, Error::path_not_found},
      {"q.txt\\x.lst", true, Kind::error, "", "", false, Error::path_not_found},
      {"E:x.lst", true, Kind::error, "", "", false, Error::no_drive},
      {"a|b.lst", true, Kind::error, "", "", false, Error::invalid_name},
      {"*\\x.lst", true, Kind::error, "", "", false, Error::invalid_name},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.save ? " (save)" : " (open)"));
    Decision d = decide(fs, me, c.text, c.save);
    EXPECT_EQ(d.kind, c.kind);
    EXPECT_EQ(d.error, c.error);
    // The other fields are not compared for these two kinds, so the directory written in the rows
    // for empty and blank text is not checked.
    if (c.kind == Kind::error || c.kind == Kind::nothing) continue;
    EXPECT_EQ(place_text(d.dir), c.dir);
    // A filter's text comes back in `pattern`, a file's in `name`. The change_dir rows go through
    // `name` too and expect it to be empty.
    EXPECT_EQ(c.kind == Kind::filter ? d.pattern : d.name, c.what);
    EXPECT_EQ(d.exists, c.exists);
  }
}

TEST(FileDialogModel, ExactCaseWinsOverAnotherCase) {
  FakeFs fs;
  Place twins{'C', {"tmp", "twins"}};
  // The listing holds "q.exe" before "Q.EXE". Taking the first match without case would return
  // "q.exe" here, so an exact match has to be looked for first.
  EXPECT_EQ(decide(fs, twins, "Q.EXE", false).name, "Q.EXE");
  EXPECT_EQ(decide(fs, twins, "q.exe", false).name, "q.exe");
}

TEST(FileDialogModel, OverlongNamesAreRefused) {
  FakeFs fs;
  Place me = fs.current();
  // With the directory in front this would also be too long a path (11 + 256 = 267), so the
  // expected error shows that the name's own length is judged first.
  EXPECT_EQ(decide(fs, me, std::string(256, 'a'), true).error, Error::invalid_name);
  // The name fits, the whole path (11 + 248 = 259 characters at most) not always.
  EXPECT_EQ(decide(fs, me, std::string(248, 'c'), true).kind, Kind::file);
  // 11 + 249 = 260, one more than the path may have, though the name alone would still pass.
  EXPECT_EQ(decide(fs, me, std::string(249, 'c'), true).error, Error::too_long);
}

TEST(FileDialogModel, DirectoryListIsTheChainThenTheSubdirectories) {
  // The root has depth 0 and each directory of the chain one more than its parent, so ME has 2;
  // its subdirectories all share depth 3.
  std::vector<DirItem> items = directory_items(Place{'C', {"HOME", "ME"}}, {"Music", "Radio"});
  std::vector<std::string> texts, places;
  std::vector<int> depths;
  for (const DirItem& i : items) {
    texts.push_back(i.text);
    depths.push_back(i.depth);
    // Each item carries its whole place, not just the name it shows, so "Radio" can be followed
    // without looking back through the items above it.
    places.push_back(place_text(i.place));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"C:\\", "HOME", "ME", "Music", "Radio"}));
  EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 3, 3}));
  EXPECT_EQ(places, (std::vector<std::string>{"C:\\", "C:\\HOME", "C:\\HOME\\ME",
                                              "C:\\HOME\\ME\\Music", "C:\\HOME\\ME\\Radio"}));
}

}  // namespace
