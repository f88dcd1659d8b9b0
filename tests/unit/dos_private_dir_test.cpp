// The private directories of the platform's sockets: made private, and
// refused level by level when someone else could reach inside.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "dos/private_dir.h"

namespace {

namespace fs = std::filesystem;
using Fault = pm::dos::PrivateDir::Fault;

// Runs the private directory lookup against a scratch tree and checks both the directories it
// makes and the reasons it gives for refusing. The fixture makes a fresh root for each test and
// puts XDG_RUNTIME_DIR back afterwards, since the tests steer the lookup through that process-wide
// variable. A test therefore sets the variable first and calls the lookup second. The refusal
// cases are table-driven: each builds one bad layout under its own base, then compares fault,
// place and message.
class PrivateDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/pm-private-dir-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    // Kept apart from the value so that TearDown can tell a variable that was unset from one that
    // was set but empty.
    had_ = saved != nullptr;
    // Copied at once, because a later setenv may invalidate the pointer getenv returned.
    if (had_) saved_ = saved;
  }
  void TearDown() override {
    if (had_)
      setenv("XDG_RUNTIME_DIR", saved_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(root_, ec);
  }

  std::string root_, saved_;
  bool had_ = false;
};

TEST_F(PrivateDirTest, MissingLevelsAreMadePrivateOnlyWhenAsked) {
  setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
  const std::string want = root_ + "/pm/spy";
  EXPECT_EQ(pm::dos::private_dir_path("spy"), want);

  pm::dos::PrivateDir looked = pm::dos::private_dir("spy", false);
  EXPECT_EQ(looked.fault, Fault::missing);
  // The fault names the first level that is absent, /pm, and not the leaf that was asked for.
  EXPECT_EQ(looked.where, root_ + "/pm");
  EXPECT_FALSE(fs::exists(root_ + "/pm"));

  pm::dos::PrivateDir made = pm::dos::private_dir("spy", true);
  ASSERT_TRUE(made) << made.why();
  EXPECT_EQ(made.path, want);
  for (const std::string& d : {root_ + "/pm", want}) {
    struct stat st {};
    // lstat does not follow links, so a symlink to a directory would fail the S_ISDIR check below.
    ASSERT_EQ(lstat(d.c_str(), &st), 0) << d;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
    // The mask takes in the setuid, setgid and sticky bits too, so 01700 would fail as surely as
    // 0755.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << d;
  }
  EXPECT_TRUE(pm::dos::private_dir("spy", false)) << "found again without making it";
  EXPECT_TRUE(pm::dos::private_dir("pipe", true)) << "a second leaf beside it";
}

TEST_F(PrivateDirTest, WithoutARuntimeDirectoryTheyLiveUnderTmp) {
  // Unset, empty and relative values must all give the same fallback path. The cast gives the list
  // one element type; a bare nullptr would not deduce beside string literals.
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
    SCOPED_TRACE(value == nullptr ? "(unset)" : value);
    if (value == nullptr)
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", value, 1);
    EXPECT_EQ(pm::dos::private_dir_path("pipe"), "/tmp/pm-" + std::to_string(geteuid()) + "/pipe");
  }
}

TEST_F(PrivateDirTest, ALevelOthersCouldReachIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(const std::string& base)> make;
    bool create;
    Fault fault;
    const char* where;  // below the base
    const char* says;
    bool needs_root;
  };
  auto private_pm = [](const std::string& b) {
    fs::create_directory(b + "/pm");
    // Sets exactly 0700, whatever the umask left at creation, so that the level passes and the
    // fault comes from what the case adds.
    fs::permissions(b + "/pm", fs::perms::owner_all);
  };
  const Case cases[] = {
      {"the leaf is a symlink to a private directory",
       [&](const std::string& b) {
         private_pm(b);
         fs::create_directory(b + "/elsewhere");
         fs::permissions(b + "/elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(b + "/elsewhere", b + "/pm/spy");
       },
       true, Fault::not_directory, "/pm/spy", ": not a directory", false},
      {"the first level is a symlink",
       [](const std::string& b) {
         // The link's target holds a real spy directory, so a lookup that followed the link would
         // get past the first level.
         fs::create_directories(b + "/elsewhere/spy");
         fs::permissions(b + "/elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(b + "/elsewhere", b + "/pm");
       },
       false, Fault::not_directory, "/pm", ": not a directory", false},
      {"the leaf is a plain file",
       [&](const std::string& b) {
         private_pm(b);
         std::ofstream(b + "/pm/spy") << "x";
       },
       true, Fault::not_directory, "/pm/spy", ": not a directory", false},
      {"the leaf is writable by all",
       [&](const std::string& b) {
         private_pm(b);
         fs::create_directory(b + "/pm/spy");
         // Set explicitly, since a usual umask would strip the write bits for group and others at
         // creation.
         fs::permissions(b + "/pm/spy", fs::perms::all);
       },
       false, Fault::open_to_others, "/pm/spy", " is writable by others", false},
      {"the first level is writable by its group",
       [](const std::string& b) {
         fs::create_directory(b + "/pm");
         fs::permissions(b + "/pm", fs::perms::owner_all | fs::perms::group_write);
       },
       true, Fault::open_to_others, "/pm", " is writable by others", false},
      {"the first level belongs to another user",
       [&](const std::string& b) {
         private_pm(b);
         ASSERT_EQ(chown((b + "/pm").c_str(), 65534, 65534), 0);
       },
       true, Fault::foreign_owner, "/pm", " belongs to another user", true},
      {"the base does not exist", [](const std::string& b) { fs::remove(b); }, true, Fault::missing,
       "", ": ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Changing the owner takes root; continue drops this case alone and lets the rest of the table
    // run.
    if (c.needs_root && geteuid() != 0) continue;
    // The case's index in the table names its base, so the first uses root_/0 and no layout
    // disturbs another.
    const std::string base = root_ + "/" + std::to_string(&c - cases);
    fs::create_directory(base);
    c.make(base);
    setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
    pm::dos::PrivateDir d = pm::dos::private_dir("spy", c.create);
    EXPECT_FALSE(d);
    EXPECT_EQ(d.fault, c.fault);
    EXPECT_EQ(d.where, base + c.where);
    EXPECT_TRUE(d.path.empty());
    // rfind from position 0 matches only a prefix, so whatever follows is left open, as after the
    // bare ": " of the last case.
    EXPECT_EQ(d.why().rfind(d.where + c.says, 0), 0u) << d.why();
  }
}

}  // namespace
