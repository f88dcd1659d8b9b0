// Queues and messages: cross-thread sends, posting order, the order in which
// WinGetMsg hands out posted, timer and paint messages, peek filters, timers,
// update regions and the idle wait.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pm/dos.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;
using namespace std::chrono_literals;

// A call that does not come back is a deadlock: report it and end the
// program rather than hang the whole run.
template <class T>
T get_within(std::future<T>& f, const char* what) {
  if (f.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not return within 10 s";
    std::fflush(stdout);
    std::_Exit(1);
  }
  return f.get();
}

// Unblocks a WinGetMsg that would otherwise wait forever for a message the
// core failed to produce.
class Watchdog {
 public:
  explicit Watchdog(HMQ hmq)
      : thread_([this, hmq] {
          std::unique_lock lk(mu_);
          if (!cv_.wait_for(lk, 10s, [this] { return done_; })) {
            ADD_FAILURE() << "WinGetMsg waited 10 s; posting WM_QUIT";
            WinPostQueueMsg(hmq, WM_QUIT, nullptr, nullptr);
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::thread thread_;
};

using Messages = WinTest;

TEST_F(Messages, CreatingAWindowNeedsAQueue) {
  auto made = std::async(std::launch::async, [] {
    HAB hab = WinInitialize(0);
    HWND without = make_window(HWND_OBJECT, 0, 0, 10, 10);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    HWND with = make_window(HWND_OBJECT, 0, 0, 10, 10);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return std::pair{without, with};
  });
  auto [without, with] = get_within(made, "thread");
  EXPECT_EQ(without, 0u);
  EXPECT_NE(with, 0u);
  EXPECT_FALSE(WinIsWindow(hab_, with)) << "the queue's windows die with it";
}

// Each window of the ring sends WM_USER to the next one on another thread,
// which sends on while the first still waits, until the hops run out; the
// answer comes back through every waiting sender.
TEST_F(Messages, NestedCrossThreadSendsComeBack) {
  struct Case {
    int threads;
    int start;
    ULONG hops;
  } cases[] = {{2, 0, 5}, {2, 1, 5}, {3, 0, 7}, {3, 2, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.threads << " threads, start " << c.start);
    msglog().clear();
    msglog().watch({WM_USER});
    std::vector<HWND> ring(c.threads);
    std::vector<std::thread::id> owner(c.threads);
    std::map<HWND, HWND> next;
    std::map<HWND, std::thread::id> owner_of;
    std::atomic<int> wrong_thread{0};
    std::promise<ULONG> answer;
    Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      if (msg == WM_USER) {
        if (owner_of.at(hwnd) != std::this_thread::get_id()) ++wrong_thread;
        ULONG n = LONGFROMMP(mp1);
        ULONG hops = LONGFROMMP(mp2);
        *r = hops == 0
                 ? MRFROMLONG(n * 100)
                 : WinSendMsg(next.at(hwnd), WM_USER, MPFROMLONG(n + 1), MPFROMLONG(hops - 1));
        return true;
      }
      if (msg == WM_USER + 1) {
        answer.set_value(LONGFROMMR(WinSendMsg(next.at(hwnd), WM_USER, MPFROMLONG(1), mp1)));
        return true;
      }
      return false;
    };
    std::vector<std::unique_ptr<UiThread>> threads;
    for (int i = 0; i < c.threads; ++i) {
      threads.push_back(std::make_unique<UiThread>([&, i](HAB) {
        ring[i] = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &h);
        owner[i] = std::this_thread::get_id();
      }));
    }
    for (int i = 0; i < c.threads; ++i) {
      ASSERT_NE(ring[i], 0u);
      next[ring[i]] = ring[(i + 1) % c.threads];
      owner_of[ring[i]] = owner[i];
    }
    auto result = answer.get_future();
    ASSERT_TRUE(WinPostMsg(ring[c.start], WM_USER + 1, MPFROMLONG(c.hops), nullptr));
    EXPECT_EQ(get_within(result, "the nested send"), (1 + c.hops) * 100);
    EXPECT_EQ(msglog().entries().size(), c.hops + 1);
    EXPECT_EQ(wrong_thread.load(), 0) << "a window procedure ran on a foreign thread";
  }
}

TEST_F(Messages, SendToADeadWindowReturnsZero) {
  Handler answers = [](HWND, ULONG msg, MPARAM, MPARAM, MRESULT* r) {
    if (msg != WM_USER) return false;
    *r = MRFROMLONG(7);
    return true;
  };
  msglog().watch({WM_USER, WM_DESTROY});

  // A window of this thread, destroyed: from here and from a thread without a queue.
  HWND mine = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &answers);
  ASSERT_EQ(LONGFROMMR(WinSendMsg(mine, WM_USER, nullptr, nullptr)), 7u);
  ASSERT_TRUE(WinDestroyWindow(mine));
  EXPECT_EQ(WinSendMsg(mine, WM_USER, nullptr, nullptr), nullptr);
  auto from_other = std::async(std::launch::async,
                               [mine] { return WinSendMsg(mine, WM_USER, nullptr, nullptr); });
  EXPECT_EQ(get_within(from_other, "send from another thread"), nullptr);

