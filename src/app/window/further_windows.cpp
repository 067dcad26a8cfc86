/*
 * Opens further numbered windows. spawn_new_app_window hands the build to a thread chosen by a
 * replaceable starter, and that thread builds the window hidden and schedules its reveal. The
 * starter is a single process-wide function guarded by a mutex.
 */
#include "app/window/further_windows.hpp"

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "app/state.hpp"
#include "app/window/builder.hpp"
#include "app/window/labels.hpp"
#include "app/window/window_ops.hpp"

namespace orlo {

namespace {

std::mutex starter_mutex;
ThreadStarter& starter() {
  static ThreadStarter current;
  return current;
}

// The starter is copied under the lock and called outside it, so a starter that runs the body at
// once, or a body that sets another starter, does not block on starter_mutex.
void start_thread(std::function<void()> body) {
  ThreadStarter custom;
  {
    std::lock_guard lock(starter_mutex);
    custom = starter();
  }
  if (custom) {
    custom(std::move(body));
    return;
  }
  std::thread(std::move(body)).detach();
}

}  // namespace

void set_window_thread_starter(ThreadStarter s) {
  std::lock_guard lock(starter_mutex);
  starter() = std::move(s);
}

void spawn_new_app_window(shell::App& app) {
  // The thread holds the application only while it builds: an application that has ended by
  // the time the thread starts is left alone.
  start_thread([weak = app.weak_from_this()] {
    if (auto app = weak.lock()) open_new_app_window(app);
  });
}

void open_new_app_window(const shell::AppHandle& app) {
  auto state = app->try_state<MultiWindowState>();
  if (!state) return;
  // The number is taken before building, so a failed build still uses it up; the first further
  // window is orlo-1.
  const uint32_t n = state->next_window_number();
  auto window = open_configured_window(*app, state->app_config, state->shell_config,
                                       kWindowLabelPrefix + std::to_string(n));
  if (!window) return;
  // The reveal is queued for 3 seconds later through weak pointers, so a window closed or an
  // application ended by then is skipped.
  app->spawn_task_after(std::chrono::seconds(3),
                        [weak = app->weak_from_this(), w = std::weak_ptr<shell::Window>(*window)] {
                          auto a = weak.lock();
                          auto shown = w.lock();
                          if (a && shown) reveal_window(*a, shown);
                        });
}

}  // namespace orlo
