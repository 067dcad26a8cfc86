/*
 * Checks that WebKit's bubblewrap sandbox can work on this machine and turns it on for a web
 * context. check_web_sandbox first looks for both helper programs. It then runs bubblewrap once
 * with a no-op command, turning a failed start or a failing exit into an error that quotes its
 * standard error. sandbox_web_processes enables the sandbox and opens one folder to it.
 */
#include "shell/gtk/web_sandbox.hpp"

#include <glib.h>
#include <webkit2/webkit2.h>

#include "shell/gtk/gref.hpp"

namespace orlo::shell::gtk {

namespace {

// Where WebKit itself looks for them.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

}  // namespace

Status check_web_sandbox() {
  for (const char* program : {kBubblewrap, kDbusProxy})
    if (!g_file_test(program, G_FILE_TEST_IS_EXECUTABLE))
      return Error(std::string(program) + " is not installed", ErrorKind::NotFound);
  // WebKit aborts the program when bubblewrap fails to start a web process, so it is tried
  // first with the namespaces and mounts WebKit asks for.
  const char* argv[] = {kBubblewrap,
                        "--unshare-all",
                        "--die-with-parent",
                        "--ro-bind",
                        "/",
                        "/",
                        "--proc",
                        "/proc",
                        "--dev",
                        "/dev",
                        "true",
                        nullptr};
  // bubblewrap's standard error lands here and is owned by output below, so it is freed on every
  // return path.
  gchar* error_output = nullptr;
  gint status = 0;
  GErrorHolder error;
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr,
                   nullptr, nullptr, &error_output, &status, error.out());
  GOwned<gchar> output(error_output);
  if (!ran) return Error(std::string("cannot run bubblewrap: ") + error->message);
  // A non-zero exit or a death by signal counts as failure; the captured text, trimmed of
  // surrounding whitespace, becomes the reason.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    GOwned<gchar> text(g_strdup(output ? output.get() : ""));
    g_strstrip(text.get());
    return Error(std::string("bubblewrap cannot create its namespaces here: ") + text.get());
  }
  return ok();
}

void sandbox_web_processes(WebKitWebContext* context, const std::string& readable_folder) {
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // TRUE makes the folder read-only inside the sandbox.
  webkit_web_context_add_path_to_sandbox(context, readable_folder.c_str(), TRUE);
}

}  // namespace orlo::shell::gtk
