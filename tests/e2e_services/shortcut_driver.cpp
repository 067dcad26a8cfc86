// Registers one global shortcut through the X11 shortcut service and prints PRESSED and
// RELEASED as its events arrive; ends after the release. With --hold it keeps running.
#include <gtk/gtk.h>

#include <cstring>

#include "loop_backend.hpp"
#include "shell/gtk/services_gtk.hpp"

using namespace orlo;

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  gtk_init(&argc, &argv);
  static bool hold = argc > 2 && std::strcmp(argv[2], "--hold") == 0;
  auto shortcut = shell::parse_shortcut(argv[1]);
  if (!shortcut) {
    e2e::say("FAILED: " + shortcut.error().text);
    return 2;
  }
  auto app = e2e::make_loop_app("dev.orlo.e2e.shortcut");
  auto service = shell::gtk::make_shortcut_service(
      *app, [](shell::App& app, const shell::Shortcut&, const shell::ShortcutEvent& event) {
        if (!app.is_ui_thread()) e2e::say("NOT ON THE UI THREAD");
        if (event.state == shell::ShortcutState::Pressed) {
          e2e::say("PRESSED " + event.shortcut.key);
        } else {
          e2e::say("RELEASED " + event.shortcut.key);
          if (!hold) app.exit(0);
        }
      });
  if (!service) {
    e2e::say("FAILED: " + service.error().text);
    return 2;
  }
  if (auto s = (*service)->register_shortcut(*shortcut); !s) {
    e2e::say("FAILED: " + s.error().text);
    return 2;
  }
  // Only a guard against a test that hangs: the holding driver must outlive the script's later
  // steps, which take long on a loaded machine.
  e2e::exit_after(100, 3);
  return app->run([](shell::App&, const shell::RunEvent& e) {
    if (e.kind == shell::RunEventKind::Ready) e2e::say("READY");
  });
}
