// Dialog templates: what a good template parses into, the mistakes that
// make one invalid, damaged templates (cut short, garbled) that must be
// refused without harm, and WinLoadDlg turning an invalid resource into 0
// with no window left behind.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dlg/dlg_template.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/dlg.h"
#include "pm/gpi.h"
#include "pm/test.h"
#include "pm/win.h"
#include "support/dlg/dlg_support.h"
#include "support/msglog.h"

namespace {

using pm::dlg::DialogDef;
using pm::dlg::parse_dialog;

// Used whole, cut short and garbled by the tests below, which find their places by the first Helv
// and the first END, so an edit must keep those. A PRESPARAM before the first CONTROL belongs to
// the dialog, a later one to the control above it. Flags may be names or numbers and are or-ed
// together.
const char kGood[] =
    "# A dialog with one of everything\n"
    "DIALOG \"Find \\\"it\\\"\" 300 10 -20 240 120 FCF_TITLEBAR FCF_SYSMENU FCF_DLGBORDER "
    "WS_VISIBLE 0x10\n"
    "  PRESPARAM PP_FONTNAMESIZE \"8.Helv\"\n"
    "  PRESPARAM PP_BACKGROUNDCOLOR 0xC0C0C0\n"
    "\n"
    "  CONTROL WC_STATIC \"~Name:\\nsecond\" 301 8 80 60 16 SS_TEXT DT_MNEMONIC DT_RIGHT "
    "WS_VISIBLE   # a label\n"
    "    PRESPARAM PP_FOREGROUNDCOLOR 0x00009B\n"
    "  CONTROL WC_ENTRYFIELD \"\" 302 70 80 160 16 ES_MARGIN WS_TABSTOP WS_VISIBLE\n"
    "    LIMIT 259\n"
    "  CONTROL \"3DT\" \"x\" 65535 0 0 0 0 0x8001 -1\n"
    "    PRESPARAM 0x8000 \"any text\"\r\n"
    "    PRESPARAM PP_BACKGROUNDCOLORINDEX -34\n"
    "  CONTROL WC_BUTTON \"OK\" 1 8 8 60 24 BS_PUSHBUTTON BS_DEFAULT WS_GROUP WS_TABSTOP\n"
    "END\n"
    "# trailing comment\n";

// Text parameters are stored with their closing zero, which the second argument asks for: "8.Helv"
// takes 7 bytes.
std::vector<BYTE> bytes(const std::string& s, bool zero) {
  std::vector<BYTE> v(s.begin(), s.end());
  if (zero) v.push_back(0);
  return v;
}

// Number parameters are stored as the bytes of a ULONG in the machine's own order.
std::vector<BYTE> ulong_bytes(ULONG u) {
  std::vector<BYTE> v(sizeof u);
  std::memcpy(v.data(), &u, sizeof u);
  return v;
}

TEST(DlgTemplate, AGoodTemplateGivesEveryPart) {
  std::string error;
  std::optional<DialogDef> d = parse_dialog(kGood, &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->title, "Find \"it\"");
  EXPECT_EQ(d->id, 300u);
  EXPECT_EQ(d->x, 10);
  EXPECT_EQ(d->y, -20);
  EXPECT_EQ(d->cx, 240);
  EXPECT_EQ(d->cy, 120);
  EXPECT_EQ(d->fcf, FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER);
  // The single list of flags on the DIALOG line is split in two: the FCF_ names go to fcf, the
  // window style and the bare 0x10 to style.
  EXPECT_EQ(d->style, WS_VISIBLE | 0x10u);
  ASSERT_EQ(d->presparams.size(), 2u);
  EXPECT_EQ(d->presparams[0].id, PP_FONTNAMESIZE);
  EXPECT_EQ(d->presparams[0].value, bytes("8.Helv", true));
  EXPECT_EQ(d->presparams[1].value, ulong_bytes(0xC0C0C0));

  ASSERT_EQ(d->controls.size(), 4u);
  const auto& label = d->controls[0];
  EXPECT_EQ(label.cls, WC_STATIC);
  EXPECT_EQ(label.text, "~Name:\nsecond");
  EXPECT_EQ(label.id, 301u);
  EXPECT_EQ(label.style, SS_TEXT | DT_MNEMONIC | DT_RIGHT | WS_VISIBLE);
  ASSERT_EQ(label.presparams.size(), 1u);
  EXPECT_EQ(label.presparams[0].value, ulong_bytes(0x00009B));
  EXPECT_FALSE(label.limit);

  const auto& field = d->controls[1];
  EXPECT_EQ(field.cls, WC_ENTRYFIELD);
  EXPECT_EQ(field.x, 70);
  EXPECT_EQ(field.cx, 160);
  EXPECT_EQ(field.limit, std::optional<USHORT>(259));

  const auto& custom = d->controls[2];
  EXPECT_EQ(custom.cls, "3DT");
  EXPECT_EQ(custom.id, 65535u);
  EXPECT_EQ(custom.style, 0xFFFFFFFFu);  // 0x8001 or-ed with the pattern of -1
  ASSERT_EQ(custom.presparams.size(), 2u);
  EXPECT_EQ(custom.presparams[0].id, 0x8000u);
  EXPECT_EQ(custom.presparams[0].value, bytes("any text", true));
  // -34 wraps to 0xFFFFFFDE, the same bit pattern that a signed reader turns back into -34.
  EXPECT_EQ(custom.presparams[1].value, ulong_bytes(static_cast<ULONG>(-34)));

  EXPECT_EQ(d->controls[3].style, BS_PUSHBUTTON | BS_DEFAULT | WS_GROUP | WS_TABSTOP);
}

struct Bad {
  const char* why;
  const char* text;
  const char* message;  // part of the error, with the line it names
};

// Several cases sit right at a limit: 65536 is one past the largest id, 0x1000000 one past the
// largest colour. In 1O the second sign is a letter. PP_FOREGROUNDCOLOR is parameter 1, so
// PRESPARAM 1 2 gives it a second time under its number. FCF_TITLEBAR is a valid name, but not on
// a CONTROL line. A number too long to hold is reported as no number, not as out of range.
const Bad kBad[] = {
    {"empty", "", "no DIALOG"},
    {"comments only", "# nothing\n\n", "no DIALOG"},
    {"control first", "CONTROL WC_STATIC \"\" 1 0 0 1 1\nEND\n", "line 1: the template must start"},
    {"no END", "DIALOG \"t\" 1 0 0 10 10\n", "missing END"},
    {"two dialogs", "DIALOG \"t\" 1 0 0 10 10\nDIALOG \"t\" 1 0 0 10 10\nEND\n", "line 2"},
    {"text after END", "DIALOG \"t\" 1 0 0 10 10\nEND\nEND\n", "line 3: text after END"},
    {"unknown statement", "DIALOG \"t\" 1 0 0 10 10\nBUTTON\nEND\n", "line 2: unknown statement"},
    {"lower-case keyword", "dialog \"t\" 1 0 0 10 10\nend\n", "line 1"},
    {"title unquoted", "DIALOG t 1 0 0 10 10\nEND\n", "line 1: the title"},
    {"too few numbers", "DIALOG \"t\" 1 0 0 10\nEND\n", "line 1: DIALOG needs"},
    {"id too big", "DIALOG \"t\" 65536 0 0 10 10\nEND\n", "line 1: the id out of range"},
    {"negative size", "DIALOG \"t\" 1 0 0 -10 10\nEND\n", "line 1: cx out of range"},
    {"not a number", "DIALOG \"t\" 1 0 0 1O 10\nEND\n", "line 1: cx is no number"},
    {"huge number", "DIALOG \"t\" 1 0 0 99999999999999 10\nEND\n", "line 1: cx is no number"},
    {"unknown flag", "DIALOG \"t\" 1 0 0 10 10 FCF_NOPE\nEND\n", "unknown dialog flag"},
    {"unterminated text", "DIALOG \"t 1 0 0 10 10\nEND\n", "line 1: unterminated text"},
    {"unknown escape", "DIALOG \"\\q\" 1 0 0 10 10\nEND\n", "unknown escape"},
    {"odd character", "DIALOG \"t\" 1 0 0 10 10 WS_VISIBLE|WS_GROUP\nEND\n",
     "unexpected character"},
    {"unknown class", "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_NOPE \"\" 1 0 0 1 1\nEND\n",
     "line 2: unknown class"},
    {"empty class", "DIALOG \"t\" 1 0 0 10 10\nCONTROL \"\" \"\" 1 0 0 1 1\nEND\n", "empty class"},
    {"unknown style", "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_STATIC \"\" 1 0 0 1 1 SS_NOPE\nEND\n",
     "unknown style"},
    {"frame flag on a control",
     "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_STATIC \"\" 1 0 0 1 1 FCF_TITLEBAR\nEND\n",
     "unknown style"},
    {"control text unquoted", "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_STATIC x 1 0 0 1 1\nEND\n",
     "control text"},
    {"font not a text", "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM PP_FONTNAMESIZE 8\nEND\n",
     "must be a quoted text"},
    {"no font", "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM PP_FONTNAMESIZE \"Helv\"\nEND\n",
     "no font name"},
    {"colour as text", "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM PP_FOREGROUNDCOLOR \"red\"\nEND\n",
     "must be a number"},
    {"colour too big", "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM PP_FOREGROUNDCOLOR 0x1000000\nEND\n",
     "out of range"},
    {"parameter twice",
     "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM PP_FOREGROUNDCOLOR 1\nPRESPARAM 1 2\nEND\n",
     "line 3: presentation parameter 1 given twice"},
    {"parameter id 0", "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM 0 1\nEND\n", "out of range"},
    {"parameter without value", "DIALOG \"t\" 1 0 0 10 10\nPRESPARAM PP_FOREGROUNDCOLOR\nEND\n",
     "needs a name and a value"},
    {"limit on a static",
     "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_STATIC \"\" 1 0 0 1 1\nLIMIT 5\nEND\n",
     "line 3: LIMIT belongs to an entry field"},
    {"limit before a control", "DIALOG \"t\" 1 0 0 10 10\nLIMIT 5\nEND\n", "LIMIT belongs"},
    {"limit twice",
     "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_ENTRYFIELD \"\" 1 0 0 1 1\nLIMIT 5\nLIMIT 6\nEND\n",
     "LIMIT given twice"},
    {"limit too big",
     "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_ENTRYFIELD \"\" 1 0 0 1 1\nLIMIT 40000\nEND\n",
     "out of range"},
    {"END with words", "DIALOG \"t\" 1 0 0 10 10\nEND now\n", "END takes nothing"},
};

// Being refused is not enough: the error has to contain the expected piece, so a template turned
// down for some other reason fails the test.
TEST(DlgTemplate, MistakesAreRefusedWithTheirLine) {
  for (const Bad& b : kBad) {
    std::string error;
    EXPECT_FALSE(parse_dialog(b.text, &error)) << b.why;
    EXPECT_NE(error.find(b.message), std::string::npos)
        << b.why << ": \"" << error << "\" lacks \"" << b.message << "\"";
  }
}

TEST(DlgTemplate, AZeroByteAnywhereIsRefused) {
  std::string t(kGood);
  // The first byte, the inside of a quoted text and a keyword. The byte is replaced and the
  // std::string keeps its full length, so the parser gets to see the zero instead of a text that
  // ends there.
  for (size_t at : {size_t{0}, t.find("Helv"), t.find("END")}) {
    std::string damaged = t;
    damaged[at] = '\0';
    EXPECT_FALSE(parse_dialog(damaged)) << "zero at " << at;
  }
}

TEST(DlgTemplate, EveryCutBeforeTheEndIsRefused) {
  std::string t(kGood);
  // The cut lengths run from 0, the empty text, up to everything before the line break in front of
  // END, so no cut contains the END statement.
  size_t end = t.find("\nEND");
  ASSERT_NE(end, std::string::npos);
  for (size_t n = 0; n <= end; ++n)
    EXPECT_FALSE(parse_dialog(std::string_view(t).substr(0, n))) << "cut at " << n;
}

// Garbled bytes must never crash the parser; whatever it accepts must still
// be a well-formed definition.
TEST(DlgTemplate, GarbledTemplatesParseOrFailCleanly) {
  // The seed is fixed, so a failing round comes back the same on the next run.
  std::mt19937 rng(12345);
  std::string t(kGood);
  // Mostly characters that mean something to the parser, so that the damage reaches quoting,
  // escapes, comments, line ends and numbers, plus two bytes outside printable ASCII.
  const std::string junk = "\"\\#\n\r\t 0x-9AZaz_~\xff\x01";
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string g = t;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % g.size();
      switch (rng() % 3) {
        case 0:
          g[at] = junk[rng() % junk.size()];
          break;
        case 1:
          // Takes out 1 to 8 characters; erase stops at the end of the string if fewer are left.
          g.erase(at, 1 + rng() % 8);
          break;
        default:
          g.insert(at, 1, junk[rng() % junk.size()]);
          break;
      }
      // The next edit takes a remainder by g.size(), which must not be 0.
      if (g.empty()) g = "x";
    }
    std::optional<DialogDef> d = parse_dialog(g);
    if (!d) continue;
    ++accepted;
    // The good text has four CONTROL lines and an edit adds at most one character, so a fifth
    // control could only be made up by the parser.
    EXPECT_LE(d->controls.size(), 4u);
    for (const auto& c : d->controls) {
      EXPECT_FALSE(c.cls.empty());
      EXPECT_GE(c.cx, 0);
      EXPECT_GE(c.cy, 0);
    }
  }
  // Most damage is caught; some (a changed digit, a comment) is harmless.
  EXPECT_LT(accepted, 3000);
  std::vector<char> noise(600);
  for (int round = 0; round < 200; ++round) {
    for (char& c : noise) c = static_cast<char>(rng());
    // The length is passed along because random bytes may contain a zero, which would end a plain
    // C string early.
    EXPECT_FALSE(parse_dialog(std::string_view(noise.data(), noise.size())));
  }
}

