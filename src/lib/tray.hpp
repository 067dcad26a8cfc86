// The program's tray: its menu in English, Simplified or Traditional Chinese, and what its
// items and a click on its icon do.
#pragma once

#include <cstdint>
#include <string>

#include "app/state.hpp"
#include "shell/app.hpp"

namespace orlo {

struct TrayLabels {
  std::string new_window;
  std::string hide;
  std::string show;
  std::string quit;
  bool operator==(const TrayLabels&) const = default;
};

// By a Windows language id: Chinese (primary language 4) of Taiwan, Hong Kong or Macao
// (sub-languages 1, 3, 5) gets Traditional Chinese, other Chinese Simplified, the rest English.
TrayLabels tray_labels_for_language(uint16_t langid);

// "New Window" (only with further windows), "Hide", "Show", "Quit".
shell::Menu tray_menu(const TrayLabels& labels, bool multi_window);

void on_tray_menu_event(const MainWindowShown& main_window_shown, bool fullscreen, shell::App& app,
                        const std::string& item_id);
// Only a released left click toggles the windows.
void on_tray_icon_event(const MainWindowShown& main_window_shown, shell::App& app,
                        const shell::TrayEvent& event);

// The tray image file: a relative system_tray_path names a file beside the executable, wherever
// the program was started from; without the executable's path it stays as it is.
std::string tray_image_path(const std::string& configured,
                            const shell::Result<std::string>& executable);

struct TrayInputs {
  MainWindowShown main_window_shown;
  bool fullscreen = false;
  bool multi_window = false;
  std::string icon_path;  // system_tray_path
};

// Replaces the shell's own tray icon (kShellTrayId) by the program's tray.
shell::Status install_tray(shell::App& app, const TrayInputs& inputs);

}  // namespace orlo
