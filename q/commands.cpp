/*
 * Turns one text message into one call on the engine and returns its reply. handle() has parse()
 * look the message up in a constant table, then runs the handler found there with the argument
 * parse() cut off. The table is checked while compiling, so a clash between two commands stops the
 * build. No state is kept between messages.
 */
#include "q/commands.h"

#include <array>

#include "q/text.h"

namespace q {

namespace {

std::string do_shout(Controls& e, std::string_view arg) {
  e.play(arg);
  return {};
}
std::string do_stop(Controls& e, std::string_view) {
  e.stop();
  return {};
}
std::string do_playtime(Controls& e, std::string_view) {
  return e.playtime();
}
std::string do_status(Controls& e, std::string_view) {
  return e.status();
}
std::string do_artist(Controls& e, std::string_view) {
  return e.artist();
}
std::string do_track(Controls& e, std::string_view) {
  return e.title();
}
// Serves both forms of the command: without an argument `arg` is empty, and record() then closes
// the current file without starting another.
std::string do_write(Controls& e, std::string_view arg) {
  e.record(arg);
  return {};
}

constexpr std::string_view rtrim_blanks(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Texts are matched as the front-end sends them, trailing blanks included.
constexpr std::array kCommands = {
    Command{"*shout ", Arg::kRest, do_shout},       Command{"*stop ", Arg::kNone, do_stop},
    Command{"*playtime", Arg::kNone, do_playtime},  Command{"*status info", Arg::kNone, do_status},
    Command{"*id3artist", Arg::kNone, do_artist},   Command{"*id3track", Arg::kNone, do_track},
    Command{"*writetodisk ", Arg::kRest, do_write}, Command{"*writetodisk", Arg::kNone, do_write},
};

// An argument command's text ends with the blank before its argument, and no
// two commands of one rule can match the same message.
constexpr bool table_is_sound() {
  for (size_t i = 0; i < kCommands.size(); ++i) {
    const Command& a = kCommands[i];
    if (a.text.empty() || a.handler == nullptr) return false;
    if (a.arg == Arg::kRest && !a.text.ends_with(' ')) return false;
    for (size_t j = i + 1; j < kCommands.size(); ++j) {
      const Command& b = kCommands[j];
      if (a.arg != b.arg) continue;
      if (a.arg == Arg::kNone && rtrim_blanks(a.text) == rtrim_blanks(b.text)) return false;
      if (a.arg == Arg::kRest && (a.text.starts_with(b.text) || b.text.starts_with(a.text))) {
        return false;
      }
    }
  }
  return true;
}
static_assert(table_is_sound());

}  // namespace

std::span<const Command> commands() {
  return kCommands;
}

// Argument commands are tried first, then plain ones. "*writetodisk a" yields "a", while
// "*writetodisk  " falls through to the plain form; "*shout " has no plain form and yields no
// command. The argument is a view into the message, which must outlive it.
Parsed parse(std::string_view message) {
  message = message.substr(0, message.find('\0'));
  for (const Command& c : kCommands) {
    // An argument of blanks alone names nothing: the message counts as the
    // command without one.
    if (c.arg == Arg::kRest && message.starts_with(c.text) &&
        !rtrim_blanks(message.substr(c.text.size())).empty()) {
      return {&c, message.substr(c.text.size())};
    }
  }
  for (const Command& c : kCommands) {
    if (c.arg == Arg::kNone && rtrim_blanks(message) == rtrim_blanks(c.text)) return {&c, {}};
  }
  return {};
}

std::string handle(Controls& engine, std::string_view message) noexcept {
  // The function is noexcept, so an exception from a handler or an allocation would end the
  // program if it got past this block.
  try {
    Parsed p = parse(message);
    if (p.command == nullptr) return {};
    std::string reply = p.command->handler(engine, p.arg);
    // cut_utf8 chooses the shortened length, so a long reply isn't simply chopped at a byte count.
    if (reply.size() > kMaxReply) reply.resize(text::cut_utf8(reply, kMaxReply).size());
    return reply;
  } catch (...) {
    return {};
  }
}

}  // namespace q
