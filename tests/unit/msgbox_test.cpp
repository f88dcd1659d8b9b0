// Message boxes: the buttons of each style and what Enter, Esc, clicks,
// Tab and mnemonics answer; a box from a worker thread while the main
// thread runs its loop; no box without a queue; the layout (wrapping,
// centring, icon, title, system menu); and an error box as it looks.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dlg/msgbox_icons.h"
#include "pm/ctl_frame.h"
#include "pm/dlg.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/dlg/dlg_support.h"
#include "support/fixture.h"
#include "support/msglog.h"

namespace {

using dlgtest::click;
using dlgtest::key;
using dlgtest::Script;

// Used in the esc column of kStyles, where a button id stands otherwise. The first test branches
// on it and does not compare it with a result.
constexpr ULONG kStays = 0;  // the key leaves the box open

struct Shown {
  ULONG id;
  std::string text;
  bool is_default;
};

// The buttons of a box, left to right.
std::vector<Shown> buttons_of(HWND box) {
  // Each button is kept with its left edge, so the result doesn't depend on the order in which
  // PmTestChildren lists the windows.
  std::vector<std::pair<LONG, Shown>> found;
  for (HWND h : PmTestChildren(box)) {
    PMTESTWINDOW w;
    if (!PmTestQueryWindow(h, &w) || w.className != WC_BUTTON) continue;
    found.push_back({w.rect.xLeft, Shown{w.id, w.text, (w.style & BS_DEFAULT) != 0}});
  }
  // The comparison looks at the left edge only; Shown has no ordering of its own, so the plain
  // pair comparison would not compile.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Shown> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

// Shown has no equality operator, so the tests reduce a row of buttons to its ids and compare
// those, order included, with the expected list.
std::vector<ULONG> ids_of(const std::vector<Shown>& v) {
  std::vector<ULONG> out;
  for (const Shown& s : v) out.push_back(s.id);
  return out;
}

// One row of expectations for a box style. The enter id does double duty: it is the answer to
// Enter and also the button that must have the focus when the box opens. The esc field holds the
// answer to Esc, or kStays. The texts keep the tilde that marks a mnemonic.
struct StyleCase {
  ULONG style;
  std::vector<ULONG> buttons;
  std::vector<std::string> texts;
  ULONG enter;
  ULONG esc;
};

// Buttons are listed left to right. The first one of each row must be a button that ends the box,
// because the Esc round clicks it when the box stayed open. For MB_YESNO with MB_DEFBUTTON2, Enter
// must give No, Esc must leave the box up, and the click that then ends it must give Yes.
const StyleCase kStyles[] = {
    {MB_OK, {MBID_OK}, {"OK"}, MBID_OK, kStays},
    {MB_OKCANCEL, {MBID_OK, MBID_CANCEL}, {"OK", "Cancel"}, MBID_OK, MBID_CANCEL},
    {MB_OKCANCEL | MB_DEFBUTTON2,
     {MBID_OK, MBID_CANCEL},
     {"OK", "Cancel"},
     MBID_CANCEL,
     MBID_CANCEL},
    {MB_RETRYCANCEL, {MBID_RETRY, MBID_CANCEL}, {"~Retry", "Cancel"}, MBID_RETRY, MBID_CANCEL},
    {MB_ABORTRETRYIGNORE,
     {MBID_ABORT, MBID_RETRY, MBID_IGNORE},
     {"~Abort", "~Retry", "~Ignore"},
     MBID_ABORT,
     kStays},
    {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3,
     {MBID_ABORT, MBID_RETRY, MBID_IGNORE},
     {"~Abort", "~Retry", "~Ignore"},
     MBID_IGNORE,
     kStays},
    {MB_YESNO, {MBID_YES, MBID_NO}, {"~Yes", "~No"}, MBID_YES, kStays},
    {MB_YESNO | MB_DEFBUTTON2, {MBID_YES, MBID_NO}, {"~Yes", "~No"}, MBID_NO, kStays},
    {MB_YESNOCANCEL,
     {MBID_YES, MBID_NO, MBID_CANCEL},
     {"~Yes", "~No", "Cancel"},
     MBID_YES,
     MBID_CANCEL},
    {MB_YESNOCANCEL | MB_DEFBUTTON3,
     {MBID_YES, MBID_NO, MBID_CANCEL},
     {"~Yes", "~No", "Cancel"},
     MBID_CANCEL,
     MBID_CANCEL},
    {MB_CANCEL, {MBID_CANCEL}, {"Cancel"}, MBID_CANCEL, MBID_CANCEL},
    {MB_ENTER, {MBID_ENTER}, {"~Enter"}, MBID_ENTER, kStays},
    {MB_ENTERCANCEL, {MBID_ENTER, MBID_CANCEL}, {"~Enter", "Cancel"}, MBID_ENTER, MBID_CANCEL},
    // A default past the last button falls back to the last one.
    {MB_YESNO | MB_DEFBUTTON3, {MBID_YES, MBID_NO}, {"~Yes", "~No"}, MBID_NO, kStays},
    {MB_OK | MB_HELP, {MBID_OK, MBID_HELP}, {"OK", "Help"}, MBID_OK, kStays},
};

// WinMessageBox doesn't return until the box is answered, so a test can't call it and then press
// keys. The run method hands the key presses and checks to a Script and makes the blocking call
// itself.
class MsgBoxTest : public pmtest::WinTest {
 protected:
  // Runs a box with caption "Box" on the test thread while body works it.
  ULONG run(ULONG style, const std::function<void(HWND)>& body, const char* text = "Text",
            HWND owner = HWND_DESKTOP) {
    // The script has to be started before the call below, since only its body ends the box. If no
    // frame with the title turns up, body is skipped.
    Script s(hmq_, [&] {
      if (HWND box = dlgtest::wait_for_frame("Box")) body(box);
    });
    ULONG r = WinMessageBox(HWND_DESKTOP, owner, text, "Box", 0, style);
    // Bodies write to locals of the calling test by reference. Joining here means those writes are
    // finished before the test reads them.
    s.join();
    return r;
  }
};

// Every style goes through three rounds, each with a fresh box: Enter, then Esc, then one click
// per button that gives an answer.
TEST_F(MsgBoxTest, EachStyleHasItsButtonsAndAnswersEnterEscAndClicks) {
  for (const StyleCase& c : kStyles) {
    SCOPED_TRACE("style 0x" + pmtest::MsgLog::hex(c.style));
    std::vector<Shown> shown;
    ULONG focus = 0;
    EXPECT_EQ(run(c.style,
                  [&](HWND box) {
                    shown = buttons_of(box);
                    // The focus has to be read before Enter is pressed, because the box and its
                    // buttons are gone afterwards. The id of the focused window can be compared
                    // directly with the expected answer.
                    focus = WinQueryWindowUShort(WinQueryFocus(HWND_DESKTOP), QWS_ID);
                    key(VK_NEWLINE, '\r');
                  }),
              c.enter);
    EXPECT_EQ(ids_of(shown), c.buttons);
    std::vector<std::string> texts;
    for (const Shown& s : shown) texts.push_back(s.text);
    EXPECT_EQ(texts, c.texts);
    // The default button is drawn so and has the focus.
    EXPECT_EQ(focus, c.enter);
    EXPECT_EQ(
        std::count_if(shown.begin(), shown.end(), [](const Shown& s) { return s.is_default; }), 1);

    bool stayed = false;
    ULONG esc = run(c.style, [&](HWND box) {
      key(VK_ESC);
      // A frame that is still found under the title, with the same handle, is the box that Esc
      // left open.
      stayed = dlgtest::find_frame("Box") == box;
      // Without this click a box that has no Cancel would stay up and WinMessageBox would not
      // return. For MB_OK the click is on OK, so the result below must be MBID_OK.
      if (stayed && c.esc == kStays) click(WinWindowFromID(box, c.buttons[0]));
    });
    if (c.esc == kStays) {
      EXPECT_TRUE(stayed) << "Esc closed a box without Cancel";
      EXPECT_EQ(esc, c.buttons[0]);
    } else {
      EXPECT_EQ(esc, c.esc);
    }

    for (ULONG id : c.buttons) {
      // This round expects a click to return the button's own id, which is not asked of Help. Its
      // place and text were already compared above.
      if (id == MBID_HELP) continue;
      EXPECT_EQ(run(c.style, [&](HWND box) { click(WinWindowFromID(box, id)); }), id);
    }
  }
}

// The keys are pressed in order. A mnemonic has a virtual key of 0 and only a character; Tab, the
// arrows and F4 have a virtual key and a character of 0.
struct KeyCase {
  const char* what;
  ULONG style;
  std::vector<std::pair<USHORT, USHORT>> keys;  // vk, ch
  ULONG fs;                                     // for the last key
  ULONG result;
};

// Each row has to end its box, or run would not return. In the Tab row the focus starts on Yes,
// Tab moves it to No, and Enter answers MBID_NO. VK_F1 + 3 is F4.
const KeyCase kKeys[] = {
    {"Y answers Yes", MB_YESNO, {{0, 'y'}}, 0, MBID_YES},
    {"N answers No", MB_YESNO | MB_QUERY, {{0, 'N'}}, 0, MBID_NO},
    {"Alt+N answers No", MB_YESNOCANCEL, {{0, 'n'}}, KC_ALT, MBID_NO},
    {"R retries", MB_ABORTRETRYIGNORE, {{0, 'r'}}, 0, MBID_RETRY},
    {"I ignores", MB_ABORTRETRYIGNORE | MB_WARNING, {{0, 'i'}}, 0, MBID_IGNORE},
    {"Tab then Enter takes the next button",
     MB_YESNO,
     {{VK_TAB, 0}, {VK_NEWLINE, '\r'}},
     0,
     MBID_NO},
    {"an arrow then Enter too", MB_OKCANCEL, {{VK_RIGHT, 0}, {VK_ENTER, 0}}, 0, MBID_CANCEL},
    {"Space presses the focused button", MB_YESNO | MB_DEFBUTTON2, {{VK_SPACE, ' '}}, 0, MBID_NO},
    {"Alt+F4 is Cancel where there is one",
     MB_YESNOCANCEL | MB_MOVEABLE,
     {{VK_F1 + 3, 0}},
     KC_ALT,
     MBID_CANCEL},
};

TEST_F(MsgBoxTest, MnemonicsTabAndArrowsChooseButtons) {
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(run(c.style,
                  [&](HWND) {
                    // The modifier flags go with the last key only. In a row with one key that is
                    // the key itself; in a row with two, the first is sent with 0.
                    for (size_t i = 0; i < c.keys.size(); ++i)
                      key(c.keys[i].first, c.keys[i].second, i + 1 == c.keys.size() ? c.fs : 0);
                  }),
              c.result);
  }
}

TEST_F(MsgBoxTest, CloseDoesNothingWithoutCancelAndTheBoxStaysPut) {
  // All three start at the value that fails the checks below, so the test can't pass if the box
  // was never found and the body never ran.
  bool stayed = false;
  bool refused_move = false;
  bool has_sysmenu = true;
  ULONG r = run(MB_YESNO | MB_QUERY, [&](HWND box) {
    has_sysmenu = WinWindowFromID(box, FID_SYSMENU) != 0;
    // The close is posted, so it is handled by the box's own message loop; the idle call gives
    // that loop its turn before the frame is looked up.
    WinPostMsg(box, WM_CLOSE, nullptr, nullptr);
    dlgtest::idle();
    stayed = dlgtest::find_frame("Box") == box;
    // Without MB_MOVEABLE the title bar does not move the box.
    refused_move = !WinSendMsg(box, WM_TRACKFRAME, MPFROM2SHORT(TF_MOVE, 1), nullptr);
    // The box is expected to have survived WM_CLOSE, so it still needs an answer for run to
    // return.
    key(0, 'n');
  });
  EXPECT_EQ(r, MBID_NO);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(refused_move);
  EXPECT_FALSE(has_sysmenu);
}

TEST_F(MsgBoxTest, TheOwnerIsDisabledWhileTheBoxIsUp) {
  HWND owner = pmtest::make_window(HWND_DESKTOP, 10, 10, 200, 100);
  // Starts at the opposite of what is expected, so false can only come from the query made while
  // the box is up. The second box below relies on the same trick, since by then the value is
  // false.
  bool enabled_inside = true;
  EXPECT_EQ(run(
                MB_OK,
                [&](HWND) {
                  enabled_inside = WinIsWindowEnabled(owner) != FALSE;
                  key(VK_NEWLINE, '\r');
                },
                "Text", owner),
            MBID_OK);
  EXPECT_FALSE(enabled_inside);
  EXPECT_TRUE(WinIsWindowEnabled(owner));
  // MB_NONMODAL leaves it alone.
  EXPECT_EQ(run(
                MB_OK | MB_NONMODAL,
                [&](HWND) {
                  enabled_inside = WinIsWindowEnabled(owner) != FALSE;
                  key(VK_NEWLINE, '\r');
                },
                "Text", owner),
            MBID_OK);
  EXPECT_TRUE(enabled_inside);
}

// The main thread keeps handling its messages while a worker thread, with
// a queue of its own, shows a box owned by a main-thread window.
TEST_F(MsgBoxTest, AWorkerThreadShowsABoxWhileTheMainLoopRuns) {
  // Three threads take part. The worker blocks inside the message box, the main thread pumps its
  // queue, and the driver looks for the box and answers it, because neither of the others is free
  // to do so.
  HWND owner = pmtest::make_window(HWND_DESKTOP, 10, 10, 200, 100);
  pmtest::msglog().watch({WM_USER + 1});
  std::atomic<bool> done{false};
  std::atomic<ULONG> result{0};
  // Published before the box opens so that the main thread can reach the worker's queue if the box
  // never ends.
  std::atomic<HMQ> worker_hmq{0};
  // Plain variables are enough here: the worker and the driver write them, and they are compared
  // only after both threads have been joined.
  TID worker_tid = 0, box_tid = 0, main_tid = 0;
  WinQueryWindowProcess(owner, nullptr, &main_tid);
  std::thread worker([&] {
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    worker_hmq = hmq;
    // This window is there only to be asked for its thread id, which gives a number of the same
    // kind as the one queried from the box.
    HWND mine = WinCreateWindow(HWND_OBJECT, pmtest::kLogClass, "", 0, 0, 0, 0, 0, 0, HWND_TOP, 0,
                                nullptr, nullptr);
    WinQueryWindowProcess(mine, nullptr, &worker_tid);
    result = WinMessageBox(HWND_DESKTOP, owner, "Another instance of Lirvan was detected.",
                           "Worker", 0, MB_YESNO | MB_QUERY | MB_MOVEABLE);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    // Set last, after the queue is destroyed, so the main thread goes on pumping for as long as
    // the worker uses the window system.
    done = true;
  });
  bool owner_disabled = false;
  bool main_answered = false;
  std::thread driver([&] {
    HWND box = dlgtest::wait_for_frame("Worker");
    if (box == 0) return;
    WinQueryWindowProcess(box, nullptr, &box_tid);
    owner_disabled = !WinIsWindowEnabled(owner);
    // The main thread's loop is alive: a message to its window is handled now.
    WinPostMsg(owner, WM_USER + 1, nullptr, nullptr);
    dlgtest::idle();
    // A count of 1 while the box is still unanswered shows that the owner's thread handled the
    // message and was not held up by the box.
    main_answered = pmtest::msglog().count(owner, WM_USER + 1) == 1;
    key(0, 'y');
  });
  pmtest::pump_until(
      hab_, [&] { return done.load(); }, std::chrono::seconds(20));
  driver.join();
  if (!done) {
    ADD_FAILURE() << "the worker's box never ended";
    // Posting WM_QUIT is meant to break the box's message loop, as the join below would otherwise
    // wait for good.
    WinPostQueueMsg(worker_hmq, WM_QUIT, nullptr, nullptr);
  }
  worker.join();
  EXPECT_EQ(result, MBID_YES);
  // The box belongs to the thread that called WinMessageBox, not to the thread of its owner
  // window.
  EXPECT_EQ(box_tid, worker_tid);
  EXPECT_NE(box_tid, main_tid);
  EXPECT_TRUE(owner_disabled);
  EXPECT_TRUE(main_answered);
  // Pumps once more so that anything still queued for the owner is handled before its enabled
  // state is read.
  pmtest::pump(hab_);
  EXPECT_TRUE(WinIsWindowEnabled(owner));
}

TEST_F(MsgBoxTest, AThreadWithoutAQueueGetsAnError) {
  // Compared with the count afterwards to show that a refused call leaves no top-level window
  // behind.
  size_t before = PmTestTopLevels().size();
  ULONG bare = 0, no_queue = 0;
  // This thread has neither an anchor block nor a queue, while the next one has called
  // WinInitialize but created no queue. Both must get MBID_ERROR.
  std::thread([&] { bare = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 0, MB_OK); }).join();
  std::thread([&] {
    HAB hab = WinInitialize(0);
    no_queue = WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 0, MB_OK | MB_ERROR);
    WinTerminate(hab);
  }).join();
  EXPECT_EQ(bare, MBID_ERROR);
  EXPECT_EQ(no_queue, MBID_ERROR);
  EXPECT_EQ(PmTestTopLevels().size(), before);
  // Styles that name no button set or no icon are refused as well.
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 0, 0x0009), MBID_ERROR);
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "x", "y", 0, MB_OK | 0x0050), MBID_ERROR);
}

