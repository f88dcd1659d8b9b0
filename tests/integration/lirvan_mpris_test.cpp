// The desktop's media controls: the program on a private session bus as an
// MPRIS 2 player, driven with playerctl as a desktop would drive it and
// through a connection of the test's own, with the real engine playing generated songs and a
// loopback station; and the texts and rules the bus side is built on.
#include <systemd/sd-bus.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/ids.h"
#include "app/mpris.h"
#include "playlist/playlist.h"
#include "support/child_process.h"
#include "support/lirvan_program.h"
#include "support/radio_server.h"

namespace {

using namespace lirvan_test;
using namespace std::chrono_literals;
using child_process::Trimmed;

// The program's clock at a fifth, the engine's real; sound to the silent sink.
const bool g_env = ProgramClockAt("0.2") && setenv("Q_OUTPUT", "no-such-driver", 1) == 0;

// ---- Texts and rules ------------------------------------------------------

TEST(MprisTexts, OpenUriTakesLocalFilesAndWebAddressesOnly) {
  struct Case {
    const char* uri;
    const char* text;  // "" refused
  };
  // Scheme and localhost match in either case, and web addresses are passed on unchanged, capitals
  // included. Escapes are decoded once: in "Noir%2525" the first %25 becomes a percent sign and
  // the 25 after it stays, giving "Noir%25". A second pass would lose those digits.
  const Case cases[] = {
      {"file:///music/a.mp3", "/music/a.mp3"},
      {"file://localhost/music/a.mp3", "/music/a.mp3"},
      {"file://LocalHost/music/a.mp3", "/music/a.mp3"},
      {"file:/music/a.mp3", "/music/a.mp3"},
      {"FILE:///music/a.mp3", "/music/a.mp3"},
      {"file:///music/Caf%C3%A9%20Noir%2525.mp3", "/music/Café Noir%25.mp3"},
      {"http://radio.example:8000/live", "http://radio.example:8000/live"},
      {"HTTPS://radio.example/live", "HTTPS://radio.example/live"},
      {"file://otherhost/music/a.mp3", ""},
      {"file://localhostx/music/a.mp3", ""},
      {"file:///music/a%00.mp3", ""},  // would cut the path short
      {"file:///music/a%2.mp3", ""},
      {"file:///music/a%zz.mp3", ""},
      {"file:///music/a.mp3?x=1", ""},
      {"file://", ""},
      {"file:relative.mp3", ""},
      {"ftp://example/a.mp3", ""},
      {"http://", ""},
      {"/music/a.mp3", ""},
      {"http://radio.example/\nlive", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(MprisPlayTextOfUri(c.uri), c.text);
  }
}

TEST(MprisTexts, EntriesBecomeUrlsWhereTheyHaveANativeForm) {
  struct Case {
    const char* entry;
    const char* url;
  };
  // Drive C: maps to the root, so its letter is dropped and backslashes turn into slashes. Bytes
  // outside ASCII are escaped one by one, é becoming %C3%A9. An unescaped # or ? in a file name
  // would start a fragment or a query and cut the path. A web address stays as it is.
  const Case cases[] = {
      {"C:\\Music\\My Song.mp3", "file:///Music/My%20Song.mp3"},
      {"c:/music/a.mp3", "file:///music/a.mp3"},
      {"/home/me/Caf\xc3\xa9.mp3", "file:///home/me/Caf%C3%A9.mp3"},
      {"/a/100%#?.mp3", "file:///a/100%25%23%3F.mp3"},
      {"http://radio.example/live", "http://radio.example/live"},
      {"D:\\Music\\a.mp3", ""},  // another drive: its directory is the platform's to know
      {"relative.mp3", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(MprisUrlOfEntry(c.entry), c.url);
  }
}

TEST(MprisTexts, TotalTimesBecomeMicroseconds) {
  struct Case {
    const char* text;
    int64_t us;
  };
  // "03:25" is 3 * 60 + 25 = 205 seconds. Minutes may pass 59, so "125:07" is 7507 seconds, but
  // seconds need exactly two digits below 60. The ten-digit minutes are refused even though their
  // product, about 6e17, would fit an int64_t. Bad text gives -1 because 0 is a valid time.
  const Case cases[] = {
      {"00:00", 0}, {"03:25", 205000000}, {"125:07", 7507000000}, {"3:25", 205000000},
      {"", -1},     {"00:60", -1},        {"03:2", -1},           {"03:255", -1},
      {":25", -1},  {"1:02:03", -1},      {" 03:25", -1},         {"9999999999:00", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MprisMicrosOfTime(c.text), c.us);
  }
  EXPECT_EQ(MprisMicrosOfTime(nullptr), -1);
}

TEST(MprisRulesTable, RequestsAreRefusedAsThePopupMenuRefusesTheirItems) {
  struct Case {
    MprisRules rules;
    bool play_next;
    bool open;
  };
  // The rules are given as busy, recording, entries. Busy or recording blocks both requests. An
  // empty playlist blocks just the step to the next song, since an opened address brings its own
  // song.
  const Case cases[] = {
      {{false, false, 3}, true, true},  {{true, false, 3}, false, false},
      {{false, true, 3}, false, false}, {{false, false, 0}, false, true},
      {{true, true, 0}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "busy " << c.rules.busy << " recording "
                                      << c.rules.recording << " entries " << c.rules.entries);
    EXPECT_EQ(MprisMayPlayNext(c.rules), c.play_next);
    EXPECT_EQ(MprisMayOpen(c.rules), c.open);
  }
}

// ---- On the bus -----------------------------------------------------------

constexpr char kPlayer[] = "playerctl -p lirvan ";
// Two interfaces of one object: Raise, Quit and the program's identity belong to the first,
// playback and its properties to the second.
constexpr char kRoot[] = "org.mpris.MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";

// Error output is merged into the result. A playerctl command that works silently gives "", so
// comparing with "" also catches a complaint, and the failure message shows its text.
std::string Say(const std::string& command) {
  return Trimmed(child_process::Run(command + " 2>&1").text);
}

// A connection of the test's own to the session bus, for what playerctl
// does not do.
class BusClient {
 public:
  // The connection follows DBUS_SESSION_BUS_ADDRESS, so a client must be made after
  // PrivateBus::Start has set it. If opening fails, bus_ stays null and the two public calls
  // answer "no bus", which matches no expected value.
  BusClient() { sd_bus_open_user(&bus_); }
  ~BusClient() { sd_bus_flush_close_unref(bus_); }
  // A copy would hold the same bus_ and release it a second time.
  BusClient(const BusClient&) = delete;
  BusClient& operator=(const BusClient&) = delete;

  // "" when the method returned, else the error's name and text.
  std::string Call(const char* interface, const char* method, const char* arg = nullptr) {
    if (bus_ == nullptr) return "no bus";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // This blocks until the program answers or the call times out, so a refusal can be checked as
    // soon as Call returns.
    const int r = arg != nullptr ? sd_bus_call_method(bus_, kMprisBusName, kPath, interface, method,
                                                      &error, &reply, "s", arg)
                                 : sd_bus_call_method(bus_, kMprisBusName, kPath, interface, method,
                                                      &error, &reply, "");
    std::string said;
    if (r < 0)
      said = std::string(error.name != nullptr ? error.name : "error") + ": " +
             (error.message != nullptr ? error.message : "");
    // Name and message belong to the error, so they are copied into said before it is freed. After
    // a failed call reply is still null, which the unref accepts.
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return said;
  }

  // A property as busctl shows it: s "text", b true, as 2 "a" "b".
  std::string Property(const char* interface, const char* name) {
    if (bus_ == nullptr) return "no bus";
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // Stays in place when the call fails. It equals no real value, so a polling caller simply
    // tries again and a direct comparison fails with readable text.
    std::string shown = "<no answer>";
    if (sd_bus_call_method(bus_, kMprisBusName, kPath, "org.freedesktop.DBus.Properties", "Get",
                           &error, &reply, "ss", interface, name) >= 0) {
      shown = Shown(reply);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    return shown;
  }

 private:
  static std::string Shown(sd_bus_message* m) {
    const char* type = nullptr;
    // Get answers with a variant. The peek yields the signature of what is inside, which is needed
    // both to enter the container and to choose the reader below.
    if (sd_bus_message_peek_type(m, nullptr, &type) < 0 || type == nullptr) return "<bad>";
    const std::string t = type;
    if (sd_bus_message_enter_container(m, 'v', type) < 0) return "<bad>";
    if (t == "s") {
      const char* text = nullptr;
      sd_bus_message_read(m, "s", &text);
      return "s \"" + std::string(text != nullptr ? text : "") + "\"";
    }
    if (t == "b") {
      // sd-bus stores a boolean as an int; reading it into a bool would write past the variable.
      int b = 0;
      sd_bus_message_read(m, "b", &b);
      return b != 0 ? "b true" : "b false";
    }
    if (t == "as") {
      char** items = nullptr;
      // The array and its strings are handed over to the caller, who frees the strings and then
      // the array. An empty list may leave items null, hence the tests before both loops. One
      // entry audio/mpeg is shown as: as 1 "audio/mpeg".
      sd_bus_message_read_strv(m, &items);
      std::vector<std::string> all;
      for (char** i = items; i != nullptr && *i != nullptr; ++i) all.emplace_back(*i);
      if (items != nullptr) {
        for (char** i = items; *i != nullptr; ++i) std::free(*i);
        std::free(static_cast<void*>(items));
      }
      std::string shown = "as " + std::to_string(all.size());
      for (const std::string& a : all) shown += " \"" + a + "\"";
      return shown;
    }
    return "<type " + t + ">";
  }

  static constexpr char kPath[] = "/org/mpris/MediaPlayer2";
  sd_bus* bus_ = nullptr;
};

// A session bus of the test's own.
class PrivateBus {
 public:
  // Starts the daemon and returns true once its socket exists. From then on both sd-bus
  // connections of this process and the playerctl children find the bus through the environment.
  bool Start(const std::string& dir) {
    const std::string socket = dir + "/bus";
    // A socket file left over from before would block the daemon's bind, and the wait below would
    // take it for the new one.
    std::remove(socket.c_str());
    address_ = "unix:path=" + socket;
    // --nofork keeps the daemon as the direct child that Stop has to end; a forked one would live
    // on out of reach.
    if (!daemon_.Start(
            {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_},
            dir + "/dbus.log"))
      return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    struct stat st {};
    return WaitUntil([&] { return stat(socket.c_str(), &st) == 0; }, 10s);
  }
  void Stop() { daemon_.Stop(); }
  bool Running() { return daemon_.Running(); }

 private:
  child_process::Daemon daemon_;
  std::string address_;
};

// Collects the PropertiesChanged signals of the player as text, from a
// connection of its own.
class SignalWatch {
 public:
  bool Start() {
    if (sd_bus_open_user(&bus_) < 0) return false;
    // The match is in place before the thread starts, so signals sent after Start returns are not
    // missed. A bus connection must not be used by two threads at once: from here on it belongs to
    // the thread, until the destructor has joined it.
    if (sd_bus_match_signal(bus_, nullptr, nullptr, "/org/mpris/MediaPlayer2",
                            "org.freedesktop.DBus.Properties", "PropertiesChanged", OnSignal,
                            this) < 0)
      return false;
    thread_ = std::thread([this] {
      while (!stop_) {
        // Takes everything already queued, then sleeps for at most 20 ms, which bounds how long
        // the destructor waits for stop_ to be noticed.
        while (sd_bus_process(bus_, nullptr) > 0) {
        }
        sd_bus_wait(bus_, 20000);
      }
    });
    return true;
  }
  // The thread has to be gone before the connection it uses is released. It is not joinable when
  // Start failed or was not called.
  ~SignalWatch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    sd_bus_flush_close_unref(bus_);
  }
  // Searches the signals collected since Start, not just the latest, so a text seen once stays
  // seen. A check that something has not arrived must therefore come before the step that causes
  // it.
  bool Saw(const std::string& text) {
    std::lock_guard<std::mutex> hold(mu_);
    return std::any_of(seen_.begin(), seen_.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

 private:
  // Runs on the watch's thread, inside sd_bus_process. It stores the message's dump as text, with
  // string values in quotes, and shares seen_ with Saw under the mutex.
  static int OnSignal(sd_bus_message* m, void* self, sd_bus_error*) {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    if (f == nullptr) return 0;
    sd_bus_message_dump(m, f, 0);
    // Closing the stream is what makes text and size final. The buffer comes from malloc and is
    // released with free after the copy.
    std::fclose(f);
    auto* w = static_cast<SignalWatch*>(self);
    std::lock_guard<std::mutex> hold(w->mu_);
    w->seen_.emplace_back(text, size);
    std::free(text);
    return 0;
  }
  sd_bus* bus_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> seen_;
};

class MprisTest : public ProgramTest {
 protected:
  // The songs are made once for the suite. A missing tool ends this early, and SetUp then fails
  // the tests with the tool's name instead of skipping them.
  static void SetUpTestSuite() {
    missing_ = child_process::MissingTool({"dbus-daemon", "playerctl", "sox", "lame"});
    if (!missing_.empty()) return;
    songs_ = g_root + "/mpris-songs";
    mkdir(songs_.c_str(), 0700);
    made_ = true;
    for (const char* name : {"one", "two", "three"}) {
      const std::string base = songs_ + "/" + name;
      char commands[1024];
      std::snprintf(commands, sizeof commands,
                    "sox -n -r 44100 -c 2 %s.wav synth 90 sine 440 && "
                    "lame --quiet -b 128 --tt 'Title %s' --ta 'Artist %s' %s.wav %s.mp3",
                    base.c_str(), name, name, base.c_str(), base.c_str());
      // After one failure the && keeps the remaining commands from running and made_ stays false.
      // The songs are 90 seconds long, which the mpris:length check of 90000000 microseconds
      // relies on, and their tags carry the name.
      made_ = made_ && std::system(commands) == 0;
    }
  }

  void SetUp() override {
    // The base class goes first, because the bus puts its socket and log into dir_.
    ProgramTest::SetUp();
    ASSERT_TRUE(missing_.empty()) << missing_ << " is needed for this test and is not installed";
    ASSERT_TRUE(made_) << "sox or lame could not make the test songs";
    ASSERT_TRUE(bus_.Start(dir_)) << "the private dbus-daemon did not start";
  }

  void TearDown() override {
    // The daemon is a child of the test too; the program outlives its bus.
    bus_.Stop();
    ProgramTest::TearDown();
  }

  static std::string Song(const std::string& name) { return songs_ + "/" + name + ".mp3"; }

  // The program with its engine and no tag scan, the entries in its
  // playlist, published on the bus.
  void Launch(const std::vector<std::string>& entries,
              std::vector<std::pair<std::string, std::string>> keys = {}) {
    keys.emplace_back("Tagdata", "0");
    ProfileWithEngine(keys);
    Start();
    WaitRunning();
    ASSERT_TRUE(WaitUntil(EngineAnswers));
    for (const std::string& e : entries) AppendEntry(e.c_str(), e.c_str());
    ASSERT_TRUE(WaitUntil([] { return Say("playerctl -l").find("lirvan") != std::string::npos; }))
        << "the program is not on the bus";
    // The entries reach the bus with the program's next sample, and playerctl
    // passes over a player that cannot play yet.
    if (!entries.empty()) {
      // An empty playlist cannot play next, so CanPlay would not turn true and this wait would run
      // out; hence the condition around it.
      BusClient client;
      ASSERT_TRUE(
          WaitUntil([&] { return client.Property(kPlayerInterface, "CanPlay") == "b true"; }));
    }
  }

  // The main window's title is the entry being played, or "Lirvan" when nothing plays. It tells
  // what the program itself is doing, independently of the bus.
  static std::string FrameText() {
    char text[300] = "";
    WinQueryWindowText(g_app.frame, sizeof text, text);
    return text;
  }

  static bool Shows(const std::string& entry) {
    return WaitUntil([&] { return FrameText() == entry; });
  }

  // Polls, because the bus side follows the program with a delay: the window can show a song
  // before playerctl reports it.
  static bool StatusIs(const std::string& status) {
    return WaitUntil([&] { return Say(std::string(kPlayer) + "status") == status; });
  }

  static bool MetadataIs(const char* key, const std::string& value) {
    return WaitUntil([&] { return Say(std::string(kPlayer) + "metadata " + key) == value; });
  }

  static inline std::string missing_;
  static inline std::string songs_;
  static inline bool made_ = false;
  PrivateBus bus_;
};

TEST_F(MprisTest, TheRootInterfaceNamesTheProgramAndWhatItPlays) {
  Launch({Song("one")});
  BusClient client;
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"Identity", "s \"Lirvan\""},
      {"DesktopEntry", "s \"lirvan\""},
      {"CanQuit", "b true"},
      {"CanRaise", "b true"},
      {"HasTrackList", "b false"},
      {"SupportedUriSchemes", "as 3 \"file\" \"http\" \"https\""},
      {"SupportedMimeTypes", "as 1 \"audio/mpeg\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These values do not depend on playback, so one read is enough; the player's properties below
    // have to be waited for.
    EXPECT_EQ(client.Property(kRoot, c.name), c.value);
  }
  const Case player[] = {
      {"PlaybackStatus", "s \"Stopped\""},
      {"CanGoNext", "b true"},
      {"CanPlay", "b true"},
      {"CanPause", "b false"},
      {"CanGoPrevious", "b false"},
      {"CanSeek", "b false"},
      {"CanControl", "b true"},
  };
  // The entries just appended reach the bus with the program's next sample.
  for (const Case& c : player) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(WaitUntil([&] { return client.Property(kPlayerInterface, c.name) == c.value; }))
        << client.Property(kPlayerInterface, c.name);
  }

  // Raise brings a minimized main window back.
  WinSetWindowPos(g_app.frame, NULLHANDLE, 0, 0, 0, 0, SWP_MINIMIZE);
  // Without waiting for the minimized state, the check after Raise could pass on a window that had
  // not been minimized yet.
  ASSERT_TRUE(WaitUntil([] { return (FramePos().fl & SWP_MINIMIZE) != 0; }));
  EXPECT_EQ(client.Call(kRoot, "Raise"), "");
  EXPECT_TRUE(WaitUntil([] { return (FramePos().fl & SWP_MINIMIZE) == 0; }));

  // Quit closes the program as its window's close does.
  EXPECT_EQ(client.Call(kRoot, "Quit"), "");
  ASSERT_TRUE(run_->WaitEnded()) << "Quit did not end the program";
  // Quit has already ended the program, so the test joins its thread and checks the exit code in
  // place of calling Close.
  run_->Join();
  EXPECT_EQ(run_->rc, 0);
}

TEST_F(MprisTest, PlayerctlPlaysMovesOnAndStops) {
  Launch({Song("one"), Song("two"), Song("three")});
  EXPECT_EQ(Say(std::string(kPlayer) + "play"), "");
  ASSERT_TRUE(Shows(Song("one")));
  ASSERT_TRUE(StatusIs("Playing"));
  ASSERT_TRUE(MetadataIs("title", "Title one"));
  EXPECT_EQ(Say(std::string(kPlayer) + "metadata artist"), "Artist one");
  // The plain comparison holds as long as the songs' path contains nothing that a URL would
  // escape.
  EXPECT_EQ(Say(std::string(kPlayer) + "metadata xesam:url"), "file://" + Song("one"));
  EXPECT_EQ(Say(std::string(kPlayer) + "metadata mpris:length"), "90000000");
  // Play while a song plays changes nothing.
  EXPECT_EQ(Say(std::string(kPlayer) + "play"), "");
  // A wrong second start would take effect through the message queue. Letting the queue run dry
  // first gives it the chance to show in the title.
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(FrameText(), Song("one"));

  // Next is refused while the program is busy, and it may still be so after the song's title has
  // appeared. The same wait stands before the later requests for this reason.
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0; }));
  EXPECT_EQ(Say(std::string(kPlayer) + "next"), "");
  ASSERT_TRUE(Shows(Song("two")));
  ASSERT_TRUE(MetadataIs("title", "Title two"));
  EXPECT_EQ(Say(std::string(kPlayer) + "metadata artist"), "Artist two");

  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0; }));
  EXPECT_EQ(Say(std::string(kPlayer) + "stop"), "");
  ASSERT_TRUE(StatusIs("Stopped"));
  EXPECT_EQ(FrameText(), "Lirvan");
  EXPECT_EQ(g_app.no_advance.load(), 1);

  // The play-pause key plays when stopped and stops when playing.
  EXPECT_EQ(Say(std::string(kPlayer) + "play-pause"), "");
  // Playing after a stop moves on to the next entry: two was stopped, so three comes up, not two
  // again.
  ASSERT_TRUE(Shows(Song("three")));
  ASSERT_TRUE(StatusIs("Playing"));
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0; }));
  EXPECT_EQ(Say(std::string(kPlayer) + "play-pause"), "");
  ASSERT_TRUE(StatusIs("Stopped"));
  Close();
}