  // A window of a thread that has destroyed its queue.
  HWND theirs = 0;
  UiThread ui(
      [&](HAB) { theirs = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &answers); });
  auto alive = std::async(std::launch::async, [theirs] {
    return LONGFROMMR(WinSendMsg(theirs, WM_USER, nullptr, nullptr));
  });
  ASSERT_EQ(get_within(alive, "send to a live thread"), 7u);
  ui.stop();
  EXPECT_EQ(msglog().count(theirs, WM_DESTROY), 1u) << "destroying the queue destroys its windows";
  EXPECT_FALSE(WinIsWindow(hab_, theirs));
  auto after = std::async(std::launch::async,
                          [theirs] { return WinSendMsg(theirs, WM_USER, nullptr, nullptr); });
  EXPECT_EQ(get_within(after, "send after the queue was destroyed"), nullptr);
  EXPECT_EQ(WinSendMsg(theirs, WM_USER, nullptr, nullptr), nullptr);

  // A send still waiting when the receiver destroys its queue without reading it.
  msglog().clear();
  std::promise<HWND> made;
  std::atomic<bool> sending{false};
  std::thread owner([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    made.set_value(make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &answers));
    while (!sending) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(100ms);  // let the send reach the queue
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
  });
  auto fm = made.get_future();
  HWND pending = get_within(fm, "window creation");
  auto waiting = std::async(std::launch::async, [&] {
    sending = true;
    return WinSendMsg(pending, WM_USER, nullptr, nullptr);
  });
  EXPECT_EQ(get_within(waiting, "send pending while the queue is destroyed"), nullptr);
  owner.join();
  EXPECT_EQ(msglog().count(pending, WM_USER), 0u) << "answered 0, not handled";
  EXPECT_EQ(msglog().count(pending, WM_DESTROY), 1u);
}

