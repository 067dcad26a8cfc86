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
  start_thread([handle = app.handle()] { open_new_app_window(handle); });
}

void open_new_app_window(const shell::AppHandle& app) {
  auto state = app->try_state<MultiWindowState>();
  if (!state) return;
  const uint32_t n = state->next_window_number();
  auto window = open_configured_window(*app, state->app_config, state->shell_config,
                                       kWindowLabelPrefix + std::to_string(n));
  if (!window) return;
  app->spawn_task_after(std::chrono::seconds(3), [app, w = *window] { reveal_window(*app, w); });
}

}  // namespace orlo
