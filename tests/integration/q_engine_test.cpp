// q.exe as the program meets it: started as a process of its own, driven
// through \PIPE\QMP3, playing MP3 files made here and a loopback radio
// station, with its sound going to a WAV file.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pm/dospipe.h"
#include "support/radio_server.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

// Drives a real q.exe from outside and judges it by its pipe replies, its WAV output, its
// recordings and the connections a loopback station counts. The suite set-up makes the MP3s once
// in g_dir and points XDG_RUNTIME_DIR there, which has to happen before an engine is forked, as
// the child inherits it. A test then starts an EngineProcess, waits for ready(), sends commands
// with ask() or reply(), and polls with eventually(), since the effects of a command show up later
// than its answer. Gated stations hold audio back until release(), which lets a test change the
// recording target between known blocks.
std::string g_dir;  // this run's files; also the pipe directory's root

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

bool run(const std::string& cmd) {
  return std::system(cmd.c_str()) == 0;
}

// A file that cannot be opened gives an empty vector, the same as an empty file. read_wav() relies
// on this when it is polled before the WAV exists.
Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

// A missing file gives -1 and an empty one 0, so a check for at most 0 accepts both.
off_t file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The reply to one command; nullopt when the transaction failed.
std::optional<std::string> ask(const std::string& command) {
  char reply[2048];
  ULONG got = 0;
  APIRET rc = DosCallNPipe("\\PIPE\\QMP3", const_cast<char*>(command.data()),
                           static_cast<ULONG>(command.size()), reply, sizeof reply, &got, 5000);
  // A failed transaction stays distinct from an empty answer, which is a valid reply meaning that
  // nothing plays or nothing is known.
  if (rc != NO_ERROR) return std::nullopt;
  // The text ends at the first NUL or after got bytes, whichever comes first, so a reply without a
  // terminator is not read past its end.
  return std::string(reply, strnlen(reply, got));
}

// The marker for a failure is not empty, so a comparison with "" also proves that the pipe
// answered.
std::string reply(const std::string& command) {
  return ask(command).value_or("<failed>");
}

// Calls done about every 20 ms until it holds, so the check must bear being repeated. It returns
// at the first success and does not call done again, which wait_exit() needs because a child can
// be reaped only once.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 15s) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  // One last try after the deadline, for a condition that came true during the final sleep.
  return done();
}

// ---- The engine process -----------------------------------------------

class EngineProcess {
 public:
  // The engine starts asynchronously: the constructor returns right after the fork, and ready()
  // tells when the pipe answers. The variables in env are set in the child alone, so they do not
  // leak into later engines.
  explicit EngineProcess(std::vector<std::string> env = {}) {
    // The counter gives each engine its own error file, so two engines in one test do not
    // overwrite each other's messages.
    err_path_ = g_dir + "/engine" + std::to_string(++count_) + ".err";
    pid_ = fork();
    if (pid_ == 0) {
      // putenv keeps the pointer instead of copying, so the loop takes references to strings that
      // live until the exec.
      for (auto& e : env) putenv(e.data());
      int fd = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      execl(Q_EXE_PATH, "q.exe", static_cast<char*>(nullptr));
      // Reached only when the exec failed. _exit skips the exit handlers and buffered output
      // copied from the test process; 127 is the shell's code for a command not found.
      _exit(127);
    }
  }
  ~EngineProcess() {
    // An engine already waited for is left alone: its pid is free again and might belong to
    // another process.
    if (pid_ > 0 && !exited_) terminate();
  }