// Two threads each send a long stream to the other's window at the same
// time, and every seventh message is answered only after a send back to
// the sender's own window, which the sender must handle while it waits.
// Both streams end, with every answer right: back to back, and with gaps
// around what a waiting thread spins for, so that waits end in the spin,
// just after it and long after it.
TEST_F(Messages, StreamsOfSendsBothWaysAtOnce) {
  struct Case {
    ULONG sends;
    int max_gap_us;  // a busy pause of 0..max_gap_us before each send
  } cases[] = {{3000, 0}, {3000, 400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "gaps up to " << c.max_gap_us << " us");
    struct Side {
      HWND self = 0;
      HWND other = 0;
      std::promise<ULONG> wrong;  // answers that were not the value plus one
      std::atomic<ULONG> nested{0};
    };
    Side sides[2];
    std::latch both(2);
    auto pause = [&](ULONG i) {
      if (c.max_gap_us == 0) return;
      auto until = std::chrono::steady_clock::now() +
                   std::chrono::microseconds((i * 7919) % static_cast<ULONG>(c.max_gap_us));
      while (std::chrono::steady_clock::now() < until) {
      }
    };
    Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
      Side& me = hwnd == sides[0].self ? sides[0] : sides[1];
      if (msg == WM_USER) {
        ULONG n = LONGFROMMP(mp1);
        if (n % 7 == 0) WinSendMsg(me.other, WM_USER + 2, nullptr, nullptr);
        *r = MRFROMLONG(n + 1);
        return true;
      }
      if (msg == WM_USER + 2) {
        ++me.nested;
        return true;
      }
      if (msg == WM_USER + 1) {
        both.arrive_and_wait();
        ULONG wrong = 0;
        for (ULONG i = 0; i < c.sends; ++i) {
          pause(i);
          if (LONGFROMMR(WinSendMsg(me.other, WM_USER, MPFROMLONG(i), nullptr)) != i + 1) ++wrong;
        }
        me.wrong.set_value(wrong);
        return true;
      }
      return false;
    };
    UiThread a(
        [&](HAB) { sides[0].self = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &h); });
    UiThread b(
        [&](HAB) { sides[1].self = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &h); });
    ASSERT_NE(sides[0].self, 0u);
    ASSERT_NE(sides[1].self, 0u);
    sides[0].other = sides[1].self;
    sides[1].other = sides[0].self;
    auto wrong_a = sides[0].wrong.get_future();
    auto wrong_b = sides[1].wrong.get_future();
    ASSERT_TRUE(WinPostMsg(sides[0].self, WM_USER + 1, nullptr, nullptr));
    ASSERT_TRUE(WinPostMsg(sides[1].self, WM_USER + 1, nullptr, nullptr));
    EXPECT_EQ(get_within(wrong_a, "the first stream"), 0u);
    EXPECT_EQ(get_within(wrong_b, "the second stream"), 0u);
    // Each side's n % 7 == 0 messages sent one back to the side that sent them.
    const ULONG nested = (c.sends + 6) / 7;
    EXPECT_EQ(sides[0].nested.load(), nested);
    EXPECT_EQ(sides[1].nested.load(), nested);
  }
}

// A stream of sends that outlives its receiver: the receiver quits in the
// middle (a WM_QUIT posted from its own handler) and destroys its queue, and
// every send after that returns 0 at once instead of waiting for ever;
// posted messages still come out between the sends of a stream.
TEST_F(Messages, StreamToAThreadThatQuitsReturnsZeroAfter) {
  constexpr ULONG kQuitAt = 500;
  constexpr ULONG kSends = 2000;
  std::atomic<ULONG> posts_seen{0};
  HMQ their_queue = 0;
  Handler h = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT* r) {
    if (msg == WM_USER) {
      ULONG n = LONGFROMMP(mp1);
      if (n % 100 == 0) WinPostMsg(hwnd, WM_USER + 3, nullptr, nullptr);
      if (n == kQuitAt) WinPostQueueMsg(their_queue, WM_QUIT, nullptr, nullptr);
      *r = MRFROMLONG(n + 1);
      return true;
    }
    if (msg == WM_USER + 3) {
      ++posts_seen;
      return true;
    }
    return false;
  };
  HWND theirs = 0;
  UiThread ui([&](HAB) { theirs = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &h); });
  their_queue = ui.hmq();
  ASSERT_NE(theirs, 0u);
  auto stream = std::async(std::launch::async, [&] {
    std::vector<ULONG> answers;
    for (ULONG i = 0; i < kSends; ++i)
      answers.push_back(LONGFROMMR(WinSendMsg(theirs, WM_USER, MPFROMLONG(i), nullptr)));
    return answers;
  });
  std::vector<ULONG> answers = get_within(stream, "the stream");
  ASSERT_EQ(answers.size(), kSends);
  ULONG answered = 0;
  while (answered < kSends && answers[answered] == answered + 1) ++answered;
  EXPECT_GT(answered, kQuitAt) << "answered until the quit was read";
  for (ULONG i = answered; i < kSends; ++i)
    ASSERT_EQ(answers[i], 0u) << "send " << i << " after the receiver went";
  ui.stop();
  EXPECT_GE(posts_seen.load(), kQuitAt / 100) << "posts came out between the sends";
  EXPECT_FALSE(WinIsWindow(hab_, theirs));
}

