// The menu template parser: what a good template yields, and that damaged
// ones are refused whole rather than half read.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ctl/menu_template.h"
#include "pm/ctl_menu.h"

namespace {

using pm::ctl::MenuDef;
using pm::ctl::parse_menu_template;

// A raw string, so "\t", "\"" and "\\" reach the parser as two characters each and it has to
// resolve them. The first test counts on these exact items. The truncation test counts on the last
// END closing the MENU line, with just a newline after it.
constexpr std::string_view kPopup = R"(# A popup with everything a template can say.
MENU 500 FONT "8.Helv"
  SUBMENU "~Setup" 501
    ITEM "~Volume" 502
    ITEM "~Random\tCtrl+R" 506 MIA_CHECKED   # trailing comment
  END
  SEPARATOR
  ITEM "S~top \"now\" \\ here" 503 MIS_SYSCOMMAND MIA_DISABLED MIA_NODISMISS
  ITEM "" 0x1F BITMAP 7 MIS_BUTTONSEPARATOR
  SUBMENU "~Drive" 102
  END
  SEPARATOR -1
END
)";

TEST(MenuTemplate, ReadsItemsStylesAttributesAndNesting) {
  std::string error;
  auto def = parse_menu_template(kPopup, &error);
  ASSERT_TRUE(def) << error;
  EXPECT_TRUE(def->has_id);
  EXPECT_EQ(def->id, 500);
  EXPECT_EQ(def->style, 0u);
  EXPECT_EQ(def->font, "8.Helv");
  // Six at the top level: Setup, a separator, Stop, the bitmap, Drive and the last separator. The
  // two items inside Setup count in its own submenu list.
  ASSERT_EQ(def->items.size(), 6u);

  const auto& setup = def->items[0];
  EXPECT_EQ(setup.text, "~Setup");
  EXPECT_EQ(setup.id, 501);
  EXPECT_EQ(setup.style, MIS_TEXT | MIS_SUBMENU);
  ASSERT_EQ(setup.submenu.size(), 2u);
  // The tab here is one real character, made from the backslash and t in the template.
  EXPECT_EQ(setup.submenu[1].text, "~Random\tCtrl+R");
  EXPECT_EQ(setup.submenu[1].attr, MIA_CHECKED);

  EXPECT_EQ(def->items[1].style, MIS_SEPARATOR);
  // A SEPARATOR without an id gets 0, while the one at the end of the template gives its own.
  EXPECT_EQ(def->items[1].id, 0);

  const auto& stop = def->items[2];
  EXPECT_EQ(stop.text, "S~top \"now\" \\ here");
  EXPECT_EQ(stop.style, MIS_TEXT | MIS_SYSCOMMAND);
  EXPECT_EQ(stop.attr, MIA_DISABLED | MIA_NODISMISS);

  const auto& bitmap = def->items[3];
  EXPECT_EQ(bitmap.id, 0x1F);
  EXPECT_EQ(bitmap.bitmap, 7u);
  // BITMAP 7 puts MIS_BITMAP in place of MIS_TEXT. The template does not name that style, and the
  // cases further down show that naming it without BITMAP is refused.
  EXPECT_EQ(bitmap.style, MIS_BITMAP | MIS_BUTTONSEPARATOR);

  EXPECT_EQ(def->items[4].style, MIS_TEXT | MIS_SUBMENU);
  EXPECT_TRUE(def->items[4].submenu.empty());
  EXPECT_EQ(def->items[5].id, 0xFFFF);  // -1 as its 16-bit pattern
}

TEST(MenuTemplate, MenuLineStyles) {
  auto bar = parse_menu_template("MENU MS_ACTIONBAR\nITEM \"~File\" 1\nEND\n");
  ASSERT_TRUE(bar);
  EXPECT_FALSE(bar->has_id);
  EXPECT_EQ(bar->style, MS_ACTIONBAR);
  // Covers CRLF line ends as well, and style words given in another order than in the expected
  // value.
  auto both = parse_menu_template("MENU 7 MS_TITLEBUTTON MS_ACTIONBAR\r\nEND\r\n");
  ASSERT_TRUE(both);
  EXPECT_EQ(both->id, 7);
  EXPECT_EQ(both->style, MS_ACTIONBAR | MS_TITLEBUTTON);
  EXPECT_TRUE(both->items.empty());
}