// The box rectangle is in screen coordinates, while those of the text and the buttons are relative
// to the box, which is why the test compares them with 0 and with the width of the box.
struct Layout {
  RECTL box{};
  RECTL text{};
  std::vector<RECTL> buttons;
  bool icon = false;
  bool sysmenu = false;
  std::string title;
};

// Unlike buttons_of, this keeps the buttons in the order PmTestChildren gives. The test compares
// each button with the one before it, so it also requires that order to run from left to right.
Layout layout_of(HWND box) {
  Layout l;
  PMTESTWINDOW w;
  PmTestQueryWindow(box, &w);
  l.box = w.rect;
  l.title = w.text;
  l.sysmenu = WinWindowFromID(box, FID_SYSMENU) != 0;
  for (HWND h : PmTestChildren(box)) {
    PmTestQueryWindow(h, &w);
    if (w.className == WC_STATIC) l.text = w.rect;
    if (w.className == WC_BUTTON) l.buttons.push_back(w.rect);
    if (w.className == "PmMsgBoxIcon") l.icon = true;
  }
  return l;
}

// Presentation Manager counts y upwards from the bottom, so the top edge has the larger value.
LONG height(const RECTL& r) {
  return r.yTop - r.yBottom;
}
LONG width(const RECTL& r) {
  return r.xRight - r.xLeft;
}