// While a stream of sends goes on, a paint may wait for it, but neither a
// paint nor a posted message waits for the stream's end: a window that
// every send makes invalid is painted, and a post read, while the sends
// keep coming.
TEST_F(Messages, PaintsAndPostsComeDuringAnEndlessStream) {
  std::atomic<int> paints{0};
  std::atomic<bool> posted_read{false};
  Handler h = [&](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT*) {
    if (msg == WM_USER) WinInvalidateRect(hwnd, nullptr, FALSE);
    if (msg == WM_USER + 1) posted_read = true;
    if (msg == WM_PAINT) ++paints;
    return msg == WM_USER || msg == WM_USER + 1;  // the default procedure validates
  };
  HWND theirs = 0;
  UiThread ui([&](HAB) {
    theirs = make_window(HWND_DESKTOP, 10, 10, 50, 50, WS_VISIBLE, 0, HWND_TOP, &h);
  });
  ASSERT_NE(theirs, 0u);
  auto stream = std::async(std::launch::async, [&] {
    // Long enough for both threads to spin rather than sleep.
    for (int i = 0; i < 20000; ++i) WinSendMsg(theirs, WM_USER, nullptr, nullptr);
    paints = 0;
    ULONG sends = 0;
    WinPostMsg(theirs, WM_USER + 1, nullptr, nullptr);
    // Bounded only so that a starved paint fails instead of hanging.
    while ((paints.load() < 3 || !posted_read) && sends < 50'000'000) {
      WinSendMsg(theirs, WM_USER, nullptr, nullptr);
      ++sends;
    }
    return sends;
  });
  get_within(stream, "the stream");
  EXPECT_GE(paints.load(), 3) << "paints starved by the stream";
  EXPECT_TRUE(posted_read.load()) << "a post starved by the stream";
}

TEST_F(Messages, PostsFromTwoThreadsKeepEachThreadsOrder) {
  HWND w = make_window(HWND_OBJECT, 0, 0, 0, 0, 0);
  constexpr ULONG kEach = 300;
  std::latch start(2);
  auto poster = [&](ULONG msg) {
    start.arrive_and_wait();
    for (ULONG i = 0; i < kEach; ++i) WinPostMsg(w, msg, MPFROMLONG(i), nullptr);
  };
  std::thread a(poster, WM_USER), b(poster, WM_USER + 1);
  a.join();
  b.join();
  ULONG next[2] = {0, 0};
  for (const Logged& m : pump(hab_)) {
    ASSERT_EQ(m.hwnd, w);
    if (m.msg != WM_USER && m.msg != WM_USER + 1) continue;
    ULONG& n = next[m.msg - WM_USER];
    ASSERT_EQ(m.mp1, n) << msg_name(m.msg) << " out of order";
    ++n;
  }
  EXPECT_EQ(next[0], kEach);
  EXPECT_EQ(next[1], kEach);
}

TEST_F(Messages, PostWithoutWindowGoesToOwnQueue) {
  ASSERT_TRUE(WinPostMsg(0, WM_USER + 3, MPFROMLONG(11), MPFROMLONG(12)));
  QMSG q{};
  ASSERT_TRUE(WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(q.hwnd, 0u);
  EXPECT_EQ(q.msg, WM_USER + 3);
  EXPECT_EQ(LONGFROMMP(q.mp1), 11u);
  EXPECT_EQ(LONGFROMMP(q.mp2), 12u);
  EXPECT_FALSE(WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE));
}

// Posted before paint and timer, though the window was invalidated and the
// timer came due first; a message sent meanwhile is handled inside WinGetMsg.
TEST_F(Messages, GetMsgOrderSentPostedTimerPaint) {
  HWND w = make_window(HWND_DESKTOP, 10, 10, 50, 50);
  ASSERT_NE(w, 0u);
  pump(hab_);
  msglog().watch({WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 9, WM_TIMER, WM_PAINT});
  msglog().clear();

  ASSERT_EQ(WinStartTimer(hab_, w, 5, 100), 5u);
  DosSleep(300);
  ASSERT_TRUE(WinInvalidateRect(w, nullptr, FALSE));
  for (ULONG i = 0; i < 3; ++i) ASSERT_TRUE(WinPostMsg(w, WM_USER + i, nullptr, nullptr));
  std::atomic<bool> sending{false};
  auto sent = std::async(std::launch::async, [&] {
    sending = true;
    return WinSendMsg(w, WM_USER + 9, nullptr, nullptr);
  });
  while (!sending) std::this_thread::sleep_for(1ms);
  std::this_thread::sleep_for(100ms);

  std::vector<ULONG> got;
  {
    Watchdog dog(hmq_);
    QMSG q;
    for (int i = 0; i < 5 && WinGetMsg(hab_, &q, 0, 0, 0); ++i) {
      got.push_back(q.msg);
      if (q.msg == WM_TIMER) {
        EXPECT_EQ(LONGFROMMP(q.mp1), 5u);
        WinStopTimer(hab_, w, 5);
      }
      WinDispatchMsg(hab_, &q);
    }
  }
  get_within(sent, "the send");
  EXPECT_EQ(got, (std::vector<ULONG>{WM_USER, WM_USER + 1, WM_USER + 2, WM_TIMER, WM_PAINT}));
  EXPECT_TRUE(msglog().matches({{w, WM_USER + 9},
                                {w, WM_USER},
                                {w, WM_USER + 1},
                                {w, WM_USER + 2},
                                {w, WM_TIMER},
                                {w, WM_PAINT}}));

  ASSERT_TRUE(WinPostMsg(w, WM_QUIT, nullptr, nullptr));
  QMSG q{};
  EXPECT_FALSE(WinGetMsg(hab_, &q, 0, 0, 0));
  EXPECT_EQ(q.msg, WM_QUIT);
}

