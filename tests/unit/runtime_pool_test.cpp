#include "shell/runtime_pool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace orlo::shell;
using namespace std::chrono_literals;

namespace {

// Collects values from pool threads; waits with a bound.
class Collector {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
    changed_.notify_all();
  }
  std::vector<int> wait_for(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [&] { return values_.size() >= count; });
    return values_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> values_;
};

}  // namespace

TEST(ThreadPoolRuntime, TimersFireByDueTimeAndNotEarly) {
  ThreadPoolRuntime runtime(1, 1);
  Collector collected;
  const Instant start = runtime.now();
  Instant fired_at{};
  runtime.spawn_after(150ms, [&] {
    fired_at = runtime.now();
    collected.add(3);
  });
  runtime.spawn_after(60ms, [&] { collected.add(2); });
  runtime.spawn([&] { collected.add(1); });
  EXPECT_EQ(collected.wait_for(3), (std::vector<int>{1, 2, 3}));
  EXPECT_GE(fired_at - start, 150ms);
}

TEST(ThreadPoolRuntime, BlockingWorkDoesNotHoldUpTasks) {
  ThreadPoolRuntime runtime(1, 1);
  Collector collected;
  std::mutex gate;
  std::unique_lock held(gate);
  runtime.spawn_blocking([&] {
    std::lock_guard wait(gate);  // blocks until the task below has run
    collected.add(2);
  });
  runtime.spawn([&] { collected.add(1); });
  EXPECT_EQ(collected.wait_for(1), (std::vector<int>{1}));
  held.unlock();
  EXPECT_EQ(collected.wait_for(2), (std::vector<int>{1, 2}));
}

TEST(ThreadPoolRuntime, AThrowingTaskLeavesThePoolWorking) {
  ThreadPoolRuntime runtime(1, 1);
  Collector collected;
  runtime.spawn([] { throw std::runtime_error("task failure"); });
  runtime.spawn_after(1ms, [] { throw 7; });
  runtime.spawn([&] { collected.add(1); });
  runtime.spawn_after(5ms, [&] { collected.add(2); });
  EXPECT_EQ(collected.wait_for(2), (std::vector<int>{1, 2}));
}

TEST(ThreadPoolRuntime, ShutdownDropsPendingTimers) {
  Collector collected;
  {
    ThreadPoolRuntime runtime(1, 1);
    // Due long after the shutdown starts, yet soon enough to be seen: a shutdown that waited for
    // the timer, ran it on the way out or left it running would add 1.
    runtime.spawn_after(500ms, [&] { collected.add(1); });
    runtime.shutdown();
  }
  // A live pool's later timer: by the time it fires, the dropped one would have fired too.
  ThreadPoolRuntime witness(1, 1);
  witness.spawn_after(750ms, [&] { collected.add(0); });
  EXPECT_EQ(collected.wait_for(1), (std::vector<int>{0}));
}
