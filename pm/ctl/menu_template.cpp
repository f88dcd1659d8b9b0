// Menu templates in text form. One statement a line:
//
//   MENU [id] [MS_ACTIONBAR] [MS_TITLEBUTTON] [MS_VERTICALFLIP] [FONT "8.Helv"]
//     ITEM "~Open\tCtrl+O" 101 [MIS_* ...] [MIA_* ...] [BITMAP n]
//     SEPARATOR [id]
//     SUBMENU "~Setup" 501 [MIS_* ...] [MIA_* ...]
//       ITEM ...
//     END
//   END
//
// Texts are in double quotes; "~" marks the mnemonic, "\t" starts the
// right-aligned accelerator text, "\\" and "\"" stand for themselves. Ids
// are decimal or 0x hexadecimal numbers from -32768 to 65535. "BITMAP n"
// makes a MIS_BITMAP item showing bitmap resource n. "#" outside a text
// starts a comment. Keywords are upper case. Anything else is an error, so
// a damaged template is refused instead of half loaded.
#include "ctl/menu_template.h"

#include <cstdlib>
#include <iterator>

#include "pm/ctl_menu.h"

namespace pm::ctl {
namespace {

// Turns template text into a MenuDef tree, one line at a time. next_line() takes a line off the
// unread text and tokenize() splits it into words and quoted texts; parse() reads the MENU line,
// then items() reads the statements and calls itself for a submenu block. A failing step records a
// message through fail(), and false travels up to run(), which adds the line number reached. A
// Parser uses up its text as it goes, so one object serves one run, and the text must stay alive
// until that run ends.
struct Token {
  std::string text;
  bool quoted = false;
};

struct Named {
  const char* name;
  USHORT value;
};

// Words allowed after an item's id. item_options() looks here before kAttributes and ORs the
// values together, so a repeated word changes nothing.
constexpr Named kStyles[] = {
    {"MIS_TEXT", MIS_TEXT},
    {"MIS_BITMAP", MIS_BITMAP},
    {"MIS_SEPARATOR", MIS_SEPARATOR},
    {"MIS_OWNERDRAW", MIS_OWNERDRAW},
    {"MIS_SUBMENU", MIS_SUBMENU},
    {"MIS_MULTMENU", MIS_MULTMENU},
    {"MIS_SYSCOMMAND", MIS_SYSCOMMAND},
    {"MIS_HELP", MIS_HELP},
    {"MIS_STATIC", MIS_STATIC},
    {"MIS_BUTTONSEPARATOR", MIS_BUTTONSEPARATOR},
    {"MIS_BREAK", MIS_BREAK},
    {"MIS_BREAKSEPARATOR", MIS_BREAKSEPARATOR},
    {"MIS_GROUP", MIS_GROUP},
    {"MIS_SINGLE", MIS_SINGLE},
};

constexpr Named kAttributes[] = {
    {"MIA_NODISMISS", MIA_NODISMISS}, {"MIA_FRAMED", MIA_FRAMED},   {"MIA_CHECKED", MIA_CHECKED},
    {"MIA_DISABLED", MIA_DISABLED},   {"MIA_HILITED", MIA_HILITED},
};

constexpr Named kMenuStyles[] = {
    {"MS_ACTIONBAR", MS_ACTIONBAR},
    {"MS_TITLEBUTTON", MS_TITLEBUTTON},
    {"MS_VERTICALFLIP", MS_VERTICALFLIP},
};

// Case-sensitive search of the half-open range [begin, end). Null tells the caller to try the next
// table or to report an unknown word.
const Named* find_name(const Named* begin, const Named* end, const std::string& word) {
  for (const Named* n = begin; n != end; ++n)
    if (word == n->name) return n;
  return nullptr;
}

class Parser {
 public:
  explicit Parser(std::string_view text) : rest_(text) {}

  std::optional<MenuDef> run(std::string* error) {
    MenuDef def;
    bool ok = parse(def);
    if (!ok && error != nullptr) *error = "line " + std::to_string(line_) + ": " + error_;
    if (!ok) return std::nullopt;
    return def;
  }