TEST_F(Messages, PeekFiltersByWindowAndRange) {
  HWND parent = make_window(HWND_OBJECT, 0, 0, 100, 100, 0);
  HWND child = make_window(parent, 0, 0, 10, 10, 0);
  HWND other = make_window(HWND_OBJECT, 0, 0, 100, 100, 0);
  pump(hab_);
  struct Posted {
    HWND hwnd;
    ULONG msg;
  } posts[] = {{other, WM_USER},
               {child, WM_USER + 1},
               {0, WM_USER + 2},
               {parent, WM_USER + 3},
               {child, WM_USER + 4}};
  struct Case {
    const char* name;
    HWND filter;
    ULONG first, last;
    std::vector<ULONG> want;
  } cases[] = {
      {"all", 0, 0, 0, {WM_USER, WM_USER + 1, WM_USER + 2, WM_USER + 3, WM_USER + 4}},
      {"window and its descendants", parent, 0, 0, {WM_USER + 1, WM_USER + 3, WM_USER + 4}},
      {"a leaf", child, 0, 0, {WM_USER + 1, WM_USER + 4}},
      {"range", 0, WM_USER + 1, WM_USER + 3, {WM_USER + 1, WM_USER + 2, WM_USER + 3}},
      {"window and range", parent, WM_USER + 2, WM_USER + 4, {WM_USER + 3, WM_USER + 4}},
      {"nothing in range", 0, WM_USER + 10, WM_USER + 20, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Posted& p : posts) ASSERT_TRUE(WinPostMsg(p.hwnd, p.msg, nullptr, nullptr));
    QMSG q{};
    if (!c.want.empty()) {
      // Looking does not take it.
      ASSERT_TRUE(WinPeekMsg(hab_, &q, c.filter, c.first, c.last, PM_NOREMOVE));
      EXPECT_EQ(q.msg, c.want[0]);
      ASSERT_TRUE(WinPeekMsg(hab_, &q, c.filter, c.first, c.last, PM_NOREMOVE));
      EXPECT_EQ(q.msg, c.want[0]);
    }
    std::vector<ULONG> got;
    while (WinPeekMsg(hab_, &q, c.filter, c.first, c.last, PM_REMOVE)) got.push_back(q.msg);
    EXPECT_EQ(got, c.want);
    EXPECT_EQ(pump(hab_).size(), std::size(posts) - c.want.size()) << "the rest stays queued";
  }
}

TEST_F(Messages, TimerBacklogIsOneMessage) {
  HWND w = make_window(HWND_OBJECT, 0, 0, 0, 0, 0);
  auto timers = [&] {
    int n = 0;
    for (const Logged& m : pump(hab_)) {
      if (m.msg != WM_TIMER) continue;
      EXPECT_EQ(m.hwnd, w);
      EXPECT_EQ(m.mp1, 7u);
      ++n;
    }
    return n;
  };
  ASSERT_EQ(WinStartTimer(hab_, w, 7, 1000), 7u);
  DosSleep(10500);  // busy for ten periods
  EXPECT_EQ(timers(), 1);
  EXPECT_EQ(timers(), 0) << "the next one is a period away";
  DosSleep(1500);
  EXPECT_EQ(timers(), 1);
}

