// The engine's command table: which message reaches which engine call, with
// which argument, and what comes back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "q/commands.h"

namespace {

// Records every call; answers with fixed texts.
class FakeEngine : public q::Controls {
 public:
  std::vector<std::string> calls;
  std::string reply_playtime = "03:25";
  std::string reply_status = "MPEG 1 Layer III";
  bool throw_on_status = false;

  void play(std::string_view t) override { calls.push_back("play:" + std::string(t)); }
  void stop() override { calls.push_back("stop"); }
  std::string playtime() override {
    calls.push_back("playtime");
    return reply_playtime;
  }
  std::string status() override {
    calls.push_back("status");
    if (throw_on_status) throw std::runtime_error("decoder gone");
    return reply_status;
  }
  std::string title() override {
    calls.push_back("title");
    return "Track";
  }
  std::string artist() override {
    calls.push_back("artist");
    return "Artist";
  }
  void record(std::string_view p) override { calls.push_back("record:" + std::string(p)); }
};

struct Case {
  std::string message;
  std::string call;  // "" when the message must reach no call
  std::string reply;
};

TEST(QCommands, EachMessageReachesItsCall) {
  using namespace std::string_literals;
  const Case cases[] = {
      {"*shout C:\\My Music\\a b.mp3", "play:C:\\My Music\\a b.mp3", ""},
      {"*shout /home/me/x y/z.mp3", "play:/home/me/x y/z.mp3", ""},
      {"*shout http://radio.example:8000/live", "play:http://radio.example:8000/live", ""},
      {"*shout  two blanks", "play: two blanks", ""},
      {"*stop ", "stop", ""},
      {"*stop", "stop", ""},
      {"*playtime", "playtime", "03:25"},
      {"*status info", "status", "MPEG 1 Layer III"},
      {"*id3track", "title", "Track"},
      {"*id3artist", "artist", "Artist"},
      {"*writetodisk C:\\lirvan\\newmp3\\Song Title.mp3",
       "record:C:\\lirvan\\newmp3\\Song Title.mp3", ""},
      {"*writetodisk", "record:", ""},
      {"*writetodisk ", "record:", ""},
      // An argument of blanks alone is no argument.
      {"*writetodisk    ", "record:", ""},
      {"*shout    ", "", ""},
      {"*writetodisk  x ", "record: x ", ""},
      // A client that sends the terminating zero after all.
      {"*playtime\0"s, "playtime", "03:25"},
      {"*shout /a.mp3\0junk"s, "play:/a.mp3", ""},
      // Not commands: no call, empty reply.
      {"*shout ", "", ""},
      {"*shout", "", ""},
      {"*status", "", ""},
      {"*PLAYTIME", "", ""},
      {"playtime", "", ""},
      {"*playtimex", "", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("message: \"" + c.message + "\"");
    FakeEngine engine;
    EXPECT_EQ(q::handle(engine, c.message), c.reply);
    if (c.call.empty()) {
      EXPECT_TRUE(engine.calls.empty());
    } else {
      EXPECT_EQ(engine.calls, std::vector<std::string>{c.call});
    }
  }
}

TEST(QCommands, LongReplyIsCutToFitTheBufferWithoutSplittingACharacter) {
  FakeEngine engine;
  // 2046 ASCII bytes, then a two-byte character that would end at byte 2048.
  engine.reply_status = std::string(2046, 'a') + "\xC3\xA9" + "tail";
  std::string reply = q::handle(engine, "*status info");
  EXPECT_EQ(reply, std::string(2046, 'a'));

  engine.reply_status = std::string(5000, 'b');
  EXPECT_EQ(q::handle(engine, "*status info").size(), q::kMaxReply);
}

TEST(QCommands, FailingHandlerGivesEmptyReply) {
  FakeEngine engine;
  engine.throw_on_status = true;
  EXPECT_EQ(q::handle(engine, "*status info"), "");
  EXPECT_EQ(q::handle(engine, "*playtime"), "03:25");  // and the table still serves
}

}  // namespace