  pid_t pid() const { return pid_; }
  bool ready() {
    return eventually([] { return ask("*status info").has_value(); });
  }
  // SIGTERM; the exit status, or -1 when it did not end.
  int terminate() {
    ::kill(pid_, SIGTERM);
    return wait_exit(10s);
  }
  // Polls without blocking until the limit, then kills the engine and reaps it, so no zombie
  // remains on either path. An ordinary exit gives its own code, and death by a signal gives 128
  // plus the signal's number: an engine that SIGTERM (15) killed outright gives 143, not 0.
  int wait_exit(std::chrono::milliseconds limit) {
    int status = 0;
    bool ended = eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) {
      ::kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      exited_ = true;
      return -1;
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string errors() const {
    Bytes b = read_file(err_path_);
    return std::string(b.begin(), b.end());
  }

 private:
  static inline int count_ = 0;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string err_path_;
};

// ---- WAV files ----------------------------------------------------------

struct Wav {
  bool complete = false;  // the header's sizes agree with the file
  int rate = 0;
  int channels = 0;
  int bits = 0;
  std::vector<int16_t> samples;  // interleaved
  double seconds() const {
    // Samples are counted over both channels: 264600 samples / 2 channels / 44100 Hz = 3.0 s.
    // Without a format chunk the result is 0 instead of a division by zero.
    return channels && rate ? static_cast<double>(samples.size()) / channels / rate : 0;
  }
};

// Reads four bytes, lowest first: 44 AC 00 00 (hex) gives 0xAC44 = 44100. The top byte is widened
// to unsigned before the shift, since it could otherwise reach the sign bit of an int. The caller
// makes sure that at + 3 lies inside the buffer.
uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Walks the RIFF chunks up to the audio data. Missing, short or foreign files give the default
// Wav, whose complete is false, so tests can poll this while the engine is still writing.
Wav read_wav(const std::string& path) {
  Wav w;
  Bytes b = read_file(path);
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) || std::memcmp(b.data() + 8, "WAVE", 4)) {
    return w;
  }
  // The size in the RIFF header leaves out its own first 8 bytes, the tag and the size field.
  bool riff_ok = le32(b, 4) == b.size() - 8;
  size_t at = 12;
  while (at + 8 <= b.size()) {
    uint32_t size = le32(b, at + 4);
    // 24 bytes are the chunk's 8-byte header and the 16 bytes of a basic format; the fields read
    // below lie within them.
    if (!std::memcmp(b.data() + at, "fmt ", 4) && at + 24 <= b.size()) {
      w.channels = b[at + 10] | (b[at + 11] << 8);
      w.rate = static_cast<int>(le32(b, at + 12));
      w.bits = b[at + 22] | (b[at + 23] << 8);
    } else if (!std::memcmp(b.data() + at, "data", 4)) {
      // Demands that the data chunk ends exactly at the end of the file, besides a right RIFF
      // size. A file still growing, or one whose header was never brought up to date, fails this.
      w.complete = riff_ok && at + 8 + size == b.size();
      // Limited to the bytes really there, so a data size larger than the file still gives the
      // samples that exist.
      size_t n = std::min<size_t>(size, b.size() - at - 8) / 2;
      w.samples.resize(n);
      if (n > 0) std::memcpy(w.samples.data(), b.data() + at + 8, n * 2);
      break;
    }
    // Chunks start at even offsets: a chunk of 5 bytes takes 8 + 5 + 1 = 14, the last being a pad
    // byte its size does not count.
    at += 8 + size + (size & 1);
  }
  return w;
}