TEST_F(Messages, TimerRestartStopAndStaleWindow) {
  HWND w = make_window(HWND_OBJECT, 0, 0, 0, 0, 0);
  auto count = [&](ULONG id) {
    int n = 0;
    for (const Logged& m : pump(hab_)) n += m.msg == WM_TIMER && m.hwnd == w && m.mp1 == id;
    return n;
  };
  // Restarting resets the period: the long first period never elapses.
  ASSERT_EQ(WinStartTimer(hab_, w, 3, 100000), 3u);
  ASSERT_EQ(WinStartTimer(hab_, w, 3, 100), 3u);
  // A second timer of the same window runs on its own.
  ASSERT_EQ(WinStartTimer(hab_, w, 4, 100), 4u);
  DosSleep(400);
  EXPECT_EQ(count(3), 1);
  DosSleep(400);
  EXPECT_EQ(count(4), 1);

  EXPECT_TRUE(WinStopTimer(hab_, w, 3));
  EXPECT_TRUE(WinStopTimer(hab_, w, 4));
  DosSleep(400);
  EXPECT_EQ(pump(hab_).size(), 0u) << "no WM_TIMER after WinStopTimer";

  ASSERT_EQ(WinStartTimer(hab_, w, 5, 100), 5u);
  ASSERT_TRUE(WinDestroyWindow(w));
  EXPECT_FALSE(WinStopTimer(hab_, w, 5));
  DosSleep(400);
  EXPECT_EQ(pump(hab_).size(), 0u) << "a destroyed window's timer is gone";
}

TEST_F(Messages, PaintOnlyWhereInvalid) {
  HWND top = make_window(HWND_DESKTOP, 100, 100, 200, 100, WS_VISIBLE | WS_CLIPCHILDREN);
  HWND child = make_window(top, 10, 10, 50, 50);
  pump(hab_);
  auto painted = [&] {
    std::vector<HWND> v;
    for (const Logged& m : pump(hab_))
      if (m.msg == WM_PAINT) v.push_back(m.hwnd);
    std::sort(v.begin(), v.end());
    return v;
  };
  RECTL r{};
  EXPECT_FALSE(WinQueryUpdateRect(top, &r)) << "the default procedure validated it";
  EXPECT_TRUE(painted().empty());

  RECTL part{20, 30, 40, 60};
  ASSERT_TRUE(WinInvalidateRect(top, &part, FALSE));
  ASSERT_TRUE(WinQueryUpdateRect(top, &r));
  EXPECT_TRUE(WinEqualRect(hab_, &r, &part));
  EXPECT_EQ(painted(), std::vector<HWND>{top});
  EXPECT_FALSE(WinQueryUpdateRect(top, &r));

  ASSERT_TRUE(WinInvalidateRect(top, nullptr, TRUE));
  ASSERT_TRUE(WinQueryUpdateRect(top, &r));
  RECTL whole{0, 0, 200, 100};
  EXPECT_TRUE(WinEqualRect(hab_, &r, &whole));
  std::vector<HWND> both{top, child};
  std::sort(both.begin(), both.end());
  EXPECT_EQ(painted(), both);
  EXPECT_TRUE(painted().empty()) << "painting once validates";

  // Hidden without a repaint; shown again, the window and its children repaint.
  ASSERT_TRUE(WinEnableWindowUpdate(top, FALSE));
  EXPECT_EQ(WinQueryWindowULong(top, QWL_STYLE) & WS_VISIBLE, 0u);
  EXPECT_TRUE(painted().empty());
  ASSERT_TRUE(WinEnableWindowUpdate(top, TRUE));
  EXPECT_NE(WinQueryWindowULong(top, QWL_STYLE) & WS_VISIBLE, 0u);
  EXPECT_EQ(painted(), both);
}

