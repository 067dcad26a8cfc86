// Registers one global shortcut through the X11 shortcut service and prints PRESSED and
// RELEASED as its events arrive; ends after the release. With --hold it keeps running. With
// --busy MS it keeps the UI thread busy for MS milliseconds after each event and prints, after
// each event's name, when the event happened and when it was handled (milliseconds since the
// first event), so that a test can hold a busy loop against the keys' own times.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "loop_backend.hpp"
#include "shell/gtk/services_gtk.hpp"

using namespace orlo;

namespace {

// The loop's clock is the real one here: the service places events on it.
class RealClockRuntime : public shell::fake::FakeRuntime {
 public:
  shell::Instant now() const override { return shell::Clock::now(); }
};

class RealClockLoopBackend : public e2e::LoopBackend {
 public:
  shell::Runtime& runtime() override { return runtime_; }

 private:
  RealClockRuntime runtime_;
};

long long ms_since(shell::Instant from, shell::Instant to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  gtk_init(&argc, &argv);
  static bool hold = false;
  static int busy_ms = -1;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hold") == 0) hold = true;
    if (std::strcmp(argv[i], "--busy") == 0 && i + 1 < argc) busy_ms = std::atoi(argv[++i]);
  }
  auto shortcut = shell::parse_shortcut(argv[1]);
  if (!shortcut) {
    e2e::say("FAILED: " + shortcut.error().text);
    return 2;
  }
  shell::Context context;
  context.config.identifier = "dev.orlo.e2e.shortcut";
  auto app = std::make_shared<shell::App>(std::make_unique<RealClockLoopBackend>(), context);
  auto service = shell::gtk::make_shortcut_service(
      *app, [](shell::App& app, const shell::Shortcut&, const shell::ShortcutEvent& event) {
        if (!app.is_ui_thread()) e2e::say("NOT ON THE UI THREAD");
        const bool pressed = event.state == shell::ShortcutState::Pressed;
        std::string line = (pressed ? "PRESSED " : "RELEASED ") + event.shortcut.key;
        if (busy_ms >= 0) {
          static std::optional<shell::Instant> first;
          const shell::Instant handled = shell::Clock::now();
          const shell::Instant at = event.at.value_or(handled);
          if (!first) first = at;
          line += " at " + std::to_string(ms_since(*first, at)) + " handled " +
                  std::to_string(ms_since(*first, handled));
        }
        e2e::say(line);
        // The UI thread held up, as by a page's long task on a loaded machine.
        if (busy_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(busy_ms));
        if (!pressed && !hold) app.exit(0);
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
