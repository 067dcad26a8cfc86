/*
 * Turns global shortcut events into showing or hiding all windows. install parses the text, adds
 * the shortcut plugin with a handler bound to a shared guard, then registers the shortcut with the
 * service. The handler drops events that come too soon after the last one that counted.
 */
#include "lib/activation_shortcut.hpp"

#include <chrono>

#include "app/window/window_ops.hpp"
#include "shell/log.hpp"
#include "shell/plugins.hpp"

namespace orlo {

void on_activation_shortcut(const ActivationShortcut& state, shell::App& app,
                            const shell::Shortcut&, const shell::ShortcutEvent& event) {
  std::lock_guard lock(state.guard->lock);
  // An event without a time stamp uses the app's clock.
  const shell::Instant now = event.at.value_or(app.now());
  // A time that is not after the last counted one gives zero elapsed, so the event is dropped.
  const auto elapsed = now > state.guard->last ? now - state.guard->last : shell::Duration::zero();
  if (elapsed < std::chrono::milliseconds(300)) return;
  // Example: a press at 1000 ms and its release at 1080 ms are 80 ms apart, so the release is
  // dropped, and a press at 1500 ms counts. The time is stored before the shortcut is compared, so
  // any counted event restarts the guard.
  state.guard->last = now;
  if (event.shortcut == state.registered) {
    state.main_window_shown->store(true);
    toggle_all_windows(app);
  }
}

void install_activation_shortcut(shell::App& app, const std::string& text,
                                 const MainWindowShown& main_window_shown) {
  auto parsed = shell::parse_shortcut(text);
  if (!parsed) {
    shell::log_line("[Orlo] Invalid activation shortcut '" + text + "': " + parsed.error().text);
    return;
  }
  auto guard = std::make_shared<ShortcutGuard>();
  // Starting from the install time, events in the first 300 ms are dropped as well.
  guard->last = app.now();
  ActivationShortcut state{guard, main_window_shown, *parsed};
  auto plugin = shell::init_shortcut_service(
      [state](shell::App& a, const shell::Shortcut& shortcut, const shell::ShortcutEvent& event) {
        on_activation_shortcut(state, a, shortcut, event);
      });
  if (auto added = app.add_plugin_at_runtime(std::move(plugin)); !added) {
    shell::log_line("[Orlo] Failed to register global shortcut plugin '" + text +
                    "': " + added.error().text + "; continuing without it.");
    return;
  }
  auto service = app.try_state<shell::ShortcutService>();
  shell::Status bound =
      service ? service->register_shortcut(*parsed)
              : shell::Status(shell::Error("the global-shortcut service is not available"));
  if (!bound)
    shell::log_line("[Orlo] Failed to bind global shortcut '" + text + "': " + bound.error().text);
}

}  // namespace orlo
