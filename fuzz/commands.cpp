// The engine's command parser: any message gets a reply of at most 2047
// bytes that never splits a character, and an argument is never blanks.
#include <string>

#include "fuzz/fuzz.h"
#include "q/commands.h"

namespace {

// Answers every query with a text taken from the input.
class Engine : public q::Controls {
 public:
  explicit Engine(std::string answer) : answer_(std::move(answer)) {}
  void play(std::string_view t) override { check_arg(t); }
  void stop() override {}
  std::string playtime() override { return answer_; }
  std::string status() override { return answer_; }
  std::string title() override { return answer_; }
  std::string artist() override { return answer_; }
  void record(std::string_view p) override {
    if (!p.empty()) check_arg(p);
  }

 private:
  static void check_arg(std::string_view a) {
    FUZZ_CHECK(a.find_first_not_of(' ') != std::string_view::npos);
    FUZZ_CHECK(a.find('\0') == std::string_view::npos);
  }
  std::string answer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view rest = fuzz::text(data, size);
  std::string_view message = fuzz::take(rest, '\x01');
  // The answer as the engine might hold it: valid UTF-8, repeated past the limit.
  std::string answer;
  if (fuzz::valid_utf8(rest))
    while (!rest.empty() && answer.size() < 3 * q::kMaxReply) answer += rest;
  Engine engine(answer);
  std::string reply = q::handle(engine, message);
  FUZZ_CHECK(reply.size() <= q::kMaxReply);
  FUZZ_CHECK(fuzz::valid_utf8(reply));
  FUZZ_CHECK(answer.starts_with(reply));
  return 0;
}
