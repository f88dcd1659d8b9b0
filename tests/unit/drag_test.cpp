// Drags from other programs: file lists as dropped, the conversation with
// the window under the pointer, and the drag information targets read.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "drv/drop.h"
#include "pm/drag.h"
#include "pm/test.h"
#include "support/msglog.h"
#include "win/drop.h"

namespace {

using namespace std::string_literals;
using namespace pmtest;
using pm::drv::paths_from_uri_list;

// The text is a std::string rather than a char pointer so that a case can hold a zero byte, as the
// one built with the s suffix does.
struct UriCase {
  const char* what;
  std::string text;
  std::vector<std::string> paths;
};

TEST(DropTest, UriListsGiveTheLocalFilesTheyName) {
  const UriCase cases[] = {
      {"CRLF lines", "file:///a/b.mp3\r\nfile:///c.mp3\r\n", {"/a/b.mp3", "/c.mp3"}},
      {"LF lines and a trailing zero", "file:///a.mp3\nfile:///b\0"s, {"/a.mp3", "/b"}},
      {"comments and blank lines", "# from a file manager\r\n\r\nfile:///x\r\n", {"/x"}},
      {"percent escapes decode to bytes",
       "file:///My%20Music/%C3%A9t%c3%a9%2B+.mp3",
       {"/My Music/\xC3\xA9t\xC3\xA9++.mp3"}},
      {"local host names",
       "file://localhost/l\nfile://LOCALHOST/u\nfile://box/h\nfile:/short",
       {"/l", "/u", "/h", "/short"}},
      {"other machines and schemes", "file://elsewhere/x\nhttp://box/y\nsmb://box/z\nfile:rel", {}},
      {"broken escapes and zero bytes", "file:///bad%2\nfile:///bad%zz\nfile:///nul%00x\n", {}},
  };
  for (const UriCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(paths_from_uri_list(c.text, "box"), c.paths);
  }
}

// Reads a string handle back as text. The returned length excludes the final zero, so it must
// equal the size of the text in the buffer. The buffer bounds what a test can compare: 299
// characters and the zero.
std::string str(HSTR h) {
  char buf[300];
  ULONG n = DrgQueryStrName(h, sizeof buf, buf);
  EXPECT_EQ(n, std::string(buf).size());
  return buf;
}

TEST(DropTest, StringNamesAreCutToTheBufferAndStaleHandlesFail) {
  HSTR h = DrgAddStrHandle("C:\\Music\\");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(DrgQueryStrNameLen(h), 9u);
  // Four bytes hold three characters of the nine and the final zero, so the call returns 3 and
  // leaves "C:\".
  char small[4];
  EXPECT_EQ(DrgQueryStrName(h, sizeof small, small), 3u);
  EXPECT_STREQ(small, "C:\\");
  EXPECT_TRUE(DrgDeleteStrHandle(h));
  // The buffer starts out non-empty so that the check for "" shows that the failed call wrote a
  // terminator itself.
  char buf[8] = "x";
  EXPECT_EQ(DrgQueryStrName(h, sizeof buf, buf), 0u);
  EXPECT_STREQ(buf, "");
  EXPECT_FALSE(DrgDeleteStrHandle(h));
  EXPECT_EQ(DrgQueryStrName(h, 0, buf), 0u);
}

// What a target saw of one item.
struct Seen {
  // Copies of the text, not handles, so a test can compare them after the handler has freed the
  // drag information.
  std::string type, container, source, target;
};

// A top-level at (100, 100) of 300 x 200 on the null driver, split into a
// left and a right child that answer DM_DRAGOVER with answer_[child] and
// note the items they are given at DM_DROP.
class Drop : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    top_ = make_window(HWND_DESKTOP, 100, 100, 300, 200);
    ASSERT_NE(top_, 0u);
    Handler h = [this](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
      auto info = static_cast<PDRAGINFO>(mp1);
      if (msg == DM_DRAGOVER) {
        // Whether the information can be read is noted here and checked by the test afterwards.
        readable_in_dragover_ = DrgAccessDraginfo(info) != FALSE;
        *r = MRFROM2SHORT(answer_[hwnd], DO_COPY);
        return true;
      }
      if (msg != DM_DROP) return false;
      // Set before the access check, so a test can tell that DM_DROP arrived even if the
      // information could not be opened; items_ is then empty.
      dropped_ = info;
      items_.clear();
      if (!DrgAccessDraginfo(info)) return true;
      for (ULONG i = 0; i < info->cditem; ++i) {
        PDRAGITEM it = DrgQueryDragitemPtr(info, i);
        if (it == nullptr) break;
        items_.push_back({str(it->hstrType), str(it->hstrContainerName), str(it->hstrSourceName),
                          str(it->hstrTargetName)});
      }
      // Comes after the strings are copied. Tests still read through dropped_ later, which relies
      // on the information outliving this call for a while.
      DrgFreeDraginfo(info);
      *r = nullptr;
      return true;
    };
    // Child positions count from the parent's corner, so on the screen the left child spans x 100
    // to 249 and the right one 250 to 399. kLeft at x 150 and kRight at x 350 fall well inside
    // them.
    left_ = make_window(top_, 0, 0, 150, 200, WS_VISIBLE, 1, HWND_TOP, &h);
    right_ = make_window(top_, 150, 0, 150, 200, WS_VISIBLE, 2, HWND_TOP, &h);
    ASSERT_NE(left_, 0u);
    ASSERT_NE(right_, 0u);
    // Both children accept by default; a test that needs a refusal overwrites the entry before it
    // drags.
    answer_[left_] = DOR_DROP;
    answer_[right_] = DOR_DROP;
    // The expected sequences in the tests below are made up of these three messages alone.
    msglog().watch({DM_DRAGOVER, DM_DRAGLEAVE, DM_DROP});
  }

  void TearDown() override {
    PmTestDrop(nullptr, 0, 0, 0, FALSE);  // a hover left over must not reach the next test
    WinTest::TearDown();
  }

  // Screen points over the left child, the right child and no window of ours.
  static constexpr POINTL kLeft{150, 200}, kRight{350, 200}, kNowhere{20, 20};

  // Plays one driver event: a hover, or with drop set a hover followed by the release. The result
  // is the target's DOR_ answer, or -1 when no window was asked. An empty path list calls off the
  // drag in progress. The path pointers are borrowed, so their strings must live through the call.
  static LONG drag(const std::vector<const char*>& paths, POINTL at, bool drop) {
    return PmTestDrop(paths.data(), static_cast<ULONG>(paths.size()), at.x, at.y,
                      drop ? TRUE : FALSE);
  }

  HWND top_ = 0, left_ = 0, right_ = 0;
  std::map<HWND, USHORT> answer_;
  bool readable_in_dragover_ = false;
  PDRAGINFO dropped_ = nullptr;
  std::vector<Seen> items_;
};

