// The entry field as a window: keys and mouse against text and selection,
// the clipboard commands, the text limit, read-only fields, what reaches the
// owner, and a subclass that answers the context menu first.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ctl/builtin.h"
#include "pm/clipboard.h"
#include "pm/ctl_entry.h"
#include "pm/dos.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/msglog.h"

namespace {

using namespace pmtest;

// All the test fields share this id, and the owner checks it on every notification. Tests with two
// fields therefore cannot tell from the codes which one sent them.
constexpr ULONG kId = 21;

// One keystroke in the form PmTestKey takes it. A zero vk means a plain character and a zero ch a
// key without one; Space, Tab or Backspace carry both.
struct Key {
  USHORT vk;
  USHORT ch;
  ULONG fs;
};
Key vk(USHORT v, ULONG fs = 0) {
  return Key{v, 0, fs};
}
// The step through unsigned char matters where char is signed: '\xe9' would otherwise widen to
// 0xFFE9 instead of 0x00E9.
Key ch(char c, ULONG fs = 0) {
  return Key{0, static_cast<USHORT>(static_cast<unsigned char>(c)), fs};
}

LONG send(HWND hwnd, ULONG msg, MPARAM mp1 = nullptr, MPARAM mp2 = nullptr) {
  return static_cast<LONG>(LONGFROMMR(WinSendMsg(hwnd, msg, mp1, mp2)));
}

std::string text_of(HWND hwnd) {
  char buf[512];
  WinQueryWindowText(hwnd, sizeof buf, buf);
  return buf;
}

std::pair<int, int> sel_of(HWND hwnd) {
  // The reply packs the lower offset into the low word and the higher into the high word. Which
  // end is the anchor is lost, so a selection made from 5 back to 0 also reads as (0, 5).
  ULONG r = LONGFROMMR(WinSendMsg(hwnd, EM_QUERYSEL, nullptr, nullptr));
  return {LOUSHORT(r), HIUSHORT(r)};
}

// An owner window with fields in it. The owner records the notification
// codes and the keys and context menus that reach it, and may raise a
// field's limit when told it overflowed.
class EntryFieldTest : public WinTest {
 protected:
  // The base set-up comes first because the class registration and the clipboard calls below use
  // its hab_. The class must be registered before make_field creates a window of it.
  void SetUp() override {
    WinTest::SetUp();
    pm::ctl::register_entryfield_class(hab_);
    // The handler returns true when it has put the answer in *r, and false to leave the message to
    // the default handling.
    Handler h = [this](HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, MRESULT* r) {
      switch (msg) {
        case WM_CONTROL:
          EXPECT_EQ(SHORT1FROMMP(mp1), kId);
          codes.push_back(SHORT2FROMMP(mp1));
          // Raising the limit and answering TRUE asks the field to try the refused edit again.
          // With grow_on_overflow at 0 the overflow is only recorded and the edit stays refused.
          if (SHORT2FROMMP(mp1) == EN_OVERFLOW && grow_on_overflow > 0) {
            WinSendMsg(HWNDFROMMP(mp2), EM_SETTEXTLIMIT, MPFROMSHORT(grow_on_overflow), nullptr);
            *r = MRFROMLONG(TRUE);
            return true;
          }
          *r = nullptr;
          return true;
        case WM_CHAR:
          // Only key presses are kept, so one keystroke gives one entry. The virtual key is what
          // gets recorded, which makes a plain character show up as 0.
          if ((SHORT1FROMMP(mp1) & KC_KEYUP) == 0) keys_to_owner.push_back(SHORT2FROMMP(mp2));
          *r = nullptr;
          return true;
        case WM_CONTROLPOINTER:
          *r = pointer_answer != 0 ? MRFROMLONG(pointer_answer) : mp2;
          return true;
        case WM_CONTEXTMENU:
          menus_to_owner.push_back(SHORT2FROMMP(mp2));
          *r = MRFROMLONG(TRUE);
          return true;
        case WM_PAINT: {
          // The begin and end pair validates the window; without it the paint message would keep
          // coming back and the pumping would have no quiet end.
          HPS hps = WinBeginPaint(hwnd, 0, nullptr);
          RECTL rc;
          WinQueryWindowRect(hwnd, &rc);
          WinFillRect(hps, &rc, SYSCLR_DIALOGBACKGROUND);
          WinEndPaint(hps);
          *r = nullptr;
          return true;
        }
        default:
          return false;
      }
    };
    owner_ = make_window(HWND_DESKTOP, 100, 100, 420, 260, WS_VISIBLE, 0, HWND_TOP, &h);
    ASSERT_NE(owner_, 0u);
    // A known text on the clipboard lets a test see that a refused copy or cut left it alone.
    put_clipboard("PASTE");
  }

  // Creates a field that is both child and owned window of owner_, so its notifications and unused
  // keys arrive at the handler above. The newest field ends up with the focus, which tests with
  // two fields rely on.
  HWND make_field(ULONG style = ES_MARGIN, const char* text = "", LONG cx = 200, LONG y = 10,
                  PVOID ctl = nullptr) {
    HWND f = WinCreateWindow(owner_, WC_ENTRYFIELD, text, WS_VISIBLE | style, 10, y, cx, 24, owner_,
                             HWND_TOP, kId, ctl, nullptr);
    EXPECT_NE(f, 0u);
    WinSetFocus(HWND_DESKTOP, f);
    pump(hab_);
    // Creating and focusing a field sends notifications of its own. They are dropped here so that
    // tests count only what they cause.
    codes.clear();
    return f;
  }

