// The event loop's state, shared by the backend's construction and its loop operations.
#pragma once

#include <glib.h>

#include <mutex>

#include "shell/gtk/gtk_backend.hpp"

namespace orlo::shell::gtk {

struct GtkBackend::Loop {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::mutex mutex;
  int exit_code = 0;
  ~Loop() { g_main_loop_unref(loop); }
};

}  // namespace orlo::shell::gtk