TEST_F(MsgBoxTest, TheBoxFitsItsTextWrappedToHalfTheScreenAndCentred) {
  LONG screen_cx = WinQuerySysValue(HWND_DESKTOP, SV_CXSCREEN);
  LONG screen_cy = WinQuerySysValue(HWND_DESKTOP, SV_CYSCREEN);
  std::string long_text;
  // The sentence has 37 characters, so 40 copies make 1480. It contains no line break, so more
  // than one line can only come from the box wrapping it.
  for (int i = 0; i < 40; ++i) long_text += "The playlist file could not be read. ";
  const struct {
    const char* text;
    ULONG style;
    bool wraps;
  } cases[] = {
      {"Short.", MB_OK | MB_INFORMATION, false},
      {"Two\nlines.", MB_OK | MB_NOICON | MB_MOVEABLE, true},
      {long_text.c_str(), MB_YESNOCANCEL | MB_WARNING, true},
  };
  std::vector<Layout> got;
  for (const auto& c : cases) {
    Layout l;
    run(
        c.style,
        [&](HWND box) {
          // The windows exist only while the box is up, so the layout is copied out before Enter
          // ends it.
          l = layout_of(box);
          if (c.wraps) PmTestScreenshot(box, "msgbox_wrapped.png");
          key(VK_NEWLINE, '\r');
        },
        c.text);
    got.push_back(l);
    EXPECT_EQ(l.title, "Box");
    // The kind of icon is taken from the bits under 0xF0; MB_NOICON is expected to leave them
    // zero.
    EXPECT_EQ(l.icon, (c.style & 0xF0) != 0) << c.text;
    EXPECT_EQ(l.sysmenu, (c.style & MB_MOVEABLE) != 0) << c.text;
    // Centred on the screen, within half its width, everything inside.
    EXPECT_LE(std::abs(l.box.xLeft - (screen_cx - width(l.box)) / 2), 1);
    EXPECT_LE(std::abs(l.box.yBottom - (screen_cy - height(l.box)) / 2), 1);
    EXPECT_LE(width(l.box), screen_cx / 2 + 1);
    EXPECT_GE(l.text.xLeft, 0);
    EXPECT_LE(l.text.xRight, width(l.box));
    for (size_t i = 0; i < l.buttons.size(); ++i) {
      const RECTL& b = l.buttons[i];
      EXPECT_GE(b.xLeft, 0);
      EXPECT_LE(b.xRight, width(l.box));
      // With y counted upwards, lying below the text means that the button's top is less than the
      // text's bottom.
      EXPECT_LT(b.yTop, l.text.yBottom) << "buttons below the text";
      EXPECT_EQ(b.yBottom, l.buttons[0].yBottom);
      if (i > 0) {
        EXPECT_GT(b.xLeft, l.buttons[i - 1].xRight);
      }
    }
    // The row of buttons is centred.
    LONG left = l.buttons.front().xLeft;
    // For a box 300 wide with buttons from 100 to 199, the gaps are 100 and 101, which still
    // passes as centred.
    LONG right = width(l.box) - l.buttons.back().xRight;
    EXPECT_LE(std::abs(left - right), 1);
  }
  // The first case is a single line, so its height is the unit for the others: two lines for the
  // explicit break, at least eight for the long text.
  LONG line = height(got[0].text);
  EXPECT_GE(height(got[1].text), 2 * line);
  EXPECT_GE(height(got[2].text), 8 * line);  // about 1500 characters in at most half the screen
  EXPECT_GT(width(got[2].text), width(got[0].text));
}

