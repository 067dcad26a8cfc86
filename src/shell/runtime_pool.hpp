// The real async runtime: a pool of task threads with timers, and a separate pool for blocking
// work so that long I/O never holds up tasks and timers.
#pragma once

#include <cstddef>
#include <memory>

#include "shell/runtime.hpp"

namespace orlo::shell {

class ThreadPoolRuntime : public Runtime {
 public:
  // Tasks are short (what may wait goes to the blocking pool), so two task threads serve a
  // desktop program; every idle thread still costs its stack and its allocator arena.
  explicit ThreadPoolRuntime(size_t task_threads = 2, size_t blocking_threads = 4);
  ~ThreadPoolRuntime() override;
  ThreadPoolRuntime(const ThreadPoolRuntime&) = delete;
  ThreadPoolRuntime& operator=(const ThreadPoolRuntime&) = delete;

  void spawn(std::function<void()> task) override;
  void spawn_after(Duration delay, std::function<void()> task) override;
  void spawn_blocking(std::function<void()> work) override;
  Instant now() const override { return Clock::now(); }

  // Stops taking work, drops pending timers and joins the threads.
  void shutdown();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace orlo::shell