  // Pumping after each key lets the field finish with it before the next one is sent, so the
  // modifiers and the selection of one step cannot mix with another's.
  void press(const std::vector<Key>& keys) {
    for (const Key& k : keys) {
      PmTestKey(k.vk, k.ch, k.fs);
      pump(hab_);
    }
  }
  // Input is routed when it arrives, so each event is handled before the
  // next: a press that takes the capture sees the moves after it.
  void mouse(HWND hwnd, LONG x, LONG y, ULONG event, ULONG fs = 0) {
    PmTestMouse(hwnd, x, y, event, fs);
    pump(hab_);
  }
  void type(const char* s) {
    PmTestType(s);
    pump(hab_);
  }

  void put_clipboard(const char* text) {
    ASSERT_TRUE(WinOpenClipbrd(hab_));
    WinEmptyClipbrd(hab_);
    // For an empty text nothing is stored after the emptying, so the clipboard then holds no text
    // format at all. The test of a paste with nothing to paste depends on this.
    if (*text != 0)
      WinSetClipbrdData(hab_, reinterpret_cast<uintptr_t>(text), CF_TEXT, CFI_POINTER);
    WinCloseClipbrd(hab_);
  }
  std::string clipboard() {
    if (!WinOpenClipbrd(hab_)) return "<not opened>";
    uintptr_t p = WinQueryClipbrdData(hab_, CF_TEXT);
    // The text is copied into a string while the clipboard is still open, because the pointer is
    // the clipboard's and not ours. The two markers keep a failed open apart from a missing text.
    std::string s = p != 0 ? reinterpret_cast<const char*>(p) : "<none>";
    WinCloseClipbrd(hab_);
    return s;
  }

  size_t count(USHORT code) const { return std::count(codes.begin(), codes.end(), code); }