TEST_F(MsgBoxTest, WithoutACaptionTheTitleIsError) {
  std::string title;
  Script s(hmq_, [&] {
    HWND box = dlgtest::wait_for_frame("Error");
    if (box == 0) return;
    PMTESTWINDOW w;
    PmTestQueryWindow(box, &w);
    title = w.text;
    key(VK_NEWLINE, '\r');
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "No caption", nullptr, 0, MB_OK), MBID_OK);
  s.join();
  EXPECT_EQ(title, "Error");
}

// Pixels of a window that pass a test, read back in RGB.
template <typename F>
int count_pixels(HWND hwnd, F&& pass) {
  HPS hps = WinGetPS(hwnd);
  // In RGB mode GpiQueryPel returns a colour as 0xRRGGBB and not as an index, which the shifts
  // below depend on.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  RECTL rc;
  WinQueryWindowRect(hwnd, &rc);
  int n = 0;
  for (LONG y = 0; y < rc.yTop; ++y)
    for (LONG x = 0; x < rc.xRight; ++x) {
      POINTL p{x, y};
      LONG c = GpiQueryPel(hps, &p);
      // A pixel of 0xC83214 comes apart into red 200, green 50 and blue 20, which the error box's
      // red test would accept.
      if (pass((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF)) ++n;
    }
  WinReleasePS(hps);
  return n;
}

// Returns 0 when the box has no icon window.
HWND icon_of(HWND box) {
  for (HWND h : PmTestChildren(box)) {
    PMTESTWINDOW w;
    if (PmTestQueryWindow(h, &w) && w.className == "PmMsgBoxIcon") return h;
  }
  return 0;
}

TEST_F(MsgBoxTest, TheErrorBoxLooksRight) {
  int red = 0, white = 0, yellow = 0, blue = 0;
  Script s(hmq_, [&] {
    HWND box = dlgtest::wait_for_frame("Error");
    if (box == 0) return;
    HWND icon = icon_of(box);
    // Only the icon's own window is counted, so the frame and the button can't add to the number.
    // The wide thresholds leave room for slightly different shades.
    red = count_pixels(icon, [](int r, int g, int b) { return r > 150 && g < 80 && b < 80; });
    white = count_pixels(icon, [](int r, int g, int b) { return r > 230 && g > 230 && b > 230; });
    EXPECT_TRUE(PmTestScreenshot(box, "msgbox_error.png"));
    key(VK_NEWLINE, '\r');
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "Another instance of Lirvan was detected.",
                          "Error", 0, MB_OK | MB_ERROR | MB_MOVEABLE),
            MBID_OK);
  s.join();
  // A full disc 32 across covers about 804 pixels, so 300 leaves plenty of room for the cross and
  // for blended edge pixels.
  EXPECT_GT(red, 300);   // a red disc of 32 pixels across
  EXPECT_GT(white, 30);  // with a white cross
  // The other kinds draw in their own colours.
  Script s2(hmq_, [&] {
    HWND box = dlgtest::wait_for_frame("Careful");
    if (box == 0) return;
    yellow = count_pixels(icon_of(box),
                          [](int r, int g, int b) { return r > 200 && g > 150 && b < 60; });
    EXPECT_TRUE(PmTestScreenshot(box, "msgbox_warning.png"));
    key(VK_NEWLINE, '\r');
  });
  WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "The stream stopped.", "Careful", 0,
                MB_OK | MB_WARNING);
  s2.join();
  Script s3(hmq_, [&] {
    HWND box = dlgtest::wait_for_frame("OverWrite?");
    if (box == 0) return;
    blue = count_pixels(icon_of(box), [](int r, int, int b) { return b > 150 && r < 80; });
    EXPECT_TRUE(PmTestScreenshot(box, "msgbox_query.png"));
    key(0, 'n');
  });
  EXPECT_EQ(WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, "File Exists! OverWrite?", "OverWrite?", 0,
                          MB_YESNO | MB_QUERY | MB_MOVEABLE),
            MBID_NO);
  s3.join();
  EXPECT_GT(yellow, 200);
  EXPECT_GT(blue, 300);
}

