/*
 * Tests the path helpers: XDG folder lookup with fallbacks under HOME, app folders named by the
 * configured identifier, and the downloads folder read from user-dirs.dirs. It also covers atomic
 * writes through a temporary file and a rename, private folder creation, removal of temporaries
 * left by ended processes, UTF-8 checked reads and the executable path. Each PathsTest gets a
 * fresh mkdtemp root_, removed in TearDown, and an EnvGuard that puts back every variable a test
 * changed when the fixture is destroyed, so environment changes do not reach later tests.
 */
#include "shell/paths.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "shell/fake/fake_backend.hpp"

using namespace orlo::shell;
namespace fs = std::filesystem;

namespace {

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
 public:
  // Only the value seen before the first change is saved, so setting a name twice still restores
  // the original. A variable that did not exist is saved as nullopt so it is unset again.
  void set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value unsets the variable, which lets a test make a variable missing.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvGuard() {
    for (auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  // Keyed by variable name; nullopt marks a variable that was absent before the test touched it.
  std::map<std::string, std::optional<std::string>> saved_;
};

class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orlo-paths-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
  EnvGuard env_;
};

}  // namespace

// An absolute XDG variable is taken as given. A relative XDG_CONFIG_HOME is ignored in favour of
// HOME/.config, and an unset XDG_DATA_HOME falls back to HOME/.local/share.
TEST_F(PathsTest, XdgVariablesWinAndRelativeOnesAreIgnored) {
  env_.set("HOME", "/home/ada");
  env_.set("XDG_CONFIG_HOME", "/cfg");
  env_.set("XDG_DATA_HOME", "/data");
  EXPECT_EQ(*roaming_app_data_dir(), "/cfg");
  EXPECT_EQ(*local_app_data_dir(), "/data");
  EXPECT_EQ(*home_dir(), "/home/ada");

  env_.set("XDG_CONFIG_HOME", "relative/cfg");
  env_.set("XDG_DATA_HOME", nullptr);
  EXPECT_EQ(*roaming_app_data_dir(), "/home/ada/.config");
  EXPECT_EQ(*local_app_data_dir(), "/home/ada/.local/share");
}

TEST_F(PathsTest, AppFoldersAreNamedByTheIdentifier) {
  env_.set("XDG_CONFIG_HOME", "/cfg");
  env_.set("XDG_DATA_HOME", "/data");
  Context context;
  context.config.identifier = "dev.orlo.halvek";
  auto harness = fake::make_fake_app(context);
  EXPECT_EQ(*app_data_dir(*harness.app), "/cfg/dev.orlo.halvek");
  EXPECT_EQ(*app_local_data_dir(*harness.app), "/data/dev.orlo.halvek");

  // An empty identifier, "..", or one containing a slash makes app_data_dir fail instead of
  // returning a path under /cfg.
  for (const char* bad : {"", "..", "a/b"}) {
    harness.app->context().config.identifier = bad;
    EXPECT_FALSE(app_data_dir(*harness.app).ok()) << bad;
  }
}

TEST_F(PathsTest, DownloadsFolderFollowsUserDirs) {
  env_.set("HOME", root_.c_str());
  // XDG_CONFIG_HOME points at root_, so the user-dirs.dirs written below is the file read; before
  // it exists, the result is HOME/Downloads.
  env_.set("XDG_CONFIG_HOME", root_.c_str());
  EXPECT_EQ(*downloads_dir(), root_ + "/Downloads") << "no user-dirs file";

  struct Case {
    std::string line;
    std::string expected;
  };
  // $HOME expands to HOME and an absolute path is kept, and an escaped quote becomes a plain
  // quote. The home folder itself, a relative path or a commented-out line all fall back to
  // HOME/Downloads.
  const Case cases[] = {
      {"XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"", root_ + "/Fetched"},
      {"XDG_DOWNLOAD_DIR=\"/srv/drop\"", "/srv/drop"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/My\\\"Files\"", root_ + "/My\"Files"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/\"", root_ + "/Downloads"},  // the home folder: not set up
      {"XDG_DOWNLOAD_DIR=\"relative\"", root_ + "/Downloads"},
      {"# XDG_DOWNLOAD_DIR=\"/nope\"", root_ + "/Downloads"},
  };
  for (const auto& c : cases) {
    // trunc rewrites the file for each case. The desktop line ahead of it shows that other keys in
    // the file are skipped.
    std::ofstream(root_ + "/user-dirs.dirs", std::ios::trunc)
        << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << c.line << "\n";
    EXPECT_EQ(*downloads_dir(), c.expected) << c.line;
  }
}

TEST_F(PathsTest, AtomicWriteReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  const std::string file = root_ + "/state.json";
  // A 100000-byte write followed by "short" checks that the second write replaces the file;
  // writing over it in place would leave the first text's tail.
  ASSERT_TRUE(write_file_atomically(file, std::string(100000, 'a')));
  ASSERT_TRUE(write_file_atomically(file, "short"));
  EXPECT_EQ(*read_text_file(file), "short");
  // Exactly one entry in root_ means no temporary file was left beside state.json.
  int count = 0;
  for (auto& entry : fs::directory_iterator(root_)) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1);

  // The default options do not create a missing parent folder, and the failure is reported as
  // NotFound.
  auto missing_folder = write_file_atomically(root_ + "/no/such/file", "x");
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error().kind, ErrorKind::NotFound);
}

