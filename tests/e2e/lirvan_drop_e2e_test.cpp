// Dropping files on the real program's playlist under Xvfb, the way a file
// manager drags them over XDND: one MP3 is taken and plays through the real
// engine (its WAV output grows), two files at once are refused. Without a
// window manager, or with openbox when E2E_WM=openbox.
// gtest first: Xlib's macros (None, Bool, Status) would break its headers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "pm/shell.h"

namespace {

using namespace e2e;

// Fixture that gives a test its own directory tree, a private X server and a copy of the program.
// Env() ties them together: the program and pmspy both get it, so they share one display and one
// runtime directory.
class DropE2E : public ::testing::Test {
 protected:
  // A skip or a failed assertion here keeps the test body from running, but TearDown still runs,
  // so it must cope with a half-built fixture.
  void SetUp() override {
    if (!have("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    if (!have("sox") || !have("lame")) GTEST_SKIP() << "sox and lame make the dropped song";
    const bool with_wm = openbox_wanted();
    if (with_wm && !have("openbox")) GTEST_SKIP() << "openbox is not installed";

    root_ = fs::temp_directory_path() / ("lirvan-drop-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* sub : {"home", "config", "data", "runtime", "prog", "my songs"})
      fs::create_directories(root_ / sub);
    // The XDG base directory specification requires the runtime directory to be accessible to its
    // owner only.
    fs::permissions(root_ / "runtime", fs::perms::owner_all);
    // The spaces in the directory and file names are deliberate: they make Drag escape its URIs.
    songs_ = root_ / "my songs";
    const std::string wav = (songs_ / "tone.wav").string();
    ASSERT_EQ(
        run({"sox", "-n", "-r", "44100", "-c", "2", wav, "synth", "20", "sine", "440"}).status, 0);
    ASSERT_EQ(
        run({"lame", "--quiet", "-b", "128", wav, (songs_ / "Tone Song.mp3").string()}, {}, "", 30s)
            .status,
        0);
    fs::copy_file(songs_ / "Tone Song.mp3", songs_ / "other.mp3");

    ASSERT_EQ(x_.start(with_wm, root_ / "home"), "");
    prog_ = root_ / "prog";
    fs::copy_file(LIRVAN_BIN, prog_ / "lirvan");
    fs::copy_file(Q_EXE, prog_ / "q.exe");
    // The profile has to be complete before the program starts, and its paths are DOS paths.
    HINI ini = PrfOpenProfile(0, dos_path(prog_ / "lirvan.ini").c_str());
    ASSERT_NE(ini, NULLHANDLE);
    ASSERT_TRUE(PrfWriteProfileString(ini, "Lirvan", "Qapp", dos_path(prog_ / "q.exe").c_str()));
    ASSERT_TRUE(PrfWriteProfileString(ini, "Lirvan", "Tagdata", "0"));
    PrfCloseProfile(ini);
  }

  void TearDown() override {
    // Processes go first, then the directory, so that nothing still writes under root_ while it is
    // being removed.
    x_.stop_all();
    stop_all_children();
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::map<std::string, std::string> Env() const {
    return {{"DISPLAY", x_.display},
            {"PM_DRIVER", "x11"},
            {"PM_SPY", "1"},
            {"HOME", (root_ / "home").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_RUNTIME_DIR", (root_ / "runtime").string()},
            {"Q_OUTPUT", "wav:" + wav_out().string()}};
  }
  fs::path wav_out() const { return root_ / "out.wav"; }

  // A failed pmspy call gives an empty tree, which find_window answers with nullopt, so polling
  // callers simply try again.
  std::vector<SpyWindow> Tree(pid_t pid) {
    RunResult r = run({PMSPY_BIN, "-p", std::to_string(pid), "tree"}, Env(), "", 15s);
    return r.status == 0 ? parse_spy_tree(r.out) : std::vector<SpyWindow>{};
  }

  // What the source program printed for a drag of these URIs onto the box.
  std::string Drag(const SpyWindow& box, const std::vector<std::string>& names) {
    // The centre is already in X coordinates, counted from the top: a box with sy=300 and cy=200
    // gives row 768 - 1 - (300 + 100) = 367.
    std::vector<std::string> argv{XDND_SOURCE, std::to_string(box.center_x()),
                                  std::to_string(box.center_y())};
    for (const std::string& n : names) {
      std::string uri = "file://" + (songs_ / n).string();
      // Only spaces are escaped: "my songs/Tone Song.mp3" becomes "my%20songs/Tone%20Song.mp3".
      // The loop ends because the replacement contains no space.
      for (size_t at; (at = uri.find(' ')) != std::string::npos;) uri.replace(at, 1, "%20");
      argv.push_back(uri);
    }
    return run(argv, {{"DISPLAY", x_.display}}, "", 15s).out;
  }

  fs::path root_, prog_, songs_;
  Xserver x_;
};

TEST_F(DropE2E, OneDroppedMp3PlaysAndTwoAreRefused) {
  const pid_t lirvan = spawn({(prog_ / "lirvan").string()}, Env());
  ASSERT_TRUE(poll_until(
      [&] {
        RunResult r = run({PMSPY_BIN, "-p", std::to_string(lirvan), "timers"}, Env(), "", 15s);
        return r.out.find("id=32765") != std::string::npos;
      },
      30s))
      << "the program never got to its message loop";
  std::optional<SpyWindow> box;
  ASSERT_TRUE(poll_until(
      [&] {
        // The last box found is kept for both drags. A visible window without a size yet is not
        // enough, since the drop point is computed from it.
        box =
            find_window(Tree(lirvan), [](const SpyWindow& w) { return w.id == 701 && w.visible; });
        return box.has_value() && box->cx > 0 && box->cy > 0;
      },
      20s));
  auto frame_title = [&] {
    std::optional<SpyWindow> frame = find_window(Tree(lirvan), [](const SpyWindow& w) {
      return w.depth == 0 && w.cls == "#1" && w.visible;
    });
    return frame ? frame->text : std::string();
  };
  // The idle title must be there first, or the later check that nothing plays would have no
  // baseline.
  ASSERT_TRUE(poll_until([&] { return frame_title() == "Lirvan"; }, 20s)) << frame_title();

  std::string out = Drag(*box, {"Tone Song.mp3", "other.mp3"});
  EXPECT_NE(out.find("status accept=0 action=None"), std::string::npos) << out;
  EXPECT_EQ(out.find("accept=1"), std::string::npos) << out;
  EXPECT_NE(out.find("left"), std::string::npos) << out;
  EXPECT_EQ(frame_title(), "Lirvan") << "nothing plays";

  out = Drag(*box, {"Tone Song.mp3"});
  EXPECT_NE(out.find("status accept=1 action=XdndActionCopy"), std::string::npos) << out;
  EXPECT_NE(out.find("finished accept=1 action=XdndActionCopy"), std::string::npos) << out;
  // The title is compared with the whole DOS path, of the form C:\tmp\...\my songs\Tone Song.mp3.
  const std::string song = dos_path(songs_ / "Tone Song.mp3");
  EXPECT_TRUE(poll_until([&] { return frame_title() == song; }, 20s)) << frame_title();
  // The engine plays it: its output grows past the header.
  EXPECT_TRUE(poll_until(
      [&] {
        // With an error code, a file not yet created does not throw. The size returned is then the
        // largest uintmax_t, which passes the comparison, so ec must be tested too.
        std::error_code ec;
        return fs::file_size(wav_out(), ec) > 44100 && !ec;
      },
      20s));
}

}  // namespace