TEST_F(MprisTest, OpenUriPlaysATestMadeSongAndRefusesWhatCannotPlay) {
  // The playlist is empty on purpose of the rule checked above: opening an address needs no
  // entries.
  Launch({});
  EXPECT_EQ(Say(std::string(kPlayer) + "open file://" + Song("three")), "");
  ASSERT_TRUE(Shows(Song("three")));
  ASSERT_TRUE(MetadataIs("title", "Title three"));
  ASSERT_TRUE(StatusIs("Playing"));
  // The refusals below are told apart by their text. If the first song were still being opened,
  // they could all come back as busy.
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0 && g_app.worker_threads == 0; }));

  struct Case {
    std::string uri;
    const char* error;
  };
  // The first passes as an address but names no file, the second has a scheme that is not
  // accepted, and the third has a file name of 304 characters.
  const Case cases[] = {
      {"file://" + songs_ + "/gone.mp3", "No such file"},
      {"ftp://example/a.mp3", "Not a file, http or https address"},
      {"file:///" + std::string(300, 'x') + ".mp3", "The path is too long"},
  };
  BusClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.uri);
    const std::string said = client.Call(kPlayerInterface, "OpenUri", c.uri.c_str());
    EXPECT_NE(said.find(c.error), std::string::npos) << said;
  }
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_EQ(FrameText(), Song("three"));
  EXPECT_TRUE(TopLevel("Error") == 0) << "a refused request must not show a message";
  Close();
}