TEST_F(PathsTest, PrivateFoldersAndFilesAreTheUsersAlone) {
  auto mode = [](const std::string& path) {
    struct stat info {};
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
  };
  // Missing folders on the way are private from the start, whatever the umask lets through.
  ASSERT_TRUE(make_private_folder(root_ + "/config/app/profile/"));
  for (const char* folder : {"/config", "/config/app", "/config/app/profile"})
    EXPECT_EQ(mode(root_ + folder), 0700u) << folder;
  // A folder that exists open to others is closed; its parents are not ours to change.
  ASSERT_EQ(mkdir((root_ + "/open").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((root_ + "/open/profile").c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, so chmod makes the folder really open before
  // make_private_folder closes it.
  chmod((root_ + "/open/profile").c_str(), 0777);
  ASSERT_TRUE(make_private_folder(root_ + "/open/profile"));
  EXPECT_EQ(mode(root_ + "/open/profile"), 0700u);
  EXPECT_EQ(mode(root_ + "/open"), 0755u);
  // A file where the folder should be is an error, not a folder.
  std::ofstream(root_ + "/file") << "x";
  EXPECT_FALSE(make_private_folder(root_ + "/file").ok());
  // Both a file at the path and a file standing where a parent folder should be make the call
  // fail.
  EXPECT_FALSE(make_private_folder(root_ + "/file/below").ok());

  ASSERT_TRUE(write_file_atomically(root_ + "/config/app/state.json", "{}"));
  // A file written atomically gets mode 0600, independent of the umask.
  EXPECT_EQ(mode(root_ + "/config/app/state.json"), 0600u);
}

// What is in a folder, by name; a folder shows as "/".
static std::map<std::string, std::string> folder_content(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    out[name] = entry.is_directory() ? "/" : *read_text_file(entry.path().string());
  }
  return out;
}

TEST_F(PathsTest, AtomicWriteFailureLeavesTheTargetAndNoTemporaryFile) {
  struct Case {
    const char* name;
    WriteOptions options;
  };
  // Both the default unique temporary name and the fixed Partial name, with folder creation off,
  // must clean up after a failed rename.
  const Case cases[] = {{"unique", {}}, {"partial", {TemporaryName::Partial, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = root_ + "/" + c.name;
    // A non-empty folder at the target path makes the final rename fail only after the temporary
    // has been written.
    fs::create_directories(folder + "/state.json/in-the-way");  // the rename cannot replace it
    auto failed = write_file_atomically(folder + "/state.json", "new", c.options);
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error().text.find("cannot replace"), std::string::npos) << failed.error().text;
    // Only the in-the-way folder remains, so the temporary was removed after the rename failed and
    // the target was left as it was.
    EXPECT_EQ(folder_content(folder), (std::map<std::string, std::string>{{"state.json", "/"}}));
  }
}

TEST_F(PathsTest, PartialTemporaryLeftByACrashIsReplaced) {
  const std::string file = root_ + "/notes/ext.ids";
  // Without its folder the write fails, unless it may create it.
  EXPECT_FALSE(write_file_atomically(file, "a\n", {TemporaryName::Partial, false}).ok());
  ASSERT_TRUE(write_file_atomically(file, "a\n", {TemporaryName::Partial, true}).ok());
  // Stands in for a crash: a .partial file longer than the next text. The following write must
  // replace it entirely so no old tail survives, and then rename it onto ext.ids.
  std::ofstream(file + ".partial") << "a longer text that an earlier run left half written";
  ASSERT_TRUE(write_file_atomically(file, "b\n", {TemporaryName::Partial, false}).ok());
  EXPECT_EQ(folder_content(root_ + "/notes"),
            (std::map<std::string, std::string>{{"ext.ids", "b\n"}}));
}

TEST_F(PathsTest, AStartRemovesOnlyTheWritersTemporariesOfEndedProcesses) {
  // A process that has ended: a child that exits at once.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ::waitpid(child, nullptr, 0);
  // The child has exited and been reaped, so its pid, paired with 1 as the identity's second
  // field, should no longer count as running.
  const ProcessIdentity gone{static_cast<uint64_t>(child), 1};
  const ProcessIdentity alive = current_process_identity();
  ASSERT_FALSE(process_running(gone));
  ASSERT_TRUE(process_running(alive));
  const std::string key = temp_marker_key();

  // The expected prefix fixes how writer_temp_name spells a name: a leading dot, the target name,
  // ".tmp-", the pid and then two further numbers.
  const std::string dead = writer_temp_name(".window-state.json", gone, 1, key);
  const std::string dead_storage = writer_temp_name("local.json", gone, 2, key);
  EXPECT_TRUE(dead.starts_with("..window-state.json.tmp-" + std::to_string(child) + "-1-1-"))
      << dead;
  const std::string live = writer_temp_name("last-url.txt", alive, 3, key);
  // What a user or another program may keep: look-alikes without the program's check, the old
  // unmarked form, and one made with another machine's key.
  const std::vector<std::string> kept_others = {
      ".notes.tmp-" + std::to_string(child) + "-1",
      ".notes.tmp-" + std::to_string(child) + "-1-1-0123456789ab",
      writer_temp_name("x.json", gone, 4, key + "-elsewhere"), "state.json", "a.tmp-1-1-1"};
  for (const auto& name : {dead, dead_storage, live}) std::ofstream(root_ + "/" + name) << "x";
  for (const auto& name : kept_others) std::ofstream(root_ + "/" + name) << "mine";
  // A folder with a temporary's name is not a file the writer made.
  const std::string folder_named = writer_temp_name("dir", gone, 5, key);
  fs::create_directory(root_ + "/" + folder_named);

  // Only dead and dead_storage may go. live belongs to this running process, and the kept names
  // lack the program's mark or were made with another key. folder_named is a folder, not a file.
  remove_dead_writers_temporaries(root_);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(root_)) left.insert(entry.path().filename());
  std::set<std::string> expected(kept_others.begin(), kept_others.end());
  expected.insert(live);
  expected.insert(folder_named);
  EXPECT_EQ(left, expected);
  remove_dead_writers_temporaries(root_ + "/missing");  // nothing to do, no failure
}

TEST_F(PathsTest, ReadTextFileReportsMissingFilesAndNonUtf8Text) {
  auto missing = read_text_file(root_ + "/missing.txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::NotFound);

  // 0xE9 on its own is not valid UTF-8, so the read reports InvalidData rather than passing the
  // bytes on.
  std::ofstream(root_ + "/latin1.txt", std::ios::binary) << "caf\xe9";
  auto latin1 = read_text_file(root_ + "/latin1.txt");
  ASSERT_FALSE(latin1.ok());
  EXPECT_EQ(latin1.error().kind, ErrorKind::InvalidData);

  std::ofstream(root_ + "/utf8.txt", std::ios::binary)
      << "caf\xc3\xa9 \xe6\x96\xb0 \xf0\x9f\x98\x80";
  EXPECT_EQ(*read_text_file(root_ + "/utf8.txt"), "caf\xc3\xa9 \xe6\x96\xb0 \xf0\x9f\x98\x80");
}

TEST(Paths, ExecutablePathIsThisTestProgram) {
  auto exe = current_exe_path();
  ASSERT_TRUE(exe.ok());
  // fs::equivalent compares the files themselves, so a different spelling of the same path still
  // passes.
  EXPECT_TRUE(fs::equivalent(*exe, "/proc/self/exe"));
}
