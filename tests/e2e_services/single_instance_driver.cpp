// A program start with the single-instance plug-in: the first start prints READY and then one
// SECOND line per later start; later starts hand over and end with code 0 inside the plug-in.
// SI_EXPECT (default 1) later starts end the first instance.
#include <cstdlib>

#include "loop_backend.hpp"
#include "shell/plugins.hpp"

using namespace orlo;

int main() {
  const char* expect_text = std::getenv("SI_EXPECT");
  static int expected = expect_text ? std::atoi(expect_text) : 1;
  static int seen = 0;
  auto app = e2e::make_loop_app("dev.orlo.e2e.single");
  auto status = app->init_plugins({shell::init_single_instance(
      [](shell::App& app, const std::vector<std::string>& args, const std::string& cwd) {
        if (!app.is_ui_thread()) e2e::say("NOT ON THE UI THREAD");
        std::string line = "SECOND cwd=" + cwd;
        for (size_t i = 1; i < args.size(); ++i) line += " " + args[i];
        e2e::say(line);
        if (++seen >= expected) app.exit(0);
      })});
  if (!status) {
    e2e::say("FAILED: " + status.error().text);
    return 2;
  }
  e2e::say("READY");
  e2e::exit_after(60, 3);
  return app->run(nullptr);
}