TEST_F(MprisTest, AStationsNewTitleArrivesAsPropertiesChanged) {
  radio::Server server;
  radio::Stream live;
  live.name = "Loopback FM";
  std::ifstream in(Song("one"), std::ios::binary);
  live.audio.assign(std::istreambuf_iterator<char>(in), {});
  live.gated = true;
  live.blocks = 40;
  // The empty strings keep the second title back: it is sixth in the list and must stay unseen
  // until release(8).
  live.metas = {"StreamTitle='Air - Cherry Blossom Girl';", "", "", "", "",
                "StreamTitle='Air - Playground Love';"};
  server.add_stream("/live", live);
  server.release(3);
  Launch({});
  SignalWatch watch;
  // Watching starts before the station is opened, so the signal for its first title cannot slip
  // by.
  ASSERT_TRUE(watch.Start());

  EXPECT_EQ(Say(std::string(kPlayer) + "open " + server.url("/live")), "");
  ASSERT_TRUE(MetadataIs("title", "Air - Cherry Blossom Girl"));
  EXPECT_EQ(Say(std::string(kPlayer) + "metadata xesam:url"), server.url("/live"));
  EXPECT_TRUE(WaitUntil([&] { return watch.Saw("Air - Cherry Blossom Girl"); }));
  EXPECT_FALSE(watch.Saw("Air - Playground Love"));
  server.release(8);
  EXPECT_TRUE(WaitUntil([&] { return watch.Saw("Air - Playground Love"); }))
      << "no PropertiesChanged with the new title";
  EXPECT_EQ(Say(std::string(kPlayer) + "metadata title"), "Air - Playground Love");
  EXPECT_EQ(Say(std::string(kPlayer) + "status"), "Playing");
  EXPECT_EQ(Say(std::string(kPlayer) + "stop"), "");
  ASSERT_TRUE(StatusIs("Stopped"));
  // StatusIs asks for the property, which says nothing about a signal having been sent, so that is
  // checked separately. The quotes match the way the dump writes a string value.
  EXPECT_TRUE(WaitUntil([&] { return watch.Saw("\"Stopped\""); }));
  Close();
}