  HWND owner_ = 0;
  std::vector<USHORT> codes;
  std::vector<USHORT> keys_to_owner;
  std::vector<USHORT> menus_to_owner;
  USHORT grow_on_overflow = 0;
  HPOINTER pointer_answer = 0;
};

// ---- Keyboard editing --------------------------------------------------------

struct KeyCase {
  const char* name;
  const char* start;
  std::vector<Key> keys;
  const char* text;
  // The selection as sel_of reports it, lower offset first; equal values mean a bare caret at that
  // place.
  int sel_min, sel_max;
};

TEST_F(EntryFieldTest, KeysEditAndSelect) {
  // A new field starts with its caret at 0, so rows that work at the end press End first. In "left
  // collapses" the caret stands at 2 with the anchor at 0, and Left goes to the near end 0, not to
  // 1.
  const KeyCase cases[] = {
      {"type at the end", "abc", {vk(VK_END), ch('d')}, "abcd", 4, 4},
      {"type at the start", "abc", {ch('x')}, "xabc", 1, 1},
      {"space", "ab", {vk(VK_END), Key{VK_SPACE, ' ', 0}, ch('c')}, "ab c", 4, 4},
      {"shift+left",
       "abc",
       {vk(VK_END), vk(VK_LEFT, KC_SHIFT), vk(VK_LEFT, KC_SHIFT)},
       "abc",
       1,
       3},
      {"shift+home then type", "abc", {vk(VK_END), vk(VK_HOME, KC_SHIFT), ch('x')}, "x", 1, 1},
      {"shift+end", "abcdef", {vk(VK_RIGHT), vk(VK_END, KC_SHIFT)}, "abcdef", 1, 6},
      {"left collapses",
       "abcdef",
       {vk(VK_RIGHT, KC_SHIFT), vk(VK_RIGHT, KC_SHIFT), vk(VK_LEFT)},
       "abcdef",
       0,
       0},
      {"ctrl+right by words",
       "hello big world",
       {vk(VK_RIGHT, KC_CTRL), vk(VK_RIGHT, KC_CTRL | KC_SHIFT)},
       "hello big world",
       6,
       10},
      {"ctrl+shift+left",
       "hello big world",
       {vk(VK_END), vk(VK_LEFT, KC_CTRL | KC_SHIFT)},
       "hello big world",
       10,
       15},
      {"backspace", "hello", {vk(VK_END), Key{VK_BACKSPACE, '\b', 0}}, "hell", 4, 4},
      {"delete", "hello", {vk(VK_DELETE), vk(VK_DELETE)}, "llo", 0, 0},
      {"delete the selection", "hello", {vk(VK_END, KC_SHIFT), vk(VK_DELETE)}, "", 0, 0},
      {"insert toggles overwrite", "abc", {vk(VK_INSERT), ch('X'), ch('Y')}, "XYc", 2, 2},
      // A character code alone is a code point: it goes in as UTF-8.
      {"character code in the low bits", "", {ch('\xe9')}, "\xC3\xA9", 2, 2},
  };
  for (const KeyCase& c : cases) {
    HWND f = make_field(ES_MARGIN, c.start);
    press(c.keys);
    EXPECT_EQ(text_of(f), c.text) << c.name;
    EXPECT_EQ(sel_of(f), std::make_pair(c.sel_min, c.sel_max)) << c.name;
    // A fresh field for each row keeps overwrite mode, the selection and the text of one case out
    // of the next.
    WinDestroyWindow(f);
  }
}

// Keys a dialog acts on pass through the field to its owner.
// WM_CHAR with a code point (cp) or a virtual key (vk), as the keyboard sends them.
struct Stroke {
  // A code point needs more than the 16 bits of Key::ch: the clef used below is 0x1D11E.
  ULONG cp;
  USHORT vk;
  USHORT fs;
};
void stroke(HWND f, const Stroke& s) {
  // The flag tells the field which half of mp2 counts. A stroke with a virtual key goes as a key,
  // and one without as a character.
  USHORT fs = static_cast<USHORT>(s.fs | (s.vk != 0 ? KC_VIRTUALKEY : KC_CHAR));
  // The message is sent straight to the field, past the input queue, so neither the focus nor a
  // pump is needed. The 1 is the repeat count and the 0 the scan code.
  WinSendMsg(f, WM_CHAR, MPFROMSH2CH(fs, 1, 0), MPFROMCHARVK(s.cp, s.vk));
}

// "ö€𝄞": 2, 3 and 4 bytes at offsets 0, 2 and 5; the caret, Backspace,
// Delete, Shift+arrows and the limit work on whole characters.
TEST_F(EntryFieldTest, CodePointsGoInAndOutAsWholeCharacters) {
  const Stroke oe{0xF6, 0, 0}, euro{0x20AC, 0, 0}, clef{0x1D11E, 0, 0};
  const Stroke left{0, VK_LEFT, 0}, sleft{0, VK_LEFT, KC_SHIFT}, sright{0, VK_RIGHT, KC_SHIFT};
  const Stroke bs{0, VK_BACKSPACE, 0}, del{0, VK_DELETE, 0}, home{0, VK_HOME, 0};
  // With a limit of 8 the first two characters take 5 bytes and the clef's 4 would make 9, so it
  // is refused; a limit of 9 takes it. After two Shift+Lefts bytes 2 to 9 are selected, and typing
  // ö over them leaves 4 bytes. 0xD800 is a surrogate and 0x110000 lies past the last code point,
  // so neither goes in.
  struct Case {
    const char* name;
    int limit;
    std::vector<Stroke> strokes;
    const char* text;
    int sel_min, sel_max;
  } cases[] = {
      {"typed", 32, {oe, euro, clef}, "\xC3\xB6\xE2\x82\xAC\xF0\x9D\x84\x9E", 9, 9},
      {"left", 32, {oe, euro, clef, left}, "ö€𝄞", 5, 5},
      {"left twice", 32, {oe, euro, clef, left, left}, "ö€𝄞", 2, 2},
      {"backspace", 32, {oe, euro, clef, bs}, "ö€", 5, 5},
      {"backspace inside", 32, {oe, euro, clef, left, bs}, "ö𝄞", 2, 2},
      {"delete", 32, {oe, euro, clef, home, del}, "€𝄞", 0, 0},
      {"shift+left", 32, {oe, euro, clef, sleft}, "ö€𝄞", 5, 9},
      {"shift+right", 32, {oe, euro, clef, home, sright, sright}, "ö€𝄞", 0, 5},
      {"shift+left then type", 32, {oe, euro, clef, sleft, sleft, oe}, "öö", 4, 4},
      {"limit refuses a character that does not fit", 8, {oe, euro, clef}, "ö€", 5, 5},
      {"limit fits exactly", 9, {oe, euro, clef}, "ö€𝄞", 9, 9},
      {"no surrogates", 32, {{0xD800, 0, 0}, {0x110000, 0, 0}, oe}, "ö", 2, 2},
  };
  for (const Case& c : cases) {
    HWND f = make_field(ES_MARGIN, "");
    send(f, EM_SETTEXTLIMIT, MPFROMSHORT(static_cast<USHORT>(c.limit)));
    for (const Stroke& s : c.strokes) stroke(f, s);
    EXPECT_EQ(text_of(f), c.text) << c.name;
    EXPECT_EQ(sel_of(f), std::make_pair(c.sel_min, c.sel_max)) << c.name;
    WinDestroyWindow(f);
  }
}

// A selection asked for inside a character starts at the character, and a
// short buffer gets whole characters only.
TEST_F(EntryFieldTest, OffsetsInsideACharacterAreTakenToItsStart) {
  HWND f = make_field(ES_MARGIN, "ö€𝄞");
  // Byte 1 lies inside ö, which starts at 0, and byte 7 inside the clef, which starts at 5. Both
  // ends move back, never forward.
  send(f, EM_SETSEL, MPFROM2SHORT(1, 7));
  EXPECT_EQ(sel_of(f), std::make_pair(0, 5));
  // Byte 3 is the second byte of €, so the view starts at 2, where that character begins.
  send(f, EM_SETFIRSTCHAR, MPFROMSHORT(3));
  EXPECT_EQ(send(f, EM_QUERYFIRSTCHAR), 2);
  // Four bytes are usable beside the terminator. ö takes two and € would need three more, so the
  // copy stops after ö and reports 2 bytes.
  char buf[5];
  EXPECT_EQ(WinQueryWindowText(f, sizeof buf, buf), 2);
  EXPECT_STREQ(buf, "ö");
  WinDestroyWindow(f);
}

TEST_F(EntryFieldTest, KeysItDoesNotUseReachTheOwner) {
  HWND f = make_field(ES_MARGIN, "abc");
  press({Key{VK_TAB, '\t', 0}, Key{VK_BACKTAB, 0, KC_SHIFT}, Key{VK_NEWLINE, '\r', 0},
         Key{VK_ENTER, '\r', 0}, Key{VK_ESC, 0x1B, 0}, vk(VK_UP), vk(VK_DOWN), vk(VK_F1),
         ch('x', KC_ALT)});
  // The closing 0 is Alt+x, which has no virtual key. The text check after this shows that the x
  // was passed on and not typed as well.
  EXPECT_EQ(keys_to_owner, (std::vector<USHORT>{VK_TAB, VK_BACKTAB, VK_NEWLINE, VK_ENTER, VK_ESC,
                                                VK_UP, VK_DOWN, VK_F1, 0}));
  EXPECT_EQ(text_of(f), "abc");
}

// ---- Clipboard commands --------------------------------------------------------

struct ClipCase {
  const char* name;
  std::vector<Key> keys;
  const char* text;
  const char* clipboard;
  int sel_min, sel_max;
};

TEST_F(EntryFieldTest, ClipboardKeys) {
  // The first five bytes are selected before the keys are pressed. In the last row the cut leaves
  // the six bytes of " world", and pasting "hello" at the end puts the caret at 11.
  const ClipCase cases[] = {
      {"ctrl+c", {ch('c', KC_CTRL)}, "hello world", "hello", 0, 5},
      {"ctrl+shift+c", {ch('C', KC_CTRL | KC_SHIFT)}, "hello world", "hello", 0, 5},
      {"ctrl+ins", {vk(VK_INSERT, KC_CTRL)}, "hello world", "hello", 0, 5},
      {"ctrl+x", {ch('x', KC_CTRL)}, " world", "hello", 0, 0},
      {"shift+del", {vk(VK_DELETE, KC_SHIFT)}, " world", "hello", 0, 0},
      {"ctrl+v", {ch('v', KC_CTRL)}, "PASTE world", "PASTE", 5, 5},
      {"shift+ins", {vk(VK_INSERT, KC_SHIFT)}, "PASTE world", "PASTE", 5, 5},
      {"cut then paste at the end",
       {ch('x', KC_CTRL), vk(VK_END), ch('v', KC_CTRL)},
       " worldhello",
       "hello",
       11,
       11},
  };
  for (const ClipCase& c : cases) {
    // Earlier rows leave "hello" on the clipboard, so it is filled again for each row; otherwise a
    // paste or a copy that did nothing could look right.
    put_clipboard("PASTE");
    HWND f = make_field(ES_MARGIN, "hello world");
    send(f, EM_SETSEL, MPFROM2SHORT(0, 5));
    press(c.keys);
    EXPECT_EQ(text_of(f), c.text) << c.name;
    EXPECT_EQ(clipboard(), c.clipboard) << c.name;
    EXPECT_EQ(sel_of(f), std::make_pair(c.sel_min, c.sel_max)) << c.name;
    WinDestroyWindow(f);
  }
}

TEST_F(EntryFieldTest, ClipboardMessages) {
  // The steps of this test build on one another: text, selection and clipboard carry over from
  // each block to the next.
  HWND f = make_field(ES_MARGIN, "alpha beta");
  // Nothing selected: nothing to copy, cut or clear.
  EXPECT_FALSE(send(f, EM_COPY));
  EXPECT_FALSE(send(f, EM_CUT));
  EXPECT_FALSE(send(f, EM_CLEAR));
  EXPECT_EQ(clipboard(), "PASTE");

  EXPECT_TRUE(send(f, EM_SETSEL, MPFROM2SHORT(6, 32000)));  // past the end: to the end
  EXPECT_EQ(sel_of(f), std::make_pair(6, 10));
  EXPECT_TRUE(send(f, EM_COPY));
  EXPECT_EQ(clipboard(), "beta");
  EXPECT_TRUE(send(f, EM_CUT));
  EXPECT_EQ(text_of(f), "alpha ");
  // Cutting leaves the caret at the end of "alpha ". The first paste leaves it behind the inserted
  // text, so the second one appends instead of replacing.
  EXPECT_TRUE(send(f, EM_PASTE));
  EXPECT_TRUE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "alpha betabeta");