class LoadDlgTest : public pmtest::WinTest {};

// Resources are what WinLoadDlg reads; a bad one makes nothing at all.
TEST_F(LoadDlgTest, InvalidResourcesLoadNothing) {
  dlgtest::add_resource(RT_DIALOG, 9001,
                        "DIALOG \"t\" 1 0 0 10 10\nCONTROL WC_NOPE \"\" 1 0 0 1 1\n");
  dlgtest::add_resource(RT_DIALOG, 9002, std::string(kGood).substr(0, 200));
  dlgtest::add_resource(RT_DIALOG, 9003, "\x89PNG\r\n\x1a\n garbage");
  // Parses, but names a class nobody registered: the dialog made so far goes again.
  dlgtest::add_resource(RT_DIALOG, 9004,
                        "DIALOG \"t\" 1 0 0 100 100\n"
                        "CONTROL WC_STATIC \"a\" 1 0 0 10 10 SS_TEXT WS_VISIBLE\n"
                        "CONTROL \"NoSuchClass\" \"b\" 2 0 0 10 10\n"
                        "END\n");
  // Counted before and after, so that a frame left behind by a failed load shows. 9004 is the
  // telling case, as it fails at its second control, after the parser has accepted the text.
  size_t before = PmTestTopLevels().size();
  // 9999 was not added at all and has to end just like a damaged resource.
  for (ULONG id : {9001u, 9002u, 9003u, 9004u, 9999u}) {
    // Failure is 0 from WinLoadDlg, which returns a handle, but DID_ERROR from WinDlgBox, which
    // returns a dialog result.
    EXPECT_EQ(WinLoadDlg(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, id, nullptr), 0u) << id;
    EXPECT_EQ(WinDlgBox(HWND_DESKTOP, HWND_DESKTOP, WinDefDlgProc, 0, id, nullptr), DID_ERROR)
        << id;
  }
  EXPECT_EQ(PmTestTopLevels().size(), before);
}