// Packs a screen point as DM_DRAGOVER carries it in mp2, x in the low half and y in the high half:
// (150, 200) gives 200 * 65536 + 150 = 13107350.
ULONG at(POINTL p) {
  return MAKEULONG(static_cast<USHORT>(p.x), static_cast<USHORT>(p.y));
}

TEST_F(Drop, TheWindowsAnswerDecidesBetweenDropAndLeave) {
  struct Case {
    const char* what;
    USHORT answer;
    ULONG then;  // what the window gets after DM_DRAGOVER
  };
  const Case cases[] = {
      {"allowed", DOR_DROP, DM_DROP},
      {"not here, not now", DOR_NODROP, DM_DRAGLEAVE},
      {"not with this operation", DOR_NODROPOP, DM_DRAGLEAVE},
      {"never here", DOR_NEVERDROP, DM_DRAGLEAVE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    answer_[left_] = c.answer;
    msglog().clear();
    // Reset so that a pointer kept from the "allowed" case can't pass for a drop in the cases
    // after it.
    dropped_ = nullptr;
    // The answer comes back unchanged even when it is a refusal; the difference shows in the
    // message that follows DM_DRAGOVER.
    EXPECT_EQ(drag({"/m/a.mp3"}, kLeft, true), c.answer);
    EXPECT_TRUE(readable_in_dragover_);
    EXPECT_TRUE(msglog().matches({{left_, DM_DRAGOVER, kMp2, 0, at(kLeft)}, {left_, c.then}}));
    EXPECT_EQ(dropped_ != nullptr, c.then == DM_DROP);
  }
}

TEST_F(Drop, NoWindowOfOursMeansNoConversation) {
  EXPECT_EQ(drag({"/m/a.mp3"}, kNowhere, true), -1);
  EXPECT_EQ(drag({"/m/a.mp3"}, POINTL{5000, 5000}, false), -1);
  // One empty path spoils the whole list, although the first path is good and the point lies on a
  // window that accepts.
  EXPECT_EQ(drag({"/m/a.mp3", ""}, kLeft, true), -1);
  EXPECT_EQ(PmTestDrop(nullptr, 2, kLeft.x, kLeft.y, TRUE), -1);
  // The log is not cleared between the calls, so this covers all four of them.
  EXPECT_TRUE(msglog().matches({}));
}

TEST_F(Drop, AHoverMovesBetweenWindowsAndLeavesEachBehind) {
  struct Step {
    const char* what;
    std::vector<const char*> paths;
    POINTL where;
    bool drop;
    LONG returns;
    std::vector<Expected> messages;
  };
  const std::vector<const char*> one{"/m/a.mp3"}, other{"/m/b.mp3"};
  // The steps form one story and can't be reordered: each starts from the hover the previous one
  // left. A changed path list counts as a new drag, so the window hovered before gets DM_DRAGLEAVE
  // first.
  const Step steps[] = {
      {"enters the left child", one, kLeft, false, DOR_DROP, {{left_, DM_DRAGOVER}}},
      {"moves within it", one, kLeft, false, DOR_DROP, {{left_, DM_DRAGOVER}}},
      {"moves to the right child",
       one,
       kRight,
       false,
       DOR_DROP,
       {{left_, DM_DRAGLEAVE}, {right_, DM_DRAGOVER}}},
      {"moves off our windows", one, kNowhere, false, -1, {{right_, DM_DRAGLEAVE}}},
      {"comes back", one, kLeft, false, DOR_DROP, {{left_, DM_DRAGOVER}}},
      {"another drag starts",
       other,
       kRight,
       false,
       DOR_DROP,
       {{left_, DM_DRAGLEAVE}, {right_, DM_DRAGOVER}}},
      {"it is called off", {}, kRight, false, -1, {{right_, DM_DRAGLEAVE}}},
      {"a new drag drops at once",
       one,
       kRight,
       true,
       DOR_DROP,
       {{right_, DM_DRAGOVER}, {right_, DM_DROP}}},
      {"nothing is left over", {}, kRight, false, -1, {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    msglog().clear();
    EXPECT_EQ(drag(s.paths, s.where, s.drop), s.returns);
    EXPECT_TRUE(msglog().matches(s.messages));
  }
}

TEST_F(Drop, OneDragIsOneDraginfoFromEnterToDrop) {
  drag({"/m/a.mp3"}, kLeft, false);
  drag({"/m/a.mp3"}, kRight, true);
  std::vector<Logged> got = msglog().entries();
  // Over and leave on the left child, then over and drop on the right one. All four must carry the
  // same pointer in mp1.
  ASSERT_EQ(got.size(), 4u);
  for (const Logged& l : got) EXPECT_EQ(l.mp1, got[0].mp1) << msg_name(l.msg);
  msglog().clear();
  drag({"/m/a.mp3"}, kRight, true);
  ASSERT_FALSE(msglog().entries().empty());
  // The drop ended the first drag, so the same path on the same window must now come with a new
  // pointer.
  EXPECT_NE(msglog().entries()[0].mp1, got[0].mp1);
}

TEST_F(Drop, EachFileIsOneItemWithItsDosDirectoryAndName) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "drop_test_dir";
  std::filesystem::create_directories(dir / "Sub");
  // Named strings keep the c_str() pointers below valid during the drag. Sub is created on disk
  // because a folder is to be told from a file; b.mp3 is not created and still counts as a file.
  const std::string sub = (dir / "Sub").string(), nested = (dir / "Sub" / "b.mp3").string();
  const std::string slashed = sub + "/";
  ASSERT_EQ(
      drag({"/song.mp3", sub.c_str(), nested.c_str(), slashed.c_str(), "rel.mp3"}, kLeft, true),
      DOR_DROP);
  ASSERT_NE(dropped_, nullptr);
  EXPECT_EQ(dropped_->cditem, 5);
  EXPECT_EQ(dropped_->usOperation, DO_DEFAULT);
  EXPECT_EQ(dropped_->hwndSource, 0u);
  EXPECT_EQ(dropped_->xDrop, kLeft.x);
  EXPECT_EQ(dropped_->yDrop, kLeft.y);
  ASSERT_EQ(items_.size(), 5u);

  // Where the temporary directory lies differs between machines, so its DOS form is taken from the
  // folder's item, checked for shape (any drive letter, then ":\", and a final backslash) and used
  // as the base for the other cases.
  const std::string container = items_[1].container;
  ASSERT_GE(container.size(), 3u);
  EXPECT_EQ(container.substr(1, 2), ":\\");
  EXPECT_EQ(container.back(), '\\');
  const struct {
    const char* what;
    Seen want;
  } cases[] = {
      {"a file in the root", {"File", "C:\\", "song.mp3", "song.mp3"}},
      {"a folder", {"Folder", container, "Sub", "Sub"}},
      {"a file in that folder", {"File", container + "Sub\\", "b.mp3", "b.mp3"}},
      {"a folder named with a final slash", {"Folder", container, "Sub", "Sub"}},
  };
  // Covers the first four items. The fifth depends on the current directory and is checked for its
  // shape below.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(items_[i].type, cases[i].want.type);
    EXPECT_EQ(items_[i].container, cases[i].want.container);
    EXPECT_EQ(items_[i].source, cases[i].want.source);
    EXPECT_EQ(items_[i].target, cases[i].want.target);
  }
  // A relative path is taken from the current directory, never as a directory of its own.
  EXPECT_EQ(items_[4].source, "rel.mp3");
  EXPECT_EQ(items_[4].container.back(), '\\');
  EXPECT_EQ(items_[4].container.substr(1, 2), ":\\");
  for (ULONG i = 0; i < 5; ++i) EXPECT_EQ(DrgQueryDragitemPtr(dropped_, i)->ulItemID, i);
  EXPECT_EQ(DrgQueryDragitemPtr(dropped_, 5), nullptr);
  std::filesystem::remove_all(dir);
}

TEST_F(Drop, TheDraginfoOutlivesItsDropForAWhileThenFailsWithoutHarm) {
  struct Case {
    const char* what;
    bool ended;  // the drag is over, not still hovering
    int later;   // drags that ended after it
    bool readable;
  };
  const Case cases[] = {
      {"right after DM_DROP and DrgFreeDraginfo", true, 0, true},
      {"a drag still on, however many came and went", false, 16, true},
      {"long after it ended", true, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Held by pointer so that an ended case can destroy the drag midway, while the hovering case
    // keeps it alive to the end of the loop body.
    auto d = std::make_unique<pm::win::FileDrag>(std::vector<std::string>{"/m/a.mp3"});
    PDRAGINFO info = d->info();
    ASSERT_TRUE(DrgAccessDraginfo(info));
    // Fetched while the information is readable, since the last check asks whether the string
    // handle expires together with it.
    HSTR name = DrgQueryDragitemPtr(info, 0)->hstrSourceName;
    if (c.ended) {
      EXPECT_EQ(d->over(kLeft), DOR_DROP);
      EXPECT_TRUE(d->drop());
      EXPECT_FALSE(d->drop());  // a drag drops once
      d.reset();
    }
    for (int i = 0; i < c.later; ++i) {
      pm::win::FileDrag other({"/m/b.mp3"});
      EXPECT_NE(other.info(), info);  // a stale pointer never reaches a newer drag
    }
    EXPECT_EQ(DrgAccessDraginfo(info) != FALSE, c.readable);
    // Freeing does not end access at once: where this succeeds, the item and its name must still
    // be found on the next lines.
    EXPECT_EQ(DrgFreeDraginfo(info) != FALSE, c.readable);
    EXPECT_EQ(DrgQueryDragitemPtr(info, 0) != nullptr, c.readable);
    // "a.mp3" has five characters; an expired handle gives 0.
    EXPECT_EQ(DrgQueryStrNameLen(name), c.readable ? 5u : 0u);
  }
  EXPECT_FALSE(DrgAccessDraginfo(nullptr));
  EXPECT_EQ(DrgQueryDragitemPtr(nullptr, 0), nullptr);
}

TEST_F(Drop, ADriverThatNamesTheTopLevelIsHeardOnlyInsideIt) {
  pm::win::FileDrag d({"/m/a.mp3"});
  // The driver names the top-level, yet the child under the point is the one asked.
  EXPECT_EQ(d.over(kRight, top_), DOR_DROP);
  // The point lies outside the named window, so the hover ends: the right child gets DM_DRAGLEAVE,
  // and the drop below is refused without sending DM_DROP.
  EXPECT_EQ(d.over(kNowhere, top_), -1);
  EXPECT_FALSE(d.allowed());
  EXPECT_FALSE(d.drop());
  EXPECT_TRUE(msglog().matches({{right_, DM_DRAGOVER}, {right_, DM_DRAGLEAVE}}));
}

TEST_F(Drop, AWindowDestroyedUnderTheDragIsLeftAlone) {
  EXPECT_EQ(drag({"/m/a.mp3"}, kLeft, false), DOR_DROP);
  ASSERT_TRUE(WinDestroyWindow(left_));
  // Cleared after the window is destroyed, so the check below sees just the second drag. It
  // expects no DM_DRAGLEAVE for the destroyed child, though the hover was last on it.
  msglog().clear();
  // The point now lies on the top-level, which answers as windows do by default.
  EXPECT_EQ(drag({"/m/a.mp3"}, kLeft, true), DOR_NODROP);
  EXPECT_TRUE(msglog().matches({{top_, DM_DRAGOVER}, {top_, DM_DRAGLEAVE}}));
}

}  // namespace