  send(f, EM_SETSEL, MPFROM2SHORT(5, 0));  // anchor after the end point
  EXPECT_EQ(sel_of(f), std::make_pair(0, 5));
  EXPECT_TRUE(send(f, EM_CLEAR));
  EXPECT_EQ(text_of(f), " betabeta");
  EXPECT_EQ(clipboard(), "beta") << "EM_CLEAR leaves the clipboard alone";

  put_clipboard("first\r\nsecond");
  send(f, EM_SETSEL, MPFROM2SHORT(0, 32000));
  EXPECT_TRUE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "first") << "one line of a multi-line clipboard";

  put_clipboard("");
  // With no text on the clipboard the paste answers FALSE and leaves the field's text as it was.
  EXPECT_FALSE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "first");
}

// Cut, copy and paste move whole characters, byte for byte, and a paste
// that fits only in part is refused whole.
TEST_F(EntryFieldTest, ClipboardKeepsWholeCharacters) {
  HWND f = make_field(ES_MARGIN, "ö€𝄞 D\xE9j\xE0");
  send(f, EM_SETSEL, MPFROM2SHORT(1, 7));  // from inside ö to inside 𝄞
  EXPECT_EQ(sel_of(f), std::make_pair(0, 5));
  EXPECT_TRUE(send(f, EM_COPY));
  EXPECT_EQ(clipboard(), "ö€");
  // The three characters take 9 bytes and the blank one, so the last word covers bytes 10 to 14,
  // with its two stray bytes at 11 and 13.
  send(f, EM_SETSEL, MPFROM2SHORT(10, 14));
  EXPECT_TRUE(send(f, EM_CUT));
  EXPECT_EQ(clipboard(), "D\xE9j\xE0") << "stray bytes stay as they were";
  EXPECT_EQ(text_of(f), "ö€𝄞 ");
  EXPECT_TRUE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "ö€𝄞 D\xE9j\xE0");

  // The text has 14 bytes, so two are free. Two clefs need 8 and are refused, without even the
  // first going in, while the two bytes of ü bring the text to exactly 16.
  send(f, EM_SETTEXTLIMIT, MPFROMSHORT(16));
  put_clipboard("𝄞𝄞");  // 8 bytes where 2 are left
  send(f, EM_SETSEL, MPFROM2SHORT(14, 14));
  EXPECT_FALSE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "ö€𝄞 D\xE9j\xE0");
  put_clipboard("ü");
  EXPECT_TRUE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "ö€𝄞 D\xE9j\xE0ü");
}