TEST_F(MprisTest, AMethodDuringAPlaylistLoadIsRefusedWithoutBeepOrPointer) {
  // A long list, read slowly: while a station plays the reader pauses at
  // every line.
  const std::string list = dir_ + "/long.lst";
  {
    std::ofstream out(list);
    for (int i = 0; i < 100000; ++i) out << Song("one") << "\n";
  }
  // Set before the start, because the list is read while the program comes up and the slow reading
  // must already apply.
  g_app.stream = 1;
  ProfileWithEngine({{"Mp3List", DosOf(list)}, {"Tagdata", "0"}});
  Start();
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 1; }, 60s));
  ASSERT_TRUE(WaitUntil([] { return Say("playerctl -l").find("lirvan") != std::string::npos; }));
  // Cleared once the load is under way, so beeps heard later belong to the refused requests.
  PmTestClearBeeps();
  const PMTESTPOINTER before = PmTestPointer();

  BusClient client;
  for (const char* method : {"Next", "Play", "PlayPause"}) {
    SCOPED_TRACE(method);
    const std::string said = client.Call(kPlayerInterface, method);
    EXPECT_NE(said.find("org.mpris.MediaPlayer2.lirvan.Error.Busy: Lirvan is busy"),
              std::string::npos)
        << said;
  }
  const std::string open =
      client.Call(kPlayerInterface, "OpenUri", ("file://" + Song("two")).c_str());
  EXPECT_NE(open.find("Lirvan is busy"), std::string::npos) << open;
  EXPECT_EQ(client.Property(kPlayerInterface, "CanGoNext"), "b false");
  // The load was still running when the last answer came.
  ASSERT_EQ(g_app.busy.load(), 1) << "the load ended too soon to show the refusal";

  EXPECT_TRUE(PmTestBeeps().empty());
  EXPECT_EQ(PmTestPointer().hptr, before.hptr);
  // Nothing was asked to play.
  EXPECT_EQ(FrameText(), "Lirvan");
  // Ends the pause at each line, so that the rest of the 100000 entries loads within the time
  // allowed below.
  g_app.stream = 0;
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0; }, 120s));
  Close();
}

