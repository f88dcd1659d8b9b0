// Text of the system code page drawn on the null driver: UTF-8 names in
// any script and Windows-1252 bytes show the glyphs Pango itself draws for
// them, text boxes match what is drawn, and mnemonics underline the whole
// character. The references are drawn here with Pango directly.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gpi/font.h"
#include "gpi/text.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"
#include "support/shot.h"

// After the platform's headers: glib's TRUE and FALSE are macros.
#include <pango/pangocairo.h>

namespace {

constexpr LONG kWhite = 0xFFFFFF;
constexpr LONG kBlack = 0x000000;
constexpr LONG kCx = 320, kCy = 48;

// The bits of a picture that are not background, cut to their bounds.
struct Mask {
  LONG x0 = 0, y0 = 0, w = 0, h = 0;
  std::vector<bool> bits;
};

template <class Pixel>
Mask crop(LONG cx, LONG cy, Pixel inked) {
  LONG l = cx, b = cy, r = -1, t = -1;
  for (LONG y = 0; y < cy; ++y)
    for (LONG x = 0; x < cx; ++x)
      if (inked(x, y)) {
        l = std::min(l, x), b = std::min(b, y), r = std::max(r, x), t = std::max(t, y);
      }
  Mask m;
  if (r < 0) return m;
  m.x0 = l, m.y0 = b, m.w = r - l + 1, m.h = t - b + 1;
  for (LONG y = b; y <= t; ++y)
    for (LONG x = l; x <= r; ++x) m.bits.push_back(inked(x, y));
  return m;
}

// Pango drawing UTF-8 black on white itself, with the face of a font and
// hinted metrics, its baseline at PM point (x, y) of a cx by cy picture,
// inside a clip rectangle when given.
struct Reference {
  Mask mask;
  int unknown = 0;  // glyphs no installed face has: drawn as boxes
  LONG width = 0;   // logical, whole pixels
};

Reference pango_draws(const pm::gpi::Font& font, const std::string& utf8, LONG x, LONG y,
                      LONG cx = kCx, LONG cy = kCy, const RECTL* clip = nullptr) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cx, cy);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (clip != nullptr) {
    cairo_rectangle(cr, clip->xLeft, cy - clip->yTop, clip->xRight - clip->xLeft,
                    clip->yTop - clip->yBottom);
    cairo_clip(cr);
    cairo_new_path(cr);
  }
  PangoLayout* layout = pango_cairo_create_layout(cr);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(pango_layout_get_context(layout), opts);
  cairo_font_options_destroy(opts);
  pango_layout_context_changed(layout);
  pango_layout_set_font_description(layout, font.desc);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  cairo_move_to(cr, x, cy - y);
  pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
  cairo_surface_flush(s);
  Reference ref;
  ref.unknown = pango_layout_get_unknown_glyphs_count(layout);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  ref.width = logical.width;
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  ref.mask = crop(cx, cy, [&](LONG px, LONG py) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(cy - 1 - py) * stride);
    return (row[px] & 0xFFFFFF) != 0xFFFFFF;
  });
  g_object_unref(layout);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return ref;
}

// Where the grapheme at a byte of utf8 lies in Pango's own layout, pixels.
std::pair<double, double> pango_span(const pm::gpi::Font& font, const std::string& utf8,
                                     size_t byte) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* ctx = pango_font_map_create_context(map);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
  pango_cairo_context_set_font_options(ctx, opts);
  cairo_font_options_destroy(opts);
  PangoLayout* layout = pango_layout_new(ctx);
  pango_layout_set_font_description(layout, font.desc);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle pos;
  pango_layout_index_to_pos(layout, static_cast<int>(byte), &pos);
  g_object_unref(layout);
  g_object_unref(ctx);
  return {static_cast<double>(pos.x) / PANGO_SCALE,
          static_cast<double>(pos.x + pos.width) / PANGO_SCALE};
}

Mask window_ink(HWND top, const std::string& png) {
  Shot shot(top, png);
  EXPECT_TRUE(shot.ok());
  if (!shot.ok()) return {};
  return crop(shot.width(), shot.height(),
              [&](LONG x, LONG y) { return shot.rgb(x, y) != kWhite; });
}

