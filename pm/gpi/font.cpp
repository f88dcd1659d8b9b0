// Font names, the fontconfig families that stand in for the classic faces,
// the process-wide font cache, font metrics and the font queries.
#include "gpi/font.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pango.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <tuple>

#include "gpi/ps.h"
#include "gpi/text.h"

namespace pm::gpi {
namespace {

// Turns names such as "10.Helv Bold" into shared Font objects that carry a Pango description and
// metrics measured from the matched face. font_by_name() parses the name, picks an installed
// family, has fontconfig match size, weight and slant, and caches the result for the life of the
// process. The helpers defined here whose names end in _locked expect the caller to hold
// font_lock(). That lock and gpi_lock() are taken one after the other in these functions, never
// nested.
constexpr double kDpi = 96.0;

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values, which a plain char holding a UTF-8 byte can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lower(a) == lower(b);
}

// The result is a view into the caller's text and lives no longer than that text.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Order is preference: the first installed family wins. This list also serves as the fallback for
// faces that aren't aliases.
const std::vector<std::string> kSans = {"Nimbus Sans", "Liberation Sans", "Helvetica",
                                        "DejaVu Sans"};
const std::vector<std::string> kSerif = {"Nimbus Roman", "Liberation Serif", "Times",
                                         "DejaVu Serif"};
const std::vector<std::string> kMono = {"Nimbus Mono PS", "Liberation Mono", "Courier",
                                        "DejaVu Sans Mono"};

// The classic face names and the families they stand for.
const std::vector<std::string>* alias_families(std::string_view face) {
  // The names must be written in lower case here, since only the face being looked up is lowered
  // before the comparison.
  static const std::pair<const char*, const std::vector<std::string>*> kAliases[] = {
      {"helv", &kSans},     {"helvetica", &kSans},        {"system proportional", &kSans},
      {"tms rmn", &kSerif}, {"times new roman", &kSerif}, {"times", &kSerif},
      {"courier", &kMono},  {"courier new", &kMono},      {"system monospaced", &kMono},
  };
  std::string key = lower(face);
  for (const auto& [name, list] : kAliases)
    if (key == name) return list;
  // Null tells the callers that the name isn't an alias and should be taken literally.
  return nullptr;
}

// Everything fontconfig is asked goes through this lock; so does the cache.
std::mutex& font_lock() {
  static std::mutex m;
  return m;
}

void ensure_fc_locked() {
  // A plain flag is enough because font_lock() is held.
  static bool done = false;
  if (!done) {
    FcInit();
    done = true;
  }
}

// Installed faces of one family (case-insensitive), one pattern per face.
FcFontSet* list_family_locked(const std::string* family) {
  // With no family the pattern stays empty and matches every installed face.
  FcPattern* pat = FcPatternCreate();
  if (family != nullptr)
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family->c_str()));
  // The listed patterns carry only the properties named here, so a property read from them later
  // has to be in this list. The caller destroys the returned set.
  FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_FILE, FC_INDEX, FC_WEIGHT,
                                     FC_SLANT, FC_SPACING, nullptr);
  FcFontSet* set = FcFontList(nullptr, pat, os);
  FcObjectSetDestroy(os);
  FcPatternDestroy(pat);
  return set;
}

bool family_installed_locked(const std::string& family) {
  FcFontSet* set = list_family_locked(&family);
  bool any = set != nullptr && set->nfont > 0;
  if (set != nullptr) FcFontSetDestroy(set);
  return any;
}

// The installed family a face name is drawn with; empty when nothing fits.
std::string resolve_family_locked(std::string_view face) {
  // Failures are remembered too, as empty strings, so a family installed later isn't noticed for a
  // name already looked up.
  static std::map<std::string, std::string> cache;
  std::string key = lower(face);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  std::vector<std::string> candidates = candidate_families(face);
  // The candidates are tried in order, so an unknown face falls through to the sans families. An
  // empty result makes match_locked() ask for the generic "sans-serif".
  auto it = std::find_if(candidates.begin(), candidates.end(), family_installed_locked);
  std::string found = it != candidates.end() ? *it : std::string();
  cache.emplace(key, found);
  return found;
}

std::string pattern_string(FcPattern* p, const char* object) {
  FcChar8* s = nullptr;
  if (FcPatternGetString(p, object, 0, &s) != FcResultMatch || s == nullptr) return {};
  // Fontconfig keeps ownership of the string, so it is copied before the pattern can go away.
  return reinterpret_cast<const char*>(s);
}