 private:
  // Keeps only the first message, so a caller that fails again on the way out cannot hide the
  // original cause.
  bool fail(std::string what) {
    if (error_.empty()) error_ = std::move(what);
    return false;
  }

  // The next line with something on it, split into tokens; false at the end
  // of the text or on a lexical error (then error_ is set).
  bool next_line(std::vector<Token>& out) {
    while (!rest_.empty()) {
      size_t nl = rest_.find('\n');
      std::string_view line = rest_.substr(0, nl);
      rest_ = nl == std::string_view::npos ? std::string_view() : rest_.substr(nl + 1);
      // Counts blank and comment lines too, so the number in a message matches the line in the
      // text.
      ++line_;
      out.clear();
      if (!tokenize(line, out)) return false;
      if (!out.empty()) return true;
    }
    return false;
  }

  bool tokenize(std::string_view line, std::vector<Token>& out) {
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
        continue;
      }
      if (c == '#') break;
      Token t;
      if (c == '"') {
        t.quoted = true;
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char q = line[i++];
          if (q == '"') {
            closed = true;
            break;
          }
          if (q == '\\') {
            // A backslash as the last character leaves the loop with closed still false and is
            // reported as an unterminated text.
            if (i >= line.size()) break;
            char e = line[i++];
            if (e == 't')
              t.text += '\t';
            else if (e == '\\' || e == '"')
              t.text += e;
            else
              return fail(std::string("unknown escape \\") + e);
          } else {
            t.text += q;
          }
        }
        if (!closed) return fail("unterminated text");
        // A blank or the end of the line must follow the closing quote, so "Open"101 is refused.
        // The reverse, ITEM"Open", gives two tokens, because a word ends at a quote.
        if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
          return fail("text runs into a word");
      } else {
        // The first character is neither a blank nor a quote here, so the word gets at least one
        // character and the outer loop moves on.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
               line[i] != '"')
          t.text += line[i++];
      }
      out.push_back(std::move(t));
    }
    return true;
  }

  bool number(const Token& t, long lo, long hi, long& out) {
    if (t.quoted || t.text.empty()) return fail("number expected");
    const char* s = t.text.c_str();
    char* end = nullptr;
    // The base is chosen here instead of by strtol, so 010 is ten and not octal. A bare 0x is read
    // as decimal, stops at the x and is refused as a bad number.
    bool hex = t.text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (!hex && !(s[0] == '-' || (s[0] >= '0' && s[0] <= '9'))) return fail("number expected");
    long v = std::strtol(s, &end, hex ? 16 : 10);
    if (end == s || *end != '\0') return fail("bad number '" + t.text + "'");
    // A value too large for long comes back from strtol as LONG_MAX or LONG_MIN. Both lie outside
    // the ranges used in this parser, so overflow ends here as well.
    if (v < lo || v > hi) return fail("number out of range '" + t.text + "'");
    out = v;
    return true;
  }

  bool id(const Token& t, USHORT& out) {
    long v = 0;
    if (!number(t, -32768, 65535, v)) return false;
    // Negative ids wrap: -1 becomes 65535 and -32768 becomes 32768.
    out = static_cast<USHORT>(v);
    return true;
  }

  // Style, attribute and BITMAP words after an item's text and id.
  bool item_options(const std::vector<Token>& tok, size_t from, MenuItemDef& item) {
    for (size_t i = from; i < tok.size(); ++i) {
      const Token& t = tok[i];
      if (t.quoted) return fail("unexpected text");
      if (t.text == "BITMAP") {
        long v = 0;
        if (i + 1 >= tok.size()) return fail("BITMAP needs a resource id");
        if (!number(tok[++i], 1, 65535, v)) return false;
        item.bitmap = static_cast<ULONG>(v);
        // BITMAP n implies the style, so the template need not name it. The test after the loop
        // catches the opposite case, MIS_BITMAP without a resource, whatever the order of the
        // words.
        item.style |= MIS_BITMAP;
      } else if (const Named* s = find_name(std::begin(kStyles), std::end(kStyles), t.text)) {
        item.style |= s->value;
      } else if (const Named* a =
                     find_name(std::begin(kAttributes), std::end(kAttributes), t.text)) {
        item.attr |= a->value;
      } else {
        return fail("unknown word '" + t.text + "'");
      }
    }
    if ((item.style & MIS_BITMAP) != 0 && item.bitmap == 0)
      return fail("MIS_BITMAP needs BITMAP n");
    // An item that names no other kind becomes a text item: ITEM "Open" 101 MIA_CHECKED ends up
    // with the style MIS_TEXT.
    if ((item.style & (MIS_BITMAP | MIS_SEPARATOR | MIS_OWNERDRAW)) == 0) item.style |= MIS_TEXT;
    return true;
  }

  // Items up to and including the END that closes the block.
  bool items(std::vector<MenuItemDef>& out, int depth) {
    std::vector<Token> tok;
    for (;;) {
      // error_ is empty only when the text ran out before END. After a lexical error the same
      // message is passed again, which changes nothing.
      if (!next_line(tok)) return fail(error_.empty() ? "missing END" : error_);
      const Token& kw = tok[0];
      if (kw.quoted) return fail("keyword expected");
      if (kw.text == "END") {
        if (tok.size() != 1) return fail("END takes nothing");
        return true;
      }
      MenuItemDef item;
      if (kw.text == "SEPARATOR") {
        if (tok.size() > 2) return fail("SEPARATOR takes at most an id");
        if (tok.size() == 2 && !id(tok[1], item.id)) return false;
        item.style = MIS_SEPARATOR;
        out.push_back(std::move(item));
        continue;
      }
      bool sub = kw.text == "SUBMENU";
      if (!sub && kw.text != "ITEM") return fail("unknown keyword '" + kw.text + "'");
      if (tok.size() < 3 || !tok[1].quoted) return fail(kw.text + " needs a text and an id");
      item.text = tok[1].text;
      if (!id(tok[2], item.id)) return false;
      if (!item_options(tok, 3, item)) return false;
      if (sub) {
        // depth is 0 for the menu's own items. With a limit of 16, a SUBMENU among items at depth
        // 14 is accepted and one at depth 15 is refused, which also bounds the recursion.
        if (depth + 1 >= kMaxMenuDepth) return fail("submenus nest too deep");
        item.style |= MIS_SUBMENU;
        // The nested call reads on from the same rest_ and takes the lines through the submenu's
        // END, so this loop resumes with the statement after it.
        if (!items(item.submenu, depth + 1)) return false;
      } else if (item.style & MIS_SUBMENU) {
        return fail("MIS_SUBMENU needs a SUBMENU block");
      }
      out.push_back(std::move(item));
    }
  }

  bool parse(MenuDef& def) {
    std::vector<Token> tok;
    if (!next_line(tok)) return fail(error_.empty() ? "empty template" : error_);
    if (tok[0].quoted || tok[0].text != "MENU") return fail("MENU expected");
    for (size_t i = 1; i < tok.size(); ++i) {
      const Token& t = tok[i];
      if (t.quoted) return fail("unexpected text");
      if (t.text == "FONT") {
        if (i + 1 >= tok.size() || !tok[i + 1].quoted) return fail("FONT needs a quoted name");
        def.font = tok[++i].text;
      } else if (const Named* s =
                     find_name(std::begin(kMenuStyles), std::end(kMenuStyles), t.text)) {
        def.style |= s->value;
      } else if (i == 1 && !def.has_id) {
        // Only the first word after MENU can be the id. A misspelt style in that place is
        // therefore reported as "number expected".
        if (!id(t, def.id)) return false;
        def.has_id = true;
      } else {
        return fail("unknown word '" + t.text + "'");
      }
    }
    if (!items(def.items, 0)) return false;
    if (next_line(tok)) return fail("text after the final END");
    // next_line() returns false at the end of the text and on a lexical error alike, so error_
    // decides: trailing comments pass, an unterminated text after the final END does not.
    return error_.empty();
  }

  std::string_view rest_;
  int line_ = 0;
  std::string error_;
};

}  // namespace

std::optional<MenuDef> parse_menu_template(std::string_view text, std::string* error) {
  return Parser(text).run(error);
}

}  // namespace pm::ctl