// The strongest frequency between 100 and 2000 Hz in one second of the
// first channel, from its middle.
int dominant_frequency(const Wav& w) {
  size_t frames = w.samples.size() / w.channels;
  // For three seconds at 44100 Hz there are 132300 frames, so n is 44100 and start is 44100: the
  // second from 1.0 to 2.0, clear of the encoder's edges. Shorter audio is used whole.
  size_t n = std::min<size_t>(w.rate, frames);
  size_t start = (frames - n) / 2;
  int best = 0;
  double best_power = -1;
  for (int f = 100; f <= 2000; ++f) {
    // The Goertzel recurrence, which measures the power at one frequency without a full transform.
    // Over one second the frequencies it tells apart lie 1 Hz from each other, which fits the
    // loop's step.
    double k = 2 * std::cos(2 * M_PI * f / w.rate), s1 = 0, s2 = 0;
    for (size_t i = 0; i < n; ++i) {
      double s0 = w.samples[(start + i) * w.channels] + k * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    // Strictly greater, so the lowest frequency wins a tie. Pure silence has power 0 throughout
    // and therefore gives 100, not 440.
    if (power > best_power) {
      best_power = power;
      best = f;
    }
  }
  return best;
}

// ---- Fixture -------------------------------------------------------------

class QEngine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/q_engine_test.XXXXXX";
    g_dir = mkdtemp(tmpl);
    // A private pipe directory: this run's engines meet nobody else's.
    setenv("XDG_RUNTIME_DIR", g_dir.c_str(), 1);
    // Only noted here; SetUp() turns it into a skip for each test.
    tools_ = have("sox") && have("lame");
    if (!tools_) return;
    const std::string d = g_dir;
    // The chain stops at the first command that fails and leaves made_ false. The two short tones
    // carry one kind of ID3 tag each, so each tag reader is tested alone. stream.mp3 is 20 s at
    // 128 kbit/s, about 320000 bytes, and serves both as a long file and as the stations' audio.
    made_ = run("sox -n -r 44100 -c 2 " + d + "/tone.wav synth 3 sine 440") &&
            run("lame --quiet --id3v1-only --tt 'Tone Title' --ta 'Tone Artist' " + d +
                "/tone.wav " + d + "/tone.mp3") &&
            run("lame --quiet --id3v2-only --tt 'Second Title' --ta 'Second Artist' " + d +
                "/tone.wav " + d + "/tone2.mp3") &&
            run("sox -n -r 44100 -c 2 " + d + "/long.wav synth 20 sine 440") &&
            run("lame --quiet -b 128 " + d + "/long.wav " + d + "/stream.mp3");
  }
  static void TearDownTestSuite() { run("rm -rf '" + g_dir + "'"); }

  void SetUp() override {
    // Missing tools skip the test, but tools that are there and fail make it fail, so a broken
    // set-up does not pass for a skipped one.
    if (!tools_) GTEST_SKIP() << "sox and lame are needed to make the test MP3s";
    ASSERT_TRUE(made_) << "sox or lame failed";
  }

  static std::string path(const std::string& name) { return g_dir + "/" + name; }
  // The engines of this run write to the same out.wav, so read it before another playback or
  // engine can replace it.
  static std::string wav_env() { return "Q_OUTPUT=wav:" + path("out.wav"); }

  // Returns a plain description of a station; a test adds its name, titles, gating or closing
  // before handing it to the server.
  static radio::Stream station(size_t blocks) {
    radio::Stream s;
    s.audio = read_file(path("stream.mp3"));
    s.blocks = blocks;
    return s;
  }

  static inline bool tools_ = false;
  static inline bool made_ = false;
};

// ---- Files ---------------------------------------------------------------

TEST_F(QEngine, PlaysAFileInRealTimeIntoACompleteWav) {
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  // Taken before the command, so the measured time can only be longer than the playback, never
  // shorter.
  auto shouted = std::chrono::steady_clock::now();
  ASSERT_TRUE(ask("*shout " + path("tone.mp3")));
  EXPECT_TRUE(eventually([] { return reply("*playtime") == "00:03"; })) << reply("*playtime");
  EXPECT_EQ(reply("*id3track"), "Tone Title");
  EXPECT_EQ(reply("*id3artist"), "Tone Artist");
  std::string status;
  // The reply is kept by the condition itself, so the checks below look at the very answer that
  // ended the wait.
  EXPECT_TRUE(eventually([&] { return !(status = reply("*status info")).empty(); }));
  EXPECT_NE(status.find("Layer III"), std::string::npos) << status;
  EXPECT_NE(status.find("44100"), std::string::npos) << status;
  EXPECT_NE(status.find("kbit/s"), std::string::npos) << status;

  // Playing keeps real time even into a file: the end, when nothing plays
  // any more, comes no sooner than the music would.
  EXPECT_TRUE(eventually([] { return reply("*status info").empty(); }));
  // The tone lasts 3 s; 200 ms are allowed for audio decoded ahead or still buffered at the end.
  EXPECT_GE(std::chrono::steady_clock::now() - shouted, 2800ms);
  Wav wav;
  EXPECT_TRUE(eventually([&] { return (wav = read_wav(path("out.wav"))).complete; }));
  EXPECT_EQ(wav.rate, 44100);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.bits, 16);
  // MP3 holds whole frames of 1152 samples, about 26 ms each, and the encoder adds padding, so the
  // length cannot match to the sample.
  EXPECT_NEAR(wav.seconds(), 3.0, 0.1);
  EXPECT_NEAR(dominant_frequency(wav), 440, 2);
  // Zero shows that the engine caught SIGTERM and ended by itself; being killed by it would give
  // 143.
  EXPECT_EQ(engine.terminate(), 0);
}