std::string describe(const Mask& m) {
  return std::to_string(m.w) + "x" + std::to_string(m.h) + " at " + std::to_string(m.x0) + "," +
         std::to_string(m.y0);
}

class GpiUnicode : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("PM_DRIVER", "null", 0);
    hab_ = WinInitialize(0);
    hmq_ = WinCreateMsgQueue(hab_, 0);
    ASSERT_TRUE(WinRegisterClass(hab_, "T", WinDefWindowProc, 0, 0));
  }
  static void TearDownTestSuite() {
    WinDestroyMsgQueue(hmq_);
    WinTerminate(hab_);
  }
  void TearDown() override {
    for (HWND w : windows_) WinDestroyWindow(w);
  }

  HWND top(LONG cx = kCx, LONG cy = kCy) {
    HWND w = WinCreateWindow(HWND_DESKTOP, "T", "", WS_VISIBLE, 10, 10, cx, cy, 0, HWND_TOP, 1,
                             nullptr, nullptr);
    EXPECT_NE(w, 0u);
    windows_.push_back(w);
    pump();
    return w;
  }

  static void pump() {
    QMSG q;
    while (WinPeekMsg(hab_, &q, 0, 0, 0, PM_REMOVE)) WinDispatchMsg(hab_, &q);
  }

  // A PS on w in RGB mode, cleared to white, with a font.
  static HPS white_ps(HWND w, const char* font) {
    HPS hps = WinGetPS(w);
    EXPECT_NE(hps, 0u);
    GpiCreateLogColorTable(hps, 0, LCOLF_RGB, 0, 0, nullptr);
    RECTL all{0, 0, 10000, 10000};
    WinFillRect(hps, &all, kWhite);
    EXPECT_TRUE(pm::gpi::set_font(hps, font));
    return hps;
  }

  static std::string png(const char* name) { return ::testing::TempDir() + name + ".png"; }

  static HAB hab_;
  static HMQ hmq_;
  std::vector<HWND> windows_;
};
HAB GpiUnicode::hab_ = 0;
HMQ GpiUnicode::hmq_ = 0;

struct Name {
  const char* label;
  const char* bytes;  // as the program holds them
  const char* shown;  // the characters they must show
  const char* wrong;  // what a wrong reading would show
};

// UTF-8 in three scripts, and Windows-1252 bytes that are no UTF-8.
const Name kNames[] = {
    {"latin", "Björk", "Björk", "BjÃ¶rk"},
    {"cyrillic", "Кино", "Кино", "ÐšÐ¸Ð½Ð¾"},
    {"cjk (fallback face)", "久石譲", "久石譲", "ä¹…çŸ³è­²"},
    {"windows-1252", "D\xE9j\xE0", "Déjà", "D\uFFFDj\uFFFD"},
};

TEST_F(GpiUnicode, NamesShowTheGlyphsPangoDrawsForTheirCharacters) {
  pm::gpi::FontRef font = pm::gpi::font_by_name("12.Helv");
  ASSERT_NE(font, nullptr);
  HWND w = top();
  for (const Name& n : kNames) {
    HPS hps = white_ps(w, "12.Helv");
    GpiSetColor(hps, kBlack);
    POINTL at{10, 14};
    ASSERT_EQ(GpiCharStringAt(hps, &at, static_cast<LONG>(std::strlen(n.bytes)), n.bytes), GPI_OK);
    WinReleasePS(hps);
    Mask drawn = window_ink(w, png("unicode_name"));
    Reference want = pango_draws(*font, n.shown, 10, 14);
    Reference wrong = pango_draws(*font, n.wrong, 10, 14);
    EXPECT_EQ(want.unknown, 0) << n.label << ": no face has these characters";
    ASSERT_FALSE(drawn.bits.empty()) << n.label << ": nothing drawn";
    EXPECT_EQ(describe(drawn), describe(want.mask)) << n.label;
    EXPECT_TRUE(drawn.bits == want.mask.bits) << n.label << ": other glyphs than Pango's";
    EXPECT_FALSE(drawn.bits == wrong.mask.bits && describe(drawn) == describe(wrong.mask))
        << n.label << ": drawn as " << n.wrong;
  }
}

