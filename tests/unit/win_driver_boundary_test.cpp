// What the window core hands to the display drivers: the pictures of
// top-level windows, and the one description of each top-level.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "gpi/surface.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "support/msglog.h"
#include "win/state.h"

namespace {

using pm::drv::TopDesc;
using pm::drv::TopKind;
using namespace pmtest;

using pm::gpi::PlacedSurface;
using pm::gpi::Surface;

constexpr uint32_t kGrey = 0xFFCCCCCC;

uint32_t pixel(const Surface& s, int x, int y) {  // y counted from the top row
  s.flush();
  return reinterpret_cast<const uint32_t*>(s.data() + static_cast<size_t>(y) * s.stride())[x];
}

void set_pixel(Surface& s, int x, int y, uint32_t argb) {
  s.flush();
  auto* row = const_cast<unsigned char*>(s.data()) + static_cast<size_t>(y) * s.stride();
  reinterpret_cast<uint32_t*>(row)[x] = argb;
}

TEST(Surface, StartsGreyAndAtLeastOnePixel) {
  struct Case {
    int cx, cy, want_w, want_h;
  } cases[] = {{5, 3, 5, 3}, {0, 0, 1, 1}, {-4, 7, 1, 7}};
  for (const Case& c : cases) {
    Surface s = Surface::create(c.cx, c.cy);
    ASSERT_TRUE(s) << c.cx << "x" << c.cy;
    EXPECT_EQ(s.width(), c.want_w);
    EXPECT_EQ(s.height(), c.want_h);
    EXPECT_GE(s.stride(), s.width() * 4);
    EXPECT_EQ(pixel(s, s.width() - 1, s.height() - 1), kGrey);
  }
}

TEST(Surface, EmptyOneAnswersSafely) {
  Surface none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.width(), 0);
  EXPECT_EQ(none.data(), nullptr);
  EXPECT_EQ(none.cairo_reference(), nullptr);
  EXPECT_FALSE(none.write_png("never-written.png"));
  none.flush();
  // Growing nothing gives a fresh grey picture.
  Surface grown = none.resized(2, 2);
  ASSERT_TRUE(grown);
  EXPECT_EQ(pixel(grown, 1, 1), kGrey);
}

TEST(Surface, CopiesShareThePixelsAndOutliveTheOriginal) {
  Surface copy;
  {
    Surface s = Surface::create(2, 2);
    copy = s;
    EXPECT_TRUE(copy.same_as(s));
    set_pixel(s, 0, 0, 0xFF112233);
  }
  ASSERT_TRUE(copy);
  EXPECT_EQ(pixel(copy, 0, 0), 0xFF112233u);
  Surface moved = std::move(copy);
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): moved-from is empty by contract
  EXPECT_EQ(pixel(moved, 0, 0), 0xFF112233u);
}

// A window's picture stays put at its lower left (PM's origin) whichever
// way the window changes size; new parts are grey.
TEST(Surface, ResizeKeepsThePictureAtTheLowerLeft) {
  Surface s = Surface::create(3, 2);
  set_pixel(s, 0, 1, 0xFF0000FF);  // bottom left
  set_pixel(s, 2, 0, 0xFF00FF00);  // top right
  struct Case {
    int cx, cy;
    int blx, bly;  // where the bottom-left pixel lands (from the top)
    bool top_right_kept;
  } cases[] = {{5, 4, 0, 3, true}, {2, 1, 0, 0, false}, {3, 2, 0, 1, true}};
  for (const Case& c : cases) {
    Surface r = s.resized(c.cx, c.cy);
    ASSERT_EQ(r.width(), c.cx);
    ASSERT_EQ(r.height(), c.cy);
    EXPECT_EQ(pixel(r, c.blx, c.bly), 0xFF0000FFu) << c.cx << "x" << c.cy;
    if (c.top_right_kept) {
      EXPECT_EQ(pixel(r, 2, c.cy - 2), 0xFF00FF00u) << c.cx << "x" << c.cy;
    }
    if (c.cx > 3) {
      EXPECT_EQ(pixel(r, c.cx - 1, 0), kGrey);
    }
  }
  EXPECT_TRUE(s.resized(3, 2).same_as(s));
  EXPECT_FALSE(s.resized(5, 4).same_as(s));
}

TEST(Surface, DesktopStacksTopsFromTheBottomUp) {
  Surface low = Surface::create(4, 4);
  Surface high = Surface::create(2, 2);
  set_pixel(high, 0, 0, 0xFFFF0000);
  // high covers low's top right corner; the screen is 10 high, PM y up.
  std::vector<PlacedSurface> tops{{low, RECTL{1, 1, 5, 5}}, {high, RECTL{4, 3, 6, 5}}};
  Surface d = pm::gpi::compose_desktop(8, 10, tops);
  ASSERT_EQ(d.width(), 8);
  ASSERT_EQ(d.height(), 10);
  const uint32_t desktop = pixel(d, 0, 0);
  EXPECT_NE(desktop, kGrey);
  EXPECT_EQ(pixel(d, 1, 9 - 1), kGrey);         // low's lower left
  EXPECT_EQ(pixel(d, 4, 10 - 5), 0xFFFF0000u);  // high's top left, over low
  EXPECT_EQ(pixel(d, 7, 9), desktop);
}

