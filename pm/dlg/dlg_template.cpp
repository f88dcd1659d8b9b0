// The dialog template parser. One statement a line:
//
//   DIALOG "title" id x y cx cy [FCF_* | WS_* | FS_* | number ...]
//     PRESPARAM PP_FONTNAMESIZE "8.Helv"
//     CONTROL WC_STATIC "~Name:" 101 10 40 60 16 SS_TEXT DT_MNEMONIC WS_VISIBLE
//       PRESPARAM PP_FOREGROUNDCOLOR 0x00009B
//     CONTROL WC_ENTRYFIELD "" 102 80 40 200 16 ES_MARGIN WS_TABSTOP WS_VISIBLE
//       LIMIT 259
//   END
//
// PRESPARAM and LIMIT belong to the CONTROL above them, or to the dialog
// before the first CONTROL. Anything unexpected fails the whole template.
#include "dlg/dlg_template.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "gpi/font.h"
#include "pm/ctl_combo.h"
#include "pm/ctl_entry.h"
#include "pm/ctl_frame.h"
#include "pm/ctl_listbox.h"
#include "pm/ctl_menu.h"
#include "pm/gpi.h"
#include "pm/win.h"

namespace pm::dlg {
namespace {

// The count is tested before a CONTROL line is parsed, so the 1000th control is accepted and the
// 1001st fails the template.
constexpr size_t kMaxControls = 1000;
// Counted in bytes after escapes are resolved, so \n counts once. It applies to quoted texts;
// unquoted words have no length limit of their own.
constexpr size_t kMaxText = 4096;

struct Named {
  const char* name;
  ULONG value;
};

struct ClassName {
  const char* name;
  const char* cls;
};

// An unquoted class word in a CONTROL line must be one of these. Any other class has to be given
// in quotes, which bypasses this table.
const ClassName kClassNames[] = {
    {"WC_FRAME", WC_FRAME},     {"WC_COMBOBOX", WC_COMBOBOX},   {"WC_BUTTON", WC_BUTTON},
    {"WC_MENU", WC_MENU},       {"WC_STATIC", WC_STATIC},       {"WC_ENTRYFIELD", WC_ENTRYFIELD},
    {"WC_LISTBOX", WC_LISTBOX}, {"WC_SCROLLBAR", WC_SCROLLBAR}, {"WC_TITLEBAR", WC_TITLEBAR},
};

// The # operator stringizes x before macro expansion, so the table key is the constant's spelling
// while the second member is its value. This keeps names and values from drifting apart.
#define PM_NAMED(x) \
  { #x, x }

constexpr Named kWindowStyles[] = {
    PM_NAMED(WS_VISIBLE),      PM_NAMED(WS_DISABLED),   PM_NAMED(WS_CLIPCHILDREN),
    PM_NAMED(WS_CLIPSIBLINGS), PM_NAMED(WS_PARENTCLIP), PM_NAMED(WS_SAVEBITS),
    PM_NAMED(WS_SYNCPAINT),    PM_NAMED(WS_MINIMIZED),  PM_NAMED(WS_MAXIMIZED),
    PM_NAMED(WS_GROUP),        PM_NAMED(WS_TABSTOP),
};

// These go to DialogDef::fcf, apart from the style word that takes the WS_ and FS_ flags and all
// plain numbers. A frame flag can therefore be set by name only.
constexpr Named kFrameFlags[] = {
    PM_NAMED(FCF_TITLEBAR),    PM_NAMED(FCF_SYSMENU),     PM_NAMED(FCF_MENU),
    PM_NAMED(FCF_SIZEBORDER),  PM_NAMED(FCF_MINBUTTON),   PM_NAMED(FCF_MAXBUTTON),
    PM_NAMED(FCF_MINMAX),      PM_NAMED(FCF_VERTSCROLL),  PM_NAMED(FCF_HORZSCROLL),
    PM_NAMED(FCF_DLGBORDER),   PM_NAMED(FCF_BORDER),      PM_NAMED(FCF_SHELLPOSITION),
    PM_NAMED(FCF_TASKLIST),    PM_NAMED(FCF_NOBYTEALIGN), PM_NAMED(FCF_NOMOVEWITHOWNER),
    PM_NAMED(FCF_ICON),        PM_NAMED(FCF_ACCELTABLE),  PM_NAMED(FCF_SYSMODAL),
    PM_NAMED(FCF_SCREENALIGN), PM_NAMED(FCF_MOUSEALIGN),  PM_NAMED(FCF_AUTOICON),
    PM_NAMED(FCF_STANDARD),
};

constexpr Named kFrameStyles[] = {
    PM_NAMED(FS_ICON),        PM_NAMED(FS_ACCELTABLE),  PM_NAMED(FS_SHELLPOSITION),
    PM_NAMED(FS_TASKLIST),    PM_NAMED(FS_NOBYTEALIGN), PM_NAMED(FS_NOMOVEWITHOWNER),
    PM_NAMED(FS_SYSMODAL),    PM_NAMED(FS_DLGBORDER),   PM_NAMED(FS_BORDER),
    PM_NAMED(FS_SCREENALIGN), PM_NAMED(FS_MOUSEALIGN),  PM_NAMED(FS_SIZEBORDER),
    PM_NAMED(FS_AUTOICON),
};

// One flat table for all control classes. The parser does not check that a style fits the class it
// is given with, so BS_DEFAULT on a WC_STATIC parses and simply sets its bits.
constexpr Named kControlStyles[] = {
    PM_NAMED(SS_TEXT),
    PM_NAMED(SS_GROUPBOX),
    PM_NAMED(SS_ICON),
    PM_NAMED(SS_BITMAP),
    PM_NAMED(SS_FGNDRECT),
    PM_NAMED(SS_HALFTONERECT),
    PM_NAMED(SS_BKGNDRECT),
    PM_NAMED(SS_FGNDFRAME),
    PM_NAMED(SS_HALFTONEFRAME),
    PM_NAMED(SS_BKGNDFRAME),
    PM_NAMED(SS_SYSICON),
    PM_NAMED(SS_AUTOSIZE),
    PM_NAMED(BS_PUSHBUTTON),
    PM_NAMED(BS_CHECKBOX),
    PM_NAMED(BS_AUTOCHECKBOX),
    PM_NAMED(BS_RADIOBUTTON),
    PM_NAMED(BS_AUTORADIOBUTTON),
    PM_NAMED(BS_3STATE),
    PM_NAMED(BS_AUTO3STATE),
    PM_NAMED(BS_USERBUTTON),
    PM_NAMED(BS_BITMAP),
    PM_NAMED(BS_ICON),
    PM_NAMED(BS_HELP),
    PM_NAMED(BS_SYSCOMMAND),
    PM_NAMED(BS_DEFAULT),
    PM_NAMED(BS_NOPOINTERFOCUS),
    PM_NAMED(BS_NOBORDER),
    PM_NAMED(BS_NOCURSORSELECT),
    PM_NAMED(BS_AUTOSIZE),
    PM_NAMED(ES_LEFT),
    PM_NAMED(ES_CENTER),
    PM_NAMED(ES_RIGHT),
    PM_NAMED(ES_AUTOSCROLL),
    PM_NAMED(ES_MARGIN),
    PM_NAMED(ES_AUTOTAB),
    PM_NAMED(ES_READONLY),
    PM_NAMED(ES_COMMAND),
    PM_NAMED(ES_UNREADABLE),
    PM_NAMED(ES_AUTOSIZE),
    PM_NAMED(LS_MULTIPLESEL),
    PM_NAMED(LS_OWNERDRAW),
    PM_NAMED(LS_NOADJUSTPOS),
    PM_NAMED(LS_HORZSCROLL),
    PM_NAMED(LS_EXTENDEDSEL),
    PM_NAMED(SBS_HORZ),
    PM_NAMED(SBS_VERT),
    PM_NAMED(SBS_THUMBSIZE),
    PM_NAMED(SBS_AUTOTRACK),
    PM_NAMED(CBS_SIMPLE),
    PM_NAMED(CBS_DROPDOWN),
    PM_NAMED(CBS_DROPDOWNLIST),
    PM_NAMED(MS_ACTIONBAR),
    PM_NAMED(MS_TITLEBUTTON),
    PM_NAMED(MS_VERTICALFLIP),
    // Only the DT_ flags a static's style can carry (its high byte of the low word).
    PM_NAMED(DT_LEFT),
    PM_NAMED(DT_TOP),
    PM_NAMED(DT_CENTER),
    PM_NAMED(DT_RIGHT),
    PM_NAMED(DT_VCENTER),
    PM_NAMED(DT_BOTTOM),
    PM_NAMED(DT_HALFTONE),
    PM_NAMED(DT_MNEMONIC),
    PM_NAMED(DT_WORDBREAK),
    PM_NAMED(DT_ERASERECT),
};

// Decides which values a named parameter takes: rgb is a number from 0 to 0xFFFFFF, index is any
// number that fits 32 bits, signed or unsigned, and text is a quoted string.
enum class PPKind { rgb, index, text };

struct NamedParam {
  const char* name;
  ULONG id;
  PPKind kind;
};

#define PM_PP(x, k) \
  { #x, x, PPKind::k }

constexpr NamedParam kPresParams[] = {
    PM_PP(PP_FOREGROUNDCOLOR, rgb),
    PM_PP(PP_FOREGROUNDCOLORINDEX, index),
    PM_PP(PP_BACKGROUNDCOLOR, rgb),
    PM_PP(PP_BACKGROUNDCOLORINDEX, index),
    PM_PP(PP_HILITEFOREGROUNDCOLOR, rgb),
    PM_PP(PP_HILITEFOREGROUNDCOLORINDEX, index),
    PM_PP(PP_HILITEBACKGROUNDCOLOR, rgb),
    PM_PP(PP_HILITEBACKGROUNDCOLORINDEX, index),
    PM_PP(PP_DISABLEDFOREGROUNDCOLOR, rgb),
    PM_PP(PP_DISABLEDFOREGROUNDCOLORINDEX, index),
    PM_PP(PP_DISABLEDBACKGROUNDCOLOR, rgb),
    PM_PP(PP_DISABLEDBACKGROUNDCOLORINDEX, index),
    PM_PP(PP_BORDERCOLOR, rgb),
    PM_PP(PP_BORDERCOLORINDEX, index),
    PM_PP(PP_FONTNAMESIZE, text),
    PM_PP(PP_ACTIVECOLOR, rgb),
    PM_PP(PP_ACTIVECOLORINDEX, index),
    PM_PP(PP_INACTIVECOLOR, rgb),
    PM_PP(PP_INACTIVECOLORINDEX, index),
    PM_PP(PP_ACTIVETEXTFGNDCOLOR, rgb),
    PM_PP(PP_ACTIVETEXTFGNDCOLORINDEX, index),
    PM_PP(PP_ACTIVETEXTBGNDCOLOR, rgb),
    PM_PP(PP_ACTIVETEXTBGNDCOLORINDEX, index),
    PM_PP(PP_INACTIVETEXTFGNDCOLOR, rgb),
    PM_PP(PP_INACTIVETEXTFGNDCOLORINDEX, index),
    PM_PP(PP_INACTIVETEXTBGNDCOLOR, rgb),
    PM_PP(PP_INACTIVETEXTBGNDCOLORINDEX, index),
    PM_PP(PP_MENUFOREGROUNDCOLOR, rgb),
    PM_PP(PP_MENUFOREGROUNDCOLORINDEX, index),
    PM_PP(PP_MENUBACKGROUNDCOLOR, rgb),
    PM_PP(PP_MENUBACKGROUNDCOLORINDEX, index),
    PM_PP(PP_MENUHILITEFGNDCOLOR, rgb),
    PM_PP(PP_MENUHILITEFGNDCOLORINDEX, index),
    PM_PP(PP_MENUHILITEBGNDCOLOR, rgb),
    PM_PP(PP_MENUHILITEBGNDCOLORINDEX, index),
    PM_PP(PP_MENUDISABLEDFGNDCOLOR, rgb),
    PM_PP(PP_MENUDISABLEDFGNDCOLORINDEX, index),
    PM_PP(PP_MENUDISABLEDBGNDCOLOR, rgb),
    PM_PP(PP_MENUDISABLEDBGNDCOLORINDEX, index),
};

#undef PM_NAMED
#undef PM_PP

// Linear, case-sensitive search for the whole word; the first match wins. The result points into
// the table itself, so with the static tables here it stays valid after the call.
template <typename T, size_t N>
const T* lookup(const T (&table)[N], std::string_view word) {
  for (const T& n : table)
    if (word == n.name) return &n;
  return nullptr;
}

// Looks at the first character only, to choose between "unknown flag" and number parsing. A word
// such as 12ab or -x passes here and is then refused by number(), which gives the more fitting
// message. The cast matters because std::isdigit is undefined for negative char values.
bool starts_number(const std::string& word) {
  return !word.empty() && (word[0] == '-' || std::isdigit(static_cast<unsigned char>(word[0])));
}

// The flag keeps "CONTROL" in quotes apart from the bare keyword, and lets an empty quoted text
// exist as a token; a bare word always has at least one character.
struct Token {
  std::string text;
  bool quoted = false;
};

// A single-use, line-by-line parser: next_line() cuts the tokens, parse() picks the statement, and
// the *_line() methods fill the definition. They all return false on failure after storing a
// message through fail(), and the first failure stops the parse. The text is only viewed, not
// copied, so it must outlive run().
class Parser {
 public:
  explicit Parser(std::string_view text) : rest_(text) {}

  // A half-filled definition is dropped on failure, so the caller gets a complete one or none.
  // error may be null and is left untouched on success.
  std::optional<DialogDef> run(std::string* error) {
    DialogDef def;
    if (parse(def)) return def;
    if (error != nullptr) *error = "line " + std::to_string(line_) + ": " + error_;
    return std::nullopt;
  }

 private:
  // Returns false so that callers can write "return fail(...)". The message must not be empty,
  // because parse() tells a bad line from the end of the text by whether error_ is set.
  bool fail(std::string why) {
    error_ = std::move(why);
    return false;
  }

  // Splits the next line into tokens; false at the end of the text or on
  // an error (error_ set then).
  bool next_line(std::vector<Token>& out) {
    out.clear();
    if (rest_.empty()) return false;
    size_t eol = rest_.find('\n');
    std::string_view line = rest_.substr(0, eol);
    // With no newline left, the rest becomes empty and the last line is still parsed. A newline at
    // the very end does not produce an extra empty line.
    rest_ = eol == std::string_view::npos ? std::string_view() : rest_.substr(eol + 1);
    ++line_;
    // Accepts CRLF line ends; otherwise the carriage return would fail as an unexpected character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t i = 0;
    while (i < line.size()) {
      char c = line[i];
      if (c == ' ' || c == '\t') {
        ++i;
      } else if (c == '#') {
        break;
      } else if (c == '"') {
        Token t{"", true};
        ++i;
        bool closed = false;
        while (i < line.size()) {
          char d = line[i++];
          if (d == '"') {
            closed = true;
            break;
          }
          if (d == '\0') return fail("a zero byte in a text");
          if (d == '\\') {
            // A backslash as the last character of the line has nothing to escape; leaving the
            // loop with closed still false reports it as an unterminated text. Texts cannot run
            // over a line end.
            if (i >= line.size()) break;
            char e = line[i++];
            switch (e) {
              case '\\':
              case '"':
                t.text += e;
                break;
              case 'n':
                t.text += '\n';
                break;
              case 't':
                t.text += '\t';
                break;
              default:
                return fail(std::string("unknown escape \\") + e);
            }
            continue;
          }
          t.text += d;
        }
        if (!closed) return fail("unterminated text");
        if (t.text.size() > kMaxText) return fail("text too long");
        out.push_back(std::move(t));
      } else {
        Token t;
        // A quote or # ends a word without needing a space, so WC_STATIC"~Name:" gives two tokens.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"' &&
               line[i] != '#') {
          char d = line[i++];
          // Bare words are limited to ASCII letters, digits, underscore and minus. Thus flags are
          // separated by blanks, and a | between them is an error. Quoted texts keep other bytes
          // as they are.
          bool ok = (d >= 'A' && d <= 'Z') || (d >= 'a' && d <= 'z') || (d >= '0' && d <= '9') ||
                    d == '_' || d == '-';
          if (!ok) return fail("unexpected character");
          t.text += d;
        }
        out.push_back(std::move(t));
      }
    }
    // A blank or comment-only line also returns true, with out empty; the caller has to skip it.
    return true;
  }

  // Decimal or 0x hexadecimal, optionally negative, in [lo, hi].
  bool number(const Token& t, int64_t lo, int64_t hi, int64_t& out, const char* what) {
    if (t.quoted) return fail(std::string(what) + " must be a number");
    std::string_view s = t.text;
    bool neg = !s.empty() && s[0] == '-';
    if (neg) s.remove_prefix(1);
    int base = 10;
    // A bare 0x is too short for this test, stays decimal and then fails on the x.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
      base = 16;
      s.remove_prefix(2);
    }
    // Ten digits at most, leading zeros included, keep the sum below within int64_t: even ten
    // hexadecimal digits stay under 2^40. The range test can therefore come after the loop without
    // an overflow.
    if (s.empty() || s.size() > 10) return fail(std::string(what) + " is no number: " + t.text);
    int64_t v = 0;
    for (char c : s) {
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : 99;
      // The same test rejects characters that are no digits (99) and letters in a decimal number:
      // the a in 1a has the value 10, which is not below base 10. For 0x9B the sum is 9 * 16 + 11
      // = 155.
      if (d >= base) return fail(std::string(what) + " is no number: " + t.text);
      v = v * base + d;
    }
    if (neg) v = -v;
    if (v < lo || v > hi) return fail(std::string(what) + " out of range: " + t.text);
    out = v;
    return true;
  }

  bool quoted(const Token& t, std::string& out, const char* what) {
    if (!t.quoted) return fail(std::string(what) + " must be a quoted text");
    out = t.text;
    return true;
  }

  // id x y cx cy from tokens[at..at+4].
  bool geometry(const std::vector<Token>& t, size_t at, ULONG& id, LONG& x, LONG& y, LONG& cx,
                LONG& cy) {
    int64_t v[5];
    if (!number(t[at], 0, 0xFFFF, v[0], "the id") || !number(t[at + 1], -32768, 32767, v[1], "x") ||
        !number(t[at + 2], -32768, 32767, v[2], "y") || !number(t[at + 3], 0, 32767, v[3], "cx") ||
        !number(t[at + 4], 0, 32767, v[4], "cy"))
      return false;
    id = static_cast<ULONG>(v[0]);
    x = static_cast<LONG>(v[1]);
    y = static_cast<LONG>(v[2]);
    cx = static_cast<LONG>(v[3]);
    cy = static_cast<LONG>(v[4]);
    return true;
  }

  // The bits are ORed in, so a number can add to the named styles but not clear any. The range
  // admits both spellings of a 32-bit word: -2147483648 and 0x80000000 give the same low 32 bits.
  bool style_number(const Token& t, ULONG& style) {
    int64_t v = 0;
    if (!number(t, -2147483648LL, 0xFFFFFFFFLL, v, "a style")) return false;
    style |= static_cast<ULONG>(v);
    return true;
  }

  bool dialog_line(const std::vector<Token>& t, DialogDef& def) {
    if (t.size() < 7) return fail("DIALOG needs \"title\" id x y cx cy");
    if (!quoted(t[1], def.title, "the title") ||
        !geometry(t, 2, def.id, def.x, def.y, def.cx, def.cy))
      return false;
    // Tokens 0 to 6 are the keyword, title, id and geometry; flags follow in any order, and
    // repeating one changes nothing.
    for (size_t i = 7; i < t.size(); ++i) {
      if (t[i].quoted) return fail("unexpected text after the size");
      if (const Named* n = lookup(kFrameFlags, t[i].text)) {
        def.fcf |= n->value;
      } else if (const Named* n = lookup(kWindowStyles, t[i].text)) {
        def.style |= n->value;
      } else if (const Named* n = lookup(kFrameStyles, t[i].text)) {
        def.style |= n->value;
      } else if (starts_number(t[i].text)) {
        if (!style_number(t[i], def.style)) return false;
      } else {
        return fail("unknown dialog flag " + t[i].text);
      }
    }
    return true;
  }

  bool control_line(const std::vector<Token>& t, ControlDef& c) {
    if (t.size() < 8) return fail("CONTROL needs class \"text\" id x y cx cy");
    // A quoted class is taken as it stands, without checking that such a class exists.
    if (t[1].quoted) {
      if (t[1].text.empty()) return fail("an empty class name");
      c.cls = t[1].text;
    } else if (const ClassName* n = lookup(kClassNames, t[1].text)) {
      c.cls = n->cls;
    } else {
      return fail("unknown class " + t[1].text);
    }
    if (!quoted(t[2], c.text, "the control text") || !geometry(t, 3, c.id, c.x, c.y, c.cx, c.cy))
      return false;
    for (size_t i = 8; i < t.size(); ++i) {
      if (t[i].quoted) return fail("unexpected text after the size");
      if (const Named* n = lookup(kWindowStyles, t[i].text)) {
        c.style |= n->value;
      } else if (const Named* n = lookup(kControlStyles, t[i].text)) {
        c.style |= n->value;
      } else if (starts_number(t[i].text)) {
        if (!style_number(t[i], c.style)) return false;
      } else {
        return fail("unknown style " + t[i].text);
      }
    }
    return true;
  }

  bool presparam_line(const std::vector<Token>& t, std::vector<PresParamDef>& into) {
    if (t.size() != 3) return fail("PRESPARAM needs a name and a value");
    PresParamDef p;
    PPKind kind = PPKind::index;
    bool any = false;  // a numeric id takes a text or a number
    // A quoted name does not count as a match even when it is in the table; it falls through to
    // number(), which refuses quoted tokens.
    if (const NamedParam* n = lookup(kPresParams, t[1].text); n != nullptr && !t[1].quoted) {
      p.id = n->id;
      kind = n->kind;
    } else {
      int64_t id = 0;
      if (!number(t[1], 1, 0xFFFFFFFFLL, id, "a presentation parameter")) return false;
      p.id = static_cast<ULONG>(id);
      any = true;
    }
    // Compares ids rather than spellings, so a parameter given once by name and once by its number
    // is also caught. into holds just the current owner's parameters, so the dialog and each
    // control may set the same one.
    for (const PresParamDef& q : into)
      if (q.id == p.id) return fail("presentation parameter " + t[1].text + " given twice");
    const Token& v = t[2];
    if (v.quoted && (kind == PPKind::text || any)) {
      if (v.text.empty()) return fail("an empty presentation parameter text");
      // Tests the id, so a font given under its numeric id is checked too.
      if (p.id == PP_FONTNAMESIZE && !gpi::parse_font_name(v.text))
        return fail("no font name: " + v.text);
      p.value.assign(v.text.begin(), v.text.end());
      // The terminating zero is part of the stored value: "8.Helv" becomes 7 bytes.
      p.value.push_back(0);
    } else if (!v.quoted && kind != PPKind::text) {
      int64_t n = 0;
      // A numeric id keeps the initial kind, index, and so gets the full 32-bit range.
      int64_t lo = kind == PPKind::rgb ? 0 : -2147483648LL;
      int64_t hi = kind == PPKind::rgb ? 0xFFFFFF : 0xFFFFFFFFLL;
      if (!number(v, lo, hi, n, "the value")) return false;
      auto u = static_cast<ULONG>(n);
      // Stored as the raw bytes of a ULONG in the machine's own byte order, the form
      // presparam_block() copies on unchanged.
      p.value.resize(sizeof u);
      std::memcpy(p.value.data(), &u, sizeof u);
    } else {
      // Reached by named parameters only, since a numeric id takes either form of value above.
      // That is why t[1] can be shown as the name.
      return fail(std::string("the value of ") + t[1].text +
                  (kind == PPKind::text ? " must be a quoted text" : " must be a number"));
    }
    into.push_back(std::move(p));
    return true;
  }

  bool parse(DialogDef& def) {
    std::vector<Token> t;
    bool have_dialog = false;
    bool ended = false;
    // Null until the first CONTROL, which is how a PRESPARAM before it reaches the dialog. It
    // points into def.controls, where push_back may move the elements, so it has to be set again
    // after each push.
    ControlDef* current = nullptr;
    while (next_line(t)) {
      if (t.empty()) continue;
      // Comes after the test for empty lines, so blank lines and comments may still follow END.
      if (ended) return fail("text after END");
      if (t[0].quoted) return fail("a statement must start with a keyword");
      const std::string& kw = t[0].text;
      if (!have_dialog) {
        if (kw != "DIALOG") return fail("the template must start with DIALOG");
        if (!dialog_line(t, def)) return false;
        have_dialog = true;
      } else if (kw == "CONTROL") {
        if (def.controls.size() >= kMaxControls) return fail("too many controls");
        ControlDef c;
        if (!control_line(t, c)) return false;
        def.controls.push_back(std::move(c));
        current = &def.controls.back();
      } else if (kw == "PRESPARAM") {
        if (!presparam_line(t, current != nullptr ? current->presparams : def.presparams))
          return false;
      } else if (kw == "LIMIT") {
        // Compares the class value, not the word in the template. A LIMIT before the first CONTROL
        // fails here as well, as there is no control to carry it.
        if (current == nullptr || current->cls != WC_ENTRYFIELD)
          return fail("LIMIT belongs to an entry field");
        if (current->limit) return fail("LIMIT given twice");
        if (t.size() != 2) return fail("LIMIT needs one number");
        int64_t n = 0;
        if (!number(t[1], 0, 32767, n, "the limit")) return false;
        current->limit = static_cast<USHORT>(n);
      } else if (kw == "END") {
        if (t.size() != 1) return fail("END takes nothing");
        ended = true;
      } else if (kw == "DIALOG") {
        return fail("one DIALOG a template");
      } else {
        return fail("unknown statement " + kw);
      }
    }
    // next_line() returns false both at the end of the text and on a bad line. This has to come
    // before the two checks below, whose own messages would otherwise replace the real cause.
    if (!error_.empty()) return false;
    if (!have_dialog) return fail("no DIALOG");
    if (!ended) return fail("missing END");
    return true;
  }

  std::string_view rest_;
  int line_ = 0;
  std::string error_;
};

}  // namespace

std::optional<DialogDef> parse_dialog(std::string_view text, std::string* error) {
  // Searches the whole template up front, so a zero byte fails it even inside a comment. This
  // error carries no line number.
  if (text.find('\0') != std::string_view::npos) {
    if (error != nullptr) *error = "a zero byte in the template";
    return std::nullopt;
  }
  return Parser(text).run(error);
}

// Packs the parameters into one PRESPARAMS block: a leading byte count, then for each parameter
// its id, its value size and the value bytes. With four-byte ULONGs, a single "8.Helv" gives 4 + 8
// + 7 = 19 bytes. No parameters give an empty vector, not a block with a zero count.
std::vector<BYTE> presparam_block(const std::vector<PresParamDef>& params) {
  if (params.empty()) return {};
  constexpr size_t kHeader = offsetof(PARAM, ab);
  std::vector<BYTE> out(offsetof(PRESPARAMS, aparam));
  for (const PresParamDef& p : params) {
    // An offset rather than a pointer, because the resize may move the buffer.
    size_t at = out.size();
    out.resize(at + kHeader + p.value.size());
    auto cb = static_cast<ULONG>(p.value.size());
    // Entries follow each other without padding, so after a 7-byte value the next one starts
    // unaligned. The fields are therefore copied with memcpy and not written through a PARAM
    // pointer.
    std::memcpy(out.data() + at, &p.id, sizeof p.id);
    std::memcpy(out.data() + at + sizeof p.id, &cb, sizeof cb);
    if (!p.value.empty()) std::memcpy(out.data() + at + kHeader, p.value.data(), p.value.size());
  }
  // Can be filled in only now that the total is known. The count leaves out its own field: 15 for
  // the 19-byte block above.
  auto cb = static_cast<ULONG>(out.size() - offsetof(PRESPARAMS, aparam));
  std::memcpy(out.data(), &cb, sizeof cb);
  return out;
}

}  // namespace pm::dlg
