// The clipboard: text round trips through the display, format information,
// and one holder at a time across the process's threads.
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pm/clipboard.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;
using namespace std::chrono_literals;

class ClipboardTest : public WinTest {
 protected:
  // Empties the clipboard before each test, so text left by an earlier one cannot satisfy or spoil
  // a check.
  void SetUp() override {
    WinTest::SetUp();
    ASSERT_TRUE(WinOpenClipbrd(hab_));
    WinEmptyClipbrd(hab_);
    WinCloseClipbrd(hab_);
  }

  // Replaces the contents in a complete open, empty, set, close sequence. A failed ASSERT here
  // returns from put only; the calling test goes on.
  void put(const char* text) {
    ASSERT_TRUE(WinOpenClipbrd(hab_));
    EXPECT_TRUE(WinEmptyClipbrd(hab_));
    EXPECT_TRUE(WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_POINTER));
    EXPECT_TRUE(WinCloseClipbrd(hab_));
  }

  // The clipboard's text as a later open sees it; "<none>" when it has none.
  std::string get() {
    if (!WinOpenClipbrd(hab_)) return "<not opened>";
    uintptr_t p = WinQueryClipbrdData(hab_, CF_TEXT);
    // Copied into a string while the clipboard is still open, so the pointer is not used after the
    // close.
    std::string s = p != 0 ? reinterpret_cast<const char*>(p) : "<none>";
    WinCloseClipbrd(hab_);
    return s;
  }
};

TEST_F(ClipboardTest, TextRoundTripsThroughTheDisplay) {
  // The samples cover a byte above 127, a CR LF pair and a lone space. The dot after \xe9 ends the
  // hex escape; a hex digit there would be taken into it.
  for (const char* text : {"hello", "C:\\MP3\\caf\xe9.mp3", "two\r\nlines", " "}) {
    std::string copy = text;
    put(copy.c_str());
    // Overwrites the caller's text at the same length, so a clipboard that had kept only the
    // pointer would give back a row of X.
    copy.assign(copy.size(), 'X');  // the clipboard kept its own copy
    EXPECT_EQ(get(), text);
  }
}

TEST_F(ClipboardTest, FormatInfoTellsWhetherTextIsThere) {
  // Each query gets its own open and close, so it sees what an earlier close left behind and not
  // the state of a session still in progress.
  auto info = [this](ULONG fmt, ULONG* flags) {
    EXPECT_TRUE(WinOpenClipbrd(hab_));
    BOOL ok = WinQueryClipbrdFmtInfo(hab_, fmt, flags);
    WinCloseClipbrd(hab_);
    return ok;
  };
  ULONG flags = 0;
  EXPECT_FALSE(info(CF_TEXT, &flags)) << "empty clipboard";
  put("");
  EXPECT_FALSE(info(CF_TEXT, &flags)) << "empty text counts as none";
  put("text");
  EXPECT_TRUE(info(CF_TEXT, &flags));
  EXPECT_EQ(flags, CFI_POINTER);
  EXPECT_FALSE(info(CF_BITMAP, &flags));
  EXPECT_EQ(get(), "text");

  // Here the query runs in the same open as the emptying, unlike the lambda above: the change must
  // show to the holder at once.
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  EXPECT_TRUE(WinEmptyClipbrd(hab_));
  EXPECT_FALSE(WinQueryClipbrdFmtInfo(hab_, CF_TEXT, &flags)) << "emptied while open";
  EXPECT_EQ(WinQueryClipbrdData(hab_, CF_TEXT), 0u);
  WinCloseClipbrd(hab_);
  EXPECT_EQ(get(), "<none>") << "emptying reaches the display at close";
}

// put has closed the clipboard again, so each call below runs without it open and must fail. The
// final get proves that none of them changed the text.
TEST_F(ClipboardTest, CallsNeedTheClipboardOpenOnThisThread) {
  put("kept");
  const char* text = "other";
  EXPECT_FALSE(WinEmptyClipbrd(hab_));
  EXPECT_FALSE(WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_POINTER));
  // Zero although text is there: the result alone does not tell "not open" from "no such format".
  EXPECT_EQ(WinQueryClipbrdData(hab_, CF_TEXT), 0u);
  EXPECT_FALSE(WinQueryClipbrdFmtInfo(hab_, CF_TEXT, nullptr));
  EXPECT_FALSE(WinCloseClipbrd(hab_));
  EXPECT_FALSE(WinOpenClipbrd(0));
  EXPECT_EQ(get(), "kept");
}

// The three refused sets each break one condition: the format, the flag, then a null pointer. The
// clipboard is not emptied first, so a refused set must leave the old text standing through the
// close.
TEST_F(ClipboardTest, RefusesWhatItCannotHold) {
  put("kept");
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  const char* text = "other";
  EXPECT_FALSE(WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(text), CF_BITMAP, CFI_HANDLE));
  EXPECT_FALSE(WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_HANDLE));
  EXPECT_FALSE(WinSetClipbrdData(hab_, 0, CF_TEXT, CFI_POINTER));
  EXPECT_EQ(WinQueryClipbrdData(hab_, CF_BITMAP), 0u);
  WinCloseClipbrd(hab_);
  EXPECT_EQ(get(), "kept");
}