int pattern_int(FcPattern* p, const char* object, int fallback) {
  int v = 0;
  return FcPatternGetInteger(p, object, 0, &v) == FcResultMatch ? v : fallback;
}

// "Nimbus Sans Bold": the full name that reads as family and style.
std::string face_name(FcPattern* p, const std::string& family) {
  FcChar8* s = nullptr;
  // A face can have several full names, for instance one per language; the first that starts with
  // the family is taken.
  for (int i = 0; FcPatternGetString(p, FC_FULLNAME, i, &s) == FcResultMatch; ++i) {
    std::string name = reinterpret_cast<const char*>(s);
    if (name.compare(0, family.size(), family) == 0) return name;
  }
  // With no such name one is put together: style "Bold" gives "Nimbus Sans Bold", while "Regular"
  // adds nothing.
  std::string style = pattern_string(p, FC_STYLE);
  if (style.empty() || iequal(style, "regular") || iequal(style, "book") || iequal(style, "roman"))
    return family;
  return family + " " + style;
}

void copy_name(CHAR (&dst)[FACESIZE], const std::string& src) {
  // One byte is kept back for the terminator; longer names are cut.
  size_t n = std::min<size_t>(src.size(), FACESIZE - 1);
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// The cairo face of a fully matched pattern. Sizes are left out of the key,
// so every size of a face shares one.
cairo_font_face_t* face_for_locked(FcPattern* matched) {
  static std::map<std::string, cairo_font_face_t*> faces;
  // The sizes are removed from a duplicate because the caller still uses its own pattern.
  FcPattern* sizeless = FcPatternDuplicate(matched);
  for (const char* object : {FC_SIZE, FC_PIXEL_SIZE, FC_DPI, FC_SCALE})
    FcPatternDel(sizeless, object);
  FcChar8* text = FcNameUnparse(sizeless);
  std::string key = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  // FcNameUnparse returns malloc'd text that the caller must free.
  std::free(text);
  cairo_font_face_t* face = nullptr;
  if (auto it = faces.find(key); it != faces.end()) {
    face = it->second;
  } else {
    // Kept for the life of the process, as the scaled fonts made from it are.
    face = cairo_ft_font_face_create_for_pattern(sizeless);
    // The map holds the reference, so callers must not destroy the face they get.
    faces.emplace(key, face);
  }
  FcPatternDestroy(sizeless);
  return face;
}

// Ink and advance of one ASCII character in a scaled font; zeros when the
// face has no glyph for it.
cairo_text_extents_t char_extents(cairo_scaled_font_t* scaled, char c) {
  // Cairo allocates the glyph array since glyphs starts null, and it is freed on every path.
  // Unless exactly one glyph comes back the zeros stand.
  cairo_text_extents_t ink{};
  const char utf8[2] = {c, 0};
  cairo_glyph_t* glyphs = nullptr;
  int count = 0;
  if (cairo_scaled_font_text_to_glyphs(scaled, 0, 0, utf8, 1, &glyphs, &count, nullptr, nullptr,
                                       nullptr) == CAIRO_STATUS_SUCCESS &&
      count == 1)
    cairo_scaled_font_glyph_extents(scaled, glyphs, 1, &ink);
  cairo_glyph_free(glyphs);
  return ink;
}

// Reads matched but doesn't take it over; the caller still destroys it.
std::unique_ptr<Font> make_font_locked(FcPattern* matched, const FontName& name) {
  // Each Font made gets its own number from 1 up, including the short-lived ones of GpiQueryFonts.
  static unsigned long serials = 0;
  auto font = std::make_unique<Font>();
  font->serial = ++serials;
  font->name = name;
  font->family = pattern_string(matched, FC_FAMILY);
  font->full_name = face_name(matched, font->family);
  // FC_MONO and the character-cell spacing above it count as fixed; dual-width faces rank below
  // and count as proportional.
  font->monospace = pattern_int(matched, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO;
  // Tenths of a point to pixels at 96 dpi: 80 gives 8 * 96 / 72 = 10.67.
  font->pixel_size = name.decipoints / 10.0 * kDpi / 72.0;

  font->desc = pango_font_description_new();
  pango_font_description_set_family(font->desc, font->family.c_str());
  pango_font_description_set_weight(font->desc, pattern_int(matched, FC_WEIGHT, 0) >= FC_WEIGHT_BOLD
                                                    ? PANGO_WEIGHT_BOLD
                                                    : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(font->desc, pattern_int(matched, FC_SLANT, 0) != FC_SLANT_ROMAN
                                                   ? PANGO_STYLE_ITALIC
                                                   : PANGO_STYLE_NORMAL);
  // An absolute size is in device units, so Pango doesn't apply a resolution a second time.
  pango_font_description_set_absolute_size(font->desc, font->pixel_size * PANGO_SCALE);

  // The metrics come from the matched face itself, hinted as Pango draws it.
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, font->pixel_size, font->pixel_size);
  cairo_matrix_init_identity(&ctm);
  cairo_font_options_t* opts = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_ON);
  cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
  cairo_scaled_font_t* scaled =
      cairo_scaled_font_create(face_for_locked(matched), &size, &ctm, opts);
  cairo_font_options_destroy(opts);

  cairo_font_extents_t fe;
  cairo_scaled_font_extents(scaled, &fe);
  // The small subtraction keeps rounding noise from adding a pel: 9.0000001 stays 9, while 9.2
  // still becomes 10.
  font->ascent = static_cast<int>(std::ceil(fe.ascent - 1e-6));
  font->descent = static_cast<int>(std::ceil(fe.descent - 1e-6));
  font->external_leading =
      std::max(0, static_cast<int>(std::lround(fe.height - fe.ascent - fe.descent)));
  auto ink = [scaled](char c) { return char_extents(scaled, c); };

  FONTMETRICS& m = font->metrics;
  copy_name(m.szFamilyname, font->family);
  copy_name(m.szFacename, font->full_name);
  m.lEmHeight = static_cast<LONG>(std::lround(font->pixel_size));
  // Bearings are negative above the baseline, so the sign is turned to get a height.
  m.lXHeight = static_cast<LONG>(std::lround(-ink('x').y_bearing));
  m.lMaxAscender = font->ascent;
  m.lMaxDescender = font->descent;
  m.lLowerCaseAscent = static_cast<LONG>(std::ceil(-ink('d').y_bearing));
  cairo_text_extents_t p = ink('p');
  // The ink's bottom edge relative to the baseline: a bearing of -6 with a height of 8 gives a
  // descent of 2.
  m.lLowerCaseDescent = static_cast<LONG>(std::ceil(p.height + p.y_bearing));
  m.lMaxBaselineExt = font->ascent + font->descent;
  // The part of the line height beyond the em: 13 pels with an em of 11 gives 2.
  m.lInternalLeading = std::max<LONG>(0, m.lMaxBaselineExt - m.lEmHeight);
  m.lExternalLeading = font->external_leading;
  double sum = 0;
  for (char c = 'a'; c <= 'z'; ++c) sum += ink(c).x_advance;
  // A plain mean over a to z, not weighted by how often letters occur.
  m.lAveCharWidth = static_cast<LONG>(std::lround(sum / 26));
  m.lMaxCharInc = static_cast<LONG>(std::ceil(fe.max_x_advance));
  m.lEmInc = static_cast<LONG>(std::lround(ink('M').x_advance));
  m.sXDeviceRes = static_cast<SHORT>(kDpi);
  m.sYDeviceRes = static_cast<SHORT>(kDpi);
  // This field counts tenths of a point, so an 8 point font stores 80.
  m.sNominalPointSize = static_cast<SHORT>(name.decipoints);
  m.fsType = FM_TYPE_OUTLINE | (font->monospace ? FM_TYPE_FIXED : 0);
  // Weight and slant come from the matched pattern, not from the name that was asked for.
  m.fsSelection = static_cast<USHORT>(
      (pattern_int(matched, FC_WEIGHT, 0) >= FC_WEIGHT_BOLD ? FM_SEL_BOLD : 0) |
      (pattern_int(matched, FC_SLANT, 0) != FC_SLANT_ROMAN ? FM_SEL_ITALIC : 0));
  // The ink lambda uses this scaled font, so it has to outlive the last measurement above.
  cairo_scaled_font_destroy(scaled);
  return font;
}

// A request for a size, with the configuration's rendering settings.
FcPattern* request_locked(const FontName& name) {
  FcPattern* pat = FcPatternCreate();
  // The same conversion as pixel_size in make_font_locked(); the two must agree, or the match is
  // made for another size than the one drawn.
  FcPatternAddDouble(pat, FC_PIXEL_SIZE, name.decipoints / 10.0 * kDpi / 72.0);
  FcPatternAddInteger(pat, FC_WEIGHT, name.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat, FC_SLANT, name.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  return pat;
}

// The best installed face of a family for the wanted weight and slant.
FcPattern* match_locked(const std::string& family, const FontName& name) {
  FcPattern* pat = request_locked(name);
  if (!family.empty())
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  else
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  // Both substitutions must run before FcFontMatch, which expects the configuration's rules and
  // the defaults to be filled in already. The matched pattern belongs to the caller.
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult result = FcResultNoMatch;
  FcPattern* matched = FcFontMatch(nullptr, pat, &result);
  FcPatternDestroy(pat);
  return matched;
}

}  // namespace

Font::~Font() {
  if (desc != nullptr) pango_font_description_free(desc);
}

double Font::width(std::string_view text) const {
  return text_width(text, *this, false);
}

// Reads "points.face attributes": "10.Helv Bold Italic" gives 100 decipoints, face "Helv" and both
// flags set.
std::optional<FontName> parse_font_name(std::string_view text) {
  text = trim(text);
  size_t dot = text.find('.');
  // At most three digits may precede the dot, so the sum below can't exceed 999.
  if (dot == std::string_view::npos || dot == 0 || dot > 3) return std::nullopt;
  int points = 0;
  for (char c : text.substr(0, dot)) {
    if (c < '0' || c > '9') return std::nullopt;
    points = points * 10 + (c - '0');
  }
  if (points <= 0) return std::nullopt;
  FontName name;
  name.decipoints = points * 10;
  std::string_view face = trim(text.substr(dot + 1));
  // Attributes follow the face, after a space or a dot.
  for (;;) {
    // Words are taken off the end until one isn't an attribute, so "Times New Roman" stays whole.
    // A lone "Bold" has no separator and is kept as the face.
    size_t sep = face.find_last_of(" .");
    if (sep == std::string_view::npos) break;
    std::string_view word = face.substr(sep + 1);
    if (iequal(word, "bold")) {
      name.bold = true;
    } else if (iequal(word, "italic")) {
      name.italic = true;
    } else {
      break;
    }
    face = trim(face.substr(0, sep));
  }
  // "10..Bold" ends up here: the attribute is taken off and nothing is left for a face.
  if (face.empty()) return std::nullopt;
  name.face = std::string(face);
  return name;
}

std::vector<std::string> candidate_families(std::string_view face) {
  if (const auto* list = alias_families(face)) return *list;
  // The face's own name goes first, so an installed family is preferred to the sans fallback.
  std::vector<std::string> out{std::string(face)};
  out.insert(out.end(), kSans.begin(), kSans.end());
  return out;
}

FontRef font_by_name(std::string_view name_size) {
  std::optional<FontName> name = parse_font_name(name_size);
  if (!name) return nullptr;
  std::lock_guard lk(font_lock());
  static std::map<std::tuple<std::string, int, bool, bool>, FontRef> cache;
  // The face is lowered in the key, so "8.Helv" and "8.HELV" share one Font.
  auto key = std::make_tuple(lower(name->face), name->decipoints, name->bold, name->italic);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  ensure_fc_locked();
  FcPattern* matched = match_locked(resolve_family_locked(name->face), *name);
  // A failed match isn't cached, so the next call tries again.
  if (matched == nullptr) return nullptr;
  FontRef font = make_font_locked(matched, *name);
  FcPatternDestroy(matched);
  cache.emplace(key, font);
  return font;
}

// Looked up once, on first use, and the result is kept even when it is null. font_by_name() takes
// font_lock(), which isn't recursive, so this must not be called with that lock held.
FontRef default_font() {
  static const FontRef font = font_by_name("8.Helv");
  return font;
}

bool set_font(HPS hps, const char* font_name_size) {
  if (font_name_size == nullptr) return false;
  // The font is found before the PS is locked, so a slow first match doesn't hold up drawing. On
  // failure the PS keeps the font it had.
  FontRef font = font_by_name(font_name_size);
  if (font == nullptr) return false;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr) return false;
  ps->font = std::move(font);
  return true;
}

}  // namespace pm::gpi

