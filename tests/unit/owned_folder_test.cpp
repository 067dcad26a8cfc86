/*
 * Tests owned_folder, which creates or reuses a chain of named folders below a base and returns
 * the deepest path, and read_owned_file, which returns a file's text. Each test gets a fresh
 * mkdtemp folder as root_ and removes it in TearDown. The cases check that new folders end up mode
 * 0700, and that folders another local user could have planted are refused without anything being
 * created through them. They also check that a base anyone can write to passes only with the
 * sticky bit.
 */
#include "shell/owned_folder.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace orlo::shell;
namespace fs = std::filesystem;

namespace {

class OwnedFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orlo-owned-XXXXXX";
    root_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(root_); }

  // lstat reports a link's own mode rather than its target's, and the 07777 mask keeps the
  // permission, setuid, setgid and sticky bits.
  unsigned mode(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  }
  // Only root can hand a name to another user.
  bool give_away(const std::string& path) { return chown(path.c_str(), geteuid() + 1, -1) == 0; }

  std::string root_;
};

TEST_F(OwnedFolder, MissingFoldersAreCreatedPrivate) {
  const std::string base = root_ + "/cache";  // missing as well
  // Three names give three nested levels, and base itself does not exist yet, so the call must
  // create four folders and return base/orlo-shell/web-extension/0123.
  auto folder = owned_folder(base, {"orlo-shell", "web-extension", "0123"});
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  EXPECT_EQ(*folder, base + "/orlo-shell/web-extension/0123");
  for (const std::string& path : {base, base + "/orlo-shell", *folder})
    EXPECT_EQ(mode(path), 0700u);
  // Once there, the same folders are taken again.
  EXPECT_TRUE(owned_folder(base, {"orlo-shell", "web-extension", "0123"}).ok());
}

TEST_F(OwnedFolder, FoldersOthersCouldHavePreparedAreRefused) {
  // What another local user could have done before the first start.
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> prepare;  // false: cannot be set up here
  };
  const Case cases[] = {
      {"open to all",
       [](const std::string& p) {
         // mkdir's mode is reduced by the umask, so chmod sets the exact open mode the case needs.
         return mkdir(p.c_str(), 0777) == 0 && chmod(p.c_str(), 0777) == 0;
       }},
      {"group writable",
       [](const std::string& p) {
         return mkdir(p.c_str(), 0770) == 0 && chmod(p.c_str(), 0770) == 0;
       }},
      {"a link",
       [this](const std::string& p) {
         return mkdir((root_ + "/elsewhere").c_str(), 0700) == 0 &&
                symlink((root_ + "/elsewhere").c_str(), p.c_str()) == 0;
       }},
      {"another user's",
       [this](const std::string& p) { return mkdir(p.c_str(), 0700) == 0 && give_away(p); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty root, so a folder planted by one case cannot change the
    // outcome of the next.
    fs::remove_all(root_);
    ASSERT_EQ(mkdir(root_.c_str(), 0700), 0);
    const std::string planted = root_ + "/orlo-shell";
    // A case that cannot be staged here, such as give_away without root rights, is skipped rather
    // than failed.
    if (!c.prepare(planted)) continue;
    auto folder = owned_folder(root_, {"orlo-shell", "web-extension"});
    EXPECT_FALSE(folder.ok()) << *folder;
    // For the link case, the refusal must come before any folder is made inside the link's target.
    EXPECT_FALSE(fs::exists(root_ + "/elsewhere/web-extension"));
  }
}

TEST_F(OwnedFolder, ABaseOthersCanRenameInIsRefusedUnlessSticky) {
  const std::string base = root_ + "/shared";
  // Mode 0777 without the sticky bit lets any user rename or remove entries in base, so
  // owned_folder refuses it.
  ASSERT_EQ(mkdir(base.c_str(), 0777), 0);
  ASSERT_EQ(chmod(base.c_str(), 0777), 0);
  EXPECT_FALSE(owned_folder(base, {"orlo-shell"}).ok());
  ASSERT_EQ(chmod(base.c_str(), 01777), 0);  // like /tmp
  EXPECT_TRUE(owned_folder(base, {"orlo-shell"}).ok());
  // Even under a base that is accepted, ".." is refused as a name.
  EXPECT_FALSE(owned_folder(base, {".."}).ok());
}

TEST_F(OwnedFolder, OnlyTheUsersOwnPrivateFileIsRead) {
  const std::string file = root_ + "/lib.so";
  std::ofstream(file) << "code";
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  auto read = read_owned_file(file);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_EQ(*read, "code");

  // Others being able to write the file (0666) is refused, while others only reading it (0644)
  // still passes.
  ASSERT_EQ(chmod(file.c_str(), 0666), 0);
  EXPECT_FALSE(read_owned_file(file).ok());
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  EXPECT_TRUE(read_owned_file(file).ok());

  const std::string link = root_ + "/link.so";
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  // A link to a file that was just read successfully is refused, so the check applies to the link
  // itself.
  EXPECT_FALSE(read_owned_file(link).ok());
  EXPECT_FALSE(read_owned_file(root_).ok());  // not a file
  // This runs only where the process may chown the file, which per give_away means running as
  // root.
  if (give_away(file)) {
    EXPECT_FALSE(read_owned_file(file).ok());
  }
}

}  // namespace
