// The switch list and mouse pointers.
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"
#include "win/pointer.h"
#include "win/resource.h"
#include "win/switchlist.h"

namespace {

// Tests two pieces of state that outlast a single call: the process-wide list of switch entries
// and the current mouse pointer. The list tests build records with entry(), which zeroes them
// first and fills in this process as the owner, and add them through the fixture, which remembers
// each handle and clears up after the test. The pointer tests set, copy, load and destroy pointers
// and compare WinQueryPointer with what PmTestPointer and describe_pointer report. Handles that
// were removed or destroyed are tried again, as they must fail from then on.
SWCNTRL entry(HWND hwnd, const char* title) {
  SWCNTRL e{};
  e.hwnd = hwnd;
  e.idProcess = static_cast<PID>(getpid());
  e.uchVisibility = SWL_VISIBLE;
  e.fbJump = SWL_JUMPABLE;
  std::strncpy(e.szSwtitle, title, sizeof e.szSwtitle - 1);
  return e;
}

// Entries are process-wide; each test removes what it added.
class SwitchListTest : public pmtest::WinTest {
 protected:
  HSWITCH add(const SWCNTRL& e) {
    HSWITCH h = WinAddSwitchEntry(&e);
    EXPECT_NE(h, 0u);
    // TearDown works from this list, so tests add their entries through add() and not directly.
    added_.push_back(h);
    return h;
  }
  void TearDown() override {
    // The result is ignored because a test may already have removed the entry itself, as
    // EntriesRoundTrip does.
    for (HSWITCH h : added_) WinRemoveSwitchEntry(h);
    // An entry left behind would show up in the next test, whose expectations count on an empty
    // list.
    EXPECT_TRUE(pm::win::switch_entries().empty());
    pmtest::WinTest::TearDown();
  }
  std::vector<HSWITCH> added_;
};

TEST_F(SwitchListTest, EntriesRoundTrip) {
  HWND frame = pmtest::make_window(HWND_DESKTOP, 0, 0, 100, 100);
  SWCNTRL in = entry(frame, "Lirvan");
  in.hwndIcon = 7;
  in.idSession = 3;
  HSWITCH h = add(in);

  SWCNTRL out{};
  // Query, change and remove return 0 for success, whereas WinAddSwitchEntry returns a handle and
  // 0 means failure.
  ASSERT_EQ(WinQuerySwitchEntry(h, &out), 0u);
  EXPECT_EQ(out.hwnd, frame);
  EXPECT_EQ(out.hwndIcon, 7u);
  EXPECT_EQ(out.idProcess, in.idProcess);
  EXPECT_EQ(out.idSession, 3u);
  EXPECT_EQ(out.uchVisibility, SWL_VISIBLE);
  EXPECT_EQ(out.fbJump, SWL_JUMPABLE);
  EXPECT_STREQ(out.szSwtitle, "Lirvan");

  std::strcpy(out.szSwtitle, "song");
  ASSERT_EQ(WinChangeSwitchEntry(h, &out), 0u);
  SWCNTRL again{};
  ASSERT_EQ(WinQuerySwitchEntry(h, &again), 0u);
  EXPECT_STREQ(again.szSwtitle, "song");
  // Still one entry: the change replaced the title in place, under the same handle.
  ASSERT_EQ(pm::win::switch_entries().size(), 1u);
  EXPECT_STREQ(pm::win::switch_entries()[0].szSwtitle, "song");

  // Removed handles fail everywhere and are never handed out again.
  ASSERT_EQ(WinRemoveSwitchEntry(h), 0u);
  EXPECT_NE(WinQuerySwitchEntry(h, &again), 0u);
  EXPECT_NE(WinChangeSwitchEntry(h, &out), 0u);
  EXPECT_NE(WinRemoveSwitchEntry(h), 0u);
  // The same record added again must get a new handle, so an old handle can never reach a newer
  // entry.
  EXPECT_NE(add(in), h);

  EXPECT_EQ(WinAddSwitchEntry(nullptr), 0u);
  EXPECT_NE(WinQuerySwitchEntry(h, nullptr), 0u);
}

TEST_F(SwitchListTest, TitlesAreCutTo63Characters) {
  SWCNTRL e = entry(0x1234, "");
  // Fills the whole array, so the code under test must stop at its size and add the terminator
  // itself.
  std::memset(e.szSwtitle, 'x', sizeof e.szSwtitle);  // no terminator at all
  HSWITCH h = add(e);
  SWCNTRL out{};
  ASSERT_EQ(WinQuerySwitchEntry(h, &out), 0u);
  EXPECT_EQ(std::string(out.szSwtitle), std::string(63, 'x'));

  // The change takes the same unterminated input; another letter proves that the title really was
  // replaced.
  std::memset(e.szSwtitle, 'y', sizeof e.szSwtitle);
  ASSERT_EQ(WinChangeSwitchEntry(h, &e), 0u);
  ASSERT_EQ(WinQuerySwitchEntry(h, &out), 0u);
  EXPECT_EQ(std::string(out.szSwtitle), std::string(63, 'y'));
}

TEST_F(SwitchListTest, HandlesAreFoundByWindowAndByProcess) {
  const PID me = static_cast<PID>(getpid());
  SWCNTRL foreign = entry(0x2000, "other");
  // Any id other than our own will do. This entry is added first on purpose: the query with window
  // 0 and process 0 must skip it and find h1, the first entry of this process.
  foreign.idProcess = me + 1;
  HSWITCH hf = add(foreign);
  HSWITCH h1 = add(entry(0x1000, "first"));
  HSWITCH h2 = add(entry(0x1001, "second"));

  struct Case {
    HWND hwnd;
    PID pid;
    HSWITCH want;
  } cases[] = {
      {0x1001, 0, h2},      // pid 0: any process
      {0x1001, me, h2},     //
      {0x1001, me + 1, 0},  // wrong process
      {0x2000, 0, hf},      //
      {0, 0, h1},           // the first entry of this process
      {0, me + 1, hf},      //
      {0x3000, 0, 0},       // no entry
  };
  for (const Case& c : cases)
    EXPECT_EQ(WinQuerySwitchHandle(c.hwnd, c.pid), c.want) << c.hwnd << " " << c.pid;
}

class PointerTest : public pmtest::WinTest {};

// Runs first: nothing has set a pointer yet.
TEST_F(PointerTest, StartsAsTheArrow) {
  // Relies on googletest running the tests of a suite in the order they are defined. FALSE asks
  // for the shared system handle, so the two can be compared.
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
}

TEST_F(PointerTest, SetQueryAndDescribe) {
  HPOINTER wait = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  ASSERT_NE(wait, 0u);
  // Without a copy, asking again gives the same handle.
  EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE), wait);
  EXPECT_NE(wait, WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));
  ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, wait));
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), wait);

  PMTESTPOINTER p = PmTestPointer();
  EXPECT_EQ(p.hptr, wait);
  EXPECT_EQ(p.system, SPTR_WAIT);
  // A system pointer reports its SPTR_ number and resource 0; one loaded from resources does the
  // reverse.
  EXPECT_EQ(p.resource, 0u);
  EXPECT_STREQ(pm::win::system_pointer_name(p.system), "WAIT");

  // A stale handle changes nothing; 0 brings the arrow back.
  EXPECT_FALSE(WinSetPointer(HWND_DESKTOP, 0x4711));
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), wait);
  ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, 0));
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE));

  EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 999, FALSE), 0u);
  EXPECT_EQ(WinQuerySysPointer(HWND_DESKTOP, 0, TRUE), 0u);
  LONG sys = 0;
  ULONG res = 0;
  EXPECT_FALSE(pm::win::describe_pointer(0x4711, sys, res));
  EXPECT_EQ(pm::win::system_pointer_name(999), nullptr);
}

