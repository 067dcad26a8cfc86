// The async runtime: tasks, timers and a blocking pool, alongside the UI thread.
#pragma once

#include <functional>

#include "shell/types.hpp"

namespace orlo::shell {

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Runs the task on a runtime thread.
  virtual void spawn(std::function<void()> task) = 0;
  // Runs the task on a runtime thread once the delay has passed (a task's `sleep_for`).
  virtual void spawn_after(Duration delay, std::function<void()> task) = 0;
  // Runs blocking work (file creation, long I/O) off the task threads.
  virtual void spawn_blocking(std::function<void()> work) = 0;
  // The monotonic clock the runtime's timers follow.
  virtual Instant now() const = 0;
};

}  // namespace orlo::shell
