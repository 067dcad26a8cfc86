// One running instance per user and application: an exclusive lock on a file plus a Unix socket,
// both in a private (0700) per-user runtime folder. A later start hands its arguments and
// working folder to the running instance over the socket and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell {

struct InstanceMessage {
  std::vector<std::string> args;
  std::string cwd;
};

class SingleInstance {
 public:
  // Called on the accept thread for each later start.
  using Receiver = std::function<void(InstanceMessage)>;

  // The instance is now the first: it holds the lock and listens.
  struct Listening {
    std::shared_ptr<SingleInstance> instance;
  };
  // Another instance runs and has taken the message.
  struct HandedOver {};
  // Another instance holds the lock but did not take the message (it hangs, or it belongs to
  // someone else): starting one more would run two at once.
  struct Unreachable {
    std::string reason;
  };
  using Outcome = std::variant<Listening, HandedOver, Unreachable>;

  // Becomes the first instance in `folder` (created 0700 when missing), or hands `message` to
  // the one that is. A socket left by an instance that died is taken over: the lock decides.
  static Result<Outcome> start(const std::string& folder, const InstanceMessage& message,
                               Receiver receiver);

  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  const std::string& socket_path() const { return socket_path_; }

 private:
  SingleInstance(int lock_fd, int listen_fd, int wake_fd[2], std::string socket_path,
                 Receiver receiver);
  void accept_loop();

  int lock_fd_;
  int listen_fd_;
  int wake_read_;
  int wake_write_;
  std::string socket_path_;
  Receiver receiver_;
  std::thread thread_;
};

// The runtime folder for the application: $XDG_RUNTIME_DIR/<app-id> when that variable names an
// absolute folder, else <cache folder>/<app-id>/instance, which no other user can take first.
Result<std::string> instance_folder(const std::string& app_id);

// This process's arguments (the program path first) and working folder.
InstanceMessage current_start();

}  // namespace orlo::shell
