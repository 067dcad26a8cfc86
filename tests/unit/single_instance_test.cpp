/*
 * Runs SingleInstance::start against real lock files and Unix sockets in a fresh temporary folder
 * per test. The first start in a folder comes back as Listening and keeps the instance alive while
 * its shared_ptr is held; later starts send their arguments and working folder and come back as
 * HandedOver, or as Unreachable when the holder does not read. Inbox collects what the first
 * instance's receiver gets, under a mutex, and waits at most 10 s, so a lost message fails a check
 * instead of hanging the run. Other tests pin instance_folder's choice from the XDG variables and
 * what current_start reports.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <latch>
#include <mutex>
#include <optional>
#include <thread>

using namespace orlo::shell;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// What the first instance's receiver saw, waited for with a bound.
struct Inbox {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<InstanceMessage> messages;

  // Each message is pushed under the lock and every waiter woken, so wait_for_count sees it
  // whichever thread delivered it.
  SingleInstance::Receiver receiver() {
    return [this](InstanceMessage m) {
      std::lock_guard lock(mutex);
      messages.push_back(std::move(m));
      changed.notify_all();
    };
  }
  // Returns false when fewer than n messages have arrived within 10 s.
  bool wait_for_count(size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return messages.size() >= n; });
  }
};

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp creates a unique root; folder_ under it does not exist yet, so start has to create
    // it.
    char pattern[] = "/tmp/orlo-si-XXXXXX";
    root_ = mkdtemp(pattern);
    folder_ = root_ + "/app";
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_, folder_;
};

// Null for an error or for any outcome other than Listening; otherwise moves the instance out so
// the test decides when it ends.
std::shared_ptr<SingleInstance> take_listening(Result<SingleInstance::Outcome> outcome) {
  if (!outcome.ok()) return nullptr;
  auto* listening = std::get_if<SingleInstance::Listening>(&*outcome);
  return listening ? std::move(listening->instance) : nullptr;
}

}  // namespace

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsToTheFirst) {
  Inbox inbox;
  auto first = take_listening(SingleInstance::start(folder_, {{"orlo"}, "/"}, inbox.receiver()));
  ASSERT_NE(first, nullptr);

  struct stat info {};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  // The folder that start created is open to its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // An empty argument, spaces and a newline must come through unchanged, as must a working folder
  // with a space in it.
  const InstanceMessage second{{"/usr/bin/orlo", "--extension-settings=abc", "", "a b\nc"},
                               "/home/x y"};
  auto outcome = SingleInstance::start(folder_, second, nullptr);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*outcome));
  ASSERT_TRUE(inbox.wait_for_count(1));
  EXPECT_EQ(inbox.messages[0].args, second.args);
  EXPECT_EQ(inbox.messages[0].cwd, second.cwd);
}

TEST_F(SingleInstanceTest, ManyStartsAtOnceLeaveOneInstance) {
  // No instance runs yet: all starts race for the lock, and the ones that lose must wait for the
  // winner between its lock and its socket rather than give up or start beside it. Several
  // rounds, each in a fresh folder, so that the race window is hit.
  constexpr int kStarts = 12;
  for (int round = 0; round < 5; ++round) {
    const std::string folder = folder_ + std::to_string(round);
    Inbox inbox;
    std::latch go(kStarts);
    std::vector<std::shared_ptr<SingleInstance>> firsts(kStarts);
    std::vector<std::string> failures(kStarts);
    std::atomic<int> handed{0};
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back([&, i] {
        // The latch releases all twelve threads together, so their starts overlap.
        go.arrive_and_wait();
        auto outcome =
            SingleInstance::start(folder, {{"orlo", std::to_string(i)}, "/"}, inbox.receiver());
        if (!outcome.ok()) {
          failures[i] = outcome.error().text;
        } else if (auto* listening = std::get_if<SingleInstance::Listening>(&*outcome)) {
          firsts[i] = std::move(listening->instance);
        } else if (std::holds_alternative<SingleInstance::HandedOver>(*outcome)) {
          ++handed;
        } else {
          // The remaining alternative is Unreachable; its reason is stored as a failure so the
          // round's first check prints it.
          failures[i] = std::get<SingleInstance::Unreachable>(*outcome).reason;
        }
      });
    for (auto& t : starts) t.join();
    // Every start succeeded without Unreachable, exactly one listens, the other eleven handed
    // over, and all eleven messages arrived.
    ASSERT_EQ(failures, std::vector<std::string>(kStarts)) << "round " << round;
    EXPECT_EQ(std::count_if(firsts.begin(), firsts.end(), [](auto& f) { return f != nullptr; }), 1)
        << "round " << round;
    EXPECT_EQ(handed.load(), kStarts - 1) << "round " << round;
    EXPECT_TRUE(inbox.wait_for_count(kStarts - 1)) << "round " << round;
  }
}

TEST_F(SingleInstanceTest, IdleConnectionsDoNotHoldUpARealSecondStart) {
  Inbox inbox;
  auto first = take_listening(SingleInstance::start(folder_, {{"orlo"}, "/"}, inbox.receiver()));
  ASSERT_NE(first, nullptr);
  // Connected and silent: each would hold a one-at-a-time reader for its whole time limit,
  // longer together than a later start waits for its answer.
  std::vector<int> idle;
  for (int i = 0; i < 4; ++i) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, first->socket_path().c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    idle.push_back(fd);
  }
  // This start must be handed over despite the four silent connections, and its arguments must
  // reach the receiver.
  auto outcome = SingleInstance::start(folder_, {{"orlo", "real"}, "/"}, nullptr);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  auto* unreachable = std::get_if<SingleInstance::Unreachable>(&*outcome);
  EXPECT_EQ(unreachable, nullptr) << unreachable->reason;
  ASSERT_TRUE(inbox.wait_for_count(1));
  EXPECT_EQ(inbox.messages[0].args, (std::vector<std::string>{"orlo", "real"}));
  for (int fd : idle) close(fd);
}

TEST_F(SingleInstanceTest, SocketLeftByAnEndedInstanceIsTakenOver) {
  // An instance that was killed leaves its socket file; nobody listens on it any more.
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  // Binding creates the socket file; closing the descriptor leaves the file with nothing listening
  // on it.
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = folder_ + "/instance.sock";
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(stale);

  Inbox inbox;
  // The leftover socket file does not stop the first start from listening, and a later start
  // reaches it.
  auto first = take_listening(SingleInstance::start(folder_, {{"orlo"}, "/"}, inbox.receiver()));
  ASSERT_NE(first, nullptr);
  auto outcome = SingleInstance::start(folder_, {{"orlo", "again"}, "/"}, nullptr);
  ASSERT_TRUE(outcome.ok());
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*outcome));

  // Once the first ends, the next start becomes first itself.
  first.reset();
  // Dropping the last reference gives up the folder, so the next start listens instead of handing
  // over.
  EXPECT_NE(take_listening(SingleInstance::start(folder_, {{"orlo"}, "/"}, nullptr)), nullptr);
}

TEST_F(SingleInstanceTest, FolderOpenToOthersIsMadePrivateAndALinkIsRefused) {
  ASSERT_EQ(mkdir(folder_.c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, so chmod makes the folder 0777 for certain.
  chmod(folder_.c_str(), 0777);
  auto first = take_listening(SingleInstance::start(folder_, {{"orlo"}, "/"}, nullptr));
  ASSERT_NE(first, nullptr);
  struct stat info {};
  ASSERT_EQ(stat(folder_.c_str(), &info), 0);
  // start has taken the group and other bits away.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  first.reset();

  const std::string link = root_ + "/link";
  ASSERT_EQ(symlink(folder_.c_str(), link.c_str()), 0);
  // With a symbolic link in place of the folder, start returns an error.
  EXPECT_FALSE(SingleInstance::start(link, {{"orlo"}, "/"}, nullptr).ok());
}

// Restores an environment variable when the test ends.
class SavedEnv {
 public:
  // Keeps a copy of the current value, if there is one; name_ holds only the pointer passed in, so
  // it must outlive the object, as the literals used here do.
  explicit SavedEnv(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  // Puts the saved value back or, when there was none, removes the variable.
  ~SavedEnv() {
    if (value_)
      setenv(name_, value_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(SingleInstanceFolder, RuntimeFolderOrPrivateFolderUnderTheCache) {
  SavedEnv runtime("XDG_RUNTIME_DIR"), cache("XDG_CACHE_HOME");
  // With XDG_RUNTIME_DIR set the folder is the app id directly under it; without it, the app id
  // under XDG_CACHE_HOME with an instance subfolder. An id containing .. is refused.
  setenv("XDG_RUNTIME_DIR", "/run/user/1234", 1);
  EXPECT_EQ(*instance_folder("dev.orlo.app"), "/run/user/1234/dev.orlo.app");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_CACHE_HOME", "/home/u/.cache", 1);
  EXPECT_EQ(*instance_folder("dev.orlo.app"), "/home/u/.cache/dev.orlo.app/instance");
  EXPECT_FALSE(instance_folder("../x").ok());
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAnotherUsersTmpFolderChangesNothing) {
  SavedEnv runtime("XDG_RUNTIME_DIR"), cache("XDG_CACHE_HOME");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("XDG_CACHE_HOME", (root_ + "/cache").c_str(), 1);
  // Another user takes the name a start once used in /tmp, before the first start.
  const std::string app_id = "dev.orlo.si-" + std::to_string(getpid());
  const std::string planted = "/tmp/" + app_id + "-" + std::to_string(geteuid());
  ASSERT_EQ(mkdir(planted.c_str(), 0777), 0);
  // Handing the folder to another user fails without root, and then the test is skipped.
  if (chown(planted.c_str(), geteuid() + 1, getegid() + 1) != 0) {
    rmdir(planted.c_str());
    GTEST_SKIP() << "only root can hand a folder to another user";
  }

  auto folder = instance_folder(app_id);
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  Inbox inbox;
  auto first = take_listening(SingleInstance::start(*folder, {{"orlo"}, "/"}, inbox.receiver()));
  // The planted folder is removed once start has run.
  rmdir(planted.c_str());
  ASSERT_NE(first, nullptr) << "single instance was switched off";
  auto outcome = SingleInstance::start(*folder, {{"orlo", "second"}, "/"}, nullptr);
  ASSERT_TRUE(outcome.ok()) << outcome.error().text;
  EXPECT_TRUE(std::holds_alternative<SingleInstance::HandedOver>(*outcome));
  ASSERT_TRUE(inbox.wait_for_count(1));
  // Made private on the way: the cache folder did not exist.
  struct stat info {};
  ASSERT_EQ(stat((root_ + "/cache").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(SingleInstanceStart, ThisProcessArgumentsAndFolder) {
  auto start = current_start();
  ASSERT_FALSE(start.args.empty());
  // args[0] names the test binary and cwd is the process's current folder.
  EXPECT_NE(start.args[0].find("orlo_unit_tests"), std::string::npos);
  EXPECT_EQ(start.cwd, fs::current_path().string());
}

TEST_F(SingleInstanceTest, InstanceThatHoldsTheLockButDoesNotAnswerIsReportedNotJoined) {
  // A hung instance: it holds the lock and its socket accepts connections, but it reads nothing.
  ASSERT_EQ(mkdir(folder_.c_str(), 0700), 0);
  // Holds an exclusive flock on the lock file that start uses and listens on its socket name, but
  // never accepts or reads.
  int lock = open((folder_ + "/instance.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  int hung = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, (folder_ + "/instance.sock").c_str());
  ASSERT_EQ(bind(hung, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(hung, 4), 0);

  auto outcome = SingleInstance::start(folder_, {{"orlo"}, "/"}, nullptr);
  ASSERT_TRUE(outcome.ok());
  auto* unreachable = std::get_if<SingleInstance::Unreachable>(&*outcome);
  ASSERT_NE(unreachable, nullptr) << "a second instance started beside a hung one";
  // start reports this exact reason instead of becoming a second listening instance.
  EXPECT_EQ(unreachable->reason, "the running instance did not answer");
  close(hung);
  close(lock);
}