TEST_F(GpiUnicode, TextBoxOfAMixedStringIsTheAdvanceDrawn) {
  const std::string mixed = "Sigur Rós – 久石譲 Кино D\xE9j\xE0";
  const std::string shown = "Sigur Rós – 久石譲 Кино Déjà";
  for (const char* face : {"8.Helv", "12.Tms Rmn", "10.Helv Bold"}) {
    pm::gpi::FontRef font = pm::gpi::font_by_name(face);
    ASSERT_NE(font, nullptr);
    HWND w = top();
    HPS hps = white_ps(w, face);
    POINTL box[TXTBOX_COUNT];
    ASSERT_TRUE(
        GpiQueryTextBox(hps, static_cast<LONG>(mixed.size()), mixed.data(), TXTBOX_COUNT, box));
    POINTL at{5, 12}, after{};
    ASSERT_EQ(GpiCharStringAt(hps, &at, static_cast<LONG>(mixed.size()), mixed.data()), GPI_OK);
    ASSERT_TRUE(GpiQueryCurrentPosition(hps, &after));
    RECTL extent{0, 0, 1000, 40};
    WinDrawText(hps, static_cast<LONG>(mixed.size()), mixed.data(), &extent, 0, 0,
                DT_QUERYEXTENT | DT_LEFT | DT_BOTTOM);
    WinReleasePS(hps);
    Reference ref = pango_draws(*font, shown, 5, 12, 400);
    EXPECT_EQ(box[TXTBOX_CONCAT].x, ref.width) << face;
    EXPECT_EQ(after.x - at.x, box[TXTBOX_CONCAT].x) << face;
    EXPECT_EQ(extent.xRight - extent.xLeft, box[TXTBOX_CONCAT].x) << face;
    EXPECT_EQ(box[TXTBOX_TOPRIGHT].x, box[TXTBOX_CONCAT].x) << face;
    // Whole pixels: the drawn ink ends within the box, give or take overhang.
    Mask drawn = window_ink(w, png("unicode_box"));
    EXPECT_NEAR(drawn.x0 + drawn.w, at.x + box[TXTBOX_CONCAT].x, 2) << face;
  }
}

// WinDrawText draws nothing outside its rectangle, whether the line fits it
// or not.
TEST_F(GpiUnicode, DrawTextStaysInsideItsRectangle) {
  struct Case {
    const char* label;
    RECTL r;
    ULONG flags;
  } cases[] = {
      {"fits", {10, 10, 300, 40}, DT_LEFT | DT_VCENTER},
      {"cut right", {10, 10, 40, 40}, DT_LEFT | DT_VCENTER},
      {"cut left", {10, 10, 60, 40}, DT_RIGHT | DT_VCENTER},
      {"cut top and bottom", {10, 20, 300, 26}, DT_LEFT | DT_VCENTER},
      {"cut, mnemonic", {10, 10, 30, 40}, DT_LEFT | DT_VCENTER | DT_MNEMONIC},
  };
  for (const Case& c : cases) {
    HWND w = top();
    HPS hps = white_ps(w, "12.Helv");
    RECTL r = c.r;
    WinDrawText(hps, -1, "~Öffnen 久石譲 Кино", &r, kBlack, kWhite, c.flags);
    WinReleasePS(hps);
    Mask m = window_ink(w, png("unicode_clip"));
    ASSERT_FALSE(m.bits.empty()) << c.label;
    EXPECT_GE(m.x0, c.r.xLeft) << c.label;
    EXPECT_LE(m.x0 + m.w, c.r.xRight) << c.label;
    EXPECT_GE(m.y0, c.r.yBottom) << c.label;
    EXPECT_LE(m.y0 + m.h, c.r.yTop) << c.label;
  }
}