// What the template says arrives on the windows: styles, ids, texts,
// positions, presentation parameters, and the entry field's limit.
TEST_F(LoadDlgTest, TheWindowsAreWhatTheTemplateSays) {
  // Stored under 9010 while the DIALOG line says 300: the first number is for looking the template
  // up, the second becomes the id of the window.
  dlgtest::add_resource(RT_DIALOG, 9010, kGood);
  // The custom class of the template, registered for this test.
  ASSERT_TRUE(WinRegisterClass(hab_, "3DT", WinDefWindowProc, 0, 0));
  // Neither an owner nor a dialog procedure is given, and the load has to work without them.
  HWND dlg = WinLoadDlg(HWND_DESKTOP, 0, nullptr, 0, 9010, nullptr);
  ASSERT_NE(dlg, 0u);
  PMTESTWINDOW w;
  ASSERT_TRUE(PmTestQueryWindow(dlg, &w));
  EXPECT_EQ(w.className, "#1");
  EXPECT_EQ(w.id, 300u);
  EXPECT_EQ(w.text, "Find \"it\"");
  EXPECT_TRUE(w.visible);  // WS_VISIBLE on the DIALOG line
  // The creation flag FCF_DLGBORDER arrives as the frame style FS_DLGBORDER. Other style bits are
  // set as well, hence the test of this one alone.
  EXPECT_TRUE(w.style & FS_DLGBORDER);
  EXPECT_EQ(w.rect.xLeft, 10);
  EXPECT_EQ(w.rect.yBottom, -20);
  EXPECT_NE(WinWindowFromID(dlg, FID_TITLEBAR), 0u);
  EXPECT_NE(WinWindowFromID(dlg, FID_SYSMENU), 0u);

  HWND label = WinWindowFromID(dlg, 301);
  ASSERT_TRUE(PmTestQueryWindow(label, &w));
  EXPECT_EQ(w.className, WC_STATIC);
  EXPECT_EQ(w.owner, dlg);
  EXPECT_EQ(w.style, SS_TEXT | DT_MNEMONIC | DT_RIGHT | WS_VISIBLE);
  EXPECT_EQ(w.rect.xLeft, 8);
  EXPECT_EQ(w.rect.yBottom, 80);
  EXPECT_EQ(w.rect.xRight, 68);
  LONG rgb = 0;
  ULONG found = 0;
  EXPECT_EQ(WinQueryPresParam(label, PP_FOREGROUNDCOLOR, 0, &found, sizeof rgb, &rgb, 0),
            sizeof rgb);
  EXPECT_EQ(rgb, 0x00009B);
  char font[64] = {};
  // Inherited from the dialog.
  EXPECT_GT(WinQueryPresParam(label, PP_FONTNAMESIZE, 0, &found, sizeof font, font, 0), 0u);
  EXPECT_STREQ(font, "8.Helv");

  HWND custom = WinWindowFromID(dlg, 65535);
  char text[64] = {};
  // Eight characters and the closing zero make 9. QPF_NOINHERIT limits the search to the control
  // itself, so the value cannot come from the dialog.
  EXPECT_EQ(WinQueryPresParam(custom, 0x8000, 0, &found, sizeof text, text, QPF_NOINHERIT), 9u);
  EXPECT_STREQ(text, "any text");

  // The entry field takes its limit from the template: 259 characters, not the default.
  HWND field = WinWindowFromID(dlg, 302);
  WinSetFocus(HWND_DESKTOP, field);
  // 11 characters more than the limit, so the field has to drop the surplus.
  PmTestType(std::string(270, 'y').c_str());
  pmtest::pump(hab_);
  EXPECT_EQ(WinQueryWindowTextLength(field), 259);
  WinDestroyWindow(dlg);
}

}  // namespace