TEST_F(EntryFieldTest, UnreadableFieldNeverGivesItsTextAway) {
  HWND f = make_field(ES_MARGIN | ES_UNREADABLE, "secret");
  send(f, EM_SETSEL, MPFROM2SHORT(0, 6));
  EXPECT_FALSE(send(f, EM_COPY));
  // Ctrl+X is refused as a whole: nothing is copied and nothing deleted. The selection stays too,
  // which is why the paste further down replaces the entire text.
  press({ch('x', KC_CTRL)});
  EXPECT_EQ(clipboard(), "PASTE");
  EXPECT_EQ(text_of(f), "secret");
  press({ch('v', KC_CTRL)});
  EXPECT_EQ(text_of(f), "PASTE") << "pasting into it works";
}

// ---- Limit, read-only, notifications --------------------------------------------

TEST_F(EntryFieldTest, TextLimitRefusesAndTellsTheOwner) {
  HWND f = make_field();
  // The first 32 characters go in and the other 8 are refused one by one, each with its own
  // notification.
  type("0123456789012345678901234567890123456789");  // 40 characters
  EXPECT_EQ(text_of(f).size(), 32u) << "the default limit";
  EXPECT_EQ(count(EN_OVERFLOW), 8u);

  EXPECT_TRUE(send(f, EM_SETTEXTLIMIT, MPFROMSHORT(5)));
  WinSetWindowText(f, "");
  put_clipboard("123456");
  // Setting the window text reports a change, which must not be counted with the paste that
  // follows.
  codes.clear();
  EXPECT_FALSE(send(f, EM_PASTE)) << "a paste that does not fit is refused whole";
  EXPECT_EQ(text_of(f), "");
  EXPECT_EQ(codes, std::vector<USHORT>{EN_OVERFLOW});

  // An owner that raises the limit gets the edit done after all.
  grow_on_overflow = 10;
  codes.clear();
  EXPECT_TRUE(send(f, EM_PASTE));
  EXPECT_EQ(text_of(f), "123456");
  // The overflow comes first, the owner raises the limit from 5 to 10, and the six bytes then go
  // in with a single change. There is no second overflow.
  EXPECT_EQ(codes, (std::vector<USHORT>{EN_OVERFLOW, EN_CHANGE}));

  // Text the program sets is kept whole, past the limit too.
  EXPECT_TRUE(WinSetWindowText(f, "a text longer than ten"));
  // These 22 bytes stand although the limit is 10 by now, because the limit binds edits and not
  // the program.
  EXPECT_EQ(text_of(f), "a text longer than ten");
}

TEST_F(EntryFieldTest, ControlDataSetsLimitAndSelection) {
  // After its own size the record gives the text limit 4 and the selection 1 to 3. The initial
  // text of six bytes is longer than that limit and still kept.
  ENTRYFDATA d{sizeof(ENTRYFDATA), 4, 1, 3};
  HWND f = make_field(ES_MARGIN, "abcdef", 200, 10, &d);
  EXPECT_EQ(sel_of(f), std::make_pair(1, 3));
  send(f, EM_SETSEL, MPFROM2SHORT(0, 32000));
  // The w replaces all six selected bytes, x, y and z fill the field up to 4, and the exclamation
  // mark finds no room.
  type("wxyz!");
  EXPECT_EQ(text_of(f), "wxyz");
}