// Word breaking counts whole words of any script, so the lines a caller
// draws one after the other never start inside a character.
TEST_F(GpiUnicode, WordBreakNeverCutsACharacter) {
  const std::string text = "Björk Кино 久石譲 D\xE9j\xE0 𝄞𝄞 Sigur Rós";
  const std::vector<bool> stops = pm::gpi::cursor_stops(text);
  HWND w = top();
  HPS hps = white_ps(w, "10.Helv");
  for (LONG width = 5; width <= 306; width += 7) {
    size_t pos = 0;
    int lines = 0;
    while (pos < text.size() && lines < 100) {
      RECTL r{0, 0, width, 40};
      LONG n = WinDrawText(hps, static_cast<LONG>(text.size() - pos), text.data() + pos, &r, kBlack,
                           kWhite, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_QUERYEXTENT);
      ASSERT_GT(n, 0) << "width " << width << " at " << pos;
      pos += static_cast<size_t>(n);
      ++lines;
      EXPECT_TRUE(stops[pos]) << "width " << width << ": a line starts inside a character at "
                              << pos;
    }
    EXPECT_EQ(pos, text.size()) << "width " << width;
    if (width >= 300) {
      EXPECT_EQ(lines, 1);
    }
  }
  WinReleasePS(hps);
}

// Threads measure and lay out text at once (a list box's thread, a dialog's)
// and get what one thread alone gets.
TEST_F(GpiUnicode, ThreadsMeasureTheSameAsOneThread) {
  pm::gpi::FontRef font = pm::gpi::font_by_name("9.Helv");
  ASSERT_NE(font, nullptr);
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i)
    texts.push_back(std::to_string(i) + " " + kNames[i % 4].bytes + " ~Öffnen");
  std::vector<double> want;
  for (const std::string& t : texts) want.push_back(pm::gpi::text_width(t, *font, true));
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < wrong.size(); ++k)
    threads.emplace_back([&, k] {
      for (int round = 0; round < 20; ++round)
        for (size_t i = 0; i < texts.size(); ++i) {
          // Every thread asks for lines the others are shaping too.
          size_t j = (i + k * 7) % texts.size();
          if (pm::gpi::text_width(texts[j], *font, true) != want[j]) ++wrong[k];
          if (pm::gpi::caret_offsets(*font, texts[j]).back() != font->width(texts[j])) ++wrong[k];
        }
    });
  for (std::thread& t : threads) t.join();
  for (size_t k = 0; k < wrong.size(); ++k) EXPECT_EQ(wrong[k], 0) << "thread " << k;
}

// The mnemonic's underline covers the whole character after '~' and
// nothing else on the row below the baseline.
TEST_F(GpiUnicode, MnemonicUnderlinesTheWholeCharacter) {
  struct Case {
    const char* text;   // with the marker
    const char* plain;  // as Pango is given it
    size_t byte;        // of the underlined character in plain
  } cases[] = {
      {"~Öffnen", "Öffnen", 0},
      {"Gr~ün", "Grün", 2},
      {"Caf~\xE9 noir", "Café noir", 3},
      {"~Ａbc", "Ａbc", 0},  // three bytes, a full-width face from fallback
  };
  pm::gpi::FontRef font = pm::gpi::font_by_name("12.Helv");
  ASSERT_NE(font, nullptr);
  for (const Case& c : cases) {
    HWND w = top();
    HPS hps = white_ps(w, "12.Helv");
    RECTL r{10, 10, 300, 40};
    WinDrawText(hps, -1, c.text, &r, kBlack, kWhite, DT_LEFT | DT_BOTTOM | DT_MNEMONIC);
    WinReleasePS(hps);
    Shot shot(w, png("unicode_mnemonic"));
    ASSERT_TRUE(shot.ok());
    LONG row = 10 + font->descent - 1;  // the row under the baseline
    auto [from, to] = pango_span(*font, c.plain, c.byte);
    auto l = static_cast<LONG>(std::floor(10 + from)), rt = static_cast<LONG>(std::ceil(10 + to));
    ASSERT_GT(rt - l, 2) << c.text;
    for (LONG x = l; x < rt; ++x) EXPECT_EQ(shot.rgb(x, row), kBlack) << c.text << " x " << x;
    EXPECT_EQ(shot.rgb(l - 1, row), kWhite) << c.text;
    EXPECT_EQ(shot.rgb(rt, row), kWhite) << c.text;
  }
}