TEST_F(PointerTest, CopiesAreDestroyedSystemPointersAreNot) {
  HPOINTER arrow = WinQuerySysPointer(HWND_DESKTOP, SPTR_ARROW, FALSE);
  HPOINTER text = WinQuerySysPointer(HWND_DESKTOP, SPTR_TEXT, FALSE);
  EXPECT_FALSE(WinDestroyPointer(text));
  // The refused destroy must leave the system pointer usable.
  EXPECT_TRUE(WinSetPointer(HWND_DESKTOP, text));

  HPOINTER copy = WinQuerySysPointer(HWND_DESKTOP, SPTR_MOVE, TRUE);
  HPOINTER copy2 = WinQuerySysPointer(HWND_DESKTOP, SPTR_MOVE, TRUE);
  ASSERT_NE(copy, 0u);
  // Each copy has a handle of its own, different from the other copy and from the shared one.
  EXPECT_NE(copy, copy2);
  EXPECT_NE(copy, WinQuerySysPointer(HWND_DESKTOP, SPTR_MOVE, FALSE));
  LONG sys = 0;
  // Starts at 1 so that the 0 expected below proves the call wrote it.
  ULONG res = 1;
  ASSERT_TRUE(pm::win::describe_pointer(copy, sys, res));
  EXPECT_EQ(sys, SPTR_MOVE);
  EXPECT_EQ(res, 0u);

  // Destroying the current pointer leaves the arrow showing.
  ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, copy));
  ASSERT_TRUE(WinDestroyPointer(copy));
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), arrow);
  EXPECT_EQ(PmTestPointer().system, SPTR_ARROW);
  // Once destroyed, the handle is stale for a second destroy and for setting alike.
  EXPECT_FALSE(WinDestroyPointer(copy));
  EXPECT_FALSE(WinSetPointer(HWND_DESKTOP, copy));

  // Destroying another one leaves the current pointer alone.
  ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, text));
  ASSERT_TRUE(WinDestroyPointer(copy2));
  EXPECT_EQ(WinQueryPointer(HWND_DESKTOP), text);
  EXPECT_FALSE(WinDestroyPointer(0));
}

TEST_F(PointerTest, LoadsFromTheProgramResources) {
  // Pointer 1 is among the resources of every test program.
  HPOINTER p = WinLoadPointer(HWND_DESKTOP, 0, 1);
  ASSERT_NE(p, 0u);
  // Loading the same resource again makes a separate pointer with its own handle.
  EXPECT_NE(WinLoadPointer(HWND_DESKTOP, 0, 1), p);
  ASSERT_TRUE(WinSetPointer(HWND_DESKTOP, p));
  PMTESTPOINTER t = PmTestPointer();
  EXPECT_EQ(t.hptr, p);
  EXPECT_EQ(t.system, 0);
  EXPECT_EQ(t.resource, 1u);
  EXPECT_TRUE(WinDestroyPointer(p));
  EXPECT_EQ(PmTestPointer().system, SPTR_ARROW);

  // This array and the table are static, so they remain valid after the test for whoever still
  // holds the addresses given to register_table. The - 1 in the table leaves out the string's
  // terminator.
  static const uint8_t kNotPng[] = "not a png";
  static const pm::res::Resource kBroken[] = {
      {RT_POINTER, 64998, kNotPng, sizeof kNotPng - 1, 0, 0}};
  pm::res::register_table(kBroken, 1);
  // The resource is found but cannot be decoded; that has to give 0, just as the missing id does
  // on the next line.
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 64998), 0u);
  EXPECT_EQ(WinLoadPointer(HWND_DESKTOP, 0, 64999), 0u);  // no such resource
}

}  // namespace
