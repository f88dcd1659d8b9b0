// Recording a station with the real engine: a loopback station changes its
// StreamTitle every few blocks and holds at each change until the program
// has started the next file, so every file can be compared byte for byte
// with the audio the station sent while its title was current.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "playlist/playlist.h"
#include "support/lirvan_program.h"
#include "support/radio_server.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;

// As the play tests: the program at a fifth of real time, the engine in
// real time into its silent sink.
const bool g_env = ProgramClockAt("0.2") && setenv("Q_OUTPUT", "no-such-driver", 1) == 0;

constexpr size_t kBlocksPerTitle = 3;

std::string Text(HWND hwnd) {
  char text[300] = "";
  WinQueryWindowText(hwnd, sizeof text, text);
  return text;
}

std::vector<uint8_t> Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RecordStreamTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    song_ = g_root + "/record-tone.mp3";
    if (!fs::exists(song_) && !MakeToneMp3(song_, 20))
      GTEST_SKIP() << "sox and lame are needed to make the station's audio";
    OpenQueue();
  }

  static void Command(USHORT id) {
    ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(id), MPVOID));
  }

  static bool Settled() { return g_app.busy.load() == 0 && PmTestWaitIdle(100000); }

  std::string song_;
  radio::Server server_;
};

TEST_F(RecordStreamTest, EveryTitleGetsAFileHoldingWhatWasSentUnderIt) {
  const std::vector<std::string> titles = {
      "Air - Alpha Beta Gaga",
      "Air - Alone In Kyoto",  // the first four letters of the one before
      "Boards of Canada: Roygbiv",
      "Air - Alpha Beta Gaga",  // again: the same file, appended to
  };
  const std::vector<std::string> files = {"Air - Alpha Beta Gaga.mp3", "Air - Alone In Kyoto.mp3",
                                          "Boards of Canada Roygbiv.mp3",
                                          "Air - Alpha Beta Gaga.mp3"};
  radio::Stream station;
  station.name = "Loopback FM";
  station.audio = Slurp(song_);
  station.gated = true;
  station.blocks = 40;
  radio::set_titles(station, titles, kBlocksPerTitle);
  server_.add_stream("/live", station);
  server_.release(1);  // block 0, and the first title after it

  ProfileWithEngine({{"Random", "0"}, {"Tagdata", "0"}});
  Start();
  WaitRunning();
  ASSERT_TRUE(WaitUntil(EngineAnswers));
  ASSERT_TRUE(fs::is_directory(dir_ + "/NewMP3"));
  const std::string address = server_.url("/live");
  AppendEntry(address.c_str(), address.c_str());
  Command(kPlayNextItem);
  ASSERT_TRUE(WaitUntil([&] {
    return g_app.stream.load() == 1 && Text(g_app.status_field[kTitleField]) == titles[0] &&
           Settled();
  }));

  Command(kSaveStreamItem);
  ASSERT_TRUE(WaitUntil([] { return Checked(kSaveStreamItem) && Settled(); }));
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");

  // Title k is current for blocks 3k + 1 to 3k + 3.
  std::map<std::string, std::vector<uint8_t>> expect;
  for (size_t k = 0; k < titles.size(); ++k) {
    SCOPED_TRACE(titles[k]);
    const size_t first = k * kBlocksPerTitle + 1;
    const size_t last = first + kBlocksPerTitle - 1;
    std::vector<uint8_t> sent = server_.blocks_audio("/live", first, last);
    expect[files[k]].insert(expect[files[k]].end(), sent.begin(), sent.end());
    const std::string file = dir_ + "/NewMP3/" + files[k];
    // The blocks of this title, and the change to the next one after them.
    server_.release(last + 1);
    if (k + 1 < titles.size()) {
      ASSERT_TRUE(WaitUntil([&] {
        return Text(g_app.status_field[kTitleField]) == titles[k + 1] && Settled() &&
               fs::exists(dir_ + "/NewMP3/" + files[k + 1]);
      })) << Text(g_app.status_field[kTitleField]);
      EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "Saving");
    }
    ASSERT_TRUE(WaitUntil([&] { return Slurp(file).size() >= expect[files[k]].size(); }))
        << Slurp(file).size() << " of " << expect[files[k]].size();
  }

  Command(kStopItem);
  ASSERT_TRUE(WaitUntil([] { return g_app.stream.load() == 0 && Settled(); }));
  EXPECT_FALSE(Checked(kSaveStreamItem));
  EXPECT_EQ(Text(g_app.status_field[kStatusWordField]), "");

  std::set<std::string> made;
  for (const auto& entry : fs::directory_iterator(dir_ + "/NewMP3"))
    made.insert(entry.path().filename().string());
  EXPECT_EQ(made, (std::set<std::string>(files.begin(), files.end())));
  EXPECT_FALSE(fs::exists(dir_ + "/newmp3")) << "the directory start-up made is the one used";
  for (const auto& [name, bytes] : expect) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> got = Slurp(dir_ + "/NewMP3/" + name);
    EXPECT_EQ(got.size(), bytes.size());
    EXPECT_TRUE(got == bytes) << "the file holds other bytes than were sent under its title";
  }
  Close();
}

}  // namespace