// Each icon, compared with a picture taken of it.
TEST_F(MsgBoxTest, EachIconMatchesItsPicture) {
  const struct {
    ULONG style;
    const char* picture;
  } cases[] = {{MB_ERROR, "msgbox_icon_error"},
               {MB_WARNING, "msgbox_icon_warning"},
               {MB_INFORMATION, "msgbox_icon_information"},
               {MB_QUERY, "msgbox_icon_query"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.picture);
    run(MB_OK | c.style, [&](HWND box) {
      HWND icon = icon_of(box);
      EXPECT_NE(icon, 0u);
      if (icon != 0) {
        EXPECT_TRUE(pmtest::looks_like(icon, c.picture));
      }
      // Kept outside the check on the icon, so that the box is answered and run returns even when
      // the icon is missing.
      key(VK_NEWLINE, '\r');
    });
  }
}

// The icons at other sizes than a message box's, odd ones and a box
// that is not square among them, compared with pictures of them.
TEST_F(MsgBoxTest, IconsMatchTheirPicturesAtEverySize) {
  // The icon windows here are created directly, without a message box, so the class has to be
  // registered first.
  ASSERT_TRUE(pm::dlg::register_msgbox_icon_class());
  HWND top = pmtest::make_window(HWND_DESKTOP, 40, 40, 300, 120);
  ASSERT_NE(top, 0u);
  const struct {
    ULONG style;
    const char* name;
  } icons[] = {{MB_ERROR, "error"},
               {MB_WARNING, "warning"},
               {MB_INFORMATION, "information"},
               {MB_QUERY, "query"}};
  const struct { LONG cx, cy; } sizes[] = {{13, 13}, {21, 21}, {48, 48}, {64, 40}};
  for (const auto& icon : icons)
    for (const auto& size : sizes) {
      // Gives names such as msgbox_icon_error_64x40, one picture for each pair of icon and size.
      const std::string picture = std::string("msgbox_icon_") + icon.name + "_" +
                                  std::to_string(size.cx) + "x" + std::to_string(size.cy);
      SCOPED_TRACE(picture);
      // The icon class takes the kind of icon from the same MB_ bits a message box uses, combined
      // here with the window style.
      HWND w = WinCreateWindow(top, pm::dlg::kMsgIconClass, "", WS_VISIBLE | icon.style, 10, 10,
                               size.cx, size.cy, top, HWND_TOP, 1, nullptr, nullptr);
      ASSERT_NE(w, 0u);
      // The window has to be given its messages, painting among them, before it is compared with
      // the picture.
      pmtest::pump(hab_);
      EXPECT_TRUE(pmtest::looks_like(w, picture));
      WinDestroyWindow(w);
    }
  WinDestroyWindow(top);
}

}  // namespace
