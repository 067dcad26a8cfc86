/*
 * Checks how the configured download folder text becomes a path and how that folder is then
 * created. download_dir_path takes the text, a path style and two known-folder lookups (downloads,
 * then home) and returns a path or an error text, so Windows and POSIX rules can both be checked
 * on any host. resolve_download_dir turns the text stored in the app's MultiWindowState into a
 * folder and creates it with its parents.
 */
#include "util/download_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/downloads/download_folder.hpp"
#include "app/state.hpp"
#include "shell/fake/fake_backend.hpp"

using namespace orlo;
namespace fs = std::filesystem;

namespace {

// Fixed answers for the downloads and home lookups, in that order.
KnownFolders windows_folders() {
  return {[] { return shell::Result<std::string>("C:\\Users\\me\\Downloads"); },
          [] { return shell::Result<std::string>("C:\\Users\\me"); }};
}
KnownFolders posix_folders() {
  return {[] { return shell::Result<std::string>("/home/me/Downloads"); },
          [] { return shell::Result<std::string>("/home/me"); }};
}

// Flattens a result into one string, with errors prefixed "error: ", so paths and error texts
// share one table.
std::string path_or_error(const shell::Result<std::string>& r) {
  return r ? *r : "error: " + r.error().text;
}

const std::string kAfterHome =
    "error: Download directory after ~/ must be relative to the home directory";
const std::string kNotAbsolute = "error: Download directory must be an absolute path or ~/path";

}  // namespace

// Empty means the downloads folder, and ~ or ~/ means home. After ~/ the rest is appended with a
// backslash and kept as typed, so ~/Files/Saved gives C:\Users\me\Files/Saved. A rest that is
// itself rooted (a drive, a doubled slash, a UNC prefix) is refused, and ~ followed by anything
// other than / is not a home path. Drive-relative and driveless rooted forms are not absolute, and
// an embedded NUL makes any input unusable.
TEST(DownloadDirPath, WindowsRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "C:\\Users\\me\\Downloads"},
      {"~", "C:\\Users\\me"},
      {"~/", "C:\\Users\\me"},
      {"~/Files/Saved", "C:\\Users\\me\\Files/Saved"},
      {"~/C:/x", kAfterHome},
      {"~//x", kAfterHome},
      {"~/\\\\server\\share", kAfterHome},
      {"~\\x", kNotAbsolute},
      {"~me/x", kNotAbsolute},
      {"relative\\dir", kNotAbsolute},
      {"D:", kNotAbsolute},
      {"D:Saved", kNotAbsolute},
      {"\\Saved", kNotAbsolute},  // rooted but without a drive
      {"D:\\Saved", "D:\\Saved"},
      {"D:/Saved", "D:/Saved"},
      {"\\\\server\\share\\dl", "\\\\server\\share\\dl"},
      {"\\\\?\\C:\\dl", "\\\\?\\C:\\dl"},
      {std::string("D:\\Sa\0ved", 9), kNotAbsolute},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(path_or_error(download_dir_path(input, PathStyle::Windows, windows_folders())),
              expected)
        << "download_dir: " << input;
}

TEST(DownloadDirPath, PosixRules) {
  // The same rules apply with / as the only separator; a NUL is refused after ~/ as well.
  const std::pair<std::string, std::string> cases[] = {
      {"", "/home/me/Downloads"},
      {"~", "/home/me"},
      {"~/Files/Saved", "/home/me/Files/Saved"},
      {"~//x", kAfterHome},
      {"~\\x", kNotAbsolute},
      {"relative/dir", kNotAbsolute},
      {"/srv/dl", "/srv/dl"},
      {std::string("/srv/d\0l", 8), kNotAbsolute},
      {std::string("~/d\0l", 5), kNotAbsolute},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(path_or_error(download_dir_path(input, PathStyle::Posix, posix_folders())), expected)
        << "download_dir: " << input;
}

TEST(DownloadDirPath, KnownFolderErrorsPassThrough) {
  KnownFolders missing{[] { return shell::Result<std::string>(shell::Error("no downloads")); },
                       [] { return shell::Result<std::string>(shell::Error("no home")); }};
  // The downloads lookup's error surfaces for empty input, and the home lookup's error for ~/
  // input, each unchanged.
  EXPECT_EQ(path_or_error(download_dir_path("", PathStyle::Posix, missing)), "error: no downloads");
  EXPECT_EQ(path_or_error(download_dir_path("~/x", PathStyle::Posix, missing)), "error: no home");
  // An absolute folder needs neither.
  EXPECT_EQ(path_or_error(download_dir_path("/x", PathStyle::Posix, missing)), "/x");
}

class ResolveDownloadDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder, named by process id and test name, and it is cleared first in
    // case an earlier run left one behind.
    root_ = fs::temp_directory_path() /
            ("orlo-dldir-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  // A fake app whose stored configuration holds only the given download_dir.
  shell::fake::FakeApp app_with(const std::string& download_dir) {
    auto fake = shell::fake::make_fake_app();
    auto state = std::make_shared<MultiWindowState>();
    state->app_config.download_dir = download_dir;
    fake.app->manage(state);
    return fake;
  }
  fs::path root_;
};

TEST_F(ResolveDownloadDir, CreatesTheFolderWithItsParents) {
  const std::string folder = (root_ / "a" / "b" / "c").string();
  auto fake = app_with(folder);
  auto resolved = resolve_download_dir(*fake.app);
  ASSERT_TRUE(resolved) << resolved.error().text;
  EXPECT_EQ(*resolved, folder);
  EXPECT_TRUE(fs::is_directory(folder));
  // A second call finds the folder already there.
  EXPECT_TRUE(resolve_download_dir(*fake.app));
}

TEST_F(ResolveDownloadDir, ReportsAFolderThatCannotBeCreated) {
  // A regular file where a parent folder should be makes creation fail; the error names the folder
  // and then adds the system's reason.
  std::ofstream(root_ / "file") << "x";
  const std::string folder = (root_ / "file" / "sub").string();
  auto fake = app_with(folder);
  auto resolved = resolve_download_dir(*fake.app);
  ASSERT_FALSE(resolved);
  EXPECT_TRUE(
      resolved.error().text.starts_with("Cannot create download directory " + folder + ": "))
      << resolved.error().text;
}

TEST_F(ResolveDownloadDir, NeedsTheStoredConfiguration) {
  // Without a managed MultiWindowState there is no configuration to read.
  auto fake = shell::fake::make_fake_app();
  auto resolved = resolve_download_dir(*fake.app);
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().text, "Missing app download configuration");
}
