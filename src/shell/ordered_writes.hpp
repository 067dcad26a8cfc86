// Whole-file writes off the UI thread. Files are written one after another, in the order they
// were asked for, on the runtime's blocking pool; each completion comes back on the UI thread.
// A write asked for while an earlier write of the same file still waits replaces it, so a
// burst of changes costs one write. At the end of the event loop the application waits for
// whatever is left (`flush`), so nothing asked for is lost on a normal exit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.hpp"

namespace orlo::shell {

class App;

class OrderedFileWriter : public std::enable_shared_from_this<OrderedFileWriter> {
 public:
  using WriteFunction = std::function<Status(const std::string& path, std::string_view bytes)>;
  using Done = std::function<void(Status)>;

  // `write` does one whole write (by default `write_file_atomically`).
  static std::shared_ptr<OrderedFileWriter> create(App& app, WriteFunction write = {});

  // From the UI thread.
  void write(std::string path, std::string bytes, Done done = {});
  // Blocks until every write asked for so far has ended; their completions are dropped.
  void flush();

  OrderedFileWriter(App& app, WriteFunction write);

 private:
  struct Job {
    std::string path;
    std::string bytes;
    std::vector<Done> done;
  };
  // Runs queued jobs until none is left, on a pool thread.
  void drain();
  // Runs the first job once no other is under way; false when none is left (or the deadline
  // passed first).
  bool run_next(std::unique_lock<std::mutex>& lock,
                std::optional<std::chrono::steady_clock::time_point> deadline);

  std::weak_ptr<App> app_;
  WriteFunction write_;
  std::mutex mutex_;  // guards the members below
  std::condition_variable idle_;
  std::deque<Job> queue_;  // a job stays first while it is being written
  bool in_job_ = false;
  bool draining_ = false;  // a drain is scheduled on the pool or running
};

}  // namespace orlo::shell
