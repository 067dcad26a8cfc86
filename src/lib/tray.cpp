/*
 * Builds and installs the program's tray. Menu labels are picked by the user's UI language, and
 * the menu has a New Window item only with multi_window. Item ids and icon clicks are routed to
 * window operations, and the icon image is resolved with fallbacks. install_tray removes the
 * shell's tray before building this one. Each handler holds the shared main-window-shown flag,
 * which Hide, Show and an icon click set to true before they act.
 */
#include "lib/tray.hpp"

#include <filesystem>

#include "app/window/further_windows.hpp"
#include "app/window/lifecycle.hpp"
#include "app/window/window_ops.hpp"
#include "context/app_context.hpp"
#include "shell/log.hpp"
#include "shell/paths.hpp"
#include "shell/ui_language.hpp"
#include "shell/window.hpp"
#include "util/text_language.hpp"

namespace orlo {

TrayLabels tray_labels_for_language(uint16_t langid) {
  // The English case breaks out to the shared English return below.
  switch (text_language_for(langid)) {
    case TextLanguage::TraditionalChinese:
      return {"新增視窗", "隱藏", "顯示", "結束"};
    case TextLanguage::SimplifiedChinese:
      return {"新建窗口", "隐藏", "显示", "退出"};
    case TextLanguage::English:
      break;
  }
  return {"New Window", "Hide", "Show", "Quit"};
}

shell::Menu tray_menu(const TrayLabels& labels, bool multi_window) {
  shell::Menu menu;
  // These item ids must match the strings on_tray_menu_event compares; an id with no match there
  // does nothing.
  if (multi_window)
    menu.items.push_back({"tray_new_window", labels.new_window, true, std::nullopt});
  menu.items.push_back({"hide_app", labels.hide, true, std::nullopt});
  menu.items.push_back({"show_app", labels.show, true, std::nullopt});
  menu.items.push_back({"quit", labels.quit, true, std::nullopt});
  return menu;
}

void on_tray_menu_event(const MainWindowShown& main_window_shown, bool fullscreen, shell::App& app,
                        const std::string& item_id) {
  if (item_id == "tray_new_window") {
    spawn_new_app_window(app);
  } else if (item_id == "hide_app") {
    main_window_shown->store(true);
    hide_all_windows(app);
  } else if (item_id == "show_app") {
    main_window_shown->store(true);
    show_all_windows(app);
  } else if (item_id == "quit") {
    quit_program(app, fullscreen);
  }
}

void on_tray_icon_event(const MainWindowShown& main_window_shown, shell::App& app,
                        const shell::TrayEvent& event) {
  // Any other kind, button or state returns before touching the flag, so a press or a right click
  // does not toggle.
  if (event.kind != shell::TrayEventKind::Click || event.button != shell::MouseButton::Left ||
      event.state != shell::MouseButtonState::Up)
    return;
  main_window_shown->store(true);
  toggle_all_windows(app);
}

std::string tray_image_path(const std::string& configured,
                            const shell::Result<std::string>& executable) {
  const std::filesystem::path path(configured);
  // Example: "icons/tray.png" with executable "/opt/orlo/orlo" gives "/opt/orlo/icons/tray.png";
  // an absolute path or an unresolved executable keeps the text as it is.
  if (path.is_absolute() || !executable) return configured;
  return (std::filesystem::path(*executable).parent_path() / path).string();
}

shell::Status install_tray(shell::App& app, const TrayInputs& inputs) {
  const shell::Menu menu =
      tray_menu(tray_labels_for_language(shell::user_default_ui_language()), inputs.multi_window);
  app.remove_tray_by_id(kShellTrayId);

  shell::TrayDescription tray;
  tray.menu = menu;
  tray.on_menu_event = [flag = inputs.main_window_shown, fullscreen = inputs.fullscreen](
                           shell::App& a, const std::string& id) {
    on_tray_menu_event(flag, fullscreen, a, id);
  };
  tray.on_icon_event = [flag = inputs.main_window_shown](shell::App& a, const shell::TrayEvent& e) {
    on_tray_icon_event(flag, a, e);
  };
  // Icon order: the configured file if it loads, else the default window icon, else no icon and a
  // log line. A file that fails to load adds no log line of its own.
  if (!inputs.icon_path.empty()) {
    const std::string path = tray_image_path(inputs.icon_path, shell::current_exe_path());
    if (auto image = app.load_image_file(path)) tray.icon = std::move(*image);
  }
  if (!tray.icon) tray.icon = app.default_window_icon();
  if (!tray.icon)
    shell::log_line("[Orlo] No tray icon available; tray will build without an icon.");

  auto built = app.build_tray(tray);
  if (!built) return built.error();
  return shell::ok();
}

}  // namespace orlo
