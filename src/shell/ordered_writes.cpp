#include "shell/ordered_writes.hpp"

#include <algorithm>
#include <chrono>

#include "shell/app.hpp"
#include "shell/paths.hpp"

namespace orlo::shell {

namespace {
// How long the end of the program waits for a write that a pool thread has under way.
constexpr auto kFlushWait = std::chrono::seconds(10);
}  // namespace

std::shared_ptr<OrderedFileWriter> OrderedFileWriter::create(App& app, WriteFunction write) {
  auto writer = std::make_shared<OrderedFileWriter>(app, std::move(write));
  std::weak_ptr<OrderedFileWriter> weak = writer;
  app.on_loop_end([weak] {
    if (auto w = weak.lock()) w->flush();
  });
  return writer;
}

OrderedFileWriter::OrderedFileWriter(App& app, WriteFunction write)
    : app_(app.weak_from_this()), write_(std::move(write)) {
  if (!write_)
    write_ = [](const std::string& path, std::string_view bytes) {
      return write_file_atomically(path, bytes);
    };
}

void OrderedFileWriter::write(std::string path, std::string bytes, Done done) {
  bool start = false;
  {
    std::lock_guard lock(mutex_);
    // A write of the same file that has not started yet is replaced; one under way is not.
    auto waiting = std::find_if(queue_.begin() + (in_job_ ? 1 : 0), queue_.end(),
                                [&](const Job& job) { return job.path == path; });
    if (waiting != queue_.end()) {
      waiting->bytes = std::move(bytes);
      if (done) waiting->done.push_back(std::move(done));
    } else {
      Job job{std::move(path), std::move(bytes), {}};
      if (done) job.done.push_back(std::move(done));
      queue_.push_back(std::move(job));
    }
    if (!draining_) start = draining_ = true;
  }
  if (!start) return;
  if (auto app = app_.lock())
    app->runtime().spawn_blocking([self = shared_from_this()] { self->drain(); });
}

bool OrderedFileWriter::run_next(std::unique_lock<std::mutex>& lock,
                                 std::optional<std::chrono::steady_clock::time_point> deadline) {
  // One job at a time, whoever runs it: the pool's drain or the end of the program.
  const auto free = [this] { return !in_job_; };
  if (deadline ? !idle_.wait_until(lock, *deadline, free) : (idle_.wait(lock, free), false))
    return false;
  if (queue_.empty()) return false;
  Job job = queue_.front();
  in_job_ = true;
  lock.unlock();
  Status written = write_(job.path, job.bytes);
  lock.lock();
  queue_.pop_front();
  in_job_ = false;
  idle_.notify_all();
  if (auto app = app_.lock(); app && !job.done.empty())
    app->post_to_ui_thread([done = std::move(job.done), written] {
      for (const auto& d : done) d(written);
    });
  return true;
}

void OrderedFileWriter::drain() {
  std::unique_lock lock(mutex_);
  while (run_next(lock, std::nullopt)) {
  }
  draining_ = false;
}

void OrderedFileWriter::flush() {
  const auto deadline = std::chrono::steady_clock::now() + kFlushWait;
  std::unique_lock lock(mutex_);
  while (run_next(lock, deadline)) {
  }
}

}  // namespace orlo::shell
