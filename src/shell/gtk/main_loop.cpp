// The event loop: the GLib main loop on the UI thread, closures queued as idle sources.
#include "shell/gtk/main_loop.hpp"

#include <glib-unix.h>

#include <csignal>

namespace orlo::shell::gtk {

namespace {

gboolean run_closure(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void free_closure(gpointer data) { delete static_cast<std::function<void()>*>(data); }

void queue(std::function<void()> closure, int priority) {
  // The default main context belongs to the UI thread; g_idle_add_full is safe from any
  // thread and always queues, even on the UI thread itself.
  g_idle_add_full(priority, run_closure, new std::function<void()>(std::move(closure)),
                  free_closure);
}

gboolean on_quit_signal(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_CONTINUE;
}

}  // namespace

void GtkBackend::watch_quit_signals(std::function<void()> on_signal) {
  // GLib turns the signal into an event of the default main context: the handler runs on the
  // UI thread, between other events, where quitting is safe.
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add_full(G_PRIORITY_HIGH, signal, on_quit_signal,
                           new std::function<void()>(on_signal), free_closure);
  }
}

void GtkBackend::post(std::function<void()> closure) {
  queue(std::move(closure), G_PRIORITY_DEFAULT);
}

bool GtkBackend::is_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

int GtkBackend::run_loop(std::function<void()> started) {
  ui_thread_ = std::this_thread::get_id();
  // Ahead of anything posted before the loop began.
  if (started) queue(std::move(started), G_PRIORITY_HIGH);
  g_main_loop_run(loop_->loop);
  std::lock_guard lock(loop_->mutex);
  return loop_->exit_code;
}

void GtkBackend::quit_loop(int exit_code) {
  {
    std::lock_guard lock(loop_->mutex);
    loop_->exit_code = exit_code;
  }
  // Quitting from inside the loop cannot be lost, even when asked before the loop runs.
  GMainLoop* loop = loop_->loop;
  queue([loop] { g_main_loop_quit(loop); }, G_PRIORITY_HIGH);
}

}  // namespace orlo::shell::gtk
