// Dialog templates in text form (docs/dialog-format.md): the parser and
// what it gives. Parsing does no I/O and touches no window, so damaged
// templates are tested on plain strings.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pm/os2def.h"

namespace pm::dlg {

struct PresParamDef {
  ULONG id = 0;
  std::vector<BYTE> value;  // a font name keeps its terminating zero
};

struct ControlDef {
  std::string cls;
  std::string text;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;
  ULONG style = 0;
  std::vector<PresParamDef> presparams;
  std::optional<USHORT> limit;  // entry fields: the text limit
};

struct DialogDef {
  std::string title;
  ULONG id = 0;
  LONG x = 0, y = 0, cx = 0, cy = 0;  // the frame's, relative to its parent
  ULONG fcf = 0;                      // FCF_ frame creation flags
  ULONG style = 0;                    // WS_ / FS_ bits of the frame window
  std::vector<PresParamDef> presparams;
  std::vector<ControlDef> controls;  // creation order = z-order from the top = Tab order
};

// The dialog a template describes, or nothing (and *error says which line
// and why) when anything in it is wrong.
std::optional<DialogDef> parse_dialog(std::string_view text, std::string* error = nullptr);

// A PRESPARAMS block for WinCreateWindow; empty for no parameters.
std::vector<BYTE> presparam_block(const std::vector<PresParamDef>& params);

}  // namespace pm::dlg
