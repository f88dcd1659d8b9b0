// The engine command against a scripted engine serving \PIPE\QMP3 in this
// process: what goes out, where the reply lands, and that silence, a hang-up
// or an engine that never answers leave the caller's buffer as it was.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "pm/dos.h"
#include "pm/dospipe.h"
#include "support/private_runtime.h"

namespace {

using namespace std::chrono_literals;

// A pipe directory of our own, so no real engine of this user ever answers;
// and platform time at a twentieth, so the 5000 ms bound passes in 250 ms.
const PrivateRuntime g_runtime("lirvan-engine-cmd", "0.05");

enum class Behaviour { kAnswer, kHangUp, kNeverAnswer };

// One instance of the engine's pipe that serves a single transaction.
struct ScriptedEngine {
  ScriptedEngine(Behaviour behaviour, std::string reply) {
    const ULONG mode = NP_WAIT | NP_TYPE_MESSAGE | NP_READMODE_MESSAGE | 1;
    created = DosCreateNPipe("\\PIPE\\QMP3", &pipe, NP_ACCESS_DUPLEX, mode, 4096, 4096, 0);
    if (created != NO_ERROR) return;
    server = std::thread([this, behaviour, reply = std::move(reply)] {
      if (DosConnectNPipe(pipe) != NO_ERROR) return;
      std::vector<char> buf(8192);
      ULONG n = 0;
      if (DosRead(pipe, buf.data(), static_cast<ULONG>(buf.size()), &n) == NO_ERROR)
        received.assign(buf.data(), n);
      if (behaviour == Behaviour::kAnswer) {
        ULONG written = 0;
        DosWrite(pipe, reply.data(), static_cast<ULONG>(reply.size()), &written);
      }
      while (behaviour == Behaviour::kNeverAnswer && !released) std::this_thread::sleep_for(5ms);
      DosDisConnectNPipe(pipe);
    });
  }

  ~ScriptedEngine() {
    finish();
    if (created == NO_ERROR) DosClose(pipe);
  }

  // Ends the transaction; what the server thread received, read only once
  // that thread is gone.
  const std::string& finish() {
    released = true;
    if (server.joinable()) server.join();
    return received;
  }

  APIRET created = ERROR_INVALID_PARAMETER;
  HPIPE pipe = 0;
  std::string received;  // written by the server thread; see finish()
  std::atomic<bool> released{false};
  std::thread server;
};

constexpr size_t kGuard = 32;
constexpr char kPrevious[] = "the previous title";

// A reply buffer holding an earlier answer, with guard bytes behind it.
std::vector<char> reply_buffer() {
  std::vector<char> buf(kReplySize + kGuard, '\x5A');
  std::memcpy(buf.data(), kPrevious, sizeof kPrevious);
  return buf;
}

void expect_guard_intact(const std::vector<char>& buf) {
  for (size_t i = kReplySize; i < buf.size(); ++i)
    ASSERT_EQ(buf[i], '\x5A') << "written past the reply buffer at " << i;
}

std::string letters(size_t n) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(EngineCommand, TheReplyIsPlacedAsText) {
  ASSERT_TRUE(g_runtime.ok());
  struct Case {
    const char* what;
    std::string command;
    std::string reply;
    BOOL ok;
    std::string text;
  };
  const Case cases[] = {
      {"a short answer", kCmdPlaytime, "03:25", TRUE, "03:25"},
      {"a path with blanks goes out whole", std::string(kCmdShout) + "C:\\MUSIC\\with blanks.mp3",
       "", TRUE, kPrevious},
      {"an answer that fills the buffer", kCmdStatusInfo, letters(2048), TRUE, letters(2047)},
      {"an answer longer than the buffer", kCmdId3Track, letters(3000), FALSE, letters(2047)},
      {"an answer with a zero inside", kCmdId3Artist, std::string("ab\0cd", 5), TRUE, "ab"},
      {"a reply of one character", kCmdStop, "x", TRUE, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedEngine engine(Behaviour::kAnswer, c.reply);
    ASSERT_EQ(engine.created, NO_ERROR);
    std::vector<char> buf = reply_buffer();
    BOOL ok = EngineCommand(c.command.c_str(), buf.data());
    const std::string received = engine.finish();

    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(std::string(buf.data()), c.text);
    expect_guard_intact(buf);
    // The engine sees the text alone, without a terminating zero.
    EXPECT_EQ(received, c.command);
  }
}

TEST(EngineCommand, NoReplyLeavesTheBufferAsItWas) {
  {
    SCOPED_TRACE("no engine at all");
    std::vector<char> buf = reply_buffer();
    EXPECT_FALSE(EngineCommand(kCmdId3Track, buf.data()));
    EXPECT_STREQ(buf.data(), kPrevious);
    expect_guard_intact(buf);
  }
  {
    SCOPED_TRACE("the engine hangs up without answering");
    ScriptedEngine engine(Behaviour::kHangUp, "");
    ASSERT_EQ(engine.created, NO_ERROR);
    std::vector<char> buf = reply_buffer();
    EXPECT_FALSE(EngineCommand(kCmdId3Track, buf.data()));
    EXPECT_STREQ(buf.data(), kPrevious);
    EXPECT_EQ(engine.finish(), kCmdId3Track);
  }
}

TEST(EngineCommand, AnEngineThatNeverAnswersReleasesTheCaller) {
  ScriptedEngine engine(Behaviour::kNeverAnswer, "");
  ASSERT_EQ(engine.created, NO_ERROR);
  std::vector<char> buf = reply_buffer();
  std::atomic<bool> done{false};
  BOOL ok = TRUE;
  const auto start = std::chrono::steady_clock::now();
  std::thread caller([&] {
    ok = EngineCommand(kCmdPlaytime, buf.data());
    done = true;
  });
  // 5000 platform ms are 250 ms here; the caller must neither give up
  // long before that nor wait much past it.
  while (!done && std::chrono::steady_clock::now() - start < 10s) std::this_thread::sleep_for(2ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  const std::string received = engine.finish();
  caller.join();

  EXPECT_TRUE(done.load());
  EXPECT_GE(waited, 200ms);
  EXPECT_LT(waited, 4s);
  EXPECT_FALSE(ok);
  EXPECT_STREQ(buf.data(), kPrevious);
  EXPECT_EQ(received, kCmdPlaytime);
}

}  // namespace
