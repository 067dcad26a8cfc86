#include "lib/second_instance.hpp"

#include "app/window/further_windows.hpp"
#include "app/window/labels.hpp"
#include "app/window/window_icon.hpp"
#include "extensions/page_window.hpp"

namespace orlo {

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
  auto main = app.find_window(kMainWindowLabel);
  if (!main) return;
  main_window_shown->store(true);
  (void)main->unminimize();
  (void)main->show();
  reapply_window_icon(app, main);
  (void)main->focus();
}

}  // namespace orlo
