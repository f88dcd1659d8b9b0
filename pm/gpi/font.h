// Fonts: "size.Face [Bold] [Italic]" names resolved through fontconfig into
// a face and its metrics, cached for the whole process. Text is shaped and
// drawn through Pango (gpi/text.h). A Font never changes once made, so any
// thread may use it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pm/gpi.h"

typedef struct _PangoFontDescription PangoFontDescription;

namespace pm::gpi {

struct FontName {
  int decipoints = 0;
  std::string face;  // as written, without the attributes
  bool bold = false;
  bool italic = false;
};

// "8.Helv", "9.WarpSans Bold", "24.Tms Rmn Bold Italic", "10.Helv.Bold".
std::optional<FontName> parse_font_name(std::string_view text);

// Families tried for a face name, best first: aliases like "Helv" or
// "Tms Rmn" give the installed families that stand in for them; any other
// name is tried itself and then falls back to the Helv list.
std::vector<std::string> candidate_families(std::string_view face);

struct Font {
  FontName name;
  std::string family;     // of the face actually used
  std::string full_name;  // "Nimbus Sans Bold"
  bool monospace = false;
  double pixel_size = 0;
  // The matched family at the pixel size; faces that lack a character are
  // filled in by fontconfig's fallback.
  PangoFontDescription* desc = nullptr;
  // Tells fonts apart in the layout cache, even one made at a freed one's address.
  unsigned long serial = 0;
  // Integer metrics in pixels: ascent + descent = baseline extent.
  int ascent = 0;
  int descent = 0;
  int external_leading = 0;
  FONTMETRICS metrics{};

  Font() = default;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  // Whole pixels a text of the system code page takes on one line.
  double width(std::string_view text) const;
};

using FontRef = std::shared_ptr<const Font>;

// A font by name (cached); null when the name cannot be parsed.
FontRef font_by_name(std::string_view name_size);
// "8.Helv": what a PS starts with when its window has no font.
FontRef default_font();

// The font name a window has or inherits (PP_FONTNAMESIZE); false when
// there is none.
bool window_font_name(HWND hwnd, std::string& name);
// That font, else the default.
FontRef window_font(HWND hwnd);

// Sets the font of a PS; false for a stale PS or a name that is no font.
bool set_font(HPS hps, const char* font_name_size);

}  // namespace pm::gpi