using namespace pm::gpi;

// On entry *pcFonts is the room in the array, on return the number of records reported; the result
// is how many faces didn't fit. With 12 faces, room for 5 returns 7, and room for 0 returns 12 as
// a plain count.
LONG GpiQueryFonts(HPS hps, ULONG flOptions, PCSZ pszFacename, PLONG pcFonts, LONG lMetricsLength,
                   PFONTMETRICS afmMetrics) {
  if (pcFonts == nullptr || *pcFonts < 0) return GPI_ALTERROR;
  {
    // The PS only has to exist, and the inner block releases gpi_lock() before font_lock() is
    // taken.
    std::lock_guard lk(gpi_lock());
    if (find_ps_locked(hps) == nullptr) return GPI_ALTERROR;
  }
  LONG wanted = *pcFonts;
  if (wanted > 0 && (afmMetrics == nullptr || lMetricsLength <= 0)) return GPI_ALTERROR;
  // Every installed face is public; there are no private ones.
  if ((flOptions & QF_PUBLIC) == 0) {
    *pcFonts = 0;
    return 0;
  }

  std::lock_guard lk(font_lock());
  ensure_fc_locked();
  std::string family;
  if (pszFacename != nullptr) {
    // An alias counts the family drawn for it; any other name only itself.
    family = alias_families(pszFacename) != nullptr ? resolve_family_locked(pszFacename)
                                                    : std::string(pszFacename);
    // Reached when an alias has no installed family to stand for it, or when the name given is
    // empty.
    if (family.empty()) {
      *pcFonts = 0;
      return 0;
    }
  }
  FcFontSet* set = list_family_locked(pszFacename != nullptr ? &family : nullptr);
  if (set == nullptr) return GPI_ALTERROR;
  // The same face often comes in several formats; count it once.
  std::vector<FcPattern*> faces;
  std::vector<std::string> seen;
  for (int i = 0; i < set->nfont; ++i) {
    std::string key = lower(pattern_string(set->fonts[i], FC_FAMILY) + "/" +
                            pattern_string(set->fonts[i], FC_STYLE));
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    seen.push_back(key);
    // These pointers are borrowed from set, which must therefore live until the records are
    // written.
    faces.push_back(set->fonts[i]);
  }
  auto total = static_cast<LONG>(faces.size());
  LONG n = std::min(wanted, total);
  auto* out = reinterpret_cast<BYTE*>(afmMetrics);
  for (LONG i = 0; i < n; ++i) {
    FontName name;
    // The listed faces carry no size, so their metrics are given for 10 points.
    name.decipoints = 100;
    name.face = pattern_string(faces[i], FC_FAMILY);
    FcPattern* request = request_locked(name);
    FcConfigSubstitute(nullptr, request, FcMatchPattern);
    FcDefaultSubstitute(request);
    // Joins the request's size and rendering settings to the listed face in a new pattern, which
    // has to be destroyed separately.
    FcPattern* face = FcFontRenderPrepare(nullptr, request, faces[i]);
    FcPatternDestroy(request);
    if (face == nullptr) continue;
    std::unique_ptr<Font> font = make_font_locked(face, name);
    FcPatternDestroy(face);
    FONTMETRICS m = font->metrics;
    m.lMatch = i + 1;
    // Records lie lMetricsLength bytes apart. A caller with a shorter structure gets the leading
    // fields only; with a longer one the extra bytes are left untouched.
    std::memcpy(out + static_cast<size_t>(i) * lMetricsLength, &m,
                std::min<size_t>(sizeof m, static_cast<size_t>(lMetricsLength)));
  }
  FcFontSetDestroy(set);
  *pcFonts = n;
  return total - n;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
  if (pfmMetrics == nullptr || lMetricsLength < 0) return FALSE;
  std::lock_guard lk(gpi_lock());
  PS* ps = find_ps_locked(hps);
  if (ps == nullptr || ps->font == nullptr) return FALSE;
  // Copies no more than the caller has room for; a length of 0 copies nothing and still succeeds.
  std::memcpy(pfmMetrics, &ps->font->metrics,
              std::min<size_t>(sizeof(FONTMETRICS), static_cast<size_t>(lMetricsLength)));
  return TRUE;
}