TEST(MenuTemplate, RefusesMalformedTemplates) {
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"empty", ""},
      {"only comments", "# nothing\n\n"},
      {"no MENU line", "ITEM \"a\" 1\nEND\n"},
      {"lower-case keyword", "menu\nEND\n"},
      {"missing final END", "MENU\nITEM \"a\" 1\n"},
      {"unclosed submenu", "MENU\nSUBMENU \"a\" 1\nITEM \"b\" 2\nEND\n"},
      {"surplus END", "MENU\nEND\nEND\n"},
      {"text after the end", "MENU\nEND\nITEM \"a\" 1\n"},
      {"unknown keyword", "MENU\nITEMS \"a\" 1\nEND\n"},
      {"unknown style", "MENU\nITEM \"a\" 1 MIS_FANCY\nEND\n"},
      {"unknown menu word", "MENU MS_POPUP\nEND\n"},
      {"missing id", "MENU\nITEM \"a\"\nEND\n"},
      {"id not a number", "MENU\nITEM \"a\" 1x\nEND\n"},
      {"id too large", "MENU\nITEM \"a\" 65536\nEND\n"},
      {"id too small", "MENU\nITEM \"a\" -32769\nEND\n"},
      {"text unquoted", "MENU\nITEM a 1\nEND\n"},
      {"unterminated text", "MENU\nITEM \"abc 1\nEND\n"},
      {"text glued to a word", "MENU\nITEM \"a\"1\nEND\n"},
      {"unknown escape", "MENU\nITEM \"a\\n\" 1\nEND\n"},
      {"escape at end of line", "MENU\nITEM \"a\\"},
      {"two texts", "MENU\nITEM \"a\" 1 \"b\"\nEND\n"},
      {"BITMAP without id", "MENU\nITEM \"a\" 1 BITMAP\nEND\n"},
      {"BITMAP zero", "MENU\nITEM \"a\" 1 BITMAP 0\nEND\n"},
      {"MIS_BITMAP without BITMAP", "MENU\nITEM \"a\" 1 MIS_BITMAP\nEND\n"},
      {"MIS_SUBMENU on an ITEM", "MENU\nITEM \"a\" 1 MIS_SUBMENU\nEND\n"},
      {"END with words", "MENU\nEND now\n"},
      {"SEPARATOR with text", "MENU\nSEPARATOR \"x\"\nEND\n"},
      {"FONT without name", "MENU FONT\nEND\n"},
      {"zero byte", std::string_view("MENU\n\0END\n", 10).data()},
      {"binary garbage", "\x7f\x45\x4c\x46\x02\x01\x01\x00\x00"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parse_menu_template(c.text, &error)) << c.what;
    // Even empty input has to yield a message that names a line.
    EXPECT_NE(error.find("line "), std::string::npos) << c.what << ": " << error;
  }
  // The zero byte case above stops at the C string's end, so check the view too.
  EXPECT_FALSE(parse_menu_template(std::string_view("MENU\n\0END\n", 10)));
}

TEST(MenuTemplate, NestingIsBounded) {
  std::string deep = "MENU\n";
  // The MENU line is itself a level, so kMaxMenuDepth - 1 nested submenus still parse and one more
  // does not.
  for (int i = 0; i < pm::ctl::kMaxMenuDepth - 1; ++i) deep += "SUBMENU \"s\" 1\n";
  std::string closing;
  for (int i = 0; i < pm::ctl::kMaxMenuDepth - 1; ++i) closing += "END\n";
  EXPECT_TRUE(parse_menu_template(deep + closing + "END\n"));
  // The extra submenu is closed properly, which leaves its depth as the sole reason for refusing
  // the text.
  EXPECT_FALSE(parse_menu_template(deep + "SUBMENU \"s\" 1\nEND\n" + closing + "END\n"));
  // Far deeper than any menu, as garbage would be: refused without exhausting the stack.
  std::string huge = "MENU\n";
  // No END follows, so the text would be refused in any case; what counts is that the parser
  // returns at all.
  for (int i = 0; i < 100000; ++i) huge += "SUBMENU \"s\" 1\n";
  EXPECT_FALSE(parse_menu_template(huge));
}

// Every prefix of a good template: only those that contain its final END
// parse, and none of them crashes.
TEST(MenuTemplate, EveryTruncationBeforeTheFinalEndIsRefused) {
  // The offset just past the final END. The newline after it is optional, so the prefix that stops
  // right there must already parse, while one ending in "EN" must not.
  size_t end = kPopup.rfind("END") + 3;
  for (size_t n = 0; n <= kPopup.size(); ++n) {
    // A view cut from the middle of the text has no zero byte at its end, so the parser must go by
    // the length alone.
    bool ok = parse_menu_template(kPopup.substr(0, n)).has_value();
    EXPECT_EQ(ok, n >= end) << "prefix of " << n << " bytes";
  }
}

}  // namespace