TEST_F(QEngine, DosPathsAndTagsOfBothKindsAndBadFilesGiveNoPlaytime) {
  ASSERT_TRUE(run("mkdir -p '" + path("My Music") + "' && cp " + path("tone.mp3") + " '" +
                  path("My Music/Song One.mp3") + "'"));
  // No byte here is 0xFF, with which an MPEG frame header starts, so a decoder finds no frame to
  // play.
  write_file(path("not audio.mp3"), std::string(20000, 'x'));
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();

  // The DOS form of the path, in other case: C: is the root.
  std::string dos = "C:" + path("my music/song one.MP3");
  // Turns /tmp/x/my music/song one.MP3 behind the drive letter into C:\tmp\x\my music\song
  // one.MP3. The file on disk is My Music/Song One.mp3, so the engine must find it regardless of
  // case.
  for (char& c : dos) c = c == '/' ? '\\' : c;
  ask("*shout " + dos);
  EXPECT_TRUE(eventually([] { return reply("*playtime") == "00:03"; })) << reply("*playtime");

  // Sent while the first tone may still play, so the new file's tags must replace the old ones.
  ask("*shout " + path("tone2.mp3"));
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Second Title"; }));
  EXPECT_EQ(reply("*id3artist"), "Second Artist");

  for (std::string bad : {path("missing.mp3"), path("not audio.mp3")}) {
    SCOPED_TRACE(bad);
    ask("*shout " + bad);
    // What the program waits before it asks, and more: the answer stays empty.
    for (int i = 0; i < 25; ++i) {
      // Asked 25 times at 100 ms, so for 2.5 s. A failed transaction would give "<failed>" and
      // fail here too.
      EXPECT_EQ(reply("*playtime"), "");
      std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(reply("*status info"), "");
    EXPECT_EQ(reply("*id3track"), "");
  }
}

TEST_F(QEngine, StopAndTerminateEndTheWavCleanly) {
  // A 20-second file, ended long before its end.
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  ask("*shout " + path("stream.mp3"));
  ASSERT_TRUE(eventually([] { return !reply("*status info").empty(); }));
  // Lets some audio reach the file. The bounds below are wide for slow machines: more than 0.2 s,
  // yet under half of the 20 s that the file holds.
  std::this_thread::sleep_for(500ms);
  ask("*stop ");
  Wav wav;
  EXPECT_TRUE(eventually([&] { return (wav = read_wav(path("out.wav"))).complete; }));
  EXPECT_GT(wav.seconds(), 0.2);
  EXPECT_LT(wav.seconds(), 10);
  EXPECT_EQ(reply("*playtime"), "");
  EXPECT_EQ(reply("*status info"), "");

  ask("*shout " + path("stream.mp3"));
  ASSERT_TRUE(eventually([] { return reply("*playtime") == "00:20"; }));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(engine.terminate(), 0);
  // Read once, without polling: the process has ended, so nothing could finish the header any
  // more.
  wav = read_wav(path("out.wav"));
  EXPECT_TRUE(wav.complete);
  EXPECT_GT(wav.seconds(), 0.2);
  EXPECT_LT(wav.seconds(), 10);
}

TEST_F(QEngine, WithoutADevicePlaybackGoesOnSilently) {
  EngineProcess engine({"Q_OUTPUT=no-such-driver"});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  auto shouted = std::chrono::steady_clock::now();
  ask("*shout " + path("tone.mp3"));
  EXPECT_TRUE(eventually([] { return reply("*playtime") == "00:03"; }));
  // Wait for a status first, then for its end. The status is also empty before playback starts, so
  // the second wait alone could succeed too early.
  EXPECT_TRUE(eventually([] { return !reply("*status info").empty(); }));
  EXPECT_TRUE(eventually([] { return reply("*status info").empty(); }));
  EXPECT_GE(std::chrono::steady_clock::now() - shouted, 2800ms);
  EXPECT_EQ(engine.terminate(), 0);
}

// ---- Streams -------------------------------------------------------------

TEST_F(QEngine, StreamTitlesFollowTheStationAndRecordingsHoldExactlyTheirBytes) {
  radio::Server server;
  radio::Stream live = station(8);
  live.name = "Loopback FM";
  // With gating, release(n) sets the total number of blocks let through, not how many more:
  // release(2) and then release(4) sends blocks 0 and 1, then 2 and 3.
  live.gated = true;
  // Entry i goes with block i, and an empty entry leaves the title as it was. Seeing a title
  // therefore tells the test how far the engine has read, and that is when it changes the
  // recording target.
  live.metas = {"",
                "StreamTitle='Artist One - Song One';StreamUrl='';",
                "",
                "StreamTitle='Artist Two - Song Two';",
                "StreamTitle='Station Jingle';",
                "StreamTitle='Four';",
                "StreamTitle='Five';",
                "StreamTitle='Six';"};
  server.add_stream("/live", live);
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();

  ask("*shout " + server.url("/live"));
  ASSERT_TRUE(eventually([&] { return server.open_connections("/live") == 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(reply("*status info"), "") << "no audio has come yet";

  server.release(2);
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Artist One - Song One"; }));
  EXPECT_EQ(reply("*id3artist"), "Artist One");
  EXPECT_TRUE(eventually([] { return !reply("*status info").empty(); }));

  // Blocks 2 and 3 go to the first file, appended to what it held; block 4
  // to the second; block 5 to none.
  const std::string rec1 = path("rec one.mp3"), rec2 = path("rec two.mp3");
  // Existing content that must survive: a recording appends and does not truncate.
  write_file(rec1, "OLD");
  ask("*writetodisk " + rec1);
  server.release(4);
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Artist Two - Song Two"; }));
  ask("*writetodisk " + rec2);
  server.release(5);
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Station Jingle"; }));
  // "Station Jingle" has no " - " to split at, so the station's name is given as the artist.
  EXPECT_EQ(reply("*id3artist"), "Loopback FM");
  ask("*writetodisk");
  server.release(6);
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Four"; }));

  Bytes want1 = {'O', 'L', 'D'};
  for (size_t i : {2, 3}) {
    Bytes b = server.block_audio("/live", i);
    want1.insert(want1.end(), b.begin(), b.end());
  }
  Bytes want2 = server.block_audio("/live", 4);
  // Sizes are polled because the last bytes may reach the disk after the title is visible; the
  // contents are compared once the sizes agree.
  EXPECT_TRUE(eventually([&] {
    return file_size(rec1) == static_cast<off_t>(want1.size()) &&
           file_size(rec2) == static_cast<off_t>(want2.size());
  }));
  EXPECT_TRUE(read_file(rec1) == want1) << "first recording differs";
  EXPECT_TRUE(read_file(rec2) == want2) << "second recording differs";
  EXPECT_TRUE(server.all_asked_for_metadata());

  // A file that cannot be written ends that recording, not the playback,
  // and the next one works.
  if (access("/dev/full", W_OK) == 0) {
    // /dev/full opens like a normal file but refuses each write with "no space left", so the
    // failure comes in mid-recording.
    ask("*writetodisk /dev/full");
    server.release(7);
    EXPECT_TRUE(eventually([] { return reply("*id3track") == "Five"; }));
    EXPECT_NE(reply("*status info"), "");
    const std::string rec = path("after full.mp3");
    ask("*writetodisk " + rec);
    server.release(8);
    EXPECT_TRUE(eventually([] { return reply("*id3track") == "Six"; }));
    // Block 6 went to the full device, so the new file must hold block 7 alone, with nothing
    // carried over.
    Bytes want = server.block_audio("/live", 7);
    EXPECT_TRUE(eventually([&] { return file_size(rec) == static_cast<off_t>(want.size()); }));
    EXPECT_TRUE(read_file(rec) == want);
  }
  // Needed when /dev/full is not there and the branch was skipped: the loop below waits for "Six",
  // which comes with the eighth block.
  server.release(8);

  // A recording ends when playback is stopped or replaced: the station's
  // next connection must not reach the file.
  for (std::string end : {std::string("*stop "), "*shout " + server.url("/live")}) {
    SCOPED_TRACE(end);
    // Four characters after the asterisk name the file: "after stop.mp3" and "after shou.mp3", so
    // the rounds do not share one.
    const std::string rec = path("after " + end.substr(1, 4) + ".mp3");
    ask("*writetodisk " + rec);
    ask(end);
    ask("*shout " + server.url("/live"));
    EXPECT_TRUE(eventually([] { return reply("*id3track") == "Six"; }));
    // Gives audio wrongly sent to the old recording time to show up in the file. No file and an
    // empty file are both accepted.
    std::this_thread::sleep_for(200ms);
    EXPECT_LE(file_size(rec), 0);
  }
  ask("*stop ");
  EXPECT_TRUE(eventually([&] { return server.open_connections("/live") == 0; }));
  EXPECT_EQ(reply("*status info"), "");
  EXPECT_EQ(reply("*id3track"), "");
}

TEST_F(QEngine, PlaylistsAndRedirectsLeadToTheStream) {
  radio::Server server;
  radio::Stream live = station(6);
  live.metas = {"StreamTitle='Via Playlist';"};
  server.add_stream("/live", live);
  // The Location is relative, so the engine must resolve it against the address it asked.
  server.add_page("/moved", "HTTP/1.1 302 Found\r\nLocation: /live\r\nContent-Length: 0\r\n\r\n");
  std::string pls = "[playlist]\nNumberOfEntries=1\nFile1=" + server.url("/moved") + "\n";
  server.add_page("/station.pls",
                  "HTTP/1.0 200 OK\r\nContent-Type: audio/x-scpls\r\n"
                  "Content-Length: " +
                      std::to_string(pls.size()) + "\r\n\r\n" + pls);
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();

  std::string address = server.url("/station.pls");
  address.replace(0, 4, "HTTP");
  ask("*shout " + address);
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Via Playlist"; }));
  EXPECT_TRUE(eventually([] { return !reply("*status info").empty(); }));
  // The playlist is read exactly once; the address inside it may be asked more often.
  EXPECT_EQ(server.connections("/station.pls"), 1);
  EXPECT_GE(server.connections("/moved"), 1);
}

TEST_F(QEngine, SilentStationLeavesStatusEmpty) {
  radio::Server server;
  server.add_stream("/silent", station(0));
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  ask("*shout " + server.url("/silent"));
  ASSERT_TRUE(eventually([&] { return server.open_connections("/silent") == 1; }));
  // As long as the program polls before it gives up, and every poll answered.
  for (int i = 0; i < 15; ++i) {
    // The optional is compared whole, so each of the 15 polls must both succeed and be empty.
    EXPECT_EQ(ask("*status info"), std::optional<std::string>(""));
    std::this_thread::sleep_for(100ms);
  }
  ask("*stop ");
  EXPECT_TRUE(eventually([&] { return server.open_connections("/silent") == 0; }));
}

TEST_F(QEngine, StationsThatStallOrDropNeverHoldUpThePipe) {
  radio::Server server;
  // This station stays connected after its three blocks and sends nothing more, while the other
  // one closes. The engine has to notice the first by time-out and the second by the end of the
  // connection.
  server.add_stream("/stall", station(3));
  radio::Stream drop = station(3);
  drop.close_at_end = true;
  server.add_stream("/drop", drop);
  // Shortened time-outs: the stall is noticed after a second, not fifteen.
  EngineProcess engine({wav_env(), "PM_TIME_SCALE=0.1"});
  ASSERT_TRUE(engine.ready()) << engine.errors();

  // Wraps a wait so that each round also sends a command, which shows that the pipe is served
  // during stalls and reconnects, not just after them.
  auto responsive = [](const std::function<bool()>& until) {
    return eventually([&] {
      EXPECT_TRUE(ask("*status info").has_value()) << "the pipe did not answer";
      return until();
    });
  };

  ask("*shout " + server.url("/stall"));
  EXPECT_TRUE(responsive([] { return !reply("*status info").empty(); }));
  // The stalled connection is given up and the station tried again.
  EXPECT_TRUE(responsive([&] { return server.connections("/stall") >= 2; }));
  ask("*stop ");
  EXPECT_TRUE(eventually([&] { return server.open_connections("/stall") == 0; }));

  // A station that keeps dropping is tried a few times, then given up.
  ask("*shout " + server.url("/drop"));
  EXPECT_TRUE(responsive([&] { return server.connections("/drop") >= 2; }));
  EXPECT_TRUE(responsive([] { return reply("*status info").empty(); }));
  // The count is taken after the status went empty and compared again a second later, so a retry
  // still to come would be caught.
  int tries = server.connections("/drop");
  EXPECT_LE(tries, 6);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(server.connections("/drop"), tries) << "still reconnecting after giving up";

  // Giving up on a station must leave the engine able to play.
  ask("*shout " + path("tone.mp3"));
  EXPECT_TRUE(eventually([] { return reply("*playtime") == "00:03"; }));
}

// ---- Hostile peers ---------------------------------------------------------

TEST_F(QEngine, StationTextsReachTheProgramWithoutControlBytes) {
  radio::Server server;
  radio::Stream live = station(4);
  live.name = "Evil\x1B[31mFM\x07";
  live.gated = true;
  live.metas = {"StreamTitle='A\x01rtist - So\rng\n\x7F\x1B]0;x\x07';", "StreamTitle='Jingle';"};
  server.add_stream("/live", live);
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  ask("*shout " + server.url("/live"));
  server.release(1);
  // Each control byte becomes one blank and none is dropped: "So\rng" gives "So ng", and the line
  // feed, 0x7F and 0x1B in a row give three blanks. Printable rests of an escape sequence, such as
  // "]0;x", stay.
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "A rtist - So ng   ]0;x "; }))
      << reply("*id3track");
  EXPECT_EQ(reply("*id3artist"), "A rtist");
  // Without an artist in the title the station's name stands for it.
  server.release(2);
  EXPECT_TRUE(eventually([] { return reply("*id3track") == "Jingle"; }));
  EXPECT_EQ(reply("*id3artist"), "Evil [31mFM ");
  server.release(4);
}

TEST_F(QEngine, RecordingTargetsThatWouldBlockCostNoLaterRecording) {
  radio::Server server;
  radio::Stream live = station(6);
  live.gated = true;
  server.add_stream("/live", live);
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  ask("*shout " + server.url("/live"));
  server.release(2);
  ASSERT_TRUE(eventually([] { return !reply("*status info").empty(); }));

  // A FIFO nobody reads, and one somebody does: the first would block the
  // open, the second every write once it is full.
  const std::string lonely = path("lonely.fifo"), read_fifo = path("read.fifo");
  ASSERT_EQ(mkfifo(lonely.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(read_fifo.c_str(), 0600), 0);
  // Without O_NONBLOCK this open would itself wait for a writer. With it the FIFO has a reader, so
  // an engine opening it for writing would get through.
  int reader = ::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  for (const std::string& target : {lonely, read_fifo}) {
    EXPECT_EQ(ask("*writetodisk " + target), std::optional<std::string>(""));
    EXPECT_EQ(ask("*writetodisk    "), std::optional<std::string>("")) << "blanks stop it";
  }
  // Left in force on purpose: the next command must replace a target that cannot be opened,
  // without waiting for it.
  EXPECT_EQ(ask("*writetodisk " + lonely), std::optional<std::string>(""));
  const std::string rec = path("after fifo.mp3");
  // Set before block 2 is released, so the file must hold that block from its first byte.
  EXPECT_EQ(ask("*writetodisk " + rec), std::optional<std::string>(""));
  server.release(3);
  Bytes want = server.block_audio("/live", 2);
  EXPECT_TRUE(eventually([&] { return file_size(rec) == static_cast<off_t>(want.size()); }));
  EXPECT_TRUE(read_file(rec) == want) << "the recording after the FIFO differs";
  char c;
  // Zero means an empty FIFO with no writer left. Audio would give 1, and a writer still holding
  // it open would give -1.
  EXPECT_EQ(::read(reader, &c, 1), 0) << "audio went into the FIFO";
  ::close(reader);
  EXPECT_FALSE(std::filesystem::exists(path("    "))) << "blanks taken as a file name";
}

// A raw client of the engine's pipe that connects and sends nothing.
int silent_client() {
  // Closed on exec, so an engine forked later does not inherit the socket and keep the connection
  // alive.
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s/pm/pipe/QMP3", g_dir.c_str());
  if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether every fd sees the end of its connection within the limit.
bool all_dropped(const std::vector<int>& fds, std::chrono::milliseconds limit) {
  // One deadline for the whole list, not one per client: 40 clients must be gone within the same
  // 10 s as 4. Once it has passed, the remaining ones are just checked without waiting.
  auto end = std::chrono::steady_clock::now() + limit;
  for (int fd : fds) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    char c;
    // Only a read of 0 bytes counts as the end of the connection. A byte of an answer or an error
    // makes the result false, so this also shows that the client was dropped unanswered.
    if (poll(&p, 1, static_cast<int>(std::max<long>(0, left.count()))) != 1 ||
        recv(fd, &c, 1, MSG_DONTWAIT) != 0)
      return false;
  }
  return true;
}

TEST_F(QEngine, IdleAndSlowClientsNeverHoldThePipe) {
  EngineProcess engine({wav_env()});
  ASSERT_TRUE(engine.ready()) << engine.errors();
  // First a few clients, then many, so that the answer does not depend on how many connections sit
  // idle.
  for (int idle : {4, 40}) {
    SCOPED_TRACE(std::to_string(idle) + " idle clients");
    std::vector<int> fds;
    for (int i = 0; i < idle; ++i) {
      int fd = silent_client();
      ASSERT_GE(fd, 0);
      fds.push_back(fd);
    }
    // The program's own transaction, with its usual 5 s bound, while they sit.
    EXPECT_EQ(ask("*playtime"), std::optional<std::string>(""));
    EXPECT_EQ(ask("*status info"), std::optional<std::string>(""));
    // Each is dropped after its second.
    EXPECT_TRUE(all_dropped(fds, 10s));
    for (int fd : fds) ::close(fd);
  }

  // A client that sends after its time is up is dropped unanswered, and its
  // request never carried out.
  int slow = silent_client();
  ASSERT_GE(slow, 0);
  // Half a second beyond the one second a client is given to send its request.
  std::this_thread::sleep_for(1500ms);
  const std::string late = "*shout " + path("tone.mp3");
  (void)!send(slow, ("M" + late).data(), late.size() + 1, MSG_NOSIGNAL);
  EXPECT_TRUE(all_dropped({slow}, 10s));
  ::close(slow);
  std::this_thread::sleep_for(300ms);
  // Had the late command been carried out, this would be "00:03". The same command sent in time
  // works below, so the file is not the reason.
  EXPECT_EQ(reply("*playtime"), "");
  ask("*shout " + path("tone.mp3"));
  EXPECT_TRUE(eventually([] { return reply("*playtime") == "00:03"; }));
}

// ---- The process -----------------------------------------------------------

TEST_F(QEngine, SecondEngineLeavesAtOnce) {
  EngineProcess first({wav_env()});
  ASSERT_TRUE(first.ready()) << first.errors();
  EngineProcess second({wav_env()});
  // ready() is not used for the second engine, since the first one would answer in its place. Its
  // exit code, and an error naming the pipe, show that it left by itself.
  EXPECT_EQ(second.wait_exit(10s), 1);
  EXPECT_NE(second.errors().find("QMP3"), std::string::npos) << second.errors();
  // The first engine must still own the pipe and play after the other's attempt.
  ask("*shout " + path("tone.mp3"));
  EXPECT_TRUE(eventually([] { return reply("*playtime") == "00:03"; }));
}

TEST_F(QEngine, EndsWithItsParent) {
  // A parent that starts the engine, tells us its pid, then is killed.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Three generations: the test, this stand-by parent, and the engine as its child. Killing the
  // middle one orphans the engine while the test lives on.
  pid_t parent = fork();
  if (parent == 0) {
    pid_t child = fork();
    if (child == 0) {
      execl(Q_EXE_PATH, "q.exe", static_cast<char*>(nullptr));
      _exit(127);
    }
    (void)!write(fds[1], &child, sizeof child);
    // Keeps the parent alive until it is killed, so the engine cannot end early for want of it.
    pause();
    _exit(0);
  }
  close(fds[1]);
  pid_t engine = 0;
  ASSERT_EQ(read(fds[0], &engine, sizeof engine), static_cast<ssize_t>(sizeof engine));
  close(fds[0]);
  ASSERT_TRUE(eventually([] { return ask("*status info").has_value(); }));
  ::kill(parent, SIGKILL);
  // Reaps the parent. The engine is not a child of the test and cannot be waited for, so its end
  // is seen by the pipe no longer answering.
  waitpid(parent, nullptr, 0);
  EXPECT_TRUE(eventually([] { return !ask("*status info").has_value(); }));
  ::kill(engine, SIGKILL);  // should it have lived on
}

}  // namespace
