// Message names pmspy accepts in place of numbers.
#pragma once

#include <span>
#include <string_view>

#include "pm/os2def.h"

namespace pmspy {

struct MessageName {
  const char* name;
  ULONG value;
};

// Every message constant of the platform's public headers.
std::span<const MessageName> message_names();

// NAME or NAME+N (WM_USER+5); false for an unknown name or a bad offset.
bool message_from_name(std::string_view text, ULONG& msg);

}  // namespace pmspy
