// The engine's sound as the sound server sees it: under a private
// PulseAudio server with a null sink, the stream of a playing song carries
// the program's name and the music role, and the sink really receives it.
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "playlist/playlist.h"
#include "support/child_process.h"
#include "support/lirvan_program.h"
#include "support/radio_server.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

// The program in real time, so that a station has the play thread's whole
// seven seconds to deliver even from a slow engine; the engine plays to the
// sound server, not to a file.
const bool g_env = ProgramClockAt("1") && unsetenv("Q_OUTPUT") == 0;

class SoundStreamTest : public ProgramTest {
 protected:
  static void SetUpTestSuite() {
    missing_ = child_process::MissingTool({"pulseaudio", "pactl", "parec", "sox", "lame"});
    if (!missing_.empty()) return;
    song_ = g_root + "/sound/tone.mp3";
    mkdir((g_root + "/sound").c_str(), 0700);
    made_ =
        std::system(("sox -n -r 44100 -c 2 " + g_root + "/sound/tone.wav synth 30 sine 440 && " +
                     "lame --quiet -b 128 --tt 'Tone' " + g_root + "/sound/tone.wav " + song_)
                        .c_str()) == 0;
  }

  void SetUp() override {
    ProgramTest::SetUp();
    ASSERT_TRUE(missing_.empty()) << missing_ << " is needed for this test and is not installed";
    ASSERT_TRUE(made_) << "sox or lame could not make the test song";
    // The server's socket goes below the test's own runtime directory.
    const std::string socket = g_root + "/runtime/pulse/native";
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    ASSERT_TRUE(server_.Start(
        {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--log-target=stderr", "-L",
         "module-native-protocol-unix", "-L", "module-null-sink"},
        dir_ + "/pulseaudio.log"))
        << "pulseaudio did not start";
    ASSERT_TRUE(WaitUntil([] { return child_process::Run("pactl info 2>&1").status == 0; }, 20s))
        << "the private sound server does not answer";
  }

  void TearDown() override {
    // The server is a child of the test too; the engine outlives it.
    server_.Stop();
    ProgramTest::TearDown();
  }

  // The program with its engine, no tag scan and one entry.
  void Launch(const std::string& entry) {
    ProfileWithEngine({{"Tagdata", "0"}});
    Start();
    WaitRunning();
    ASSERT_TRUE(WaitUntil(EngineAnswers));
    AppendEntry(entry.c_str(), entry.c_str());
  }

  // The server's list of playing streams once one of them is named
  // `media`; empty when none came. libout123 opens and closes a stream of
  // its own when it first looks for the server, so the first stream seen
  // may be that one.
  static std::string SinkInputs(const std::string& media) {
    const std::string line = "media.name = \"" + media + "\"";
    std::string inputs;
    const bool came = WaitUntil(
        [&] {
          inputs = child_process::Run("pactl list sink-inputs 2>&1").text;
          return inputs.find(line) != std::string::npos;
        },
        20s);
    return came ? inputs : std::string();
  }

  static inline std::string missing_;
  static inline std::string song_;
  static inline bool made_ = false;
  child_process::Daemon server_;
};

// What the null sink's monitor carries for two seconds: how many bytes and
// the loudest sample among them.
struct Recording {
  size_t bytes = 0;
  int loudest = 0;
};

Recording Record(const std::string& raw_file) {
  // timeout ends it, so its status says nothing.
  child_process::Run(
      "timeout 2 parec -d null.monitor --latency-msec=50 --raw --format=s16le "
      "--rate=44100 --channels=2 > " +
      raw_file + " 2>/dev/null");
  std::ifstream in(raw_file, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  Recording r;
  r.bytes = bytes.size();
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                             (static_cast<uint8_t>(bytes[i + 1]) << 8));
    r.loudest = std::max(r.loudest, std::abs(static_cast<int>(sample)));
  }
  return r;
}

TEST_F(SoundStreamTest, APlayingSongIsLirvansMusicAndReachesTheSink) {
  ASSERT_NO_FATAL_FAILURE(Launch(song_));

  // Nothing plays yet: the sink is silent and has no stream.
  EXPECT_EQ(child_process::Run("pactl list sink-inputs 2>&1").text.find("application.name"),
            std::string::npos);
  const Recording before = Record(dir_ + "/before.raw");
  EXPECT_GT(before.bytes, 0u) << "parec recorded nothing from the sink's monitor";
  EXPECT_LT(before.loudest, 16);

  ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kPlayNextItem), MPVOID));
  // The song's tag title names its stream.
  const std::string inputs = SinkInputs("Tone");
  ASSERT_FALSE(inputs.empty())
      << "no stream named after the song reached the sound server (an engine built without "
         "libpulse-dev plays as \"via out123\"); the server has:\n"
      << child_process::Run("pactl list sink-inputs 2>&1").text;
  for (const char* line : {"application.name = \"Lirvan\"", "media.role = \"music\"",
                           "application.icon_name = \"lirvan\""}) {
    SCOPED_TRACE(line);
    EXPECT_NE(inputs.find(line), std::string::npos) << inputs;
  }
  // A 440 Hz tone near full scale, not silence.
  const Recording playing = Record(dir_ + "/playing.raw");
  EXPECT_GT(playing.bytes, 0u);
  EXPECT_GT(playing.loudest, 8000);

  ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kStopItem), MPVOID));
  Close();
}

TEST_F(SoundStreamTest, AStationsStreamIsNamedAfterTheStation) {
  radio::Server radio;
  radio::Stream live;
  live.name = "Loopback FM";
  std::ifstream in(song_, std::ios::binary);
  live.audio.assign(std::istreambuf_iterator<char>(in), {});
  live.metas = {"StreamTitle='Air - Cherry Blossom Girl';"};
  live.blocks = 40;
  radio.add_stream("/live", live);
  const std::string address = radio.url("/live");
  ASSERT_NO_FATAL_FAILURE(Launch(address));

  ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kPlayNextItem), MPVOID));
  const std::string inputs = SinkInputs("Loopback FM");
  ASSERT_FALSE(inputs.empty())
      << "no stream named after the station reached the sound server (an engine built without "
         "libpulse-dev plays as \"via out123\"); the server has:\n"
      << child_process::Run("pactl list sink-inputs 2>&1").text;
  EXPECT_NE(inputs.find("application.name = \"Lirvan\""), std::string::npos) << inputs;

  ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kStopItem), MPVOID));
  Close();
}

}  // namespace
