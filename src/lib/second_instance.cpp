#include "lib/second_instance.hpp"

#include "app/window/further_windows.hpp"
#include "app/window/labels.hpp"
#include "app/window/window_icon.hpp"
#include "extensions/page_window.hpp"

namespace orlo {

namespace {

// A hidden main window that no tray icon can bring back: a further window would leave it
// hidden for good, so a second start shows it instead.
bool main_window_out_of_reach(shell::App& app, const shell::WindowHandle& main) {
  if (!main) return false;
  auto visible = main->is_visible();
  return visible && !*visible && !app.tray_icon_shown();
}

}  // namespace

void on_second_instance(const MainWindowShown& main_window_shown, bool multi_window,
                        shell::App& app, const std::vector<std::string>& args, const std::string&) {
  if (auto folder = find_extension_settings_arg(args)) {
    show_extension_page(app, *folder);
    return;
  }
  auto main = app.find_window(kMainWindowLabel);
  if (multi_window && !main_window_out_of_reach(app, main)) {
    spawn_new_app_window(app);
    return;
  }
  if (!main) return;
  main_window_shown->store(true);
  (void)main->unminimize();
  (void)main->show();
  reapply_window_icon(app, main);
  (void)main->focus();
}

}  // namespace orlo