TEST_F(MprisTest, TheProgramGoesOnAndEndsCleanlyWhenTheBusGoesAway) {
  Launch({Song("one"), Song("two")});
  // Makes sure the program is really connected before the bus is taken away. After the stop
  // playerctl can reach nothing, so the checks go through the window.
  ASSERT_TRUE(StatusIs("Stopped"));
  bus_.Stop();
  // Still answering its own window: a song plays and stops.
  ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kPlayNextItem), MPVOID));
  ASSERT_TRUE(Shows(Song("one")));
  ASSERT_TRUE(WaitUntil([] { return g_app.busy.load() == 0; }));
  ASSERT_TRUE(WinPostMsg(g_app.client, WM_COMMAND, MPFROMSHORT(kStopItem), MPVOID));
  ASSERT_TRUE(Shows("Lirvan"));
  EXPECT_TRUE(TopLevel("Error") == 0);
  Close();
}

// Without a session bus the program runs as before and says nothing.
TEST_F(ProgramTest, WithoutASessionBusTheProgramRunsAndSaysNothing) {
  const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  // The text is copied because unsetenv and setenv may invalidate the pointer from getenv. Later
  // saved serves just to tell whether the variable was set at all.
  const std::string keep = saved != nullptr ? saved : "";
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ProfileWithEngine({{"Tagdata", "0"}});
  Start();
  WaitRunning();
  ASSERT_TRUE(PmTestWaitIdle(100000));
  EXPECT_TRUE(TopLevel("Error") == 0);
  EXPECT_TRUE(PmTestBeeps().empty());
  Close();
  if (saved != nullptr) setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
}

}  // namespace
