// The fake backend with a real GLib main loop as its UI thread, so the drivers can use the gtk
// services (which answer through the main loop) without the full window backend.
#pragma once

#include <glib.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

#include "shell/fake/fake_backend.hpp"

namespace orlo::e2e {

class LoopBackend : public shell::fake::FakeBackend {
 public:
  LoopBackend() : loop_(g_main_loop_new(nullptr, FALSE)), ui_(std::this_thread::get_id()) {}
  ~LoopBackend() override { g_main_loop_unref(loop_); }

  void post(std::function<void()> closure) override {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(closure)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
  bool is_ui_thread() const override { return std::this_thread::get_id() == ui_; }
  int run_loop(std::function<void()> started) override {
    if (started) started();
    g_main_loop_run(loop_);
    return code_;
  }
  void quit_loop(int code) override {
    code_ = code;
    g_main_loop_quit(loop_);
  }

 private:
  GMainLoop* loop_;
  std::thread::id ui_;
  int code_ = 0;
};

inline shell::AppHandle make_loop_app(const std::string& identifier) {
  shell::Context context;
  context.config.identifier = identifier;
  return std::make_shared<shell::App>(std::make_unique<LoopBackend>(), context);
}

// Prints one line at once, so the test script sees it while the driver still runs.
inline void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// Ends the driver with `code` when the test's events have not come within `seconds`.
inline void exit_after(unsigned seconds, int code) {
  g_timeout_add_seconds(
      seconds,
      [](gpointer data) -> gboolean {
        say("TIMEOUT");
        std::exit(GPOINTER_TO_INT(data));
      },
      GINT_TO_POINTER(code));
}

}  // namespace orlo::e2e
