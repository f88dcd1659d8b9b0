// The command pipe protocol: one command per message, its text without a
// terminating zero, answered with one reply. The commands form one constant
// table of text, argument rule and handler.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "q/controls.h"

namespace q {

// A reply never fills the caller's 2048-byte buffer, so it stays a text.
inline constexpr size_t kMaxReply = 2047;

enum class Arg {
  kNone,  // the message is the text, trailing blanks aside
  kRest,  // the message starts with the text; the rest, not only blanks, is the argument
};

struct Command {
  std::string_view text;
  Arg arg;
  std::string (*handler)(Controls&, std::string_view arg);
};

std::span<const Command> commands();

struct Parsed {
  const Command* command = nullptr;  // nullptr: not a command
  std::string_view arg;
};

// Finds the command a message carries. The message ends at its first zero
// byte, should a client send one.
Parsed parse(std::string_view message);

// The one boundary between the pipe and the engine: the reply to a message,
// empty for an unknown command or when the handler fails.
std::string handle(Controls& engine, std::string_view message) noexcept;

}  // namespace q
