#include "lib/tray.hpp"

#include "app/window/further_windows.hpp"
#include "app/window/window_ops.hpp"
#include "context/app_context.hpp"
#include "shell/log.hpp"
#include "shell/ui_language.hpp"
#include "shell/window.hpp"

namespace orlo {

namespace {
constexpr uint16_t kLangChinese = 4;
}  // namespace

TrayLabels tray_labels_for_language(uint16_t langid) {
  const uint16_t primary = langid & 0x3FF;
  const uint16_t sub = langid >> 10;
  if (primary == kLangChinese) {
    if (sub == 1 || sub == 3 || sub == 5) return {"新增視窗", "隱藏", "顯示", "結束"};
    return {"新建窗口", "隐藏", "显示", "退出"};
  }
  return {"New Window", "Hide", "Show", "Quit"};
}

shell::Menu tray_menu(const TrayLabels& labels, bool multi_window) {
  shell::Menu menu;
  if (multi_window)
    menu.items.push_back({"tray_new_window", labels.new_window, true, std::nullopt});
  menu.items.push_back({"hide_app", labels.hide, true, std::nullopt});
  menu.items.push_back({"show_app", labels.show, true, std::nullopt});
  menu.items.push_back({"quit", labels.quit, true, std::nullopt});
  return menu;
}

void on_tray_menu_event(const MainWindowShown& main_window_shown, bool fullscreen, shell::App& app,
                        const std::string& item_id) {
  namespace flags = shell::geometry_flags;
  if (item_id == "tray_new_window") {
    spawn_new_app_window(app);
  } else if (item_id == "hide_app") {
    main_window_shown->store(true);
    hide_all_windows(app);
  } else if (item_id == "show_app") {
    main_window_shown->store(true);
    show_all_windows(app);
  } else if (item_id == "quit") {
    uint32_t aspects =
        flags::kSize | flags::kPosition | flags::kMaximized | flags::kVisible | flags::kDecorations;
    if (fullscreen) aspects |= flags::kFullscreen;
    (void)app.save_window_geometry(aspects);
    app.exit(0);
  }
}

void on_tray_icon_event(const MainWindowShown& main_window_shown, shell::App& app,
                        const shell::TrayEvent& event) {
  if (event.kind != shell::TrayEventKind::Click || event.button != shell::MouseButton::Left ||
      event.state != shell::MouseButtonState::Up)
    return;
  main_window_shown->store(true);
  toggle_all_windows(app);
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
  std::optional<shell::Image> icon;
  if (!inputs.icon_path.empty()) {
    if (auto image = app.load_image_file(inputs.icon_path)) icon = std::move(*image);
  }
  if (!icon) icon = app.default_window_icon();
  if (icon)
    tray.icon = std::move(icon);
  else
    shell::log_line("[Orlo] No tray icon available; tray will build without an icon.");

  auto built = app.build_tray(tray);
  if (!built) return built.error();
  return shell::ok();
}

}  // namespace orlo