TEST_F(EntryFieldTest, ReadOnlyRefusesEditsButCopies) {
  HWND f = make_field(ES_MARGIN | ES_READONLY, "fixed text");
  EXPECT_TRUE(send(f, EM_QUERYREADONLY));
  // Selecting everything first gives each of the refused keys and messages something it could
  // remove, so an edit that slipped through would show in the text.
  press({vk(VK_END, KC_SHIFT)});
  type("x");
  press({Key{VK_BACKSPACE, '\b', 0}, vk(VK_DELETE), ch('x', KC_CTRL), ch('v', KC_CTRL),
         vk(VK_DELETE, KC_SHIFT), vk(VK_INSERT, KC_SHIFT)});
  EXPECT_FALSE(send(f, EM_CLEAR));
  EXPECT_FALSE(send(f, EM_PASTE));
  EXPECT_FALSE(send(f, EM_CUT));
  EXPECT_EQ(text_of(f), "fixed text");
  EXPECT_EQ(clipboard(), "PASTE");
  EXPECT_EQ(count(EN_CHANGE), 0u);

  press({ch('c', KC_CTRL)});
  EXPECT_EQ(clipboard(), "fixed text") << "copying is not editing";

  EXPECT_TRUE(send(f, EM_SETREADONLY, MPFROMLONG(FALSE)));
  EXPECT_FALSE(send(f, EM_QUERYREADONLY));
  // The whole text is still selected from the first step, so the typed character replaces it. This
  // also shows that none of the refused edits disturbed the selection.
  type("!");
  EXPECT_EQ(text_of(f), "!");
}

TEST_F(EntryFieldTest, ChangesAreReportedAndRemembered) {
  HWND f = make_field(ES_MARGIN, "abc");
  EXPECT_FALSE(send(f, EM_QUERYCHANGED));
  type("x");
  press({vk(VK_RIGHT), vk(VK_END, KC_SHIFT)});  // moving changes nothing
  EXPECT_EQ(codes, std::vector<USHORT>{EN_CHANGE});
  // The query answers whether the text changed since the last query and resets that mark, so the
  // same question asked again gives FALSE.
  EXPECT_TRUE(send(f, EM_QUERYCHANGED));
  EXPECT_FALSE(send(f, EM_QUERYCHANGED)) << "cleared by the query";
  codes.clear();
  WinSetWindowText(f, "new");
  EXPECT_EQ(codes, std::vector<USHORT>{EN_CHANGE});
  EXPECT_TRUE(send(f, EM_QUERYCHANGED));
  PMTESTWINDOW info;
  ASSERT_TRUE(PmTestQueryWindow(f, &info));
  EXPECT_EQ(info.text, "new");
  // Setting the text as a program puts the caret back to 0, so the typed character lands in front.
  type("!");
  ASSERT_TRUE(PmTestQueryWindow(f, &info));
  EXPECT_EQ(info.text, "!new") << "the window record follows edits";

  codes.clear();
  press({vk(VK_INSERT)});
  EXPECT_EQ(codes, std::vector<USHORT>{EN_INSERTMODETOGGLE});
  // The answer is the mode before the call and not a sign of success. Insert had just been
  // switched off by the key, so the first call gives FALSE and the second TRUE.
  EXPECT_FALSE(send(f, EM_SETINSERTMODE, MPFROMLONG(TRUE))) << "was overwrite";
  EXPECT_TRUE(send(f, EM_SETINSERTMODE, MPFROMLONG(FALSE))) << "was insert";
}

TEST_F(EntryFieldTest, FocusIsReported) {
  HWND a = make_field(ES_MARGIN, "a", 150, 10);
  HWND b = make_field(ES_MARGIN, "b", 150, 50);
  codes.clear();
  WinSetFocus(HWND_DESKTOP, a);
  pump(hab_);
  // b was made last and holds the focus. It reports the loss before a reports the gain.
  EXPECT_EQ(codes, (std::vector<USHORT>{EN_KILLFOCUS, EN_SETFOCUS}));
  (void)b;
}

TEST_F(EntryFieldTest, TheCaretIsScrolledIntoView) {
  HWND f = make_field(ES_MARGIN, "", 60);
  // The text has 29 characters, under the default limit of 32, so it goes in whole and only the
  // width of 60 forces the scrolling.
  type("a long name that does not fit");
  EXPECT_GT(send(f, EM_QUERYFIRSTCHAR), 0);
  EXPECT_GT(count(EN_SCROLL), 0u);
  press({vk(VK_HOME)});
  EXPECT_EQ(send(f, EM_QUERYFIRSTCHAR), 0);
  // The caret is at 0 after Home, and still the view stays where the program put it. Setting the
  // first character does not bring the caret back into view.
  EXPECT_TRUE(send(f, EM_SETFIRSTCHAR, MPFROMSHORT(4)));
  EXPECT_EQ(send(f, EM_QUERYFIRSTCHAR), 4);
}

// ---- Mouse --------------------------------------------------------------------