// A list box row and a menu item draw their names the way Pango does, and
// the menu underlines its mnemonic Ö whole.
TEST_F(GpiUnicode, ListBoxRowsAndMenuItemsShowTheirCharacters) {
  HWND w = top(360, 120);
  HWND lb = WinCreateWindow(w, WC_LISTBOX, "", WS_VISIBLE, 0, 0, 360, 120, w, HWND_TOP, 1, nullptr,
                            nullptr);
  ASSERT_NE(lb, 0u);
  const char* rows[] = {"Björk - Jóga.mp3", "Sigur Rós – Hoppípolla.mp3", "Кино - Группа крови.mp3",
                        "久石譲 - Summer.mp3", "D\xE9j\xE0 vu.mp3"};
  for (const char* r : rows)
    WinSendMsg(lb, LM_INSERTITEM, MPFROMLONG(static_cast<ULONG>(LIT_END)), const_cast<char*>(r));
  pump();
  WinUpdateWindow(w);
  Shot shot(w, png("unicode_listbox"));
  ASSERT_TRUE(shot.ok());
  pm::gpi::FontRef font = pm::gpi::window_font(lb);
  LONG row_cy = font->ascent + font->descent;
  // Some row band shows 久石譲 as Pango draws it, cut to the row.
  const std::string name = "久石譲 - Summer.mp3";
  ASSERT_EQ(pango_draws(*font, name, 0, 20, 360, 40).unknown, 0);
  bool found = false;
  for (LONG y0 = 0; y0 + row_cy <= 120 && !found; ++y0) {
    Mask m = crop(340, row_cy, [&](LONG x, LONG y) {
      return x > 1 && shot.rgb(x, y0 + y) != kWhite && shot.rgb(x, y0 + y) != -1;
    });
    if (m.bits.empty()) continue;
    RECTL band{0, 10, 360, 10 + row_cy};
    Reference want = pango_draws(*font, name, 20, 10 + font->descent, 360, 40, &band);
    found = m.w == want.mask.w && m.h == want.mask.h && m.bits == want.mask.bits;
  }
  EXPECT_TRUE(found) << "no row shows 久石譲 - Summer.mp3 as Pango draws it";

  // An action bar item "~Öffnen": one row under the text has a run of ink
  // exactly as wide as Pango's Ö, from where the text starts.
  HWND bar =
      WinCreateWindow(w, WC_MENU, "", WS_VISIBLE | MS_ACTIONBAR, 0, 90, 360, 30, w, HWND_TOP, 2,
                      const_cast<char*>("MENU 1 MS_ACTIONBAR\n"
                                        "  ITEM \"~Öffnen\" 11\n"
                                        "END\n"),
                      nullptr);
  ASSERT_NE(bar, 0u);
  const char face[] = "12.Helv";
  WinSetPresParam(bar, PP_FONTNAMESIZE, sizeof face, const_cast<char*>(face));
  pump();
  WinUpdateWindow(w);
  RECTL item{};
  ASSERT_TRUE(WinSendMsg(bar, MM_QUERYITEMRECT, MPFROM2SHORT(11, FALSE), &item));
  Shot menu(w, png("unicode_menu"));
  ASSERT_TRUE(menu.ok());
  pm::gpi::FontRef mfont = pm::gpi::font_by_name(face);
  auto [from, to] = pango_span(*mfont, "Öffnen", 0);
  LONG want_run = static_cast<LONG>(std::ceil(to) - std::floor(from));
  LONG back = menu.rgb(item.xLeft + 1, 90 + item.yBottom + 1);
  LONG ink_left = 360;
  for (LONG y = item.yBottom; y < item.yTop; ++y)
    for (LONG x = item.xLeft; x < item.xRight; ++x)
      if (menu.rgb(x, 90 + y) != back) ink_left = std::min(ink_left, x);
  int runs = 0;
  for (LONG y = item.yBottom; y < item.yTop; ++y) {
    LONG x = item.xLeft;
    while (x < item.xRight && menu.rgb(x, 90 + y) == back) ++x;
    LONG start = x;
    while (x < item.xRight && menu.rgb(x, 90 + y) != back) ++x;
    bool alone = true;  // nothing else inked on this row
    for (LONG k = x; k < item.xRight; ++k) alone = alone && menu.rgb(k, 90 + y) == back;
    if (alone && x - start == want_run && start <= ink_left + 1 && start >= ink_left - 1) ++runs;
  }
  EXPECT_EQ(runs, 1) << "the underline of Ö, " << want_run << " px from x " << ink_left;
}

}  // namespace
