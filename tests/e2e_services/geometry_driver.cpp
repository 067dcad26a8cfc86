// One program run with the window-geometry store: "save W H X Y" opens the main window with that
// geometry and saves it as the tray's quit does; "show" opens it and prints what came back.
#include <cstdlib>
#include <cstring>

#include "loop_backend.hpp"
#include "shell/plugins.hpp"

using namespace orlo;

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  shell::Context context;
  context.config.identifier = "dev.orlo.e2e.geometry";
  auto harness = shell::fake::make_fake_app(context);
  shell::GeometryStoreSettings settings;
  settings.label_filter = [](const std::string& l) { return l.rfind("orlo-popup-", 0) != 0; };
  settings.state_flags = 23;
  if (auto s = harness.app->init_plugins({shell::init_window_geometry_store(settings)}); !s) {
    e2e::say("FAILED: " + s.error().text);
    return 2;
  }
  shell::WindowDescription d;
  d.label = "orlo";
  d.inner_size = shell::Size{800, 600};
  if (!harness.app->build_window(d)) return 2;
  auto window = harness.backend->window("orlo");
  if (std::strcmp(argv[1], "save") == 0 && argc == 6) {
    window->size = {std::atof(argv[2]), std::atof(argv[3])};
    window->geometry_state.x = std::atof(argv[4]);
    window->geometry_state.y = std::atof(argv[5]);
    auto saved = harness.app->save_window_geometry(31);
    e2e::say(saved ? "SAVED" : "FAILED: " + saved.error().text);
    return saved ? 0 : 2;
  }
  auto g = *window->geometry();
  e2e::say("GEOMETRY " + std::to_string(int(g.width)) + "x" + std::to_string(int(g.height)) + "+" +
           std::to_string(int(g.x)) + "+" + std::to_string(int(g.y)));
  return 0;
}