TEST_F(EntryFieldTest, MouseSelects) {
  HWND other = make_field(ES_MARGIN, "other", 150, 60);
  HWND f = make_field(ES_MARGIN, "alpha beta", 200, 10);
  // The field created last has the focus, so it is given to the other one first. Otherwise the
  // check after the click would prove nothing.
  WinSetFocus(HWND_DESKTOP, other);
  pump(hab_);
  // One point falls in the left half of the first character and gives offset 0. The other lies
  // past the text, still inside the 200-pel field, and gives the end, 10.
  const LONG left = 3, right = 196, y = 12;

  PmTestClick(f, right, y, 1, FALSE);
  pump(hab_);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), f) << "a press gives the field the focus";
  EXPECT_EQ(sel_of(f), std::make_pair(10, 10));

  // Press at the start, drag past the right edge (the field has the capture).
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
  mouse(f, left, y, PMT_MOVE);
  mouse(f, left, y, PMT_BUTTON1DOWN);
  // This point is 76 pels outside the field. The move reaches it only because the press took the
  // capture, which must be released by the time the button is up.
  mouse(f, right + 80, y, PMT_MOVE);
  mouse(f, right + 80, y, PMT_BUTTON1UP);
  EXPECT_EQ(sel_of(f), std::make_pair(0, 10));
  EXPECT_EQ(WinQueryCapture(HWND_DESKTOP), 0u);

  // Shift+press extends from the anchor.
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
  PmTestClick(f, right, y, 1, FALSE);
  pump(hab_);
  // The plain click before this put the anchor at 10. Shift keeps it there and moves only the
  // caret to 0, so all ten characters are selected.
  mouse(f, left, y, PMT_BUTTON1DOWN, KC_SHIFT);
  mouse(f, left, y, PMT_BUTTON1UP, KC_SHIFT);
  EXPECT_EQ(sel_of(f), std::make_pair(0, 10));

  // A double click selects a word.
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
  // The point lies past the text, so the last word is taken, bytes 6 to 10. The double click at
  // the left edge takes "alpha" without the blank behind it.
  PmTestClick(f, right, y, 1, TRUE);
  pump(hab_);
  EXPECT_EQ(sel_of(f), std::make_pair(6, 10));
  DosSleep(static_cast<ULONG>(WinQuerySysValue(HWND_DESKTOP, SV_DBLCLKTIME)) + 50);
  PmTestClick(f, left, y, 1, TRUE);
  pump(hab_);
  EXPECT_EQ(sel_of(f), std::make_pair(0, 5));
}

TEST_F(EntryFieldTest, PointerIsTheTextPointerUnlessTheOwnerSaysOtherwise) {
  HWND f = make_field(ES_MARGIN, "abc");
  mouse(f, 20, 12, PMT_MOVE);
  EXPECT_EQ(PmTestPointer().system, SPTR_TEXT);
  pointer_answer = WinQuerySysPointer(HWND_DESKTOP, SPTR_WAIT, FALSE);
  // The field asks its owner again when the mouse moves, so the new answer takes effect with this
  // move.
  mouse(f, 22, 12, PMT_MOVE);
  EXPECT_EQ(PmTestPointer().system, SPTR_WAIT);
}

// ---- Styles -------------------------------------------------------------------

TEST_F(EntryFieldTest, AutoTabMovesOnWhenTypedFull) {
  HWND f = make_field(ES_MARGIN | ES_AUTOTAB);
  send(f, EM_SETTEXTLIMIT, MPFROMSHORT(3));
  type("ab");
  EXPECT_TRUE(keys_to_owner.empty());
  // The tab goes out with the character that reaches the limit of 3, not with a later one that
  // would be refused. The first two characters send nothing to the owner.
  type("c");
  EXPECT_EQ(keys_to_owner, std::vector<USHORT>{VK_TAB});
  EXPECT_EQ(text_of(f), "abc");
}

TEST_F(EntryFieldTest, AutoSizeFitsTheHeightToTheFont) {
  // make_field is not used here because it fixes the height at 24. The 80 asked for is far more
  // than a line needs, so the field has to shrink.
  HWND f = WinCreateWindow(owner_, WC_ENTRYFIELD, "", WS_VISIBLE | ES_MARGIN | ES_AUTOSIZE, 10, 10,
                           150, 80, owner_, HWND_TOP, kId, nullptr, nullptr);
  SWP swp;
  ASSERT_TRUE(WinQueryWindowPos(f, &swp));
  HPS hps = WinGetPS(f);
  FONTMETRICS fm{};
  GpiQueryFontMetrics(hps, sizeof fm, &fm);
  WinReleasePS(hps);
  EXPECT_EQ(swp.cx, 150);
  // The height must hold one line of the font, with at most 10 pels more for the border and
  // margin. The width stays as requested.
  EXPECT_GE(swp.cy, fm.lMaxBaselineExt);
  EXPECT_LE(swp.cy, fm.lMaxBaselineExt + 10);
}

// ---- Context menu and a subclass ------------------------------------------------

TEST_F(EntryFieldTest, ContextMenuGoesToTheOwnerByDefault) {
  HWND f = make_field(ES_MARGIN, "abc");
  PmTestClick(f, 20, 12, 2, FALSE);
  pump(hab_);
  press({vk(VK_MENU)});
  // From the mouse (high word 0), then from the keyboard (1).
  EXPECT_EQ(menus_to_owner, (std::vector<USHORT>{0, 1}));
}