TEST(Surface, WritesAPng) {
  std::string path = ::testing::TempDir() + "surface_test.png";
  EXPECT_TRUE(Surface::create(3, 3).write_png(path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char sig[8] = {};
  EXPECT_EQ(std::fread(sig, 1, 8, f), 8u);
  std::fclose(f);
  std::remove(path.c_str());
  EXPECT_EQ(sig[1], 'P');
  EXPECT_EQ(sig[2], 'N');
  EXPECT_EQ(sig[3], 'G');
  EXPECT_FALSE(Surface::create(1, 1).write_png("/nonexistent-dir/x.png"));
}

// ---- The one description of a top-level --------------------------------

TEST(TopKind, OneAnswerPerClassAndOwner) {
  struct Case {
    const char* cls;
    bool owned;
    TopKind want;
  } cases[] = {
      {WC_FRAME, false, TopKind::frame},       {WC_FRAME, true, TopKind::dialog},
      {WC_MENU, false, TopKind::popup_menu},   {WC_MENU, true, TopKind::popup_menu},
      {WC_LISTBOX, true, TopKind::popup_menu}, {"#3", false, TopKind::other},
      {"PmTestLog", true, TopKind::other},     {"", false, TopKind::other},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pm::win::top_kind(c.cls, c.owned), c.want) << c.cls << " owned " << c.owned;
}

// How often a frame was asked what a window manager needs of it.
std::atomic<int> g_track_asked{0}, g_icon_asked{0};
PFNWP g_frame_proc = nullptr;

MRESULT EXPENTRY counting_frame(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_QUERYTRACKINFO) ++g_track_asked;
  if (msg == WM_QUERYICON) ++g_icon_asked;
  return g_frame_proc(hwnd, msg, mp1, mp2);
}

class TopDescription : public WinTest {
 protected:
  void SetUp() override {
    WinTest::SetUp();
    ASSERT_TRUE(WinRegisterClass(hab_, "BoundaryClient", logging_proc, 0, kLogWords));
  }

  HWND frame(const char* title, HWND owner = 0) {
    ULONG fcf = FCF_TITLEBAR | FCF_SIZEBORDER;
    HWND client = 0;
    HWND f = WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "BoundaryClient", title, 0, 0, 0, &client);
    if (f != 0 && owner != 0) WinSetOwner(f, owner);
    return f;
  }
};

TEST_F(TopDescription, FramesDialogsAndMenusAreToldWhatTheyAre) {
  HWND main = frame("Main");
  ASSERT_NE(main, 0u);
  HWND client = WinWindowFromID(main, FID_CLIENT);
  HWND dialog = frame("Asks", client);  // owned through a child of the main frame
  ASSERT_NE(dialog, 0u);
  HWND menu = WinCreateWindow(HWND_DESKTOP, WC_MENU, "", 0, 0, 0, 10, 10, main, HWND_TOP, 7,
                              nullptr, nullptr);
  ASSERT_NE(menu, 0u);

  struct Case {
    HWND hwnd;
    TopKind kind;
    const char* client_class;
    HWND owner_top;
  } cases[] = {{main, TopKind::frame, "BoundaryClient", 0},
               {dialog, TopKind::dialog, "BoundaryClient", main},
               {menu, TopKind::popup_menu, "", main}};
  for (const Case& c : cases) {
    TopDesc d;
    ASSERT_TRUE(pm::win::describe_top(c.hwnd, d)) << c.hwnd;
    EXPECT_EQ(d.kind, c.kind) << c.hwnd;
    EXPECT_EQ(d.client_class, c.client_class) << c.hwnd;
    EXPECT_EQ(d.owner_top, c.owner_top) << c.hwnd;
    EXPECT_FALSE(d.visible) << c.hwnd;
  }
  TopDesc d;
  ASSERT_TRUE(pm::win::describe_top(main, d));
  EXPECT_EQ(d.title, "Main");
  WinShowWindow(main, TRUE);
  ASSERT_TRUE(pm::win::describe_top(main, d));
  EXPECT_TRUE(d.visible);
  // Only top-levels of ours have a description.
  EXPECT_FALSE(pm::win::describe_top(client, d));
  EXPECT_FALSE(pm::win::describe_top(HWND_DESKTOP, d));
  WinDestroyWindow(menu);
  EXPECT_FALSE(pm::win::describe_top(menu, d));
  WinDestroyWindow(dialog);
  WinDestroyWindow(main);
}

// Each time a frame shows, the core asks it for its tracking limits and
// icon for the display; hidden frames and other top-levels are not asked.
TEST_F(TopDescription, ShowingAFrameAsksForItsHints) {
  HWND main = frame("Main");
  ASSERT_NE(main, 0u);
  g_frame_proc = WinSubclassWindow(main, counting_frame);
  ASSERT_NE(g_frame_proc, nullptr);
  HWND other = make_window(HWND_DESKTOP, 0, 0, 20, 20, 0);
  ASSERT_NE(other, 0u);
  g_track_asked = g_icon_asked = 0;

  struct Step {
    const char* what;
    std::function<void()> act;
    int asked;  // times each was asked by then
  } steps[] = {
      {"hidden move", [&] { WinSetWindowPos(main, 0, 5, 5, 0, 0, SWP_MOVE); }, 0},
      {"show", [&] { WinShowWindow(main, TRUE); }, 1},
      {"shown again", [&] { WinSetWindowPos(main, 0, 0, 0, 0, 0, SWP_SHOW); }, 1},
      {"hide", [&] { WinShowWindow(main, FALSE); }, 1},
      {"show with update", [&] { WinEnableWindowUpdate(main, TRUE); }, 2},
      {"other window", [&] { WinShowWindow(other, TRUE); }, 2},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(g_track_asked.load(), s.asked) << s.what;
    EXPECT_EQ(g_icon_asked.load(), s.asked) << s.what;
  }
  WinDestroyWindow(other);
  WinDestroyWindow(main);
}

}  // namespace