TEST_F(Messages, CloseQuitsTheWindowsOwnQueue) {
  HWND mine = make_window(HWND_OBJECT, 0, 0, 0, 0, 0);
  WinSendMsg(mine, WM_CLOSE, nullptr, nullptr);
  QMSG q{};
  {
    Watchdog dog(hmq_);
    EXPECT_FALSE(WinGetMsg(hab_, &q, 0, 0, 0));
  }
  EXPECT_EQ(q.msg, WM_QUIT);

  std::atomic<HWND> theirs{0};
  std::promise<void> ended;
  auto ended_f = ended.get_future();
  std::thread t([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    theirs = make_window(HWND_OBJECT, 0, 0, 0, 0, 0);
    QMSG m;
    while (WinGetMsg(hab, &m, 0, 0, 0)) WinDispatchMsg(hab, &m);
    WinDestroyMsgQueue(hmq);
    ended.set_value();
  });
  while (!WinIsWindow(hab_, theirs)) std::this_thread::sleep_for(1ms);
  WinSendMsg(theirs, WM_CLOSE, nullptr, nullptr);
  if (ended_f.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "WM_CLOSE did not end the other thread's loop";
    std::_Exit(1);
  }
  t.join();
  EXPECT_FALSE(WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) << "WM_QUIT went to the sender";
}

TEST_F(Messages, WaitIdleCoversWorkerThreads) {
  std::atomic<int> steps{0};
  std::latch release(1);
  Handler chain = [&](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM, MRESULT*) {
    if (msg == WM_USER) {
      DosSleep(200);
      ++steps;
      if (LONGFROMMP(mp1) > 1) WinPostMsg(hwnd, WM_USER, MPFROMLONG(LONGFROMMP(mp1) - 1), nullptr);
      return true;
    }
    if (msg == WM_USER + 1) {
      release.wait();
      return true;
    }
    return false;
  };
  HWND w = 0;
  UiThread ui([&](HAB) { w = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &chain); });
  ASSERT_TRUE(WinPostMsg(w, WM_USER, MPFROMLONG(5), nullptr));
  EXPECT_TRUE(PmTestWaitIdle(60000));
  EXPECT_EQ(steps.load(), 5) << "returned before the worker finished its chain";

  ASSERT_TRUE(WinPostMsg(w, WM_USER + 1, nullptr, nullptr));
  EXPECT_FALSE(PmTestWaitIdle(500)) << "a worker inside a message is not idle";
  release.count_down();
  EXPECT_TRUE(PmTestWaitIdle(60000));
}

TEST_F(Messages, WaitIdleCoversAMessageReadButNotYetDispatched) {
  for (const bool peek : {false, true}) {
    SCOPED_TRACE(peek ? "WinPeekMsg with PM_REMOVE" : "WinGetMsg");
    std::atomic<int> handled{0};
    Handler chain = [&](HWND, ULONG msg, MPARAM, MPARAM, MRESULT*) {
      if (msg != WM_USER) return false;
      ++handled;
      return true;
    };
    std::atomic<HWND> w{0};
    std::latch made(1), read(1), go(1);
    // A loop that holds the message it read until told to go on.
    std::thread ui([&] {
      HAB hab = WinInitialize(0);
      HMQ hmq = WinCreateMsgQueue(hab, 0);
      w = make_window(HWND_OBJECT, 0, 0, 0, 0, 0, 0, HWND_TOP, &chain);
      made.count_down();
      QMSG q{};
      if (peek) {
        while (!WinPeekMsg(hab, &q, 0, WM_USER, WM_USER, PM_REMOVE)) DosSleep(1);
      } else {
        WinGetMsg(hab, &q, 0, WM_USER, WM_USER);
      }
      read.count_down();
      go.wait();
      WinDispatchMsg(hab, &q);
      WinDestroyWindow(w);
      WinDestroyMsgQueue(hmq);
      WinTerminate(hab);
    });
    made.wait();
    ASSERT_TRUE(WinPostMsg(w, WM_USER, nullptr, nullptr));
    read.wait();
    EXPECT_FALSE(PmTestWaitIdle(200)) << "a message in hand is work still to do";
    EXPECT_EQ(handled.load(), 0);
    go.count_down();
    EXPECT_TRUE(PmTestWaitIdle(60000));
    EXPECT_EQ(handled.load(), 1);
    ui.join();
  }

  // The caller's own message in hand does not hold it up.
  ASSERT_TRUE(WinPostQueueMsg(hmq_, WM_USER, nullptr, nullptr));
  QMSG q{};
  ASSERT_TRUE(WinPeekMsg(hab_, &q, 0, WM_USER, WM_USER, PM_REMOVE));
  EXPECT_TRUE(PmTestWaitIdle(60000));
}

}  // namespace