// A window procedure is a plain function and cannot capture anything, so the field's own procedure
// and the list of messages seen are kept in globals.
PFNWP g_field_proc = nullptr;
std::vector<ULONG> g_sub_seen;

// Like the file dialog's name field: button 2 focuses, the context menu is its own.
MRESULT EXPENTRY subclass_proc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
  if (msg == WM_BUTTON2DOWN || msg == WM_CONTEXTMENU) g_sub_seen.push_back(msg);
  // Returning before the field's procedure runs is what keeps the menu from the owner. The button
  // press below sets the focus and then still goes on to the field.
  if (msg == WM_CONTEXTMENU) return MRFROMLONG(TRUE);
  if (msg == WM_BUTTON2DOWN) WinSetFocus(HWND_DESKTOP, hwnd);
  return g_field_proc(hwnd, msg, mp1, mp2);
}

TEST_F(EntryFieldTest, SubclassAnswersTheContextMenuFirst) {
  HWND f = make_field(ES_MARGIN, "abc", 200, 10);
  // Created second, this field takes the focus, so f can only get it back through the subclass's
  // handling of button 2.
  HWND other = make_field(ES_MARGIN, "other", 150, 60);
  g_sub_seen.clear();
  g_field_proc = WinSubclassWindow(f, subclass_proc);
  ASSERT_NE(g_field_proc, nullptr);
  ASSERT_EQ(WinQueryFocus(HWND_DESKTOP), other);

  PmTestClick(f, 20, 12, 2, FALSE);
  pump(hab_);
  EXPECT_EQ(WinQueryFocus(HWND_DESKTOP), f);
  press({vk(VK_MENU)});
  // The click gives the button message and then a context menu, and the menu key gives the second
  // one. The owner's own list must stay empty.
  EXPECT_EQ(g_sub_seen, (std::vector<ULONG>{WM_BUTTON2DOWN, WM_CONTEXTMENU, WM_CONTEXTMENU}));
  EXPECT_TRUE(menus_to_owner.empty());

  // The subclass's edit commands, sent to the field.
  EXPECT_TRUE(send(f, EM_SETSEL, MPFROM2SHORT(0, 32000)));
  EXPECT_TRUE(send(f, EM_COPY));
  EXPECT_EQ(clipboard(), "abc");
}

// ---- Drawing ------------------------------------------------------------------

TEST_F(EntryFieldTest, Screenshot) {
  HWND plain = make_field(ES_MARGIN, "C:\\MP3\\Lists\\*.lst", 300, 200);
  HWND sel = make_field(ES_MARGIN, "selected words here", 300, 160);
  HWND ro = make_field(ES_MARGIN | ES_READONLY, "read-only text", 300, 120);
  HWND pw = make_field(ES_MARGIN | ES_UNREADABLE, "secret", 300, 80);
  HWND off = make_field(ES_MARGIN, "disabled field", 300, 40);
  HWND big = make_field(ES_MARGIN | ES_RIGHT, "right", 300, 4);
  // The length 8 counts the terminator after the seven characters of the font name.
  WinSetPresParam(big, PP_FONTNAMESIZE, 8, const_cast<char*>("10.Helv"));
  WinEnableWindow(off, FALSE);
  send(sel, EM_SETSEL, MPFROM2SHORT(0, 8));
  WinSetFocus(HWND_DESKTOP, sel);
  pump(hab_);
  // Painting has to be finished before the picture is taken and the pels are read, or they could
  // show fields that are only half drawn.
  ASSERT_TRUE(PmTestWaitIdle(5000));
  pump(hab_);
  ASSERT_TRUE(PmTestScreenshot(owner_, "entryfield.png"));

  // The selection is drawn in the highlight colour from the text's start,
  // and the field's own colour shows past the text.
  HPS hps = WinGetPS(sel);
  // In RGB mode the pels read back are colour values that can be compared with WinQuerySysColor.
  // In the default mode they would be colour table indexes.
  GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
  // Counts the highlighted pels in the columns from `from` up to but not including `to`, over the
  // field's 24 rows.
  auto hilite_pels = [hps](LONG from, LONG to) {
    int n = 0;
    for (LONG x = from; x < to; ++x)
      for (LONG y = 0; y < 24; ++y) {
        POINTL p{x, y};
        n += GpiQueryPel(hps, &p) == WinQuerySysColor(HWND_DESKTOP, SYSCLR_HILITEBACKGROUND, 0);
      }
    return n;
  };
  // The strip has 30 * 24 = 720 pels. More than 100 is asked for and not all, because letters and
  // margin cover part of it.
  EXPECT_GT(hilite_pels(0, 30), 100);
  EXPECT_EQ(hilite_pels(150, 300), 0);
  // At 280 of the 300 pels the text has long ended, so the field's own background must show here.
  POINTL after{280, 12};
  EXPECT_EQ(GpiQueryPel(hps, &after), WinQuerySysColor(HWND_DESKTOP, SYSCLR_ENTRYFIELD, 0));
  WinReleasePS(hps);
  (void)plain, (void)ro, (void)pw;
}

}  // namespace
