/*
 * Runs the runtime's work on two asio thread pools held behind `Pools`: `spawn` and `spawn_after`
 * post to the task pool, `spawn_blocking` to the blocking pool, so long blocking work cannot delay
 * tasks or timers. Every job goes through `run_guarded`, which logs an exception instead of
 * letting it leave the pool thread. `shutdown` stops and joins both pools, and the destructor
 * calls it.
 */
#include "shell/runtime_pool.hpp"

#include <algorithm>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>

#include "shell/log.hpp"

namespace orlo::shell {

namespace {

// A task that throws must not take a pool thread (and with it the process) down.
void run_guarded(const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    log_line(std::string("[shell] a runtime task failed: ") + e.what());
  } catch (...) {
    log_line("[shell] a runtime task failed");
  }
}

}  // namespace

struct ThreadPoolRuntime::Pools {
  Pools(size_t tasks, size_t blocking) : task_pool(tasks), blocking_pool(blocking) {}
  asio::thread_pool task_pool;
  asio::thread_pool blocking_pool;
};

// Each count is raised to at least one, since a pool with no threads would never run what is
// posted to it: ThreadPoolRuntime(0, 0) gets one task thread and one blocking thread.
ThreadPoolRuntime::ThreadPoolRuntime(size_t task_threads, size_t blocking_threads)
    : pools_(std::make_unique<Pools>(std::max<size_t>(1, task_threads),
                                     std::max<size_t>(1, blocking_threads))) {}

ThreadPoolRuntime::~ThreadPoolRuntime() { shutdown(); }

void ThreadPoolRuntime::spawn(std::function<void()> task) {
  asio::post(pools_->task_pool, [task = std::move(task)] { run_guarded(task); });
}

void ThreadPoolRuntime::spawn_after(Duration delay, std::function<void()> task) {
  // The timer keeps itself alive through the handler until it fires (or the pool stops).
  auto timer = std::make_shared<asio::steady_timer>(pools_->task_pool, delay);
  // Only a wait that ends without an error runs the task, so a timer that is cancelled or aborted
  // never runs it.
  timer->async_wait([timer, task = std::move(task)](const asio::error_code& error) {
    if (!error) run_guarded(task);
  });
}

void ThreadPoolRuntime::spawn_blocking(std::function<void()> work) {
  asio::post(pools_->blocking_pool, [work = std::move(work)] { run_guarded(work); });
}

// Both pools are stopped before either is joined, so neither pool goes on taking work while the
// other is being waited for.
void ThreadPoolRuntime::shutdown() {
  pools_->task_pool.stop();
  pools_->blocking_pool.stop();
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

}  // namespace orlo::shell
