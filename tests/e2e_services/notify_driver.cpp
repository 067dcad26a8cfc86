// Shows one notification through the D-Bus notification service and reports the outcome, and
// how often the main loop ran while the daemon was being asked (it must never stall).
#include <cstring>

#include "loop_backend.hpp"
#include "shell/gtk/services_gtk.hpp"

using namespace orlo;

int main(int argc, char** argv) {
  if (argc < 4) {
    e2e::say("usage: notify_driver --sound|--silent TITLE BODY [ICON]");
    return 64;
  }
  shell::NotificationRequest request;
  request.app_name = "Orlo E2E";
  if (std::strcmp(argv[1], "--sound") == 0) request.sound = "Default";
  request.title = argv[2];
  request.body = argv[3];
  if (argc > 4) request.icon = argv[4];

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  static int ticks = 0;
  g_timeout_add(
      20, [](gpointer) -> gboolean { return ++ticks, G_SOURCE_CONTINUE; }, nullptr);
  e2e::exit_after(30, 3);

  int code = 0;
  auto service = shell::gtk::make_notification_service();
  service->show(request, [&](shell::Result<shell::ShownNotification> shown) {
    e2e::say(shown ? "SHOWN" : "FAILED: " + shown.error().text);
    e2e::say("TICKS " + std::to_string(ticks));
    code = shown ? 0 : 2;
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  return code;
}