// The depth goes 1, 2, then 3 and back to 2 inside put, 1 after the next close and 0 after the
// last. Only at 0 may another thread get in.
TEST_F(ClipboardTest, NestedOpensCloseAtTheOutermostClose) {
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  put("inner");  // a third level, opened and closed inside
  EXPECT_TRUE(WinCloseClipbrd(hab_));
  // Still open: another thread cannot get in yet.
  auto other = std::async(std::launch::async, [] {
    HAB hab = WinInitialize(0);
    BOOL ok = WinOpenClipbrd(hab);
    uintptr_t p = WinQueryClipbrdData(hab, CF_TEXT);
    std::string s = p != 0 ? reinterpret_cast<const char*>(p) : "<none>";
    WinCloseClipbrd(hab);
    WinTerminate(hab);
    return ok ? s : std::string("<not opened>");
  });
  // The timeout is the expected result: the other thread must still be waiting in its open while
  // one level remains.
  EXPECT_EQ(other.wait_for(100ms), std::future_status::timeout);
  EXPECT_TRUE(WinCloseClipbrd(hab_));
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(other.get(), "inner");
}

// A second thread waits for the holder; it sees the text the holder set.
TEST_F(ClipboardTest, OpenIsExclusiveAcrossThreads) {
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  // Atomic because this thread reads it while the other may be writing. The plain string below is
  // read only after the join.
  std::atomic<bool> in{false};
  std::string seen;
  std::thread t([&] {
    HAB hab = WinInitialize(0);
    // In a lambda, ASSERT leaves only the lambda; the flag then stays false and the check after
    // the join fails.
    ASSERT_TRUE(WinOpenClipbrd(hab));
    in = true;
    uintptr_t p = WinQueryClipbrdData(hab, CF_TEXT);
    seen = p != 0 ? reinterpret_cast<const char*>(p) : "<none>";
    const char* mine = "second";
    WinEmptyClipbrd(hab);
    WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(mine), CF_TEXT, CFI_POINTER);
    WinCloseClipbrd(hab);
    WinTerminate(hab);
  });
  // Gives the second thread time to reach its open before the flag is checked.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(in) << "the second thread got in while the first held the clipboard";
  const char* first = "first";
  WinEmptyClipbrd(hab_);
  WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(first), CF_TEXT, CFI_POINTER);
  WinCloseClipbrd(hab_);
  t.join();
  EXPECT_TRUE(in);
  EXPECT_EQ(seen, "first");
  EXPECT_EQ(get(), "second");
}

// The holder sends to a window of a thread that waits to open: the waiter
// answers, so neither blocks the other for good.
TEST_F(ClipboardTest, WaitingThreadStillAnswersSentMessages) {
  // Written on the worker's thread and read from both threads, hence atomic. The handler also uses
  // it to find the worker's own anchor block, which the open needs.
  std::atomic<HWND> worker_window{0};
  std::atomic<bool> worker_opened{false};
  Handler h = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
    if (msg == WM_USER) {  // posted: wait for the clipboard
      HAB hab = WinQueryAnchorBlock(worker_window);
      worker_opened = WinOpenClipbrd(hab) != FALSE;
      WinCloseClipbrd(hab);
      *r = nullptr;
      return true;
    }
    if (msg == WM_USER + 1) {  // sent by the holder meanwhile
      *r = MRFROMLONG(42);
      return true;
    }
    return false;
  };
  // The handler is passed by address, so it must outlive the worker; being declared earlier, it is
  // destroyed later.
  UiThread worker(
      [&](HAB) { worker_window = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &h); });
  ASSERT_NE(worker_window.load(), 0u);
  ASSERT_TRUE(WinOpenClipbrd(hab_));
  // Posted and not sent: the handler will block until this thread closes the clipboard, so a send
  // would leave both waiting on each other.
  WinPostMsg(worker_window, WM_USER, nullptr, nullptr);
  std::this_thread::sleep_for(100ms);  // the worker is inside WinOpenClipbrd by now
  EXPECT_FALSE(worker_opened);
  // The worker is still inside its WM_USER handler, so 42 can come back only if the waiting open
  // lets sent messages through to the same handler.
  EXPECT_EQ(LONGFROMMR(WinSendMsg(worker_window, WM_USER + 1, nullptr, nullptr)), 42u);
  WinCloseClipbrd(hab_);
  // The flag is checked after the stop, when the worker should have got through its open.
  worker.stop();
  EXPECT_TRUE(worker_opened);
}

// The thread ends with neither WinCloseClipbrd nor WinTerminate, so its end alone must release the
// clipboard, and the text it set must still reach later readers.
TEST_F(ClipboardTest, ThreadThatEndsHoldingItLetsOthersIn) {
  std::thread([] {
    HAB hab = WinInitialize(0);
    ASSERT_TRUE(WinOpenClipbrd(hab));
    const char* text = "left open";
    WinSetClipbrdData(hab, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_POINTER);
  }).join();
  // Run on another thread so that a clipboard left locked shows up as a timed-out wait with a
  // message.
  auto opened = std::async(std::launch::async, [this] { return get(); });
  ASSERT_EQ(opened.wait_for(10s), std::future_status::ready) << "the clipboard stayed locked";
  EXPECT_EQ(opened.get(), "left open");
}

}  // namespace
