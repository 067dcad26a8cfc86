#include "lib/second_instance.hpp"

#include "app/window/further_windows.hpp"
#include "app/window/window_icon.hpp"

namespace orlo {

namespace {

// Waiting for the extension feature: opening an extension's page in the "extension-settings"
// window belongs to it. Until then a request is taken and does nothing.
void show_extension_page(shell::App&, const std::string&) {}

}  // namespace

std::optional<std::string> find_extension_settings_arg(const std::vector<std::string>& args) {
  const std::string prefix = kExtensionSettingsArg;
  for (const auto& arg : args) {
    if (!arg.starts_with(prefix)) continue;
    std::string value = arg.substr(prefix.size());
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

void on_second_instance(const MainWindowShown& main_window_shown, bool multi_window,
                        shell::App& app, const std::vector<std::string>& args, const std::string&) {
  if (auto folder = find_extension_settings_arg(args)) {
    show_extension_page(app, *folder);
    return;
  }
  if (multi_window) {
    spawn_new_app_window(app);
    return;
  }
  auto main = app.find_window("orlo");
  if (!main) return;
  main_window_shown->store(true);
  (void)main->unminimize();
  (void)main->show();
  reapply_window_icon(app, main);
  (void)main->focus();
}

}  // namespace orlo
